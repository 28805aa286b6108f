// The lobby's site side: setting the online client up, the room steps with
// their messages, the automatic steps of the test switches, and the poll that
// starts the site game once the room's match runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/log/log.h"
#include "core/time/time.h"
#include "game/rules/kural.h"
#include "game/table/flow/masa_akis.h"
#include "game/table/flow/masa_anahtarlar.h"
#include "game/table/lobby/lobi.h"
#include "game/table/lobby/lobi_akis.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/remote/view_check/gorus_saglam.h"
#include "game/table/site/site_mac.h"
#include "online/login_panel/online_login_panel.h"
#include "online/online.h"

static inline constexpr double SITE_YOKLAMA_SN = 1.5;

static int yerel_site(void) {
  const char* v = Masa_Anahtar("QND_SITE");
  return v && strcmp(v, "yerel") == 0;
}

void Site_LobiAc(MasaDurumu* m, App* app) {
  if (!m->site_kuruldu) {
    OnlineSettings ayar{};
    ayar.game_name = "quendra";
    ayar.local_mode = yerel_site();
    ayar.playtime_reports = 1;
    m->site_kuruldu = uint8_t(Online_Init(app, &ayar) == 1);
    KST_Log(KST_LOG_INFO, "Masa: Kestrune Online %s (%s)", m->site_kuruldu ? "kuruldu" : "kurulamadı",
            yerel_site() ? "yerel site" : "site");
  }
  if (!m->site_maci) {
    m->site_maci = static_cast<SiteMac*>(calloc(1, sizeof(SiteMac)));
    if (m->site_maci) SiteMac_Kur(m->site_maci, app);
  }
  // The panel's own record, whatever its size.
  if (!m->giris_paneli) m->giris_paneli = calloc(1, sizeof(OnlineLoginPanelState));
  if (m->site_maci && m->giris_paneli && m->site_kuruldu) {
    m->site_acik = 1;
    m->lobi_mesaji[0] = 0;
  } else {
    snprintf(m->lobi_mesaji, sizeof m->lobi_mesaji, "Siteye bağlanılamadı.");
  }
}

void Site_LobiKapat(MasaDurumu* m) {
  if (m->site_maci) SiteMac_Ayril(m->site_maci);
  m->site_acik = 0;
  m->kod_giriliyor = 0;
  m->lobi_mesaji[0] = 0;
}

// The shared end of every room step.
static int adim_sonu(MasaDurumu* m, int basarili) {
  if (basarili)
    m->lobi_mesaji[0] = 0;
  else if (m->site_maci && m->site_maci->mac.hata[0])
    snprintf(m->lobi_mesaji, sizeof m->lobi_mesaji, "%s", m->site_maci->mac.hata);
  return basarili;
}

int Site_OdaAc(MasaDurumu* m) {
  char kip[48];
  Lobi_KipMetni(m, kip, sizeof kip);
  return adim_sonu(m, SiteMac_Ac(m->site_maci, kip, 4));
}

int Site_Katil(MasaDurumu* m) {
  m->kod_giriliyor = 0;
  return adim_sonu(m, SiteMac_Katil(m->site_maci, m->oda_kodu));
}

int Site_Kahraman(MasaDurumu* m, int32_t kahraman) { return adim_sonu(m, SiteMac_Koltuk(m->site_maci, kahraman, -1)); }
int Site_Hazir(MasaDurumu* m, int32_t hazir) { return adim_sonu(m, SiteMac_Koltuk(m->site_maci, -1, hazir)); }
int Site_Baslat(MasaDurumu* m) { return adim_sonu(m, SiteMac_Baslat(m->site_maci)); }

void Site_OdadanCik(MasaDurumu* m) {
  if (m->site_maci) SiteMac_Ayril(m->site_maci);
  m->lobi_mesaji[0] = 0;
}

// Everyone but the host ready with a hero, and at least two seats.
static int herkes_hazir(const SiteOda* oda) {
  if (oda->oyuncu_sayisi < 2) return 0;
  for (int i = 0; i < oda->oyuncu_sayisi; i++) {
    const SiteOyuncu* p = &oda->oyuncular[i];
    if (p->kahraman < 0 || (p->kimlik != oda->kurucu && !p->hazir)) return 0;
  }
  return 1;
}

static int bekletiliyor(const MasaDurumu* m) {
  char yol[300];
  if (snprintf(yol, sizeof yol, "%s.bekle", m->kod_dosyasi) >= int(sizeof yol)) return 0;
  FILE* f = fopen(yol, "rb");
  if (f) fclose(f);
  return f != nullptr;
}

