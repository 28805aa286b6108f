// The site match: room calls, the watch on the match, and the replies read
// into the room and the match part. Calls are never waited for; the table
// polls once a frame.
#include "game/table/site/site_mac.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "core/time/time.h"
#include "online/online.h"

// Online call and watch results the match reads.
enum { CAGRI_TAMAM = 1, CAGRI_ULASILAMADI = 2, CAGRI_GIRIS_GEREKLI = 3, CAGRI_CAKISMA = 4, CAGRI_GECERSIZ = 5,
       CAGRI_YOGUN = 6, CAGRI_HATA = 7 };

// Without an app or a time source the clock reads 0, so any bekle_dek set later counts as already
// waiting.
static double simdi(const SiteMac* s) { return s->app && s->app->time ? double(s->app->time->time) : 0.0; }

// After zeroing, the room id is 0 (no room), and the waiting seat and this user's seat are set to
// -1 to mean none.
void SiteMac_Kur(SiteMac* s, App* app) {
  if (!s) return;
  memset(s, 0, sizeof *s);
  s->app = app;
  s->mac.bekleyen = -1;
  s->oda.koltugum = -1;
}

// Letters are upper-cased, everything but letters and digits is dropped, and at most 15 characters
// are kept; a null code gives "". For example, "ab-12 c" gives "AB12C" and 5.
int SiteMac_KodDuzelt(const char* kod, char cikti[16]) {
  int n = 0;
  for (const char* p = kod; p && *p && n < 15; p++) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) cikti[n++] = c;
  }
  cikti[n] = 0;
  return n;
}

// Takes a new call; a missing one is a failure the player is told about.
static int cagri_al(SiteMac* s, OnlineCall* cagri, int tur) {
  // When no call object comes back, only the error text is written and the call slot stays empty,
  // so another call may start.
  if (!cagri) {
    YerelMac_HataYaz(&s->mac, "İstek gönderilemedi.");
    return 0;
  }
  s->cagri = cagri;
  s->cagri_turu = tur;
  return 1;
}

static int oda_var(const SiteMac* s) { return s->oda.mac_kimligi != 0; }

int SiteMac_Ac(SiteMac* s, const char* kip, int32_t azami_oyuncu) {
  // Only one call may run at a time, and creating or joining needs that no room is held yet.
  if (!s || s->cagri || oda_var(s)) return 0;
  OnlineMatchOptions secenek{};
  secenek.max_players = azami_oyuncu;
  secenek.min_players = 2;
  secenek.is_public = 0;
  secenek.mode = kip;
  secenek.engine = "quendra";
  return cagri_al(s, Online_CreateMatch(s->app, &secenek), SITE_CAGRI_AC);
}

int SiteMac_Katil(SiteMac* s, const char* kod) {
  if (!s || s->cagri || oda_var(s) || !kod) return 0;
  char duz[16];
  // A code with no letters or digits is refused before any call is made.
  if (!SiteMac_KodDuzelt(kod, duz)) {
    YerelMac_HataYaz(&s->mac, "Oda kodunu yaz.");
    return 0;
  }
  return cagri_al(s, Online_JoinMatchByCode(s->app, duz), SITE_CAGRI_KATIL);
}

int SiteMac_Koltuk(SiteMac* s, int32_t kahraman, int32_t hazir) {
  if (!s || s->cagri || !oda_var(s)) return 0;
  // Hero 0 or 1 becomes a seat data object; any other value sends null.
  const char* veri = kahraman == 0 ? "{\"kahraman\":\"nisanci\"}" : kahraman == 1 ? "{\"kahraman\":\"dev\"}" : nullptr;
  return cagri_al(s, Online_SetSeat(s->app, s->oda.mac_kimligi, veri, -2, hazir), SITE_CAGRI_KOLTUK);
}

int SiteMac_Baslat(SiteMac* s) {
  if (!s || s->cagri || !oda_var(s)) return 0;
  return cagri_al(s, Online_StartMatch(s->app, s->oda.mac_kimligi, nullptr), SITE_CAGRI_BASLAT);
}

int SiteMac_Komut(SiteMac* s, const KuralKomut* komut) {
  // Commands are sent only while the match is ready and not finished, and no other call is
  // pending.
  if (!s || !komut || s->cagri || !s->mac.hazir || s->mac.bitti) return 0;
  char metin[96];
  snprintf(metin, sizeof metin, "{\"tur\":%u,\"a\":%d,\"b\":%d,\"c\":%d}", unsigned(komut->tur), komut->a, komut->b,
           komut->c);
  return cagri_al(s, Online_SendCommand(s->app, s->oda.mac_kimligi, metin, -1), SITE_CAGRI_KOMUT);
}

