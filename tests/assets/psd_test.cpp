/*
 * Tests reading PSD and PSB documents and importing them as textures. Psd_Read turns bytes into a
 * PsdDocument whose layers hold RGBA pixels with opacity and masks applied, cut to the canvas, and
 * Psd_Import either packs the visible layers into a padded mosaic with one slice each or flattens
 * them onto the canvas. The asset database reaches both through Texture_Load and Sprite_Load.
 * Inputs mostly come from BuildPsd with a PsdSpec, so a test can replace bytes at known offsets,
 * and Doc and Imported pair each call with its free. Failures are checked for their exact message
 * and an empty result, and memory growth is checked with getrusage.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asset_test_support.h"
#include "assets/asset_database.h"
#include "assets/asset_database_record.h"
#include "assets/meta/meta.h"
#include "assets/psd/psd.h"
#include "tests/common/allocation_failures.h"

using namespace asset_test;

namespace {

// Reads the bytes from a copy of exactly their size and keeps the message; Psd_Free runs in the
// destructor after failed reads too, which FailuresGiveTheirMessages relies on when it checks that
// a refused file leaves no layers.
struct Doc {
    PsdDocument doc;
    int ok;
    std::string message;
    explicit Doc(const std::string& bytes) {
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());  // no slack for the sanitizer to miss
        char text[160];
        ok = Psd_Read(exact.data(), int64_t(exact.size()), &doc, text, sizeof text);
        message = text;
    }
    ~Doc() { Psd_Free(&doc); }
    const PsdLayer& Layer(int i) const { return doc.layers[i]; }
};

// Runs Psd_Import on a read document: mosaic 1 packs layers as slices and 0 flattens them, hidden
// 1 also takes hidden layers (three slices instead of two in HiddenGroupsAndFlattening), and
// padding is the gap kept around packed layers.
struct Imported {
    PsdImport result;
    int ok;
    Imported(const PsdDocument& doc, int mosaic, int hidden, int padding) {
        ok = Psd_Import(&doc, mosaic, hidden, padding, &result);
    }
    ~Imported() { Psd_FreeImport(&result); }
    // Pixels are 4 bytes each with rows result.width apart; the offset is built in size_t, so the
    // far corner (14999, 14999) of the 15000-pixel canvas is reached without int arithmetic.
    const uint8_t* Pixel(int x, int y) const { return result.pixels + (size_t(y) * result.width + x) * 4; }
};

// Only the size is set; depth, layers and merged data keep PsdSpec's defaults until a test changes
// them.
PsdSpec Canvas(int width, int height) {
    PsdSpec spec;
    spec.width = width;
    spec.height = height;
    return spec;
}

// Runs "convert -version" through the shell and takes exit status 0 to mean ImageMagick is
// present.
bool HaveConvert() { return system("convert -version > /dev/null 2>&1") == 0; }

}  // namespace

// SolidLayer's four numbers are top, left, bottom and right, so "Kutu" covers rows 5 to 14 and
// columns 7 to 16, a 10 x 10 layer. With padding 4 its pixels run from (4, 4) to (13, 13), the
// columns just outside it, 3 and 14, stay transparent, and document_x and document_y keep where it
// sat on the canvas.
TEST(Psd, PaddingFourPacksOneLayerAsThePartSays) {
    PsdSpec spec = Canvas(40, 30);
    spec.layers = {SolidLayer("Kutu", 5, 7, 15, 17, 10, 20, 30, 255)};
    Doc d(BuildPsd(spec));
    ASSERT_EQ(d.ok, 1) << d.message;
    Imported m(d.doc, 1, 0, 4);
    ASSERT_EQ(m.ok, 1);
    EXPECT_EQ(m.result.width, 32);
    EXPECT_EQ(m.result.height, 18);
    ASSERT_EQ(m.result.slice_count, 1);
    const PsdSlice& s = m.result.slices[0];
    EXPECT_STREQ(s.name, "Kutu");
    EXPECT_EQ(s.x, 4.0f);
    EXPECT_EQ(s.y, 4.0f);
    EXPECT_EQ(s.width, 10.0f);
    EXPECT_EQ(s.document_x, 7);
    EXPECT_EQ(s.document_y, 5);
    EXPECT_EQ(m.Pixel(4, 4)[0], 10);
    EXPECT_EQ(m.Pixel(13, 13)[3], 255);
    EXPECT_EQ(m.Pixel(3, 4)[3], 0);
    EXPECT_EQ(m.Pixel(14, 4)[3], 0);
}

TEST(Psd, OpacityNamesAndTrimming) {
    PsdSpec spec = Canvas(20, 10);
    PsdLayerSpec half = SolidLayer("A", 0, 0, 2, 2, 0, 0, 0, 255);
    // Opacity 128 scales each alpha by 128/255 with rounding: an alpha of 255 gives 128, and one
    // of 100 gives (100 * 32640 + 32512) / 65025 = 50.
    half.opacity = 128;
    half.channels[0] = RawChannel(-1, {255, 100, 0, 255});
    PsdLayerSpec fill = SolidLayer("A", 0, 4, 1, 5, 0, 0, 0, 255);
    fill.fill_opacity = 128;
    PsdLayerSpec unnamed = SolidLayer("", 3, 0, 6, 3, 0, 0, 0, 0);
    unnamed.channels[0] = RawChannel(-1, {0, 0, 0, 0, 9, 0, 0, 0, 0});  // one visible pixel
    // "Disari" spans columns 17 to 22 and rows 8 to 11 of a 20 x 10 canvas, so cutting keeps
    // columns 17 to 19 and rows 8 to 9: 3 x 2.
    PsdLayerSpec outside = SolidLayer("Disari", 8, 17, 12, 23, 1, 2, 3, 255);
    PsdLayerSpec unicode = SolidLayer("ascii", 0, 10, 1, 11, 0, 0, 0, 255);
    // The unicode name is the one the reader keeps, over the plain one.
    unicode.unicode_name = "Uzun Ad";
    spec.layers = {half, fill, unnamed, outside, unicode};
    Doc d(BuildPsd(spec));
    ASSERT_EQ(d.ok, 1) << d.message;
    ASSERT_EQ(d.doc.layer_count, 5);
    const uint8_t* p = d.Layer(0).pixels;
    EXPECT_EQ(p[3], 128);                       // (255 * 32640 + 32512) / 65025
    EXPECT_EQ(p[7], (100 * 32640 + 32512) / 65025);
    EXPECT_EQ(d.Layer(0).opacity, 128);
    EXPECT_EQ(d.Layer(1).pixels[3], 128);       // fill opacity works the same way
    EXPECT_EQ(d.Layer(3).x, 17);                // cut to the canvas
    EXPECT_EQ(d.Layer(3).width, 3);
    EXPECT_EQ(d.Layer(3).height, 2);
    EXPECT_STREQ(d.Layer(4).name, "Uzun Ad");

    Imported m(d.doc, 1, 0, 0);
    ASSERT_EQ(m.ok, 1);
    ASSERT_EQ(m.result.slice_count, 5);
    EXPECT_STREQ(m.result.slices[0].name, "A");
    // A repeated name gets "_1" appended, and an empty name becomes "Layer".
    EXPECT_STREQ(m.result.slices[1].name, "A_1");
    EXPECT_STREQ(m.result.slices[2].name, "Layer");
    EXPECT_EQ(m.result.slices[2].width, 1.0f);  // trimmed to its one pixel
    // The single visible pixel sits at (1, 1) in a layer whose top-left is (0, 3), so its document
    // position is (1, 4).
    EXPECT_EQ(m.result.slices[2].document_x, 1);
    EXPECT_EQ(m.result.slices[2].document_y, 4);
    EXPECT_STREQ(m.result.slices[3].name, "Disari");
    EXPECT_EQ(m.result.slices[3].width, 3.0f);
    EXPECT_EQ(m.result.slices[3].height, 2.0f);
}

TEST(Psd, HiddenGroupsAndFlattening) {
    PsdSpec spec = Canvas(4, 1);
    // The end marker (section 3) comes before the group's layer and the group record (section 1)
    // after it; the reader drops the marker and gives "Ic" the group at index 1 as parent.
    PsdLayerSpec end_marker = SolidLayer("</Grup>", 0, 0, 0, 0, 0, 0, 0, 0);
    end_marker.section = 3;
    PsdLayerSpec inner = SolidLayer("Ic", 0, 0, 1, 1, 0, 255, 0, 255);
    PsdLayerSpec group = SolidLayer("Grup", 0, 0, 0, 0, 0, 0, 0, 0);
    group.section = 1;
    group.flags = 2;  // hidden
    PsdLayerSpec red = SolidLayer("Kirmizi", 0, 1, 1, 3, 255, 0, 0, 255);
    PsdLayerSpec blue = SolidLayer("Mavi", 0, 2, 1, 4, 0, 0, 255, 128);
    PsdLayerSpec adjust = SolidLayer("Seviyeler", 0, 0, 1, 4, 9, 9, 9, 255);
    // An adjustment layer keeps its record but gets no pixels, and the document message counts it.
    adjust.adjustment = true;
    spec.layers = {end_marker, inner, group, red, blue, adjust};
    Doc d(BuildPsd(spec));
    ASSERT_EQ(d.ok, 1) << d.message;
    ASSERT_EQ(d.doc.layer_count, 5);  // the end marker is dropped
    EXPECT_EQ(d.Layer(0).parent, 1);
    // Ic's own hidden flag is clear, yet visible is 0 because its group is hidden.
    EXPECT_EQ(d.Layer(0).hidden, 0);
    EXPECT_EQ(d.Layer(0).visible, 0);
    EXPECT_EQ(d.Layer(1).kind, PSD_LAYER_GROUP);
    EXPECT_EQ(d.Layer(4).kind, PSD_LAYER_ADJUSTMENT);
    EXPECT_EQ(d.Layer(4).pixels, nullptr);
    EXPECT_STREQ(d.doc.message, "1 ayar / dolgu katmani atlandi (pikselleri yok)");
    char path[128];
    // Psd_LayerPath joins the group name and the layer name with "/".
    Psd_LayerPath(&d.doc, 0, path, sizeof path);
    EXPECT_STREQ(path, "Grup/Ic");

    Imported visible_only(d.doc, 1, 0, 0);
    ASSERT_EQ(visible_only.result.slice_count, 2);
    EXPECT_STREQ(visible_only.result.slices[0].name, "Kirmizi");
    Imported all(d.doc, 1, 1, 0);
    ASSERT_EQ(all.result.slice_count, 3);
    EXPECT_STREQ(all.result.slices[0].name, "Ic");

    // Mosaic 0 flattens onto the 4 x 1 canvas with no slices; even with hidden layers allowed,
    // pixel 0, where only the hidden group's "Ic" lies, stays transparent.
    Imported flat(d.doc, 0, 1, 0);
    ASSERT_EQ(flat.ok, 1);
    ASSERT_EQ(flat.result.width, 4);
    EXPECT_EQ(flat.result.slice_count, 0);
    EXPECT_EQ(flat.Pixel(0, 0)[3], 0);  // only the hidden group's layer was there
    EXPECT_EQ(flat.Pixel(1, 0)[0], 255);
    EXPECT_EQ(flat.Pixel(1, 0)[3], 255);
    const uint8_t* over = flat.Pixel(2, 0);  // half blue over opaque red
    EXPECT_EQ(over[3], 255);
    // Blue at alpha 128 over opaque red gives red 255 * 127 / 255 = 127 and blue 255 * 128 / 255 =
    // 128, within one for rounding, at full alpha.
    EXPECT_NEAR(over[0], 127, 1);
    EXPECT_NEAR(over[2], 128, 1);
    const uint8_t* alone = flat.Pixel(3, 0);  // half blue over nothing keeps its colour
    // Colours are kept unpremultiplied: the lone half-blue pixel stays 255 blue with alpha 128.
    EXPECT_EQ(alone[2], 255);
    EXPECT_EQ(alone[3], 128);
}

// One layer fully transparent and one wholly outside the 8 x 8 canvas (its pixels null) leave
// nothing to pack, so the import gives a single transparent pixel, with no slices and without the
// padding of 4.
TEST(Psd, EmptyVisibleLayersGiveOneTransparentPixel) {
    PsdSpec spec = Canvas(8, 8);
    spec.layers = {SolidLayer("Bos", 0, 0, 4, 4, 1, 1, 1, 0), SolidLayer("Disarida", 20, 20, 24, 24, 1, 1, 1, 255)};
    Doc d(BuildPsd(spec));
    ASSERT_EQ(d.ok, 1) << d.message;
    EXPECT_EQ(d.Layer(1).pixels, nullptr);
    Imported m(d.doc, 1, 0, 4);
    ASSERT_EQ(m.ok, 1);
    EXPECT_EQ(m.result.width, 1);
    EXPECT_EQ(m.result.height, 1);
    EXPECT_EQ(m.result.slice_count, 0);
    EXPECT_EQ(m.Pixel(0, 0)[3], 0);
}

// A layer hanging off the canvas's top-left corner, cut by a user mask (zero
// outside it) and a real mask (255 outside it) that both only partly cover it.
TEST(Psd, MasksOnALayerCutByTheCanvas) {
    // Appends a value as four big-endian bytes, the byte order the mask record's rectangles are
    // written in.
    auto be32 = [](std::vector<uint8_t>& out, int32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(uint32_t(v) >> shift));
    };
    const int32_t user[4] = {0, 1, 2, 6};    // top, left, bottom, right: 5 x 2
    const int32_t real[4] = {-1, -1, 2, 2};  // 3 x 3
    std::vector<uint8_t> user_plane, real_plane;
    for (int i = 0; i < 10; i++) user_plane.push_back(uint8_t(40 + i * 20));
    for (int i = 0; i < 9; i++) real_plane.push_back(uint8_t(250 - i * 25));
    // Each pass expects alpha 200 scaled first by the user mask, unless its flag 2 disables it,
    // then by the real mask; each mask's plane covers its own rectangle and gives its default
    // colour outside it.
    for (bool user_disabled : {false, true}) {
        SCOPED_TRACE(user_disabled ? "user mask disabled" : "both masks");
        PsdSpec spec = Canvas(5, 5);
        PsdLayerSpec layer = SolidLayer("Maske", -1, -2, 3, 4, 7, 8, 9, 200);
        for (int32_t v : user) be32(layer.mask, v);
        layer.mask.push_back(0);                     // default colour
        layer.mask.push_back(user_disabled ? 2 : 0);  // flags
        layer.mask.push_back(0);                     // real flags
        layer.mask.push_back(255);                   // real default colour
        for (int32_t v : real) be32(layer.mask, v);
        layer.channels.push_back(RawChannel(-2, user_plane));
        layer.channels.push_back(RawChannel(-3, real_plane));
        spec.layers = {layer};
        Doc d(BuildPsd(spec));
        ASSERT_EQ(d.ok, 1) << d.message;
        const PsdLayer& l = d.Layer(0);
        // The layer spans rows -1 to 2 and columns -2 to 3, so cutting leaves a 4 x 3 block at (0,
        // 0) whose pixel (x, y) is document pixel (x, y), as the expected values below assume.
        ASSERT_EQ(l.x, 0);
        ASSERT_EQ(l.y, 0);
        ASSERT_EQ(l.width, 4);
        ASSERT_EQ(l.height, 3);
        for (int y = 0; y < 3; y++) {
            for (int x = 0; x < 4; x++) {
                // For pixel (1, 0) with both masks: the user plane gives 40, so (200 * 40 + 127) /
                // 255 = 31; the real plane's index (0 + 1) * 3 + (1 + 1) = 5 gives 125, so (31 *
                // 125 + 127) / 255 = 15.
                uint32_t a = 200;
                if (!user_disabled) {
                    bool inside = x >= user[1] && x < user[3] && y >= user[0] && y < user[2];
                    uint32_t m = inside ? user_plane[size_t((y - user[0]) * 5 + (x - user[1]))] : 0;
                    a = (a * m + 127) / 255;
                }
                bool inside = x >= real[1] && x < real[3] && y >= real[0] && y < real[2];
                uint32_t m = inside ? real_plane[size_t((y - real[0]) * 3 + (x - real[1]))] : 255;
                a = (a * m + 127) / 255;
                const uint8_t* p = l.pixels + (y * 4 + x) * 4;
                EXPECT_EQ(p[3], a) << x << "," << y;
                EXPECT_EQ(p[0], 7);
                EXPECT_EQ(p[2], 9);
            }
        }
    }
}

// The 16-bit layer sits in an "Lr16" block; samples come down to 8 bits with rounding, so 0xFFFF
// gives 255, 0x8000 gives 128 and 257 gives 1.
TEST(Psd, SixteenBitLayersInAnLr16Block) {
    PsdSpec spec = Canvas(3, 1);
    spec.depth = 16;
    spec.layers_block = "Lr16";
    PsdLayerSpec l;
    l.name = "Derin";
    l.bottom = 1, l.right = 3;
    auto samples16 = [](std::vector<uint16_t> v) {
        std::vector<uint8_t> bytes;
        for (uint16_t s : v) bytes.push_back(uint8_t(s >> 8)), bytes.push_back(uint8_t(s));
        return bytes;
    };
    l.channels = {RawChannel(0, samples16({0xFFFF, 0x8000, 257})), RawChannel(1, samples16({0, 0, 0})),
                  RawChannel(2, samples16({0, 0, 0})), RawChannel(-1, samples16({0xFFFF, 0xFFFF, 0xFFFF}))};
    spec.layers = {l};
    Doc d(BuildPsd(spec));
    ASSERT_EQ(d.ok, 1) << d.message;
    ASSERT_EQ(d.doc.layer_count, 1);
    EXPECT_EQ(d.doc.depth, 16);
    const uint8_t* p = d.Layer(0).pixels;
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[4], 128);
    EXPECT_EQ(p[8], 1);
    EXPECT_EQ(p[3], 255);
}

TEST(Psd, MergedImageIsUsedWhenFlattened) {
    PsdSpec spec = Canvas(2, 1);
    spec.layers = {SolidLayer("L", 0, 0, 1, 2, 1, 1, 1, 255)};
    spec.merged = {{10, 11}, {20, 21}, {30, 31}};
    Doc d(BuildPsd(spec));
    ASSERT_EQ(d.ok, 1) << d.message;
    ASSERT_NE(d.doc.merged, nullptr);
    // Flattening takes the merged image rather than compositing "L"; with no alpha channel each
    // pixel is opaque, as pixel 1's (11, 21, 31, 255) shows.
    Imported flat(d.doc, 0, 0, 0);
    EXPECT_EQ(flat.Pixel(1, 0)[0], 11);
    EXPECT_EQ(flat.Pixel(1, 0)[2], 31);
    EXPECT_EQ(flat.Pixel(1, 0)[3], 255);
    // A negative layer count makes the next channel the merged alpha.
    spec.negative_count = true;
    spec.channels = 4;
    spec.merged.push_back({0, 77});
    Doc with_alpha(BuildPsd(spec));
    ASSERT_EQ(with_alpha.ok, 1);
    // Index 7 is pixel 1's alpha, taken from the fourth merged channel.
    EXPECT_EQ(with_alpha.doc.merged[7], 77);
    // A file that ends before its merged image just has none.
    spec.merged.clear();
    Doc none(BuildPsd(spec));
    EXPECT_EQ(none.ok, 1);
    EXPECT_EQ(none.doc.merged, nullptr);
}

// Merged image data that cannot fill the canvas refuses the file before the
// canvas is allocated: the corpus file of 47 bytes (a 15000 x 15000 canvas
// without channels) once made the reader fill 900 MB.
TEST(Psd, MergedDataThatCannotFillTheCanvasIsRefusedFirst) {
    const std::string found =
        ReadFile(Test_SourcePath("/fuzz/assets/corpus/fuzz_psd_importer/merged_without_channels.psd"));
    ASSERT_EQ(found.size(), 47u);
    PsdSpec spec = Canvas(2, 1);
    spec.merged = {{10, 11}, {20, 21}, {30, 31}};
    const std::string whole = BuildPsd(spec);
    // Overwrites bytes of the valid file at a header offset, keeping its length.
    auto with = [&](size_t offset, std::string replacement) {
        std::string b = whole;
        b.replace(offset, replacement.size(), replacement);
        return b;
    };
    // Row counts of a wide canvas whose rows are far too short to fill it.
    PsdSpec wide = Canvas(16000, 16000);
    std::string packed = BuildPsd(wide) + std::string("\0\1", 2);
    // One 2-byte count per row for all three channels, each claiming 2 bytes of data.
    for (int i = 0; i < 3 * 16000; i++) packed += std::string("\0\2", 2);
    packed += std::string(3 * 16000 * 2, '\0');
    const std::string cases[] = {
        found,
        whole.substr(0, whole.size() - 3),         // raw data cut short
        with(12, std::string("\0\2", 2)),          // two channels of an RGB document
        packed,
    };
    // Peak resident size may grow by under 8 MB across all four reads, so no read may touch memory
    // the size of its canvas.
    struct rusage before;
    getrusage(RUSAGE_SELF, &before);
    for (const std::string& bytes : cases) {
        Doc d(bytes);
        EXPECT_EQ(d.ok, 0);
        EXPECT_EQ(d.message, "dosya bozuk ya da yarim");
        EXPECT_EQ(d.doc.merged, nullptr);
    }
    struct rusage after;
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 8 * 1024) << "kilobytes";
    // The unedited file still reads, so each refusal comes from its edit.
    EXPECT_EQ(Doc(whole).ok, 1);
}

// A 15000 x 15000 canvas with neither layers nor a merged image (its merged
// compression is unknown, so it is left out) flattens to a transparent canvas
// without filling it: flattening once touched all 900 MB of it.
TEST(Psd, FlatteningACanvasWithoutPixelsTouchesLittle) {
    // The corpus canvas reads without a merged image; flattening must still give width 15000 and a
    // transparent far corner while peak resident size grows by under 300 MB.
    Doc d(ReadFile(Test_SourcePath("/fuzz/assets/corpus/fuzz_psd_importer/canvas_without_pixels.psd")));
    ASSERT_EQ(d.ok, 1) << d.message;
    EXPECT_EQ(d.doc.merged, nullptr);
    struct rusage before;
    getrusage(RUSAGE_SELF, &before);
    {
        Imported flat(d.doc, 0, 0, 0);
        ASSERT_EQ(flat.ok, 1);
        EXPECT_EQ(flat.result.width, 15000);
        EXPECT_EQ(flat.Pixel(14999, 14999)[3], 0);
    }
    struct rusage after;
    getrusage(RUSAGE_SELF, &after);
    // Generous for the sanitizers' own bookkeeping; far below the 900 MB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 300 * 1024) << "kilobytes";
}

// The offsets edited below are fields of the PSD header: version at 4, height at 14, width at 18,
// depth at 22 and colour mode at 24. Each case must be refused with its exact message, leaving the
// document without layers.
TEST(Psd, FailuresGiveTheirMessages) {
    PsdSpec good = Canvas(4, 4);
    good.layers = {SolidLayer("L", 0, 0, 4, 4, 1, 2, 3, 255)};
    std::string bytes = BuildPsd(good);
    auto with = [&](size_t offset, std::string replacement) {
        std::string b = bytes;
        b.replace(offset, replacement.size(), replacement);
        return b;
    };
    auto spec_with = [&](auto change) {
        PsdSpec s = good;
        change(s);
        return BuildPsd(s);
    };
    // Channel 1's data begins with its 2-byte compression code; the cases give it a single byte,
    // an unknown code 5, raw data too short, run-length counts its data cannot match, and a
    // compressed stream that does not inflate.
    struct Case {
        std::string bytes;
        std::string message;
    } cases[] = {
        {"not a psd at all, not even close", "Photoshop belgesi degil"},
        {bytes.substr(0, 25), "Photoshop belgesi degil"},
        {with(4, std::string("\0\3", 2)), "bilinmeyen surum"},
        {with(24, std::string("\0\4", 2)), "renk kipi desteklenmiyor: CMYK (RGB ya da Grayscale olmali)"},
        {with(24, std::string("\0\2", 2)), "renk kipi desteklenmiyor: Indexed (RGB ya da Grayscale olmali)"},
        {with(24, std::string("\0\x0c", 2)), "renk kipi desteklenmiyor: ? (RGB ya da Grayscale olmali)"},
        {with(22, std::string("\0\1", 2)), "bit derinligi desteklenmiyor (8 / 16 / 32)"},
        {with(18, std::string("\0\0\0\0", 4)), "tuval boyu gecersiz"},
        {with(14, std::string("\0\4\x93\xe1", 4)), "tuval boyu gecersiz"},  // 300001
        {bytes.substr(0, 60), "dosya bozuk ya da yarim"},
        {spec_with([](PsdSpec& s) { s.layers[0].channels[1].data = {0}; }), "katman pikselleri bozuk"},
        {spec_with([](PsdSpec& s) { s.layers[0].channels[1].data[1] = 5; }), "katman pikselleri bozuk"},
        {spec_with([](PsdSpec& s) { s.layers[0].channels[1].data.resize(10); }), "katman pikselleri bozuk"},
        {spec_with([](PsdSpec& s) { s.layers[0].channels[1].data = {0, 1, 0, 9}; }), "katman pikselleri bozuk"},
        {spec_with([](PsdSpec& s) { s.layers[0].channels[1].data = {0, 2, 0x78, 0x9c, 1, 2}; }),
         "katman pikselleri bozuk"},
        {spec_with([](PsdSpec& s) {
             // 57 channels in one layer record give the record message rather than a pixel
             // message.
             s.layers[0].channels.resize(57, FilledChannel(3, 16, 0));
         }),
         "katman kaydi bozuk"},
        // A huge layer rectangle whose data could never fill it: refused before any allocation.
        {spec_with([](PsdSpec& s) {
             s.layers[0].bottom = 16000, s.layers[0].right = 16000;
             s.layers[0].channels[1].data = {0, 1, 0, 0};
         }),
         "katman pikselleri bozuk"},
    };
    for (const Case& c : cases) {
        Doc d(c.bytes);
        EXPECT_EQ(d.ok, 0) << c.message;
        EXPECT_EQ(d.message, c.message);
        EXPECT_EQ(d.doc.layers, nullptr);
        EXPECT_EQ(d.doc.layer_count, 0);
    }
    // Every truncation fails or drops only the merged image; none crashes.
    for (size_t n = 26; n < bytes.size(); n++) {
        // Each prefix from 26 bytes up is read from an exact-size copy, so a read past its end
        // shows up; a refused prefix must still carry a message.
        Doc d(bytes.substr(0, n));
        if (!d.ok) { EXPECT_FALSE(d.message.empty()) << n; }
    }
    std::string bad_signature = bytes;
    // "8BIMnorm" opens a layer's blend-mode field; breaking its first byte gives the record
    // message.
    size_t at = bad_signature.find("8BIMnorm");
    ASSERT_NE(at, std::string::npos);
    bad_signature[at] = 'X';
    EXPECT_EQ(Doc(bad_signature).message, "katman kaydi bozuk");
}

// One allocation failing at a time: a read gives the whole document or fails
// with the general message and an empty document, an import the whole image
// or an empty record. The leak checker sees that a failed read frees what it made.
TEST(Psd, AllocationFailuresFailTheReadOrTheImportWhole) {
    // 8 bits: a run-length channel, a user mask, a group and a merged image;
    // 16 bits: samples converted through their own buffer.
    PsdSpec eight = Canvas(4, 3);
    PsdLayerSpec packed = SolidLayer("Paket", 0, 0, 2, 2, 10, 20, 30, 255);
    // Channel 1 is run-length (code 1) with two row counts of 2, each row one repeat run: 0xFF
    // repeats the next byte twice, giving rows 77 77 and 78 78.
    packed.channels[1] = {0, {0, 1, 0, 2, 0, 2, 0xFF, 77, 0xFF, 78}};
    for (int32_t v : {0, 0, 2, 2}) {
        for (int shift = 24; shift >= 0; shift -= 8) packed.mask.push_back(uint8_t(uint32_t(v) >> shift));
    }
    // The four zero bytes after the rectangle are the default colour, the flags and two padding
    // bytes, 20 bytes in all.
    packed.mask.push_back(0);
    packed.mask.push_back(0);
    packed.mask.push_back(0);
    packed.mask.push_back(0);
    packed.channels.push_back(RawChannel(-2, {255, 128, 64, 0}));
    PsdLayerSpec end_marker = SolidLayer("</Grup>", 0, 0, 0, 0, 0, 0, 0, 0);
    end_marker.section = 3;
    PsdLayerSpec group = SolidLayer("Grup", 0, 0, 0, 0, 0, 0, 0, 0);
    group.section = 1;
    // The end marker comes before "Ic" and the group record after it, so "Ic" is read as inside
    // "Grup".
    eight.layers = {packed, end_marker, SolidLayer("Ic", 1, 1, 3, 4, 1, 2, 3, 200), group};
    eight.merged = {std::vector<uint8_t>(12, 5), std::vector<uint8_t>(12, 6), std::vector<uint8_t>(12, 7)};
    PsdSpec sixteen = Canvas(2, 1);
    sixteen.depth = 16;
    PsdLayerSpec deep = SolidLayer("Derin", 0, 0, 1, 2, 0, 0, 0, 0);
    // Each channel of the 2 x 1 layer holds 0xFFFF and 0x8000, converted through the 16-bit
    // buffer.
    for (PsdChannel& channel : deep.channels) channel = RawChannel(channel.id, {0xFF, 0xFF, 0x80, 0x00});
    sixteen.layers = {deep};
    for (const PsdSpec& spec : {eight, sixteen}) {
        const std::string built = BuildPsd(spec);
        const std::vector<uint8_t> bytes(built.begin(), built.end());
        Doc whole(built);
        ASSERT_EQ(whole.ok, 1) << whole.message;
        ASSERT_GT(whole.doc.layer_count, 0);
        // n picks which allocation fails: fail(n) arms it and fail(-1) disarms it. reached is true
        // when the call made more than n counted allocations, so the armed one was hit; once a
        // call ends without reaching n, every allocation has had its turn and the loop stops.
        for (const AllocationFailure& kind : kAllocationFailures) {
            for (int64_t n = 0;; n++) {
                SCOPED_TRACE(std::string("read, depth ") + std::to_string(spec.depth) + ", " + kind.name + " " +
                             std::to_string(n));
                PsdDocument doc;
                char message[160];
                const int64_t before = kind.count();
                kind.fail(n);
                const int ok = Psd_Read(bytes.data(), int64_t(bytes.size()), &doc, message, sizeof message);
                kind.fail(-1);
                const bool reached = kind.count() - before > n;
                // A read that survives the failure must match the undisturbed one in layer count,
                // names, parents, sizes, pixels and whether a merged image exists.
                if (ok) {
                    ASSERT_EQ(doc.layer_count, whole.doc.layer_count);
                    for (int32_t i = 0; i < doc.layer_count; i++) {
                        const PsdLayer &got = doc.layers[i], &want = whole.Layer(i);
                        EXPECT_STREQ(got.name, want.name);
                        EXPECT_EQ(got.parent, want.parent);
                        ASSERT_EQ(got.width * got.height, want.width * want.height);
                        ASSERT_EQ(got.pixels == nullptr, want.pixels == nullptr) << i;
                        if (got.pixels) {
                            EXPECT_EQ(memcmp(got.pixels, want.pixels, size_t(got.width * got.height) * 4), 0);
                        }
                    }
                    ASSERT_EQ(doc.merged == nullptr, whole.doc.merged == nullptr);
                    if (doc.merged) {
                        EXPECT_EQ(memcmp(doc.merged, whole.doc.merged, size_t(doc.width * doc.height) * 4), 0);
                    }
                } else {
                    // A failed read gives the general message and an empty document, nothing
                    // half-built.
                    EXPECT_STREQ(message, "dosya bozuk ya da yarim");
                    EXPECT_EQ(doc.layers, nullptr);
                    EXPECT_EQ(doc.layer_count, 0);
                    EXPECT_EQ(doc.merged, nullptr);
                }
                Psd_Free(&doc);
                if (!reached) {
                    EXPECT_EQ(ok, 1);
                    // n above 1 shows the counter saw this read's allocations, so real failures
                    // were exercised.
                    EXPECT_GT(n, 1) << "a read's allocations were failed";
                    break;
                }
            }
            for (int mosaic : {0, 1}) {
                // The undisturbed import, with hidden layers and padding 2, is what each import
                // under a failed allocation must equal or else fail whole.
                Imported good(whole.doc, mosaic, 1, 2);
                ASSERT_EQ(good.ok, 1);
                for (int64_t n = 0;; n++) {
                    SCOPED_TRACE(std::string(mosaic ? "mosaic" : "flat") + ", depth " + std::to_string(spec.depth) +
                                 ", " + kind.name + " " + std::to_string(n));
                    PsdImport out;
                    const int64_t before = kind.count();
                    kind.fail(n);
                    const int ok = Psd_Import(&whole.doc, mosaic, 1, 2, &out);
                    kind.fail(-1);
                    const bool reached = kind.count() - before > n;
                    if (ok) {
                        ASSERT_EQ(out.width, good.result.width);
                        ASSERT_EQ(out.height, good.result.height);
                        EXPECT_EQ(memcmp(out.pixels, good.result.pixels, size_t(out.width * out.height) * 4), 0);
                        ASSERT_EQ(out.slice_count, good.result.slice_count);
                        for (int32_t i = 0; i < out.slice_count; i++)
                            EXPECT_STREQ(out.slices[i].name, good.result.slices[i].name);
                    } else {
                        // A failed import leaves out fully empty.
                        EXPECT_EQ(out.pixels, nullptr);
                        EXPECT_EQ(out.slices, nullptr);
                        EXPECT_EQ(out.slice_count, 0);
                        EXPECT_EQ(out.width, 0);
                    }
                    Psd_FreeImport(&out);
                    if (!reached) {
                        EXPECT_EQ(ok, 1);
                        break;
                    }
                }
            }
        }
    }
}

// Writes a two-layer file and a ".meta" with padding 1, a slice "Kafa" carrying pivot and borders,
// two character bones and two skin bones for "Govde"; a "file#layer" name then loads a layer as a
// sprite that takes pivot and borders from the slice of the same name.
TEST(Psd, FilesThroughTheImporterAndTheDatabase) {
    AssetFixture f("psdfiles");
    PsdSpec spec = Canvas(10, 10);
    spec.layers = {SolidLayer("Govde", 1, 2, 4, 6, 200, 0, 0, 255), SolidLayer("Kafa", 5, 5, 7, 7, 0, 0, 200, 255)};
    WriteFile(f.Full("Assets/char.psd"), BuildPsd(spec));
    WriteFile(f.Full("Assets/char.psd.meta"),
              "KST_META 1\nguid 11111111111111111111111111111111\npsd_padding 1\n"
              "slice \"Kafa\" 0 0 1 1 0.25 0.75 1 1 1 1\n"
              "character_bone \"kok\" -1 5 7 0 0\ncharacter_bone \"kol\" 0 1 1 0 0\n"
              "skin_bone \"Govde\" \"a\" -1 0 0 0 0\nskin_bone \"Govde\" \"b\" 0 0 0 0 0\n");
    f.Restart();
    uint32_t head = Sprite_Load(&f.app, "Assets/char.psd#Kafa");
    const Sprite* s = Sprite_Get(&f.app, head);
    ASSERT_NE(s, nullptr);
    // "Kafa" covers columns 5 and 6, so its sprite is 2 wide.
    EXPECT_EQ(s->width, 2.0f);
    EXPECT_EQ(s->pivot_x, 0.25f);  // lent by the ".meta" slice of that name
    EXPECT_EQ(s->border[0], 1.0f);
    uint32_t body = Sprite_Load(&f.app, "Assets/char.psd#Govde");
    // "Govde" spans columns 2 to 5, 4 wide.
    EXPECT_EQ(Sprite_Get(&f.app, body)->width, 4.0f);
    const TextureEntry& t = f.app.assets->textures[Texture_Load(&f.app, "Assets/char.psd")];
    ASSERT_EQ(t.skin_count, 1);
    EXPECT_STREQ(t.skins[0].bones[0].name, "kok");
    EXPECT_EQ(t.skins[0].bones[0].x, 5.0f - 2.0f);          // minus document x
    // "Govde" sits at document (2, 1) with height 3 on a 10-row canvas, so the bone at y 7 becomes
    // 7 - (10 - 1 - 3) = 1, measured from the slice's bottom.
    EXPECT_EQ(t.skins[0].bones[0].y, 7.0f - (10 - 1 - 3));  // minus (height - y - slice height)
    EXPECT_EQ(t.skins[0].bones[1].x, 1.0f);                 // children stay relative

    PsdImport result;
    PsdDocument doc;
    char message[160];
    // Psd_ImportFile reads and imports in one call and also hands back the document when given
    // one.
    ASSERT_EQ(Psd_ImportFile(f.Full("Assets/char.psd").c_str(), &result, &doc, message, sizeof message), 1);
    EXPECT_EQ(doc.layer_count, 2);
    EXPECT_EQ(result.slice_count, 2);
    Psd_FreeImport(&result);
    Psd_Free(&doc);
    // A missing file fails with its own message; the document pointer may be null when the
    // document is not wanted.
    EXPECT_EQ(Psd_ImportFile(f.Full("Assets/none.psd").c_str(), &result, nullptr, message, sizeof message), 0);
    EXPECT_STREQ(message, "dosya okunamadi");

    PsdSpec wide = Canvas(17000, 1);
    wide.layers = {SolidLayer("Genis", 0, 0, 1, 17000, 1, 1, 1, 255)};
    WriteFile(f.Full("Assets/wide.psd"), BuildPsd(wide));
    // A 17000-wide layer cannot fit the 16384 limit the message names, so the import fails.
    EXPECT_EQ(Psd_ImportFile(f.Full("Assets/wide.psd").c_str(), &result, nullptr, message, sizeof message), 0);
    EXPECT_STREQ(message, "katmanlar dokuya sigmadi (16384)");

    WriteFile(f.Full("Assets/flat.psd"), BuildPsd(spec));
    // With psd_mosaic 0 the texture is the flattened 10 x 10 canvas and has no named sprites,
    // though sprite_mode asks for multiple.
    WriteFile(f.Full("Assets/flat.psd.meta"), "KST_META 1\npsd_mosaic 0\nsprite_mode multiple\n");
    uint32_t flat = Texture_Load(&f.app, "Assets/flat.psd");
    int w = 0, h = 0;
    ASSERT_EQ(Texture_Size(&f.app, flat, &w, &h), 1);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(f.app.assets->textures[flat].named_count, 0);  // forced single
    int iw = 0, ih = 0;
    uint8_t* pixels = Image_LoadFile(f.Full("Assets/flat.psd").c_str(), &iw, &ih);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(iw, 10);
    // Image_LoadFile flattens the file too, rows top-down: pixel (3, 2) lies inside "Govde" and
    // carries its red 200.
    EXPECT_EQ(pixels[(2 * 10 + 3) * 4], 200);
    Image_Free(pixels);

    LogCapture log;
    std::string broken = BuildPsd(spec);
    // Byte 5 is the low byte of the version, so 9 makes it unknown; the load fails and logs the
    // file with the reader's message.
    broken[5] = 9;
    WriteFile(f.Full("Assets/broken.psd"), broken);
    uint32_t id = Texture_Load(&f.app, "Assets/broken.psd");
    EXPECT_EQ(Texture_Size(&f.app, id, nullptr, nullptr), 0);
    EXPECT_TRUE(log.Contains("[KST_Asset] Assets/broken.psd okunamadi: bilinmeyen surum"));
}

// Files written by another program, so the reader is not only checked against our own writer.
TEST(Psd, DocumentsWrittenByImageMagick) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    std::string dir = MakeTempDir("magick");
    struct Variant {
        const char* file;
        const char* options;
        int version;
        int depth;
    } variants[] = {
        {"eight.psd", "-depth 8", 1, 8},
        {"sixteen.psd", "-depth 16", 1, 16},
        {"raw.psd", "-depth 8 -compress None", 1, 8},
        {"large.psb", "-depth 8", 2, 8},
    };
    for (const Variant& v : variants) {
        std::string path = dir + "/" + v.file;
        // A fully transparent 20 x 10 canvas with "Kirmizi", 4 x 3 opaque red at (2, 1), and
        // "Mavi", 5 x 5 half-transparent blue at (10, 4); the ".psb" variant is version 2.
        std::string command = "convert -size 20x10 xc:'rgba(10,20,30,0)' "
                              "\\( -size 4x3 xc:red -set label Kirmizi -repage +2+1 \\) "
                              "\\( -size 5x5 xc:'rgba(0,0,255,0.5)' -set label Mavi -repage +10+4 \\) " +
                              std::string(v.options) + " '" + path + "' 2>/dev/null";
        ASSERT_EQ(system(command.c_str()), 0) << command;
        Doc d(ReadFile(path));
        ASSERT_EQ(d.ok, 1) << v.file << ": " << d.message;
        EXPECT_EQ(d.doc.version, v.version) << v.file;
        EXPECT_EQ(d.doc.depth, v.depth) << v.file;
        EXPECT_EQ(d.doc.width, 20);
        ASSERT_EQ(d.doc.layer_count, 2) << v.file;
        EXPECT_STREQ(d.Layer(0).name, "Kirmizi");
        EXPECT_EQ(d.Layer(0).x, 2);
        EXPECT_EQ(d.Layer(0).y, 1);
        EXPECT_EQ(d.Layer(0).width, 4);
        EXPECT_EQ(d.Layer(0).pixels[0], 255);
        EXPECT_EQ(d.Layer(0).pixels[1], 0);
        EXPECT_EQ(d.Layer(0).pixels[3], 255);
        EXPECT_STREQ(d.Layer(1).name, "Mavi");
        EXPECT_EQ(d.Layer(1).pixels[2], 255);
        // This ImageMagick writes 16-bit samples of half values byte-swapped
        // (0xff7f for 0x7fff), so only the 8-bit files show the half alpha.
        if (v.depth == 8) { EXPECT_NEAR(d.Layer(1).pixels[3], 128, 1) << v.file; }

        // The height traces as 4 + 5 ("Mavi" at y 4) + 4 + 3 ("Kirmizi" at y 13) + 4 = 20: one
        // 4-pixel gap around and between the slices.
        Imported m(d.doc, 1, 0, 4);
        ASSERT_EQ(m.ok, 1);
        EXPECT_EQ(m.result.width, 16);
        EXPECT_EQ(m.result.height, 20);
        ASSERT_EQ(m.result.slice_count, 2);
        EXPECT_STREQ(m.result.slices[0].name, "Kirmizi");
        EXPECT_EQ(m.result.slices[0].x, 4.0f);
        EXPECT_EQ(m.result.slices[0].y, 13.0f);
        EXPECT_EQ(m.result.slices[1].y, 4.0f);
        // (4, 13) is the first pixel of "Kirmizi", opaque red.
        EXPECT_EQ(m.Pixel(4, 13)[0], 255);
    }
    RemoveTree(dir);
}
