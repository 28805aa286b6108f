// Stand-in until the remote match's turn timer lands: no remote match runs
// yet, so no turn clock shows.
#include "game/table/match/mac.h"

int masa_uzak_kalan(const MasaDurumu*) { return -1; }
