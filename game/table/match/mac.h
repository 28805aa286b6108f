#pragma once
// Match play as the table's flow calls it: starting a match, the game frame
// and releasing a rules-program match.

struct Masa;
struct MasaDurumu;
struct Cizim;

// Starts a match from the table's choices; on failure the table falls back
// to the setup screen or the lobby.
void masa_yeni_oyun(MasaDurumu* masa);
// One frame of a running or finished match (modes 1 and 2).
void oyun_karesi(Masa* bilesen, MasaDurumu* masa, Cizim* c, float dt);
// Releases what a rules-program match record holds (not the record itself).
void YerelMac_Birak(void* mac);
