#pragma once
// The sealed data pack, as the file layer sees it.

#include <cstddef>
#include <cstdint>
#include "core/file/file.h"

// <0: a pack exists but is unusable (error says why); 0: no pack; >0: mounted.
int KST_MountDataPack(const char* data_folder, char* error, int error_size);
void KST_UnmountDataPack(void);

int DataPack_IsMounted(void);
// The mounted pack's normalised data folder.
const char* DataPack_Root(size_t* length);
// Reads an entry by its pack-relative (lower-cased) name; null when absent
// (silent) or damaged (logged).
void* DataPack_Load(const char* name, uint64_t* length);
// 0 absent, 1 file, 2 directory.
int DataPack_Stat(const char* name, KST_PathInfo* info);
// Lists the children of a pack directory ("" is the top level).
int DataPack_List(const char* dir_name, const char* caller_dir, KST_EnumerateCallback callback, void* user);
