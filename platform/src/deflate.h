#pragma once
// Deflate streams made for filtered picture rows. Screens are mostly flat runs and rows like the ones
// above: after the Up filter a match one pixel back or one row back finds nearly all their repeats, so
// only those two places are tried (no hash chains), and a small hash of where each 4-byte sequence last
// began where both miss; each block gets its own Huffman codes, or is stored when that is smaller.
#include <array>
#include <cstddef>
#include <vector>

#include "platform/types.h"

namespace Platform {

// Symbols a block holds at most, and the sizes of its two alphabets.
constexpr u32 kDeflateBlockItems = 1u << 16;
constexpr u32 kDeflateLitLenSymbols = 286, kDeflateDistSymbols = 30;

// One parsed symbol: a literal byte (distance 0) or a match.
struct DeflateItem {
    u16 lengthOrLiteral, distance;
};

// A block's symbols and their counts, and the hash of what came before: kept from one stream to the
// next, so that a run packing hundreds of pictures reuses pages.
struct DeflateScratch {
    struct Block {
        std::array<u32, kDeflateLitLenSymbols> litFreq{};
        std::array<u32, kDeflateDistSymbols> distFreq{};
        std::vector<DeflateItem> items;
    } block;
    std::vector<u32> seen;
};

// The bytes a stream of `size` bytes may take at worst (every block stored), beside the caller's own.
constexpr size_t DeflateRoom(size_t size) { return size + 8 * (size / 0xFFFF + size / kDeflateBlockItems + 2); }

// Writes the deflate stream of `data`, rows of `rowBytes` whose pixels are `pixelBytes` each, from
// `out` on (room for DeflateRoom(size) bytes); returns its end.
u8* DeflateRows(const u8* data, size_t size, u32 rowBytes, u32 pixelBytes, u8* out, DeflateScratch& scratch);

}  // namespace Platform
