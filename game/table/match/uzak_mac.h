#pragma once
// The remote branches of match play and the game frame: a match whose rules
// run in the rules program or on the site. Both match records begin with a
// YerelMac, so its view, waiting seat, events and error text are read the
// same way; only polling and sending go to the record's own module.

#include <cstdint>

struct App;
struct MasaDurumu;
struct OyunKaresi;
struct KuralAyar;
struct KuralKomut;
struct YerelMac;

// The match part of `mac` (null for a local match).
YerelMac* Uzak_Mac(const MasaDurumu* masa);
// Starts the remote match of a new game (the site match when `site` is set,
// else the rules program at `kural_yolu`) and builds the local copy of its
// state. 0 on failure, with the lobby message set and no match left.
int Uzak_Kur(MasaDurumu* masa, const KuralAyar* ayar, int site);
// Drops a rules-program match left in `mac` (freed) or the borrowed site
// match (only forgotten); `mac` becomes null.
void Uzak_Birak(MasaDurumu* masa);
// Sends a command the local copy of the state accepts; 1 when the match took
// it. A rules program that cannot be run loses the match, with its reason
// in the log (`app` may be null: the line is then not shortened).
int Uzak_Komut(MasaDurumu* masa, App* app, const KuralKomut* komut);
// Frame step: polls the match while no received events wait, takes a new
// view, then plays queued events at their pace.
void Uzak_Yokla(MasaDurumu* masa, App* app, float dt, float bot_bekleme);
// Whether input is closed this frame: the match is lost, busy, not running,
// or still has events to show.
int Uzak_Mesgul(const MasaDurumu* masa);
// Frame step: the local seat's turn timer and its time-out report.
void Uzak_SiraSaati(MasaDurumu* masa, App* app, OyunKaresi* kare, int hareketli);
// The seat this screen plays in the remote match, -1 when none.
int32_t Uzak_Koltuk(const MasaDurumu* masa);

// Plays queued remote events: a batch once figures rest and `bot_bekleme`
// passed since the last one; then the remote end.
void uzak_olay_ver(MasaDurumu* masa, App* app, float dt, float bot_bekleme);
// 1 when the remote match says it is this player's turn.
int uzak_sira_bende(const MasaDurumu* masa);
