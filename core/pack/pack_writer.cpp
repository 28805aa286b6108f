/*
 * Builds pack images in memory and packs a folder tree into one. PackWriter_Build sorts files by
 * lowered name and checks names and sizes, then appends each file's scrambled data after a zeroed
 * header while collecting records, seals and scrambles the index, appends it and fills in the
 * header last. PackWriter_PackFolder gathers regular files under a folder, draws a random salt,
 * builds the image through PackWriter_Build and writes it in one atomic step. The lowering rule
 * matches the reader, which refuses names that are equal after lowering.
 */
#include "core/pack/pack_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/file/file.h"
#include "core/pack/pack_format.h"
#include "core/pack/protect.h"

namespace fs = std::filesystem;

// Folds only A-Z, the same rule as the reader, so both see the same duplicates.
static std::string Lowered(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    }
    return lower;
}

// Raw deflate at the best level; false when zlib fails.
static bool Deflate(const std::string& content, std::string* out) {
    z_stream stream{};
    // Negative window bits give raw deflate with no header, as KST_Inflate expects.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // deflateBound sizes the output so the single Z_FINISH call can complete.
    out->resize(deflateBound(&stream, (uLong)content.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = (uInt)content.size();
    stream.next_out = reinterpret_cast<Bytef*>(out->data());
    stream.avail_out = (uInt)out->size();
    int status = deflate(&stream, Z_FINISH);
    out->resize(stream.total_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END;
}

static int Fail(char* error, int error_size, const std::string& message) {
    if (error && error_size > 0) snprintf(error, (size_t)error_size, "%s", message.c_str());
    return 0;
}

int PackWriter_Build(const PackSourceFile* files, size_t count, uint64_t salt, std::string* image, char* error,
                     int error_size) {
    if (error && error_size > 0) error[0] = 0;
    if (!image || (!files && count)) return Fail(error, error_size, "gecersiz arguman");
    std::vector<const PackSourceFile*> order;
    for (size_t i = 0; i < count; ++i) order.push_back(&files[i]);
    std::sort(order.begin(), order.end(),
              [](const PackSourceFile* a, const PackSourceFile* b) { return Lowered(a->name) < Lowered(b->name); });
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string& name = order[i]->name;
        // The name length must fit the record's u16 field and the content the u32 unpacked size.
        if (name.empty() || name.size() > 0xFFFF) return Fail(error, error_size, "gecersiz ad: " + name);
        if (order[i]->content.size() > 0xFFFFFFFFull) return Fail(error, error_size, "dosya cok buyuk: " + name);
        if (i > 0 && Lowered(order[i - 1]->name) == Lowered(name)) {
            return Fail(error, error_size, "ayni ad iki kez: " + name);
        }
    }

    PackKeys keys;
    Pack_DeriveKeys(salt, &keys);
    std::string& out = *image;
    // The header starts as zeros and is written last, once the index offset and size are known.
    out.assign(PACK_HEADER_SIZE, '\0');
    std::string index;
    std::string packed;
    for (const PackSourceFile* file : order) {
        const std::string& content = file->content;
        uint32_t flags = 0;
        const std::string* stored = &content;
        // The deflated form is kept only when strictly smaller; e.g. a 10-byte file that deflates
        // to 12 bytes stays raw, with equal stored and unpacked sizes as the reader requires.
        if (!content.empty() && Deflate(content, &packed) && packed.size() < content.size()) {
            flags = PACK_FLAG_DEFLATE;
            stored = &packed;
        }
        if (stored->size() > 0xFFFFFFFFull) return Fail(error, error_size, "dosya cok buyuk: " + file->name);
        // Offsets are image positions, so the first entry's data starts at 40, right after the
        // header.
        const uint64_t offset = out.size();
        for (unsigned char c : *stored) out.push_back((char)keys.table[c]);
        uint8_t fields[PACK_RECORD_FIXED];
        Pack_WriteU16(fields, (uint16_t)file->name.size());
        Pack_WriteU64(fields + 2, offset);
        Pack_WriteU32(fields + 10, (uint32_t)stored->size());
        Pack_WriteU32(fields + 14, (uint32_t)content.size());
        Pack_WriteU32(fields + 18, flags);
        // The tag covers the unpacked content, which the reader hashes after inflating.
        Pack_WriteU64(fields + 22, KST_SipHash24(keys.seal[0], keys.seal[1], content.data(), content.size()));
        // A record is length, name, then the remaining fixed fields, so the fields buffer is split
        // around the name.
        index.append(reinterpret_cast<const char*>(fields), 2);
        index.append(file->name);
        index.append(reinterpret_cast<const char*>(fields + 2), PACK_RECORD_FIXED - 2);
    }
    uint8_t seal[PACK_SEAL_SIZE];
    // The seal covers the records before scrambling; the reader unscrambles first and then checks
    // it.
    Pack_WriteU64(seal, KST_SipHash24(keys.seal[0], keys.seal[1], index.data(), index.size()));
    index.append(reinterpret_cast<const char*>(seal), sizeof seal);
    if (index.size() > 0xFFFFFFFFull) return Fail(error, error_size, "dizin cok buyuk");

    const uint64_t index_offset = out.size();
    // The index follows the last entry's data, so every data range ends at or before index_offset,
    // as the reader checks.
    for (unsigned char c : index) out.push_back((char)keys.table[c]);
    uint8_t* header = reinterpret_cast<uint8_t*>(out.data());
    memcpy(header, kPackMagic, sizeof kPackMagic);
    Pack_WriteU32(header + 8, PACK_VERSION);
    Pack_WriteU32(header + 12, 0);
    Pack_WriteU64(header + 16, salt);
    Pack_WriteU64(header + 24, index_offset);
    Pack_WriteU32(header + 32, (uint32_t)index.size());
    // Each record is at least 31 bytes, so this count always passes the reader's index_size / 30
    // bound.
    Pack_WriteU32(header + 36, (uint32_t)order.size());
    return 1;
}

int PackWriter_PackFolder(const char* data_folder, const char* output_file, int* entry_count, char* error,
                          int error_size) {
    if (entry_count) *entry_count = 0;
    if (error && error_size > 0) error[0] = 0;
    if (!data_folder || !output_file) return Fail(error, error_size, "gecersiz arguman");
    std::error_code ec;
    const fs::path root(data_folder);
    if (!fs::is_directory(root, ec)) return Fail(error, error_size, std::string("klasor yok: ") + data_folder);
    // Canonicalised so the output file can be recognised and skipped if it lies inside the folder.
    const fs::path output = fs::weakly_canonical(fs::path(output_file), ec);

    std::vector<PackSourceFile> files;
    fs::recursive_directory_iterator it(root, ec);  // linked folders are not followed: no cycles
    if (ec) return Fail(error, error_size, std::string("klasor okunamadi: ") + data_folder);
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) return Fail(error, error_size, std::string("klasor okunamadi: ") + data_folder);
        // Entries that are not regular files are skipped.
        if (!it->is_regular_file(ec)) continue;
        const fs::path relative = it->path().lexically_relative(root);
        // generic_string gives '/' separators, the form the reader's directory prefixes use.
        const std::string name = relative.generic_string();
        if (name == "data.kstpak") continue;  // an older pack beside the loose files
        if (fs::weakly_canonical(it->path(), ec) == output) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        // A file that cannot be opened or read fails the whole pack.
        if (!in) return Fail(error, error_size, "okunamadi: " + it->path().string());
        files.push_back({name, content.str()});
    }

    std::random_device random;
    // Two random_device draws are combined into the salt, so each pack gets fresh keys.
    const uint64_t salt = ((uint64_t)random() << 32) ^ (uint64_t)random();
    std::string image;
    if (!PackWriter_Build(files.data(), files.size(), salt, &image, error, error_size)) return 0;
    // Writing the finished image in one atomic step keeps a failed write from replacing an
    // existing pack with a partial one.
    if (!KST_WriteFileAtomic(output_file, image.data(), image.size())) {
        return Fail(error, error_size, std::string("yazilamadi: ") + output_file);
    }
    // The count is reported only after the write succeeds.
    if (entry_count) *entry_count = (int)files.size();
    return 1;
}
