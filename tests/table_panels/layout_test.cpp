// The table's panels with their longest texts, measured with the game's own
// fonts: six seats with the longest names and the largest numbers, the log
// with its toggle, the hand with a new card and a decision of long options.
// No text may leave its panel or cross a frame line, and small text on a
// coloured body keeps a contrast ratio of at least 3 with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/table/frame/oyun_karesi.h"
#include "game/table/panels/el.h"
#include "game/table/panels/karar.h"
#include "game/table/panels/koltuk.h"
#include "game/table/panels/panel.h"
#include "game/table/panels/panel_ic.h"
#include "render/renderer.h"
#include "render/render_list.h"
#include "render/render_rows.h"
#include "render/text/font.h"
#include "tests/table_figures/figures_fixture.h"

namespace {

struct Kutu {
    float x0, y0, x1, y1;  // virtual units (scale 1)
    int32_t sira;
    float renk[4];
    float cizgi;  // the outline's width, 0 without one
    int harf;     // glyphs drawn
};

class Yerlesim : public FigurTest {
protected:
    std::unique_ptr<OyunKaresi> kare = std::make_unique<OyunKaresi>();
    OyunKaresi* k = kare.get();
    int32_t yazi = 0, kalin = 0;

    void SetUp() override {
        FigurTest::SetUp();
        std::filesystem::path fonts = std::filesystem::path(root) / "Assets/Fonts";
        std::filesystem::create_directories(fonts);
        std::filesystem::copy_file(KST_FONT_INTER_REGULAR, fonts / "Inter-Regular.ttf");
        std::filesystem::copy_file(KST_FONT_INTER_SEMIBOLD, fonts / "Inter-SemiBold.ttf");
        yazi = Font_Load(&app, "Assets/Fonts/Inter-Regular.ttf");
        kalin = Font_Load(&app, "Assets/Fonts/Inter-SemiBold.ttf");
        ASSERT_TRUE(Font_Found(&app, yazi) && Font_Found(&app, kalin));
        Kare(0.016f);
    }
    void Kare(float dt) {
        *k = OyunKaresi{};
        k->ekran = Ciz(1.0f);
        k->ekran.yazi = yazi;
        k->ekran.yazi_kalin = kalin;
        k->ekran.ipucu = m->ipucu;
        k->ekran.fare_x = k->ekran.fare_y = -1;
        k->tahta = Tahta();
        k->dt = dt;
        k->el_acik = 1;
        m->ipucu[0] = 0;
    }

