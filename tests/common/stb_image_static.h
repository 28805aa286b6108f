#pragma once
// stb_image compiled into the including test file, with internal linkage, so
// each suite carries its own copy and none clashes with the engine's. Once per
// unit: with KST_UNITY_TESTS several files of a suite share one.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
