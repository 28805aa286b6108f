/*
 * Points g_wipe at an explicit_bzero wrapper by default.
 */
#include "online/wipe.h"

#include <cstring>

static void WipeBytes(void* data, size_t size) { explicit_bzero(data, size); }

void (*g_wipe)(void* data, size_t size) = WipeBytes;
