// The remote branches of match play and the game frame. A match whose rules
// run elsewhere changes the table's state only through the views it sends;
// commands are checked on the local copy first, so nothing illegal leaves.
#include "game/table/match/uzak_mac.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log/log.h"
#include "game/rules/kural.h"
#include "game/table/figures/figur.h"
#include "game/table/frame/oyun_karesi.h"
#include "game/table/lobby/lobi.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/remote/match/yerel_mac.h"
#include "game/table/remote/view_check/gorus_saglam.h"
#include "game/table/site/site_mac.h"

// The rules program's room for each map when the lobby named none.
static const char* const kHaritaOdasi[3] = {"arkadas-0,klasik", "arkadas-0,macera", "arkadas-0"};
// A batch never outgrows the table's event list.
static const int kAzamiParti = KURAL_AZAMI_OLAY;

static int site_mi(const MasaDurumu* m) { return m->mac && m->mac == static_cast<void*>(m->site_maci); }

YerelMac* Uzak_Mac(const MasaDurumu* m) { return static_cast<YerelMac*>(m->mac); }

int32_t Uzak_Koltuk(const MasaDurumu* m) {
    const YerelMac* y = Uzak_Mac(m);
    if (!y || y->yerel_koltuk < 0 || y->yerel_koltuk >= YEREL_AZAMI_KOLTUK) return -1;
    return y->yerel_koltuk;
}

void Uzak_Birak(MasaDurumu* m) {
    if (m->mac && !site_mi(m)) {
        YerelMac_Birak(m->mac);
        free(m->mac);
    }
    m->mac = nullptr;
}

// A lost match: the site match stops its watch but stays with the lobby.
static void kopan_maci_birak(MasaDurumu* m) {
    if (site_mi(m)) SiteMac_Birak(m->site_maci);
    Uzak_Birak(m);
}

// The rules program on this computer failed a running match: no connection
// was involved and nothing will resume it, so the table says the match is
// over and keeps the whole reason for the panel (the log line is cut).
static void program_durdu(MasaDurumu* m, App* app, const char* neden) {
    snprintf(m->durma_nedeni, sizeof m->durma_nedeni, "%s", neden);
    char satir[32 + YEREL_HATA_BOYUT];
    snprintf(satir, sizeof satir, "Maç bitti: %s", m->durma_nedeni);
    gunluk_ekle(m, app, satir, 0);
    m->secili = -1;
    kopan_maci_birak(m);
    m->baglanti_koptu = 1;
}

// The match cannot go on: its text goes into the log, and the table keeps
// the last state with R and Esc (or, for a match that never started from
// the lobby, returns there with the text as the lobby message).
static void maci_kaybet(MasaDurumu* m, App* app, const char* neden) {
    m->sure_doldu = 0;
    // The record goes below; keep its message.
    char hata[YEREL_HATA_BOYUT];
    snprintf(hata, sizeof hata, "%s", neden);
    KST_Log(KST_LOG_ERROR, "Masa: uzak oyun: %s", hata);
    const YerelMac* y = Uzak_Mac(m);
    int surdu = (y && y->hazir) || !m->lobi_acik;
    if (surdu && !site_mi(m)) {
        program_durdu(m, app, hata);
        return;
    }
    char satir[32 + YEREL_HATA_BOYUT];  // gunluk_ekle cuts it to a log line
    snprintf(satir, sizeof satir, "Bağlantı koptu: %s", hata);
    gunluk_ekle(m, app, satir, 0);
    // The log stays open, so the reason does not fade from the stopped table.
    m->gunluk_acik = 1;
    if (surdu) {
        kopan_maci_birak(m);
        m->baglanti_koptu = 1;
    } else {
        snprintf(m->lobi_mesaji, sizeof m->lobi_mesaji, "%s", hata);
        kopan_maci_birak(m);
        m->kip = MASA_KIP_LOBI;
        m->lobi_basliyor = 0;
    }
}

// A request of the rules program that could not even start (the program
// removed or no longer executable) leaves its reason in the error text; a
// refusal because the match is busy leaves none. The program would fail the
// same way on every later request, so the match is lost rather than left
// with keys that do nothing.
static int program_calismadi(MasaDurumu* m, App* app, YerelMac* y) {
    if (site_mi(m) || !y->hata[0]) return 0;
    maci_kaybet(m, app, y->hata);
    return 1;
}

