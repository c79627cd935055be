#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "shape/TarnShape.h"

namespace {

using namespace TarnShape;

CreateStruct Texture(int type, int width, int height, int mips = 0) {
    CreateStruct c;
    c.mElementMask = kElementTexture;
    c.mTexelType = type;
    c.mWidth = width;
    c.mHeight = height;
    c.mMipCount = mips;
    return c;
}

// 32-byte aligned memory of the shape's size, with guard bytes after it.
struct ShapeMemory {
    explicit ShapeMemory(int size) : bytes(static_cast<std::size_t>(size) + 64 + 32, 0xAB) {}
    Shape* At() {
        auto address = reinterpret_cast<std::uintptr_t>(bytes.data());
        return reinterpret_cast<Shape*>(bytes.data() + (32 - address % 32) % 32);
    }
    std::vector<u8> bytes;
};

// Texture sizes per format: padding, mip levels rounded to 32 bytes, the extra block of types 8 to
// 15, and the header.
TEST(TarnShape, TextureSizesPerFormat) {
    struct Case {
        int type, width, height, mips, size;
    };
    const Case cases[] = {
        {5, 64, 64, 2, 16384 + 4096 + 1024 + 32},  // 32 bits, three levels
        {28, 100, 50, 0, 7500 + 32},               // 12 bits
        {5, 1, 1, 5, 4 + 32},                      // a 1 x 1 level is the last
        {1, 8, 8, 0, 32 + 32},                     // 4 bits
        {3, 8, 8, 0, 128 + 32},                    // 16 bits
        {4, 8, 8, 0, 192 + 32},                    // 24 bits
        {2, 3, 3, 1, 9 + 23 + 1 + 32},             // 8 bits; the second level starts on 32 bytes
        {30, 10, 10, 0, 128 + 32},                 // padded to 16 x 16 at 4 bits
        {8, 10, 10, 0, 64 + 256 + 32},             // padded to 32 x 16 at 1 bit, + 32 x 16 / 2
        {15, 40, 20, 0, 64 * 2 / 8 * 32 + 64 * 32 / 16 + 32},  // padded to 64 x 32 at 2 bits
        {0, 8, 8, 0, 32},                          // no texel bits: only the header
        {5, 0, 8, 0, 0},
        {5, 8, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.width << "x" << c.height);
        EXPECT_EQ(TextureElement::GetCreateSize(Texture(c.type, c.width, c.height, c.mips)), c.size);
    }
    CreateStruct external = Texture(28, 640, 448);
    external.mExternalTexture = 1;
    EXPECT_EQ(TextureElement::GetCreateSize(external), 32);
    EXPECT_EQ(TextureElement::GetCreateSize(Texture(5, 60000, 60000)), 0);  // beyond 2 GB

    EXPECT_EQ(gTexelTypeToBpp[28], 12);
    EXPECT_EQ(gTexelTypeToBpp[136], 1);
    EXPECT_EQ(gTexelTypeToBpp[137], 0);
    EXPECT_EQ(gTexelTypeToBpp[-1], 0);
    EXPECT_EQ(GstTypeHelper::GetGstBaseSize(11, 64, 32), 64 * 32 / 16);
    GstTypeInfo info{};
    GstTypeHelper::GetGstTypeInfo(14, &info);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.planes, 2);
    GstTypeHelper::GetGstTypeInfo(5, &info);
    EXPECT_EQ(info.width + info.height + info.planes, 2);
}

// A texture whose pixels fit a shape but whose header would not makes no shape, instead of a size
// that wraps negative.
TEST(TarnShape, TextureOneHeaderShortOfTheLimitMakesNoShape) {
    const CreateStruct c = Texture(17, 1, 0x7FFFFFF0);  // 8 bits: 0x7FFFFFF0 bytes of pixels
    EXPECT_EQ(TextureElement::GetCreateSize(c), 0);
    EXPECT_EQ(Shape::GetCreateSize(c), 0);
    ShapeMemory memory(64);
    EXPECT_EQ(Shape::CreateAt(memory.At(), c), nullptr);
    EXPECT_EQ(memory.bytes, std::vector<u8>(memory.bytes.size(), 0xAB));
    EXPECT_EQ(TextureElement::GetCreateSize(Texture(17, 1, 0x7FFFFFFF - 32)), 0x7FFFFFFF);
}

