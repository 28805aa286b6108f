#pragma once
// The site match: a room of the platform's turn-based match service and the
// match the service runs in it. The record begins with a rules-program match
// record, so the table reads its view, waiting seat, events and error text
// the same way. Every request is an asynchronous online call, one at a time.
#include <cstdint>

#include "game/table/remote/match/yerel_mac.h"
#include "game/table/remote/site/site_oku.h"

struct App;
struct OnlineCall;
struct OnlineWatch;
struct KuralKomut;

// Kinds of the call under way.
enum SiteCagri { SITE_CAGRI_YOK = 0, SITE_CAGRI_AC = 1, SITE_CAGRI_KATIL = 2, SITE_CAGRI_KOLTUK = 3,
                 SITE_CAGRI_BASLAT = 4, SITE_CAGRI_KOMUT = 5 };

inline constexpr double SITE_KOMUT_BEKLEME_SN = 10.0;

// What the match's watch says of the connection.
enum SiteBaglanti {
  SITE_BAGLANTI_VAR = 0,     // its last poll was answered (or none failed yet)
  SITE_BAGLANTI_YENIDEN = 1, // the site did not answer; the watch tries again on its own schedule
  SITE_BAGLANTI_YOK = 2,     // the site refused the watch (the login is gone, the match unknown): no more polls
};

struct SiteMac {
  YerelMac mac;           // match part
  SiteOda oda;            // match id 0: no room
  App* app;
  OnlineWatch* izleme;
  OnlineCall* cagri;
  int32_t cagri_turu;     // SiteCagri
  uint8_t degisti;        // a new state or new moves were applied and not yet reported
  double bekle_dek;       // engine time until which a sent command's result is awaited; 0 none
  int64_t beklenen_surum;
};

// Zeroes the record and keeps the context.
void SiteMac_Kur(SiteMac* s, App* app);
int SiteMac_Ac(SiteMac* s, const char* kip, int32_t azami_oyuncu);
int SiteMac_Katil(SiteMac* s, const char* kod);
// hero 0 or 1 (any other: unchanged), ready -1 unchanged, 0 or 1.
int SiteMac_Koltuk(SiteMac* s, int32_t kahraman, int32_t hazir);
int SiteMac_Baslat(SiteMac* s);
int SiteMac_Komut(SiteMac* s, const KuralKomut* komut);
// Once per frame: a YerelBakis (0 pending, 1 changed, 2 idle, 3 failed, 4 unreadable).
int SiteMac_Bak(SiteMac* s);
// Leaves the room (without waiting for the answer) and clears the record.
void SiteMac_Ayril(SiteMac* s);
// Stops the watch and drops the pending call; the room and match part stay.
void SiteMac_Birak(SiteMac* s);
int SiteMac_Kurucu(const SiteMac* s);
int SiteMac_Yolda(SiteMac* s);
// Seconds left in this seat's turn, up to the next whole second, or -1.
int SiteMac_Kalan(SiteMac* s);
// The watch's word on the connection (SiteBaglanti); without a watch 0.
int SiteMac_Baglanti(const SiteMac* s);
// Why the watch failed, for the player: the login's own text when the site
// ended the login, else the watch's; "" when nothing failed.
const char* SiteMac_BaglantiHatasi(const SiteMac* s);
// Whole seconds until the watch tries again (0 while it tries), or -1.
int SiteMac_YenidenDeneme(const SiteMac* s);
// 1 when the player on seat index `koltuk` of the running match is away:
// the site's bot played that seat's last turn when its time ran out.
int SiteMac_Uzakta(const SiteMac* s, int32_t koltuk);
// The room's mode text ("" when none).
const char* SiteMac_Modu(const SiteMac* s);
// The normalised room code (letters and digits, upper case, at most 15) into
// `cikti` (16 bytes); its length.
int SiteMac_KodDuzelt(const char* kod, char cikti[16]);
