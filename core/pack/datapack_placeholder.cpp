/*
 * Reports no pack from every call: mounting returns 0 with an empty error, stat and load find
 * nothing, listings return 0, and the root is empty.
 */
#include "core/pack/datapack.h"

int KST_MountDataPack(const char*, char* error, int error_size) {
    if (error && error_size > 0) error[0] = 0;
    return 0;
}
void KST_UnmountDataPack(void) {}
int DataPack_IsMounted(void) { return 0; }
const char* DataPack_Root(size_t* length) {
    if (length) *length = 0;
    return "";
}
void* DataPack_Load(const char*, uint64_t* length) {
    if (length) *length = 0;
    return nullptr;
}
int DataPack_Stat(const char*, KST_PathInfo*) { return 0; }
int DataPack_List(const char*, const char*, KST_EnumerateCallback, void*) { return 0; }
