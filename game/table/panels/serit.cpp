// The top strip (whose turn, what happens, round, table clock, help button,
// remote turn clock) and the table-clock banner.
#include "game/table/panels/serit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log/log.h"
#include "game/rules/kural.h"
#include "game/rules/kural_metin.h"
#include "game/table/figures/figur.h"
#include "game/table/frame/oyun_karesi.h"
#include "game/table/kit/cizim.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"
#include "game/table/panels/arayuz.h"

// True only for an in-range seat marked as a remote person.
static bool uzak_kisi(const MasaDurumu* m, int koltuk) {
    return koltuk >= 0 && koltuk < MASA_KOLTUK && m->uzak_insanlar[koltuk];
}

// A person at another table of a site match is a person whatever plays the
// seats of this one, the autopilot included.
static bool koltuk_bot_mu(const MasaDurumu* m, int koltuk) {
    // An out-of-range seat counts as a bot, so it is never treated as a person here.
    if (koltuk < 0 || koltuk >= MASA_KOLTUK) return true;
    // The remote test comes first, so the autopilot cannot turn a remote person into a bot.
    if (m->uzak_insanlar[koltuk]) return false;
    if (m->otopilot) return true;
    return m->botlar[koltuk];
}

// Seats taken by people at this table (none under the autopilot).
static int insan_sayisi(const MasaDurumu* m) {
    if (m->otopilot) return 0;
    int n = 0;
    // Counts every seat that is not a bot, remote people included, within both the view's player
    // count and the array.
    for (int i = 0; i < m->gorus.oyuncu_sayisi && i < MASA_KOLTUK; i++)
        if (!koltuk_bot_mu(m, i)) n++;
    return n;
}

// The turn seat's title: a bot's play, this player's own turn, or whose turn.
void Serit_Baslik(const MasaDurumu* m, int t, char* out, int boyut) {
    char ad[64];
    Kural_OyuncuAdi(&m->gorus, t, ad, sizeof ad);
    if (koltuk_bot_mu(m, t)) {
        snprintf(out, size_t(boyut), "%s oynuyor (bot)", ad);
        return;
    }
    // An out-of-range seat gets an empty site name.
    const char* site_adi = t >= 0 && t < MASA_KOLTUK ? m->koltuk_adlari[t] : "";
    bool uzak = t >= 0 && t < MASA_KOLTUK && m->uzak_insanlar[t];
    // "Senin sıran" when the seat has a site name and is not remote, or when exactly one seat is a
    // person; a remote seat shows its site name and hero; otherwise only the name.
    if ((site_adi[0] && !uzak) || insan_sayisi(m) == 1)
        snprintf(out, size_t(boyut), "Senin sıran · %s", ad);
    else if (uzak)
        snprintf(out, size_t(boyut), "Sıra: %s · %s", site_adi, ad);
    else
        snprintf(out, size_t(boyut), "Sıra: %s", ad);
    Metin_Kes(out);
}

void Serit_Durum(const MasaDurumu* m, int t, char* out, int boyut) {
    const KuralDurum* g = &m->gorus;
    // The instructions are for a person at this table; another table's
    // person is described as it plays, like a bot.
    bool kisi = !koltuk_bot_mu(m, t) && !uzak_kisi(m, t);
    out[0] = 0;
    // The dice and walk animations take precedence over the phase text.
    if (masa_zar_donuyor(m)) {
        snprintf(out, size_t(boyut), "Zar atılıyor…");
        return;
    }
    if (Tahta_Yuruyor(m, t)) {
        snprintf(out, size_t(boyut), "Yürüyor…");
        return;
    }
    switch (g->evre) {
        case KURAL_EVRE_KARAR:
            // The question is shown only to the deciding seat; a negative gorus_koltugu never
            // matches, so that view always reads the waiting text.
            if (m->gorus_koltugu >= 0 && m->gorus_koltugu == int(g->karar_oyuncusu)) {
                snprintf(out, size_t(boyut), "Karar: %s", Kural_KararSorusu(g));
            } else {
                char ad[64];
                Kural_OyuncuAdi(g, g->karar_oyuncusu, ad, sizeof ad);
                snprintf(out, size_t(boyut), "%s karar veriyor…", ad);
            }
            break;
        case KURAL_EVRE_TUR_BASI:
            if (!kisi)
                snprintf(out, size_t(boyut), "Hamlesini düşünüyor…");
            else if (t >= 0 && t < KURAL_AZAMI_OYUNCU && g->oyuncu[t].konum.serit >= 0)
                snprintf(out, size_t(boyut), "İçeridesin: Zar At ile ilerle ya da Geri Çekil.");
            else
                snprintf(out, size_t(boyut), "Zar At'a bas. İstersen önce bir kart oyna.");
            break;
        case KURAL_EVRE_ATILDI:
            if (!kisi)
                snprintf(out, size_t(boyut), "%d attı, yolunu seçiyor…", int(g->hareket));
            else if (m->varis_sayisi == 0)
                snprintf(out, size_t(boyut), "%d geldi. Yürü'ye bas.", int(g->hareket));
            else
                snprintf(out, size_t(boyut), "%d geldi! Parlayan bir kareye tıkla.", int(g->hareket));
            break;
        case KURAL_EVRE_YURUDU:
            snprintf(out, size_t(boyut), "%s",
                     kisi ? "Saldır, kart oyna ya da Sırayı Bitir." : "Saldırı ya da kart seçiyor…");
            break;
        // Other phases leave the status empty.
        default:
            break;
    }
    Metin_Kes(out);
}