// Every element in its order and place: the chain's offsets, 32- and 16-byte aligned data, the
// palette entries, the "VREX" text of the 'i' element, and nothing written past the size.
TEST(TarnShape, CreateAtBuildsTheWholeChain) {
    CreateStruct c = Texture(25, 16, 8);  // 8 bits: 128 bytes
    c.mElementMask = kElementTexture | kElementPalette | kElementZ | kElementBar | kElementInfo | kElementText;
    c.mWordX = 0x11;
    c.mWordY = 0x22;
    c.mPaletteTexelType = 48;  // 16-bit entries; 0 entries with an 8-bit texture means 256
    c.mPaletteOption = 1;
    c.mZWords[0] = 7;
    c.mBarWords[2] = 3;
    c.mBarWords[3] = 5;
    c.mInfoSize = 10;
    c.mTextLength = 6;
    const int size = Shape::GetCreateSize(c);
    // texture 160, palette 512 + 32, 'z' 32 (at 16-aligned 704), '|' 60 + 32, 'i' 16 + 10, 'o' 16 + 7
    EXPECT_EQ(size, 160 + 544 + 32 + 92 + 4 + 26 + 6 + 23);
    ShapeMemory memory(size);
    Shape* shape = Shape::CreateAt(memory.At(), c);
    ASSERT_EQ(shape, memory.At());

    std::vector<ShapeElement*> chain;
    for (ShapeElement* e = shape; e != nullptr; e = e->GetNext()) {
        chain.push_back(e);
    }
    ASSERT_EQ(chain.size(), 6u);
    const std::vector<int> types = {25, 48, 'z', '|', 'i', 'o'};
    const std::vector<std::ptrdiff_t> offsets = {0, 160, 704, 736, 832, 864};
    const std::vector<u32> dataSizes = {128, 512, 0, 60, 10, 7};
    auto* base = reinterpret_cast<u8*>(shape);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chain[i]->GetType(), types[i]);
        EXPECT_EQ(reinterpret_cast<u8*>(chain[i]) - base, offsets[i]);
        EXPECT_EQ(chain[i]->GetDataSize(), dataSizes[i]);
        EXPECT_EQ(ElementInfo(chain[i]).GetFlag(ShapeElement::kFlagAlways), 1u);
        if (void* data = chain[i]->GetData()) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % (i < 2 ? 32 : 16), 0u);
        }
    }
    EXPECT_EQ(shape->GetTexture(), chain[0]);
    EXPECT_EQ(shape->GetElement(kElementPalette), chain[1]);
    EXPECT_EQ(shape->GetElement(kElementBar), chain[3]);
    EXPECT_EQ(shape->GetElement(kElementInfo), chain[4]);
    EXPECT_EQ(shape->GetElement(kElementText), chain[5]);
    EXPECT_EQ(shape->GetElement(kElementKind129), nullptr);
    const auto* texture = static_cast<TextureElement*>(chain[0]);
    EXPECT_EQ(texture->GetWidth(), 16);
    EXPECT_EQ(texture->GetHeight(), 8);
    EXPECT_EQ(texture->GetWordX(), 0x11u);
    const auto* palette = static_cast<WordElement*>(chain[1]);
    EXPECT_EQ(palette->mWords[2], 256u);
    EXPECT_EQ(palette->mWords[3], 1u);
    EXPECT_EQ(ElementInfo(palette).GetFlag(0x4000), 0x4000u);
    EXPECT_EQ(static_cast<WordElement*>(chain[2])->mWords[0], 7u);
    EXPECT_EQ(std::string(static_cast<const char*>(chain[4]->GetData()), 6), "VREX10");
    EXPECT_EQ(std::string(static_cast<const char*>(chain[5]->GetData()), 7), std::string(7, '\0'));
    for (std::size_t i = static_cast<std::size_t>(size); i < memory.bytes.size() - (reinterpret_cast<u8*>(shape) - memory.bytes.data()); ++i) {
        ASSERT_EQ(base[i], 0xAB) << i;
    }
}