int Uzak_Kur(MasaDurumu* m, const KuralAyar* ayar, int site) {
    Uzak_Birak(m);
    m->baglanti_koptu = 0;
    m->durma_nedeni[0] = 0;
    memset(m->uzaktakiler, 0, sizeof m->uzaktakiler);
    m->uzak_olay_sayaci = 0;
    m->sira_sayaci = 0;
    m->lobi_mesaji[0] = 0;
    if (site) {
        m->mac = m->site_maci;
    } else {
        YerelMac* y = static_cast<YerelMac*>(calloc(1, sizeof(YerelMac)));
        if (!y) {
            snprintf(m->lobi_mesaji, sizeof m->lobi_mesaji, "%s", "Bellek yok.");
            return 0;
        }
        m->botlar[0] = 0;
        for (int i = 1; i < MASA_KOLTUK; i++) m->botlar[i] = 1;
        const char* oda = m->oda_adi[0] ? m->oda_adi : kHaritaOdasi[ayar->harita < 3 ? ayar->harita : 1];
        if (!YerelMac_Kur(y, m->kural_yolu, oda, m->tohum, m->oyuncu_sayisi, m->kahramanlar, m->botlar, 0)) {
            KST_Log(KST_LOG_ERROR, "Masa: uzak oyun kurulamadı: %s (%s)", y->hata, m->kural_yolu);
            snprintf(m->lobi_mesaji, sizeof m->lobi_mesaji, "%s", y->hata);
            YerelMac_Birak(y);
            free(y);
            return 0;
        }
        m->mac = y;
    }
    if (!Kural_YeniGenis(&m->durum, ayar, m->tohum, m->oyuncu_sayisi, m->kahramanlar)) {
        Uzak_Birak(m);
        snprintf(m->lobi_mesaji, sizeof m->lobi_mesaji, "%s",
                 "Maç kurulamadı (kahramanları ve oyuncu sayısını denetle).");
        return 0;
    }
    return 1;
}

int Uzak_Komut(MasaDurumu* m, App* app, const KuralKomut* komut) {
    if (!Kural_GecerliMi(&m->durum, komut)) return 0;
    if (site_mi(m)) return SiteMac_Komut(m->site_maci, komut);
    YerelMac* y = Uzak_Mac(m);
    y->hata[0] = 0;
    if (YerelMac_Komut(y, komut)) return 1;
    program_calismadi(m, app, y);
    return 0;
}

int Uzak_Mesgul(const MasaDurumu* m) {
    if (m->baglanti_koptu) return 1;
    const YerelMac* y = Uzak_Mac(m);
    if (!y) return 0;
    int yolda = site_mi(m) ? SiteMac_Yolda(m->site_maci) : y->surec != nullptr;
    return yolda || !y->hazir || y->olay_sayisi > 0;
}

// The view the match brought replaces the table's state once it passes the
// view check and the rules' own consistency check (other rules calls index
// by it unchecked); otherwise the match is lost.
static void gorusu_al(MasaDurumu* m, App* app, YerelMac* y, float bot_bekleme) {
    const char* neden = nullptr;
    if (!Gorus_Saglam(&m->durum, &y->gorus, &neden) || !Kural_DurumGecerli(&y->gorus)) {
        KST_Log(KST_LOG_ERROR, "Masa: uzak oyunun görüşü bozuk (%s)", neden ? neden : "tutarsız durum");
        if (!site_mi(m)) {
            program_durdu(m, app, "Kural programının gönderdiği görüş bozuk.");
            return;
        }
        gunluk_ekle(m, app, "Bağlantı koptu: görüş bozuk.", 0);
        kopan_maci_birak(m);
        m->baglanti_koptu = 1;
        return;
    }
    m->durum = y->gorus;
    m->sira_sayaci = 0;
    if (m->sure_doldu) {
        gunluk_ekle(m, app,
                    m->sure_pencere ? "Süre doldu: pencere geçildi." : "Süre doldu: sıranı sunucunun botu oynadı.",
                    0);
        m->sure_doldu = 0;
    }
    m->uzak_olay_sayaci = bot_bekleme;
}

