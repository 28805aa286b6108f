// Feedback lists: the store's handles and revisions, and the text form with
// its round trip and its behaviour on damaged text.

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "tests/feedback/feedback_fixture.h"
#include "timeline/tween/ease.h"

namespace {

// Returns the writer's text as a string and frees the heap buffer it hands back; a null result
// fails the expectation and gives an empty string, so the caller can still compare.
std::string ToText(App* app, uint32_t handle) {
    char* text = FeedbackList_ToText(app, handle);
    EXPECT_NE(text, nullptr);
    std::string s = text ? text : "";
    free(text);
    return s;
}

// Gives room for the largest list the store keeps, then shrinks the vector to the count
// FeedbackList_Get returns, so size() is the item count.
std::vector<FeedbackItem> Items(App* app, uint32_t handle) {
    std::vector<FeedbackItem> items(FEEDBACK_MAX_ITEMS);
    items.resize(size_t(FeedbackList_Get(app, handle, items.data(), FEEDBACK_MAX_ITEMS)));
    return items;
}

// Compares field by field with exact float equality, so a round trip must give back the same
// values. Label and text are compared as C strings, so bytes after the terminator never count.
void ExpectSame(const FeedbackItem& a, const FeedbackItem& b) {
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.yoyo, b.yoyo);
    EXPECT_EQ(a.relative, b.relative);
    EXPECT_EQ(a.target, b.target);
    EXPECT_EQ(a.delay, b.delay);
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.chance, b.chance);
    EXPECT_EQ(a.ease, b.ease);
    EXPECT_EQ(a.amount, b.amount);
    for (int i = 0; i < 3; i++) EXPECT_EQ(a.vector[i], b.vector[i]);
    for (int i = 0; i < 4; i++) EXPECT_EQ(a.color[i], b.color[i]);
    EXPECT_EQ(a.vibrato, b.vibrato);
    EXPECT_EQ(a.elasticity, b.elasticity);
    EXPECT_EQ(a.count, b.count);
    for (int i = 0; i < 2; i++) EXPECT_EQ(a.range1[i], b.range1[i]);
    for (int i = 0; i < 2; i++) EXPECT_EQ(a.range2[i], b.range2[i]);
    EXPECT_EQ(a.clip, b.clip);
    EXPECT_EQ(a.prefab, b.prefab);
    EXPECT_STREQ(a.label, b.label);
    EXPECT_STREQ(a.text, b.text);
}

// The 28 words of one default Move To item, as the writer writes them.
std::string MoveToWords(App* app) {
    // Builds a one-item list of a default Move To, writes it, and frees it at once, so the helper
    // leaves no list in the store.
    FeedbackItem it;
    Feedback_Default(&it, FEEDBACK_MOVE_TO);
    const uint32_t one = FeedbackList_Create(app, &it, 1);
    std::string text = ToText(app, one);
    FeedbackList_Free(app, one);
    // Drops the header and keeps the 28 words with their leading space, so tests can append them
    // after any header.
    return text.substr(strlen("feedbacks 1 1"));
}

}  // namespace

// Each case pairs a header with whether it gives a list. Version 1 is accepted with or without the
// keyword and with or without a count. Version 2, a negative count, a missing version, empty text
// and version 0 are refused.
TEST_F(FeedbackTest, HeadersGiveAnEmptyListOrNothing) {
    const struct {
        const char* text;
        bool list;
    } cases[] = {
        {"feedbacks 1 0", true}, {"1 0", true},   {"feedbacks 1", true},      {"  1\n", true},
        {"feedbacks 2 0", false}, {"feedbacks 2", false}, {"feedbacks 1 -1", false}, {"feedbacks", false},
        {"", false},               {"0 0", false},
    };
    for (const auto& c : cases) {
        const uint32_t handle = FeedbackList_FromText(&app, c.text);
        EXPECT_EQ(handle != 0, c.list) << c.text;
        // Counting handle 0 also gives 0, so this holds for refused and accepted headers alike.
        EXPECT_EQ(FeedbackList_Count(&app, handle), 0) << c.text;
    }
    // Null text and a null app both give handle 0.
    EXPECT_EQ(FeedbackList_FromText(&app, nullptr), 0u);
    EXPECT_EQ(FeedbackList_FromText(nullptr, "feedbacks 1 0"), 0u);
}

