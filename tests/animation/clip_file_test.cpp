// "KST_ANIM 1" text: writing and reading back, what the reader makes of odd
// and damaged files, and text that survives a decimal-comma locale.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "animation_fixture.h"
#include "assets/asset_database.h"
#include "tests/json/decimal_comma_locale.h"

namespace {

// Curves, keys (bit for bit), events and the loop flag; the frame rate to
// the six digits it is written with.
void ExpectSameClip(const AnimationClip* a, const AnimationClip* b) {
    // The frame rate is compared through "%g" text, so 29.97 only has to match to six significant
    // digits.
    char rate_a[32], rate_b[32];
    snprintf(rate_a, sizeof rate_a, "%g", a->frame_rate);
    snprintf(rate_b, sizeof rate_b, "%g", b->frame_rate);
    EXPECT_STREQ(rate_a, rate_b);
    EXPECT_EQ(a->loop, b->loop);
    ASSERT_EQ(a->curve_count, b->curve_count);
    for (int32_t i = 0; i < a->curve_count; i++) {
        const AnimCurve& x = a->curves[i];
        const AnimCurve& y = b->curves[i];
        EXPECT_STREQ(x.path, y.path);
        EXPECT_STREQ(x.type_name, y.type_name);
        EXPECT_STREQ(x.field_name, y.field_name);
        EXPECT_EQ(x.channel, y.channel);
        EXPECT_EQ(AnimCurve_IsSprite(&x), AnimCurve_IsSprite(&y));
        ASSERT_EQ(x.key_count, y.key_count);
        // memcmp rather than ==, so -0.0 must come back with its sign, and NaN bits can match.
        for (int32_t k = 0; k < x.key_count; k++)
            EXPECT_EQ(memcmp(&x.keys[k], &y.keys[k], sizeof(AnimKey)), 0) << "curve " << i << " key " << k;
    }
    ASSERT_EQ(a->event_count, b->event_count);
    for (int32_t i = 0; i < a->event_count; i++) {
        const AnimEvent& x = a->events[i];
        const AnimEvent& y = b->events[i];
        EXPECT_EQ(memcmp(&x.time, &y.time, sizeof x.time), 0);
        EXPECT_STREQ(x.function, y.function);
        EXPECT_EQ(x.argument_mode, y.argument_mode);
        EXPECT_EQ(memcmp(&x.float_parameter, &y.float_parameter, sizeof(float)), 0);
        EXPECT_EQ(x.int_parameter, y.int_parameter);
        EXPECT_STREQ(x.string_parameter, y.string_parameter);
    }
}

// The text helpers Text, FromText and WriteAsset come from AnimationTest.
class ClipFileTest : public AnimationTest {
protected:
    // A clip with awkward numbers, every tangent mode, both curve kinds,
    // quoted names and events at equal times.
    int32_t RichClip() {
        int32_t clip = AnimationClip_Create(&app);
        AnimationClip* c = AnimationClip_Get(&app, clip);
        c->frame_rate = 29.97f;
        c->loop = 0;
        // The quotes and slash in the path make the writer escape them.
        int32_t x = AnimationClip_AddCurve(&app, clip, "Kol/El \"sol\"", "Transform", "position", 0, ANIM_CURVE_FLOAT);
        const float times[] = {0.1f, 1.0f / 3, 0.7f, 2.5f};
        // Each value only survives if the writer prints enough digits: the sign of -0.0, the tiny
        // 1e-30, and a large number with a fractional part.
        const float values[] = {-0.0f, 1e-30f, 123456.789f, 3.14159274f};
        for (int i = 0; i < 4; i++) AnimationClip_SetKey(&app, clip, x, times[i], values[i]);
        c = AnimationClip_Get(&app, clip);
        // Tangents and modes are set by hand on the clip's own keys, and the Changed call after
        // them records the edits as a change.
        c->curves[x].keys[1].in_mode = ANIM_TANGENT_FREE;
        c->curves[x].keys[1].out_mode = ANIM_TANGENT_FREE;
        c->curves[x].keys[1].in_tangent = 0.3f;
        c->curves[x].keys[1].out_tangent = -7.77f;
        c->curves[x].keys[1].broken = 1;
        c->curves[x].keys[2].in_mode = ANIM_TANGENT_LINEAR;
        c->curves[x].keys[3].out_mode = ANIM_TANGENT_CONSTANT;
        AnimationClip_Changed(&app, clip);
        int32_t s = AnimationClip_AddCurve(&app, clip, "", "SpriteRenderer", "sprite", 0, ANIM_CURVE_SPRITE);
        // The second sprite key uses sprite 0, which the writer prints as "none".
        AnimationClip_SetSpriteKey(&app, clip, s, 0, int32_t(Sprite_Square(&app)));
        AnimationClip_SetSpriteKey(&app, clip, s, 0.5f, 0);
        AnimationClip_AddCurve(&app, clip, "bos", "Entity", "active", 0, ANIM_CURVE_FLOAT);
        // The backslash in the function name and the quotes in the string parameter must both be
        // escaped on write. Argument mode 5 must come back as the same number.
        int32_t e = AnimationClip_AddEvent(&app, clip, 1.25f, "Ses\\Cal");
        c = AnimationClip_Get(&app, clip);
        c->events[e].argument_mode = 5;
        c->events[e].float_parameter = 0.1f;
        c->events[e].int_parameter = -3;
        snprintf(c->events[e].string_parameter, sizeof c->events[e].string_parameter, "%s", "\"adim\"");
        // Two events with the same time check that their order holds through writing and reading.
        AnimationClip_AddEvent(&app, clip, 0.5f, "Bir");
        AnimationClip_AddEvent(&app, clip, 0.5f, "Iki");
        return clip;
    }

