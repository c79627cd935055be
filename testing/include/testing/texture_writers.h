#pragma once
// Texture files as the texture registry reads them.
//
// Shape files: a 16-byte header (magic, file length, shape count, creator), a directory of (ID, offset)
// pairs, then chains of elements. Header, directory and tag words are in the magic's byte order ("SHPG"
// big-endian; "SHPS", "SHPX", "SHPN", "SHPs", "SHPI", "SHPM" little-endian); a tag is the type byte then
// a signed 24-bit link to the chain's next element. Image elements: a 16-byte big-endian descriptor
// (tag, width, height, centre x/y, flags word: Rotated, Transposed, Twiddled, Reserved, ShapeX 12 bits,
// MipMaps 4 bits, ShapeY 12 bits) then each level, levels starting on 16-byte multiples. Palette
// elements: a 16-byte descriptor (tag, width, height, centre x/y, shape x/y) then the entries.
//
// TGA images: the 18-byte header (ID length, colour-map type, image type, colour-map fields, origin,
// width and height little-endian, depth, descriptor), the ID, then pixels little-endian; types 9 to 11
// run-length encoded (packets: a header byte, bit 7 for a run of (low 7 bits + 1) copies of one pixel,
// else that many plain pixels).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

class ShapeWriter {
public:
    static constexpr std::uint32_t kTwiddled = 0x20000000;

    explicit ShapeWriter(std::string magic = "SHPG") : mMagic(std::move(magic)) {}

    // Starts a new chain (one directory entry) with an image element. Levels are given one vector each;
    // with none, levels of the type's size filled with a counting pattern are made for every mip level.
    ShapeWriter& Image(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint32_t mipMaps = 0,
                       bool twiddled = false, std::vector<std::vector<std::uint8_t>> levels = {});
    // Adds an image element to the current chain instead of starting one.
    ShapeWriter& ChainedImage(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint32_t mipMaps = 0,
                              bool twiddled = false, std::vector<std::vector<std::uint8_t>> levels = {});
    // A palette element on the current chain; entries default to a counting pattern of 16-bit entries.
    ShapeWriter& Palette(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::vector<std::uint8_t> entries = {});
    // Any other element (a tag and its body) on the current chain.
    ShapeWriter& Element(std::uint8_t type, std::vector<std::uint8_t> body = {});
    // The header's shape count instead of the number of chains.
    ShapeWriter& Count(std::uint32_t count);

    std::vector<std::uint8_t> Build();
    // Offsets of every element in the order added, and of each image's first level (after Build).
    const std::vector<std::size_t>& ElementOffsets() const { return mElementOffsets; }
    const std::vector<std::size_t>& LevelOffsets() const { return mLevelOffsets; }
    bool LittleEndian() const { return mMagic != "SHPG"; }

    // Rewrites the link of the element at `offset` in the file's byte order.
    static void PatchLink(std::vector<std::uint8_t>& file, std::size_t offset, std::int32_t link, bool littleEndian);
    // Bytes of one level: bits per pixel of the type (0x01, 0x10, 0x18, 0x1E: 4; 0x02, 0x11, 0x12, 0x19: 8;
    // 0x03, 0x13 to 0x15, 0x1A: 16; 0x04: 24; 0x05, 0x16: 32) x width x height / 8.
    static std::size_t LevelBytes(std::uint8_t type, std::uint32_t width, std::uint32_t height);

private:
    struct Element_ {
        std::uint8_t type;
        std::vector<std::uint8_t> body;  // everything after the 4-byte tag
        bool image;
        std::size_t firstLevel;  // offset of the first level inside the element
        bool newChain;
    };
    ShapeWriter& AddImage(bool newChain, std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint32_t mipMaps,
                          bool twiddled, std::vector<std::vector<std::uint8_t>> levels);

    std::string mMagic;
    std::vector<Element_> mElements;
    std::uint32_t mCount = 0;
    bool mCountSet = false;
    std::vector<std::size_t> mElementOffsets;
    std::vector<std::size_t> mLevelOffsets;
};

class TgaWriter {
public:
    TgaWriter(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint8_t depth)
        : mType(type), mWidth(width), mHeight(height), mDepth(depth) {}

    TgaWriter& Descriptor(std::uint8_t descriptor);
    TgaWriter& Id(std::string id);
    TgaWriter& ColourMapType(std::uint8_t type);
    // Pixel values in file order (width x height of them), each written in depth / 8 bytes (15 bits: 2).
    TgaWriter& Pixels(std::vector<std::uint32_t> pixels);
    // The pixel bytes exactly as given, in place of encoded pixels.
    TgaWriter& RawPixels(std::vector<std::uint8_t> bytes);

    std::vector<std::uint8_t> Build() const;

private:
    std::uint8_t mType, mDescriptor = 0, mColourMapType = 0;
    std::uint16_t mWidth, mHeight;
    std::uint8_t mDepth;
    std::string mId;
    std::vector<std::uint32_t> mPixels;
    std::vector<std::uint8_t> mRaw;
    bool mUseRaw = false;
};

}  // namespace Testing
