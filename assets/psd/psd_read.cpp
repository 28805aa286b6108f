// Reading PSD and PSB documents: one pass over bytes already in memory with a
// bounds-checked cursor. Numbers are big-endian; PSB widens some lengths.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "assets/asset_database_record.h"
#include "assets/psd/psd.h"
#include "assets/psd/psd_pixels.h"

namespace {

// Caps the pixel count (2^28) of any layer, mask or merged canvas that gets a buffer; with canvas
// sides also capped, products such as width * height * 4 stay well inside int64.
constexpr int64_t kMaxLayerPixels = 268435456;
// Psd_Read refuses a width or height outside 1..this value, so clipped layer sizes and positions
// always fit int32.
constexpr int32_t kMaxCanvasSide = 300000;
// A record declaring more channels than this is refused before its channel list is sized.
constexpr int kMaxLayerChannels = 56;
// The most a byte of compressed data can expand to: PackBits turns 2 bytes
// into 128, deflate at most about 1032 bytes per byte. Buffers are only
// allocated when the data could fill them.
constexpr int64_t kPackBitsRatio = 64;
// DecodeChannel and CouldHold multiply the stored byte count by these ratios and refuse data whose
// product is below the decoded size.
constexpr int64_t kDeflateRatio = 1032;

// These texts reach the caller only through Reader::Fail, where the first message set wins.
const char* const kNotPsd = "Photoshop belgesi degil";
const char* const kBroken = "dosya bozuk ya da yarim";
const char* const kBadRecord = "katman kaydi bozuk";
const char* const kBadPixels = "katman pikselleri bozuk";

// A bounded read position over [pos, end). The failed flag is sticky: after one overrun every read
// returns 0 and Has is false, so a caller can read several fields and test failed once.
struct Cursor {
    const uint8_t* data;
    int64_t end;  // reads stop here
    int64_t pos;
    bool failed;

    // Checks end - pos rather than pos + n so a huge n cannot overflow; a negative n, as from a
    // corrupt length, is also refused. Example: pos 10, end 12, Has(4) is false.
    bool Has(int64_t n) const { return !failed && n >= 0 && pos <= end && end - pos >= n; }
    bool Need(int64_t n) {
        if (!Has(n)) failed = true;
        return !failed;
    }
    // Assembles n bytes most significant first: 00 01 02 03 gives 0x00010203. On failure it
    // returns 0 and leaves pos where it was.
    uint64_t Be(int n) {
        if (!Need(n)) return 0;
        uint64_t v = 0;
        for (int i = 0; i < n; i++) v = (v << 8) | data[pos + i];
        pos += n;
        return v;
    }
    uint8_t U8() { return uint8_t(Be(1)); }
    uint16_t U16() { return uint16_t(Be(2)); }
    // Reinterprets the 16 bits as signed, so 0xFFFF reads as -1; layer counts and channel ids rely
    // on this.
    int16_t I16() { return int16_t(uint16_t(Be(2))); }
    uint32_t U32() { return uint32_t(Be(4)); }
    int32_t I32() { return int32_t(uint32_t(Be(4))); }
    uint64_t U64() { return Be(8); }
    // An overrun sets failed and does not move pos.
    void Skip(int64_t n) {
        if (Need(n)) pos += n;
    }
    // Only peeks: pos does not move and a short buffer does not set failed.
    bool Tag(const char* four) {
        if (!Has(4)) return false;
        return memcmp(data + pos, four, 4) == 0;
    }
};

// State shared by every step of one Psd_Read call: the input, whether it is PSB, the document
// being filled, the caller's message buffer, and flags that callers test after nested reads
// return.
struct Reader {
    const uint8_t* data;
    int64_t size;
    bool psb;
    PsdDocument* doc;
    char* message;
    int message_size;
    bool message_set = false;
    int32_t adjustments_dropped = 0;
    bool merged_alpha = false;  // a negative layer count marks the merged image's first alpha channel
    // Set when an allocation failed: the read fails without a message of its
    // own, so the general one stands.
    bool out_of_memory = false;

