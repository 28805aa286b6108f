#pragma once
// The engine context of fuzz targets that read through the asset database:
// the log silenced and the scratch folder as the project, with the folder
// below it that the target reads from (e.g. "Assets/Tiles") made.
#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/log/log.h"
#include "fuzz_scratch.h"

inline int FuzzQuietLog(void*, int, const char*) { return 0; }

// A new context; targets make one per process and keep it.
inline App* FuzzNewAssetApp(const std::string& assets_folder) {
    KST_SetLogHandler(FuzzQuietLog, nullptr);
    App* a = new App{};
    std::filesystem::create_directories(FuzzScratchFolder() + "/" + assets_folder);
    Asset_Init(a, FuzzScratchFolder().c_str(), nullptr);
    return a;
}
