// The table's frame: the first-update set-up, the canvas mapping, the
// background and the hand-over to the screen of the current mode.
#include "game/table/flow/masa_akis.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/file/file.h"
#include "core/input/input.h"
#include "core/log/log.h"
#include "core/time/time.h"
#include "game/table/capture/cekim.h"
#include "game/table/flow/masa_anahtarlar.h"
#include "game/table/game_types.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/kit/ekran.h"
#include "game/table/lobby/lobi.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/setup/kurulum.h"
#include "online/online.h"
#include "render/render.h"
#include "render/text/font.h"
#include "world/types/type_registry.h"

static const char kYaziNormal[] = "Assets/Fonts/Inter-Regular.ttf";
static const char kYaziKalin[] = "Assets/Fonts/Inter-SemiBold.ttf";
// Shipped with the game for when a face of the table's own is missing.
static const char kYaziYedek[] = "Assets/Fonts/DejaVuSans.ttf";

TuvalEsleme Masa_TuvalEsle(int w, int h) {
    float sy = float(h) / MASA_TUVAL_Y, sx = float(w) / MASA_TUVAL_G;
    float s = sy < sx ? sy : sx;
    if (!(s > 0)) s = 1;
    return TuvalEsleme{s, (float(w) - MASA_TUVAL_G * s) / 2, (float(h) - MASA_TUVAL_Y * s) / 2};
}

// A face that was not found is replaced by the fallback face when that one is.
static int32_t yazi_yukle(App* app, const char* yol, int* bulunamadi) {
    int32_t id = Font_Load(app, yol);
    if (Font_Found(app, id)) return id;
    *bulunamadi = 1;
    int32_t yedek = Font_Load(app, kYaziYedek);
    return Font_Found(app, yedek) ? yedek : id;
}

static void masa_kur(App* app, MasaDurumu* m) {
    memset(m, 0, sizeof *m);
    int eksik = 0;
    m->yazi_normal = yazi_yukle(app, kYaziNormal, &eksik);
    m->yazi_kalin = yazi_yukle(app, kYaziKalin, &eksik);
    Ciz_Kur(app);
    Resim_Kur(app);
    if (eksik) KST_Log(KST_LOG_WARNING, "Masa: Inter yazı tipi bulunamadı (Assets/Fonts); yazılar varsayılan yazı tipiyle");

    static const uint8_t kahramanlar[MASA_KOLTUK] = {0, 1, 0, 1, 0, 1};
    memcpy(m->kahramanlar, kahramanlar, sizeof kahramanlar);
    for (int i = 0; i < MASA_KOLTUK; i++) m->botlar[i] = i > 0;
    m->oyuncu_sayisi = 2;

    MasaAnahtarlari a;
    Masa_AnahtarlariOku(m, &a);
    // Test runs: a whole match in a few seconds, every delay kept in step.
    if (const char* hiz = Masa_Anahtar("QND_HIZ")) {
        int32_t kat = Masa_Sayi(hiz);
        if (kat >= 1 && kat <= 16 && app->time) app->time->time_scale = float(kat);
    }
    m->secili = -1;
    m->lobi_saniye = 60;
    m->kuruldu = 1;
    m->otobaslat_sayaci = -1;

    // Under the autopilot a site room is still opened or joined through the
    // lobby's automation; the bot then plays this player's seat of its match.
    int site_otopilotu = m->otopilot && a.lobi == 3;
    if (site_otopilotu)
        KST_Log(KST_LOG_INFO, "Masa: otopilot, site maçında bu oyuncunun koltuğu botun, botun adımı %.2f sn",
                double(m->bot_adim_sn));
    if ((m->otopilot || a.basla || m->karara_dek) && !site_otopilotu) {
        Masa_DogrudanKoltuklar(m, &a);
        if (m->otopilot) {
            KST_Log(KST_LOG_INFO, "Masa: otopilot, %d oyuncu, botun adımı %.2f sn", m->oyuncu_sayisi,
                    double(m->bot_adim_sn));
            masa_yeni_oyun(m);
            return;
        }
    }
    if (a.lobi != 0) {
        Lobi_Ac(m);
        if (a.lobi == 3) {
            Site_LobiAc(m, app);
            if (m->site_oto == 1 || m->site_oto == 2) Online_TestSetFocused(app, 1);
        }
        m->otobaslat_sayaci = a.lobi == 2 ? 0.0f : -1.0f;
    } else if (a.basla || m->karara_dek) {
        masa_yeni_oyun(m);
        const char* el = Masa_Anahtar("QND_EL");
        if (el && Masa_Sayi(el) > 0 && m->kip == MASA_KIP_OYUN) Masa_ElVer(m, Masa_Sayi(el));
    } else {
        m->kip = MASA_KIP_KURULUM;
    }
}

static void lobi_karesi(App* app, MasaDurumu* m, Cizim* c, float dt) {
    if (m->site_acik && m->site_maci) Site_LobiKaresi(app, m);
    Panel_Lobi(m, c);
    if (m->otobaslat_sayaci >= 0 && m->kip == MASA_KIP_LOBI) {
        m->otobaslat_sayaci += dt;
        if (m->otobaslat_sayaci >= 1.4f) m->lobi_basliyor = 1;
        if (m->otobaslat_sayaci >= 2.6f) {
            m->otobaslat_sayaci = -1;
            Lobi_Baslat(m);
        }
    }
}

static void masa_karesi(App* app, Masa* bilesen, float dt) {
    MasaDurumu* m = &bilesen->masa;
    if (!m->kuruldu) masa_kur(app, m);

    int w = Screen_Width(app), h = Screen_Height(app);
    TuvalEsleme e = Masa_TuvalEsle(w, h);
    Cizim c{};
    c.app = app;
    c.olcek = e.olcek;
    c.ox = e.ox;
    c.oy = e.oy;
    if (m->faresiz) {
        c.fare_x = c.fare_y = -10000;
    } else {
        InputVec2 p = Input_MousePosition(app);
        c.fare_x = (p.x - e.ox) / e.olcek;
        c.fare_y = (p.y - e.oy) / e.olcek;
        c.tik = uint8_t(Input_MouseButtonPressed(app, 1) != 0);
    }
    c.yazi = m->yazi_normal;
    c.yazi_kalin = m->yazi_kalin;
    c.ipucu = m->ipucu;
    m->ipucu[0] = 0;

    Ekran_Dortgen(app, 0, 0, float(w), float(h), RENK_ZEMIN, 0);

    switch (m->kip) {
    case MASA_KIP_KURULUM: Panel_Kurulum(m, &c); break;
    case MASA_KIP_LOBI: lobi_karesi(app, m, &c, dt); break;
    case MASA_KIP_OYUN:
    case MASA_KIP_BITTI: oyun_karesi(bilesen, m, &c, dt); break;
    default: break;
    }
}

void Masa_Update(App* app, const PhaseBatch* batch) {
    Masa* masalar = static_cast<Masa*>(batch->components);
    for (int32_t i = batch->first; i < batch->end; i++) masa_karesi(app, &masalar[i], batch->delta_time);
    Cekim_Kare(app, 0);
}

// The engine's atomic writer: a temporary file of its own, never a fixed
// name another process could have put a link on, readable by this user only.
int dosyaya_yaz(const char* yol, const char* yazi) {
    if (!yol || !yazi) return 0;
    return KST_WriteFileAtomicMode(yol, yazi, strlen(yazi), 0600);
}
