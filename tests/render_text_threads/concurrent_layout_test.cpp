// Several threads lay out, measure and place carets over the same fonts at
// once: glyphs are created, cache ways filled and replaced concurrently, and
// every thread sees the same results.
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "render/render_list.h"
#include "render/submit/ui_quads.h"
#include "render/text_render/text_render.h"
#include "tests/render_text/text_fixture.h"

namespace {

using ConcurrentLayouts = TextFixture;

TEST_F(ConcurrentLayouts, ThreadsAgreeOnEveryLayout) {
    // More distinct layouts than the cache holds, so ways are replaced while others read them.
    const char* words[] = {"Merhaba", "Dünya", "ğüşıöçİ", "<b>kalın</b>", "<color=red>kırmızı</color>", "Şişli",
                           "Çağrı", "<u>altı çizili</u>", "İstanbul", "Ödül"};
    std::vector<std::string> texts;
    for (int i = 0; i < 600; i++)
        texts.push_back(std::string(words[i % 10]) + " " + std::to_string(i) + " " + words[(i * 7) % 10]);
    const int32_t fonts[3] = {inter, semibold, dejavu};
    constexpr int kThreads = 6;
    std::vector<std::vector<float>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            GlyphQuad quads[64];
            TextCaret carets[64];
            float min[2], max[2];
            for (int round = 0; round < 2; round++) {
                for (size_t i = 0; i < texts.size(); i++) {
                    // Each thread walks the texts from a different start.
                    size_t k = (i + size_t(t) * 97) % texts.size();
                    int32_t font = fonts[k % 3];
                    int32_t n = Font_Layout(&app, font, texts[k].c_str(), 12, int(k % 3), 0, 1, 1, quads, 64, min, max);
                    TextSize s = Font_MeasureEx(&app, font, texts[k].c_str(), 12, 80, 1, 1);
                    int32_t c = Font_Carets(&app, font, texts[k].c_str(), 12, 0, 0, 1, carets, 64, nullptr, nullptr);
                    if (round == 1 && k < 50) {
                        seen[t].push_back(float(n) + max[0] - min[0]);
                        seen[t].push_back(s.width + s.height);
                        seen[t].push_back(float(c) + carets[c - 1].x);
                    }
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 1; t < kThreads; t++) {
        ASSERT_EQ(seen[t].size(), seen[0].size());
        std::vector<float> a = seen[0], b = seen[t];
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << "thread " << t;
    }
}

// A long held run (the UI's way: the list's lock taken once per 64 adds and
// a font's lock kept between labels) beside threads that add to the same
// list and make glyphs of the same fonts the plain way. Inside the run the
// kept font is measured and laid out again, as a label's anchor and a rich
// text do. Nothing may deadlock or be lost, and a held text's rows are the
// plain adder's.
TEST_F(ConcurrentLayouts, HeldRunsAddBesideOtherThreads) {
    RenderList* list = RenderList_Create();
    const int32_t fonts[2] = {inter, dejavu};
    const char* words[] = {"Tamam", "İptal", "<b>Kaydet</b>", "Yükle 12", "Çıkış", "ğüşöç"};
    UIQuadOptions options{};
    options.screen = 1;
    const float tint[4] = {1, 1, 1, 1};
    auto settings = [&](int k) {
        KST_TextDrawSettings s{};
        s.font = fonts[k % 2];
        s.text = words[k % 6];
        s.size = 14;
        for (float& c : s.color) c = 1;
        s.alignment = 1;
        s.rich_text = 1;
        return s;
    };
    UIQuad quad{};
    quad.f[UIQUAD_EDGE_A] = quad.f[UIQUAD_EDGE_B + 1] = 10;
    for (int c = 0; c < 4; c++) quad.f[UIQUAD_COLOR + c] = 1;
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 7, 0, 1};
    constexpr int kRun = 1000, kOthers = 2, kOtherAdds = 500;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        RenderListHold hold = RenderListHold_Begin(list);
        for (int k = 0; k < kRun; k++) {
            RenderList_AddUIQuadsHeld(&app, &hold, 0, &quad, 1, &options);
            KST_TextDrawSettings s = settings(k);
            RenderList_AddTextUIHeld(&app, &hold, &s, m, &options, tint);
            Font_MeasureEx(&app, s.font, s.text, 14, 0, 1, 1);  // the font kept by the run
        }
        RenderListHold_LetGo(&hold);
    });
    for (int t = 0; t < kOthers; t++)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kOtherAdds; k++) {
                RenderList_AddUIQuadsEx(&app, list, 0, &quad, 1, &options);
                GlyphQuad quads[32];
                float min[2], max[2];
                const std::string text = std::string(words[(k + t) % 6]) + std::to_string(k);
                Font_Layout(&app, fonts[(k + t) % 2], text.c_str(), 11, 0, 0, 1, 1, quads, 32, min, max);
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(RenderList_EntryCount(list), 2 * kRun + kOthers * kOtherAdds);

    // Every lock was let go: the plain adder runs, and writes the held run's rows.
    for (int k = 0; k < 6; k++) {
        RenderList* plain = RenderList_Create();
        RenderList* held = RenderList_Create();
        KST_TextDrawSettings s = settings(k);
        RenderList_AddTextUITinted(&app, plain, &s, m, &options, tint);
        RenderListHold hold = RenderListHold_Begin(held);
        RenderList_AddTextUIHeld(&app, &hold, &s, m, &options, tint);
        RenderListHold_LetGo(&hold);
        const RenderArray& a = plain->arrays[RENDER_LIST_UI_INSTANCES];
        const RenderArray& b = held->arrays[RENDER_LIST_UI_INSTANCES];
        ASSERT_GT(a.count, 0) << words[k];
        ASSERT_EQ(a.count, b.count) << words[k];
        EXPECT_EQ(std::memcmp(a.rows, b.rows, size_t(a.count) * sizeof(UIInstance)), 0) << words[k];
        RenderList_Destroy(plain);
        RenderList_Destroy(held);
    }
    RenderList_Destroy(list);
}

}  // namespace
