// One frame of a match on the table, in a fixed order: who may act at this
// screen (the hot-seat rule and its curtain, bots, steps that pass by
// themselves), the view and the legal commands, timers and keys, the
// automatic walk, the camera, the board and panels, the floating texts, and
// last the bot's move when a bot seat is to act.
//
// Matches whose rules run elsewhere (the rules program, the site) are polled
// first; their events are played at a steady pace, and only this screen's
// own seat is played here.
#include "game/table/frame/oyun_karesi.h"

#include <cstring>

#include "core/app.h"
#include "core/input/input.h"
#include "core/log/log.h"
#include "game/rules/kural.h"
#include "game/table/arrivals/varis.h"
#include "game/table/board_draw/tahta_ciz.h"
#include "game/table/lobby/lobi.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/match/uzak_mac.h"
#include "game/table/panels/karar.h"
#include "game/table/panels/koltuk.h"
#include "game/table/panels/panel.h"
#include "game/table/panels/serit.h"
#include "game/table/panels/son.h"
#include "game/table/panels/yardim.h"
#include "game/table/panels/zar.h"
#include "game/table/panels/arayuz.h"
#include "game/table/panels/kart_ucusu.h"
#include "game/table/camera/kamera.h"
#include "game/table/figures/figur.h"

enum {
    TUS_L = 15,
    TUS_R = 21,
    TUS_ESC = 41,
    TUS_BOSLUK = 44,
};

static const float kAfisSuresi = 3.2f;
static const float kVarisYasSiniri = 1000.0f;
static const float kUzakta = -1e9f;

static int insan_mi(const MasaDurumu* m, int k) {
    return !m->otopilot && k >= 0 && k < m->oyuncu_sayisi && k < MASA_KOLTUK && !m->botlar[k];
}

static int insan_sayisi(const MasaDurumu* m) {
    int n = 0;
    for (int i = 0; i < m->oyuncu_sayisi && i < MASA_KOLTUK; i++) n += insan_mi(m, i);
    return n;
}

static void gorusu_yap(MasaDurumu* m) { Kural_Gorus(&m->durum, m->gorus_koltugu, &m->gorus); }

static void varislari_guncelle(MasaDurumu* m, float dt) {
    KuralVaris yeni[MASA_VARIS];
    int n = Kural_Varislar(&m->durum, yeni, MASA_VARIS);
    if (n < 0) n = 0;
    if (n == m->varis_sayisi && memcmp(yeni, m->varislar, sizeof(KuralVaris) * size_t(n)) == 0) {
        m->varis_yas += dt;
        if (m->varis_yas > kVarisYasSiniri) m->varis_yas = kVarisYasSiniri;
        return;
    }
    memcpy(m->varislar, yeni, sizeof(KuralVaris) * size_t(n));
    m->varis_sayisi = n;
    m->varis_yas = 0;
}

static void varislari_bosalt(MasaDurumu* m, float dt) {
    if (m->varis_sayisi > 0) {
        m->varis_sayisi = 0;
        m->varis_yas = 0;
    } else {
        m->varis_yas += dt;
        if (m->varis_yas > kVarisYasSiniri) m->varis_yas = kVarisYasSiniri;
    }
}

static void zamanlayicilar(MasaDurumu* m, float dt) {
    m->zar_yasi += dt;
    m->d20_yasi += dt;
    m->oyun_suresi += dt;
    if (m->afis_sayaci < kAfisSuresi) m->afis_sayaci += dt;
    for (int i = 0; i < MASA_GUNLUK; i++) {
        if (m->gunluk_gecikme[i] > 0)
            m->gunluk_gecikme[i] -= dt;
        else
            m->gunluk_yas[i] += dt;
    }
}

