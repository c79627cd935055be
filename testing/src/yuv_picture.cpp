/*
 * Builds synthetic pictures as three 8-bit planes, u and v at half width and height, and measures
 * how closely two planes match. Gradient and MovingBar let Flat size and fill the planes, then
 * overwrite samples. Rows are stored without gaps, while Psnr takes a stride for each side and so
 * also accepts padded rows.
 */
#include "testing/yuv_picture.h"

#include <cmath>

namespace Testing {

namespace {

// Widens before multiplying to avoid int overflow; also used as the offset of a row's first
// sample.
std::size_t Area(int width, int height) { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }

}  // namespace

YuvPicture YuvPicture::Flat(int width, int height, std::uint8_t yValue, std::uint8_t uValue, std::uint8_t vValue) {
    YuvPicture picture;
    picture.width = width;
    picture.height = height;
    picture.y.assign(Area(width, height), yValue);
    picture.u.assign(Area(width / 2, height / 2), uValue);
    picture.v.assign(Area(width / 2, height / 2), vValue);
    return picture;
}

YuvPicture YuvPicture::Gradient(int width, int height) {
    YuvPicture picture = Flat(width, height, 0, 0, 0);
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            // Runs from 16 to 235 across: width 5 gives 16, 70, 125, 180, 235. The divisor needs a
            // width other than 1.
            picture.y[Area(width, row) + x] = static_cast<std::uint8_t>(16 + 219 * x / (width - 1));
        }
    }
    const int cw = width / 2;
    const int ch = height / 2;
    for (int row = 0; row < ch; ++row) {
        for (int x = 0; x < cw; ++x) {
            // u rises down the rows and v falls along them, so swapped planes or axes show up.
            // Neither chroma dimension may be 1.
            picture.u[Area(cw, row) + x] = static_cast<std::uint8_t>(40 + 176 * row / (ch - 1));
            picture.v[Area(cw, row) + x] = static_cast<std::uint8_t>(216 - 176 * x / (cw - 1));
        }
    }
    return picture;
}

YuvPicture YuvPicture::MovingBar(int width, int height, int barX, int barWidth) {
    YuvPicture picture = Flat(width, height, 40, 128, 128);
    const int band = height / 4;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t value = row < band ? 110 : 40;
            // The bar wins over the top band; parts beyond the edges are simply not drawn.
            if (x >= barX && x < barX + barWidth) value = 220;
            picture.y[Area(width, row) + x] = value;
        }
    }
    // Half as many chroma rows cover the band: at height 64, luma rows 0 to 15 and chroma rows 0
    // to 7.
    for (int row = 0; row < band / 2; ++row) {
        for (int x = 0; x < width / 2; ++x) picture.u[Area(width / 2, row) + x] = 170;
    }
    return picture;
}

double Psnr(const std::uint8_t* expected, int expectedStride, const std::uint8_t* actual, int actualStride, int width,
            int height) {
    double sum = 0.0;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            const double d = static_cast<double>(expected[static_cast<std::ptrdiff_t>(row) * expectedStride + x]) -
                             actual[static_cast<std::ptrdiff_t>(row) * actualStride + x];
            sum += d * d;
        }
    }
    // Identical planes would divide by zero below, so they score a fixed 99.
    if (sum == 0.0) return 99.0;
    const double mse = sum / (static_cast<double>(width) * height);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace Testing