TEST_F(FeedbackTest, FortyItemsKeepTheFirstThirtyTwo) {
    const std::string words = MoveToWords(&app);
    std::string text = "feedbacks 1 40";
    // The header announces 40 items and 40 follow, but the store keeps only the first 32.
    for (int i = 0; i < 40; i++) text += words;
    const uint32_t handle = FeedbackList_FromText(&app, text.c_str());
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(FeedbackList_Count(&app, handle), 32);
    // A huge count reads what is there.
    text = "feedbacks 1 99999999999" + words + words;
    EXPECT_EQ(FeedbackList_Count(&app, FeedbackList_FromText(&app, text.c_str())), 2);
}

TEST_F(FeedbackTest, UnknownKeywordIsADisabledScalePunchThatKeepsItsWords) {
    const std::string words = MoveToWords(&app);
    // The word order matches the assertions below: type, enabled, yoyo, relative, target, delay,
    // duration, chance, ease, amount, three vector values, four colour values, vibrato,
    // elasticity, count, two range1 values, two range2 values, clip, prefab, label, text.
    const std::string unknown =
        " Wobble 1 1 0 3 0.25 2 0.5 NoSuchEase 7 1 2 3 0.1 0.2 0.3 0.4 12 0.5 4 5 6 7 8 \"none\" \"none\" \"etiket\" \"Vur\"";
    // A default Move To follows the unknown item. Only if the reader took exactly 28 words for the
    // unknown one does the second item match a fresh default.
    const uint32_t handle = FeedbackList_FromText(&app, ("feedbacks 1 2" + unknown + words).c_str());
    const std::vector<FeedbackItem> items = Items(&app, handle);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, FEEDBACK_SCALE_PUNCH);
    EXPECT_EQ(items[0].enabled, 0);
    EXPECT_EQ(items[0].yoyo, 1);
    EXPECT_EQ(items[0].target, 3);
    EXPECT_FLOAT_EQ(items[0].delay, 0.25f);
    EXPECT_EQ(items[0].ease, EASE_OUT_QUAD) << "an unknown ease name is OutQuad";
    EXPECT_FLOAT_EQ(items[0].amount, 7);
    EXPECT_FLOAT_EQ(items[0].vector[2], 3);
    EXPECT_EQ(items[0].vibrato, 12);
    EXPECT_EQ(items[0].count, 4);
    EXPECT_FLOAT_EQ(items[0].range2[1], 8);
    EXPECT_STREQ(items[0].label, "etiket");
    EXPECT_STREQ(items[0].text, "Vur");
    FeedbackItem move;
    Feedback_Default(&move, FEEDBACK_MOVE_TO);
    ExpectSame(items[1], move);
}

TEST_F(FeedbackTest, EveryTypeReadsBackAsWritten) {
    std::vector<FeedbackItem> items;
    for (int32_t type = 0; type < FEEDBACK_TYPE_COUNT; type++) {
        FeedbackItem it;
        Feedback_Default(&it, type);
        // Multiples of a third have no short decimal form. The tiny negative and near-maximum
        // values test the writer's precision at both ends of the float range.
        it.delay = 1.0f / 3.0f * float(type);
        it.amount += 0.1f;
        it.vector[1] = -1e-7f;
        it.color[2] = 3.4e38f;
        it.ease = type % EASE_COUNT;
        // Type 0 gets target -1, so a negative target is written and read too.
        it.target = type - 1;
        snprintf(it.label, sizeof it.label, "%s", Feedback_TypeName(type));
        items.push_back(it);
    }
    // Nine significant digits carry every float exactly; text with a quote and a newline survives.
    snprintf(items[19].text, sizeof items[19].text, "Skor: \"{0}\"\nson \\ satir");
    // The list holds 25 items, so the size check below passes only if there are exactly that many
    // types; items[19] falls inside it.
    const uint32_t first = FeedbackList_Create(&app, items.data(), 25);
    const std::string text = ToText(&app, first);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
    const std::vector<FeedbackItem> back = Items(&app, FeedbackList_FromText(&app, text.c_str()));
    ASSERT_EQ(back.size(), items.size());
    for (size_t i = 0; i < items.size(); i++) ExpectSame(back[i], items[i]);
}