// Answers the gate and fork decisions met on a chosen walk with the option
// that leads to the chosen arrival; ends the walk once the figure is there.
static void otomatik_yuruyus(MasaDurumu* m, OyunKaresi* k) {
    if (k->komut_gitti) {
        gorusu_yap(m);
        return;
    }
    const KuralDurum* d = &m->durum;
    int koltuk = m->yuruyus.oyuncu;
    int gitti = 0;
    if (d->evre == KURAL_EVRE_KARAR && d->karar_oyuncusu == koltuk &&
        (d->karar_turu == KURAL_KARAR_KAPI || d->karar_turu == KURAL_KARAR_CATAL)) {
        int secenek = Kural_VarisSecimi(d, &m->yuruyus);
        KuralKomut komut{uint8_t(KURAL_KOMUT_SEC), int8_t(koltuk), int8_t(secenek), -1, 0};
        if (secenek >= 0 && Kural_GecerliMi(d, &komut)) {
            masa_komut(m, k, &komut);
            gitti = k->komut_gitti;
        } else {
            KST_Log(KST_LOG_WARNING, "Masa: yürünen yol kararla uyuşmadı (%d. oyuncu, karar %d); karar insanın",
                    koltuk + 1, d->karar_turu);
            m->yuruyor = 0;
        }
    } else if (d->kalan_adim > 0 && d->sira == koltuk && d->evre != KURAL_EVRE_BITTI) {
        // Still walking: the rules move on by themselves.
    } else if (koltuk >= 0 && koltuk < MASA_KOLTUK && m->figurler[koltuk].yol_sayisi == 0) {
        m->yuruyor = 0;
    }
    if (gitti) {
        gorusu_yap(m);
        k->oynayabilir = 0;
    }
}

// Whether a human to act here holds the bots back in the test modes.
static int bots_durur(const MasaDurumu* m, const KuralDurum* d) {
    if (m->karara_dek_yol) return d->evre == KURAL_EVRE_ATILDI && m->varis_sayisi >= 2;
    if (m->karara_dek_kart)
        return d->evre == KURAL_EVRE_KARAR &&
               (d->karar_turu == KURAL_KARAR_KART_SEC || d->karar_turu == KURAL_KARAR_SANS_TASI);
    if (m->karara_dek) return d->evre == KURAL_EVRE_KARAR;
    return 1;
}

int Masa_BotKomutu(const KuralDurum* d, int32_t koltuk, KuralKomut* komut) {
    if (Kural_GecerliMi(d, komut)) return 1;
    KST_Log(KST_LOG_WARNING, "Masa: botun komutu geçersiz (%d. oyuncu, tür %d); ilk geçerli komut oynanır", koltuk + 1,
            komut->tur);
    KuralKomut gecerli[KURAL_LISTE_KAPASITE];
    if (Kural_Gecerli(d, gecerli, KURAL_LISTE_KAPASITE) <= 0) return 0;
    *komut = gecerli[0];
    return 1;
}

// The think time of a step that passes by itself in a remote match: 1.5 to
// 4 s, drawn once per step, so a person's forced moves do not go out at once.
static float dusunme_suresi(MasaDurumu* m) {
    if (m->dusunme_sn <= 0) {
        m->dusunme_lcg = (uint32_t(int64_t(1000.0f * m->oyun_suresi)) ^ m->dusunme_lcg) * 1664525u + 1013904223u;
        m->dusunme_sn = 1.5f + 2.5f * float(m->dusunme_lcg >> 8) / 16777216.0f;
    }
    return m->dusunme_sn;
}