// The site's watch tells the table when the site stops answering: the
// match then stops with the last state on screen and R and Esc offered,
// while the watch keeps trying on its own schedule; an answer again lets
// it go on. A watch the site refused (the login it ended, a match it no
// longer knows) polls no more: the match is lost.
static void site_baglantisi(MasaDurumu* m, App* app) {
    SiteMac* s = m->site_maci;
    int baglanti = SiteMac_Baglanti(s);
    if (baglanti == SITE_BAGLANTI_YOK) {
        maci_kaybet(m, app, SiteMac_BaglantiHatasi(s));
    } else if (baglanti == SITE_BAGLANTI_YENIDEN && !m->baglanti_koptu) {
        m->baglanti_koptu = 1;
        m->sure_doldu = 0;
        m->secili = -1;
        char satir[64 + YEREL_HATA_BOYUT];
        snprintf(satir, sizeof satir, "Bağlantı koptu: %s; yeniden deneniyor.", SiteMac_BaglantiHatasi(s));
        gunluk_ekle(m, app, satir, 0);
        m->gunluk_acik = 1;
        KST_Log(KST_LOG_WARNING, "Masa: site maçı: bağlantı koptu (%s); yeniden deneniyor", SiteMac_BaglantiHatasi(s));
    } else if (baglanti == SITE_BAGLANTI_VAR && m->baglanti_koptu) {
        m->baglanti_koptu = 0;
        gunluk_ekle(m, app, "Bağlantı geri geldi.", 0);
        KST_Log(KST_LOG_INFO, "Masa: site maçı: bağlantı geri geldi");
    }
}

// The site's bot played this player's seat when its time ran out: said
// once, when the seat turns away.
static void uzaktakiler(MasaDurumu* m, App* app) {
    for (int k = 0; k < MASA_KOLTUK; k++) {
        uint8_t uzakta = uint8_t(SiteMac_Uzakta(m->site_maci, k));
        if (uzakta && !m->uzaktakiler[k] && k == Uzak_Koltuk(m))
            gunluk_ekle(m, app, "Süre doldu: sıranı sunucunun botu oynadı.", 0);
        m->uzaktakiler[k] = uzakta;
    }
}

void Uzak_Yokla(MasaDurumu* m, App* app, float dt, float bot_bekleme) {
    YerelMac* y = Uzak_Mac(m);
    if (!y) return;
    // A finished match asks nothing more of the site.
    if (site_mi(m) && !y->bitti) {
        site_baglantisi(m, app);
        if (!m->mac) return;
    }
    if (y->olay_sayisi == 0) {
        int sonuc = site_mi(m) ? SiteMac_Bak(m->site_maci) : YerelMac_Bak(y);
        if (sonuc == YEREL_REDDETTI) {
            m->sure_doldu = 0;
            gunluk_ekle(m, app, y->hata, 0);
            KST_Log(KST_LOG_WARNING, "Masa: uzak oyun: %s", y->hata);
        } else if (sonuc == YEREL_BOZUK) {
            maci_kaybet(m, app, y->hata);
            return;
        } else if (sonuc == YEREL_YENI) {
            gorusu_al(m, app, y, bot_bekleme);
            if (!m->mac) return;
            if (site_mi(m)) uzaktakiler(m, app);
        }
    }
    uzak_olay_ver(m, app, dt, bot_bekleme);
}

// How many queued events go out together: a new turn starts a batch, and a
// batch holds at most one die and one d20, the die before the d20.
static int parti_boyu(const KuralOlay* olay, int sayi) {
    int n = sayi < kAzamiParti ? sayi : kAzamiParti;
    int zar = 0, d20 = 0;
    for (int i = 0; i < n; i++) {
        int tur = olay[i].tur;
        if (i > 0 && tur == KURAL_OLAY_TUR) return i;
        if (tur == KURAL_OLAY_ZAR) {
            if (zar || d20) return i;
            zar = 1;
        } else if (tur == KURAL_OLAY_D20) {
            if (d20) return i;
            d20 = 1;
        }
    }
    return n;
}

