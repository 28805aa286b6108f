// The profile text: effect and parameter lines, override stars, the writer,
// and text that must be skipped line by line.
#include <cmath>
#include <cstring>

#include "tests/post_processing/post_fixture.h"

namespace {

using ProfileText = PostTest;

// One text covers every line kind. An effect line sets present and active from its number, a
// parameter line sets its value, and a trailing star sets that parameter's bit in the overrides
// mask. Lines for an unknown effect are skipped, as are parameters named under the wrong effect.
TEST_F(ProfileText, EffectLinesSetPresenceParameterLinesSetValuesAndStars) {
    VolumeStack s = Parse(
        "KST_VOLUME_PROFILE 1\n"
        "effect Bloom 0\n"
        "Bloom.intensity 2 *\n"
        "Bloom.threshold 0.5\n"
        "Bloom.high_quality_filtering 7 *\n"
        "Bloom.tint 1 0.5 0.25 1 *\n"
        "ColorAdjustments.saturation -20 *\n"  // no effect line: stored, not present
        "Bloom.saturation 50 *\n"              // another effect's parameter
        "Sparkle.intensity 3 *\n"              // unknown effect
        "effect Sparkle 1\n");
    EXPECT_EQ(s.bloom.header.present, 1);
    EXPECT_EQ(s.bloom.header.active, 0);
    EXPECT_EQ(s.bloom.intensity, 2.0f);
    EXPECT_EQ(s.bloom.threshold, 0.5f);
    // The flag line's 7 is stored as 1.
    EXPECT_EQ(s.bloom.high_quality_filtering, 1);
    EXPECT_EQ(s.bloom.tint[2], 0.25f);
    // Bits 1, 3 and 5 come from the three starred Bloom lines. The unstarred threshold sets its
    // value but no bit.
    EXPECT_EQ(s.bloom.header.overrides, (1u << 1) | (1u << 3) | (1u << 5));
    EXPECT_EQ(s.color_adjustments.saturation, -20.0f);
    EXPECT_EQ(s.color_adjustments.header.present, 0);
    // A parameter line alone sets the value and the bit; present needs an effect line.
    EXPECT_EQ(s.color_adjustments.header.overrides, 1u << 4);

    char text[2048];
    ASSERT_EQ(VolumeProfile_ToText(&app, &s, text, sizeof text), 1);
    // The writer skips effects that are not present, so ColorAdjustments is left out even though
    // it has an override bit.
    EXPECT_EQ(strstr(text, "ColorAdjustments"), nullptr);
    EXPECT_NE(strstr(text, "effect Bloom 0\n"), nullptr);
    EXPECT_NE(strstr(text, "Bloom.intensity 2 *\n"), nullptr);
    EXPECT_NE(strstr(text, "Bloom.threshold 0.5\n"), nullptr);
}

// Lines that must not parse set nothing; the lines around them still count.
TEST_F(ProfileText, MalformedValuesSetNoBit) {
    // Holds the line under test and what Vignette's center x and override bits must be afterwards;
    // 0.5 is the default center x.
    struct Case {
        const char* line;
        float center_x;  // Vignette.center x after the line
        uint32_t bits;   // Vignette overrides
    } cases[] = {
        {"Vignette.center 0.25 0.75 *", 0.25f, 1u << 1},
        {"Vignette.center 0.25 *", 0.5f, 0},  // one number: not a value
        {"Vignette.center *", 0.5f, 0},
        {"Vignette.center nan 1 *", 0.5f, 0},
        {"Vignette.center inf 1 *", 0.5f, 0},
        {"Vignette.center 0.25 0.75 *\r", 0.25f, 1u << 1},
        {"  Vignette.center 0.25 0.75   *  ", 0.25f, 1u << 1},
        {"Vignette.center\t0.25\t0.75\t*", 0.25f, 1u << 1},
        {"Vignette.centerx 0.25 0.75 *", 0.5f, 0},
        {"vignette.center 0.25 0.75 *", 0.5f, 0},
        {"Vignette. 0.25 0.75 *", 0.5f, 0},
        {".center 0.25 0.75 *", 0.5f, 0},
    };
    // Each line sits between the Vignette effect line and a starred intensity line, so a bad line
    // must not disturb its neighbours.
    for (const Case& c : cases) {
        VolumeStack s = Parse(std::string("KST_VOLUME_PROFILE 1\neffect Vignette 1\n") + c.line +
                              "\nVignette.intensity 0.5 *\n");
        EXPECT_EQ(s.vignette.center[0], c.center_x) << c.line;
        // Masking out bit 2, which the following intensity line sets, leaves only what the tested
        // line set.
        EXPECT_EQ(s.vignette.header.overrides & ~(1u << 2), c.bits) << c.line;
        EXPECT_EQ(s.vignette.intensity, 0.5f) << c.line;  // the next line still applies
    }
}

// Lines that must be skipped whole: binary garbage, a 200-character effect name, a count too large
// to read, an effect line with no number, an out-of-range iteration count, and quoted paths that
// are too long, unterminated or empty. The intensity line is cut before its star, so it sets the
// value but no bit.
TEST_F(ProfileText, GarbageLongLinesAndQuotedValuesAreSkipped) {
    std::string long_name(200, 'B');
    std::string long_path(450, 'p');
    std::string text = "KST_VOLUME_PROFILE 1\n"
                       "\x01\xff garbage \"\n"
                       "effect " + long_name + " 1\n"
                       "effect Bloom 99999999999999999999\n"
                       "effect Bloom\n"
                       "effect Bloom 1\n"
                       "Bloom.max_iterations 99999999999 *\n"
                       "Bloom.dirt_texture \"" + long_path + "\" *\n"
                       "Bloom.dirt_texture \"unterminated *\n"
                       "Bloom.dirt_texture \"\" *\n"
                       "Bloom.intensity 3" + std::string(600, ' ') + "*\n"  // the star lies past the cut
                       + long_name + "." + long_name + " 1 *\n"
                       "Bloom.clamp 5 *";  // no final line break
    VolumeStack s = Parse(text);
    EXPECT_EQ(s.bloom.header.present, 1);
    EXPECT_EQ(s.bloom.header.active, 1);
    // The out-of-range line leaves max_iterations at its default of 6.
    EXPECT_EQ(s.bloom.max_iterations, 6);
    EXPECT_EQ(s.bloom.dirt_texture, 0u);
    EXPECT_EQ(s.bloom.intensity, 3.0f);
    EXPECT_EQ(s.bloom.clamp, 5.0f);
    // Only the last line sets a bit, bit 4 for clamp. So a text that ends without a line break
    // still reads its final line.
    EXPECT_EQ(s.bloom.header.overrides, 1u << 4);
}

// The texts refused are: null, empty, a shortened header, a lowercase header, and a header with a
// leading space. The stack is left as it was, so refusal comes before anything in it is written.
TEST_F(ProfileText, RefusedTexts) {
    VolumeStack s = DefaultStack();
    s.bloom.intensity = 7.0f;
    for (const char* text : {(const char*)nullptr, "", "KST_VOLUME_PROFIL", "kst_volume_profile 1\n", " KST_VOLUME_PROFILE 1"})
        EXPECT_EQ(VolumeProfile_FromText(&app, &s, text), 0) << (text ? text : "null");
    EXPECT_EQ(s.bloom.intensity, 7.0f);  // untouched
    // Without an App the text is still read, but a texture reference cannot resolve and stays 0.
    EXPECT_EQ(VolumeProfile_FromText(nullptr, &s, "KST_VOLUME_PROFILE 1\nBloom.dirt_texture \"Assets/Textures/dirt.png\"\n"), 1);
    EXPECT_EQ(s.bloom.dirt_texture, 0u);
}

// References resolve through the asset database. A quoted path loads the texture or material, and
// none gives 0 but still sets its bit. A path leaving Assets is refused.
TEST_F(ProfileText, TexturesAndMaterialsByReference) {
    VolumeStack s = Parse(
        "KST_VOLUME_PROFILE 1\n"
        "effect Bloom 1\n"
        "Bloom.dirt_texture \"Assets/Textures/dirt.png\" *\n"
        "effect FilmGrain 1\n"
        "FilmGrain.texture none *\n"
        "effect FullScreenPass 1\n"
        "FullScreenPass.material_2 \"Assets/Materials/invert.mat\" *\n"
        "FullScreenPass.material_3 \"Assets/../../outside.mat\" *\n");
    EXPECT_EQ(s.bloom.dirt_texture, Texture_Load(&app, "Assets/Textures/dirt.png"));
    EXPECT_NE(s.bloom.dirt_texture, 0u);
    EXPECT_EQ(s.bloom.header.overrides, 1u << 8);
    EXPECT_EQ(s.film_grain.texture, 0u);
    EXPECT_EQ(s.film_grain.header.overrides, 1u << 3);
    int32_t material = Material_Load(&app, "Assets/Materials/invert.mat");
    ASSERT_NE(material, 0);
    // material_N names count from 1, so material_2 fills slots[1].
    EXPECT_EQ(s.full_screen_pass.slots[1].material, material);
    EXPECT_EQ(s.full_screen_pass.slots[2].material, 0);  // refused by the asset gate

    // The material is written by its GUID and read back as the same one.
    char text[4096];
    ASSERT_EQ(VolumeProfile_ToText(&app, &s, text, sizeof text), 1);
    // Materials are written by their asset GUID, not their path, while the dirt texture keeps its
    // path.
    EXPECT_NE(strstr(text, "FullScreenPass.material_2 \"guid:0123456789abcdef0123456789abcdef\" *\n"), nullptr)
        << text;
    EXPECT_NE(strstr(text, "Bloom.dirt_texture \"Assets/Textures/dirt.png\" *\n"), nullptr);
    // Reading the written text resolves both forms back to the same handles.
    VolumeStack back = Parse(text);
    EXPECT_EQ(back.full_screen_pass.slots[1].material, material);
    EXPECT_EQ(back.bloom.dirt_texture, s.bloom.dirt_texture);
    // Without an App references are written as none.
    ASSERT_EQ(VolumeProfile_ToText(nullptr, &s, text, sizeof text), 1);
    EXPECT_NE(strstr(text, "Bloom.dirt_texture none *\n"), nullptr);
}

// Compares raw bytes, so every field, nested arrays included, must match exactly.
bool SameStack(const VolumeStack& a, const VolumeStack& b) { return memcmp(&a, &b, sizeof a) == 0; }

// The effect table drives the fill, so a new effect or parameter is covered without changing the
// test.
TEST_F(ProfileText, WriteThenReadGivesTheSameStack) {
    // Every effect present with values off their defaults, alternate overrides.
    VolumeStack s = DefaultStack();
    for (int e = 0; e < VolumeEffect_Count(); e++) {
        const VolumeEffect* effect = VolumeEffect_At(e);
        VolumeEffectHeader* h = VolumeStack_Header(&s, effect);
        h->present = 1;
        // Active alternates by effect, and bit i is set when e + i is odd: effect 0 gets bits 1,
        // 3, 5 and so on, effect 1 gets bits 0, 2, 4.
        h->active = uint8_t(e % 2);
        for (int i = 0; i < effect->param_count; i++) {
            const VolumeParam* p = &effect->params[i];
            if ((e + i) % 2) h->overrides |= 1u << i;
            void* v = VolumeStack_Value(&s, effect, p);
            int floats = VolumeParam_FloatCount(p->type);
            // Floats get 0.1(e + 1) + k/3, which differs per component: effect 2's third float is
            // 0.3 + 0.667, about 0.967.
            for (int k = 0; k < floats; k++) static_cast<float*>(v)[k] = 0.1f * float(e + 1) + float(k) / 3.0f;
            // Ints get e − 5, so the early effects store negative numbers.
            if (p->type == VOLUME_PARAM_INT) *static_cast<int32_t*>(v) = e - 5;
            if (p->type == VOLUME_PARAM_FLAG) *static_cast<uint8_t*>(v) = 1;
        }
    }
    // The buffer has the size the writer names for a whole profile, so every line fits.
    char text[VOLUME_PROFILE_TEXT_BYTES];
    ASSERT_EQ(VolumeProfile_ToText(&app, &s, text, sizeof text), 1);
    EXPECT_TRUE(SameStack(Parse(text), s)) << text;

    // A cut text reports 0 and ends on a whole line.
    char small[100];
    // 100 bytes cannot hold the text. The writer reports 0 but leaves a prefix that ends on a line
    // break, never half a line.
    EXPECT_EQ(VolumeProfile_ToText(&app, &s, small, sizeof small), 0);
    EXPECT_EQ(small[strlen(small) - 1], '\n');

    VolumeStack empty = DefaultStack();
    ASSERT_EQ(VolumeProfile_ToText(&app, &empty, text, sizeof text), 1);
    // A stack with nothing present writes only the header line, and that reads back as the
    // defaults.
    EXPECT_STREQ(text, "KST_VOLUME_PROFILE 1\n");
    EXPECT_TRUE(SameStack(Parse(text), empty));
}

// There are fourteen effects, at indices 0 to 13. Out-of-range indices give null, and name lookup
// is case-sensitive and accepts null.
TEST(VolumeEffects, TableLookups) {
    EXPECT_EQ(VolumeEffect_Count(), 14);
    EXPECT_EQ(VolumeEffect_At(-1), nullptr);
    EXPECT_EQ(VolumeEffect_At(14), nullptr);
    EXPECT_STREQ(VolumeEffect_At(13)->name, "FullScreenPass");
    EXPECT_EQ(VolumeEffect_Find("Bloom"), VolumeEffect_At(VOLUME_BLOOM));
    EXPECT_EQ(VolumeEffect_Find("bloom"), nullptr);
    EXPECT_EQ(VolumeEffect_Find(nullptr), nullptr);
    const VolumeEffect* grain = VolumeEffect_At(VOLUME_FILM_GRAIN);
    // Option lists are part of the table: film grain's first parameter has 11 named options.
    EXPECT_EQ(grain->params[0].option_count, 11);
    EXPECT_STREQ(grain->params[0].options[2], "Medium 1");
    EXPECT_STREQ(VolumeEffect_At(VOLUME_FULL_SCREEN_PASS)->params[1].options[1], "After Final Pass");
    VolumeStack s = DefaultStack();
    // Some defaults are not zero: the channel mixer has 100 on the diagonal and 0 off it, split
    // toning's shadows alpha is 1, and slot 4 of FullScreenPass injects at 1.
    EXPECT_EQ(s.bloom.clamp, 65472.0f);
    EXPECT_EQ(s.channel_mixer.mix[1][1], 100.0f);
    EXPECT_EQ(s.channel_mixer.mix[1][0], 0.0f);
    EXPECT_EQ(s.full_screen_pass.slots[3].injection, 1);
    EXPECT_EQ(s.split_toning.shadows[3], 1.0f);
}

}  // namespace
