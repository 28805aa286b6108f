#pragma once
// The sealed data pack ("data.kstpak" in the data folder). Once mounted, the
// file layer answers every path inside the data folder from it.

#include <cstddef>
#include <cstdint>

#include "core/file/file.h"

// 1 mounted; 0 no pack (loose files); -1 a pack exists but cannot be used,
// with "Oyunun veri paketi <reason>: <pack path>" in the error buffer.
int KST_MountDataPack(const char* data_folder, char* error, int error_size);
// Closes the pack and clears the state; returns 0.
int KST_UnmountDataPack(void);
int KST_DataPackMounted(void);

// What the file layer uses. Names are pack-relative and ASCII-lowered.
int DataPack_IsMounted(void);
// The mounted pack's normalised data folder.
const char* DataPack_Root(size_t* length);
// Reads, unscrambles, inflates and checks an entry: null when absent (silent)
// or unreadable (logged). Release with KST_FreeFile.
void* DataPack_Load(const char* name, uint64_t* length);
// 0 absent, 1 file, 2 directory ("" is no name).
int DataPack_Stat(const char* name, KST_PathInfo* info);
// Lists the children of a pack directory ("" is the top level) with the
// caller's path as the directory name; 0 when it is no pack directory.
int DataPack_List(const char* dir_name, const char* caller_dir, KST_EnumerateCallback callback, void* user);
