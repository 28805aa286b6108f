#pragma once
// Helpers of the asset tests: a scratch data folder, PNG and PSD writers and
// a log capture.

#include <cstdint>
#include <string>
#include <vector>

#include "core/app.h"

namespace asset_test {

std::string MakeTempDir(const char* tag);
void RemoveTree(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void MakeDirs(const std::string& path);
// Moves the file's modification time `seconds` into the future, so a reload sees a change.
void Touch(const std::string& path, int seconds);

// An 8-bit RGBA PNG of the given pixels (w * h * 4 bytes).
std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgba);
std::string SolidPng(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// A scratch data folder with an App whose asset database runs without a GPU device.
struct AssetFixture {
    std::string root;
    App app{};
    explicit AssetFixture(const char* tag);
    ~AssetFixture();
    std::string Full(const std::string& relative) const { return root + "/" + relative; }
    void Restart();  // Asset_Init again (a fresh scan)
};

// Collects KST_Log lines while alive.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture();
    ~LogCapture();
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;  // lines holding the text
};

// A hand-built PSD/PSB document.
struct PsdChannel {
    int16_t id;
    std::vector<uint8_t> data;  // compression word included
};

struct PsdLayerSpec {
    std::string name;
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<PsdChannel> channels;
    uint8_t opacity = 255;
    uint8_t flags = 0;
    int32_t section = -1;         // "lsct" type, -1 none
    int fill_opacity = -1;        // "iOpa", -1 none
    std::string unicode_name;     // "luni" (ASCII only here), empty none
    bool adjustment = false;      // adds a "levl" block
    std::vector<uint8_t> mask;    // raw layer mask data (without its length), empty none
};

struct PsdSpec {
    int version = 1;
    int channels = 3;
    int32_t width = 1, height = 1;
    int depth = 8;
    int mode = 3;
    std::vector<PsdLayerSpec> layers;
    bool negative_count = false;
    const char* layers_block = nullptr;  // "Lr16" etc.: layer info written as a tagged block
    std::vector<std::vector<uint8_t>> merged;  // raw merged channels; empty: no image data at all
};

std::string BuildPsd(const PsdSpec& spec);
// Raw (compression 0) channel data of 8-bit samples.
PsdChannel RawChannel(int16_t id, const std::vector<uint8_t>& samples);
PsdChannel FilledChannel(int16_t id, int count, uint8_t value);
// A layer of solid colour covering the rectangle.
PsdLayerSpec SolidLayer(const std::string& name, int top, int left, int bottom, int right, uint8_t r, uint8_t g,
                        uint8_t b, uint8_t a);

}  // namespace asset_test
