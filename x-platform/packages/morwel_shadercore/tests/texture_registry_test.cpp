#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Endian.h"
#include "Common/PlatformTraceCapture.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "platform/gx_texture.h"
#include "testing/frame_harness.h"
#include "testing/texture_writers.h"

namespace {

using ETM = EngineTextureManager;
using Testing::ShapeWriter;

// Stands in for the asset registry: records attachments and answers a settable context.
class FakeLink : public iTextureAssetLink {
public:
    void Attach(EngineTexture* texture, const char* name, const char* type) override {
        attached.push_back(std::string(name) + "." + type);
        last = ETM::HandleOf(texture);
    }
    void Detach(EngineTexture*) override { ++detached; }
    u32 CurrentContext() override { return context; }

    std::vector<std::string> attached;
    s32 last = 0;
    u32 detached = 0;
    u32 context = 0;
};

class TextureRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        ETM::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ETM::SetAssetLink(&link);
        ASSERT_EQ(ETM::Init(&harness.Heap(), &harness.Heap()), 1);
    }
    void TearDown() override {
        ETM::SetAssetLink(nullptr);
        ETM::ResetForTests();
    }
    // A named texture loaded from `file` as its asset.
    s32 Load(const char* name, std::vector<u8>& file) {
        const s32 handle = ETM::Register_Texture(name, 0x000C0000);
        ETM::On_Register_Texture_Load(handle, file.data(), static_cast<s32>(file.size()));
        return handle;
    }

    Testing::FrameHarness harness;
    FakeLink link;
};

// Names: directories, extension and the case of A to Z are ignored; contexts keep model textures
// apart; names are cut to 57 characters.
TEST_F(TextureRegistry, NamesAndContexts) {
    s32 a = ETM::Register_Texture("Textures\\Wood.tga", 0);
    const s32 b = ETM::Register_Texture("wood", 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ETM::TextureGetFromId(a)->refcount, 2);
    EXPECT_STREQ(ETM::TextureGetFromId(a)->name, "Wood");
    EXPECT_EQ(link.attached, std::vector<std::string>{"Wood.TGA"});
    EXPECT_EQ(ETM::TextureGetFromId(a)->GetMemoryAddress(), ETM::mNullTexture);  // not loaded yet

    link.context = 1;
    const s32 inA = ETM::Register_Texture("tree", TEXFLAG_CONTEXT);
    link.context = 2;
    const s32 inB = ETM::Register_Texture("tree", TEXFLAG_CONTEXT);
    const s32 plain = ETM::Register_Texture("tree", 0);
    EXPECT_NE(inA, inB);
    EXPECT_EQ(plain, inB);  // without the flag the first entry found by name answers

    const std::string longName(70, 'x');
    const s32 cut = ETM::Register_TextureUnBound(longName.c_str(), 1);
    EXPECT_EQ(std::string(ETM::TextureGetFromId(cut)->name), std::string(57, 'x'));
    EXPECT_EQ(ETM::Register_TextureUnBound("nothing", 0), 0);

    EXPECT_EQ(ETM::UnRegister_Texture(a), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ETM::UnRegister_Texture(a), 1);
    EXPECT_EQ(a, -1);
    EXPECT_STREQ(ETM::TextureGetFromId(b)->name, "Wood");  // readable until collected
    s32 again = b;
    EXPECT_EQ(ETM::UnRegister_Texture(again), 0);        // released already
    const s32 fresh = ETM::Register_Texture("wood", 0);  // a new entry meanwhile
    EXPECT_NE(fresh, b);
    ETM::GarbageCollect();
    EXPECT_EQ(ETM::TextureGetFromId(b)->EngineTextureSentinel, 0u);
    EXPECT_GE(link.detached, 1u);
}

// Built-ins take the first ids; ids 1086 and 1087 are never handed out; a full table answers 0.
TEST_F(TextureRegistry, IdsAndPermanentEntries) {
    EXPECT_EQ(ETM::TextureId(ETM::NOTEXTURE_HANDLE), 0);
    EXPECT_EQ(ETM::TextureGetFromId(ETM::NOTEXTURE_HANDLE)->width, 8);
    EXPECT_EQ(ETM::TextureGetFromId(ETM::PSMCHANGE_TEXTURE_HANDLE)->bind_state, 0);
    Morwel::PlatformTraceCapture trace;
    s32 highest = 0;
    for (int i = 0; i < 1100; ++i) {
        const s32 handle = ETM::Register_TextureUnBound(("t" + std::to_string(i)).c_str(), 1);
        if (handle == 0) break;
        highest = std::max(highest, ETM::TextureId(handle));
    }
    EXPECT_EQ(highest, 1085);
    EXPECT_TRUE(trace.Contains("MAXIMUM number of textures exceeded"));
    EXPECT_EQ(ETM::NumInvalidTexturesRegistered, 1);

    ETM::ResetForTests();
    ASSERT_EQ(ETM::Init(&harness.Heap(), &harness.Heap()), 1);
    std::vector<u8> pixels(32 * 32 * 2);
    s32 permanent = ETM::Register_Texture("kept", 32, 32, pixels.data(), nullptr, 5, 0, TEXFLAG_PERMANENT | TEXFLAG_LINEAR, 1);
    EXPECT_EQ(ETM::UnRegister_Texture(permanent), 0);
    EXPECT_EQ(ETM::TextureGetFromName("kept", false), ETM::TextureGetFromId(permanent));
}

