// The video driver: the bordered block's planes tiled 8 x 4 into the movie texture at the Part's
// offsets, the colour swizzle of the quad, the conversion's refusals, and a decoded picture reaching
// the texture with its frame given back to the codec.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoder/Decoder.h"
#include "shape/TarnShape.h"
#include "vd/VideoDriver.h"
#include "vidra_fixture.h"

namespace {

using Vidra::FRAME;

// The shared shape over a bordered block of w x h whose bytes are a hash of their offset.
struct BorderedPicture {
    // A border of 48 on each side makes the luma plane (w + 96) x (h + 96), and the two chroma
    // planes add a quarter of that each. For 640 x 480 that is 736 x 576 x 3 / 2 = 635904 bytes.
    BorderedPicture(s32 w, s32 h) : width(w), height(h), block(static_cast<std::size_t>((w + 96) * (h + 96) * 3 / 2)) {
        // Neighbouring offsets get unrelated bytes, so a copy from the wrong place shows even in
        // an 8-byte comparison.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<u8>((i * 2654435761u) >> 13);
        TarnShape::CreateStruct create;
        create.mElementMask = TarnShape::kElementTexture;
        create.mTexelType = 28;
        create.mWidth = w;
        create.mHeight = h;
        create.mExternalTexture = 1;
        // The shape is shared through a static member, and a renderer reads its size on
        // construction, so this object must exist before a driver is created. Creating the shape
        // needs the graph allocator, so a Host must come before this object.
        FRAME::m_Shp = TarnShape::Shape::Create(create, 0);
        data = static_cast<u8*>(VidraTest::ConsoleAlloc(static_cast<u32>(block.size())));
        std::memcpy(data, block.data(), block.size());
        FRAME::m_Shp->GetTexture()->SetData(data, static_cast<u32>(block.size()));
    }
    ~BorderedPicture() {
        // The shape goes before the pixels its texture points at. Clearing the static keeps a
        // later test from finding a dead shape.
        TarnShape::ShapeElement::Destroy(FRAME::m_Shp);
        FRAME::m_Shp = nullptr;
        VidraTest::ConsoleFree(data);
    }
    s32 width, height;
    std::vector<u8> block;
    u8* data = nullptr;
};

TEST(VideoDriverColour, ReversesTheBytesAndDoublesTheAlpha) {
    EXPECT_EQ(Vidra::VertexColour(0x80808080u), 0x808080FFu);
    // Alpha 0x40 doubles to 0x80. In the next case 0xC0 would double to 0x180 and is held at 0xFF.
    EXPECT_EQ(Vidra::VertexColour(0x40FFFFFFu), 0xFFFFFF80u);
    EXPECT_EQ(Vidra::VertexColour(0xC0000000u), 0x000000FFu);
    EXPECT_EQ(Vidra::VertexColour(0x11223344u), 0x44332222u);
}

TEST(VideoDriverConvert, RefusesLayoutsItCannotTileAndAnOffDestinationLosesAColumn) {
    alignas(32) static u8 destination[4096];
    std::vector<u8> plane(64 * 16, 7);
    const u8* p = plane.data();
    // One refusal per line: an odd source stride of 63, a pitch of 36 that is no multiple of 8, an
    // address 2 past a boundary, a width of 2 that shrinks to nothing, and a height of 0.
    EXPECT_EQ(Vidra::YUV_convert(p, p, p, 63, 16, 8, destination, 32, 0), 2);
    EXPECT_EQ(Vidra::YUV_convert(p, p, p, 64, 16, 8, destination, 36, 0), 3);
    EXPECT_EQ(Vidra::YUV_convert(p, p, p, 64, 16, 8, destination + 2, 32, 0), 4);
    EXPECT_EQ(Vidra::YUV_convert(p, p, p, 64, 2, 8, destination + 4, 32, 0), 1) << "one column left, then none";
    EXPECT_EQ(Vidra::YUV_convert(p, p, p, 64, 16, 0, destination, 32, 0), 1);

    // A plane whose byte at (x, row) is x + 16 row, 18 wide, handed a destination 4 bytes past an 8-byte
    // boundary: written 4 bytes further on, 16 columns (one less, then even).
    for (int row = 0; row < 16; ++row) {
        for (int x = 0; x < 64; ++x) plane[static_cast<std::size_t>(row) * 64 + static_cast<std::size_t>(x)] = static_cast<u8>(x + 16 * row);
    }
    std::memset(destination, 0xEE, sizeof destination);
    u8* given = destination + 4;
    // Width 18 loses one column to the shift and one more to become even, so 16 are left.
    ASSERT_EQ(Vidra::YUV_convert(p, p, p, 64, 18, 4, given, 32, 0), 0);
    const u8* written = given + 4;
    EXPECT_EQ(given[3], 0xEE);
    EXPECT_EQ(written[0], 0) << "tile 0, row 0";
    EXPECT_EQ(written[8], 16) << "tile 0, row 1";
    // A tile is 32 bytes, so tile 1 starts there, and its first texel is column 8 of row 0.
    EXPECT_EQ(written[32], 8) << "tile 1, row 0: texels 8 to 15";
    const std::ptrdiff_t uStart = 16 * 4;  // width 16 x height 4
    // U is read from the same plane with a stride of 32, so its second row begins at byte 32,
    // whose value is 32. V begins at 64 + 16 = 80 and is written later, so this check has to stay
    // below that.
    EXPECT_EQ(written[uStart + 8], 32) << "U: rows at half the stride";
}

TEST(VideoDriver, SixForty480TakesThePlanesFromTheBorderedBlockAtThePartsOffsets) {
    // Declared first so that it is taken down last, after the picture has given back its shape and
    // memory.
    VidraTest::Host host;
    BorderedPicture picture(640, 480);
    FRAME frame;
    auto* driver = static_cast<Vidra::SHADERCORE_VD_ONE_TEXTURE*>(
        Vidra::SHADERCORE_VD_create(nullptr, &frame, "FE", 3, Vidra::VD_TEX_DEFAULT));
    Vidra::SHADERCORE_SINGLEDRAW_YUV_RENDERER* r = driver->m_YUV_Rend;
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->m_flipVertical);
    EXPECT_EQ(r->m_V0, 0);
    EXPECT_EQ(r->m_V1, 0x1000);
    EXPECT_EQ(r->m_Width, 640);
    EXPECT_EQ(r->m_PitchMult, 2);
    ASSERT_NE(r->m_Frame.m_TextureData[0], nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r->m_Frame.m_TextureData[0]) % 128, 0u);
    driver->Draw(&frame);
    const u8* texture = r->m_Frame.m_TextureData[0];
    // The first visible texel of each plane: 48 rows and 48 columns into luma, 24 and 24 into
    // chroma, whose rows are 736 / 2 = 368 bytes apart.
    const std::size_t y = 48 * 736 + 48;
    const std::size_t u = 736 * 576 + 24 * 368 + 24;
    const std::size_t v = 736 * 576 + 368 * 288 + 24 * 368 + 24;
    // In the texture the planes follow one another without borders, at 0, 307200 and 384000.
    const std::size_t planes[3][2] = {{0, y}, {640 * 480, u}, {640 * 480 * 5 / 4, v}};
    for (const auto& [at, from] : planes) {
        EXPECT_EQ(std::memcmp(texture + at, picture.block.data() + from, 8), 0) << at;
    }
    const std::size_t yStride = 736;
    EXPECT_EQ(std::memcmp(texture + 8, picture.block.data() + y + yStride, 8), 0) << "second row of the first tile";
    // 640 / 8 = 80 tiles make a tile row, so the fifth picture row begins at byte 80 x 32 = 2560.
    EXPECT_EQ(std::memcmp(texture + 80 * 32, picture.block.data() + y + 4 * yStride, 8), 0) << "the second tile row: 80 tiles on";
    delete driver;
}

