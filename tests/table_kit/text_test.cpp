// Texts of the kit: placement and scaling, measuring, shortening with an
// ellipsis without ever splitting a character, and the UTF-8 helpers.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/table_kit/kit_fixture.h"

using Texts = KitTest;

static const std::string ELLIPSIS = "\xE2\x80\xA6";

// Every lead byte followed by exactly the continuation bytes it announces.
static bool WholeCharacters(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char b = (unsigned char)s[i];
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        if ((b & 0xC0) == 0x80 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; k++)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

TEST_F(Texts, ShorteningKeepsWholeCharactersAndEndsInTheEllipsis) {
    struct Case {
        const char* text;
        int32_t buffer;
        float max_width;
    };
    const Case cases[] = {
        {"Çığ düşüşü önünde şaşkın güğüm", 64, 90},
        {"Çığ düşüşü önünde şaşkın güğüm", 64, 40},
        {"ĞĞĞĞĞĞĞĞĞĞĞĞ", 64, 50},
        {"İğneli şişe", 12, 40},    // the ellipsis replaces as much as it needs of a short buffer
        {"ağaçağaç", 6, 10},         // no room for more than two letters and "…"
        {"şşşşşşşş", 8, 15},
        {"😀😀😀 dört baytlık", 64, 30},
        {"abcdefgh", 4, 10},         // room for the ellipsis alone
        {"Kısa", 64, 0},             // nothing fits: only "…" is left
    };
    for (const Case& k : cases) {
        char buffer[128];
        // The buffer holds what a fixed-size copy would have kept of the text.
        std::string original = k.text;
        size_t kept = std::min(original.size(), size_t(k.buffer - 1));
        memcpy(buffer, k.text, kept);
        buffer[kept] = 0;
        Metin_Kes(buffer);
        const std::string before = buffer;
        Ciz_Sigdir(&c, 1, buffer, k.buffer, 14, k.max_width);
        std::string after = buffer;
        SCOPED_TRACE(std::string(k.text) + " -> " + after);
        EXPECT_LT(after.size(), size_t(k.buffer));
        ASSERT_GE(after.size(), ELLIPSIS.size());
        EXPECT_EQ(after.substr(after.size() - 3), ELLIPSIS);
        std::string kept_part = after.substr(0, after.size() - 3);
        EXPECT_EQ(original.compare(0, kept_part.size(), kept_part), 0);
        EXPECT_TRUE(WholeCharacters(after));
        EXPECT_TRUE(Ciz_YaziEni(&c, 1, buffer, 14) <= k.max_width || kept_part.empty());
        // Cut no further than needed: one more character would not fit.
        if (!kept_part.empty() && after.size() + 1 < size_t(k.buffer)) {
            size_t next = kept_part.size() + 1;
            while (next < before.size() && ((unsigned char)before[next] & 0xC0) == 0x80) next++;
            std::string longer = before.substr(0, next) + ELLIPSIS;
            if (longer.size() < size_t(k.buffer) && next <= before.size()) {
                EXPECT_GT(Ciz_YaziEni(&c, 1, longer.c_str(), 14), k.max_width);
            }
        }
    }
}

TEST_F(Texts, ShorteningLeavesFittingTextsAndTinyBuffersAlone) {
    char fits[32] = "Başla";
    Ciz_Sigdir(&c, 0, fits, sizeof fits, 14, 200);
    EXPECT_STREQ(fits, "Başla");
    char tiny[3] = "ab";
    Ciz_Sigdir(&c, 0, tiny, sizeof tiny, 14, 1);
    EXPECT_STREQ(tiny, "ab");
    char empty[16] = "";
    Ciz_Sigdir(&c, 0, empty, sizeof empty, 14, -1);
    EXPECT_STREQ(empty, "");
    // A buffer whose text runs to its last byte without a terminator stays inside it.
    char full[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    Ciz_Sigdir(&c, 0, full, sizeof full, 14, 1000);
    EXPECT_STREQ(full, "abcde");
}

// Command and target buttons are 236 units wide in one column and 116 in
// two, the label getting 12 less; the canvas is drawn at scale 1 on a
// 1280 x 720 window and 0.75 on 960 x 540. In a table of three or more two
// seats share a hero and only the seat number tells them apart.
TEST_F(Texts, ChoiceLabelsKeepWhatTellsThemApart) {
    struct Case {
        const char* label;
        float max_width;
        const char* starts;  // what must remain at the start ...
        const char* ends;    // ... and at the end
    };
    const Case cases[] = {
        // One column: the name yields, the card and the seat number stay.
        {"Lanet Fısıltısı → Fırtına Nişancısı (3)", 224, "Lanet Fısıltısı → Fırtına Ni", "… (3)"},
        {"Kalkan Sözü → Fırtına Nişancısı (4)", 224, "Kalkan Sözü → Fırtına Ni", "… (4)"},
        {"Omuz Darbesi → Fırtına Nişancısı (3)", 224, "Omuz Darbesi → Fırtına", "… (3)"},
        {"Saldır → Fırtına Nişancısı (3)", 224, "Saldır → Fırtına Nişancısı (3)", ""},  // fits: left alone
        // Two columns: the action the list shares goes before the name
        // would lose its first word.
        {"Kalkan Sözü → Fırtına Nişancısı (4)", 104, "Fırtına", "… (4)"},
        {"Saldır → Fırtına Nişancısı (3)", 104, "Fırtına", "… (3)"},
        {"Lanet Fısıltısı → Buzul Devi (2)", 104, "Buzul Devi (2)", ""},
        {"Kalkan Sözü (kendine)", 104, "Ka", "… (kendine)"},
        {"Rüzgâr Arkada (+2)", 104, "Rüzgâr", "… (+2)"},
        {"Kanca Halat (3 kare)", 104, "Kanc", "… (3 kare)"},
        {"Olanlar: kapat (L)", 104, "Olanlar: k", "… (L)"},
        // A long explanation in parentheses, or a label of no such shape, is
        // cut at its end like any text.
        {"Geri Çekil (kazancın yarısı gider)", 104, "Geri Çekil (ka", "…"},
        {"Gezgin Çizmesi: zarı yeniden at", 104, "Gezgin Çizm", "…"},
        // Too narrow for even a letter beside the number: cut at the end.
        {"Lanet Fısıltısı → Fırtına Nişancısı (3)", 30, "L", "…"},
    };
    for (float scale : {1.0f, 0.75f}) {
        c.olcek = scale;
        for (const Case& k : cases) {
            // A buffer no larger than the label: the ellipsis must still fit.
            std::vector<char> buffer(k.label, k.label + strlen(k.label) + 1);
            Ciz_SigdirSecenek(&c, 1, buffer.data(), (int32_t)buffer.size(), 14, k.max_width);
            std::string after = buffer.data();
            SCOPED_TRACE(std::string(k.label) + " at " + std::to_string(k.max_width) + " x" +
                         std::to_string(scale) + " -> " + after);
            EXPECT_LE(Ciz_YaziEni(&c, 1, after.c_str(), 14), k.max_width);
            EXPECT_EQ(after.compare(0, strlen(k.starts), k.starts), 0);
            ASSERT_GE(after.size(), strlen(k.ends));
            EXPECT_EQ(after.substr(after.size() - strlen(k.ends)), k.ends);
            EXPECT_TRUE(WholeCharacters(after));
        }
    }
    // A label a hair too wide trades two letters for the ellipsis, which
    // takes more bytes than they do: a buffer of the label's size cuts one more.
    c.olcek = 1.0f;
    const char* label = "Kanca Halat (3 kare)";
    const float width = Ciz_YaziEni(&c, 1, label, 14) - 0.1f;
    char roomy[64];
    snprintf(roomy, sizeof roomy, "%s", label);
    Ciz_SigdirSecenek(&c, 1, roomy, sizeof roomy, 14, width);
    EXPECT_STREQ(roomy, "Kanca Hal… (3 kare)");
    std::vector<char> tight(label, label + strlen(label) + 1);
    Ciz_SigdirSecenek(&c, 1, tight.data(), (int32_t)tight.size(), 14, width);
    EXPECT_STREQ(tight.data(), "Kanca Ha… (3 kare)");
}

TEST_F(Texts, MeasuresAreInVirtualUnitsAtAnyScale) {
    const char* text = "Zar at ve ilerle, Kahraman!";
    float width = Ciz_YaziEni(&c, 0, text, 16);
    float height = Ciz_YaziBoyu(&c, 0, text, 16, 0);
    EXPECT_GT(width, 100.0f);
    EXPECT_GT(height, 10.0f);
    c.olcek = 2.5f;
    EXPECT_NEAR(Ciz_YaziEni(&c, 0, text, 16), width, width * 0.03f);
    EXPECT_NEAR(Ciz_YaziBoyu(&c, 0, text, 16, 0), height, height * 0.03f);
    // Wrapping at a third of the width makes several lines.
    EXPECT_GT(Ciz_YaziBoyu(&c, 0, text, 16, width / 3), height * 2.5f);
    EXPECT_GT(Ciz_YaziEni(&c, 1, text, 16), width);  // the semi-bold face is wider

    EXPECT_EQ(Ciz_YaziEni(&c, 0, "", 16), 0.0f);
    EXPECT_EQ(Ciz_YaziEni(&c, 0, nullptr, 16), 0.0f);
    c.olcek = 0.0f;
    EXPECT_EQ(Ciz_YaziEni(&c, 0, text, 16), 0.0f);
    EXPECT_EQ(Ciz_YaziBoyu(&c, 0, text, 16, 50), 0.0f);
}

TEST_F(Texts, TextsLandScaledWithTheirBlockCentredOrHungFromTheTop) {
    c.olcek = 2.0f;
    c.ox = 40.0f;
    c.oy = 10.0f;
    const char* text = "Sıra sende: bir kart seç, ya da zarı at.";
    const float renk[4] = {0.2f, 0.4f, 0.6f, 0.5f};
    Ciz_Yazi(&c, 1, text, 100, 50, 14, renk, CIZ_ORTAYA, 120, 11);
    Ciz_YaziUstten(&c, 1, text, 100, 50, 14, renk, CIZ_ORTAYA, 120, 12);
    Ciz_YaziHatsiz(&c, 0, text, 100, 50, 14, renk, CIZ_SOLA, 13);
    ASSERT_EQ(EntryCount(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Entry(i).kind, DRAW_ENTRY_TEXT);
        EXPECT_EQ(Entry(i).screen, 1);
        EXPECT_EQ(Entry(i).order_in_layer, 11 + i);
    }
    EXPECT_EQ(Entry(0).texture, (int32_t)Font_Texture(&app, c.yazi_kalin));
    EXPECT_EQ(Entry(2).texture, (int32_t)Font_Texture(&app, c.yazi));
    // Centred on (100, 50) in virtual units = (240, 110) in pixels.
    EXPECT_NEAR(Entry(0).sphere_center[0], 240.0f, 2.0f);
    EXPECT_NEAR(Entry(0).sphere_center[1], 110.0f, 2.0f);
    // Wrapped at 120 units (240 pixels): the block is several lines tall and
    // hanging from the top moves it down by half its height.
    TextSize block = Font_Measure(&app, c.yazi_kalin, text, 28, 240, 1);
    EXPECT_GT(block.height, 60.0f);
    EXPECT_NEAR(Entry(1).sphere_center[1], 110.0f + block.height / 2, 2.0f);
    // Outlined texts carry the dark outline at the text's alpha; the plain one none.
    EXPECT_FLOAT_EQ(Row(0).outline_color[3], 0.5f);
    EXPECT_GT(Row(0).params[0], 0.0f);
    EXPECT_EQ(Row(2).params[0], 0.0f);
    // Unwrapped, the plain text is one long line left-aligned at x.
    EXPECT_GT(Entry(2).sphere_center[0], 240.0f + 100.0f);

    ClearList();
    Ciz_Yazi(&c, 0, "", 1, 1, 14, renk, 0, 0, 0);
    Ciz_Yazi(&c, 0, nullptr, 1, 1, 14, renk, 0, 0, 0);
    Ciz_YaziUstten(&c, 0, "", 1, 1, 14, renk, 0, 0, 0);
    Ciz_YaziHatsiz(&c, 0, nullptr, 1, 1, 14, renk, 0, 0);
    EXPECT_EQ(EntryCount(), 0);
}

TEST(TableText, FirstCharacterAndCuttingABrokenLastCharacter) {
    struct First {
        const char* text;
        const char* want;
    };
    const First firsts[] = {{"Şahin", "Ş"}, {"ali", "a"}, {"€uro", "€"}, {"😀x", "😀"}, {"", ""},
                            {"\xC5", "\xC5"}, {"\xC5" "a", "\xC5"}};  // a lead byte without its continuation
    for (const First& f : firsts) {
        char out[5] = "zzzz";
        Metin_IlkHarf(f.text, out);
        EXPECT_STREQ(out, f.want) << f.text;
    }
    char out[5] = "zzzz";
    Metin_IlkHarf(nullptr, out);
    EXPECT_STREQ(out, "");

    struct Cut {
        const char* text;
        const char* want;
    };
    const Cut cuts[] = {
        {"kuş", "kuş"},           {"ku\xC5", "ku"},        {"€", "€"},  {"\xE2\x82", ""},
        {"a\xF0\x9F\x98", "a"},   {"a😀", "a😀"},          {"", ""},     {"plain", "plain"},
    };
    for (const Cut& k : cuts) {
        char buffer[32];
        strcpy(buffer, k.text);
        Metin_Kes(buffer);
        EXPECT_STREQ(buffer, k.want) << k.text;
    }
}
