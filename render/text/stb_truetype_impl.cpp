// The one compiled copy of the TrueType/OpenType parser.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
