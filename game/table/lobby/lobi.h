#pragma once
// The lobby as the table's flow and setup screen call it.

struct App;
struct MasaDurumu;
struct Cizim;
struct SiteMac;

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
