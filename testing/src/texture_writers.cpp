/*
 * Builds texture container files and TGA images in memory. ShapeWriter queues elements, each a
 * type byte, a 24-bit link and a padded body; its Build places them, writes a directory with one
 * entry per chain and links the elements within a chain. The offsets it records describe the
 * latest Build. TgaWriter holds its fields until Build writes the header and then raw bytes, plain
 * pixels or run-length packets.
 */
#include "testing/texture_writers.h"

#include <cstring>

#include "testing/byte_writer.h"

namespace Testing {

namespace {

std::uint32_t Bits(std::uint8_t type) {
    switch (type) {
        case 0x01: case 0x10: case 0x18: case 0x1E: return 4;
        case 0x02: case 0x11: case 0x12: case 0x19: return 8;
        case 0x03: case 0x13: case 0x14: case 0x15: case 0x1A: return 16;
        case 0x04: return 24;
        case 0x05: case 0x16: return 32;
        default: return 0;
    }
}

void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, int bytes, bool little) {
    // Overwrites bytes in place, so out must already reach at + bytes.
    for (int i = 0; i < bytes; ++i) {
        const int shift = little ? 8 * i : 8 * (bytes - 1 - i);
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> shift);
    }
}

}  // namespace

std::size_t ShapeWriter::LevelBytes(std::uint8_t type, std::uint32_t width, std::uint32_t height) {
    // Widening to 64 bits first keeps the product from wrapping at 32 bits. A 4-bit 16 x 8 level
    // gives 64 bytes.
    return static_cast<std::size_t>(std::uint64_t{Bits(type)} * width * height / 8);
}

ShapeWriter& ShapeWriter::AddImage(bool newChain, std::uint8_t type, std::uint16_t width, std::uint16_t height,
                                   std::uint32_t mipMaps, bool twiddled, std::vector<std::vector<std::uint8_t>> levels) {
    ByteWriter body;
    // These 12 bytes and the 4-byte element head make 16, so the first level is aligned without
    // padding. The mip count sits in bits 12 to 15 and is cut to that range.
    body.BE16(width).BE16(height).BE16(0).BE16(0).BE32((twiddled ? kTwiddled : 0u) | ((mipMaps & 0xF) << 12));
    if (levels.empty()) {
        // When no levels are given, mipMaps + 1 are made, halving each side; adding n to the byte
        // pattern makes them differ.
        for (std::uint32_t n = 0; n <= mipMaps; ++n) {
            std::vector<std::uint8_t> level(LevelBytes(type, width >> n, height >> n));
            for (std::size_t i = 0; i < level.size(); ++i) level[i] = static_cast<std::uint8_t>(i * 7 + n);
            levels.push_back(std::move(level));
        }
    }
    for (const auto& level : levels) {
        body.Bytes(level.data(), level.size());
        while ((4 + body.Size()) % 16 != 0) body.U8(0);  // each level starts on a multiple of 16
    }
    mElements.push_back({type, body.Data(), true, 12, newChain});
    return *this;
}

ShapeWriter& ShapeWriter::Image(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint32_t mipMaps,
                                bool twiddled, std::vector<std::vector<std::uint8_t>> levels) {
    return AddImage(true, type, width, height, mipMaps, twiddled, std::move(levels));
}

ShapeWriter& ShapeWriter::ChainedImage(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint32_t mipMaps,
                                       bool twiddled, std::vector<std::vector<std::uint8_t>> levels) {
    return AddImage(false, type, width, height, mipMaps, twiddled, std::move(levels));
}

ShapeWriter& ShapeWriter::Palette(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::vector<std::uint8_t> entries) {
    ByteWriter body;
    body.BE16(width).BE16(height).BE16(0).BE16(0).BE16(0).BE16(0);
    if (entries.empty()) {
        // Type 0x33 takes two 16-bit words per entry, and the counter in the low bits tells the
        // words apart.
        for (std::uint32_t i = 0; i < std::uint32_t{width} * height * (type == 0x33 ? 2u : 1u); ++i) body.BE16(0x8000 | i);
    } else {
        body.Bytes(entries.data(), entries.size());
    }
    while ((4 + body.Size()) % 16 != 0) body.U8(0);
    mElements.push_back({type, body.Data(), false, 0, false});
    return *this;
}

ShapeWriter& ShapeWriter::Element(std::uint8_t type, std::vector<std::uint8_t> body) {
    while ((body.size() + 4) % 16 != 0) body.push_back(0);
    mElements.push_back({type, std::move(body), false, 0, false});
    return *this;
}

ShapeWriter& ShapeWriter::Count(std::uint32_t count) {
    mCount = count;
    mCountSet = true;
    return *this;
}

void ShapeWriter::PatchLink(std::vector<std::uint8_t>& file, std::size_t offset, std::int32_t link, bool littleEndian) {
    // The type byte at offset stays untouched. A negative link keeps its low 24 bits, so -16 is
    // stored as the value FFFFF0.
    Put(file, offset + 1, static_cast<std::uint32_t>(link) & 0xFFFFFF, 3, littleEndian);
}

