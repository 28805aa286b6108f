#pragma once
// Match play: starting a match, issuing commands, turning the rules' events
// into what the table shows (log lines, figure moves, dice, card flights,
// floating texts, the clock banner), and the game frame the flow calls.

#include <cstdint>

struct App;
struct Masa;
struct MasaDurumu;
struct Cizim;
struct OyunKaresi;
struct UcanYazi;
struct KuralKomut;

// Starts a match from the table's choices; on failure the table falls back
// to the setup screen or the lobby.
void masa_yeni_oyun(MasaDurumu* masa);
// The next match: back to the lobby when the match came from it, else the
// seed advances one step (Masa_SonrakiTohum) and a new match starts.
void masa_yeniden(MasaDurumu* masa);
// Issues one command for the frame `kare` (refused when the frame already
// issued one or the remote match is lost).
void masa_komut(MasaDurumu* masa, OyunKaresi* kare, const KuralKomut* komut);
// Walks the seat to act to arrival `varis` of the table's arrival list.
void masa_varisa_git(MasaDurumu* masa, OyunKaresi* kare, int32_t varis);
// Presents the events in `olaylar` with the running delay of walking figures.
// `app` is handed to gunluk_ekle (null: log lines are not shortened).
void olay_isle(MasaDurumu* masa, App* app);
// Adds a log line shown after `gecikme` seconds; with an engine context a line
// wider than the log panel is shortened with "…". Returns the line count.
int32_t gunluk_ekle(MasaDurumu* masa, App* app, const char* metin, float gecikme);
// A floating text over seat `koltuk` after `gecikme` seconds; null when the
// seat is out of range or every record is in use.
UcanYazi* ucan_ekle(MasaDurumu* masa, int32_t koltuk, const char* metin, const float renk[4], float gecikme);

// The seed after `tohum`: one linear congruential step modulo 2^32.
uint32_t Masa_SonrakiTohum(uint32_t tohum);
// Random state of the bot on seat `koltuk` for a match of seed `tohum`.
uint64_t Masa_BotTohumu(uint32_t tohum, int32_t koltuk);
// The map a new local match is played on (QND_HARITA): 0 classic, 1
// adventure (also when absent or unknown), 2 grid.
int32_t Masa_Harita(void);

// One frame of a running or finished match (modes 1 and 2).
void oyun_karesi(Masa* bilesen, MasaDurumu* masa, Cizim* c, float dt);
// Releases what a rules-program match record holds (not the record itself).
void YerelMac_Birak(void* mac);
// Seconds left on the remote turn, or -1 when no remote turn clock runs (the
// strip's turn clock reads it): a site match's turn whoever moves, a rules
// program's only on this player's turn.
int masa_uzak_kalan(const MasaDurumu* masa);
// 1 while the table plays a site match.
int masa_site_maci(const MasaDurumu* masa);
// 1 when the rules program on this computer failed the match: it is over,
// nobody's turn, and `durma_nedeni` says why.
int masa_program_durdu(const MasaDurumu* masa);
// While a site match stopped because the site does not answer and its watch
// keeps trying: whole seconds until the next try (0 while it tries); else -1.
int masa_yeniden_deneme(const MasaDurumu* masa);
// 1 when seat `koltuk` of a site match is away: the site's bot played its
// last turn when the time ran out.
int masa_koltuk_uzakta(const MasaDurumu* masa, int32_t koltuk);