// Reads a match object into the room and the match part; 0 with the error text set.
static int mac_oku(SiteMac* s, const JsonValue* nesne) {
  // The online JSON object is turned back into text so the game's own reader parses it. A null
  // object gives null text, which SiteOku_Mac refuses with an error.
  char* metin = nesne ? Json_ToText(nesne, nullptr) : nullptr;
  int okuma = SiteOku_Mac(&s->oda, &s->mac, metin);
  free(metin);
  if (!okuma) return 0;
  // These checks run after the room has already been written, so the record shows the closed or
  // seatless room while the failure is reported.
  if (s->oda.durum == SITE_KAPALI) {
    YerelMac_HataYaz(&s->mac, "Oda kapandı.");
    return 0;
  }
  if (s->oda.koltugum < 0) {
    YerelMac_HataYaz(&s->mac, "Bu odada artık koltuğun yok.");
    return 0;
  }
  if (!s->izleme) return 1;
  // A room-only read has no match state to apply moves to, so queued watch events are discarded.
  if (okuma == SITE_OKU_ODA) {
    OnlineWatch_ClearEvents(s->izleme);
    return 1;
  }
  // Each queued move is added to the match part. If any is refused, the event count goes back to
  // its value before this batch and the watch keeps its events.
  int onceki = s->mac.olay_sayisi;
  int sayi = OnlineWatch_EventCount(s->izleme);
  for (int i = 0; i < sayi; i++) {
    char* hamle = Json_ToText(Json_Get(OnlineWatch_Event(s->izleme, i), "move"), nullptr);
    int alindi = SiteOku_Olay(&s->mac, hamle);
    free(hamle);
    if (!alindi) {
      s->mac.olay_sayisi = onceki;
      YerelMac_HataYaz(&s->mac, "Olaylar okunamadı.");
      return 0;
    }
  }
  OnlineWatch_ClearEvents(s->izleme);
  // degisti is reported once by SiteMac_Bak as YEREL_YENI. Clearing bekle_dek ends the wait for a
  // sent command's result.
  s->degisti = 1;
  s->bekle_dek = 0;
  return 1;
}

static void cagriyi_birak(SiteMac* s) {
  OnlineCall_Release(s->cagri);
  s->cagri = nullptr;
  s->cagri_turu = SITE_CAGRI_YOK;
}

int SiteMac_Bak(SiteMac* s) {
  if (!s) return YEREL_BOSTA;
  if (s->cagri && OnlineCall_IsDone(s->cagri)) {
    uint32_t sonuc = OnlineCall_Result(s->cagri);
    // Only create and join replies carry the room; it is read here, and the watch is started the
    // first time a room is held.
    if (sonuc == 1 && (s->cagri_turu == SITE_CAGRI_AC || s->cagri_turu == SITE_CAGRI_KATIL)) {
      if (!mac_oku(s, Json_Get(OnlineCall_Json(s->cagri), "match"))) {
        cagriyi_birak(s);
        return YEREL_BOZUK;
      }
      if (!s->izleme) s->izleme = Online_WatchMatch(s->app, s->oda.mac_kimligi);
    } else if (sonuc == 1 && s->izleme) {
      OnlineWatch_Refresh(s->izleme);
      if (s->cagri_turu == SITE_CAGRI_KOMUT) {
        const JsonValue* surum = Json_Get(Json_Get(OnlineCall_Json(s->cagri), "match"), "ver");
        s->beklenen_surum = surum && surum->is_integer ? surum->integer : s->oda.surum + 1;
        s->bekle_dek = simdi(s) + SITE_KOMUT_BEKLEME_SN;
      }
    } else if (sonuc == 4 && s->izleme) {
      OnlineWatch_Refresh(s->izleme);
    } else if (sonuc != 1) {
      // An unanswered call: the watch finds out at once whether the site is gone.
      if (sonuc == CAGRI_ULASILAMADI && s->izleme) OnlineWatch_Refresh(s->izleme);
      YerelMac_HataYaz(&s->mac, OnlineCall_Error(s->cagri));
      cagriyi_birak(s);
      return YEREL_REDDETTI;
    }
    cagriyi_birak(s);
  }
  // Watch updates are read every frame, even while a call is pending. A read failure returns
  // YEREL_BOZUK before any pending change is reported.
  if (s->izleme && OnlineWatch_Changed(s->izleme) && !mac_oku(s, OnlineWatch_Json(s->izleme))) return YEREL_BOZUK;
  if (s->degisti) {
    s->degisti = 0;
    return YEREL_YENI;
  }
  // 0 while a call is still pending, 2 when idle.
  return s->cagri ? YEREL_BEKLIYOR : YEREL_BOSTA;
}

