/*
 * Packs bytes into a stream of LZ commands and also lets a caller compose such a stream by hand.
 * LzCommandWriter encodes one command per call and aborts on arguments that the form cannot hold.
 * LzPack walks the input once, finds earlier matches through hash chains, and picks the shortest
 * command form that fits each match. Unmatched bytes wait as pending literals until a match or the
 * end of input, then leave as literal runs plus up to 3 bytes carried by the next command.
 */
#include "testing/lz_packer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Testing {

namespace {

constexpr std::uint32_t kWindow = 16384;
constexpr std::uint32_t kMaxLiteralRun = 112;
constexpr std::uint32_t kMaxLength = 1028;

[[noreturn]] void Misuse(const char* what) {
    std::fprintf(stderr, "LzCommandWriter: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) {
        Misuse(what);
    }
}

}  // namespace

LzCommandWriter::LzCommandWriter(std::uint16_t type, std::uint32_t unpackedSize) : mType(type) {
    mOut.BE16(type);
    // Reserves the 3-byte packed size, which Finish fills in once the total is known.
    if (type == 0x11FB) {
        mOut.BE24(0);
    }
    if (type == 0x15FB || type == 0x16FB) {
        mOut.BE32(unpackedSize);
    } else {
        Check(unpackedSize < (1u << 24), "unpacked size too large for a 3-byte field");
        mOut.BE24(unpackedSize);
    }
}

LzCommandWriter& LzCommandWriter::LiteralRun(const std::uint8_t* literals, std::size_t count) {
    // The first byte runs from 0xE0 for 4 bytes to 0xFB for 112. A run of 116 would give 0xFC,
    // which is the end command.
    Check(count >= 4 && count <= kMaxLiteralRun && count % 4 == 0, "literal run of 4 to 112, a multiple of 4");
    mOut.U8(0xE0 | static_cast<std::uint32_t>((count - 4) >> 2));
    mOut.Bytes(literals, count);
    return *this;
}

LzCommandWriter& LzCommandWriter::Copy2(const std::uint8_t* literals, std::uint32_t literalCount,
                                        std::uint32_t length, std::uint32_t distance) {
    Check(literalCount <= 3 && length >= 3 && length <= 10 && distance >= 1 && distance <= 1024,
          "2-byte copy out of range");
    // Distances are stored less one. For length 5, distance 300 and 1 literal, d is 299 (0x12B):
    // its bit 8 becomes 0x20, the length gives 2 << 2, and the bytes are 29 2B.
    const std::uint32_t d = distance - 1;
    mOut.U8(((d >> 3) & 0x60) | ((length - 3) << 2) | literalCount);
    mOut.U8(d & 0xFF);
    mOut.Bytes(literals, literalCount);
    return *this;
}

LzCommandWriter& LzCommandWriter::Copy3(const std::uint8_t* literals, std::uint32_t literalCount,
                                        std::uint32_t length, std::uint32_t distance) {
    Check(literalCount <= 3 && length >= 4 && length <= 67 && distance >= 1 && distance <= kWindow,
          "3-byte copy out of range");
    // With the distance capped at 16384, d >> 8 is at most 63 and leaves the top two bits to the
    // literal count.
    const std::uint32_t d = distance - 1;
    mOut.U8(0x80 | (length - 4));
    mOut.U8((literalCount << 6) | (d >> 8));
    mOut.U8(d & 0xFF);
    mOut.Bytes(literals, literalCount);
    return *this;
}

LzCommandWriter& LzCommandWriter::Copy4(const std::uint8_t* literals, std::uint32_t literalCount,
                                        std::uint32_t length, std::uint32_t distance) {
    Check(literalCount <= 3 && length >= 5 && length <= kMaxLength && distance >= 1 && distance <= 0x20000,
          "4-byte copy out of range");
    const std::uint32_t d = distance - 1;
    // The length less 5 takes 10 bits, two in the first byte and eight in the last. Bit 16 of the
    // distance sits at bit 4, so the first byte stays below 0xE0.
    const std::uint32_t l = length - 5;
    mOut.U8(0xC0 | ((d >> 16) << 4) | ((l >> 8) << 2) | literalCount);
    mOut.U8((d >> 8) & 0xFF);
    mOut.U8(d & 0xFF);
    mOut.U8(l & 0xFF);
    mOut.Bytes(literals, literalCount);
    return *this;
}

LzCommandWriter& LzCommandWriter::End(const std::uint8_t* literals, std::uint32_t literalCount) {
    Check(literalCount <= 3, "end command carries 0 to 3 literals");
    mOut.U8(0xFC | literalCount);
    mOut.Bytes(literals, literalCount);
    return *this;
}

