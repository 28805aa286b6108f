// The lobby screen: one sheet with two tabs, the local side (the player and
// the rules program's bots) and the site side (login, room opening or
// joining by code, the room's seats with heroes and readiness). It keeps no
// state of its own; everything lives in the table and the site match.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/input/input.h"
#include "core/log/log.h"
#include "core/time/time.h"
#include "game/rules/kural.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/kit/ekran.h"
#include "game/table/lobby/lobi.h"
#include "game/table/lobby/lobi_akis.h"
#include "game/table/masa.h"
#include "game/table/setup/kurulum.h"
#include "game/table/site/site_mac.h"
#include "online/login_panel/online_login_panel.h"
#include "online/online.h"

// Key values are compared with the frame's InputFrameEvent keys and Input_KeyPressed; the two
// layers put the row controls above the sheet's own. The sheet also uses layers 59 and 62 to 63
// literally, and 68 for the login panel.
enum { KATMAN_DUGME = 60, KATMAN_SATIR_DUGME = 61, TUS_A = 4, TUS_ENTER = 40, TUS_ESC = 41, TUS_GERI_SIL = 42,
       TUS_KP_ENTER = 88 };
// Left edge and width of every seat row and separator in the sheet's virtual units; 276 + 728 =
// 1004, the right edge used literally below.
static const float SATIR_X = 276, SATIR_EN = 728;

static float *koyu(float out[4], const float renk[4], float k) { return Renk_Koyu(out, renk, k); }
static float *saydam(float out[4], const float renk[4], float k) { return Renk_Saydam(out, renk, k); }

// A one-unit line across the full row width, in the muted colour at 30% alpha.
static void ayirici(const Cizim* c, float y) {
  float r[4];
  Ciz_Dortgen(c, SATIR_X, y, SATIR_EN, 1, saydam(r, RENK_SOLUK, 0.3f), KATMAN_DUGME);
}

// Values below 1 read as no limit; whole minutes print as minutes, anything else in seconds: 120
// gives "2 dk", 45 gives "45 sn", 90 gives "90 sn".
static void sure_etiketi(int32_t saniye, char* yazi, size_t boyut) {
  if (saniye < 1)
    snprintf(yazi, boyut, "Süresiz");
  else if (saniye % 60 == 0)
    snprintf(yazi, boyut, "%d dk", saniye / 60);
  else
    snprintf(yazi, boyut, "%d sn", saniye);
}

// Same colour for fill (16% alpha) and frame (70%), green when ready, muted otherwise; the box is
// fixed at x 748, so it shares the row's coordinates.
static void hazir_levha(const Cizim* c, float y, int hazir) {
  const float* renk = hazir ? RENK_IYI : RENK_SOLUK;
  float r[4];
  Ciz_Dortgen(c, 748, y, 72, 28, saydam(r, renk, 0.16f), 61);
  Ciz_Cerceve(c, 748, y, 72, 28, 1, saydam(r, renk, 0.7f), 62);
  Ciz_Yazi(c, 1, hazir ? "Hazır" : "Bekliyor", 784, y + 14, 13, renk, CIZ_ORTAYA, 0, 62);
}

static const char* kahraman_adi(int kahraman) { return kahraman >= 0 ? Kural_Kahraman(kahraman)->ad : "Seçmedi"; }

// A seat without a hero shows an empty box, as its hero box says "Seçmedi".
static void portre(const Cizim* c, int kahraman, float y, const float renk[4]) {
  float r[4];
  Ciz_Dortgen(c, 292, y, 44, 44, koyu(r, renk, 0.32f), 61);
  if (kahraman < 0) {
    Ciz_Yazi(c, 1, "?", 314, y + 23, 22, RENK_SOLUK, CIZ_ORTAYA, 0, 62);
    Ciz_Cerceve(c, 292, y, 44, 44, 2, renk, 63);
    return;
  }
  int slot = Resim_Kahraman(kahraman), w = 0, h = 0;
  float s = c->olcek;
  if (Resim_Boyali() && slot >= 0 && Resim_Boyu(slot, &w, &h) && w > 0 && h > 0 && s > 0) {
    // Whole-pixel scale so the picture fits the 44-unit box: at scale 2 a 32×24 picture gives
    // floor(88 / 32) = 2 and is drawn 32 units wide, centred with a 6-unit margin. The 0.001 keeps
    // an exact fit from flooring one step down.
    float k = floorf(s * 44 / float(w > h ? w : h) + 0.001f);
    // A picture larger than the box still draws at its own pixel size rather than vanishing at
    // scale 0.
    if (k < 1) k = 1;
    static const float kBeyaz[4] = {1, 1, 1, 1};
    Resim_Piksel(c, slot, 0, 0, float(w), float(h), 292 + (44 - float(w) * k / s) / 2,
                 y + (44 - float(h) * k / s) / 2, k, kBeyaz, 62);
  } else {
    // Without painted pictures, or with no usable size, the box shows the hero name's first UTF-8
    // character.
    char harf[5];
    Metin_IlkHarf(Kural_Kahraman(kahraman)->ad, harf);
    Ciz_Yazi(c, 1, harf, 314, y + 23, 22, RENK_YAZI, CIZ_ORTAYA, 0, 62);
  }
  Ciz_Cerceve(c, 292, y, 44, 44, 2, renk, 63);
}

