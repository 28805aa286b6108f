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
// Site match stand-ins: idle, every command refused, no turn clock.
int SiteMac_Bak(SiteMac*) { return 2; }
int SiteMac_Komut(SiteMac*, const KuralKomut*) { return 0; }
int SiteMac_Kalan(SiteMac*) { return -1; }
int SiteMac_Yolda(SiteMac*) { return 0; }
const char* SiteMac_Modu(const SiteMac*) { return ""; }