void uzak_olay_ver(MasaDurumu* m, App* app, float dt, float bot_bekleme) {
    YerelMac* y = Uzak_Mac(m);
    if (!y) return;
    if (y->olay_sayisi > 0) {
        m->uzak_olay_sayaci += dt;
        if (masa_hareketli(m) || m->uzak_olay_sayaci < bot_bekleme) return;
        m->uzak_olay_sayaci = 0;
        uint8_t tasma = y->tasma;
        int n = YerelMac_OlaylariAl(y, m->olaylar.olay, parti_boyu(y->olay, y->olay_sayisi));
        m->olaylar.sayi = n;
        m->olaylar.tasma = y->olay_sayisi == 0 ? tasma : 0;
        olay_isle(m, app);
        if (y->olay_sayisi > 0) return;
    }
    if (y->bitti && m->kip == MASA_KIP_OYUN && !masa_hareketli(m)) {
        m->kip = MASA_KIP_BITTI;
        m->son_sayaci = 0;
        m->perde = 0;
        KST_Log(KST_LOG_INFO, "Masa: uzak oyun bitti, kazanan %d. oyuncu", int8_t(m->durum.kazanan) + 1);
    }
}

int uzak_sira_bende(const MasaDurumu* m) {
    const YerelMac* y = Uzak_Mac(m);
    if (!y || m->baglanti_koptu || m->kip != MASA_KIP_OYUN) return 0;
    int32_t koltuk = Uzak_Koltuk(m);
    if (koltuk < 0 || y->bekleyen < 0 || y->bekleyen != y->koltuk_no[koltuk]) return 0;
    if (site_mi(m)) return 1;
    return y->hazir && !y->bitti && y->saniye > 0;
}

int masa_site_maci(const MasaDurumu* m) { return m && site_mi(m); }

int masa_program_durdu(const MasaDurumu* m) { return m && m->baglanti_koptu && m->durma_nedeni[0]; }

int masa_yeniden_deneme(const MasaDurumu* m) {
    if (!m->baglanti_koptu || !site_mi(m)) return -1;
    int kalan = SiteMac_YenidenDeneme(m->site_maci);
    return kalan < 0 ? 0 : kalan;
}

int masa_koltuk_uzakta(const MasaDurumu* m, int32_t koltuk) {
    return site_mi(m) && SiteMac_Uzakta(m->site_maci, koltuk);
}

int masa_uzak_kalan(const MasaDurumu* m) {
    // A site turn runs on the server's clock whoever moves; the rules
    // program's only on this player's turn.
    if (site_mi(m) && Uzak_Mac(m) && !m->baglanti_koptu && m->kip == MASA_KIP_OYUN)
        return SiteMac_Kalan(m->site_maci);
    if (!uzak_sira_bende(m)) return -1;
    float kalan = float(Uzak_Mac(m)->saniye) - m->sira_sayaci;
    if (kalan < 0) kalan = 0;
    return int(ceilf(kalan));
}

void Uzak_SiraSaati(MasaDurumu* m, App* app, OyunKaresi* k, int hareketli) {
    if (uzak_sira_bende(m) && !k->komut_gitti && !hareketli) {
        m->sira_bende = 1;
        YerelMac* y = Uzak_Mac(m);
        if (!site_mi(m)) {
            m->sira_sayaci += k->dt;
            if (m->sira_sayaci >= float(y->saniye)) {
                y->hata[0] = 0;
                if (YerelMac_Sure(y)) {
                    const KuralDurum* d = &m->durum;
                    m->sure_doldu = 1;
                    // Only a window in another seat's turn is passed alone; on this seat's own
                    // turn the program's bot plays the rest of it, windows and all.
                    m->sure_pencere = d->evre == KURAL_EVRE_KARAR && d->karar_oyuncusu != d->sira &&
                                      (d->karar_turu == KURAL_KARAR_ZAR_TEKRAR || d->karar_turu == KURAL_KARAR_KARSILIK);
                    m->secili = -1;
                    k->oynayabilir = 0;
                } else {
                    KST_Log(KST_LOG_WARNING, "Masa: sıra süresi doldu ama istek gönderilemedi");
                    if (program_calismadi(m, app, y)) {
                        m->sira_bende = 0;
                        k->oynayabilir = 0;
                        k->komut_gitti = 1;
                    }
                }
                m->sira_sayaci = 0;
            }
        }
    } else {
        m->sira_bende = 0;
    }
    if (m->sure_doldu) k->oynayabilir = 0;
}
