// The table holds its match record untyped (local or site match); this
// releases a rules-program match through its own module.
#include "game/table/match/mac.h"
#include "game/table/remote/match/yerel_mac.h"

void YerelMac_Birak(void* mac) { YerelMac_Birak(static_cast<YerelMac*>(mac)); }