std::vector<std::uint8_t> ShapeWriter::Build() {
    const bool little = LittleEndian();
    std::vector<std::size_t> chainStarts;
    for (const Element_& e : mElements) {
        // The first element opens a chain even if it was added as a chained one. The writing loop
        // below tests the same condition and must stay in step, or the directory would not match
        // the space reserved for it.
        if (e.newChain || chainStarts.empty()) chainStarts.push_back(0);
    }
    const std::uint32_t chains = static_cast<std::uint32_t>(chainStarts.size());
    std::size_t offset = 16 + 8 * std::size_t{chains};
    // One chain ends the directory at 16 + 8 = 24, rounded up to 32. Bodies are padded so that
    // each element's size is a multiple of 16, which keeps the later offsets aligned too.
    offset = (offset + 15) / 16 * 16;
    mElementOffsets.clear();
    mLevelOffsets.clear();
    for (const Element_& e : mElements) {
        mElementOffsets.push_back(offset);
        if (e.image) mLevelOffsets.push_back(offset + 4 + e.firstLevel);
        offset += 4 + e.body.size();
    }
    std::vector<std::uint8_t> file(offset, 0);
    std::memcpy(file.data(), mMagic.data(), 4);
    Put(file, 4, static_cast<std::uint32_t>(file.size()), 4, little);
    // A set count replaces only this word; the directory still holds every real chain.
    Put(file, 8, mCountSet ? mCount : chains, 4, little);
    std::size_t chain = 0;
    for (std::size_t i = 0; i < mElements.size(); ++i) {
        const Element_& e = mElements[i];
        const std::size_t at = mElementOffsets[i];
        if (e.newChain || i == 0) {
            Put(file, 16 + 8 * chain, static_cast<std::uint32_t>(chain), 4, little);
            Put(file, 16 + 8 * chain + 4, static_cast<std::uint32_t>(at), 4, little);
            ++chain;
        }
        file[at] = e.type;
        const bool linked = i + 1 < mElements.size() && !mElements[i + 1].newChain;
        // The link is the distance to the next element, or 0 at the end of a chain. An 8-bit 16 x
        // 16 image without mips fills 4 + 12 + 256 = 272 bytes, so from offset 32 it links by 272
        // to the element at 304.
        PatchLink(file, at, linked ? static_cast<std::int32_t>(mElementOffsets[i + 1] - at) : 0, little);
        std::memcpy(file.data() + at + 4, e.body.data(), e.body.size());
    }
    return file;
}

TgaWriter& TgaWriter::Descriptor(std::uint8_t descriptor) {
    mDescriptor = descriptor;
    return *this;
}

TgaWriter& TgaWriter::Id(std::string id) {
    mId = std::move(id);
    return *this;
}

TgaWriter& TgaWriter::ColourMapType(std::uint8_t type) {
    mColourMapType = type;
    return *this;
}

TgaWriter& TgaWriter::Pixels(std::vector<std::uint32_t> pixels) {
    mPixels = std::move(pixels);
    return *this;
}

TgaWriter& TgaWriter::RawPixels(std::vector<std::uint8_t> bytes) {
    mRaw = std::move(bytes);
    // Raw bytes take precedence from here on; a later Pixels call does not clear the flag.
    mUseRaw = true;
    return *this;
}

std::vector<std::uint8_t> TgaWriter::Build() const {
    ByteWriter w;
    w.U8(static_cast<std::uint32_t>(mId.size())).U8(mColourMapType).U8(mType).Zeros(5).LE16(0).LE16(0);
    w.LE16(mWidth).LE16(mHeight).U8(mDepth).U8(mDescriptor).Bytes(mId);
    if (mUseRaw) {
        w.Bytes(mRaw.data(), mRaw.size());
        return w.Data();
    }
    const int bytes = mDepth == 15 ? 2 : (mDepth + 7) / 8;
    auto pixel = [&](std::uint32_t value) {
        for (int i = 0; i < bytes; ++i) w.U8((value >> (8 * i)) & 0xFF);
    };
    if (mType < 9) {
        for (std::uint32_t value : mPixels) pixel(value);
        return w.Data();
    }
    // Runs of equal pixels become run packets, the rest plain packets; no packet crosses 128 pixels.
    std::size_t i = 0;
    while (i < mPixels.size()) {
        std::size_t run = 1;
        while (i + run < mPixels.size() && run < 128 && mPixels[i + run] == mPixels[i]) ++run;
        if (run > 1) {
            // The top bit marks a run and the low seven hold its length minus one, hence the limit
            // of 128: five equal pixels give 0x84 and one pixel.
            w.U8(0x80 | static_cast<std::uint32_t>(run - 1));
            pixel(mPixels[i]);
            i += run;
            continue;
        }
        std::size_t plain = 1;
        // Stops before a pixel that equals its successor, leaving it to start a run; the last
        // pixel has no successor and joins the packet. A B C C becomes 01 A B, then 81 C.
        while (i + plain < mPixels.size() && plain < 128 &&
               (i + plain + 1 >= mPixels.size() || mPixels[i + plain] != mPixels[i + plain + 1])) {
            ++plain;
        }
        w.U8(static_cast<std::uint32_t>(plain - 1));
        for (std::size_t k = 0; k < plain; ++k) pixel(mPixels[i + k]);
        i += plain;
    }
    return w.Data();
}

}  // namespace Testing
