/*
 * Builds the inputs the asset tests need, on disk and in memory. It makes scratch folders under
 * /tmp, writes and reads whole files, and pushes modification times forward so a refresh sees a
 * change. It also assembles PNG and PSD/PSB byte streams by hand. AssetFixture pairs a scratch
 * folder holding an Assets subfolder with an App: the constructor starts the App's asset database
 * on that folder, and the destructor shuts the database down before the folder is removed.
 * LogCapture installs a log handler that appends every line to its vector and removes the handler
 * when it is destroyed.
 */
#include "asset_test_support.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/asset_database.h"
#include "core/log/log.h"

namespace asset_test {

std::string MakeTempDir(const char* tag) {
    // mkdtemp replaces the six trailing X's with a unique suffix and creates the folder; on
    // failure the caller gets an empty string.
    std::string pattern = std::string("/tmp/kst_assets_") + tag + "_XXXXXX";
    // mkdtemp writes the chosen name back into its argument, so the pattern is copied into a
    // writable, NUL-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    char* made = mkdtemp(buffer.data());
    return made ? std::string(made) : std::string();
}

void RemoveTree(const std::string& path) {
    // The error_code overload reports failures there instead of throwing, so a missing or
    // half-removed tree is simply left as it is.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void MakeDirs(const std::string& path) {
    std::error_code ec;
    // Also uses the non-throwing overload; a folder that already exists is not an error.
    std::filesystem::create_directories(path, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Parent folders are created first, so a nested path such as Assets/Sub/p.png can be written
    // in one call.
    MakeDirs(std::filesystem::path(path).parent_path().string());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Only the modification time moves; the access time is kept, sub-second parts are zeroed, and a
// file that cannot be stat'ed is silently left alone.
void Touch(const std::string& path, int seconds) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    struct timeval times[2];
    times[0].tv_sec = st.st_atime;
    times[0].tv_usec = 0;
    times[1].tv_sec = st.st_mtime + seconds;
    times[1].tv_usec = 0;
    utimes(path.c_str(), times);
}

namespace {

// PNG stores its integers big-endian, so the highest byte is pushed first: 0x01020304 becomes
// bytes 01 02 03 04.
void Be32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; i--) s.push_back(char((v >> (i * 8)) & 255));
}

// A PNG chunk is the data length, then the four-byte type and the data, then a CRC-32 taken over
// type and data only, not over the length.
void Chunk(std::string& png, const char* type, const std::string& data) {
    Be32(png, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    Be32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace

std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgba) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    Be32(header, uint32_t(width));
    Be32(header, uint32_t(height));
    // Bit depth 8 and colour type 6 (RGBA) per the PNG standard, followed by zero compression,
    // filter and interlace methods.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    Chunk(png, "IHDR", header);
    std::string raw;
    for (int y = 0; y < height; y++) {
        // Every scanline starts with filter byte 0 (no filter), so the raw buffer is height * (1 +
        // width * 4) bytes; for example a 2x1 image gives 9 bytes.
        raw.push_back(0);
        raw.append(reinterpret_cast<const char*>(rgba.data()) + size_t(y) * width * 4, size_t(width) * 4);
    }
    // compressBound gives the worst-case output size; compress writes the real size back into
    // size, and the buffer is trimmed to that.
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(size);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", "");
    return png;
}

std::string SolidPng(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    // The comma operator fills all four channels of one pixel per step of 4 bytes.
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = a;
    return EncodePng(width, height, rgba);
}

AssetFixture::AssetFixture(const char* tag) {
    root = MakeTempDir(tag);
    MakeDirs(root + "/Assets");
    // The null third argument starts the database without a GPU device, so textures are decoded on
    // the CPU only.
    Asset_Init(&app, root.c_str(), nullptr);
}

AssetFixture::~AssetFixture() {
    Asset_Shutdown(&app);
    RemoveTree(root);
}

// Running Asset_Init again on the same folder picks up files written after construction, such as
// the .meta files in MetaSecondaryTexturesLoadThroughReferences.
void AssetFixture::Restart() { Asset_Init(&app, root.c_str(), nullptr); }

static int CaptureLine(void* user, int, const char* message) {
    static_cast<LogCapture*>(user)->lines.push_back(message);
    return 0;
}

LogCapture::LogCapture() { KST_SetLogHandler(CaptureLine, this); }
LogCapture::~LogCapture() { KST_SetLogHandler(nullptr, nullptr); }

bool LogCapture::Contains(const std::string& text) const { return Count(text) > 0; }

int LogCapture::Count(const std::string& text) const {
    int n = 0;
    // The comparison adds 0 or 1 per line, so a line holding the text twice still counts once.
    for (const std::string& line : lines) n += line.find(text) != std::string::npos;
    return n;
}

// ---- PSD writer ------------------------------------------------------------------

namespace {

// Appends big-endian integers as PSD requires; each wider writer is built from two narrower ones,
// high half first. Len writes 8 bytes for PSB and 4 for PSD.
struct Bytes {
    std::string s;
    void U8(uint32_t v) { s.push_back(char(v & 255)); }
    void U16(uint32_t v) { U8(v >> 8), U8(v); }
    void U32(uint32_t v) { U16(v >> 16), U16(v); }
    void U64(uint64_t v) { U32(uint32_t(v >> 32)), U32(uint32_t(v)); }
    void Len(bool psb, uint64_t v) { psb ? U64(v) : U32(uint32_t(v)); }
    void Tag(const char* t) { s.append(t, 4); }
    void Raw(const std::string& t) { s += t; }
    void Raw(const std::vector<uint8_t>& t) { s.append(reinterpret_cast<const char*>(t.data()), t.size()); }
};

// A tagged block is the 8BIM signature, a four-character key, a 32-bit data length and the data;
// no padding is added here, and every caller in this file passes data whose length is a multiple
// of 4.
std::string Block(const char* key, const std::string& data) {
    Bytes b;
    b.Tag("8BIM");
    b.Tag(key);
    b.U32(uint32_t(data.size()));
    b.Raw(data);
    return b.s;
}

std::string LayerInfo(const PsdSpec& spec) {
    const bool psb = spec.version == 2;
    Bytes b;
    int count = int(spec.layers.size());
    // When negative_count is set, the count is stored as a negative 16-bit value: 2 layers are
    // written as 0xFFFE.
    b.U16(uint16_t(spec.negative_count ? -count : count));
    for (const PsdLayerSpec& l : spec.layers) {
        b.U32(uint32_t(l.top)), b.U32(uint32_t(l.left)), b.U32(uint32_t(l.bottom)), b.U32(uint32_t(l.right));
        b.U16(uint16_t(l.channels.size()));
        for (const PsdChannel& c : l.channels) {
            b.U16(uint16_t(c.id));
            // Each channel's length covers its whole data, including the two-byte compression word
            // that RawChannel puts in front.
            b.Len(psb, c.data.size());
        }
        b.Tag("8BIM");
        b.Tag("norm");
        // The four bytes are opacity, a zero clipping byte, the flags and a zero filler byte.
        b.U8(l.opacity), b.U8(0), b.U8(l.flags), b.U8(0);
        Bytes extra;
        // Extra data holds the mask data with its length, an empty blending-ranges section, and
        // the name as a length-prefixed string, padded so that the length byte plus the name fill
        // a multiple of 4. For example, the name "ab" takes 1 + 2 = 3 bytes and gets one zero byte
        // of padding.
        extra.U32(uint32_t(l.mask.size()));
        extra.Raw(l.mask);
        extra.U32(0);  // blending ranges
        std::string name = l.name.substr(0, 255);
        extra.U8(uint32_t(name.size()));
        extra.Raw(name);
        for (size_t pad = (4 - (1 + name.size()) % 4) % 4; pad > 0; pad--) extra.U8(0);
        if (l.section >= 0) {
            Bytes d;
            d.U32(uint32_t(l.section));
            extra.Raw(Block("lsct", d.s));
        }
        if (l.fill_opacity >= 0) {
            Bytes d;
            d.U8(uint32_t(l.fill_opacity)), d.U8(0), d.U8(0), d.U8(0);
            extra.Raw(Block("iOpa", d.s));
        }
        if (!l.unicode_name.empty()) {
            Bytes d;
            d.U32(uint32_t(l.unicode_name.size()));
            // Each ASCII character is widened to one UTF-16 unit after a count of units. Odd
            // totals get two zero bytes: 3 characters give 4 + 6 = 10 bytes, padded to 12.
            for (char ch : l.unicode_name) d.U16(uint8_t(ch));
            if (d.s.size() % 4) d.U16(0);
            extra.Raw(Block("luni", d.s));
        }
        if (l.adjustment) extra.Raw(Block("levl", std::string(4, '\0')));
        b.U32(uint32_t(extra.s.size()));
        b.Raw(extra.s);
    }
    // All channel image data follows the complete run of layer records, in layer order and then
    // channel order.
    for (const PsdLayerSpec& l : spec.layers)
        for (const PsdChannel& c : l.channels) b.Raw(c.data);
    // The layer info is padded to an even length.
    if (b.s.size() % 2) b.U8(0);
    return b.s;
}

}  // namespace

std::string BuildPsd(const PsdSpec& spec) {
    const bool psb = spec.version == 2;
    Bytes b;
    b.Tag("8BPS");
    // Version 1 writes a PSD and version 2 a PSB; psb above switches every Len to 8 bytes. Six
    // reserved zero bytes follow the version.
    b.U16(uint32_t(spec.version));
    b.Raw(std::string(6, '\0'));
    b.U16(uint32_t(spec.channels));
    b.U32(uint32_t(spec.height));
    b.U32(uint32_t(spec.width));
    b.U16(uint32_t(spec.depth));
    b.U16(uint32_t(spec.mode));
    // The colour mode data and image resources sections are written empty, each as a zero length.
    b.U32(0);  // colour mode data
    b.U32(0);  // image resources
    Bytes section;
    // With no layers the section stays empty, so its length is written as 0.
    if (!spec.layers.empty()) {
        std::string info = LayerInfo(spec);
        // With layers_block set, the section has a zero layer-info length and an empty global
        // mask, and the real layer info follows inside a tagged block with that key. Otherwise the
        // info comes directly and an empty global mask closes the section.
        if (spec.layers_block) {
            section.Len(psb, 0);
            section.U32(0);  // global mask
            Bytes block;
            block.Tag("8BIM");
            block.Tag(spec.layers_block);
            block.Len(psb, info.size());
            block.Raw(info);
            section.Raw(block.s);
        } else {
            section.Len(psb, info.size());
            section.Raw(info);
            section.U32(0);
        }
    }
    b.Len(psb, section.s.size());
    b.Raw(section.s);
    // Merged image data is compression word 0 (raw) followed by each channel's bytes. An empty
    // merged list leaves out even the compression word.
    if (!spec.merged.empty()) {
        b.U16(0);
        for (const auto& channel : spec.merged) b.Raw(channel);
    }
    return b.s;
}

PsdChannel RawChannel(int16_t id, const std::vector<uint8_t>& samples) {
    // The two zero bytes are the raw compression word, so the data is 2 + samples.size() bytes
    // long.
    PsdChannel c{id, {0, 0}};
    c.data.insert(c.data.end(), samples.begin(), samples.end());
    return c;
}

PsdChannel FilledChannel(int16_t id, int count, uint8_t value) {
    return RawChannel(id, std::vector<uint8_t>(size_t(count), value));
}

PsdLayerSpec SolidLayer(const std::string& name, int top, int left, int bottom, int right, uint8_t r, uint8_t g,
                        uint8_t b, uint8_t a) {
    PsdLayerSpec l;
    l.name = name;
    l.top = top, l.left = left, l.bottom = bottom, l.right = right;
    // The width and height are clamped at zero, so an inverted rectangle gets empty channels. Top
    // 0, bottom 2, left 0, right 3 gives 6 samples per channel.
    int n = std::max(0, bottom - top) * std::max(0, right - left);
    // Channel -1 carries the alpha value, and channels 0, 1 and 2 carry r, g and b.
    l.channels = {FilledChannel(-1, n, a), FilledChannel(0, n, r), FilledChannel(1, n, g), FilledChannel(2, n, b)};
    return l;
}

}  // namespace asset_test