// Dashed outline of an empty seat in the same 56-unit box as a filled row: 7-unit dashes every 14
// units from 276, top at y and bottom at y + 55, with solid sides at 276 and 1003.
static void bos_koltuk_cizgisi(const Cizim* c, int koltuk, float y, const char* metin) {
  float r[4];
  saydam(r, RENK_SOLUK, 0.35f);
  for (int k = 0; k < 52; k++) {
    float x = SATIR_X + 14.0f * float(k);
    if (x + 7 > 1004) break;
    Ciz_Dortgen(c, x, y, 7, 1, r, KATMAN_DUGME);
    Ciz_Dortgen(c, x, y + 55, 7, 1, r, KATMAN_DUGME);
  }
  Ciz_Dortgen(c, 276, y, 1, 56, r, KATMAN_DUGME);
  Ciz_Dortgen(c, 1003, y, 1, 56, r, KATMAN_DUGME);
  char yazi[32];
  snprintf(yazi, sizeof yazi, "%d. koltuk boş", koltuk + 1);
  Ciz_Yazi(c, 0, yazi, 350, y + 28, 13, RENK_SOLUK, CIZ_SOLA, 0, KATMAN_DUGME);
  // `r` is rewritten here after the dashes are drawn; the optional hint sits further right at 70%
  // of the faded colour.
  if (metin) Ciz_Yazi(c, 0, metin, 526, y + 28, 12, saydam(r, RENK_SOLUK, 0.7f), CIZ_SOLA, 0, KATMAN_DUGME);
}

// The row, bar, portrait, name, second line and hero box of one seat. With
// `oklar` (1 enabled, 0 disabled, -1 none) the arrows are drawn; returns 1
// when one of them was clicked.
struct SatirBilgisi {
  // Seat index handed to Renk_Oyuncu for the bar, frame and portrait.
  int renk_koltugu;
  // Non-zero draws the row filled and framed in the seat colour; others are drawn at 55% alpha.
  int kendi;
  int kahraman;     // -1 none
  const char* ad;
  // Null draws the name in the seat colour.
  const float* ad_rengi;
  const char* alt;
  // Passed to Ciz_Dugme as the arrows' enabled flag; negative skips them and the function returns
  // 0.
  int oklar;
};

static int koltuk_satiri(Cizim* c, float y, const SatirBilgisi* b) {
  float renk[4], r[4];
  Renk_Oyuncu(renk, b->renk_koltugu);
  if (b->kendi) {
    Ciz_Dortgen(c, SATIR_X, y, SATIR_EN, 56, RENK_PANEL_ACIK, KATMAN_DUGME);
    Ciz_Cerceve(c, SATIR_X, y, SATIR_EN, 56, 1, saydam(r, renk, 0.6f), KATMAN_DUGME);
  } else {
    Ciz_Dortgen(c, SATIR_X, y, SATIR_EN, 56, saydam(r, RENK_PANEL_ACIK, 0.55f), KATMAN_DUGME);
  }
  Ciz_Dortgen(c, SATIR_X, y, 5, 56, renk, KATMAN_SATIR_DUGME);
  portre(c, b->kahraman, y + 6, renk);
  char ad[64];
  snprintf(ad, sizeof ad, "%s", b->ad && b->ad[0] ? b->ad : "Oyuncu");
  // The name is fitted to 170 units so it cannot run into the hero box at x 526.
  Ciz_Sigdir(c, 1, ad, sizeof ad, 15, 170);
  Ciz_Yazi(c, 1, ad, 350, y + 20, 15, b->ad_rengi ? b->ad_rengi : renk, CIZ_SOLA, 0, KATMAN_SATIR_DUGME);
  Ciz_Yazi(c, 0, b->alt, 350, y + 39, 12, RENK_SOLUK, CIZ_SOLA, 0, KATMAN_SATIR_DUGME);

  char ozet[CIZ_IPUCU_BOYU];
  // A seat with no hero takes hero 0's summary for the tooltip of its box and arrows.
  Kahraman_Ozeti(b->kahraman < 0 ? 0 : b->kahraman, ozet, sizeof ozet);
  Ciz_Dortgen(c, 560, y + 11, 140, 34, RENK_KOYU, KATMAN_SATIR_DUGME);
  Ciz_Yazi(c, 1, kahraman_adi(b->kahraman), 630, y + 28, 14, b->kahraman >= 0 ? RENK_YAZI : RENK_SOLUK, CIZ_ORTAYA,
           132, 62);
  if (Ciz_Ustunde(c, 560, y + 11, 140, 34)) Ciz_Ipucu(c, ozet);
  if (b->oklar < 0) return 0;
  // Both arrows report the same way, since every caller toggles between two heroes and the
  // direction does not matter.
  int sol = Ciz_Dugme(c, 526, y + 11, 30, 34, "‹", b->oklar, 0, ozet, KATMAN_SATIR_DUGME);
  int sag = Ciz_Dugme(c, 704, y + 11, 30, 34, "›", b->oklar, 0, ozet, KATMAN_SATIR_DUGME);
  return sol || sag;
}