// Option words become flag bits; an external texture is a bare header at the memory given.
TEST(TarnShape, FlagsAndExternalTexture) {
    CreateStruct c = Texture(5, 32, 32, 3);
    c.mOptionC = 1;
    c.mOptionD[0] = 1;
    c.mOptionD[5] = 1;
    c.mOptionD[6] = 1;
    c.mOptionE = 1;
    c.mOptionF = 1;
    c.mOptionB = 2;  // only 1 counts
    ShapeMemory memory(Shape::GetCreateSize(c));
    Shape* shape = Shape::CreateAt(memory.At(), c);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetFlags(), 0x1u | 0x2u | 0x100u | 0x2000u | 0x8000u | 0x4000u | 0x10000u | (3u << 20));
    EXPECT_EQ(shape->GetOwnedFlag(), 0u);
    EXPECT_EQ(shape->GetOwnedDataFlag(), 0u);

    CreateStruct twelve = Texture(28, 64, 64);
    twelve.mOptionE = 1;  // 12-bit texels take no bit 14
    ShapeMemory other(Shape::GetCreateSize(twelve));
    EXPECT_EQ(Shape::CreateAt(other.At(), twelve)->GetFlags() & 0x4000u, 0u);

    CreateStruct video = Texture(28, 640, 448);
    video.mExternalTexture = 1;
    alignas(32) u8 exact[32 + 4 + 32 + 16];
    std::memset(exact, 0xCD, sizeof exact);
    auto* at = reinterpret_cast<Shape*>(exact + 4);  // not on 32 bytes: the texture starts right here
    EXPECT_EQ(Shape::CreateAt(reinterpret_cast<Shape*>(exact + 1), video), nullptr);  // header words need 4
    ASSERT_EQ(Shape::GetCreateSize(video), 32);
    ASSERT_EQ(Shape::CreateAt(at, video), at);
    EXPECT_EQ(at->GetData(), nullptr);
    EXPECT_EQ(static_cast<ShapeElement*>(at->GetTexture()), static_cast<ShapeElement*>(at));
    u8* pixels = exact + 68;  // the pixels live elsewhere, at a 32-bit offset from the header
    ASSERT_TRUE(at->SetData(pixels, 16));
    EXPECT_EQ(at->GetData(), pixels);
    EXPECT_EQ(at->GetDataSize(), 16u);
    EXPECT_EQ(exact[3], 0xCD);
    EXPECT_EQ(exact[36], 0xCD);
}

// A heap in one block, as on the console, so that data offsets between its blocks fit 32 bits.
class ArenaAllocator final : public Zeph::Allocator::IAllocator {
public:
    struct Request {
        std::string name;
        u32 size;
        u32 alignment;
        u32 offset;
        u32 flags;
    };
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override {
        auto value = [&](u32 tag, u32 fallback) {
            const Zeph::TagValuePair* pair = Zeph::FindTag(options, tag);
            return pair != nullptr ? pair->GetUInt() : fallback;
        };
        const Zeph::TagValuePair* name = Zeph::FindTag(options, Zeph::kTagAllocationName);
        Request r{name != nullptr ? name->GetString() : "", size, value(Zeph::kTagAlignment, 16),
                  value(Zeph::kTagAlignmentOffset, 0), value(Zeph::kTagAllocationFlags, 0)};
        requests.push_back(r);
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(mBlock.data());
        std::uintptr_t at = base + mUsed + r.offset;
        at = (at + r.alignment - 1) / r.alignment * r.alignment - r.offset;
        mUsed = static_cast<std::size_t>(at - base) + size;
        ++live;
        return reinterpret_cast<void*>(at);
    }
    void Free(void*, u32) override { --live; }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }

    std::vector<Request> requests;
    int live = 0;

private:
    std::vector<u8> mBlock = std::vector<u8>(1 << 16);
    std::size_t mUsed = 0;
};

// Create takes one block under "cr_shp", aligned 32 at offset 32, marks the first element owned, and
// Destroy frees that block once; owned data of later elements is freed too.
TEST(TarnShape, CreateAndDestroyThroughTheAllocator) {
    ArenaAllocator heap;
    GraphObject::SetAllocator(&heap);
    CreateStruct c = Texture(5, 16, 16);
    c.mElementMask |= kElementPalette;
    c.mPaletteTexelType = 49;
    c.mPaletteEntries = 16;
    Shape* shape = Shape::Create(c, 0x1);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(heap.requests.size(), 1u);
    EXPECT_EQ(heap.requests[0].name, "cr_shp");
    EXPECT_EQ(heap.requests[0].size, static_cast<u32>(Shape::GetCreateSize(c)));
    EXPECT_EQ(heap.requests[0].alignment, 32u);
    EXPECT_EQ(heap.requests[0].offset, 32u);
    EXPECT_EQ(heap.requests[0].flags, 1u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(shape) % 32, 0u);
    EXPECT_NE(shape->GetOwnedFlag(), 0u);
    EXPECT_EQ(shape->GetElement(kElementPalette)->GetOwnedFlag(), 0u);
    EXPECT_EQ(shape->GetElement(kElementPalette)->GetDataSize(), 32u);

    // A palette whose data lives in a block of its own is freed with the shape.
    void* ownData = GraphObject::GetAllocator()->Alloc(64, Zeph::TagValuePair());
    ShapeElement* palette = shape->GetElement(kElementPalette);
    ASSERT_TRUE(palette->SetData(ownData, 64));
    reinterpret_cast<u32*>(palette)[0] |= ShapeElement::kFlagOwnedData;
    EXPECT_EQ(heap.live, 2);
    ShapeElement::Destroy(shape);
    EXPECT_EQ(heap.live, 0);

    CreateStruct none;
    EXPECT_EQ(Shape::Create(none, 0), nullptr);
    GraphObject::SetAllocator(nullptr);
    EXPECT_EQ(Shape::Create(c, 0), nullptr);
}

}  // namespace
