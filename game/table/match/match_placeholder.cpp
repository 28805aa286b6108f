// Stand-ins for match play until the match engine lands: a match never
// starts, so the table stays on the setup screen.
#include "core/log/log.h"
#include "game/table/match/mac.h"

void masa_yeni_oyun(MasaDurumu*) { KST_Log(KST_LOG_INFO, "Masa: maç başlatma henüz yok"); }
void oyun_karesi(Masa*, MasaDurumu*, Cizim*, float) {}
void YerelMac_Birak(void*) {}
