// Stand-ins for the lobby and the site match until they land: the lobby
// never opens, so the table stays on the setup screen.
#include "core/log/log.h"
#include "game/table/lobby/lobi.h"

void Lobi_Ac(MasaDurumu*) { KST_Log(KST_LOG_INFO, "Masa: lobi henüz yok"); }
void Site_LobiAc(MasaDurumu*, App*) {}
void Lobi_Baslat(MasaDurumu*) {}
void Panel_Lobi(MasaDurumu*, Cizim*) {}
void Site_LobiKaresi(App*, MasaDurumu*) {}
void SiteMac_Birak(SiteMac*) {}
