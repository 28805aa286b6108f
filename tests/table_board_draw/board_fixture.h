#pragma once
// A table state on the classic board over the kit's engine context, with the
// game's table art in the data folder, a clock, and a board drawing context
// that shows the whole board in the 1280 x 720 window. The painted look is
// on unless a test asks for the plain one.

#include <cstdlib>
#include <memory>

#include "core/time/time.h"
#include "game/rules/kural.h"
#include "game/table/board/yerlesim.h"
#include "game/table/images/resim.h"
#include "game/table/masa.h"
#include "tests/common/test_dirs.h"
#include "tests/table_kit/kit_fixture.h"

class TahtaTest : public KitTest {
protected:
    std::unique_ptr<MasaDurumu> masa = std::make_unique<MasaDurumu>();
    Time saat{};
    Cizim tahta{};

    void SetUp() override {
        KitTest::SetUp();
        std::filesystem::copy(Test_SourcePath("/game/data/Assets/Art"), root / "Assets/Art",
                              std::filesystem::copy_options::recursive);
        saat.time = 10.0f;
        saat.delta = saat.unscaled_delta = 1.0f / 60.0f;
        app.time = &saat;
        YeniMac(0, 2);
        // The whole classic board (about 1900 units) in the window.
        tahta = c;
        tahta.olcek = 0.35f;
        tahta.ox = 640;
        tahta.oy = 360;
        FareYok();
        Bak(false);
    }
    void TearDown() override {
        Resim_Birak(&app);
        app.time = nullptr;
        unsetenv("QND_GRI");
        KitTest::TearDown();
    }

    // The plain look (QND_GRI) or the painted one, as the images decide it.
    void Bak(bool gri) {
        Resim_Birak(&app);
        if (gri)
            setenv("QND_GRI", "1", 1);
        else
            unsetenv("QND_GRI");
        Resim_Kur(&app);
        ASSERT_EQ(Resim_Boyali(), gri ? 0 : 1);
    }

    void YeniMac(int harita, int oyuncu) {
        KuralAyar ayar;
        Kural_VarsayilanAyar(&ayar);
        ayar.harita = uint8_t(harita);
        const uint8_t kahramanlar[KURAL_AZAMI_OYUNCU] = {0, 1, 0, 1, 0, 1};
        ASSERT_EQ(Kural_Yeni(&masa->durum, &ayar, 7, oyuncu, kahramanlar), 1);
        masa->gorus = masa->durum;
        masa->oyuncu_sayisi = oyuncu;
    }

    // Every square of the board opened with the given kind.
    void HepsiTur(int tur) {
        for (int i = 0; i < Kural_KareSayisi(&masa->gorus); i++) masa->gorus.kare_turu[i] = uint8_t(tur);
    }

    const YerKare& Kare(int i) {
        const YerKare* r = Yerlesim_Kare(&masa->gorus, i);
        EXPECT_NE(r, nullptr) << "square " << i;
        static const YerKare bos{};
        return r ? *r : bos;
    }
    void FareYok() { tahta.fare_x = tahta.fare_y = -1e9f; }
    void FareUstunde(int kare) {
        tahta.fare_x = Kare(kare).x;
        tahta.fare_y = Kare(kare).y;
    }

    // Entries drawn at a render order, and whether any of them uses a texture.
    int Katmanda(int32_t katman) {
        int n = 0;
        for (int i = 0; i < EntryCount(); i++) n += Entry(i).order_in_layer == katman;
        return n;
    }
    int Dokuyla(uint32_t doku, int32_t katman) {
        int n = 0;
        for (int i = 0; i < EntryCount(); i++)
            n += Entry(i).order_in_layer == katman && uint32_t(Entry(i).texture) == doku;
        return n;
    }
    // The screen pixel of a board point.
    float PikselX(float x) const { return x * tahta.olcek + tahta.ox; }
    float PikselY(float y) const { return y * tahta.olcek + tahta.oy; }
};