// Shape files through the load callback: a tiled image that untiles to the file's rows, level counts
// from the directory or the mip field, the bad placeholder for a refused size or file, the null one
// for a missing file; materials follow the new level count.
TEST_F(TextureRegistry, ShapeLoads) {
    EngineMaterialManager::Init(&harness.Heap());
    ShapeWriter w;
    w.Image(0x16, 8, 8, 0);  // 32-bit linear
    std::vector<u8> file = w.Build();
    const std::vector<u8> rows(file.begin() + static_cast<long>(w.LevelOffsets()[0]), file.begin() + static_cast<long>(w.LevelOffsets()[0] + 256));
    const s32 handle = Load("crate", file);
    const EngineTexture* crate = ETM::TextureGetFromId(handle);
    ASSERT_EQ(crate->PSM, 6);
    EXPECT_EQ(crate->GetMemoryAddress(), file.data() + w.LevelOffsets()[0]);  // tiled where it lies
    std::vector<u8> back(256);
    ASSERT_TRUE(Platform::GxUntileTexture(GX_TF_RGBA8, crate->GetMemoryAddress(), 8, 8, back.data()));
    EXPECT_EQ(back, rows);
    EXPECT_TRUE(Zeph::Endian::big_get(file.data() + w.ElementOffsets()[0] + 12, 4) & ShapeWriter::kTwiddled);
    EXPECT_EQ(crate->mUserData & TEXFLAG_LINEAR, 0u);

    const s16 material = EngineMaterialManager::_Register_Material(handle, 4, 0, 0, "m");
    ShapeWriter three;
    three.Image(0x02, 16, 16).Image(0x02, 8, 8).Image(0x02, 4, 4);
    std::vector<u8> threeFile = three.Build();
    ETM::On_Register_Texture_Load(handle, threeFile.data(), static_cast<s32>(threeFile.size()));
    EXPECT_EQ(crate->NoMipMapLevels, 3);
    EXPECT_EQ(EngineMaterialManager::MaterialGetFromId(material)->texture_list[0].NoMipMapLevels(), 3u);
    ShapeWriter five;
    five.Image(0x02, 16, 16, 4);
    std::vector<u8> fiveFile = five.Build();
    ETM::On_Register_Texture_Load(handle, fiveFile.data(), static_cast<s32>(fiveFile.size()));
    EXPECT_EQ(crate->NoMipMapLevels, 5);

    Morwel::PlatformTraceCapture trace;
    ShapeWriter odd;
    odd.Image(0x02, 100, 64);
    std::vector<u8> oddFile = odd.Build();
    EXPECT_EQ(ETM::On_Register_Texture_Load(handle, oddFile.data(), static_cast<s32>(oddFile.size())), 0);
    EXPECT_TRUE(trace.Contains("crate has bad size(100 x 64) - replaced with NULL"));
    EXPECT_EQ(crate->GetMemoryAddress(), ETM::mBadTexture);
    std::vector<u8> tiny(16, 'S');
    EXPECT_EQ(ETM::On_Register_Texture_Load(handle, tiny.data(), 16), 0);
    EXPECT_TRUE(trace.Contains("filesize too small!) crate"));
    EXPECT_EQ(ETM::On_Register_Texture_Load(handle, tiny.data(), 0), 0);
    EXPECT_TRUE(trace.Contains("Texture Was Not Found? crate"));
    ETM::On_Register_Texture_UnLoad(handle);
    EXPECT_EQ(crate->GetMemoryAddress(), ETM::mNullTexture);
    EngineMaterialManager::Close();
}

// TGA files: colours reach the GPU as A, R, G, B once untiled.
TEST_F(TextureRegistry, TargaLoads) {
    ETM::mTextureFileType = TARGAFILETYPE;
    std::vector<u32> pixels(4 * 4, 0x00FF00u);
    pixels[0] = 0x0000FFu;  // blue, bottom-left in the file
    std::vector<u8> file = Testing::TgaWriter(2, 4, 4, 24).Pixels(pixels).Build();
    const s32 handle = Load("sky", file);
    const EngineTexture* sky = ETM::TextureGetFromId(handle);
    ASSERT_EQ(sky->PSM, 6);
    EXPECT_TRUE(sky->mem_alloced);
    std::vector<u8> rows(64);
    ASSERT_TRUE(Platform::GxUntileTexture(GX_TF_RGBA8, sky->GetMemoryAddress(), 4, 4, rows.data()));
    EXPECT_EQ(Zeph::Endian::big_get(rows.data() + 12 * 4, 4), 0xFF0000FFu);  // bottom row, first texel
    EXPECT_EQ(Zeph::Endian::big_get(rows.data(), 4), 0xFF00FF00u);
}

// Binding a render region: large regions are halved unless a full-size flag is set.
TEST_F(TextureRegistry, BindHalvesLargeRegions) {
    ASSERT_TRUE(Scene::Begin());
    const s32 big = RenderRegionManager::Create("big", 0, 0, 1280, 720, 0x36, 0, 7, 0x30, 0, 0);
    const s32 full = RenderRegionManager::Create("full", 0, 0, 1280, 720, 0x436, 0, 7, 0x30, 0, 0);
    const s32 target = ETM::Register_TextureUnBound("target", 1);
    const s32 fullTarget = ETM::Register_TextureUnBound("fulltarget", 1);
    EXPECT_EQ(ETM::Bind_Texture(target, big, 0), 1);
    EXPECT_EQ(ETM::Bind_Texture(fullTarget, full, 0), 1);
    EXPECT_EQ(ETM::TextureGetFromId(target)->width, 640);
    EXPECT_EQ(ETM::TextureGetFromId(target)->height, 360);
    EXPECT_EQ(ETM::TextureGetFromId(fullTarget)->width, 1280);
    EXPECT_EQ(ETM::BoundRegion(target), big);
    EXPECT_EQ(ETM::UnBind_Texture(target), 1);
    EXPECT_EQ(ETM::BoundRegion(target), -1);
    EXPECT_EQ(ETM::Bind_Texture(0, big, 0), 0);
    Scene::End(false);
}

}  // namespace