    // The ink box of every text drawn: glyph quads carry a margin of the
    // distance field around their ink, which is taken off.
    std::vector<Kutu> Yazilar() { return Kutular(true); }
    // The glyphs of every text, in the order of Yazilar(): their atlas
    // rectangles in drawing order, which tell one character from another.
    std::vector<std::vector<std::array<float, 4>>> Harfler() {
        RenderList* list = Render_FrameList(&app);
        const DrawEntry* e = RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES);
        const UIInstance* r = RenderList_Rows<UIInstance>(list, RENDER_LIST_UI_INSTANCES);
        std::vector<std::vector<std::array<float, 4>>> out;
        for (int32_t i = 0; i < list->arrays[RENDER_LIST_ENTRIES].count; i++) {
            if (e[i].kind != DRAW_ENTRY_TEXT) continue;
            out.emplace_back();
            for (int32_t j = e[i].first; j < e[i].first + e[i].count; j++)
                out.back().push_back({r[j].uv[0], r[j].uv[1], r[j].uv[2], r[j].uv[3]});
        }
        return out;
    }
    // The boxes of the textured pictures (icons, portraits) of one layer.
    std::vector<Kutu> Resimler(int32_t sira) {
        std::vector<Kutu> out;
        for (const Kutu& b : Kutular(false))
            if (b.sira == sira) out.push_back(b);
        return out;
    }
    std::vector<Kutu> Kutular(bool yazilar) {
        RenderList* list = Render_FrameList(&app);
        const DrawEntry* e = RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES);
        const UIInstance* r = RenderList_Rows<UIInstance>(list, RENDER_LIST_UI_INSTANCES);
        std::vector<Kutu> out;
        for (int32_t i = 0; i < list->arrays[RENDER_LIST_ENTRIES].count; i++) {
            if ((e[i].kind == DRAW_ENTRY_TEXT) != yazilar || (!yazilar && e[i].texture == 0)) continue;
            if (!yazilar) {
                for (int32_t j = e[i].first; j < e[i].first + e[i].count; j++) {
                    float h = -r[j].c1[1];
                    Kutu b{r[j].c0[3], r[j].c1[3] - h, r[j].c0[3] + r[j].c0[0], r[j].c1[3], e[i].order_in_layer, {}};
                    b.renk[0] = float(e[i].texture);
                    out.push_back(b);
                }
                continue;
            }
            Kutu b{1e9f, 1e9f, -1e9f, -1e9f, e[i].order_in_layer, {}, 0, e[i].count};
            for (int32_t j = e[i].first; j < e[i].first + e[i].count; j++) {
                const UIInstance& g = r[j];
                float ox = g.c0[3], oy = g.c1[3];
                const float xs[4] = {ox, ox + g.c0[0], ox + g.c0[1], ox + g.c0[0] + g.c0[1]};
                const float ys[4] = {oy, oy + g.c1[0], oy + g.c1[1], oy + g.c1[0] + g.c1[1]};
                float kenar = std::min(std::fabs(g.c0[0]), std::fabs(g.c1[1]));
                float pay = std::min(Pay, kenar / 2);
                b.x0 = std::min(b.x0, *std::min_element(xs, xs + 4) + pay);
                b.x1 = std::max(b.x1, *std::max_element(xs, xs + 4) - pay);
                b.y0 = std::min(b.y0, *std::min_element(ys, ys + 4) + pay);
                b.y1 = std::max(b.y1, *std::max_element(ys, ys + 4) - pay);
                memcpy(b.renk, g.color, sizeof b.renk);
                b.cizgi = g.outline_color[3] > 0 ? g.params[0] : 0.0f;
            }
            out.push_back(b);
        }
        return out;
    }
    static constexpr float Pay = 2.0f;

    static bool Icinde(const Kutu& b, float x, float y, float w, float h) {
        return b.x0 >= x && b.x1 <= x + w && b.y0 >= y && b.y1 <= y + h;
    }
    static bool Kesisir(const Kutu& a, const Kutu& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    }
    static float Parlaklik(const float c[3]) {
        float l[3];
        for (int i = 0; i < 3; i++) l[i] = c[i] <= 0.04045f ? c[i] / 12.92f : std::pow((c[i] + 0.055f) / 1.055f, 2.4f);
        return 0.2126f * l[0] + 0.7152f * l[1] + 0.0722f * l[2];
    }
    static float Karsitlik(const float a[3], const float b[3]) {
        float la = Parlaklik(a), lb = Parlaklik(b);
        return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
    }
};

