/*
 * Turns picture rows into a raw deflate stream. DeflateRows parses the input greedily into
 * literals and matches and counts their symbols; when the item list fills up, and again at the
 * end, WriteBlock turns the counts into code lengths, codes and bits. One BitWriter runs across
 * the blocks, so a block need not start on a byte border. The counts must be zero when a stream
 * begins, which WriteBlock ensures by clearing them after each block. Matches may reach back into
 * earlier blocks, since distances refer to the whole input.
 */
#include "deflate.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace Platform {

namespace {

using Block = DeflateScratch::Block;
using Item = DeflateItem;

constexpr u32 kMinMatch = 3;
constexpr u32 kMaxMatch = 258;
constexpr u32 kWindow = 32768;
constexpr u32 kBlockItems = kDeflateBlockItems;
constexpr u32 kLitLenSymbols = kDeflateLitLenSymbols, kDistSymbols = kDeflateDistSymbols, kCodeLengthSymbols = 19;
constexpr u32 kMaxBits = 15, kMaxCodeLengthBits = 7;

struct LengthCodes {
    std::array<u16, kMaxMatch + 1> symbol{};
    std::array<u8, kMaxMatch + 1> extraBits{};
    std::array<u8, kMaxMatch + 1> extra{};
};
constexpr std::array<u16, 29> kLengthBase{3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<u8, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<u8, kDistSymbols> kDistExtra{0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr LengthCodes MakeLengthCodes() {
    LengthCodes codes;
    u32 code = 0;
    // The last base not above the length wins: length 20 falls under base 19, entry 12, so it gets
    // symbol 269 with 2 extra bits holding 1. Length 258 has its own entry, symbol 285 without
    // extra bits. Lengths below 3 stay zero, as no match is that short.
    for (u32 length = 3; length <= kMaxMatch; ++length) {
        while (code + 1 < kLengthBase.size() && kLengthBase[code + 1] <= length) ++code;
        codes.symbol[length] = static_cast<u16>(257 + code);
        codes.extraBits[length] = kLengthExtra[code];
        codes.extra[length] = static_cast<u8>(length - kLengthBase[code]);
    }
    return codes;
}
constexpr LengthCodes kLengthCodes = MakeLengthCodes();

// Distance d's code: 1-4 have their own, then two codes for each power of two, halved by the next bit.
struct DistCode {
    u32 symbol, extraBits, extra;
};
constexpr DistCode DistanceCode(u32 distance) {
    const u32 x = distance - 1;
    if (x < 4) return {x, 0, 0};
    // Distance 100 gives x = 99, binary 1100011: top is 6 and the next bit is 1, so the symbol is
    // 13, with 5 extra bits holding 99 & 31 = 3.
    const u32 top = 31 - static_cast<u32>(std::countl_zero(x));
    return {2 * top + ((x >> (top - 1)) & 1), top - 1, x & ((1u << (top - 1)) - 1)};
}

// Bits go out least significant first, a whole 32-bit word at a time. `out` has room for them all.
struct BitWriter {
    u8* out;
    u64 bits = 0;
    u32 count = 0;
    void Put(u32 value, u32 width) {
        // Fewer than 32 bits are held between calls, so up to 32 more fit in the 64-bit store. The
        // value must have no bits set above width, or they would spill into the next field.
        bits |= static_cast<u64>(value) << count;
        count += width;
        if (count >= 32) {
            const u32 word = static_cast<u32>(bits);
            std::memcpy(out, &word, 4);
            out += 4;
            bits >>= 32;
            count -= 32;
        }
    }
    // Pads to a byte boundary and writes out what is held.
    void Flush() {
        count = (count + 7) & ~7u;
        for (; count > 0; count -= 8, bits >>= 8) *out++ = static_cast<u8>(bits);
    }
};

// Code lengths of at most `limit` bits for symbols of frequencies `freq`, each used symbol given one.
// Huffman's lengths over the used symbols, then lengths past the limit folded back as zlib and miniz do
// (the least frequent symbols get the longest codes). Fewer than two used symbols still get two codes
// of one bit: inflaters refuse a code of one symbol.
void CodeLengths(const u32* freq, u32 symbols, u32 limit, u8* lengths) {
    std::array<u16, kLitLenSymbols> order{};
    u32 used = 0;
    for (u32 s = 0; s < symbols; ++s) {
        lengths[s] = 0;
        if (freq[s] != 0) order[used++] = static_cast<u16>(s);
    }
    if (used < 2) {
        const u32 first = used == 1 ? order[0] : 0;
        lengths[first] = 1;
        lengths[first == 0 ? 1 : 0] = 1;
        return;
    }
    std::stable_sort(order.begin(), order.begin() + used, [&](u16 a, u16 b) { return freq[a] < freq[b]; });
    // Leaves in order of weight, then the joined nodes, which come out in order of weight too.
    std::array<u32, 2 * kLitLenSymbols> weight{}, parent{}, depth{};
    for (u32 i = 0; i < used; ++i) weight[i] = freq[order[i]];
    u32 leaf = 0, joined = used;
    // Takes the lighter front of the two sorted runs, so no heap is needed; joined >= next means
    // no joined node is waiting. A tie goes to the leaf, which keeps the tree shallower.
    const auto take = [&](u32 next) { return leaf < used && (joined >= next || weight[leaf] <= weight[joined]) ? leaf++ : joined++; };
    for (u32 next = used; next < 2 * used - 1; ++next) {
        const u32 a = take(next), b = take(next);
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
    }
    std::array<u32, kMaxBits + 1> perLength{};
    depth[2 * used - 2] = 0;
    // A parent has a higher index than its children, so walking down from the root finds the
    // parent's depth ready. Depths past the limit are counted at the limit, which can leave more
    // codes than fit.
    for (u32 i = 2 * used - 2; i-- > 0;) {
        depth[i] = depth[parent[i]] + 1;
        if (i < used) ++perLength[std::min(depth[i], limit)];
    }
    u32 total = 0;
    for (u32 bits = 1; bits <= limit; ++bits) total += perLength[bits] << (limit - bits);
    // A full code has total equal to 2^limit. Each pass drops a code at the limit and splits the
    // longest shorter one in two, which keeps the symbol count and lowers total by 1. With limit
    // 3, depths 1, 2, 3, 4, 4 are counted as 1, 2, 3, 3, 3, total 9; one pass gives 1, 3, 3, 3, 3,
    // total 8.
    while (total != (1u << limit)) {
        --perLength[limit];
        for (u32 bits = limit - 1; bits > 0; --bits) {
            if (perLength[bits] != 0) {
                --perLength[bits];
                perLength[bits + 1] += 2;
                break;
            }
        }
        --total;
    }
    u32 i = 0;
    for (u32 bits = limit; bits > 0; --bits) {
        for (u32 k = 0; k < perLength[bits]; ++k) lengths[order[i++]] = static_cast<u8>(bits);
    }
}

// Canonical codes for the lengths, bit-reversed for a least-significant-first writer.
void Codes(const u8* lengths, u32 symbols, u16* codes) {
    std::array<u32, kMaxBits + 2> perLength{}, next{};
    for (u32 s = 0; s < symbols; ++s) ++perLength[lengths[s]];
    // Unused symbols have length 0; counting them would shift the first codes.
    perLength[0] = 0;
    for (u32 bits = 1, code = 0; bits <= kMaxBits; ++bits) {
        code = (code + perLength[bits - 1]) << 1;
        // Lengths 2, 1, 3, 3 give first codes 0, 2 and 6 for one, two and three bits, so the
        // symbols get 10, 0, 110 and 111, and 110 is stored reversed as 011.
        next[bits] = code;
    }
    for (u32 s = 0; s < symbols; ++s) {
        const u32 bits = lengths[s];
        if (bits == 0) continue;
        const u32 code = next[bits]++;
        u32 reversed = 0;
        for (u32 b = 0; b < bits; ++b) reversed |= ((code >> b) & 1) << (bits - 1 - b);
        codes[s] = static_cast<u16>(reversed);
    }
}


// The code-length sequence of both codes, runs folded into symbols 16 (repeat the last 3-6 times),
// 17 (3-10 zeros) and 18 (11-138 zeros); each entry is a symbol and its extra bits' value.
u32 FoldLengths(const u8* lengths, u32 count, std::array<u8, 2 * (kLitLenSymbols + kDistSymbols)>& symbols,
                std::array<u8, 2 * (kLitLenSymbols + kDistSymbols)>& extras) {
    u32 n = 0;
    for (u32 i = 0; i < count;) {
        const u8 length = lengths[i];
        u32 run = 1;
        while (i + run < count && lengths[i + run] == length) ++run;
        i += run;
        if (length == 0) {
            // 140 zeros become one symbol 18 with extra 127, covering 138 of them; the 2 left over
            // are written singly below.
            while (run >= 11) {
                const u32 take = std::min(run, 138u);
                symbols[n] = 18, extras[n++] = static_cast<u8>(take - 11);
                run -= take;
            }
            if (run >= 3) {
                symbols[n] = 17, extras[n++] = static_cast<u8>(run - 3);
                run = 0;
            }
        } else {
            // Symbol 16 repeats the length before it, so the length itself goes first: a run of 8
            // is the length, a 16 with extra 3 for six more, then the length once again.
            symbols[n] = length, extras[n++] = 0;
            --run;
            while (run >= 3) {
                const u32 take = std::min(run, 6u);
                symbols[n] = 16, extras[n++] = static_cast<u8>(take - 3);
                run -= take;
            }
        }
        for (; run > 0; --run) symbols[n] = length, extras[n++] = 0;
    }
    return n;
}

constexpr std::array<u8, kCodeLengthSymbols> kCodeLengthOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr std::array<u8, kCodeLengthSymbols> kCodeLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// Writes the block covering `raw` (`size` bytes): in its own Huffman codes, or stored if that is shorter.
void WriteBlock(BitWriter& out, Block& block, const u8* raw, size_t size, bool last) {
    // The end-of-block symbol is written once per block but is not among the items, so it is
    // counted here to be given a code.
    block.litFreq[256] = 1;
    std::array<u8, kLitLenSymbols> litLengthsHeld{};
    u8* litLengths = litLengthsHeld.data();
    std::array<u8, kDistSymbols> distLengths{};
    CodeLengths(block.litFreq.data(), kLitLenSymbols, kMaxBits, litLengths);
    CodeLengths(block.distFreq.data(), kDistSymbols, kMaxBits, distLengths.data());
    u32 litCount = kLitLenSymbols, distCount = kDistSymbols;
    while (litCount > 257 && litLengths[litCount - 1] == 0) --litCount;
    while (distCount > 1 && distLengths[distCount - 1] == 0) --distCount;
    std::array<u8, kLitLenSymbols + kDistSymbols> lengths{};
    std::copy_n(litLengths, litCount, lengths.begin());
    std::copy_n(distLengths.begin(), distCount, lengths.begin() + litCount);

    std::array<u8, 2 * (kLitLenSymbols + kDistSymbols)> clSymbols{}, clExtras{};
    // Both length lists are folded as one sequence, so a run may pass from the literal lengths
    // into the distance lengths.
    const u32 folded = FoldLengths(lengths.data(), litCount + distCount, clSymbols, clExtras);
    std::array<u32, kCodeLengthSymbols> clFreq{};
    for (u32 i = 0; i < folded; ++i) ++clFreq[clSymbols[i]];
    std::array<u8, kCodeLengthSymbols> clLengths{};
    CodeLengths(clFreq.data(), kCodeLengthSymbols, kMaxCodeLengthBits, clLengths.data());
    u32 clCount = kCodeLengthSymbols;
    while (clCount > 4 && clLengths[kCodeLengthOrder[clCount - 1]] == 0) --clCount;

    u64 bits = 3 + 5 + 5 + 4 + 3 * clCount;
    for (u32 s = 0; s < kCodeLengthSymbols; ++s) bits += u64{clFreq[s]} * (clLengths[s] + kCodeLengthExtra[s]);
    for (u32 s = 0; s < kLitLenSymbols; ++s) bits += u64{block.litFreq[s]} * (litLengths[s] + (s > 256 ? kLengthExtra[s - 257] : 0));
    for (u32 s = 0; s < kDistSymbols; ++s) bits += u64{block.distFreq[s]} * (distLengths[s] + kDistExtra[s]);
    const u64 chunks = (size + 0xFFFF - 1) / 0xFFFF;
    // A stored chunk holds at most 0xFFFF bytes and costs 3 header bits, up to 7 of padding and 32
    // for its length and complement. A tie goes to the stored form.
    if (bits >= 8 * u64{size} + chunks * (3 + 7 + 32)) {
        for (size_t at = 0; at < size;) {
            const u32 take = static_cast<u32>(std::min<size_t>(size - at, 0xFFFF));
            out.Put(last && at + take == size ? 1 : 0, 3);
            // The length word and the raw copy must start on a byte border, and the copy bypasses
            // the writer, so no bits may still be held.
            out.Flush();
            out.Put(take | (~take << 16), 32);
            out.Flush();
            std::memcpy(out.out, raw + at, take);
            out.out += take;
            at += take;
        }
    } else {
        std::array<u16, kLitLenSymbols> litCodes{};
        std::array<u16, kDistSymbols> distCodes{};
        std::array<u16, kCodeLengthSymbols> clCodes{};
        Codes(litLengths, kLitLenSymbols, litCodes.data());
        Codes(distLengths.data(), kDistSymbols, distCodes.data());
        Codes(clLengths.data(), kCodeLengthSymbols, clCodes.data());
        out.Put(last ? 1 : 0, 1);
        out.Put(2, 2);
        // The counts are sent less their minimums of 257, 1 and 4, which is why the trimming above
        // stops there.
        out.Put(litCount - 257, 5);
        out.Put(distCount - 1, 5);
        out.Put(clCount - 4, 4);
        for (u32 i = 0; i < clCount; ++i) out.Put(clLengths[kCodeLengthOrder[i]], 3);
        for (u32 i = 0; i < folded; ++i) {
            out.Put(clCodes[clSymbols[i]], clLengths[clSymbols[i]]);
            out.Put(clExtras[i], kCodeLengthExtra[clSymbols[i]]);
        }
        for (const Item item : block.items) {
            if (item.distance == 0) {
                out.Put(litCodes[item.lengthOrLiteral], litLengths[item.lengthOrLiteral]);
                continue;
            }
            const u32 length = item.lengthOrLiteral, symbol = kLengthCodes.symbol[length];
            out.Put(litCodes[symbol], litLengths[symbol]);
            out.Put(kLengthCodes.extra[length], kLengthCodes.extraBits[length]);
            const DistCode distance = DistanceCode(item.distance);
            out.Put(distCodes[distance.symbol], distLengths[distance.symbol]);
            out.Put(distance.extra, distance.extraBits);
        }
        out.Put(litCodes[256], litLengths[256]);
    }
    block.litFreq.fill(0);
    block.distFreq.fill(0);
    block.items.clear();
}

// How many bytes from `a` on equal those from `b` on, at most `most`.
inline u32 MatchLength(const u8* a, const u8* b, u32 most) {
    u32 n = 0;
    for (; n + 16 <= most; n += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
        // One bit for each unequal byte, the lowest marking the first mismatch. The mask drops the
        // upper 16 bits, which the inversion sets.
        const u32 differ = ~static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFF;
        if (differ != 0) return n + static_cast<u32>(std::countr_zero(differ));
    }
    while (n < most && a[n] == b[n]) ++n;
    return n;
}

// Where each 4-byte sequence last began, for the repeats the two fixed places miss (text, icons).
constexpr u32 kHashBits = 14;
// Reads 4 bytes, so the caller must have that many left. Different sequences can share a slot, so
// a hit still has to be checked by MatchLength.
inline u32 HashOf(const u8* at) {
    u32 word;
    std::memcpy(&word, at, 4);
    return (word * 0x9E3779B1u) >> (32 - kHashBits);
}

}  // namespace

u8* DeflateRows(const u8* data, size_t size, u32 rowBytes, u32 pixelBytes, u8* out, DeflateScratch& scratch) {
    Block& block = scratch.block;
    std::vector<u32>& seen = scratch.seen;
    BitWriter writer{out};
    // A row longer than the window is out of a match's reach, so 0 switches that candidate off.
    const u32 near = pixelBytes, far = rowBytes <= kWindow ? rowBytes : 0;
    size_t blockStart = 0;
    block.items.clear();
    block.items.reserve(kBlockItems);
    // Positions are kept plus one, so 0 is "none".
    seen.assign(size_t{1} << kHashBits, 0);
    for (size_t i = 0; i < size;) {
        const u32 most = static_cast<u32>(std::min<size_t>(kMaxMatch, size - i));
        u32 length = 0, distance = 0;
        if (i >= near) {
            // The match may run on into its own bytes: distance 4 with length 258 repeats one
            // 4-byte pixel, which deflate permits.
            length = MatchLength(data + i, data + i - near, most);
            distance = near;
        }
        if (far != 0 && i >= far && length < most) {
            const u32 above = MatchLength(data + i, data + i - far, most);
            if (above > length) length = above, distance = far;
        }
        if (length < kMinMatch && most >= 4) {
            u32& slot = seen[HashOf(data + i)];
            const size_t before = slot;
            // Only positions where the two fixed places failed are recorded, the latest replacing
            // the one before. A sequence at 10 is kept as 11 and found from 50 at distance 50 + 1
            // - 11 = 40.
            slot = static_cast<u32>(i + 1);
            if (before != 0 && i + 1 - before <= kWindow) {
                const u32 found = MatchLength(data + i, data + before - 1, most);
                if (found > length) length = found, distance = static_cast<u32>(i + 1 - before);
            }
        }
        if (length >= kMinMatch) {
            block.items.push_back({static_cast<u16>(length), static_cast<u16>(distance)});
            ++block.litFreq[kLengthCodes.symbol[length]];
            ++block.distFreq[DistanceCode(distance).symbol];
            i += length;
        } else {
            block.items.push_back({data[i], 0});
            ++block.litFreq[data[i]];
            ++i;
        }
        // A block that fills up exactly at the end of the data is left to the call after the loop,
        // which marks it as last.
        if (block.items.size() == kBlockItems && i < size) {
            WriteBlock(writer, block, data + blockStart, i - blockStart, false);
            blockStart = i;
        }
    }
    WriteBlock(writer, block, data + blockStart, size - blockStart, true);
    // A Huffman block can end in mid-byte, so its last bits may still be held here.
    writer.Flush();
    return writer.out;
}

}  // namespace Platform
