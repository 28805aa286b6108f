// Image decoding: PNG, JPEG and BMP through stb_image (always to 8-bit RGBA,
// never flipped), PSD and PSB through the importer, zlib streams through zlib.

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "assets/psd/psd.h"
#include "core/file/file.h"

// Our own private copy of the decoder, limited to the formats we load. The
// dimension limit matches the texture limit, so an absurd header never gets
// as far as a huge allocation.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 16384
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

uint8_t* Asset_DecodeRGBA(const void* bytes, int64_t length, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!bytes || length < 1 || length > 0x7FFFFFFF) return nullptr;
    int w = 0, h = 0, channels = 0;
    uint8_t* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(bytes), int(length), &w, &h, &channels, 4);
    if (!pixels) return nullptr;
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
}

void Image_Free(void* pixels) { free(pixels); }
void Asset_FreePixels(void* pixels) { free(pixels); }

uint8_t* Image_LoadFile(const char* path, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!path) return nullptr;
    uint64_t length = 0;
    void* data = KST_LoadFile(path, &length);
    if (!data) return nullptr;
    uint8_t* pixels = nullptr;
    if (Psd_IsPsd(data, int64_t(length))) {
        PsdImport result;
        char message[160];
        int ok = Psd_ImportBytes(path, data, int64_t(length), &result, nullptr, message, sizeof message);
        KST_FreeFile(data);
        if (!ok) return nullptr;
        pixels = result.pixels;
        if (width) *width = result.width;
        if (height) *height = result.height;
        result.pixels = nullptr;
        Psd_FreeImport(&result);
        return pixels;
    }
    if (length >= 1 && length <= 0x7FFFFFFFull) pixels = Asset_DecodeRGBA(data, int64_t(length), width, height);
    KST_FreeFile(data);
    return pixels;
}

// One round of inflate: the rest of the input `in` into `out` from *produced up
// to `out_size`, at most 1 GiB of each because zlib counts in 32-bit units.
// Adds what it wrote to *produced; returns inflate's status.
static int InflateRound(z_stream* z, const uint8_t* in, int64_t length, uint8_t* out, int64_t out_size,
                        int64_t* produced) {
    int64_t consumed = int64_t(z->total_in);
    z->next_in = const_cast<Bytef*>(in + consumed);
    z->avail_in = uInt(std::min<int64_t>(length - consumed, int64_t(1) << 30));
    z->next_out = out + *produced;
    z->avail_out = uInt(std::min<int64_t>(out_size - *produced, int64_t(1) << 30));
    uInt before = z->avail_out;
    int status = inflate(z, Z_NO_FLUSH);
    *produced += before - z->avail_out;
    return status;
}

int Asset_InflateInto(const void* zlib_stream, int64_t length, uint8_t* out, int64_t out_size) {
    if (!zlib_stream || length <= 0 || !out || out_size <= 0) return 0;
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(zlib_stream);
    int64_t produced = 0;
    int status = Z_OK;
    while (produced < out_size && status == Z_OK) {
        status = InflateRound(&z, in, length, out, out_size, &produced);
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    return produced >= out_size && (status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR);
}

uint8_t* Asset_Inflate(const void* zlib_stream, int64_t length, int64_t expected_size, int64_t* out_length) {
    if (out_length) *out_length = 0;
    if (!zlib_stream || length <= 0) return nullptr;
    int64_t capacity = expected_size > 0 ? expected_size : length * 4;
    const int64_t kLimit = 0x7FFFFFFF;
    if (capacity > kLimit) capacity = kLimit;
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(malloc(size_t(capacity)));
    int64_t produced = 0;
    int status = Z_OK;
    const uint8_t* in = static_cast<const uint8_t*>(zlib_stream);
    while (out && status == Z_OK) {
        if (produced == capacity) {
            if (capacity >= kLimit) break;
            int64_t grown = std::min(capacity * 2, kLimit);
            uint8_t* bigger = static_cast<uint8_t*>(realloc(out, size_t(grown)));
            if (!bigger) break;
            out = bigger;
            capacity = grown;
        }
        status = InflateRound(&z, in, length, out, capacity, &produced);
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) {
        free(out);
        return nullptr;
    }
    if (out_length) *out_length = produced;
    return out;
}
