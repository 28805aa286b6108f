// The hero summary shared by the setup screen and the lobby.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/rules/kural.h"
#include "game/table/setup/kurulum.h"

// A lead byte gives the sequence length, and each following byte must have the form 10xxxxxx. A
// string cut inside a sequence meets its terminator, whose top bits are not 10, so the loop
// returns false without reading past it.
static bool ValidUtf8(const char* s) {
    for (size_t i = 0; s[i];) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // For example, 0xC4 >> 5 is 6, giving two bytes; 0xE2 >> 4 is 14, giving three. A stray
        // continuation byte maps to 0 and fails.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0) return false;
        for (size_t k = 1; k < n; k++)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

TEST(HeroSummary, NamesTheHeroAndIsCutWholeCharactersOnly) {
    for (int hero : {0, 1}) {
        const KuralKahraman* k = Kural_Kahraman(hero);
        char full[400];
        Kahraman_Ozeti(hero, full, sizeof full);
        std::string text = full;
        EXPECT_EQ(text.rfind(std::string(k->ad) + " (" + k->sinif + "): can ", 0), 0u) << text;
        EXPECT_NE(text.find("menzil " + std::to_string(k->menzil) + ". " + k->pasif + ": "), std::string::npos);
        EXPECT_LE(text.size(), 319u);  // the tip length
        // For every buffer size from 1 to 79, the cut text must end before the buffer does (the
        // 'x' fill has no terminator), stay valid UTF-8, and be a prefix of the full summary.
        for (size_t size = 1; size < 80; size++) {
            char cut[80];
            memset(cut, 'x', sizeof cut);
            Kahraman_Ozeti(hero, cut, size);
            ASSERT_LT(strlen(cut), size);
            EXPECT_TRUE(ValidUtf8(cut)) << size;
            EXPECT_EQ(text.compare(0, strlen(cut), cut), 0);
        }
    }
}
