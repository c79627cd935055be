#pragma once
// GX texture images for tests, written the way the console's tools lay them out: packed rows tiled
// into the GPU's blocks (8 x 8 texels of 4 bits, 8 x 4 of 8 bits, 4 x 4 of 16 bits in 32 bytes; 4 x 4 of
// 32 bits in 64 bytes, the A and R bytes of each texel in the first half, G and B in the second), and
// CMPR images (8 x 8 tiles of four 4 x 4 sub-blocks: two big-endian RGB565 end colours, then one byte of
// 2-bit selectors per row, the first texel in the top bits).
#include <array>
#include <cstdint>
#include <vector>

namespace Testing {

// Bits per texel of a row layout: 4, 8, 16 or 32 (RGBA8 and Z24X8 rows are A, R, G, B per texel).
// Tiles `rows` (ceil(width x bits / 8) bytes each) into blocks; texels past the edge of a block are 0.
std::vector<std::uint8_t> TileRows(std::uint32_t bits, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rows);

// One CMPR sub-block from its end colours and 16 selectors (row by row).
std::array<std::uint8_t, 8> CmprBlock(std::uint16_t c0, std::uint16_t c1, const std::array<std::uint8_t, 16>& selectors);
// A CMPR image from its 4 x 4 sub-blocks given in raster order (ceil(width / 4) per row).
std::vector<std::uint8_t> TileCmpr(std::uint32_t width, std::uint32_t height, const std::vector<std::array<std::uint8_t, 8>>& blocks);
// Encodes texels (0xRRGGBBAA, row by row) into CMPR: per sub-block the end colours are the RGB565 forms of
// the two texels furthest apart; a sub-block with a texel of alpha below 0x80 uses the three-colour form
// (first end colour not the larger) and its transparent fourth colour for those texels; every other texel
// takes the nearest of the four colours.
std::vector<std::uint8_t> EncodeCmpr(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& texels);

// RGB565 of a colour's top bits.
std::uint16_t Rgb565(std::uint32_t rgba);

}  // namespace Testing
