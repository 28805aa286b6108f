#pragma once
// A small layered PSD for the cases' textures: an RGB document with a solid
// layer per colour given, side by side, and the merged image, all raw.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct OomPsdLayer {
    const char* name;
    uint8_t rgb[3];
};

inline void OomPsd_Write(const std::filesystem::path& path, int side, const std::vector<OomPsdLayer>& layers) {
    std::filesystem::create_directories(path.parent_path());
    const int width = side * int(layers.size()), height = side;
    std::string b;
    auto put = [](std::string& to, uint32_t value, int size) {
        for (int i = size - 1; i >= 0; i--) to += char(value >> (8 * i));
    };
    b += "8BPS";
    put(b, 1, 2);
    b += std::string(6, '\0');
    put(b, 4, 2);  // RGB and alpha
    put(b, uint32_t(height), 4);
    put(b, uint32_t(width), 4);
    put(b, 8, 2);
    put(b, 3, 2);
    put(b, 0, 4);  // colour mode data
    put(b, 0, 4);  // image resources
    const uint32_t plane = uint32_t(side * side);
    std::string info;
    put(info, uint32_t(layers.size()), 2);
    for (size_t i = 0; i < layers.size(); i++) {
        put(info, 0, 4), put(info, uint32_t(side * int(i)), 4), put(info, uint32_t(side), 4);
        put(info, uint32_t(side * int(i + 1)), 4);
        put(info, 4, 2);
        for (int channel : {-1, 0, 1, 2}) put(info, uint32_t(channel), 2), put(info, plane + 2, 4);
        info += "8BIMnorm";
        info += char(255), info += char(0), info += char(0), info += char(0);
        std::string name = layers[i].name;
        std::string extra;
        put(extra, 0, 4);  // no mask
        put(extra, 0, 4);  // no blending ranges
        extra += char(name.size());
        extra += name;
        while ((1 + name.size()) % 4) extra += '\0', name += ' ';
        put(info, uint32_t(extra.size()), 4);
        info += extra;
    }
    for (const OomPsdLayer& layer : layers) {
        put(info, 0, 2), info += std::string(plane, char(255));
        for (uint8_t c : layer.rgb) put(info, 0, 2), info += std::string(plane, char(c));
    }
    if (info.size() % 2) info += '\0';
    std::string section;
    put(section, uint32_t(info.size()), 4);
    section += info;
    put(section, 0, 4);  // global mask
    put(b, uint32_t(section.size()), 4);
    b += section;
    put(b, 0, 2);  // the merged image, raw planes
    for (int channel = 0; channel < 4; channel++)
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                b += char(channel == 3 ? 255 : layers[size_t(x / side)].rgb[channel]);
    std::ofstream(path, std::ios::binary) << b;
}