// Six seats, each with a 47-byte site name and the longest hero name; three
// with the largest numbers the view holds and four items, three with small
// numbers and room for an item; one deciding.
TEST_F(Yerlesim, SixSeatPanelsKeepEveryTextInsideAndItemsOffTheValues) {
    Yeni(6);
    for (int i = 0; i < 6; i++) {
        KuralOyuncu& o = m->durum.oyuncu[i];
        o.kahraman = 0;  // "Fırtına Nişancısı" is the longer name
        bool buyuk = i < 3;  // the others small enough to leave room for items
        o.altin = int16_t(buyuk ? 32767 : 5);
        o.el_sayisi = uint8_t(buyuk ? 12 : 3);
        o.seviye = uint8_t(buyuk ? 5 : 1);
        o.lanet = 9, o.dondu = 1;
        for (int s = 0; s < 4; s++) o.esya[s] = uint8_t(buyuk || s == 3 ? 1 + 2 * s : 0);
        snprintf(m->koltuk_adlari[i], sizeof m->koltuk_adlari[i], "%s", std::string(47, 'W').c_str());
        m->uzak_insanlar[i] = m->botlar[i] = uint8_t(i % 2);
    }
    Gorus();
    m->gorus.sira = 2;
    m->gorus.evre = KURAL_EVRE_KARAR;
    m->gorus.karar_oyuncusu = 3;
    Temizle();
    Koltuk_Ciz(m, &k->ekran, 0.016f);
    auto yazilar = Yazilar();
    ASSERT_GT(yazilar.size(), 6u * 6);
    for (const Kutu& b : yazilar) {
        int koltuk = int((b.y0 + b.y1) / 2 - 12) / 64;
        ASSERT_GE(koltuk, 0);
        ASSERT_LT(koltuk, 6);
        float x = koltuk == 2 ? 20 : 12, y = 12 + 64.0f * koltuk;  // the seat to act slides out
        EXPECT_TRUE(Icinde(b, x, y, 228, 56)) << "seat " << koltuk + 1 << ": text at " << b.x0 << ".." << b.x1
                                              << " x " << b.y0 << ".." << b.y1;
    }
    // The deciding seat's tag, right of its hero's name on the first line, is
    // a whole word: "Karar" (5 glyphs) beside the longer hero name, no "…".
    int etiket = 0;
    for (const Kutu& b : yazilar)
        if (b.y0 > 12 + 64 * 3 && b.y1 < 12 + 64 * 3 + 20 && b.x0 > 12 + 180) {
            etiket++;
            EXPECT_EQ(b.harf, 5);
        }
    EXPECT_EQ(etiket, 1);
    // The values row: no item icon over a text. Icons step by 0.84 of their
    // drawn side: the art's clear rim may touch a neighbour, the ink not.
    Temizle();
    const float beyaz[4] = {1, 1, 1, 1};
    ASSERT_EQ(Arayuz_Simge(&k->ekran, Esya_Simgesi(1), 100, 100, 16, beyaz, 1), 1);
    float esya_sayfasi = Resimler(1).at(0).renk[0];
    Temizle();
    Koltuk_Ciz(m, &k->ekran, 0.016f);
    int esyalar = 0;
    for (Kutu simge : Resimler(64)) {
        if (simge.renk[0] != esya_sayfasi) continue;
        esyalar++;
        float pay = 0.08f * (simge.x1 - simge.x0);
        simge.x0 += pay, simge.x1 -= pay, simge.y0 += pay, simge.y1 -= pay;
        for (const Kutu& b : yazilar)
            EXPECT_FALSE(Kesisir(simge, b)) << "item at " << simge.x0 << ".." << simge.x1 << " x " << simge.y0
                                            << " over text at " << b.x0 << ".." << b.x1 << " x " << b.y0;
    }
    EXPECT_GT(esyalar, 0) << "items show beside two-digit gold";
    // Nor does a text cover another, the "+n" of the items left out included.
    for (size_t i = 0; i < yazilar.size(); i++)
        for (size_t j = i + 1; j < yazilar.size(); j++)
            EXPECT_FALSE(Kesisir(yazilar[i], yazilar[j])) << yazilar[i].x0 << ".." << yazilar[i].x1 << " and "
                                                          << yazilar[j].x0 << ".." << yazilar[j].x1 << " x "
                                                          << yazilar[j].y0;
}