// The first clock stage still ahead of the current round comes next round.
bool Serit_SaatGelecekTur(const KuralDurum* g) {
    // The first of the four stage rounds beyond the current round decides. Example: round 4 with
    // stages 3, 5 gives true (5 == 4+1); stages 3, 7 give false; all at or below 4 give false.
    for (int i = 0; i < 4; i++) {
        int tur = g->ayar.asama_turu[i];
        if (tur > int(g->raunt)) return tur == int(g->raunt) + 1;
    }
    return false;
}

void Panel_Serit(MasaDurumu* m, OyunKaresi* k) {
    Cizim* c = &k->ekran;
    const KuralDurum* g = &m->gorus;
    bool bitti = g->evre == KURAL_EVRE_BITTI;
    // A match the rules program failed is over too: nobody's turn.
    bool durdu = masa_program_durdu(m);
    int t = g->sira;
    char yazi[CIZ_IPUCU_BOYU];
    float renk[4];

    Arayuz_Alan(m, 250, 8, 1018, 60);
    Ciz_Dortgen(c, 250, 8, 1018, 60, RENK_PANEL, 60);
    float vurgu[4];
    // A finished or failed match drops the turn seat's colour for grey.
    if (bitti || durdu)
        memcpy(vurgu, RENK_SOLUK, sizeof vurgu);
    else
        Renk_Oyuncu(vurgu, t);
    Ciz_Dortgen(c, 250, 8, 6, 60, vurgu, 61);
    Ciz_Dortgen(c, 250, 66, 1018, 2, Renk_Saydam(renk, vurgu, 0.7f), 61);

    snprintf(yazi, sizeof yazi, "Tur %d", int(g->raunt));
    Ciz_Yazi(c, 1, yazi, 924, 27, 16, RENK_YAZI, CIZ_SOLA, 0, 64);

    char kisa[96], uzun[160];
    // A nonzero return marks the last clock stage, shown in red.
    bool son_saat = Kural_SaatKisa(g, kisa, sizeof kisa) != 0;
    Kural_SaatDurumu(g, uzun, sizeof uzun);
    if (!bitti && g->ayar.saat_acik && Serit_SaatGelecekTur(g)) {
        snprintf(yazi, sizeof yazi, "Gelecek tur! %s", kisa);
        Metin_Kes(yazi);
        Ciz_Sigdir(c, 1, yazi, sizeof yazi, 10.5f, 200);
        if (son_saat)
            memcpy(renk, RENK_KOTU, sizeof renk);
        else
            // Pulses no lower than half strength: the warning keeps its contrast.
            Renk_Saydam(renk, RENK_ALTIN, 0.75f + 0.25f * std::sin(5.0f * m->oyun_suresi));
        Ciz_Yazi(c, 1, yazi, 924, 50, 10.5f, renk, CIZ_SOLA, 0, 64);
    } else {
        snprintf(yazi, sizeof yazi, "%s", kisa);
        Ciz_Sigdir(c, 0, yazi, sizeof yazi, 10.5f, 200);
        Ciz_Yazi(c, 0, yazi, 924, 50, 10.5f, son_saat ? RENK_KOTU : RENK_SOLUK, CIZ_SOLA, 0, 64);
    }
    if (Ciz_Ustunde(c, 924, 8, 200, 60)) {
        char ipucu[384];
        snprintf(ipucu, sizeof ipucu,
                 "Masa Saati oyunu bitirir: belli turlarda Haraç (her sıra altın ödenir) başlar ve artar, Başla "
                 "geliri azalır; Son Saat'te herkes her tur hasar alır. Şimdi: %s.",
                 uzun);
        Metin_Kes(ipucu);
        Ciz_Ipucu(c, ipucu);
    }
    Ciz_Dortgen(c, 912, 18, 1, 40, Renk_Saydam(renk, RENK_SOLUK, 0.3f), 61);

    // The help button's gold frame pulses only in the first 25 seconds, skipped whenever the
    // strength reaches 0.
    if (m->oyun_suresi < 25) {
        float guc = 0.5f + 0.5f * std::sin(4.0f * m->oyun_suresi);
        if (guc > 0) Ciz_Cerceve(c, 1134, 18, 128, 40, 2, Renk_Saydam(renk, RENK_ALTIN, guc), 62);
    }
    // Toggles help; while it is open, Space plays nothing.
    if (Ciz_Dugme(c, 1136, 20, 124, 36, "Nasıl oynanır?", 1, 0,
                  "Oyunun amacı, sıranın adımları ve karelerin anlamı (H).", 61))
        m->yardim_acik = uint8_t(!m->yardim_acik);

    // A finished, failed or disconnected match each replaces title and status and returns, so the
    // turn clock and the header are skipped.
    if (bitti) {
        Ciz_Yazi(c, 1, "Oyun bitti", 268, 38, 20, RENK_YAZI, CIZ_SOLA, 0, 64);
        return;
    }
    if (durdu) {
        // The reason, whole, is in the main panel below.
        Ciz_Yazi(c, 1, "Maç bitti: kural programı çalışmadı", 268, 27, 18, RENK_KOTU, CIZ_SOLA, 0, 64);
        Ciz_Yazi(c, 0, m->lobi_acik ? "R: yeni maç kur, Esc: lobiye dön." : "R: yeni maç kur.", 268, 51, 13, RENK_YAZI,
                 CIZ_SOLA, 632, 64);
        return;
    }
    if (m->baglanti_koptu) {
        // A site match whose watch keeps trying says when it tries next.
        int deneme = masa_yeniden_deneme(m);
        if (deneme > 0)
            snprintf(yazi, sizeof yazi, "Bağlantı koptu · %d sn sonra yeniden denenecek", deneme);
        else
            snprintf(yazi, sizeof yazi, "%s", deneme == 0 ? "Bağlantı koptu · yeniden deneniyor…" : "Bağlantı koptu");
        Ciz_Sigdir(c, 1, yazi, sizeof yazi, 18, 632);
        Ciz_Yazi(c, 1, yazi, 268, 27, 18, RENK_KOTU, CIZ_SOLA, 0, 64);
        Ciz_Yazi(c, 0,
                 m->lobi_acik ? "Maç durdu, son durum yerinde. R: yeni maç kur, Esc: lobiye dön."
                              : "Maç durdu, son durum yerinde. R: yeni maç kur.",
                 268, 51, 13, RENK_YAZI, CIZ_SOLA, 632, 64);
        return;
    }

    // en is the width left for title and status; it shrinks to 542 when the turn clock box at 822
    // is drawn.
    float en = 632;
    // A negative value means there is no turn clock.
    int kalan = masa_uzak_kalan(m);
    if (kalan >= 0) {
        en = 542;
        Ciz_Dortgen(c, 822, 22, 78, 32, RENK_KOYU, 61);
        const float* cerceve = RENK_SOLUK;
        float soluk[4], yazi_renk[4];
        Renk_Saydam(soluk, RENK_SOLUK, 0.5f);
        const char* ipucu = "Sıra süren: dolunca sıranı sunucunun botu oynar.";
        // In this player's own turn with 10 seconds or less, the frame turns red and the text
        // pulses between 0.7 and 1.0 strength.
        if (m->sira_bende && kalan <= 10) {
            cerceve = RENK_KOTU;
            // Red on the dark box keeps a contrast of 3 at the pulse's low.
            Renk_Saydam(yazi_renk, RENK_KOTU, 0.85f + 0.15f * std::sin(8.0f * m->oyun_suresi));
        } else if (m->sira_bende) {
            cerceve = soluk;
            memcpy(yazi_renk, RENK_YAZI, sizeof yazi_renk);
        } else {
            cerceve = soluk;
            memcpy(yazi_renk, RENK_SOLUK, sizeof yazi_renk);
            ipucu = masa_site_maci(m) ? "Sıranın süresi: dolunca o sırayı sunucunun botu oynar."
                                                  : "Sıra süren: masa oynarken durur.";
        }
        Ciz_Cerceve(c, 822, 22, 78, 32, 1, cerceve, 62);
        // Example: 75 seconds reads "1:15".
        snprintf(yazi, sizeof yazi, "%d:%02d", kalan / 60, kalan % 60);
        Ciz_Yazi(c, 1, yazi, 861, 38, 18, yazi_renk, CIZ_ORTAYA, 0, 64);
        if (Ciz_Ustunde(c, 822, 8, 78, 60)) Ciz_Ipucu(c, ipucu);
    }

    Serit_Baslik(m, t, yazi, sizeof yazi);
    // serit_sirasi holds the last logged seat, so the header is logged once each time the turn
    // seat changes.
    if (masa_site_maci(m) && t != m->serit_sirasi) {
        // Each site turn's header once in the log: what the waiting seat reads.
        m->serit_sirasi = t;
        if (kalan >= 0)
            KST_Log(KST_LOG_INFO, "Masa: üst şerit: %s (sıra süresi %d:%02d)", yazi, kalan / 60, kalan % 60);
        else
            KST_Log(KST_LOG_INFO, "Masa: üst şerit: %s", yazi);
    }
    Ciz_Sigdir(c, 1, yazi, sizeof yazi, 18, en);
    Ciz_Yazi(c, 1, yazi, 268, 27, 18, vurgu, CIZ_SOLA, 0, 64);
    Serit_Durum(m, t, yazi, sizeof yazi);
    Ciz_Sigdir(c, 0, yazi, sizeof yazi, 13, en);
    Ciz_Yazi(c, 0, yazi, 268, 51, 13, RENK_YAZI, CIZ_SOLA, 0, 64);
}