// The code box is fixed at the sheet's top right; a null tooltip draws none.
static void kod_kutusu(Cizim* c, const char* baslik, const char* kod, float boyut, const float* renk, const char* ipucu) {
  float r[4];
  Ciz_Dortgen(c, 774, 70, 230, 66, RENK_KOYU, KATMAN_DUGME);
  Ciz_Cerceve(c, 774, 70, 230, 66, 1, koyu(r, RENK_ALTIN, 0.6f), KATMAN_DUGME);
  Ciz_Yazi(c, 1, baslik, 889, 85, 11, RENK_SOLUK, CIZ_ORTAYA, 0, KATMAN_SATIR_DUGME);
  Ciz_Yazi(c, 1, kod, 889, 112, boyut, renk, CIZ_ORTAYA, 0, KATMAN_SATIR_DUGME);
  if (ipucu && Ciz_Ustunde(c, 774, 70, 230, 66)) Ciz_Ipucu(c, ipucu);
}

// A change of the local side's choices clears the message and readiness.
static void secim_degisti(MasaDurumu* m) {
  m->lobi_mesaji[0] = 0;
  m->lobi_basliyor = 0;
}

static void kip_satirlari(MasaDurumu* m, Cizim* c) {
  Ciz_Yazi(c, 1, "Kip", 276, 193, 15, RENK_YAZI, CIZ_SOLA, 0, KATMAN_DUGME);
  int kip = m->lobi_kipi;
  // Clicks write to a local copy so secim_degisti runs only on a real change; clicking the active
  // mode does nothing.
  if (Ciz_Dugme(c, 410, 176, 180, 34, "Arkadaş odası", 1, kip == 0,
                "Kodla davet edilen arkadaşlar; sıra süresini kuran seçer.", KATMAN_DUGME))
    kip = 0;
  if (Ciz_Dugme(c, 598, 176, 180, 34, "Eşleşme", 1, kip == 1, "Rastgele rakipler; sıra süresi 45 sn.", KATMAN_DUGME))
    kip = 1;
  if (kip != m->lobi_kipi) {
    m->lobi_kipi = kip;
    secim_degisti(m);
  }
  Ciz_Yazi(c, 1, "Sıra süresi", 276, 241, 15, RENK_YAZI, CIZ_SOLA, 0, KATMAN_DUGME);
  char yazi[160];
  if (m->lobi_kipi == 0) {
    for (int k = 0; k < 4; k++) {
      sure_etiketi(SURELER[k], yazi, sizeof yazi);
      // Only a click on a different time clears the message and readiness.
      if (Ciz_Dugme(c, 410 + 96.0f * float(k), 224, 88, 34, yazi, 1, SURELER[k] == m->lobi_saniye,
                    "Süre dolunca sıranı sunucunun botu oynar; süresizde masa bekler.", KATMAN_DUGME) &&
          SURELER[k] != m->lobi_saniye) {
        m->lobi_saniye = SURELER[k];
        secim_degisti(m);
      }
    }
  } else {
    // In match mode the time is fixed and comes from Lobi_Saniye, so it is shown as text instead
    // of buttons.
    char sure[16];
    sure_etiketi(Lobi_Saniye(m), sure, sizeof sure);
    snprintf(yazi, sizeof yazi, "%s · eşleşmede herkes için aynı; süre dolunca sıranı sunucunun botu oynar.", sure);
    Ciz_Yazi(c, 0, yazi, 410, 241, 13, RENK_SOLUK, CIZ_SOLA, 594, KATMAN_DUGME);
  }
  ayirici(c, 274);
}

static void lobi_mesaji(const MasaDurumu* m, const Cizim* c) {
  if (m->lobi_mesaji[0])
    Ciz_Yazi(c, 1, m->lobi_mesaji, 640, 590, 13.5f, RENK_KOTU, CIZ_ORTAYA, 728, KATMAN_DUGME);
}

// ---------------------------------------------------------------- local side