// Seat panels on windows smaller than the canvas, 16:9 and wide: every
// picture of the name, bar and values rows stays inside its panel and off
// every text. Icons keep whole screen pixels per art pixel, so where they
// would outgrow the rows the panel shows its words instead.
TEST_F(Yerlesim, SeatPanelsOnSmallWindowsKeepIconsOffTheirTexts) {
    Yeni(3);
    for (int i = 0; i < 3; i++) {
        KuralOyuncu& o = m->durum.oyuncu[i];
        o.altin = 12, o.el_sayisi = 3, o.seviye = 2;
        o.esya[3] = 1;
    }
    Gorus();
    const struct {
        int en, boy;
        bool simgeler;  // the heart and value icons show
    } pencereler[] = {{1280, 720, true}, {1920, 1080, true}, {960, 540, false}, {1280, 400, false}};
    for (const auto& p : pencereler) {
        SCOPED_TRACE(std::to_string(p.en) + "x" + std::to_string(p.boy));
        float s = std::min(p.en / 1280.0f, p.boy / 720.0f);
        k->ekran = Ciz(s, (p.en - 1280 * s) / 2, (p.boy - 720 * s) / 2);
        k->ekran.yazi = yazi, k->ekran.yazi_kalin = kalin, k->ekran.ipucu = m->ipucu;
        k->ekran.fare_x = k->ekran.fare_y = -1;
        Temizle();
        Koltuk_Ciz(m, &k->ekran, 0.016f);
        // Back to canvas units.
        auto sanal = [&](Kutu b) {
            b.x0 = (b.x0 - k->ekran.ox) / s, b.x1 = (b.x1 - k->ekran.ox) / s;
            b.y0 = (b.y0 - k->ekran.oy) / s, b.y1 = (b.y1 - k->ekran.oy) / s;
            return b;
        };
        std::vector<Kutu> yazilar;
        for (const Kutu& b : Yazilar()) yazilar.push_back(sanal(b));
        int simgeler = 0, kelimeler = 0;
        for (const Kutu& b : yazilar) kelimeler += b.harf == 5 && std::fabs(b.renk[0] - 0.60f) < 0.01f;  // "altın", pale
        for (Kutu simge : Resimler(64)) {
            simge = sanal(simge);
            simgeler++;
            int koltuk = int((simge.y0 + simge.y1) / 2 - 12) / 64;
            float y = 12 + 64.0f * koltuk;
            // The rows are laid out for 24-unit icons, which may touch the
            // name's descenders and the panel's bottom edge by a unit.
            EXPECT_TRUE(simge.y0 >= y - 1.5f && simge.y1 <= y + 57.5f)
                << "icon at " << simge.y0 << ".." << simge.y1 << " outside seat " << koltuk + 1;
            float pay = 0.08f * (simge.x1 - simge.x0) + 1.5f;
            simge.x0 += pay, simge.x1 -= pay, simge.y0 += pay, simge.y1 -= pay;
            for (const Kutu& b : yazilar)
                EXPECT_FALSE(Kesisir(simge, b)) << "icon at " << simge.x0 << ".." << simge.x1 << " x " << simge.y0
                                                << ".." << simge.y1 << " over text at " << b.x0 << ".." << b.x1
                                                << " x " << b.y0 << ".." << b.y1;
        }
        if (p.simgeler) {
            EXPECT_GE(simgeler, 3 * 4) << "heart, gold, armour and level per seat";
        } else {
            EXPECT_EQ(simgeler, 0);
            EXPECT_EQ(kelimeler, 3) << "the values are named in words";
        }
    }
}