static void oda_adimi(MasaDurumu* m, SiteMac* s) {
  if (m->site_oto == 1 && !m->kod_yazildi && s->oda.kod[0]) {
    if (dosyaya_yaz(m->kod_dosyasi, s->oda.kod)) m->kod_yazildi = 1;
  }
  int i = SiteOku_Koltuk(&s->oda, s->oda.koltugum);
  if (i < 0) return;
  const SiteOyuncu* ben = &s->oda.oyuncular[i];
  if (ben->kahraman != m->site_kahramani) {
    Site_Kahraman(m, m->site_kahramani);
  } else if (SiteMac_Kurucu(s)) {
    // A test holds the ready room on screen with "<code file>.bekle" until it has seen it.
    if (!m->otobaslat_yapildi && herkes_hazir(&s->oda) && !bekletiliyor(m)) {
      m->otobaslat_yapildi = 1;
      Site_Baslat(m);
    }
  } else if (!ben->hazir) {
    Site_Hazir(m, 1);
  }
}

static void kod_dosyasindan_katil(MasaDurumu* m) {
  FILE* f = fopen(m->kod_dosyasi, "rb");
  if (!f) return;  // not written yet: the next poll tries again
  size_t n = fread(m->oda_kodu, 1, 15, f);
  fclose(f);
  m->oda_kodu[n] = 0;
  if (!n) return;
  m->kod_giriliyor = 0;
  adim_sonu(m, SiteMac_Katil(m->site_maci, m->oda_kodu));
}

// The steps of QND_SITE_OTO, at most once per poll interval.
static void otomatik_adim(App* app, MasaDurumu* m, SiteMac* s) {
  double simdi = app && app->time ? double(app->time->time) : 0.0;
  if (!m->site_oto || SiteMac_Yolda(s) || !m->kod_dosyasi[0] || simdi - m->site_yoklama < SITE_YOKLAMA_SN) return;
  m->site_yoklama = simdi;
  switch (Online_LoginState(app)) {
  case ONLINE_LOGIN_LOGGED_OUT:
  case ONLINE_LOGIN_DENIED:
  case ONLINE_LOGIN_EXPIRED:
    Online_StartLogin(app);
    m->giris_yazildi = 0;
    break;
  case ONLINE_LOGIN_WAITING:
    // Only the local test server: the test approves the code it reads here.
    if (!m->giris_yazildi && yerel_site()) {
      char yol[300];
      snprintf(yol, sizeof yol, "%s.giris%d", m->kod_dosyasi, m->site_oto);
      dosyaya_yaz(yol, Online_LoginCode(app));
      m->giris_yazildi = 1;
    }
    break;
  case ONLINE_LOGIN_LOGGED_IN:
    if (!s->oda.mac_kimligi) {
      if (m->site_oto == 1)
        Site_OdaAc(m);
      else
        kod_dosyasindan_katil(m);
    } else if (!s->mac.hazir) {
      oda_adimi(m, s);
    }
    break;
  default: break;
  }
}

// The site's match runs: the table takes its seats and starts the site game.
static void site_oyununu_baslat(MasaDurumu* m, SiteMac* s) {
  m->oyuncu_sayisi = s->mac.koltuk_sayisi;
  for (int i = 0; i < MASA_KOLTUK; i++) {
    int var = i < s->oda.oyuncu_sayisi && i < m->oyuncu_sayisi;
    int kahraman = var ? s->oda.oyuncular[i].kahraman : 0;
    m->kahramanlar[i] = uint8_t(kahraman < 0 ? 0 : kahraman);
    m->botlar[i] = m->uzak_insanlar[i] = uint8_t(i != s->mac.yerel_koltuk);
    snprintf(m->koltuk_adlari[i], sizeof m->koltuk_adlari[i], "%s", var ? s->oda.oyuncular[i].ad : "");
  }
  m->kural_yolu[0] = 0;
  m->lobi_acik = 1;
  m->kod_giriliyor = 0;
  KST_Log(KST_LOG_INFO, "Masa: site maçı başladı (%d oyuncu, koltuk %d, %s)", m->oyuncu_sayisi, s->mac.yerel_koltuk,
          s->oda.kip);
  m->site_oyunu = 1;
  masa_yeni_oyun(m);
  m->site_oyunu = 0;
  // The poll that announced the match consumed its first view: apply it now,
  // or the table would show its own guess until the next change.
  if (m->mac == s && m->kip == MASA_KIP_OYUN && s->mac.hazir && Gorus_Saglam(&m->durum, &s->mac.gorus, nullptr)) {
    m->durum = s->mac.gorus;
    Kural_Gorus(&m->durum, m->gorus_koltugu, &m->gorus);
  }
}

void Site_LobiKaresi(App* app, MasaDurumu* m) {
  SiteMac* s = m->site_maci;
  if (!s) return;
  otomatik_adim(app, m, s);
  int sonuc = SiteMac_Bak(s);
  if (sonuc == YEREL_REDDETTI || sonuc == YEREL_BOZUK) {
    snprintf(m->lobi_mesaji, sizeof m->lobi_mesaji, "%s", s->mac.hata);
    KST_Log(KST_LOG_WARNING, "Masa: site lobisi: %s", s->mac.hata);
    m->site_oto = 0;
    if (sonuc == YEREL_BOZUK) {
      SiteMac_Birak(s);
      SiteMac_Kur(s, app);
    }
  } else if (sonuc == YEREL_YENI) {
    site_oyununu_baslat(m, s);
  }
}