void Panel_SaatAfisi(MasaDurumu* m, OyunKaresi* k) {
    float a = m->afis_sayaci;
    // afis_sayaci counts seconds and the banner lives 3.2 of them; the negated test also rejects
    // NaN. An empty text shows nothing.
    if (!(a >= 0 && a < 3.2f) || !m->afis[0]) return;
    Cizim* c = &k->ekran;
    // Back easing: x1 reaches 1 at 0.35 s; b runs from 0 at v=-1 to 1 at v=0, passing about 1.08
    // near v=-0.3, so the banner drops from y=54 and overshoots just below 78 before settling.
    float x1 = std::fmin(a / 0.35f, 1.0f), v = x1 - 1;
    float b = 1 + 2.70158f * v * v * v + 1.70158f * v * v;
    float y = 78 - (1 - b) * 24;
    // Fades in over 0.15 s, holds until 2.6 s, then fades out over the last 0.6 s.
    float guc = a > 2.6f ? (3.2f - a) / 0.6f : std::fmin(a / 0.15f, 1.0f);
    float renk[4];
    // The shadow sits 4 right and 5 down from the banner.
    Ciz_Dortgen(c, 503, y + 5, 520, 64, Renk_Saydam(renk, RENK_KOYU, 0.55f * guc), 160);
    Ciz_Dortgen(c, 499, y, 520, 64, Renk_Saydam(renk, RENK_PANEL, 0.97f * guc), 160);
    Ciz_Cerceve(c, 499, y, 520, 64, 2, Renk_Saydam(renk, RENK_ALTIN, guc), 161);
    // A wider frame flashes in the first half second, fading to nothing as 2a reaches 1.
    if (a < 0.5f) {
        float flas = (1 - std::fmin(2 * a, 1.0f)) * guc;
        if (flas > 0) Ciz_Cerceve(c, 495, y - 4, 528, 72, 2, Renk_Saydam(renk, RENK_ALTIN, flas), 161);
    }
    Ciz_Yazi(c, 1, "MASA SAATİ", 759, y + 18, 15, Renk_Saydam(renk, RENK_ALTIN, guc), CIZ_ORTAYA, 0, 164);
    Ciz_Yazi(c, 0, m->afis, 759, y + 43, 13, Renk_Saydam(renk, RENK_YAZI, guc), CIZ_ORTAYA, 496, 164);
}