// The log's toggle, the hand's new card and the primary button's hint.
TEST_F(Yerlesim, MainPanelLabelsStayInTheirBoxesAndTheHintStandsOut) {
    m->el_koltugu = 0;
    KuralOyuncu& o = m->durum.oyuncu[0];
    o.el_sayisi = 0;
    for (int c : {13, 13, 4}) o.el[o.el_sayisi++] = uint8_t(c);
    Gorus();
    auto el_gorunsun = [&] {
        Gorus();
        m->gorus.oyuncu[0].el_sayisi = o.el_sayisi;
        memcpy(m->gorus.oyuncu[0].el, o.el, sizeof o.el);
    };
    el_gorunsun();
    El_Ciz(m, k);  // first sight: shown at once
    o.el[o.el_sayisi++] = 13;  // "Son Anda Kaçış" arrives
    el_gorunsun();
    El_Ciz(m, k);
    Kare(2.14f);  // landed and settled on its slot, the last moment of "Yeni"
    for (int i = 0; i < MASA_GUNLUK; i++) {
        snprintf(m->gunluk[i], sizeof m->gunluk[i], "Fırtına Nişancısı Yol Kesen Haydut ile savaştı ve kazandı.");
        m->gunluk_gecikme[i] = -1;
    }
    m->gunluk_sayisi = MASA_GUNLUK;
    m->gunluk_acik = 1;
    k->sira = 0;
    k->oynayabilir = 1;
    m->secili = -1;
    k->gecerli_sayisi = 0;
    k->gecerliler[k->gecerli_sayisi++] = KuralKomut{0, 0, 0, 0, 0};  // roll: the big button
    Temizle();
    Ciz_Yazi(&k->ekran, 1, "Olanlar: kapat (L)", 100, 100, 14, RENK_YAZI, CIZ_SOLA, 0, 1);
    const int tam_etiket = Yazilar().at(0).harf;
    Temizle();
    Panel_Ciz(m, k);
    auto yazilar = Yazilar();
    int toggle = 0, ipucu = 0;
    for (const Kutu& b : yazilar) {
        // Nothing crosses the bar's top line.
        EXPECT_FALSE(b.y0 < 554 && b.y1 > 552) << "text across the bar's line at " << b.x0 << ".." << b.x1;
        if (b.x0 >= 1028 && b.y0 >= 520 && b.y1 <= 546) {
            toggle++;
            EXPECT_TRUE(Icinde(b, 1028, 524, 240, 18)) << b.x0 << ".." << b.x1 << " x " << b.y0 << ".." << b.y1;
            EXPECT_EQ(b.harf, tam_etiket) << "the toggle's label is whole";
        }
        if (b.y0 > 680 && b.y1 < 704 && b.x0 > 1020 && b.x1 < 1256) {
            ipucu++;
            float govde[4];
            Renk_Oyuncu(govde, 0);
            for (float& v : govde) v *= 0.62f;
            float yazi[3];
            for (int i = 0; i < 3; i++) yazi[i] = b.renk[i] * b.renk[3] + govde[i] * (1 - b.renk[3]);
            EXPECT_GE(Karsitlik(yazi, govde), 3.0f) << "\"Boşluk tuşu\" on the button";
            // A dark outline would swallow the thin strokes of 10-unit text.
            EXPECT_EQ(b.cizgi, 0.0f);
        }
    }
    EXPECT_GE(toggle, 1);
    // The new card's word on its plate, both off the bar's line.
    int plakalar = 0;
    for (const KaydedilenQuad& q : Quadlar())
        if (q.doku == 0 && std::fabs(q.boy - 15) < 0.01f && q.y > 480 && q.y < 600 && q.x < 1000) {
            plakalar++;
            EXPECT_TRUE(q.y + q.boy <= 551.0f || q.y >= 555.0f) << "the word's plate stays off the bar's line";
            int yeni = 0;
            for (const Kutu& b : yazilar) yeni += Icinde(b, q.x, q.y, q.en, q.boy);
            EXPECT_EQ(yeni, 1) << "\"Yeni\" on its plate";
        }
    EXPECT_EQ(plakalar, 1);
    EXPECT_EQ(ipucu, 1);
}

