#pragma once
// The lobby as the table's flow and setup screen call it.

struct App;
struct MasaDurumu;
struct Cizim;
struct SiteMac;
struct KuralKomut;

void Lobi_Ac(MasaDurumu* masa);
void Site_LobiAc(MasaDurumu* masa, App* app);
// Starts the lobby's local match through the rules program.
void Lobi_Baslat(MasaDurumu* masa);
// Draws the lobby screen and acts on its controls.
void Panel_Lobi(MasaDurumu* masa, Cizim* c);
// The site lobby's automatic steps and the poll of its match, once a frame
// while the lobby is up.
void Site_LobiKaresi(App* app, MasaDurumu* masa);
// Releases what a site match record holds (not the record itself).
void SiteMac_Birak(SiteMac* mac);

// The site match as the table's match play and game frame drive it. The
// record begins with a YerelMac, whose view, waiting seat, events and error
// text the table reads directly.
// Polls once a frame: 0 a call is pending, 1 the match changed, 2 idle,
// 3 a call failed, 4 a reply was unreadable (the YerelBakis values).
int SiteMac_Bak(SiteMac* mac);
// Sends a command for the local seat; 1 when the call was made, 0 refused.
int SiteMac_Komut(SiteMac* mac, const KuralKomut* komut);
// Seconds left in the local seat's turn, rounded up, or -1.
int SiteMac_Kalan(SiteMac* mac);
// 1 while a call is pending or a sent command's result is awaited.
int SiteMac_Yolda(SiteMac* mac);
// The room's mode text ("" when none); the table picks the map from it.
const char* SiteMac_Modu(const SiteMac* mac);
