// The "Navigation.txt" reader on arbitrary text. Names read from a file never
// hold a double quote, so whatever it reads saves to a text that reads back
// and saves to the very same text.
#include <cstdint>
#include <string>

#include "../fuzz_scratch.h"
#include "core/app.h"
#include "core/file/file.h"
#include "navigation/navigation.h"
#include "navigation/navmesh/navmesh.h"

static std::string Slurp(const std::string& path) {
    uint64_t length = 0;
    char* bytes = static_cast<char*>(KST_LoadFile(path.c_str(), &length));
    std::string s = bytes ? std::string(bytes, length) : std::string();
    if (bytes) KST_FreeFile(bytes);
    return s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static App app{};
    const std::string input = FuzzScratchFolder() + "/Navigation.txt";
    const std::string first = FuzzScratchFolder() + "/first.txt", second = FuzzScratchFolder() + "/second.txt";
    FuzzWriteFile(input, data, size);
    if (!NavMesh_LoadSettings(&app, input.c_str())) __builtin_trap();
    if (NavMesh_AgentTypeCount(&app) < 1 || NavMesh_AgentTypeCount(&app) > 32) __builtin_trap();
    if (!NavMesh_SaveSettings(&app, first.c_str())) __builtin_trap();
    if (!NavMesh_LoadSettings(&app, first.c_str()) || !NavMesh_SaveSettings(&app, second.c_str())) __builtin_trap();
    if (Slurp(first) != Slurp(second)) __builtin_trap();
    NavMesh_Shutdown(&app);
    return 0;
}