// Four seats, two of each hero: a card's target buttons, one column for the
// three others and two for all four seats, each end in the seat number (or
// "kendine") on a 1280 x 720 window and a 960 x 540 one.
TEST_F(Yerlesim, TargetButtonsKeepTheSeatNumber) {
    Yeni(4);  // heroes 0, 1, 0, 1: every hero has a twin
    m->el_koltugu = 0;
    KuralOyuncu& o = m->durum.oyuncu[0];
    o.el_sayisi = 2;
    o.el[0] = 4, o.el[1] = 7;  // "Lanet Fısıltısı", "Kalkan Sözü"
    Gorus();
    m->gorus.oyuncu[0].el_sayisi = o.el_sayisi;
    memcpy(m->gorus.oyuncu[0].el, o.el, sizeof o.el);
    const struct {
        int kart, slot;
        std::vector<int> hedefler;
    } gruplar[] = {{4, 0, {1, 2, 3}}, {7, 1, {0, 1, 2, 3}}};
    for (float s : {1.0f, 0.75f}) {
        for (const auto& g : gruplar) {
            SCOPED_TRACE("scale " + std::to_string(s) + ", card " + std::to_string(g.kart));
            Kare(0.016f);
            k->ekran = Ciz(s);
            k->ekran.yazi = yazi, k->ekran.yazi_kalin = kalin, k->ekran.ipucu = m->ipucu;
            k->ekran.fare_x = k->ekran.fare_y = -1;
            // Each seat's mark drawn alone gives the glyphs its label must end in.
            std::vector<std::vector<std::array<float, 4>>> isaretler;
            for (int h : g.hedefler) {
                std::string isaret = h == 0 ? "(kendine)" : "(" + std::to_string(h + 1) + ")";
                Temizle();
                Ciz_Yazi(&k->ekran, 1, isaret.c_str(), 100, 100, 14, RENK_YAZI, CIZ_SOLA, 0, 1);
                isaretler.push_back(Harfler().at(0));
            }
            k->sira = 0;
            k->oynayabilir = 1;
            k->gecerli_sayisi = 0;
            for (int h : g.hedefler) k->gecerliler[k->gecerli_sayisi++] = KuralKomut{2, 0, int8_t(g.slot), int8_t(h), 0};
            m->secili = 2, m->secili_grup = g.kart;
            Temizle();
            Panel_Ciz(m, k);
            std::vector<Kutu> kutular = Yazilar();
            std::vector<std::vector<std::array<float, 4>>> harfler = Harfler();
            ASSERT_EQ(kutular.size(), harfler.size());
            int n = int(g.hedefler.size()), R = 3;
            float w = n <= R ? 236.0f : 116.0f;
            for (int i = 0; i < n; i++) {
                float x = 1020 + float(i / R) * (w + 4), y = 672 + 4 - 26.0f * float(i % R + 1);
                int etiket = -1;
                for (size_t t = 0; t < kutular.size(); t++) {
                    Kutu b = kutular[t];
                    b.x0 /= s, b.x1 /= s, b.y0 /= s, b.y1 /= s;
                    float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
                    if (cx > x && cx < x + w && cy > y && cy < y + 22) {
                        etiket = int(t);
                        EXPECT_TRUE(Icinde(b, x, y, w, 22)) << b.x0 << ".." << b.x1;
                    }
                }
                ASSERT_GE(etiket, 0) << "target " << g.hedefler[i];
                const auto& son = isaretler[size_t(i)];
                const auto& uv = harfler[size_t(etiket)];
                ASSERT_GE(uv.size(), son.size());
                EXPECT_TRUE(std::equal(son.begin(), son.end(), uv.end() - long(son.size())))
                    << "target " << g.hedefler[i] << " lost its seat's mark";
            }
        }
    }
}

// A decision of the longest option texts: every text stays in the window.
TEST_F(Yerlesim, DecisionWindowKeepsLongOptionsInside) {
    for (int tur : {3, 4, 13, 16}) {
        m->gorus.evre = KURAL_EVRE_KARAR;
        m->gorus.karar_turu = uint8_t(tur);
        m->gorus.karar_oyuncusu = 0;
        m->gorus.secenek_sayisi = 0;
        for (int v : {13, 4, 7, 0, 2}) m->gorus.secenek[m->gorus.secenek_sayisi++] = int16_t(v);
        k->gecerli_sayisi = 0;
        Temizle();
        Panel_Karar(m, k);
        float ust = m->panel_yuksekligi + 4, sol = 640 - 280;
        for (const Kutu& b : Yazilar())
            EXPECT_TRUE(Icinde(b, sol, ust, 560, 522 - ust)) << "kind " << tur << ": " << b.x0 << ".." << b.x1 << " x "
                                                             << b.y0 << ".." << b.y1;
    }
}

}  // namespace
