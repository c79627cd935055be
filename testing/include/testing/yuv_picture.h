#pragma once
// A planar YUV 4:2:0 picture (Y width x height, U and V half each way), the test cards that movie
// fixtures are made of, and the peak signal-to-noise ratio by which a decoded picture is judged.
#include <cstdint>
#include <vector>

namespace Testing {

struct YuvPicture {
    int width = 0;   // even
    int height = 0;  // even
    std::vector<std::uint8_t> y;  // width x height, top row first
    std::vector<std::uint8_t> u;  // (width / 2) x (height / 2)
    std::vector<std::uint8_t> v;

    static YuvPicture Flat(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v);
    // Y rises left to right (16 to 235), U top to bottom, V falls left to right.
    static YuvPicture Gradient(int width, int height);
    // A dark picture crossed by a bright vertical bar `barWidth` wide whose left edge is at `barX`, over
    // a top band of another colour so that the picture's top and bottom differ.
    static YuvPicture MovingBar(int width, int height, int barX, int barWidth);

    std::uint8_t Y(int x, int row) const { return y[static_cast<std::size_t>(row) * width + x]; }
};

// PSNR in dB of `height` rows of `width` bytes; 99 when identical.
double Psnr(const std::uint8_t* expected, int expectedStride, const std::uint8_t* actual, int actualStride, int width,
            int height);

}  // namespace Testing