    // The round trip writes the text, requires that it holds no comma, reads it into a new clip
    // and compares the two. It then checks that writing the copy gives the same text again.
    void ExpectRoundTrip() {
        int32_t clip = RichClip();
        std::string text = Text(clip);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find(','), std::string::npos) << text;
        int32_t again = FromText(text);
        ExpectSameClip(AnimationClip_Get(&app, clip), AnimationClip_Get(&app, again));
        EXPECT_EQ(Text(again), text);
    }
};

TEST_F(ClipFileTest, WriteThenReadGivesTheSameClip) { ExpectRoundTrip(); }

TEST_F(ClipFileTest, WriteThenReadUnderADecimalCommaLocale) {
    // The test is skipped when no decimal-comma locale can be set. The C numeric locale is put
    // back afterwards so later tests parse normally.
    if (!UseDecimalCommaLocale()) GTEST_SKIP() << "no decimal-comma locale";
    ExpectRoundTrip();
    setlocale(LC_NUMERIC, "C");
}

TEST_F(ClipFileTest, WrittenLayout) {
    int32_t clip = AnimationClip_Create(&app);
    int32_t c = AnimationClip_AddCurve(&app, clip, "a", "Transform", "scale", 1, 0);
    AnimationClip_SetKey(&app, clip, c, 0.5f, 2);
    int32_t s = AnimationClip_AddCurve(&app, clip, "", "SpriteRenderer", "sprite", 0, ANIM_CURVE_SPRITE);
    AnimationClip_SetSpriteKey(&app, clip, s, 0, 0);
    AnimationClip_AddEvent(&app, clip, 1, "F");
    // A float key writes its time, its value and five more numbers. A sprite key writes its time
    // and a quoted sprite name, "none" for 0. An event writes time, function, three numbers and
    // the quoted string parameter.
    EXPECT_EQ(Text(clip),
              "KST_ANIM 1\nframe_rate 60\nloop 1\n"
              "curve \"a\" \"Transform\" \"scale\" 1 float\n  key 0.5 2 0 0 0 0 0\nend_curve\n"
              "curve \"\" \"SpriteRenderer\" \"sprite\" 0 sprite\n  key 0 \"none\"\nend_curve\n"
              "event 1 \"F\" 0 0 0 \"\"\n");
}

