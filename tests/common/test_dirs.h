#pragma once
// The checkout's source and build folders (KST_TEST_SOURCE_DIR and
// KST_TEST_BINARY_DIR) and, for the suites that start them, the built
// programs (kst_test_program in cmake/kst.cmake; the suite names each by a
// macro of its own, KST_PLAYER_EXE for the player). They are defined once, in
// files generated into the build folder, instead of on every compile line:
// the suites' compilations then read the same in every checkout, and the
// compiler cache serves one checkout's build to another. Every suite sees
// this header through its precompiled headers.
extern const char kst_test_source_dir[];
extern const char kst_test_binary_dir[];
extern const char kst_test_quendra_exe[];                 // the player; its data folder is beside it, "<player>_Data"
extern const char kst_test_quendra_kural_exe[];           // the rules program
extern const char kst_test_kstpak_exe[];
extern const char kst_test_kestrune_yerel_exe[];          // the local platform server
extern const char kst_test_table_art_exe[];
extern const char kst_test_online_arguments_probe_exe[];

#include <string>

// A file or folder of the checkout, from its path below the source folder ("/tests/data/...").
inline std::string Test_SourcePath(const char* below) { return std::string(kst_test_source_dir) + below; }