// Appends bytes without the range checks, so a caller can form commands that the other methods
// refuse.
LzCommandWriter& LzCommandWriter::Raw(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        mOut.U8(b);
    }
    return *this;
}

std::vector<std::uint8_t> LzCommandWriter::Finish() {
    std::vector<std::uint8_t> bytes = mOut.Data();
    if (mType == 0x11FB && bytes.size() >= 5) {
        const auto packed = static_cast<std::uint32_t>(bytes.size());
        // The packed size counts the whole stream, header included.
        bytes[2] = static_cast<std::uint8_t>(packed >> 16);
        bytes[3] = static_cast<std::uint8_t>(packed >> 8);
        bytes[4] = static_cast<std::uint8_t>(packed);
    }
    return bytes;
}

std::vector<std::uint8_t> LzPack(const void* data, std::size_t size, const LzPackOptions& options,
                                 LzPackStats* stats) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    LzCommandWriter out(options.type, static_cast<std::uint32_t>(size));
    LzPackStats counts;

    constexpr std::uint32_t kHashBits = 15;
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // head holds the newest position for each hash and previous links it to older ones, so a chain
    // runs from near to far.
    std::vector<std::uint32_t> head(1u << kHashBits, kNone);
    std::vector<std::uint32_t> previous(size, kNone);
    auto hashAt = [&](std::size_t i) {
        const std::uint32_t v = in[i] | (in[i + 1] << 8) | (in[i + 2] << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](std::size_t i) {
        // A hash reads 3 bytes, so the last two positions are not entered.
        if (i + 3 <= size) {
            const std::uint32_t h = hashAt(i);
            previous[i] = head[h];
            head[h] = static_cast<std::uint32_t>(i);
        }
    };

    std::size_t literalStart = 0;
    // Emits pending literals down to the 0..3 that the next command carries.
    auto flushRuns = [&](std::size_t upTo) {
        while (upTo - literalStart > 3) {
            // 120 pending bytes become runs of 112 and 8; 7 become a run of 4 with 3 left over.
            const std::size_t run = std::min<std::size_t>(kMaxLiteralRun, (upTo - literalStart) & ~std::size_t{3});
            out.LiteralRun(in + literalStart, run);
            ++counts.literalRuns;
            literalStart += run;
        }
    };

    std::size_t i = 0;
    while (i + 3 <= size) {
        std::uint32_t bestLength = 0;
        std::uint32_t bestDistance = 0;
        int chain = options.maxChain;
        for (std::uint32_t candidate = head[hashAt(i)]; candidate != kNone && chain-- > 0;
             candidate = previous[candidate]) {
            const std::uint32_t distance = static_cast<std::uint32_t>(i - candidate);
            // Later candidates are farther still, so the search can stop here.
            if (distance > kWindow) {
                break;
            }
            const std::size_t limit = std::min<std::size_t>(kMaxLength, size - i);
            std::uint32_t length = 0;
            // The match may run past i into itself. For five equal bytes, position 1 matches
            // position 0 at distance 1 for length 4.
            while (length < limit && in[candidate + length] == in[i + length]) {
                ++length;
            }
            // A 3-byte match only pays in the 2-byte form, which reaches 1024 back.
            const bool usable = length >= 4 || (length == 3 && distance <= 1024);
            // Only a strictly longer match wins, so among equal lengths the nearest is kept.
            if (usable && length > bestLength) {
                bestLength = length;
                bestDistance = distance;
                if (length == limit) {
                    break;
                }
            }
        }
        if (bestLength == 0) {
            insert(i);
            ++i;
            continue;
        }
        flushRuns(i);
        const auto literalCount = static_cast<std::uint32_t>(i - literalStart);
        const std::uint8_t* literals = in + literalStart;
        // A 3-byte match lies within 1024 and ends here, so Copy3 gets a length of at least 4.
        if (bestLength <= 10 && bestDistance <= 1024) {
            out.Copy2(literals, literalCount, bestLength, bestDistance);
            ++counts.copy2;
        } else if (bestLength <= 67) {
            out.Copy3(literals, literalCount, bestLength, bestDistance);
            ++counts.copy3;
        } else {
            out.Copy4(literals, literalCount, bestLength, bestDistance);
            ++counts.copy4;
        }
        // Positions inside the match are entered too, so that later data can match from the middle
        // of it.
        for (std::size_t end = i + bestLength; i < end; ++i) {
            insert(i);
        }
        literalStart = i;
    }
    flushRuns(size);
    counts.endLiterals = static_cast<std::uint32_t>(size - literalStart);
    out.End(in + literalStart, counts.endLiterals);
    if (stats != nullptr) {
        *stats = counts;
    }
    return out.Finish();
}

}  // namespace Testing
