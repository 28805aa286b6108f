#pragma once
// The checkout's source and build folders (KST_TEST_SOURCE_DIR and
// KST_TEST_BINARY_DIR) and, for the suites that start it, the built player
// (KST_PLAYER_EXE). They are defined once, in files generated into the build
// folder, instead of on every compile line: the suites' compilations then
// read the same in every checkout, and the compiler cache serves one
// checkout's build to another. Every suite sees this header through its
// precompiled headers.
extern const char kst_test_source_dir[];
extern const char kst_test_binary_dir[];
extern const char kst_test_player_exe[];

#include <string>

// A file or folder of the checkout, from its path below the source folder ("/tests/data/...").
inline std::string Test_SourcePath(const char* below) { return std::string(kst_test_source_dir) + below; }
