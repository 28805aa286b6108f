#pragma once
// The private Ogg Vorbis decoder (audio/clips/vorbis_codec.c).

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_NO_STDIO
#include <stb/stb_vorbis.h>

extern "C" {
// A decoder over a whole file in memory; null for a file it cannot read.
stb_vorbis* Vorbis_OpenMemory(const unsigned char* data, int size);
}