    // Only the first message is written, so the general kBroken that Psd_Read adds after a failed
    // step never hides a more precise one; snprintf truncates to message_size.
    void Fail(const char* text) {
        if (message_set) return;
        message_set = true;
        if (message && message_size > 0) snprintf(message, size_t(message_size), "%s", text);
    }
    // PSB stores these lengths in 8 bytes, PSD in 4; the top bit is masked so the result is never
    // negative.
    int64_t Length(Cursor& c) { return psb ? int64_t(c.U64() & 0x7FFFFFFFFFFFFFFFull) : int64_t(c.U32()); }
    // Psd_Read accepts only depths 8, 16 and 32 before any reader runs, so this is 1, 2 or 4.
    int BytesPerSample() const { return doc->depth / 8; }
};

// Tagged blocks with these keys carry an 8-byte length in PSB; every other key keeps a 4-byte
// length even there.
bool IsWideKey(const uint8_t* key) {
    static const char* const kKeys[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                        "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
    for (const char* k : kKeys)
        if (!memcmp(key, k, 4)) return true;
    return false;
}

// A record holding a block with any of these keys becomes an adjustment layer: ReadLayers drops
// its pixels and counts it for the document's notice.
bool IsAdjustmentKey(const uint8_t* key) {
    static const char* const kKeys[] = {"levl", "curv", "brit", "blnc", "blwh", "hue ", "hue2", "selc", "mixr", "grdm",
                                        "phfl", "expA", "vibA", "thrs", "post", "nvrt", "clrL", "SoCo", "GdFl", "PtFl"};
    for (const char* k : kKeys)
        if (!memcmp(key, k, 4)) return true;
    return false;
}

// Tagged blocks may start with either signature; nothing is consumed.
bool IsSignature(const Cursor& c) {
    return c.Has(4) && (!memcmp(c.data + c.pos, "8BIM", 4) || !memcmp(c.data + c.pos, "8B64", 4));
}

// ---- samples ----------------------------------------------------------------

uint8_t FloatTo8(float f) {
    // The negated test also sends NaN to 0. Linear light goes through the sRGB curve: 0.5 gives
    // about 0.7354, and 0.7354 * 255 + 0.5 truncates to 188.
    if (!(f > 0)) return 0;
    if (f >= 1) return 255;
    float s = f <= 0.0031308f ? 12.92f * f : 1.055f * std::pow(f, 1.0f / 2.4f) - 0.055f;
    return uint8_t(s * 255 + 0.5f);
}

// Converts `count` big-endian samples of the document's depth to 8 bits.
void ToEightBits(const uint8_t* in, int64_t count, int bytes_per_sample, uint8_t* out) {
    // 8-bit samples need no conversion.
    if (bytes_per_sample == 1) {
        memcpy(out, in, size_t(count));
    } else if (bytes_per_sample == 2) {
        for (int64_t i = 0; i < count; i++) {
            uint32_t v = (uint32_t(in[i * 2]) << 8) | in[i * 2 + 1];
            // Rounds v * 255 / 65535 to nearest: 65535 gives 255, 32768 gives 128, 128 gives 0.
            // The product stays below 2^24, so uint32 cannot overflow.
            out[i] = uint8_t((v * 255 + 32767) / 65535);
        }
    } else {
        for (int64_t i = 0; i < count; i++) {
            // The four bytes are joined big-endian into the float's bit pattern and copied into a
            // float, matching the 32-bit depth's IEEE single samples.
            uint32_t bits = (uint32_t(in[i * 4]) << 24) | (uint32_t(in[i * 4 + 1]) << 16) |
                            (uint32_t(in[i * 4 + 2]) << 8) | in[i * 4 + 3];
            float f;
            memcpy(&f, &bits, 4);
            out[i] = FloatTo8(f);
        }
    }
}

// PackBits of one row into exactly `row_bytes` bytes.
bool UnpackRow(const uint8_t* in, int64_t in_size, uint8_t* out, int64_t row_bytes) {
    // PackBits: a header n of 0..127 copies the next n + 1 bytes, -1..-127 repeats the next byte 1
    // - n times (-3 gives 4 copies), and -128 is skipped.
    int64_t i = 0, o = 0;
    while (i < in_size && o < row_bytes) {
        int8_t n = int8_t(in[i++]);
        if (n >= 0) {
            int64_t count = int64_t(n) + 1;
            // A run that would pass the end of either buffer fails rather than being cut short.
            if (i + count > in_size || o + count > row_bytes) return false;
            memcpy(out + o, in + i, size_t(count));
            i += count;
            o += count;
        } else if (n != -128) {
            int64_t count = 1 - int64_t(n);
            if (i >= in_size || o + count > row_bytes) return false;
            memset(out + o, in[i++], size_t(count));
            o += count;
        }
    }
    // The row must be filled exactly; input left over once it is full is ignored.
    return o == row_bytes;
}

// Undoes the per-row prediction of compression 3.
void Unpredict(uint8_t* data, int64_t width, int64_t height, int bytes_per_sample) {
    // Each row was stored as differences from the left neighbour; a running sum restores it,
    // wrapping mod 256 for 8 bits and mod 65536 on big-endian samples for 16 bits.
    if (bytes_per_sample == 1) {
        for (int64_t y = 0; y < height; y++) {
            uint8_t* row = data + y * width;
            for (int64_t x = 1; x < width; x++) row[x] = uint8_t(row[x] + row[x - 1]);
        }
    } else if (bytes_per_sample == 2) {
        for (int64_t y = 0; y < height; y++) {
            uint8_t* row = data + y * width * 2;
            uint16_t previous = uint16_t((row[0] << 8) | row[1]);
            for (int64_t x = 1; x < width; x++) {
                uint16_t v = uint16_t(((row[x * 2] << 8) | row[x * 2 + 1]) + previous);
                row[x * 2] = uint8_t(v >> 8);
                row[x * 2 + 1] = uint8_t(v);
                previous = v;
            }
        }
    } else {
        // For 32 bits the row is summed byte by byte across all width * 4 bytes, whose layout is
        // the first byte of every sample, then every second byte, and so on; the copy through
        // planes puts byte b of sample x back at x * 4 + b so ToEightBits reads big-endian floats.
        std::vector<uint8_t> planes(size_t(width) * 4);
        for (int64_t y = 0; y < height; y++) {
            uint8_t* row = data + y * width * 4;
            for (int64_t x = 1; x < width * 4; x++) row[x] = uint8_t(row[x] + row[x - 1]);
            memcpy(planes.data(), row, planes.size());
            for (int64_t x = 0; x < width; x++)
                for (int b = 0; b < 4; b++) row[x * 4 + b] = planes[size_t(b * width + x)];
        }
    }
}

// Decodes one layer channel (compression word and data) into an 8-bit plane
// of width x height. Returns the plane, which points into the file for raw
// 8-bit data and into `storage` otherwise; null when the data is bad.
const uint8_t* DecodeChannel(Reader& r, const uint8_t* in, int64_t in_size, int64_t width, int64_t height,
                             std::vector<uint8_t>& storage) {
    // The first two bytes are the compression word, so shorter data cannot be a channel.
    if (in_size < 2) return nullptr;
    int compression = (in[0] << 8) | in[1];
    in += 2;
    in_size -= 2;
    const int bps = r.BytesPerSample();
    // Callers only decode rectangles of at most kMaxLayerPixels, so these products cannot
    // overflow.
    const int64_t samples = width * height;
    const int64_t bytes = samples * bps;
    std::vector<uint8_t> raw;
    const uint8_t* source = nullptr;
    if (compression == 0) {
        if (in_size < bytes) return nullptr;
        // Raw 8-bit data is already the plane: the file bytes are returned and storage stays
        // empty.
        if (bps == 1) return in;
        source = in;
    } else if (compression == 1) {
        // Per-row byte counts are 2 bytes in PSD and 4 in PSB and precede all row data.
        const int count_size = r.psb ? 4 : 2;
        if (in_size < height * count_size) return nullptr;
        // Example: a 100 x 100 8-bit plane needs 10000 bytes, so at least 157 data bytes must
        // follow the counts.
        if ((in_size - height * count_size) * kPackBitsRatio < bytes) return nullptr;
        // 8-bit rows unpack straight into the plane.
        std::vector<uint8_t>& target = bps == 1 ? storage : raw;
        target.resize(size_t(bytes));
        const uint8_t* counts = in;
        int64_t offset = height * count_size;
        for (int64_t y = 0; y < height; y++) {
            int64_t n = 0;
            for (int b = 0; b < count_size; b++) n = (n << 8) | counts[y * count_size + b];
            // Each row's byte count must stay inside the channel's data.
            if (offset + n > in_size) return nullptr;
            if (!UnpackRow(in + offset, n, target.data() + y * width * bps, width * bps)) return nullptr;
            offset += n;
        }
        if (bps == 1) return storage.data();
        source = raw.data();
    } else if (compression == 2 || compression == 3) {
        // Data of 2^31 bytes or more is refused, as is data too short to inflate to the plane even
        // at the deflate ratio.
        if (in_size >= (int64_t(1) << 31) || in_size * kDeflateRatio < bytes) return nullptr;
        std::vector<uint8_t>& target = bps == 1 ? storage : raw;
        target.resize(size_t(bytes));
        if (!Asset_InflateInto(in, in_size, target.data(), bytes)) return nullptr;
        // Prediction works on full-depth samples, so it is undone before the conversion to 8 bits.
        if (compression == 3) Unpredict(target.data(), width, height, bps);
        if (bps == 1) return storage.data();
        source = raw.data();
    } else {
        return nullptr;
    }
    // From here source holds full-depth samples and storage receives one byte per sample.
    storage.resize(size_t(samples));
    ToEightBits(source, samples, bps, storage.data());
    return storage.data();
}

// Whether a channel's stored data could possibly hold `bytes` decoded bytes.
bool CouldHold(const Reader& r, const uint8_t* in, int64_t in_size, int64_t bytes) {
    // The same size tests as DecodeChannel without decoding, so a buffer is only allocated when
    // the data could fill it; for PackBits the row counts are not subtracted here.
    if (in_size < 2) return false;
    int compression = (in[0] << 8) | in[1];
    int64_t n = in_size - 2;
    if (compression == 0) return n >= bytes;
    if (compression == 1) return n * kPackBitsRatio >= bytes;
    if (compression == 2 || compression == 3) return n * kDeflateRatio >= bytes;
    return false;
}

// ---- layer records -----------------------------------------------------------------

struct Rect {
    // Edges in the file's order; widths and heights are computed in int64 so right - left cannot
    // overflow for extreme int32 edges, and a rectangle whose width or height is not positive is
    // empty.
    int32_t top, left, bottom, right;
    int64_t Width() const { return int64_t(right) - left; }
    int64_t Height() const { return int64_t(bottom) - top; }
    bool Empty() const { return Width() <= 0 || Height() <= 0; }
    bool Inside(int64_t x, int64_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// id 0..2 is a colour channel (0 alone in grayscale), -1 transparency, -2 the layer mask, -3 the
// real mask; length counts the 2-byte compression word too.
struct ChannelInfo {
    int16_t id;
    int64_t length;
};

// One layer record as parsed, before its channel data is read; section takes the lsct / lsdk type,
// where ReadLayers treats 1 and 2 as opening a group and 3 as closing one.
struct Record {
    Rect rect;
    std::vector<ChannelInfo> channels;
    uint8_t opacity;
    uint8_t flags;
    uint8_t fill_opacity = 255;
    bool has_mask = false;
    Rect mask{};
    uint8_t mask_default = 0, mask_flags = 0;
    bool has_real_mask = false;
    Rect real_mask{};
    uint8_t real_default = 0, real_flags = 0;
    char name[256] = {0};
    int32_t section = 0;
    bool adjustment = false;
    int32_t layer_id = 0;
};

// The cursor's sticky failure makes a short read yield zeros, which callers detect through
// c.failed.
Rect ReadRect(Cursor& c) {
    Rect rect;
    rect.top = c.I32();
    rect.left = c.I32();
    rect.bottom = c.I32();
    rect.right = c.I32();
    return rect;
}

// UTF-16 code units (big-endian) to UTF-8, at most 255 bytes.
void UnicodeName(Cursor& c, uint32_t units, char name[256]) {
    // Reads at most `units` code units, stopping at a 0 unit; the output is cut at a whole
    // character so it never exceeds 255 bytes plus the terminator. Example: U+00E9 becomes C3 A9.
    char out[256];
    int n = 0;
    for (uint32_t i = 0; i < units && c.Has(2); i++) {
        uint32_t cp = c.U16();
        if (cp == 0) break;
        // The low surrogate is only peeked: if it is not one, the next loop reads it as its own
        // unit, and an unpaired surrogate is written as a 3-byte sequence.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units && c.Has(2)) {
            uint32_t low = uint32_t((c.data[c.pos] << 8) | c.data[c.pos + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                c.pos += 2;
                i++;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        char bytes[4];
        int len;
        if (cp < 0x80) {
            bytes[0] = char(cp), len = 1;
        } else if (cp < 0x800) {
            bytes[0] = char(0xC0 | (cp >> 6)), bytes[1] = char(0x80 | (cp & 63)), len = 2;
        } else if (cp < 0x10000) {
            bytes[0] = char(0xE0 | (cp >> 12)), bytes[1] = char(0x80 | ((cp >> 6) & 63));
            bytes[2] = char(0x80 | (cp & 63)), len = 3;
        } else {
            bytes[0] = char(0xF0 | (cp >> 18)), bytes[1] = char(0x80 | ((cp >> 12) & 63));
            bytes[2] = char(0x80 | ((cp >> 6) & 63)), bytes[3] = char(0x80 | (cp & 63)), len = 4;
        }
        // A character that would pass 255 bytes is dropped whole rather than split.
        if (n + len > 255) break;
        memcpy(out + n, bytes, size_t(len));
        n += len;
    }
    out[n] = 0;
    memcpy(name, out, size_t(n) + 1);
}

// Parses a record's extra data inside the cursor bounded by its declared length; false means the
// mask block, name or a tagged block's length runs past that bound.
bool ReadExtra(Reader& r, Cursor& c, Record& rec) {
    // Layer mask data.
    int64_t mask_length = c.U32();
    int64_t mask_start = c.pos;
    if (!c.Has(mask_length)) return false;
    // A block of 20 bytes or more holds the mask rectangle, default colour and flags; 36 or more
    // also holds the real mask's flags, default and rectangle.
    if (mask_length >= 20) {
        rec.has_mask = true;
        rec.mask = ReadRect(c);
        rec.mask_default = c.U8();
        rec.mask_flags = c.U8();
        if (mask_length >= 36) {
            // Flag bit 16 means a parameter byte follows, whose bits 1, 2, 4 and 8 each announce 1
            // or 8 more bytes to skip.
            if (rec.mask_flags & 16) {
                uint8_t parameters = c.U8();
                if (parameters & 1) c.Skip(1);
                if (parameters & 2) c.Skip(8);
                if (parameters & 4) c.Skip(1);
                if (parameters & 8) c.Skip(8);
            }
            rec.real_flags = c.U8();
            rec.real_default = c.U8();
            rec.real_mask = ReadRect(c);
            rec.has_real_mask = true;
        }
    }
    // Returning to the start and skipping the declared length keeps the following fields aligned
    // whatever part of the mask block was read.
    c.pos = mask_start;
    c.Skip(mask_length);
    // Blending ranges.
    c.Skip(c.U32());
    // Pascal name padded to a multiple of 4 with its length byte.
    uint8_t name_length = c.U8();
    if (!c.Need(name_length)) return false;
    memcpy(rec.name, c.data + c.pos, name_length);
    // A length byte is at most 255, so the terminator always fits in name[256].
    rec.name[name_length] = 0;
    c.pos += name_length;
    c.Skip((4 - (1 + name_length) % 4) % 4);
    if (c.failed) return false;
    // Tagged blocks.
    while (c.Has(12) && IsSignature(c)) {
        c.pos += 4;
        const uint8_t* key = c.data + c.pos;
        c.pos += 4;
        int64_t length = r.psb && IsWideKey(key) ? int64_t(c.U64() & 0x7FFFFFFFFFFFFFFFull) : int64_t(c.U32());
        if (!c.Has(length)) return false;
        int64_t start = c.pos;
        // A sub-cursor bounded by the block, so a short field cannot read into the next block and
        // its failure does not fail c.
        Cursor block{c.data, start + length, start, false};
        // A Unicode name replaces the Pascal name read above.
        if (!memcmp(key, "luni", 4)) {
            uint32_t units = block.U32();
            if (!block.failed) UnicodeName(block, units, rec.name);
        } else if (!memcmp(key, "lsct", 4) || !memcmp(key, "lsdk", 4)) {
            uint32_t type = block.U32();
            if (!block.failed) rec.section = int32_t(type);
        } else if (!memcmp(key, "lyid", 4)) {
            uint32_t id = block.U32();
            if (!block.failed) rec.layer_id = int32_t(id);
        } else if (!memcmp(key, "iOpa", 4)) {
            uint8_t v = block.U8();
            if (!block.failed) rec.fill_opacity = v;
        } else if (IsAdjustmentKey(key)) {
            rec.adjustment = true;
        }
        // The next block starts at the declared end, however much of this one was read.
        c.pos = start + length;
        // Some writers pad odd blocks to an even length without counting it.
        if ((length & 1) && !IsSignature(c) && c.Has(1)) {
            Cursor padded = c;
            padded.pos++;
            if (IsSignature(padded)) c.pos++;
        }
    }
    return true;
}

// Multiplies the alpha of `pixels` (w x h, its first pixel at canvas x0, y0) by
// a mask plane of `mask` rectangle, or by its default colour outside it.
void ApplyMask(uint8_t* pixels, int64_t x0, int64_t y0, int64_t w, int64_t h, const Rect& mask, const uint8_t* plane,
               uint8_t fallback) {
    // Scales alpha by m / 255 rounded: alpha 200 under mask value 128 gives (25600 + 127) / 255 =
    // 100.
    const int64_t mw = mask.Width();
    auto scale = [](uint8_t* a, uint32_t m) { *a = uint8_t((uint32_t(*a) * m + 127) / 255); };
    for (int64_t y = 0; y < h; y++) {
        const int64_t cy = y0 + y;
        uint8_t* row = pixels + y * w * 4;
        // Columns [inside_begin, inside_end) read the plane; the rest take the default.
        int64_t inside_begin = w, inside_end = w;
        if (plane && cy >= mask.top && cy < mask.bottom) {
            // Mask edges become columns of this buffer, clamped to [0, w], with the end never
            // before the start.
            inside_begin = std::clamp<int64_t>(int64_t(mask.left) - x0, 0, w);
            inside_end = std::max(inside_begin, std::clamp<int64_t>(int64_t(mask.right) - x0, 0, w));
        }
        for (int64_t x = 0; x < inside_begin; x++) scale(&row[x * 4 + 3], fallback);
        if (inside_begin < inside_end) {
            // The plane is mask-width wide; this points at the mask sample under column
            // inside_begin of canvas row cy.
            const uint8_t* m = plane + (cy - mask.top) * mw + (x0 + inside_begin - mask.left);
            for (int64_t x = inside_begin; x < inside_end; x++) scale(&row[x * 4 + 3], m[x - inside_begin]);
        }
        for (int64_t x = inside_end; x < w; x++) scale(&row[x * 4 + 3], fallback);
    }
}

// Reads one record's channel data at the cursor into a clipped RGBA layer.
bool ReadLayerPixels(Reader& r, Cursor& c, const Record& rec, PsdLayer* out) {
    // Advances the shared cursor past every channel of the record even when no layer buffer is
    // made.
    const int64_t w = rec.rect.Width(), h = rec.rect.Height();
    // An empty rectangle or one above kMaxLayerPixels gets no buffer; its channels are still
    // checked and skipped.
    const bool has_buffer = !rec.rect.Empty() && w * h <= kMaxLayerPixels;
    const int bps = r.BytesPerSample();
    const bool grayscale = r.doc->color_mode == 1;
    // Every channel must lie within the block, and a colour or alpha channel
    // must be able to fill the layer before its buffer is made: a bogus
    // rectangle never costs a large allocation.
    bool has_pixels = false;
    // A separate scan position so this check does not move the cursor.
    int64_t scan = c.pos;
    for (const ChannelInfo& ch : rec.channels) {
        // Each channel needs its compression word and must end inside the layer information block.
        if (ch.length < 2 || ch.length > c.end - scan) {
            r.Fail(kBadPixels);
            return false;
        }
        // Only colour and transparency channels decide whether the layer gets pixels, and each
        // must be able to fill a full-depth plane.
        if (has_buffer && ch.id >= -1 && ch.id <= 2) {
            if (!CouldHold(r, c.data + scan, ch.length, w * h * bps)) {
                r.Fail(kBadPixels);
                return false;
            }
            has_pixels = true;
        }
        scan += ch.length;
    }
    // Every channel is decoded (bad data fails the read even when a later
    // channel of the same id replaces it), but only the plane last written to
    // each of red, green, blue and alpha is kept for assembling the layer.
    const size_t channel_count = rec.channels.size();
    // One storage per channel so a plane stays valid while target or a mask pointer refers to it.
    std::vector<std::vector<uint8_t>> storage(channel_count);
    const uint8_t* target[4] = {nullptr, nullptr, nullptr, nullptr};  // red, green, blue, alpha
    const uint8_t* mask_plane = nullptr;
    const uint8_t* real_plane = nullptr;
    for (size_t k = 0; k < channel_count; k++) {
        const ChannelInfo& ch = rec.channels[k];
        const uint8_t* in = c.data + c.pos;
        c.pos += ch.length;
        const uint8_t* plane = nullptr;
        // Masks are decoded at their own rectangle's size; an empty or oversized mask is skipped,
        // and ApplyMask then never sees its plane.
        if (ch.id == -2 || ch.id == -3) {
            const Rect& m = ch.id == -2 ? rec.mask : rec.real_mask;
            if (m.Empty() || m.Width() * m.Height() > kMaxLayerPixels) continue;
            if (!CouldHold(r, in, ch.length, m.Width() * m.Height() * bps) ||
                !(plane = DecodeChannel(r, in, ch.length, m.Width(), m.Height(), storage[k]))) {
                r.Fail(kBadPixels);
                return false;
            }
            (ch.id == -2 ? mask_plane : real_plane) = plane;
        } else {
            // Colour and transparency planes are decoded only when the layer gets pixels; ids
            // outside -3..2 are skipped, their bytes already passed.
            if (!has_pixels || ch.id < -1 || ch.id > 2) continue;
            if (!(plane = DecodeChannel(r, in, ch.length, w, h, storage[k]))) {
                r.Fail(kBadPixels);
                return false;
            }
            // In grayscale the single channel feeds red, green and blue alike.
            if (ch.id == -1)
                target[3] = plane;
            else if (grayscale && ch.id == 0)
                target[0] = target[1] = target[2] = plane;
            else
                target[ch.id] = plane;
        }
        // Drop the planes nothing refers to any more.
        for (size_t j = 0; j < k; j++) {
            // Example: when a second red channel replaces the first, the first plane is no longer
            // referenced and is released here, keeping memory near the planes still in use.
            const uint8_t* data = storage[j].data();
            if (!data || data == target[0] || data == target[1] || data == target[2] || data == target[3] ||
                data == mask_plane || data == real_plane)
                continue;
            std::vector<uint8_t>().swap(storage[j]);
        }
    }
    // Without colour or transparency the layer keeps the null pixels and zero size from
    // ReadLayers' memset.
    if (!has_pixels) return true;

    // Only the part on the canvas is assembled: opacity and masks act on each
    // pixel alone, so clipping first gives the same pixels.
    int64_t x0 = std::max<int64_t>(rec.rect.left, 0), y0 = std::max<int64_t>(rec.rect.top, 0);
    int64_t x1 = std::min<int64_t>(rec.rect.right, r.doc->width), y1 = std::min<int64_t>(rec.rect.bottom, r.doc->height);
    if (x1 <= x0 || y1 <= y0) return true;
    // Clipped width and height, at most the canvas sides, so their products fit int64 and the
    // results fit int32.
    const int64_t cw = x1 - x0, ch = y1 - y0;

    // Missing colour channels read as 0, a missing alpha as 255; opacity
    // scales alpha through a table (the identity at full strength). These rows
    // come before the layer's buffer: nothing after it may fail.
    std::vector<uint8_t> zeros, opaque;
    // A single row of each fill is enough: rows of a missing channel point at the same data for
    // every y.
    for (int t = 0; t < 4; t++) {
        if (target[t]) continue;
        std::vector<uint8_t>& row = t < 3 ? zeros : opaque;
        if (row.empty()) row.assign(size_t(cw), t < 3 ? 0 : 255);
    }
    // At most kMaxLayerPixels * 4 bytes, as the clip lies inside the layer rectangle.
    uint8_t* rgba = PsdPixels_Alloc(size_t(cw * ch * 4));
    if (!rgba) {
        r.out_of_memory = true;
        return false;
    }
    // Layer opacity times fill opacity, at most 255 * 255 = 65025.
    const uint32_t strength = uint32_t(rec.opacity) * rec.fill_opacity;
    uint8_t opacity[256];
    // Each entry is round(strength * a / 65025): at full strength a maps to itself; opacity 128
    // with fill 255 sends 255 to 128.
    for (uint32_t a = 0; a < 256; a++) opacity[a] = uint8_t((strength * a + 32512) / 65025);
    for (int64_t y = 0; y < ch; y++) {
        // Offset in a plane w wide of the first canvas pixel of clipped row y.
        const int64_t offset = (y0 - rec.rect.top + y) * w + (x0 - rec.rect.left);
        const uint8_t* red = target[0] ? target[0] + offset : zeros.data();
        const uint8_t* green = target[1] ? target[1] + offset : zeros.data();
        const uint8_t* blue = target[2] ? target[2] + offset : zeros.data();
        const uint8_t* alpha = target[3] ? target[3] + offset : opaque.data();
        uint8_t* row = rgba + y * cw * 4;
        for (int64_t x = 0; x < cw; x++) {
            row[x * 4 + 0] = red[x];
            row[x * 4 + 1] = green[x];
            row[x * 4 + 2] = blue[x];
            row[x * 4 + 3] = opacity[alpha[x]];
        }
    }
    // Flag bit 2 turns the mask off; without a plane and with default 255 every alpha would be
    // multiplied by 255, so nothing is done.
    if (rec.has_mask && !(rec.mask_flags & 2) && (mask_plane || rec.mask_default != 255))
        ApplyMask(rgba, x0, y0, cw, ch, rec.mask, mask_plane, rec.mask_default);
    // The real mask acts only when its plane was decoded.
    if (rec.has_real_mask && real_plane && !(rec.real_flags & 2))
        ApplyMask(rgba, x0, y0, cw, ch, rec.real_mask, real_plane, rec.real_default);

    out->x = int32_t(x0);
    out->y = int32_t(y0);
    out->width = int32_t(cw);
    out->height = int32_t(ch);
    out->pixels = rgba;
    return true;
}

// Frees each layer's pixels, then the array; a null array is left alone.
void FreeLayers(PsdLayer* layers, int32_t count) {
    if (!layers) return;
    for (int32_t i = 0; i < count; i++) free(layers[i].pixels);
    free(layers);
}

// The layer information block [c.pos, c.end). Layers read so far keep their
// pixels in `layers` until the document takes them; every allocation that
// may throw comes before the document's layer array is made.
bool ReadLayers(Reader& r, Cursor c, std::vector<PsdLayer>& layers) {
    // A negative count means the same number of layers and marks the merged image as having
    // transparency.
    int16_t raw_count = c.I16();
    if (c.failed) {
        r.Fail(kBadRecord);
        return false;
    }
    int32_t count = raw_count < 0 ? -int32_t(raw_count) : raw_count;
    if (raw_count < 0) r.merged_alpha = true;
    if (count == 0) return true;
    // A record takes at least 34 bytes: refuse counts the data cannot hold.
    if (!c.Has(int64_t(count) * 34)) {
        r.Fail(kBadRecord);
        return false;
    }
    // May throw std::bad_alloc, which ReadLayerInfo turns into an out-of-memory failure.
    std::vector<Record> records(static_cast<size_t>(count));
    for (Record& rec : records) {
        rec.rect = ReadRect(c);
        uint16_t channels = c.U16();
        // A short record or too many channels fails before the channel list is sized.
        if (c.failed || channels > kMaxLayerChannels) {
            r.Fail(kBadRecord);
            return false;
        }
        rec.channels.resize(channels);
        for (ChannelInfo& ch : rec.channels) {
            ch.id = c.I16();
            ch.length = r.Length(c);
        }
        // The blend mode signature must be 8BIM; 8B64 is not accepted here.
        if (!c.Tag("8BIM")) {
            r.Fail(kBadRecord);
            return false;
        }
        c.pos += 4;
        c.Skip(4);  // blend mode: every layer blends normally
        rec.opacity = c.U8();
        c.Skip(1);  // clipping
        rec.flags = c.U8();
        c.Skip(1);
        int64_t extra_length = c.U32();
        if (c.failed || !c.Has(extra_length)) {
            r.Fail(kBadRecord);
            return false;
        }
        // The extra data gets its own bounded cursor, and the record cursor then jumps over its
        // declared length.
        Cursor extra{c.data, c.pos + extra_length, c.pos, false};
        if (!ReadExtra(r, extra, rec)) {
            r.Fail(kBadRecord);
            return false;
        }
        c.pos += extra_length;
    }

    // Channel data, in record order. Section dividers keep no layer.
    layers.resize(size_t(count));
    std::vector<uint8_t> keep(size_t(count), 1);
    std::vector<int32_t> index_of(size_t(count), -1);
    std::vector<int32_t> stack;  // open groups
    stack.reserve(size_t(count));
    bool ok = true;
    for (int32_t i = 0; i < count && ok; i++) {
        const Record& rec = records[size_t(i)];
        PsdLayer& layer = layers[size_t(i)];
        memset(&layer, 0, sizeof layer);
        memcpy(layer.name, rec.name, sizeof layer.name);
        layer.opacity = rec.opacity;
        layer.hidden = (rec.flags & 2) ? 1 : 0;
        layer.layer_id = rec.layer_id;
        layer.parent = -1;
        // ReadLayerPixels advances c past this record's channels, which follow in record order;
        // the loop stops at the first failure.
        ok = ReadLayerPixels(r, c, rec, &layer);
    }
    if (!ok) {
        // The general pixel message is used only when no step set a more precise one and memory
        // did not run out.
        if (!r.message_set && !r.out_of_memory) r.Fail(kBadPixels);
        return false;
    }

    // Groups: the records run bottom to top, so walk them backwards.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; i++) {
        // Group ends (section 3) get no layer; index_of maps each kept record to its output slot.
        // Example: records [end, pixels, group] give kept 2 and index_of [-1, 0, 1].
        keep[size_t(i)] = records[size_t(i)].section != 3;
        if (keep[size_t(i)]) index_of[size_t(i)] = kept++;
    }
    // Allocates one slot even when nothing is kept, so the document never holds a null array with
    // layers read.
    PsdLayer* out = static_cast<PsdLayer*>(calloc(size_t(kept ? kept : 1), sizeof(PsdLayer)));
    if (!out) {
        r.out_of_memory = true;
        return false;
    }
    // Walking from the top record down, a group record opens its group before its contents and a
    // section 3 record closes it, so the stack top is always the nearest enclosing group.
    for (int32_t i = count - 1; i >= 0; i--) {
        const Record& rec = records[size_t(i)];
        PsdLayer& layer = layers[size_t(i)];
        if (rec.section == 3) {
            if (!stack.empty()) stack.pop_back();
            free(layer.pixels);
            layer.pixels = nullptr;
            continue;
        }
        layer.parent = stack.empty() ? -1 : stack.back();
        if (rec.section == 1 || rec.section == 2) {
            layer.kind = PSD_LAYER_GROUP;
            stack.push_back(index_of[size_t(i)]);
        } else if (rec.adjustment) {
            layer.kind = PSD_LAYER_ADJUSTMENT;
            r.adjustments_dropped++;
        }
        if (layer.kind != PSD_LAYER_PIXELS) {
            free(layer.pixels);
            layer.pixels = nullptr;
        }
        // A parent always precedes its children in this walk, so its visible flag is already final
        // when read here.
        layer.visible = !layer.hidden && (layer.parent < 0 || out[layer.parent].visible);
        // The copy moves the pixel pointer into the document's array.
        out[index_of[size_t(i)]] = layer;
    }
    r.doc->layers = out;
    r.doc->layer_count = kept;
    // Cleared so the pixel pointers live only in the document's array.
    layers.clear();
    return true;
}

// Catches std::bad_alloc from the layer read; on failure the pixels gathered so far are freed
// here.
bool ReadLayerInfo(Reader& r, Cursor c) {
    std::vector<PsdLayer> layers;
    bool ok;
    try {
        ok = ReadLayers(r, c, layers);
    } catch (const std::bad_alloc&) {
        r.out_of_memory = true;
        ok = false;
    }
    if (!ok)
        for (PsdLayer& layer : layers) free(layer.pixels);
    return ok;
}

// The document's own composite. A file that ends before it, an unknown
// compression or a canvas too large to composite just leaves it out; channel
// data that cannot fill the canvas refuses the file (false), and is found
// before the canvas is allocated, after every other buffer. Memory that runs
// out refuses the file as well.
bool ReadMergedImage(Reader& r, Cursor& c, int file_channels) {
    PsdDocument* doc = r.doc;
    int compression = c.U16();
    // A short file or a compression other than raw or PackBits leaves the document without a
    // merged image but still succeeds.
    if (c.failed || (compression != 0 && compression != 1)) return true;
    const int64_t w = doc->width, h = doc->height;
    if (w * h > kMaxLayerPixels) return true;
    const int color_channels = doc->color_mode == 1 ? 1 : 3;
    // Fewer channels than the colour mode needs refuses the file.
    if (file_channels < color_channels) return false;
    // Transparency is taken only when the layer count was negative. Example: RGB with 5 file
    // channels and that mark decodes 4; the fifth is ignored.
    const int wanted = color_channels + (r.merged_alpha ? 1 : 0);
    const int channels = std::min(file_channels, wanted);
    const int bps = r.BytesPerSample();
    const int64_t row_bytes = w * bps;
    std::vector<const uint8_t*> rows;  // start of every row to decode
    std::vector<int64_t> row_sizes;
    if (compression == 0) {
        // Raw data stores channel after channel, each as h rows of row_bytes.
        if (!c.Has(row_bytes * h * channels)) return false;
    } else {
        const int count_size = r.psb ? 4 : 2;
        // Row counts for all file channels precede the row data, so the first row starts after all
        // of them.
        if (!c.Has(int64_t(file_channels) * h * count_size)) return false;
        int64_t offset = c.pos + int64_t(file_channels) * h * count_size;
        rows.reserve(size_t(h * channels));
        for (int64_t i = 0; i < int64_t(file_channels) * h; i++) {
            int64_t n = 0;
            for (int b = 0; b < count_size; b++) n = (n << 8) | c.data[c.pos + i * count_size + b];
            if (i < int64_t(channels) * h) {
                // Only rows of decoded channels are checked and kept, but every count moves the
                // offset on.
                if (n * kPackBitsRatio < row_bytes || offset + n > c.end) return false;
                rows.push_back(c.data + offset);
                row_sizes.push_back(n);
            }
            offset += n;
        }
    }
    // Row by row: each channel's row becomes 8-bit samples (raw 8-bit rows are
    // used where they lie), then the row is assembled in one pass. Missing
    // colour channels stay 0 and a missing alpha 255.
    std::vector<uint8_t> raw(static_cast<size_t>(row_bytes)), planes(static_cast<size_t>(w) * size_t(channels));
    std::vector<uint8_t> zeros(static_cast<size_t>(w), 0), opaque(static_cast<size_t>(w), 255);
    uint8_t* merged = PsdPixels_Alloc(size_t(w * h * 4));
    if (!merged) {
        r.out_of_memory = true;
        return false;
    }
    for (int64_t y = 0; y < h; y++) {
        const uint8_t* samples[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int ch = 0; ch < channels; ch++) {
            uint8_t* plane = planes.data() + int64_t(ch) * w;
            const uint8_t* source;
            if (compression == 0) {
                // Raw rows are read where they lie in the file.
                source = c.data + c.pos + (ch * h + y) * row_bytes;
            } else {
                size_t k = size_t(ch * h + y);
                // 8-bit rows unpack straight into their plane, deeper rows into raw for
                // conversion.
                uint8_t* unpacked = bps == 1 ? plane : raw.data();
                // The canvas is freed before refusing the file.
                if (!UnpackRow(rows[k], row_sizes[k], unpacked, row_bytes)) {
                    free(merged);
                    return false;
                }
                source = unpacked;
            }
            if (bps == 1) {
                samples[ch] = source;
            } else {
                ToEightBits(source, w, bps, plane);
                samples[ch] = plane;
            }
        }
        const uint8_t *red, *green, *blue, *alpha;
        // Grayscale: the one channel fills red, green and blue, and a second decoded channel is
        // transparency.
        if (color_channels == 1) {
            red = green = blue = samples[0] ? samples[0] : zeros.data();
            alpha = samples[1] ? samples[1] : opaque.data();
        } else {
            red = samples[0] ? samples[0] : zeros.data();
            green = samples[1] ? samples[1] : zeros.data();
            blue = samples[2] ? samples[2] : zeros.data();
            alpha = samples[3] ? samples[3] : opaque.data();
        }
        uint8_t* out = merged + y * w * 4;
        for (int64_t x = 0; x < w; x++) {
            out[x * 4 + 0] = red[x];
            out[x * 4 + 1] = green[x];
            out[x * 4 + 2] = blue[x];
            out[x * 4 + 3] = alpha[x];
        }
    }
    doc->merged = merged;
    return true;
}

// Turns std::bad_alloc from the merged read into an out-of-memory refusal.
bool ReadMerged(Reader& r, Cursor& c, int file_channels) {
    try {
        return ReadMergedImage(r, c, file_channels);
    } catch (const std::bad_alloc&) {
        r.out_of_memory = true;
        return false;
    }
}

const char* ModeName(int mode) {
    static const char* const kNames[] = {"Bitmap", "Grayscale", "Indexed", "RGB", "CMYK",
                                         "?",      "?",         "Multichannel", "Duotone", "Lab"};
    // Names index by mode number for the refusal message; 5, 6 and out-of-range modes read "?".
    return mode >= 0 && mode <= 9 ? kNames[mode] : "?";
}

}  // namespace

int Psd_IsPsd(const void* bytes, int64_t length) {
    // Requires the signature and the 26 bytes of the fixed header.
    return bytes && length > 25 && !memcmp(bytes, "8BPS", 4) ? 1 : 0;
}

void Psd_Free(PsdDocument* document) {
    if (!document) return;
    FreeLayers(document->layers, document->layer_count);
    free(document->merged);
    // Zeroing leaves null pointers and a zero count, so freeing the same document again frees
    // nothing.
    memset(document, 0, sizeof *document);
}

int Psd_Read(const void* bytes, int64_t length, PsdDocument* document, char* message, int message_size) {
    if (message && message_size > 0) message[0] = 0;
    if (!document) return 0;
    // The document starts zeroed so Psd_Free on any later failure frees only what was filled in.
    memset(document, 0, sizeof *document);
    Reader r{static_cast<const uint8_t*>(bytes), length, false, document, message, message_size};
    if (!Psd_IsPsd(bytes, length)) {
        r.Fail(kNotPsd);
        return 0;
    }
    // Reading starts after the signature that Psd_IsPsd checked.
    Cursor c{r.data, length, 4, false};
    int version = c.U16();
    if (version != 1 && version != 2) {
        r.Fail("bilinmeyen surum");
        return 0;
    }
    r.psb = version == 2;
    // Six reserved bytes follow the version.
    c.Skip(6);
    int channels = c.U16();
    uint32_t height = c.U32();
    uint32_t width = c.U32();
    int depth = c.U16();
    int mode = c.U16();
    if (c.failed) {
        r.Fail(kBroken);
        return 0;
    }
    if (mode != 1 && mode != 3) {
        char text[160];
        snprintf(text, sizeof text, "renk kipi desteklenmiyor: %s (RGB ya da Grayscale olmali)", ModeName(mode));
        r.Fail(text);
        return 0;
    }
    if (depth != 8 && depth != 16 && depth != 32) {
        r.Fail("bit derinligi desteklenmiyor (8 / 16 / 32)");
        return 0;
    }
    if (width < 1 || width > uint32_t(kMaxCanvasSide) || height < 1 || height > uint32_t(kMaxCanvasSide)) {
        r.Fail("tuval boyu gecersiz");
        return 0;
    }
    document->version = version;
    document->width = int32_t(width);
    document->height = int32_t(height);
    document->depth = depth;
    document->color_mode = mode;

    // Both blocks are skipped by their 4-byte lengths; an overrun is caught with the section
    // length below.
    c.Skip(c.U32());  // colour mode data
    c.Skip(c.U32());  // image resources
    // The layer and mask section's length is 8 bytes in PSB.
    int64_t section_length = r.Length(c);
    if (c.failed || !c.Has(section_length)) {
        r.Fail(kBroken);
        Psd_Free(document);
        return 0;
    }
    const int64_t section_end = c.pos + section_length;
    if (section_length > 0) {
        Cursor s{c.data, section_end, c.pos, false};
        int64_t info_length = r.Length(s);
        if (s.failed || !s.Has(info_length)) {
            r.Fail(kBroken);
            Psd_Free(document);
            return 0;
        }
        int64_t info_start = s.pos;
        // An empty layer information block leaves room for the layers to come in an Lr16, Lr32 or
        // Layr block below.
        if (info_length > 0 && !ReadLayerInfo(r, Cursor{c.data, info_start + info_length, info_start, false})) {
            r.Fail(kBroken);
            Psd_Free(document);
            return 0;
        }
        s.pos = info_start + info_length;
        if (s.Has(4)) s.Skip(s.U32());  // global layer mask information
        while (!s.failed && s.Has(12) && IsSignature(s)) {
            s.pos += 4;
            const uint8_t* key = s.data + s.pos;
            s.pos += 4;
            int64_t length = r.psb && IsWideKey(key) ? int64_t(s.U64() & 0x7FFFFFFFFFFFFFFFull) : int64_t(s.U32());
            if (!s.Has(length)) {
                r.Fail(kBroken);
                Psd_Free(document);
                return 0;
            }
            bool layers_block = !memcmp(key, "Lr16", 4) || !memcmp(key, "Lr32", 4) || !memcmp(key, "Layr", 4);
            // Such a block is read only while no layers have been stored yet.
            if (layers_block && document->layer_count == 0 && !document->layers) {
                if (!ReadLayerInfo(r, Cursor{c.data, s.pos + length, s.pos, false})) {
                    r.Fail(kBroken);
                    Psd_Free(document);
                    return 0;
                }
            }
            // These blocks are padded to a multiple of 4, and the position never passes the
            // section's end.
            s.pos = std::min(s.pos + ((length + 3) & ~int64_t(3)), section_end);
        }
    }
    // The merged image follows the layer and mask section whatever was parsed inside it.
    c.pos = section_end;
    if (!ReadMerged(r, c, channels)) {
        r.Fail(kBroken);
        Psd_Free(document);
        return 0;
    }
    // Adjustment and fill layers are reported in the document's own message while the read still
    // succeeds.
    if (r.adjustments_dropped > 0)
        snprintf(document->message, sizeof document->message, "%d ayar / dolgu katmani atlandi (pikselleri yok)",
                 r.adjustments_dropped);
    return 1;
}

void Psd_LayerPath(const PsdDocument* document, int32_t index, char* buffer, int size) {
    if (!buffer || size < 1) return;
    buffer[0] = 0;
    if (!document || index < 0 || index >= document->layer_count) return;
    int32_t chain[64];
    int depth = 0;
    // Follows parent links from the layer outward, at most 64 levels, stopping at -1 or an index
    // outside the layers.
    for (int32_t i = index; i >= 0 && i < document->layer_count && depth < 64; i = document->layers[i].parent)
        chain[depth++] = i;
    int used = 0;
    // Writes outermost first, separated by "/"; snprintf returns the full length, so once used
    // reaches size the loop ends with a truncated, terminated buffer.
    for (int k = depth - 1; k >= 0 && used < size; k--) {
        int n = snprintf(buffer + used, size_t(size - used), "%s%s", k == depth - 1 ? "" : "/",
                         document->layers[chain[k]].name);
        if (n < 0) break;
        used += n;
    }
}