TEST(VideoDriver, OtherPicturesAreNotCopiedAndStillGoBack) {
    VidraTest::Host host;
    BorderedPicture picture(32, 16);
    FRAME vp6;
    FRAME other;
    other.m_FrameType = Vidra::FRAME_MPC;
    // The first picture's type sets the flip for the life of the driver: any type but VP6 swaps V0
    // and V1.
    auto* driver = static_cast<Vidra::SHADERCORE_VD_ONE_TEXTURE*>(Vidra::SHADERCORE_VD_create(nullptr, &other, "FE", 0, Vidra::VD_ARGB_8888));
    EXPECT_TRUE(driver->m_YUV_Rend->m_flipVertical);
    EXPECT_EQ(driver->m_YUV_Rend->m_V0, 0x1000);
    EXPECT_EQ(driver->m_YUV_Rend->m_PitchMult, 4);
    EXPECT_EQ(driver->m_YUV_Rend->m_ConvertType, 1);
    driver->Draw(&other);
    // The texture memory was zeroed when it was taken, so a 0 here means nothing was copied.
    EXPECT_EQ(driver->m_YUV_Rend->m_Frame.m_TextureData[0][0], 0);
    driver->Draw(&vp6);
    // The stride is 32 + 96 = 128, which puts the first visible texel at 48 x 128 + 48 = 6192.
    EXPECT_EQ(driver->m_YUV_Rend->m_Frame.m_TextureData[0][0], picture.block[48 * 128 + 48]);
    // Only blocks taken through AllocMemFunc are counted: the texture memory is, the picture's own
    // block is not.
    EXPECT_EQ(VidraTest::LiveHostBlocks(), 1);
    delete driver;
    EXPECT_EQ(VidraTest::LiveHostBlocks(), 0) << "the texture memory goes back";
}

}  // namespace
