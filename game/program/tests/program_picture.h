#pragma once
// The pictures the program writes with screenshots on (QUORVANE_SCREENSHOTS), read back by the tests.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png.h"

namespace ProgramTests {

// A picture as RGBA rows.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    // The pixel at (x, y): red, green, blue and alpha.
    const std::uint8_t* At(std::uint32_t x, std::uint32_t y) const { return rgba.data() + (std::size_t{y} * width + x) * 4; }
    // The rows of the `w` by `h` rectangle from (left, top), one after another.
    std::vector<std::uint8_t> Crop(std::uint32_t left, std::uint32_t top, std::uint32_t w, std::uint32_t h) const {
        std::vector<std::uint8_t> rows;
        for (std::uint32_t y = top; y < top + h; ++y) {
            rows.insert(rows.end(), At(left, y), At(left + w, y));
        }
        return rows;
    }
};

// A pixel's red, green and blue as "(r, g, b)", for the failure messages of picture checks.
inline std::string Rgb(const std::uint8_t* p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
}

// The screenshot of main-loop pass `pass` in the folder (pass-NNNNNN.png); false when it cannot be read.
inline bool ReadShot(const std::filesystem::path& folder, unsigned pass, Picture& picture) {
    char name[32];
    std::snprintf(name, sizeof name, "pass-%06u.png", pass);
    return Platform::ReadPng((folder / name).string(), picture.width, picture.height, picture.rgba);
}

}  // namespace ProgramTests
