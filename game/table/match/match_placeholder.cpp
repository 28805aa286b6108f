// Stand-in until matches against the rules program land: no such match
// record is ever made, so there is nothing to release.
#include "game/table/match/mac.h"

void YerelMac_Birak(void*) {}
