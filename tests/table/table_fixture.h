#pragma once
// Shared pieces of the table suites: an engine context with a world and the
// game's types, the table switches cleared around each test, and the log
// lines the table writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/log/log.h"
#include "game/table/game_types.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/world.h"

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every switch the table or the capture harness reads.
inline const char* const kTableSwitches[] = {
    "QND_TOHUM", "QND_BOT_SN", "QND_OTOPILOT", "QND_KARARA_DEK", "QND_BASLA", "QND_UZAK",
    "QND_FARE", "QND_TIKLA", "QND_KAMERA", "QND_OYUNCU", "QND_INSAN", "QND_LOBI",
    "QND_SITE_OTO", "QND_SITE_KOD_DOSYA", "QND_SITE_KAHRAMAN", "QND_SITE", "QND_EL", "QND_HARITA",
    "QND_DUNYA",
    "UX_HAZIR", "UX_HAZIR_KARE", "UX_CIKIS",
};

inline void ClearTableSwitches() {
    for (const char* name : kTableSwitches) unsetenv(name);
}

// Collects the log lines written while it lives.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        KST_SetLogHandler(
            [](void* user, int level, const char* message) {
                static_cast<LogCapture*>(user)->lines.push_back(std::to_string(level) + " " + message);
                return 0;
            },
            this);
    }
    ~LogCapture() { KST_SetLogHandler(nullptr, nullptr); }
    int Count(const std::string& part) const {
        int n = 0;
        for (const std::string& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
};

class TableWorld : public ::testing::Test {
protected:
    App app{};
    void SetUp() override {
        ClearTableSwitches();
        ASSERT_EQ(World_Init(&app), 1);
    }
    void TearDown() override {
        World_Clear(&app);
        World_Shutdown(&app);
        ClearTableSwitches();
    }
};