static void bot_oyna(Masa* bilesen, MasaDurumu* m, OyunKaresi* k, int hareketli, int kendi_gecer) {
    if (m->baglanti_koptu || m->kip != MASA_KIP_OYUN || k->sira < 0 || hareketli) return;
    // The other seats of a remote match are played where it runs.
    if (m->mac && k->sira != Uzak_Koltuk(m)) return;
    m->bot_sayaci += k->dt;
    float bekleme = m->otopilot ? m->bot_adim_sn : bilesen->bot_bekleme;
    if (m->mac && !m->karara_dek && kendi_gecer) {
        if (k->komut_gitti) {
            m->bot_sayaci = 0;
            return;
        }
        bekleme = dusunme_suresi(m);
    }
    if (m->bot_sayaci < bekleme) return;
    // A choice that cannot go out this frame would still draw from the
    // seat's random state and make the match hang on frame timing.
    if (k->komut_gitti) return;
    m->dusunme_sn = 0;
    KuralKomut komut{};
    Bot_Sec(&komut, &m->durum, k->sira, 1, &m->bot_rastgele[k->sira]);
    if (!Masa_BotKomutu(&m->durum, k->sira, &komut)) return;
    masa_komut(m, k, &komut);
}

void oyun_karesi(Masa* bilesen, MasaDurumu* m, Cizim* c, float dt) {
    App* app = c->app;
    OyunKaresi kare{};
    OyunKaresi* k = &kare;
    k->ekran = *c;
    k->dt = dt;

    // A remote match first: its answer, then its queued events.
    if (m->mac) {
        Uzak_Yokla(m, app, dt, bilesen->bot_bekleme);
        if (m->kip != MASA_KIP_OYUN && m->kip != MASA_KIP_BITTI) return;
    }
    // Input is closed while the remote match is lost, busy or still showing.
    if (Uzak_Mesgul(m)) k->komut_gitti = 1;

    // A step with one answer that passes by itself is no human's turn: the
    // bot logic below sends it.
    int kendi_gecer = 0;
    KuralKomut kendi{};
    if (m->kip == MASA_KIP_OYUN && !m->otopilot && Kural_KendiGecer(&m->durum, &kendi) && kendi.oyuncu >= 0 &&
        kendi.oyuncu < MASA_KOLTUK)
        kendi_gecer = insan_mi(m, kendi.oyuncu);

    k->sira = Kural_KimOynar(&m->durum);
    int hareketli = masa_hareketli(m);
    int insanlar = insan_sayisi(m);

    int insan_sirasi = m->kip == MASA_KIP_OYUN && k->sira >= 0 && insan_mi(m, k->sira) && !kendi_gecer;
    if (insan_sirasi) {
        if (k->sira != m->son_insan) {
            if (insanlar > 1) m->perde = 1;
            m->son_insan = m->el_koltugu = k->sira;
            m->secili = -1;
        }
        k->oynayabilir = !hareketli && !m->perde && !k->komut_gitti;
    }
    Uzak_SiraSaati(m, app, k, hareketli);

    // The view: a seat's own hand only where nobody else could see it.
    int koltuk;
    if (m->perde) {
        k->el_acik = 0;
        koltuk = insanlar < 2 ? m->el_koltugu : -1;
    } else if (insanlar < 2) {
        k->el_acik = 1;
        koltuk = m->el_koltugu;
    } else if (insan_sirasi && m->el_koltugu == k->sira) {
        k->el_acik = 1;
        koltuk = k->sira;
    } else if (m->kip == MASA_KIP_BITTI) {
        k->el_acik = 1;
        koltuk = m->el_koltugu;
    } else {
        k->el_acik = 0;
        koltuk = -1;
    }
    m->gorus_koltugu = koltuk;
    gorusu_yap(m);

    if (k->oynayabilir) {
        k->gecerli_sayisi = Kural_Gecerli(&m->durum, k->gecerliler, KURAL_LISTE_KAPASITE);
        if (k->gecerli_sayisi < 0) k->gecerli_sayisi = 0;
        if (m->durum.evre == KURAL_EVRE_ATILDI && !m->yuruyor)
            varislari_guncelle(m, dt);
        else
            varislari_bosalt(m, dt);
    } else {
        m->secili = -1;
        varislari_bosalt(m, dt);
    }

    zamanlayicilar(m, dt);

    if (k->oynayabilir && !m->yardim_acik) {
        if (Input_KeyPressed(app, TUS_ESC))
            m->secili = -1;
        else if (Input_KeyPressed(app, TUS_L))
            m->gunluk_acik = uint8_t(!m->gunluk_acik);
        else if (Input_KeyPressed(app, TUS_BOSLUK))
            Panel_BirincilKomut(m, k);
    }
    if (m->baglanti_koptu) {
        if (Input_KeyPressed(app, TUS_R)) {
            masa_yeniden(m);
            return;
        }
        if (Input_KeyPressed(app, TUS_ESC) && m->lobi_acik && !m->yardim_acik) {
            Lobi_Ac(m);
            return;
        }
    }

    if (m->yuruyor) otomatik_yuruyus(m, k);

    // Board and camera: the board only sees the pointer where no panel is.
    int ustunde = Arayuz_Ustunde(m, c->fare_x, c->fare_y);
    Kamera_Guncelle(m, &k->ekran, ustunde, dt);
    Kamera_Cizimi(m, &k->ekran, &k->tahta);
    if (ustunde || m->kamera_surukle) k->tahta.fare_x = k->tahta.fare_y = kUzakta;
    m->arayuz_sayisi = 0;
    m->panel_yuksekligi = 0;
    // While the help page is open nothing after it takes the pointer or a click.
    float ekran_fare[2] = {k->ekran.fare_x, k->ekran.fare_y};
    Panel_Yardim(m, k);
    if (m->yardim_acik) {
        k->ekran.tik = k->tahta.tik = 0;
        k->ekran.fare_x = k->ekran.fare_y = k->tahta.fare_x = k->tahta.fare_y = kUzakta;
    }

    // The board with its arrival targets sets varis_secili under the pointer;
    // the click-test switch clicks once it has pointed at every arrival.
    Tahta_Ciz(&k->tahta, m);
    bool cekim_bitti = false;
    int32_t cekim = Varis_Gosterim(m, &cekim_bitti);
    if (k->oynayabilir && k->tahta.tik && m->varis_secili >= 0) {
        masa_varisa_git(m, k, m->varis_secili);
    } else if (k->oynayabilir && cekim >= 0 && cekim_bitti) {
        KST_Log(KST_LOG_INFO, "Masa: çekim %d. varışa tıkladı (oyunun %.1f. sn)", cekim + 1, double(m->oyun_suresi));
        masa_varisa_git(m, k, cekim);
    }

    Panel_Serit(m, k);
    Panel_SaatAfisi(m, k);
    if (m->kip == MASA_KIP_BITTI) {
        if (!hareketli) m->son_sayaci += dt;
        if (m->son_sayaci >= 0.8f && !m->yardim_acik) {
            Panel_Son(m, k);
            if (m->kip != MASA_KIP_BITTI) return;
        }
    } else if (m->kip == MASA_KIP_OYUN && !m->yardim_acik) {
        if (m->perde)
            Panel_Perde(m, k);
        else if (k->oynayabilir && m->gorus.evre == KURAL_EVRE_KARAR)
            Panel_Karar(m, k);
    }
    Panel_Zar(m, k);
    Panel_Ciz(m, k);
    Koltuk_Ciz(m, &k->ekran, dt);
    Panel_KartUcuslari(m, k);
    Tahta_Piyonlar(&k->tahta, m, dt);
    Ucanlar_Ciz(m, &k->tahta, dt);
    k->ekran.fare_x = ekran_fare[0];
    k->ekran.fare_y = ekran_fare[1];
    Panel_Ipucu(m, k);

    if (insan_sirasi && bots_durur(m, &m->durum)) {
        // A human stops the bots here.
    } else {
        bot_oyna(bilesen, m, k, hareketli, kendi_gecer);
    }

    if (m->kip == MASA_KIP_BITTI && m->otopilot && m->son_sayaci >= 4.0f && !m->site_acik) masa_yeniden(m);
}