TEST_F(FeedbackTest, AnOutOfRangeTypeKeepsTheLaterWordsInPlace) {
    // The store takes any type; the writer must still keep every item's 28 words.
    FeedbackItem items[3];
    Feedback_Default(&items[0], FEEDBACK_SOUND);
    Feedback_Default(&items[1], FEEDBACK_MOVE_TO);
    items[1].type = 99;
    items[1].delay = 0.5f;
    Feedback_Default(&items[2], FEEDBACK_TEXT_COUNT);
    snprintf(items[2].text, sizeof items[2].text, "{0} puan");
    const std::string text = ToText(&app, FeedbackList_Create(&app, items, 3));
    // The writer must give the unnamed type its own word, so that the later words, up to the 0.5
    // delay, keep their places.
    EXPECT_NE(text.find(" \"\" 1 0 1 -1 0.5"), std::string::npos) << text;
    const std::vector<FeedbackItem> back = Items(&app, FeedbackList_FromText(&app, text.c_str()));
    ASSERT_EQ(back.size(), 3u);
    ExpectSame(back[0], items[0]);
    // Reading back turns the out-of-range type into a disabled Scale Punch, the same as an unknown
    // keyword, while its other words still land in their fields.
    EXPECT_EQ(back[1].type, FEEDBACK_SCALE_PUNCH);
    EXPECT_EQ(back[1].enabled, 0);
    EXPECT_FLOAT_EQ(back[1].delay, 0.5f);
    ExpectSame(back[2], items[2]);
}

TEST_F(FeedbackTest, ClipsAndPrefabsTravelAsAssetPaths) {
    // A short silent sound made here.
    const std::string wav = std::string("RIFF") + std::string("\x28\0\0\0", 4) + "WAVEfmt " +
                            std::string("\x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0", 20) + "data" +
                            std::string("\x04\0\0\0\0\0\0\0", 8);
    // The file goes into the scratch asset folder, so AudioClip_Load can find it by its asset
    // path.
    std::filesystem::create_directories(root / "Assets/Sounds");
    std::ofstream(root / "Assets/Sounds/Tik.wav", std::ios::binary) << wav;
    FeedbackItem items[2];
    Feedback_Default(&items[0], FEEDBACK_SOUND);
    items[0].clip = AudioClip_Load(&app, "Assets/Sounds/Tik.wav");
    ASSERT_NE(items[0].clip, 0);
    Feedback_Default(&items[1], FEEDBACK_SPAWN_PREFAB);
    items[1].prefab = Prefab_Load(&app, "Assets/Prefabs/Popup.prefab");
    ASSERT_NE(items[1].prefab, 0);
    const std::string text = ToText(&app, FeedbackList_Create(&app, items, 2));
    // The sound item's clip is written as its asset path and its empty prefab as "none".
    EXPECT_NE(text.find("\"Assets/Sounds/Tik.wav\" \"none\""), std::string::npos) << text;
    const std::vector<FeedbackItem> back = Items(&app, FeedbackList_FromText(&app, text.c_str()));
    ASSERT_EQ(back.size(), 2u);
    ExpectSame(back[0], items[0]);
    ExpectSame(back[1], items[1]);
    // A clip made in memory has no path: written as "none", read as no clip.
    const float samples[4] = {};
    items[0].clip = AudioClip_Create(&app, samples, 4, 1, 48000);
    // Write and read a one-item list in a single chain. The clip word comes back as no clip, while
    // everything else is left to ExpectSame elsewhere.
    EXPECT_EQ(Items(&app, FeedbackList_FromText(&app, ToText(&app, FeedbackList_Create(&app, items, 1)).c_str()))[0].clip, 0);
}