void SiteMac_Birak(SiteMac* s) {
  if (!s) return;
  OnlineWatch_Stop(s->izleme);
  s->izleme = nullptr;
  cagriyi_birak(s);
}

// A leave request is sent only for an open or running room, and its answer is released without
// waiting. Kur then zeroes the record but keeps the app.
void SiteMac_Ayril(SiteMac* s) {
  if (!s) return;
  if (oda_var(s) && s->oda.durum != SITE_BITTI && s->oda.durum != SITE_KAPALI)
    OnlineCall_Release(Online_LeaveMatch(s->app, s->oda.mac_kimligi));
  SiteMac_Birak(s);
  SiteMac_Kur(s, s->app);
}

int SiteMac_Kurucu(const SiteMac* s) {
  if (!s || !oda_var(s)) return 0;
  // The host check compares the logged-in user's id with the room's host id; with no user it is 0.
  const OnlineUser* ben = Online_User(s->app);
  return ben && ben->id == s->oda.kurucu;
}

// Busy while a call is pending, or while the wait window is open and the room has not reached the
// expected version. For example, surum 7 and reply ver 8 give 1 until the watch delivers version 8
// or 10 seconds pass.
int SiteMac_Yolda(SiteMac* s) {
  if (!s) return 0;
  if (s->cagri) return 1;
  return s->bekle_dek > simdi(s) && s->oda.surum < s->beklenen_surum;
}

int SiteMac_Kalan(SiteMac* s) {
  // Every seat sees the turn's clock: the waiting one watches the mover's run out.
  if (!s || !s->izleme || !s->mac.hazir || s->mac.bitti) return -1;
  double kalan = OnlineWatch_SecondsLeft(s->izleme);
  // Rounds up, so 0.2 s left shows as 1.
  return kalan < 0 ? -1 : int(ceil(kalan));
}

const char* SiteMac_Modu(const SiteMac* s) { return s ? s->oda.kip : ""; }

int SiteMac_Baglanti(const SiteMac* s) {
  if (!s || !s->izleme) return SITE_BAGLANTI_VAR;
  // Unreachable, busy and error results mean the watch will retry. Login-required and invalid
  // results mean it has stopped. Every other result counts as connected.
  switch (OnlineWatch_Result(s->izleme)) {
    case CAGRI_ULASILAMADI:
    case CAGRI_YOGUN:
    case CAGRI_HATA: return SITE_BAGLANTI_YENIDEN;
    case CAGRI_GIRIS_GEREKLI:
    case CAGRI_GECERSIZ: return SITE_BAGLANTI_YOK;
    default: return SITE_BAGLANTI_VAR;
  }
}

const char* SiteMac_BaglantiHatasi(const SiteMac* s) {
  if (SiteMac_Baglanti(s) == SITE_BAGLANTI_VAR) return "";
  // SiteMac_Baglanti returns VAR for a null record or watch, so past the check above both s and
  // s->izleme are set.
  if (OnlineWatch_Result(s->izleme) == CAGRI_GIRIS_GEREKLI && !Online_IsLoggedIn(s->app)) {
    const char* giris = Online_LoginError(s->app);
    if (giris && giris[0]) return giris;
  }
  const char* hata = OnlineWatch_Error(s->izleme);
  // When the watch has no error text, a fixed message is shown.
  return hata && hata[0] ? hata : "Siteye ulaşılamadı";
}

int SiteMac_YenidenDeneme(const SiteMac* s) {
  if (!s || !s->izleme) return -1;
  double kalan = OnlineWatch_NextPollIn(s->izleme);
  return kalan < 0 ? -1 : int(ceil(kalan));
}

int SiteMac_Uzakta(const SiteMac* s, int32_t koltuk) {
  // A running match's seat indices are the players in seat order.
  if (!s || !s->mac.hazir || koltuk < 0 || koltuk >= s->mac.koltuk_sayisi || koltuk >= s->oda.oyuncu_sayisi) return 0;
  return s->oda.oyuncular[koltuk].uzakta != 0;
}
