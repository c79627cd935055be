/*
 * Encodes texels into the tiled block layouts of GX textures. Plain formats are rearranged from
 * row order into 32-byte or 64-byte blocks, while CMPR goes through three steps: choosing end
 * colours and selectors per 4x4 block, packing each block into 8 bytes, and placing the blocks in
 * 8x8 tiles. Packed colours hold red in the top byte and alpha in the lowest. Sizes that are not a
 * multiple of the block are rounded up.
 */
#include "testing/gx_texture_writers.h"

#include <algorithm>
#include <limits>

namespace Testing {

namespace {

std::uint32_t Channel(std::uint32_t c, int shift) { return (c >> shift) & 0xFF; }

std::uint32_t Expand565(std::uint16_t v) {
    const std::uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    // Repeating the high bits below spreads the range fully: 31 becomes 248 | 7 = 255, where a
    // bare shift would stop at 248.
    return ((r << 3 | r >> 2) << 24) | ((g << 2 | g >> 4) << 16) | ((b << 3 | b >> 2) << 8) | 0xFF;
}

// Squared distance over red, green and blue. Alpha is left out, which lets callers pass
// interpolated colours whose alpha byte is 0.
std::uint32_t Distance(std::uint32_t a, std::uint32_t b) {
    std::uint32_t d = 0;
    for (int shift : {24, 16, 8}) {
        const int diff = static_cast<int>(Channel(a, shift)) - static_cast<int>(Channel(b, shift));
        d += static_cast<std::uint32_t>(diff * diff);
    }
    return d;
}

}  // namespace

std::uint16_t Rgb565(std::uint32_t rgba) {
    // Low bits are cut off, not rounded: 0xFF8000FF gives 31, 32 and 0, packed as 0xFC00.
    return static_cast<std::uint16_t>(((Channel(rgba, 24) >> 3) << 11) | ((Channel(rgba, 16) >> 2) << 5) | (Channel(rgba, 8) >> 3));
}

std::vector<std::uint8_t> TileRows(std::uint32_t bits, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rows) {
    if (bits == 32) {
        const std::uint32_t blocksPerRow = (width + 3) / 4;
        std::vector<std::uint8_t> out(std::size_t{blocksPerRow} * ((height + 3) / 4) * 64, 0);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                // A 64-byte block stores the first two bytes of its 16 texels, then the other two
                // 32 bytes further on. At width 8, texel (5, 1) starts at 64 + 8 + 2 = 74 and
                // continues at 106.
                std::uint8_t* ar = out.data() + (std::size_t{y / 4} * blocksPerRow + x / 4) * 64 + (y % 4) * 8 + (x % 4) * 2;
                const std::uint8_t* texel = rows.data() + (std::size_t{y} * width + x) * 4;
                ar[0] = texel[0];
                ar[1] = texel[1];
                ar[32] = texel[2];
                ar[33] = texel[3];
            }
        }
        return out;
    }
    // Input rows are padded to whole bytes: five 4-bit texels take 3 bytes.
    const std::uint32_t pitch = (width * bits + 7) / 8;
    // Both shapes fill 32 bytes: 4 bytes by 8 rows for 4-bit texels, 8 bytes by 4 rows otherwise.
    const std::uint32_t blockBytesWide = bits == 4 ? 4 : 8;
    const std::uint32_t blockRows = bits == 4 ? 8 : 4;
    const std::uint32_t blocksPerRow = (pitch + blockBytesWide - 1) / blockBytesWide;
    std::vector<std::uint8_t> out(std::size_t{blocksPerRow} * ((height + blockRows - 1) / blockRows) * 32, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t b = 0; b < pitch; ++b) {
            // With 8-bit texels and a pitch of 16, byte 9 of row 5 lands at (1 * 2 + 1) * 32 + 8 +
            // 1 = 105.
            out[(std::size_t{y / blockRows} * blocksPerRow + b / blockBytesWide) * 32 + (y % blockRows) * blockBytesWide + b % blockBytesWide] =
                rows[std::size_t{y} * pitch + b];
        }
    }
    return out;
}

std::array<std::uint8_t, 8> CmprBlock(std::uint16_t c0, std::uint16_t c1, const std::array<std::uint8_t, 16>& selectors) {
    std::array<std::uint8_t, 8> block{static_cast<std::uint8_t>(c0 >> 8), static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c1 >> 8),
                                      static_cast<std::uint8_t>(c1)};
    for (int row = 0; row < 4; ++row) {
        std::uint8_t byte = 0;
        // The leftmost texel takes the highest two bits, so selectors 0, 1, 2, 3 pack to 0x1B.
        for (int x = 0; x < 4; ++x) byte = static_cast<std::uint8_t>(byte | (selectors[row * 4 + x] & 3) << (6 - 2 * x));
        block[4 + row] = byte;
    }
    return block;
}