TEST_F(ClipFileTest, ReaderDefaultsAndOddLines) {
    // A frame rate of 0 or below falls back to 60. "loop" with no number reads as 0, and lines
    // left out keep the defaults 60 and 1.
    int32_t clip = FromText("KST_ANIM 1\nframe_rate 0\n");
    EXPECT_EQ(AnimationClip_Get(&app, clip)->frame_rate, 60);
    clip = FromText("KST_ANIM 1\nframe_rate -5\nloop\n");
    EXPECT_EQ(AnimationClip_Get(&app, clip)->frame_rate, 60);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->loop, 0);
    clip = FromText("KST_ANIM 1\n");
    EXPECT_EQ(AnimationClip_Get(&app, clip)->frame_rate, 60);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->loop, 1);

    clip = FromText(
        "KST_ANIM 1\n"
        "key 5 5 0 0 0 0 0\n"                         // before any curve: ignored
        "curve \"\" \"T\" \"f\" 0 wobble\n"           // an unknown kind word is a float curve
        "  key 2 20 0 0 0 0 0\n"
        "  key 0 0 0 0 9 -1 0\n"                      // modes out of range become automatic
        "  key 1 1 0 0 0 0 0\n"
        "end_curve\n"
        "key 9 9 0 0 0 0 0\n"                         // after end_curve: ignored
        "unknown words are skipped\n"
        "curve \"\" \"S\" \"sprite\" 0 sprite\n"
        "  key 0 \"square\"\n"
        "  key 1 none\n"
        "  key 2\n");
    const AnimationClip* c = AnimationClip_Get(&app, clip);
    ASSERT_EQ(c->curve_count, 2);
    const AnimCurve& f = c->curves[0];
    EXPECT_FALSE(AnimCurve_IsSprite(&f));
    ASSERT_EQ(f.key_count, 3);
    // Keys are sorted by time after reading, and the key read with modes 9 and -1 has both modes
    // at 0.
    EXPECT_EQ(f.keys[0].time, 0);
    EXPECT_EQ(f.keys[0].in_mode, 0);
    EXPECT_EQ(f.keys[0].out_mode, 0);
    EXPECT_EQ(f.keys[2].time, 2);
    // Tangents follow the sorted order: key 1 lies between 0 and 20, slope clamped to 3 x 1.
    EXPECT_FLOAT_EQ(f.keys[1].out_tangent, 3);
    const AnimCurve& s = c->curves[1];
    ASSERT_EQ(s.key_count, 3);
    // "square" reads back as the square sprite, while "none" and a missing name both give 0.
    // Sprite keys get a constant in-mode. Sprite 0 is written back as "none".
    EXPECT_EQ(s.keys[0].sprite, int32_t(Sprite_Square(&app)));
    EXPECT_EQ(s.keys[1].sprite, 0);
    EXPECT_EQ(s.keys[2].sprite, 0);
    EXPECT_EQ(s.keys[0].in_mode, ANIM_TANGENT_CONSTANT);
    EXPECT_NE(Text(clip).find("  key 1 \"none\"\n"), std::string::npos);
}

