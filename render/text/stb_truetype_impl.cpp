// The one compiled copy of the TrueType/OpenType parser.
#define STB_TRUETYPE_IMPLEMENTATION
#include "render/text/truetype.h"
