#pragma once
// A plain 24-bit BMP for the cases' pictures: the image decoder reads files
// by their content, so any image name will do, and no encoder is compiled in.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

inline void OomBmp_Write(const std::filesystem::path& path, int width, int height, uint8_t shade) {
    std::filesystem::create_directories(path.parent_path());
    const uint32_t row = uint32_t(width * 3 + 3) & ~3u, pixels = row * uint32_t(height);
    std::string bytes(54 + pixels, '\0');
    auto put = [&bytes](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; i++) bytes[at + size_t(i)] = char(value >> (8 * i));
    };
    bytes[0] = 'B', bytes[1] = 'M';
    put(2, 54 + pixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixels, 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width * 3; x++) bytes[54 + size_t(y) * row + size_t(x)] = char(shade + x + y);
    std::ofstream(path, std::ios::binary) << bytes;
}