TEST_F(FeedbackTest, DamagedTextNeverCrashesAndKeepsCompleteItems) {
    const std::string words = MoveToWords(&app);
    const std::string two = "feedbacks 1 3" + words + words;
    const std::string long_word(5000, 'x');
    const struct {
        std::string text;
        int32_t items;
    } cases[] = {
        {two, 2},                                          // the third item is missing
        {two + words.substr(0, words.size() / 2), 2},      // cut inside the third
        {"feedbacks 1 1" + words.substr(0, words.rfind('"')), 1},  // last quote missing: ends at the end
        {"feedbacks 1 1" + words.substr(0, words.size() - 1) + "\\", 1},  // a backslash at the very end
        {"feedbacks 1 1 " + long_word + words.substr(words.find(' ', 1)), 1},
        {"feedbacks 1 1 MoveTo " + long_word + " 1e999 nan", 0},
        {"feedbacks 1 2 \"" + long_word, 0},
        {"feedbacks \"1\" \"1\"" + words, 1},
    };
    for (const auto& c : cases) {
        const uint32_t handle = FeedbackList_FromText(&app, c.text.c_str());
        ASSERT_NE(handle, 0u) << c.text.substr(0, 80);
        EXPECT_EQ(FeedbackList_Count(&app, handle), c.items) << c.text.substr(0, 80);
    }
    // Overflowing and non-numbers: huge values saturate, "nan" reads as a word that is no number.
    std::string numbers = words;
    // Finds the default delay 0 and the duration as written with nine significant digits; this
    // 14-character piece is then swapped for an overflow and a non-number.
    const size_t delay = numbers.find(" 0 0.300000012");
    ASSERT_NE(delay, std::string::npos) << numbers;
    numbers.replace(delay, 14, " 1e999 nan");
    const std::vector<FeedbackItem> back = Items(&app, FeedbackList_FromText(&app, ("feedbacks 1 1" + numbers).c_str()));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(std::isfinite(back[0].delay));
    EXPECT_GT(back[0].delay, 1e38f);
    // A word that is not a number leaves the field at 0, and the item still counts as complete.
    EXPECT_EQ(back[0].duration, 0);
}

TEST_F(FeedbackTest, TheStoreReusesFreedHandlesWithNewerRevisions) {
    FeedbackItem items[40];
    for (FeedbackItem& it : items) {
        Feedback_Default(&it, FEEDBACK_FADE);
        // The label has no terminator. The store cuts it to one byte less than the label's size,
        // which gives the strlen of 63 below.
        memset(it.label, 'a', sizeof it.label);  // no terminator: the store adds it
    }
    const uint32_t a = FeedbackList_Create(&app, items, 40);
    const uint32_t b = FeedbackList_Create(&app, items, 2);
    EXPECT_EQ(FeedbackList_Count(&app, a), 32);
    EXPECT_EQ(strlen(Items(&app, a)[0].label), 63u);
    const uint64_t newest = FeedbackList_Revision(&app, b);
    // Each new list gets a higher revision than the ones before it.
    EXPECT_GT(newest, FeedbackList_Revision(&app, a));
    FeedbackList_Free(&app, a);
    EXPECT_EQ(FeedbackList_Count(&app, a), 0);
    // A freed handle reports count 0 and revision 0, and Set refuses it.
    EXPECT_EQ(FeedbackList_Revision(&app, a), 0u);
    EXPECT_EQ(FeedbackList_Set(&app, a, items, 1), 0) << "a freed list takes no items";
    // The next create reuses the freed handle but gives it a revision above every earlier one.
    EXPECT_EQ(FeedbackList_Create(&app, items, 1), a);
    EXPECT_GT(FeedbackList_Revision(&app, a), newest);
    EXPECT_EQ(FeedbackList_Set(&app, b, items, 5), 1);
    EXPECT_EQ(FeedbackList_Count(&app, b), 5);
    // With a null buffer and capacity 0, Get still returns the full count.
    EXPECT_EQ(FeedbackList_Get(&app, b, nullptr, 0), 5);
    FeedbackItem two[2];
    // Get copies at most the given capacity and returns how many it copied.
    EXPECT_EQ(FeedbackList_Get(&app, b, two, 2), 2);
    // Clones: 0 stays 0, an unknown handle gives a new empty list.
    EXPECT_EQ(FeedbackList_Clone(&app, 0), 0u);
    const uint32_t empty = FeedbackList_Clone(&app, 999);
    EXPECT_NE(empty, 0u);
    EXPECT_EQ(FeedbackList_Count(&app, empty), 0);
    const uint32_t copy = FeedbackList_Clone(&app, b);
    EXPECT_EQ(FeedbackList_Count(&app, copy), 5);
    // Freeing a handle the store never issued must return without crashing.
    FeedbackList_Free(&app, 12345);
    // An unknown handle writes as an empty list.
    EXPECT_EQ(ToText(&app, 777), "feedbacks 1 0");
}
