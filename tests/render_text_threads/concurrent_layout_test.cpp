// Several threads lay out, measure and place carets over the same fonts at
// once: glyphs are created, cache ways filled and replaced concurrently, and
// every thread sees the same results.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
