#pragma once
// An engine context with a scratch data folder, a world and a renderer but
// no GPU device, for the table image tests: writes art files, captures the
// log, and reads back the quads the frame list received.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "game/table/kit/cizim.h"

struct KaydedilenQuad {
    int32_t doku, sira;
    float x, y, en, boy;  // pixels
    float uv[4];
    float renk[4];
};

struct KaydedilenCagri {
    int32_t doku, sira, sayi;
};

class ResimTest : public ::testing::Test {
protected:
    App app{};
    std::string root;
    std::vector<std::string> log;

    void SetUp() override;
    void TearDown() override;

    // Starts the engine context on the scratch folder (again after Kapat).
    void Ac();
    void Kapat();
    // Writes the ten art files: every slot a small image of its own size.
    void HepsiniYaz();
    void Yaz(const std::string& yol, int en, int boy);
    void BaytYaz(const std::string& yol, const std::string& bayt);
    void Sil(const std::string& yol);

    Cizim Ciz(float olcek = 1.0f, float ox = 0.0f, float oy = 0.0f);
    std::vector<KaydedilenCagri> Cagrilar();
    std::vector<KaydedilenQuad> Quadlar();
    void Temizle();
    int Sayi(const std::string& parca) const;
};