// Returns 1 when the frame ended by leaving the lobby.
static int yerel_taraf(MasaDurumu* m, Cizim* c) {
  char kod[16];
  if (m->lobi_kipi == 0) {
    // The code is derived from the table seed, which Lobi_Ac advances, so each opening of the
    // lobby shows a new code.
    Lobi_OdaKodu(m->tohum, kod, sizeof kod);
    kod_kutusu(c, "ODA KODU", kod, 26, RENK_ALTIN, "Arkadaşın bu kodla odaya katılır (site bağlantısı gelince).");
  } else {
    kod_kutusu(c, "EŞLEŞME", "Boş koltuğa bot", 18, RENK_YAZI, nullptr);
  }
  ayirici(c, 156);
  kip_satirlari(m, c);
  char yazi[64];
  snprintf(yazi, sizeof yazi, "Koltuklar  %d/%d", m->oyuncu_sayisi, 4);
  Ciz_Yazi(c, 1, yazi, 276, 300, 15, RENK_YAZI, CIZ_SOLA, 0, KATMAN_DUGME);

  // Seats fill in order, so only the first empty seat offers "+ Bot ekle"; the flag drops after it
  // whether or not it was clicked.
  int bos_ilk = 1;
  for (int i = 0; i < 4; i++) {
    float y = 324 + 62.0f * float(i);
    if (i >= m->oyuncu_sayisi) {
      bos_koltuk_cizgisi(c, i, y, m->lobi_kipi == 0 ? "arkadaşın oda koduyla oturur" : nullptr);
      if (bos_ilk && Ciz_Dugme(c, 828, y + 11, 120, 34, "+ Bot ekle", 1, 0, "Boş koltuğa sunucunun botu oturur.",
                               KATMAN_SATIR_DUGME)) {
        // The added bot's hero alternates by seat: seat index 2 gets hero 0, index 3 gets hero 1.
        m->kahramanlar[i] = uint8_t(i % 2);
        m->botlar[i] = 1;
        m->oyuncu_sayisi++;
        secim_degisti(m);
      }
      bos_ilk = 0;
      continue;
    }
    int insan = !m->botlar[i];
    char alt[64];
    snprintf(alt, sizeof alt, "%d. koltuk%s", i + 1, i == 0 ? " · odayı kuran" : "");
    // Lobi_Ac marks every seat after the first as a bot, so seat 0 is normally "Sen"; human rows
    // take the seat colour for the name, bot rows the text colour.
    SatirBilgisi b{i, insan, m->kahramanlar[i], insan ? "Sen" : "Sunucunun botu", insan ? nullptr : RENK_YAZI, alt, 1};
    if (koltuk_satiri(c, y, &b)) {
      // The arrows flip the hero between 0 and 1.
      m->kahramanlar[i] = uint8_t(!m->kahramanlar[i]);
      secim_degisti(m);
    }
    if (insan) {
      // The human badge and the ready button both follow lobi_basliyor, the local side's only
      // readiness state.
      hazir_levha(c, y + 3, m->lobi_basliyor);
      if (Ciz_Dugme(c, 828, y + 11, 120, 34, m->lobi_basliyor ? "Vazgeç" : "Hazır ol", 1, !m->lobi_basliyor,
                    "Hazır ol ya da vazgeç (Enter hazır eder). Herkes hazır olunca maç başlatılır.", KATMAN_SATIR_DUGME))
        m->lobi_basliyor = uint8_t(!m->lobi_basliyor);
    } else {
      hazir_levha(c, y + 3, 1);
      // Bots can only be removed while more than two seats are filled.
      if (m->oyuncu_sayisi > 2 &&
          Ciz_Dugme(c, 958, y + 11, 34, 34, "×", 1, 0, "Bu botu masadan kaldır.", KATMAN_SATIR_DUGME)) {
        // Later seats' heroes move down one place; the lower count hides the last one.
        for (int k = i; k + 1 < MASA_KOLTUK; k++) m->kahramanlar[k] = m->kahramanlar[k + 1];
        m->oyuncu_sayisi--;
        secim_degisti(m);
      }
    }
  }

  lobi_mesaji(m, c);
  // Ekran_Geri is also polled, so the key closes the lobby as the button does.
  if (Ciz_Dugme(c, 276, 610, 140, 42, "Geri", 1, 0, "Kuruluma dön (Esc).", KATMAN_DUGME) || Ekran_Geri(c->app)) {
    Lobi_Geri(m);
    return 1;
  }
  int hazir = m->lobi_basliyor != 0;
  Ciz_Yazi(c, 0, hazir ? "Herkes hazır." : "Hazır olunca maç başlatılabilir.", 640, 631, 13,
           hazir ? RENK_IYI : RENK_SOLUK, CIZ_ORTAYA, 0, KATMAN_DUGME);
  int basla = Ciz_Dugme(c, 804, 610, 200, 42, "Başlat", hazir, hazir, hazir ? "Maçı başlat (Enter)." : "Önce hazır ol.",
                        KATMAN_DUGME);
  // Enter when not ready only readies the player; a second Enter then starts the match.
  if (Ekran_Onay(c->app)) {
    if (!hazir) {
      m->lobi_basliyor = 1;
      return 0;
    }
    basla = 1;
  }
  if (basla) {
    Lobi_Baslat(m);
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------- site side

// A code left in the entry (a mistyped one, the last room's) comes back
// selected, so what is typed next replaces it rather than running on.
static void kod_girisi_ac(MasaDurumu* m, App* app, int acik) {
  // Acts only on a change, so the selection and the platform's text input are not reset every
  // frame.
  if (m->kod_giriliyor == acik) return;
  m->kod_giriliyor = uint8_t(acik);
  // Opening selects the code only when one is already in the entry.
  m->kod_secili = uint8_t(acik && m->oda_kodu[0]);
  Input_SetTextInput(app, acik);
}

void Lobi_KodEkle(char kod[16], const char* yazilan) {
  // strnlen caps the read at 12, the most a code can hold in the 16-byte buffer.
  size_t n = strnlen(kod, 12);
  for (const char* p = yazilan; p && *p; p++) {
    char h = *p;
    if (h >= 'a' && h <= 'z') h = char(h - 'a' + 'A');
    // Bytes are taken one by one, so multi-byte UTF-8 is skipped byte by byte; "cl6 7ar" becomes
    // "CL67AR", and anything past 12 characters is dropped.
    if (((h >= 'A' && h <= 'Z') || (h >= '0' && h <= '9')) && n < 12) kod[n++] = h;
  }
  kod[n] = 0;
}

int Lobi_KodYaz(MasaDurumu* m, App* app) {
  // The frame's typing and keys act in the order they came: a letter typed
  // just before Ctrl+A is selected with the code, one just after replaces it,
  // and one typed just after Enter or Escape ("de", Enter, "f") is not part
  // of the code that was sent or given up.
  const InputFrameEvent* olaylar = nullptr;
  int sayi = Input_FrameEvents(app, &olaylar);
  const char* yazilan = Input_Text(app);
  for (int i = 0; i < sayi; i++) {
    const InputFrameEvent& o = olaylar[i];
    // Escape ends the entry even when it is empty; later events in the frame are not read.
    if (o.key == TUS_ESC) return LOBI_KOD_VAZGEC;
    // Enter on an empty entry has nothing to send; typing goes on.
    if ((o.key == TUS_ENTER || o.key == TUS_KP_ENTER) && m->oda_kodu[0]) return LOBI_KOD_ONAY;
    // Ctrl+A selects only a code that is not empty, and the A key itself adds nothing.
    if (o.key == TUS_A && (o.modifiers & INPUT_MOD_CTRL)) {
      m->kod_secili = uint8_t(m->oda_kodu[0] != 0);
      continue;
    }
    int sil = o.key == TUS_GERI_SIL;
    // A key of 0 marks a text event whose bytes sit at text_offset/text_length in Input_Text;
    // every other key is ignored.
    if (o.key != 0 && !sil) continue;
    // Typing or Backspace on the selected code clears it first.
    if (m->kod_secili) {
      m->oda_kodu[0] = 0;
      m->kod_secili = 0;
      // Backspace on a selected code only clears it; typed text clears it and then appends.
      if (sil) continue;
    }
    if (sil) {
      size_t n = strlen(m->oda_kodu);
      if (n > 0) m->oda_kodu[n - 1] = 0;
      continue;
    }
    char parca[256];
    // At most 255 bytes of the event's text are copied, so the piece is always terminated.
    size_t boy = std::min(size_t(o.text_length), sizeof parca - 1);
    memcpy(parca, yazilan + o.text_offset, boy);
    parca[boy] = 0;
    Lobi_KodEkle(m->oda_kodu, parca);
  }
  return LOBI_KOD_YAZILDI;
}

static void girissiz(MasaDurumu* m, Cizim* c) {
  Ciz_Yazi(c, 0, "Odalar Kestrune hesabıyla açılır. Hesabın yoksa sitede birkaç saniyede açılır.", 640, 184, 14,
           RENK_SOLUK, CIZ_ORTAYA, 728, KATMAN_DUGME);
  KST_OnlineLoginStyle stil{};
  stil.font = m->yazi_normal;
  stil.scale = c->olcek;
  stil.width = 420;
  memcpy(stil.text_color, RENK_YAZI, sizeof stil.text_color);
  memcpy(stil.muted_color, RENK_SOLUK, sizeof stil.muted_color);
  memcpy(stil.accent_color, RENK_ALTIN, sizeof stil.accent_color);
  memcpy(stil.panel_color, RENK_KOYU, sizeof stil.panel_color);
  koyu(stil.border_color, RENK_ALTIN, 0.6f);
  memcpy(stil.button_color, RENK_DUGME, sizeof stil.button_color);
  memcpy(stil.button_hover_color, RENK_DUGME_USTU, sizeof stil.button_hover_color);
  stil.order_in_layer = 68;
  stil.navigation = 1;
  // The panel is placed in screen pixels: virtual (640, 372) times the scale plus the sheet's
  // offset.
  float yer[2] = {640 * c->olcek + c->ox, 372 * c->olcek + c->oy};
  auto* panel = static_cast<OnlineLoginPanelState*>(m->giris_paneli);
  OnlineLogin_Draw(c->app, panel, &stil, yer);
  // A pointer over the login panel claims the frame's click, so later hit tests on the sheet do
  // not also act on it.
  if (OnlineLogin_PointerOver(c->app, panel)) c->tik_alindi = 1;
}

// The pad's confirm button: the frame's ordered record holds keys and text
// only, so the pad's press acts after the frame's typing.
static int pad_onay(App* app) {
  // An Enter key press in the frame was already handled in order by Lobi_KodYaz, so only a confirm
  // without one counts here.
  return Ekran_YaziOnay(app) && !Input_KeyPressed(app, TUS_ENTER) && !Input_KeyPressed(app, TUS_KP_ENTER);
}

// Returns 1 when Enter sent the typed code: the keys after it in the frame
// (an Escape) are not the screen's either.
static int odasiz(MasaDurumu* m, Cizim* c, int bekliyor) {
  char yazi[160];
  const OnlineUser* ben = Online_User(c->app);
  snprintf(yazi, sizeof yazi, "Hesap: %s", ben ? ben->name : "");
  Ciz_Sigdir(c, 1, yazi, sizeof yazi, 14, 260);
  float en = Ciz_YaziEni(c, 1, yazi, 14);
  // The account line is fitted to 260 units and right-aligned to the sheet's edge at 1004.
  Ciz_Yazi(c, 1, yazi, 1004 - en, 128, 14, RENK_ALTIN, CIZ_SOLA, 0, KATMAN_DUGME);
  kip_satirlari(m, c);

  Ciz_Yazi(c, 1, "Yeni oda", 276, 339, 15, RENK_YAZI, CIZ_SOLA, 0, KATMAN_DUGME);
  // Disabled while a call is pending, showing "Açılıyor…".
  if (Ciz_Dugme(c, 410, 318, 240, 42, bekliyor ? "Açılıyor…" : "Oda aç", !bekliyor, 1,
                "Oda açılır, kodu arkadaşına söylersin; sen kurucusun.", KATMAN_DUGME))
    Site_OdaAc(m);
  ayirici(c, 388);

  Ciz_Yazi(c, 1, "Koda katıl", 276, 433, 15, RENK_YAZI, CIZ_SOLA, 0, KATMAN_DUGME);
  int ustunde = Ciz_Ustunde(c, 410, 412, 240, 42);
  // Any click the frame has not already used opens the entry when inside the box and closes it
  // when outside.
  if (c->tik && !c->tik_alindi) {
    kod_girisi_ac(m, c->app, ustunde);
    if (ustunde) c->tik_alindi = 1;
  }
  // Typing is read only while the entry is open; a closed entry counts as plain typing, so
  // pad_onay alone cannot join.
  int son = m->kod_giriliyor ? Lobi_KodYaz(m, c->app) : LOBI_KOD_YAZILDI;
  float r[4];
  Ciz_Dortgen(c, 410, 412, 240, 42, RENK_KOYU, KATMAN_DUGME);
  if (m->kod_giriliyor)
    Ciz_Cerceve(c, 410, 412, 240, 42, 2, RENK_ALTIN, KATMAN_DUGME);
  else
    Ciz_Cerceve(c, 410, 412, 240, 42, 1, saydam(r, RENK_SOLUK, 0.6f), KATMAN_DUGME);
  // The cursor shows for the first 0.55 s of each second; with no clock, time is 0 and it stays
  // on.
  double saat = c->app && c->app->time ? double(c->app->time->time) : 0.0;
  if (m->kod_giriliyor && m->kod_secili) {
    // Selected: the code on a gold band, no cursor.
    Ciz_Dortgen(c, 421, 420, Ciz_YaziEni(c, 1, m->oda_kodu, 18) + 6, 26, saydam(r, RENK_ALTIN, 0.35f),
                KATMAN_SATIR_DUGME);
    Ciz_Yazi(c, 1, m->oda_kodu, 424, 433, 18, RENK_YAZI, CIZ_SOLA, 220, KATMAN_SATIR_DUGME);
  } else if (m->kod_giriliyor) {
    snprintf(yazi, sizeof yazi, "%s%s", m->oda_kodu, saat - floor(saat) < 0.55 ? "_" : "");
    Ciz_Yazi(c, 1, yazi, 424, 433, 18, RENK_ALTIN, CIZ_SOLA, 220, KATMAN_SATIR_DUGME);
  } else if (!m->oda_kodu[0]) {
    Ciz_Yazi(c, 1, "Oda kodu", 424, 433, 18, RENK_SOLUK, CIZ_SOLA, 220, KATMAN_SATIR_DUGME);
  } else {
    Ciz_Yazi(c, 1, m->oda_kodu, 424, 433, 18, RENK_ALTIN, CIZ_SOLA, 220, KATMAN_SATIR_DUGME);
  }
  if (ustunde) Ciz_Ipucu(c, "Arkadaşının verdiği oda kodunu yaz (tire gerekmez), Enter ile katıl.");
  // Joining needs a code and no pending call; the button is never drawn highlighted.
  int katil_olur = !bekliyor && m->oda_kodu[0];
  int katil = Ciz_Dugme(c, 662, 412, 140, 42, "Katıl", katil_olur, 0, "Arkadaşının odasına otur.", KATMAN_DUGME);
  // Space is typed in a code ("CL6 7AR" as it is read out): only Enter joins.
  int onay = son == LOBI_KOD_ONAY || (son == LOBI_KOD_YAZILDI && pad_onay(c->app));
  if (katil || (m->kod_giriliyor && m->oda_kodu[0] && onay)) {
    // Text input is turned off before joining, but kod_giriliyor is left as it is.
    if (m->kod_giriliyor) Input_SetTextInput(c->app, 0);
    Site_Katil(m);
  }
  return son == LOBI_KOD_ONAY;
}

static void odada(MasaDurumu* m, Cizim* c, const SiteMac* s, int bekliyor) {
  const SiteOda* oda = &s->oda;
  char kod[24];
  // Six-character codes show as "ABC-DEF", others as they are, and an empty code as "…".
  if (strlen(oda->kod) == 6)
    snprintf(kod, sizeof kod, "%.3s-%.3s", oda->kod, oda->kod + 3);
  else
    snprintf(kod, sizeof kod, "%s", oda->kod[0] ? oda->kod : "…");
  kod_kutusu(c, "ODA KODU", kod, 26, RENK_ALTIN, "Arkadaşın bu kodla odaya katılır (Kestrune hesabıyla).");

  char yazi[192], sure[16];
  // The room's mode text sets the time label: "eslesme…" gives "45 sn", "arkadas-60,macera" reads
  // 60 and gives "1 dk", and anything unreadable shows no limit.
  int eslesme = strncmp(oda->kip, "eslesme", 7) == 0;
  int saniye = 0;
  if (eslesme)
    snprintf(sure, sizeof sure, "45 sn");
  else if (sscanf(oda->kip, "arkadas-%d", &saniye) == 1)
    sure_etiketi(saniye, sure, sizeof sure);
  else
    sure_etiketi(0, sure, sizeof sure);
  snprintf(yazi, sizeof yazi, "%s · sıra süresi %s · süre dolunca sırayı sunucunun botu oynar",
           eslesme ? "Eşleşme" : "Arkadaş odası", sure);
  Ciz_Yazi(c, 0, yazi, 276, 176, 13.5f, RENK_SOLUK, CIZ_SOLA, 728, KATMAN_DUGME);
  ayirici(c, 198);
  snprintf(yazi, sizeof yazi, "Koltuklar  %d/%d", oda->oyuncu_sayisi, oda->azami_oyuncu);
  Ciz_Yazi(c, 1, yazi, 276, 226, 15, RENK_YAZI, CIZ_SOLA, 0, KATMAN_DUGME);

  int kurucu = SiteMac_Kurucu(s);
  int gosterilen = 0, hazirlar = 1;
  char ozet[sizeof m->oda_ozeti] = "";
  size_t ozet_boyu = 0;
  // At most four rows are drawn whatever the room's maximum is.
  for (int i = 0; i < oda->azami_oyuncu && i < 4; i++) {
    float y = 248 + 62.0f * float(i);
    if (i >= oda->oyuncu_sayisi) {
      bos_koltuk_cizgisi(c, i, y, "arkadaşın oda koduyla oturur");
      continue;
    }
    const SiteOyuncu* p = &oda->oyuncular[i];
    int kendi = p->koltuk == oda->koltugum, ev_sahibi = p->kimlik == oda->kurucu;
    gosterilen++;
    // Every shown seat needs a hero, and every seat but the host's must be ready; the host always
    // counts as ready.
    if (p->kahraman < 0 || (!ev_sahibi && !p->hazir)) hazirlar = 0;
    char alt[80];
    snprintf(alt, sizeof alt, "%d. koltuk%s%s", i + 1, ev_sahibi ? " · odayı kuran" : "", kendi ? " · sen" : "");
    // Arrows only on the player's own row, disabled while a call is pending.
    SatirBilgisi b{i, kendi, p->kahraman, p->ad, kendi ? nullptr : RENK_YAZI, alt, kendi ? !bekliyor : -1};
    // Toggles the hero: 0 or none becomes 1, any other becomes 0.
    if (koltuk_satiri(c, y, &b)) Site_Kahraman(m, p->kahraman == 0 || p->kahraman < 0 ? 1 : 0);
    hazir_levha(c, y + 3, p->hazir || ev_sahibi);
    if (ozet_boyu < sizeof ozet) {
      int n = snprintf(ozet + ozet_boyu, sizeof ozet - ozet_boyu, "%s%d. %s: %s, %s", ozet_boyu ? "; " : "", i + 1,
                       b.ad && b.ad[0] ? b.ad : "Oyuncu", kahraman_adi(p->kahraman),
                       p->hazir || ev_sahibi ? "hazır" : "bekliyor");
      // snprintf returns the length it would have written, so once the buffer is full ozet_boyu
      // clamps to its size and later seats are not appended; Metin_Kes then drops a character cut
      // in two.
      ozet_boyu = n > 0 ? std::min(ozet_boyu + size_t(n), sizeof ozet) : sizeof ozet;
    }
    if (kendi && !ev_sahibi) {
      int olur = p->kahraman >= 0 && !bekliyor;
      if (Ciz_Dugme(c, 828, y + 11, 120, 34, p->hazir ? "Vazgeç" : "Hazır ol", olur, !p->hazir,
                    p->kahraman < 0 ? "Önce kahramanını seç."
                                    : "Hazır ol ya da vazgeç. Herkes hazır olunca kuran başlatır.",
                    KATMAN_SATIR_DUGME))
        Site_Hazir(m, !p->hazir);
    }
  }
  // The room as its rows show it, in the log once per change.
  Metin_Kes(ozet);
  // The summary is logged only when it differs from the last one stored, not every frame.
  if (strcmp(ozet, m->oda_ozeti) != 0) {
    snprintf(m->oda_ozeti, sizeof m->oda_ozeti, "%s", ozet);
    if (ozet[0]) KST_Log(KST_LOG_INFO, "Masa: oda: %s", ozet);
  }
  // Starting needs at least two shown players, all ready.
  int herkes = gosterilen > 1 && hazirlar;
  if (kurucu) {
    const char* durum = gosterilen < 2 ? "Arkadaşının katılmasını bekle."
                        : herkes       ? "Herkes hazır."
                                       : "Herkesin hazır olması bekleniyor.";
    Ciz_Yazi(c, 0, durum, 640, 631, 13, herkes ? RENK_IYI : RENK_SOLUK, CIZ_ORTAYA, 0, KATMAN_DUGME);
    int olur = herkes && !bekliyor;
    // Enter starts the match only when the button is enabled.
    if (Ciz_Dugme(c, 804, 610, 200, 42, bekliyor ? "…" : "Başlat", olur, herkes,
                  herkes ? "Maçı başlat (Enter)." : "Herkes hazır olunca başlatılır.", KATMAN_DUGME) ||
        (olur && Ekran_Onay(c->app)))
      Site_Baslat(m);
  } else {
    Ciz_Yazi(c, 0, "Kuran herkes hazır olunca başlatır.", 640, 631, 13, RENK_SOLUK, CIZ_ORTAYA, 0, KATMAN_DUGME);
  }
}

// Returns 1 when the frame ended by leaving the lobby.
static int site_tarafi(MasaDurumu* m, Cizim* c) {
  SiteMac* s = m->site_maci;
  int bekliyor = SiteMac_Yolda(s);
  // A non-zero match id means the site match is in a room.
  int oda = s->oda.mac_kimligi != 0, kod_gitti = 0;
  if (!Online_User(c->app))
    girissiz(m, c);
  else if (!oda)
    kod_gitti = odasiz(m, c, bekliyor);
  else
    odada(m, c, s, bekliyor);

  lobi_mesaji(m, c);
  // When Enter sent a code this frame, a back key later in the frame is ignored.
  int geri = !kod_gitti && Ekran_Geri(c->app);
  // With the entry open, back only closes the entry.
  if (geri && m->kod_giriliyor) {
    kod_girisi_ac(m, c->app, 0);
    geri = 0;
  }
  // In a room, back leaves the room but keeps the lobby open, so the function returns 0.
  if (oda) {
    if (Ciz_Dugme(c, 276, 610, 140, 42, "Odadan çık", 1, 0, "Odadan çık (Esc).", KATMAN_DUGME) || geri)
      Site_OdadanCik(m);
  } else if (Ciz_Dugme(c, 276, 610, 140, 42, "Geri", 1, 0, "Kuruluma dön (Esc).", KATMAN_DUGME) || geri) {
    if (m->kod_giriliyor) kod_girisi_ac(m, c->app, 0);
    Lobi_Geri(m);
    return 1;
  }
  return 0;
}

void Panel_Lobi(MasaDurumu* m, Cizim* c) {
  Menu_Zemin(c);
  float r[4];
  // A shadow offset by (6, 8) is drawn before the panel on the same layer.
  Ciz_Dortgen(c, 246, 56, 800, 624, saydam(r, RENK_KOYU, 0.5f), 59);
  Ciz_Dortgen(c, 240, 48, 800, 624, RENK_PANEL, 59);
  Ciz_Cerceve(c, 240, 48, 800, 624, 2, koyu(r, RENK_ALTIN, 0.7f), KATMAN_DUGME);
  Ciz_Yazi(c, 1, "Çevrimiçi maç", 276, 90, 28, RENK_YAZI, CIZ_SOLA, 0, KATMAN_DUGME);

  int site = m->site_acik != 0;
  // Clicking the active tab does nothing; only the other tab switches sides.
  if (Ciz_Dugme(c, 276, 114, 160, 28, "Bu bilgisayarda", 1, !site,
                "Yerel deneme: kuralları bu bilgisayardaki kural programı yürütür, ötekiler sunucunun botu.",
                KATMAN_DUGME) &&
      site)
    Site_LobiKapat(m);
  if (Ciz_Dugme(c, 442, 114, 190, 28, "Kestrune hesabıyla", 1, site,
                "Sitenin odası: arkadaşın oda koduyla katılır, kuralları site yürütür.", KATMAN_DUGME) &&
      !site)
    Site_LobiAc(m, c->app);

  // The site side needs both the flag and a site match record; otherwise the local side is drawn.
  int ayrildi = m->site_acik && m->site_maci ? site_tarafi(m, c) : yerel_taraf(m, c);
  // The frame's tooltip text goes on the bottom line, unless the lobby was left this frame.
  if (!ayrildi && c->ipucu && c->ipucu[0])
    Ciz_Yazi(c, 0, c->ipucu, 640, 696, 12.5f, RENK_YAZI, CIZ_ORTAYA, 800, KATMAN_DUGME);
}
