#pragma once
// Writes sealed data packs (the kstpak tool; tests build packs with it too).

#include <cstddef>
#include <cstdint>
#include <string>

struct PackSourceFile {
    std::string name;     // relative to the data folder, '/'-separated, authored case
    std::string content;
};

// Lays out a whole pack in memory: each entry raw-deflated when that saves
// space, scrambled, tagged; then the sealed index. 1 on success; 0 with a
// message (duplicate or unusable names, oversized files).
int PackWriter_Build(const PackSourceFile* files, size_t count, uint64_t salt, std::string* image, char* error,
                     int error_size);

// Packs every file below data_folder (except a "data.kstpak" at its top and
// the output itself) with a fresh random salt, written through a
// temporary file beside the output (KST_WriteFileAtomic).
// 1 on success; the number of entries in *entry_count.
int PackWriter_PackFolder(const char* data_folder, const char* output_file, int* entry_count, char* error,
                          int error_size);