std::vector<std::uint8_t> TileCmpr(std::uint32_t width, std::uint32_t height, const std::vector<std::array<std::uint8_t, 8>>& blocks) {
    const std::uint32_t subPerRow = (width + 3) / 4;
    const std::uint32_t tilesPerRow = (width + 7) / 8;
    std::vector<std::uint8_t> out(std::size_t{tilesPerRow} * ((height + 7) / 8) * 32, 0);
    for (std::uint32_t by = 0; by < (height + 3) / 4; ++by) {
        for (std::uint32_t bx = 0; bx < subPerRow; ++bx) {
            const std::size_t index = std::size_t{by} * subPerRow + bx;
            // Blocks missing from a short list stay zero in the output.
            if (index >= blocks.size()) continue;
            // Each 32-byte tile holds two blocks above two others. At width 16, block (3, 1) goes
            // to 32 + 3 * 8 = 56.
            const std::size_t at = (std::size_t{by / 2} * tilesPerRow + bx / 2) * 32 + ((by % 2) * 2 + bx % 2) * 8;
            std::copy(blocks[index].begin(), blocks[index].end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    return out;
}

std::vector<std::uint8_t> EncodeCmpr(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& texels) {
    const std::uint32_t subPerRow = (width + 3) / 4;
    std::vector<std::array<std::uint8_t, 8>> blocks;
    for (std::uint32_t by = 0; by < (height + 3) / 4; ++by) {
        for (std::uint32_t bx = 0; bx < subPerRow; ++bx) {
            std::vector<std::uint32_t> seen;
            bool transparent = false;
            for (std::uint32_t i = 0; i < 16; ++i) {
                const std::uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x >= width || y >= height) continue;
                const std::uint32_t t = texels[std::size_t{y} * width + x];
                if (Channel(t, 0) < 0x80) transparent = true;
                else seen.push_back(t);
            }
            std::uint16_t e0 = 0, e1 = 0;
            std::uint32_t best = 0;
            for (std::uint32_t a : seen) {
                for (std::uint32_t b : seen) {
                    // Accepting equality lets a block of one colour set both ends although its
                    // distance is 0. A block without opaque texels keeps both ends at 0.
                    if (Distance(a, b) >= best) {
                        best = Distance(a, b);
                        e0 = Rgb565(a);
                        e1 = Rgb565(b);
                    }
                }
            }
            // The four-colour form needs the first end colour strictly larger; equal ends use three.
            std::uint16_t c0 = std::max(e0, e1), c1 = std::min(e0, e1);
            // Putting the smaller colour first selects the three-colour form, the one in which
            // selector 3 means transparent.
            if (transparent || c0 == c1) std::swap(c0, c1);
            std::uint32_t colours[4] = {Expand565(c0), Expand565(c1), 0, 0};
            for (int shift : {24, 16, 8}) {
                const std::uint32_t a = Channel(colours[0], shift), b = Channel(colours[1], shift);
                if (c0 > c1) {
                    colours[2] |= ((2 * a + b) / 3) << shift;
                    colours[3] |= ((a + 2 * b) / 3) << shift;
                } else {
                    colours[2] |= ((a + b) / 2) << shift;
                }
            }
            // In the three-colour form, opaque texels must not choose index 3, or they would
            // vanish.
            const int usable = c0 > c1 ? 4 : 3;
            std::array<std::uint8_t, 16> selectors{};
            for (std::uint32_t i = 0; i < 16; ++i) {
                const std::uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Positions outside the picture keep selector 0.
                if (x >= width || y >= height) continue;
                const std::uint32_t t = texels[std::size_t{y} * width + x];
                if (Channel(t, 0) < 0x80) {
                    selectors[i] = 3;
                    continue;
                }
                std::uint32_t nearest = std::numeric_limits<std::uint32_t>::max();
                for (int k = 0; k < usable; ++k) {
                    if (Distance(t, colours[k]) < nearest) {
                        nearest = Distance(t, colours[k]);
                        selectors[i] = static_cast<std::uint8_t>(k);
                    }
                }
            }
            blocks.push_back(CmprBlock(c0, c1, selectors));
        }
    }
    return TileCmpr(width, height, blocks);
}

}  // namespace Testing
