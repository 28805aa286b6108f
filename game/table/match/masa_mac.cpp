// Match play: starting a match from the table's choices, the next match,
// issuing a command and walking to a chosen arrival.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log/log.h"
#include "game/rules/kural.h"
#include "game/table/flow/masa_anahtarlar.h"
#include "game/table/frame/oyun_karesi.h"
#include "game/table/lobby/lobi.h"
#include "game/table/site/site_mac.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/match/uzak_mac.h"
#include "game/table/remote/match/yerel_mac.h"
#include "game/table/camera/kamera.h"
#include "game/table/figures/figur.h"

uint32_t Masa_SonrakiTohum(uint32_t tohum) { return tohum * 1664525u + 1013904223u; }

// The published splitmix64 step.
static uint64_t splitmix64(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

uint64_t Masa_BotTohumu(uint32_t tohum, int32_t koltuk) {
    return splitmix64((uint64_t(tohum) << 8) ^ uint64_t(koltuk + 1));
}

int32_t Masa_Harita(void) {
    const char* v = Masa_Anahtar("QND_HARITA");
    if (v && strcmp(v, "0") == 0) return 0;
    if (v && strcmp(v, "2") == 0) return 2;
    return 1;
}

// Everything shown of the previous match goes; the rules state is already new.
static void sunumu_sifirla(MasaDurumu* m) {
    memset(m->figurler, 0, sizeof m->figurler);
    memset(m->tozlar, 0, sizeof m->tozlar);
    memset(m->ucanlar, 0, sizeof m->ucanlar);
    memset(m->kart_ucuslari, 0, sizeof m->kart_ucuslari);
    memset(m->gunluk_gecikme, 0, sizeof m->gunluk_gecikme);
    memset(m->gunluk_yas, 0, sizeof m->gunluk_yas);
    memset(m->el_izleri, 0, sizeof m->el_izleri);
    memset(m->koltuk_gosterilen_can, 0, sizeof m->koltuk_gosterilen_can);
    memset(m->kare_nabzi, 0, sizeof m->kare_nabzi);
    memset(m->varislar, 0, sizeof m->varislar);
    Kamera_Sifirla(m);
    m->olaylar.sayi = 0;
    m->serit_sirasi = -1;
    m->olaylar.tasma = 0;
    m->zar_yasi = 0;
    m->d20 = m->d20_toplam = m->d20_gereken = 0;
    m->d20_yasi = 0;
    m->afis_sayaci = 3.2f;  // no banner
    m->oyun_suresi = 0;
    m->bot_sayaci = 0;
    m->secili = -1;
    m->varis_sayisi = 0;
    m->varis_secili = -1;
    m->yuruyor = 0;
    m->son_sayaci = 0;
    m->el_koltugu = 0;
    m->gunluk_basi = 0;
    m->gunluk_sayisi = 0;
    m->zar_yuz = m->zar_sonuc = 0;
}

static void basarisiz(MasaDurumu* m, int32_t oyuncu_sayisi) {
    KST_Log(KST_LOG_ERROR, "Masa: yeni oyun kurulamadı (%d oyuncu)", oyuncu_sayisi);
    m->lobi_basliyor = 0;
    m->kip = m->lobi_acik ? MASA_KIP_LOBI : MASA_KIP_KURULUM;
}

void masa_yeni_oyun(MasaDurumu* m) {
    m->yardim_acik = 0;
    m->dusunme_sn = 0;
    KuralAyar ayar;
    Kural_VarsayilanAyar(&ayar);

    // The site's match once the lobby saw it start; else the rules program
    // when a path is set; else a match played here.
    int site_maci = m->site_maci && m->site_maci->mac.hazir && m->site_oyunu;
    if (site_maci) {
        m->lobiden = 1;
        const char* mod = SiteMac_Modu(m->site_maci);
        if (!mod) mod = "";
        ayar.harita = strstr(mod, "klasik") ? 0 : strstr(mod, "macera") ? 1 : 2;
    } else {
        m->lobiden = 0;
        ayar.harita = uint8_t(Masa_Harita());
        // A site match still held in `mac` is detached, never released as a
        // rules-program match, or this match's commands would go to the site.
        if (m->mac && m->mac == m->site_maci) m->mac = nullptr;
        if (!m->kural_yolu[0]) Uzak_Birak(m);
        memset(m->uzak_insanlar, 0, sizeof m->uzak_insanlar);
        memset(m->koltuk_adlari, 0, sizeof m->koltuk_adlari);
    }

    // A site match keeps the site's 2 to 6 seats; the others are set up here.
    if (m->oyuncu_sayisi < 2 || m->oyuncu_sayisi > (site_maci ? YEREL_AZAMI_KOLTUK : 4)) m->oyuncu_sayisi = 2;

    if (site_maci || m->kural_yolu[0]) {
        if (!Uzak_Kur(m, &ayar, site_maci)) {
            // The match could not start for a reason outside the player (a
            // missing rules program): the player stays ready to try again.
            uint8_t hazir = m->lobi_basliyor;
            basarisiz(m, m->oyuncu_sayisi);
            m->lobi_basliyor = hazir;
            return;
        }
    } else {
        // A lost remote match is behind us: commands go through again.
        m->baglanti_koptu = 0;
        m->durma_nedeni[0] = 0;
        if (!Kural_Yeni(&m->durum, &ayar, m->tohum, m->oyuncu_sayisi, m->kahramanlar)) {
            basarisiz(m, m->oyuncu_sayisi);
            return;
        }
    }

    sunumu_sifirla(m);
    for (int k = 0; k < MASA_KOLTUK; k++) m->bot_rastgele[k] = Masa_BotTohumu(m->tohum, k);

    m->son_insan = -1;
    m->perde = 0;
    if (m->otopilot) {
        // The autopilot shows the seat it plays here: a remote match's own seat.
        m->el_koltugu = std::max(Uzak_Koltuk(m), 0);
        m->gorus_koltugu = m->el_koltugu;
    } else {
        int insanlar = 0;
        m->el_koltugu = 0;
        for (int i = m->oyuncu_sayisi - 1; i >= 0; i--)
            if (!m->botlar[i]) {
                m->el_koltugu = i;
                insanlar++;
            }
        m->gorus_koltugu = insanlar < 2 ? m->el_koltugu : -1;
    }

    m->kip = MASA_KIP_OYUN;
    char yazi[MASA_GUNLUK_YAZI];
    // A site match's board is the server's: every table names the same room,
    // not a seed of its own that the match never used.
    if (site_maci)
        snprintf(yazi, sizeof yazi, "Oyun başladı: %d oyuncu, oda %s (tohum sunucuda).", m->oyuncu_sayisi,
                 m->site_maci->oda.kod[0] ? m->site_maci->oda.kod : "?");
    else
        snprintf(yazi, sizeof yazi, "Oyun başladı: %d oyuncu, tohum %u.", m->oyuncu_sayisi, m->tohum);
    gunluk_ekle(m, nullptr, yazi, 0);
    KST_Log(KST_LOG_INFO, "Masa: %s", yazi);
    Kural_Gorus(&m->durum, m->gorus_koltugu, &m->gorus);
}

void masa_yeniden(MasaDurumu* m) {
    if (m->lobiden) {
        Lobi_Ac(m);
        return;
    }
    m->tohum = Masa_SonrakiTohum(m->tohum);
    masa_yeni_oyun(m);
}

void masa_komut(MasaDurumu* m, OyunKaresi* kare, const KuralKomut* komut) {
    if ((kare && kare->komut_gitti) || m->baglanti_koptu || !komut) return;
    if (m->mac) {
        // The state changes when the remote view arrives, not here.
        if (!Uzak_Komut(m, kare ? kare->ekran.app : nullptr, komut)) return;
        if (kare) kare->komut_gitti = 1;
        m->secili = -1;
        m->bot_sayaci = 0;
        return;
    }
    int sonuc = Kural_Uygula(&m->durum, komut, &m->olaylar);
    if (sonuc == 1) {
        KST_Log(KST_LOG_WARNING, "Masa: geçersiz komut (%d. oyuncu, tür %d, a %d, b %d)", komut->oyuncu + 1,
                komut->tur, komut->a, komut->b);
        return;
    }
    if (kare) kare->komut_gitti = 1;
    m->secili = -1;
    m->bot_sayaci = 0;
    olay_isle(m, kare ? kare->ekran.app : nullptr);
    if (sonuc == 2) {
        m->kip = MASA_KIP_BITTI;
        m->son_sayaci = 0;
        m->perde = 0;
        KST_Log(KST_LOG_INFO, "Masa: oyun bitti, kazanan %d. oyuncu, %d. tur, %u sıra", int8_t(m->durum.kazanan) + 1,
                m->durum.raunt, uint32_t(m->durum.baslayan_tur));
    }
}

void masa_varisa_git(MasaDurumu* m, OyunKaresi* kare, int32_t varis) {
    if (varis < 0 || varis >= m->varis_sayisi || (kare && kare->komut_gitti)) return;
    const KuralVaris* v = &m->varislar[varis];
    KuralKomut komut{uint8_t(KURAL_KOMUT_YURU), int8_t(v->oyuncu), int8_t(v->yon), int8_t(v->adim), 0};
    if (!Kural_GecerliMi(&m->durum, &komut)) return;
    m->yuruyus = *v;
    m->yuruyor = 1;
    m->varis_sayisi = 0;
    OyunKaresi yedek{};
    if (!kare) kare = &yedek;
    masa_komut(m, kare, &komut);
    if (!kare->komut_gitti) m->yuruyor = 0;
}