TEST_F(ClipFileTest, DamagedTextNeverCrashes) {
    std::string many = "KST_ANIM 1\ncurve \"\" \"T\" \"f\" 0 float\n";
    // 300000 keys are written with falling times, from 300000 down to 1.
    for (int i = 300000; i > 0; i--) many += "key " + std::to_string(i) + " 1\n";
    const std::string long_name(5000, 'n');
    // Each case holds the value FromText should return, then the curve count, the first curve's
    // key count and the event count.
    struct DamagedCase {
        std::string text;
        int result;
        int32_t curves, keys, events;
    };
    const DamagedCase cases[] = {
        {"", 0, 0, 0, 0},
        {"curve \"\" \"T\" \"f\" 0 float\nkey 1 1\n", 0, 0, 0, 0},
        {"KST_MASK 1\ncurve \"\" \"T\" \"f\" 0 float\n", 0, 0, 0, 0},
        {"KST_ANIM 1\ncurve \"unterminated\nkey 1 1\nevent 1 \"open", 1, 1, 1, 1},
        {"KST_ANIM 1\ncurve \"\" \"T\" \"f\" 0 float\nkey 1e300 -1e300 1e39 nan 1 1 1\nkey nan inf -inf 0\n", 1, 1, 2, 0},
        {"KST_ANIM 1\nevent nan \"a\" 99999999999 1e99 -99999999999 \"b\"\nevent 1 \"c\"\nevent -inf\n", 1, 0, 0, 3},
        {"KST_ANIM 1\ncurve \"" + long_name + "\" \"" + long_name + "\" " + long_name + " 0 float\nevent 0 \"" +
             long_name + "\" 0 0 0 " + long_name + "\n",
         1, 1, 0, 1},
        {many, 1, 1, 300000, 0},
    };
    for (const DamagedCase& d : cases) {
        int32_t clip = AnimationClip_Create(&app);
        EXPECT_EQ(AnimationClip_FromText(&app, clip, d.text.c_str()), d.result) << d.text.substr(0, 60);
        const AnimationClip* c = AnimationClip_Get(&app, clip);
        EXPECT_EQ(c->curve_count, d.curves);
        EXPECT_EQ(c->curve_count ? c->curves[0].key_count : 0, d.keys);
        EXPECT_EQ(c->event_count, d.events);
        // Whatever was read writes out and reads back the same.
        int32_t again = FromText(Text(clip));
        c = AnimationClip_Get(&app, clip);  // the table may have moved
        ExpectSameClip(c, AnimationClip_Get(&app, again));
        // Length and SpriteAt only have to run without crashing on whatever was read; their
        // results are not checked.
        AnimationClip_Length(&app, clip);
        for (int32_t i = 0; i < c->curve_count; i++) AnimCurve_SpriteAt(&c->curves[i], 1);
    }
    // Texts over the field sizes are cut to them.
    int32_t clip = AnimationClip_Create(&app);
    AnimationClip_FromText(&app, clip, cases[6].text.c_str());
    const AnimationClip* c = AnimationClip_Get(&app, clip);
    // Paths keep 127 characters, type, field and function names 47, and string parameters 31.
    EXPECT_EQ(strlen(c->curves[0].path), 127u);
    EXPECT_EQ(strlen(c->curves[0].type_name), 47u);
    EXPECT_EQ(strlen(c->curves[0].field_name), 47u);
    EXPECT_EQ(strlen(c->events[0].function), 47u);
    EXPECT_EQ(strlen(c->events[0].string_parameter), 31u);
    // The 300000 keys came in falling order and were sorted.
    clip = FromText(many);
    c = AnimationClip_Get(&app, clip);
    // After sorting, the first key is at time 1 and the last at 300000.
    EXPECT_EQ(c->curves[0].keys[0].time, 1);
    EXPECT_EQ(c->curves[0].keys[299999].time, 300000);
}

TEST_F(ClipFileTest, FromTextKeepsPathAndLoadedAndCountsARevision) {
    WriteAsset("Assets/a.kstanim", "KST_ANIM 1\nloop 0\n");
    // Load sets the clip's path and its loaded flag.
    int32_t clip = AnimationClip_Load(&app, "Assets/a.kstanim");
    int32_t revision = AnimationClip_Get(&app, clip)->revision;
    // A wrong header returns 0 yet still counts one revision, and keeps the path and the loaded
    // flag.
    EXPECT_EQ(AnimationClip_FromText(&app, clip, "KST_CONTROLLER 1\n"), 0);
    EXPECT_STREQ(AnimationClip_Path(&app, clip), "Assets/a.kstanim");
    EXPECT_EQ(AnimationClip_Get(&app, clip)->loaded, 1);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->revision, revision + 1);
    // Null text and clip 0 return 0 without counting a revision.
    EXPECT_EQ(AnimationClip_FromText(&app, clip, nullptr), 0);
    EXPECT_EQ(AnimationClip_FromText(&app, 0, "KST_ANIM 1\n"), 0);
    EXPECT_EQ(AnimationClip_Get(&app, clip)->revision, revision + 1);
    // ToText gives null for clip 0 and for a handle that names no clip.
    EXPECT_EQ(AnimationClip_ToText(&app, 0), nullptr);
    EXPECT_EQ(AnimationClip_ToText(&app, 999), nullptr);
}

}  // namespace
