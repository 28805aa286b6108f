/*
 * Checks the ".meta" format from both ends: Meta_ReadText turns header-gated lines into a Meta,
 * keeping the default for any line it refuses and reading on, and Meta_Format writes a Meta back
 * as text that must read back and format to the same bytes. Meta_Write and Meta_Read carry the
 * record through the project's files, and Meta_NewGuid makes identifiers that Meta_IsGuid accepts.
 * ReadMeta pairs every parse with Meta_Free.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "asset_test_support.h"
#include "assets/asset_database.h"
#include "assets/meta/meta.h"
#include "tests/common/atomic_save.h"

using namespace asset_test;

namespace {

// Frees the record in its destructor even after a failed read, when it still holds defaults, as
// WrongHeaderIsIgnoredWhole checks; the length is passed explicitly, so embedded NUL bytes reach
// the reader.
struct ReadMeta {
    Meta meta;
    int ok;
    explicit ReadMeta(const std::string& text) { ok = Meta_ReadText(text.data(), int64_t(text.size()), &meta); }
    ~ReadMeta() { Meta_Free(&meta); }
};

const char* kGuid = "0123456789abcdef0123456789abcdef";

}  // namespace

TEST(Meta, HeaderOnlyGivesDefaults) {
    ReadMeta m("KST_META 1\n");
    EXPECT_EQ(m.ok, 1);
    EXPECT_STREQ(m.meta.guid, "");
    EXPECT_EQ(m.meta.pixels_per_unit, 100.0f);
    EXPECT_EQ(m.meta.pivot[0], 0.5f);
    EXPECT_EQ(m.meta.psd_mosaic, 1);
    EXPECT_EQ(m.meta.psd_padding, 4);
    EXPECT_EQ(m.meta.psd_layer_group, 1);
    EXPECT_EQ(m.meta.font_size, 64);
    EXPECT_EQ(m.meta.mipmaps, 1);
}

// Any header but the exact one (another version, a longer word, no header at all, or empty text)
// makes the read return 0 and skip the valid line after it, so pixels_per_unit stays 100.
TEST(Meta, WrongHeaderIsIgnoredWhole) {
    for (const char* text : {"KST_META 2\npixels_per_unit 5\n", "KST_METAX 1\npixels_per_unit 5\n",
                             "pixels_per_unit 5\n", ""}) {
        ReadMeta m(text);
        EXPECT_EQ(m.ok, 0) << text;
        EXPECT_EQ(m.meta.pixels_per_unit, 100.0f) << text;
    }
}

TEST(Meta, ValuesOutOfRangeFallBack) {
    ReadMeta m(
        "KST_META 1\r\n"
        "pixels_per_unit 0\r\n"
        "font_size 300\n"
        "font_scale 8\n"
        "font_native_size 2\n"
        "psd_padding 100\n"
        "filter point\n"
        "sprite_mode multiple\n"
        "audio_load_type streaming_later\n"
        "mipmaps 0\n");
    ASSERT_EQ(m.ok, 1);
    // pixels_per_unit 0, font_size 300, font_scale 8 and psd_padding 100 are out of range, so each
    // keeps its default of 100, 64, 1 and 4 rather than being clamped; the "\r\n" endings above
    // did not stop the read.
    EXPECT_EQ(m.meta.pixels_per_unit, 100.0f);
    EXPECT_EQ(m.meta.font_size, 64);
    EXPECT_EQ(m.meta.font_scale, 1.0f);
    EXPECT_EQ(m.meta.font_native_size, 0.0f);
    EXPECT_EQ(m.meta.psd_padding, 4);
    EXPECT_EQ(m.meta.filter, 1);
    EXPECT_EQ(m.meta.sprite_mode, 1);
    EXPECT_EQ(m.meta.audio_load_type, 1);
    EXPECT_EQ(m.meta.mipmaps, 0);
    // 0 is accepted and the later 600 is refused, so a refused line leaves the earlier value in
    // place.
    ReadMeta zero("KST_META 1\nfont_native_size 0\nfont_native_size 600\n");
    EXPECT_EQ(zero.meta.font_native_size, 0.0f);
}

// Upper-case letters, 31 or 33 digits, or a non-hex letter each leave guid empty instead of
// storing part of the word.
TEST(Meta, GuidMustBeThirtyTwoLowerCaseHexDigits) {
    struct Case {
        std::string word;
        bool kept;
    } cases[] = {
        {kGuid, true},
        {"0123456789ABCDEF0123456789abcdef", false},
        {"0123456789abcdef0123456789abcde", false},
        {"0123456789abcdef0123456789abcdef0", false},
        {"0123456789abcdeg0123456789abcdef", false},
    };
    for (const Case& c : cases) {
        ReadMeta m("KST_META 1\nguid " + c.word + "\n");
        EXPECT_STREQ(m.meta.guid, c.kept ? c.word.c_str() : "") << c.word;
    }
}

// A slice needs six numbers, with borders then 0, or ten; the eight-number line, the empty name
// and the "x" are dropped, leaving "six" and "ten". Only the outline "short" survives, with the
// four points it lists rather than the five it declares.
TEST(Meta, SlicesOutlinesAndSecondaryTexturesKeepTheirForms) {
    std::string text = "KST_META 1\n"
                       "slice \"eight\" 1 2 3 4 5 6 7 8\n"
                       "slice \"six\" 1 2 3 4 0.25 0.75\n"
                       "slice \"ten\" 1 2 3 4 5 6 7 8 9 10\n"
                       "slice \"\" 1 2 3 4 5 6\n"
                       "slice \"bad\" 1 2 3 4 5 x\n"
                       "physics_outline \"short\" 5 0 0 1 0 1 1 0 1\n"
                       "physics_outline \"two\" 3 0 0 1 1\n"
                       "physics_outline \"huge\" 5000 0 0 1 0 1 1\n";
    // Nine named entries followed by an unnamed one: eight are kept, ending at _T7.
    for (int i = 0; i < 9; i++) text += "secondary_texture \"_T" + std::to_string(i) + "\" Assets/t.png\n";
    text += "secondary_texture \"\" Assets/empty.png\n";
    ReadMeta m(text);
    ASSERT_EQ(m.meta.slice_count, 2);
    EXPECT_STREQ(m.meta.slices[0].name, "six");
    EXPECT_EQ(m.meta.slices[0].pivot_y, 0.75f);
    EXPECT_EQ(m.meta.slices[0].border[3], 0.0f);
    EXPECT_STREQ(m.meta.slices[1].name, "ten");
    EXPECT_EQ(m.meta.slices[1].border[3], 10.0f);
    ASSERT_EQ(m.meta.outline_count, 1);
    EXPECT_STREQ(m.meta.outlines[0].name, "short");
    EXPECT_EQ(m.meta.outlines[0].point_count, 4);
    ASSERT_EQ(m.meta.secondary_count, 8);
    EXPECT_STREQ(m.meta.secondary[7].name, "_T7");
}

// Each line before the last is malformed, and the final pixels_per_unit 32 shows the reader keeps
// going. A pivot or border short of its numbers is ignored, and the empty bone name, the
// 34-character secondary name and the word "zero" are refused.
TEST(Meta, GarbageLinesAreSkipped) {
    std::string text = "KST_META 1\n\n   \nwhatever 1 2\npivot 0.1\npivot 0.1 0.2\nborder 1 2 3\n"
                       "skin_vertices \"s\" 4194304 1 2\n"  // a count the line cannot hold
                       "skin_indices \"s\" -1 1\n"
                       "skin_weights \"s\" 1 70000 1 0 0 0 0 0 0\n"
                       "character_bone \"\" -1 0 0 0 0\n"
                       "secondary_texture \"0123456789012345678901234567890123\" Assets/x.png\n"
                       "psd_mosaic zero\n";
    // The length 12 keeps the leading NUL inside the string, so the raw-byte line reaches the
    // reader.
    text += std::string("\0\x01\xff garbage\n", 12);
    text += "pixels_per_unit 32\n";
    ReadMeta m(text);
    ASSERT_EQ(m.ok, 1);
    EXPECT_EQ(m.meta.pivot[0], 0.1f);
    EXPECT_EQ(m.meta.pivot[1], 0.2f);
    EXPECT_EQ(m.meta.border[0], 0.0f);
    EXPECT_EQ(m.meta.pixels_per_unit, 32.0f);
    EXPECT_EQ(m.meta.psd_mosaic, 1);
    EXPECT_EQ(m.meta.character_bone_count, 0);
    EXPECT_EQ(m.meta.secondary_count, 0);
    ASSERT_EQ(m.meta.skin_count, 1);  // the weights line named it
    EXPECT_EQ(m.meta.skins[0].vertex_count, 0);
    ASSERT_EQ(m.meta.skins[0].weight_count, 1);
    EXPECT_EQ(m.meta.skins[0].weights[0].bones[0], 0);  // 70000 is stored as 0
}

// Formats a hand-built record, reads it back and formats again; the two texts must match, and the
// inexact float, the skin's bone and its empty but present influences must come back.
TEST(Meta, WrittenRecordReadsBackTheSame) {
    Meta meta;
    Meta_Default(&meta);
    memcpy(meta.guid, kGuid, 33);
    meta.pixels_per_unit = 64;
    meta.sprite_mode = 1;
    meta.border[2] = 3;
    meta.font_native_size = 48;
    meta.audio_load_type = 1;
    meta.slice_capacity = meta.slice_count = 1;
    meta.slices = static_cast<MetaSlice*>(calloc(1, sizeof(MetaSlice)));
    snprintf(meta.slices[0].name, 64, "head");
    meta.slices[0].width = 0.1f;  // not exact in binary: %.9g must keep it
    meta.slices[0].border[1] = 2;
    // The skin SkinOf gives for "body" is filled in place; the read-back skin_count of 1 shows it
    // is written out.
    MetaSkin* skin = SkinOf(&meta, "body");
    skin->vertex_count = 1;
    skin->vertices = static_cast<float*>(malloc(sizeof(float) * 2));
    skin->vertices[0] = 1.5f, skin->vertices[1] = -2;
    skin->bone_count = 1;
    skin->bones = static_cast<MetaBone*>(calloc(1, sizeof(MetaBone)));
    snprintf(skin->bones[0].name, 64, "root");
    skin->bones[0].parent = -1;
    skin->bones[0].rotation = 90;
    skin->has_influences = 1;  // empty but present
    meta.secondary_count = 1;
    snprintf(meta.secondary[0].name, 32, "normal");
    snprintf(meta.secondary[0].reference, 300, "guid:%s", kGuid);

    int64_t length = 0;
    char* text = Meta_Format(&meta, &length);
    ASSERT_NE(text, nullptr);
    std::string written(text, size_t(length));
    free(text);
    EXPECT_EQ(written.find("mipmaps"), std::string::npos);
    // rfind at position 0 matches only a prefix: the text must open with the header and then the
    // guid line.
    EXPECT_EQ(written.rfind("KST_META 1\nguid 0123456789abcdef0123456789abcdef\n", 0), 0u);

    ReadMeta back(written);
    ASSERT_EQ(back.ok, 1);
    int64_t again_length = 0;
    char* again = Meta_Format(&back.meta, &again_length);
    EXPECT_EQ(std::string(again, size_t(again_length)), written);
    free(again);
    EXPECT_EQ(back.meta.slices[0].width, 0.1f);
    ASSERT_EQ(back.meta.skin_count, 1);
    EXPECT_EQ(back.meta.skins[0].has_influences, 1);
    EXPECT_EQ(back.meta.skins[0].bones[0].rotation, 90.0f);
    Meta_Free(&meta);
}

// Whatever the reader keeps, the writer writes so that it reads back the
// same: a carriage return never ends up inside a value (the corpus file was
// found by fuzzing).
TEST(Meta, CarriageReturnsSurviveWriteReadWrite) {
    // Carriage returns sit after values, at the end without a newline, inside a quoted name and a
    // reference, and doubled after lines.
    const std::string texts[] = {
        ReadFile(Test_SourcePath("/fuzz/assets/corpus/fuzz_meta_reader/secondary_reference_ends_in_cr.meta")),
        "KST_META 1\nsecondary_texture \"_MaskTex\" Assets/m.png\r\r\r\n",
        "KST_META 1\nsecondary_texture \"_MaskTex\" Assets/m.png\r",
        "KST_META 1\nsecondary_texture \"_Mask\rTex\" Assets/a\rb.png\nslice \"a\r\" 1 2 3 4 0 0 0 0 0 0\r\r\n",
        "KST_META 1\r\r\npixels_per_unit 32\r\r\nfilter point\r\r\n",
    };
    for (const std::string& text : texts) {
        ReadMeta first(text);
        ASSERT_EQ(first.ok, 1) << text;
        int64_t length = 0;
        char* written = Meta_Format(&first.meta, &length);
        ASSERT_NE(written, nullptr);
        ReadMeta second(std::string(written, size_t(length)));
        int64_t again_length = 0;
        char* again = Meta_Format(&second.meta, &again_length);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(std::string(written, size_t(length)), std::string(again, size_t(again_length))) << text;
        for (int32_t i = 0; i < first.meta.secondary_count; i++)
            EXPECT_EQ(strchr(first.meta.secondary[i].reference, '\r'), nullptr) << text;
        free(written);
        free(again);
    }
    ReadMeta found(texts[0]);
    ASSERT_EQ(found.meta.secondary_count, 1);
    EXPECT_STREQ(found.meta.secondary[0].reference, "Assets/n.png");
    // Doubled carriage returns still let "filter point" through.
    EXPECT_EQ(ReadMeta(texts[4]).meta.filter, 1);
}

// After a successful write no temporary file is left in Assets and the record reads back; a write
// into a missing folder fails without creating it.
TEST(Meta, WriteGoesThroughATemporaryFile) {
    AssetFixture f("metawrite");
    Meta meta;
    Meta_Default(&meta);
    memcpy(meta.guid, kGuid, 33);
    ASSERT_EQ(Meta_Write(&f.app, "Assets/a.png", &meta), 1);
    EXPECT_EQ(Test_TemporaryFiles(f.Full("Assets")), 0);
    Meta read;
    ASSERT_EQ(Meta_Read(&f.app, "Assets/a.png", &read), 1);
    EXPECT_STREQ(read.guid, kGuid);
    Meta_Free(&read);
    // A folder that does not exist: the write fails and leaves nothing behind.
    EXPECT_EQ(Meta_Write(&f.app, "Assets/missing/a.png", &meta), 0);
    EXPECT_FALSE(Exists(f.Full("Assets/missing")));
    EXPECT_EQ(Meta_Write(nullptr, "Assets/a.png", &meta), 0);
}

// All 1000 identifiers must pass Meta_IsGuid and the set must keep all 1000, so none repeats.
TEST(Meta, NewGuidsAreWellFormedAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; i++) {
        char guid[33];
        Meta_NewGuid(guid);
        ASSERT_EQ(Meta_IsGuid(guid), 1) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}
