#include <gtest/gtest.h>

#include <vector>

#include "Memory/PlatformResource.h"
#include "NGC/Texture.h"
#include "Rill/RillAssetManager.h"
#include "Rill/TextureAssetLink.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "platform/gx_texture.h"
#include "testing/frame_harness.h"
#include "testing/texture_writers.h"

namespace {

using ETM = EngineTextureManager;

cRillFileIdentifier Id(const char* path) {
    cRillFileIdentifier id;
    id.SetFileName(path, "TGA");
    return id;
}

// The frame harness wipes console memory, where the global heap lives: the heap is dropped before the wipe
// (another fixture may have left it built) so the next allocation builds it afresh over the new arena.
struct GlobalHeapReset {
    GlobalHeapReset() { Morwel::GlobalAllocator::ResetForTests(); }
};

class TextureAssetLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        SAS::RillAssetManagerResetForTests();
        ETM::ResetForTests();
        ETM::SetAssetLink(&gTextureAssetLink);
        ASSERT_EQ(ETM::Init(&harness.Heap(), &harness.Heap()), 1);
    }
    void TearDown() override {
        ETM::Close();
        ETM::SetAssetLink(nullptr);
        SAS::RillAssetManagerResetForTests();
        PlatformResource::SetCurrentContext(0);
        // The harness wipes console memory next; the heap must not outlive it.
        Morwel::GlobalAllocator::ResetForTests();
    }
    GlobalHeapReset heapReset;
    Testing::FrameHarness harness;
};

// A named texture waits for its file; the streamed file becomes its image (tiled where it lies); a
// texture registered after the file arrived gets it at once; releasing and collecting detaches it.
TEST_F(TextureAssetLinkTest, StreamedTextureLoadsAndIsCollected) {
    Testing::ShapeWriter writer;
    writer.Image(0x15, 8, 8);  // RGB5A3, linear
    std::vector<u8> file = writer.Build();
    const std::vector<u8> rows(file.begin() + static_cast<long>(writer.LevelOffsets()[0]),
                               file.begin() + static_cast<long>(writer.LevelOffsets()[0] + 128));

    s32 crate = ETM::Register_Texture("Textures\\Crate.tga", 0x000C0000);
    const EngineTexture* entry = ETM::TextureGetFromId(crate);
    EXPECT_EQ(entry->GetMemoryAddress(), ETM::mNullTexture);
    const cRillFileIdentifier id = Id("data\\Crate.tga");
    gRillAssetManager.AssetLoad(file.data(), static_cast<u32>(file.size()), &id);
    ASSERT_EQ(entry->GetMemoryAddress(), file.data() + writer.LevelOffsets()[0]);
    std::vector<u8> back(128);
    ASSERT_TRUE(Platform::GxUntileTexture(GX_TF_RGB5A3, entry->GetMemoryAddress(), 8, 8, back.data()));
    EXPECT_EQ(back, rows);
    EXPECT_TRUE(gTextureAssetLink.ClientOf(entry->texture_id).mpAsset != nullptr);

    s32 late = ETM::Register_Texture("crate", 0);  // the same entry, counted
    EXPECT_EQ(late, crate);
    ETM::UnRegister_Texture(late);
    ETM::UnRegister_Texture(crate);
    EXPECT_EQ(crate, -1);
    const u32 id0 = entry->texture_id;
    ETM::GarbageCollect();
    EXPECT_EQ(entry->EngineTextureSentinel, 0u);
    EXPECT_EQ(gTextureAssetLink.ClientOf(id0).mpAsset, nullptr);

    s32 again = ETM::Register_Texture("crate", 0x000C0000);  // the file is still loaded: at once
    EXPECT_EQ(ETM::TextureGetFromId(again)->GetMemoryAddress(), file.data() + writer.LevelOffsets()[0]);
    EXPECT_EQ(ETM::TextureGetFromId(again)->PSM, 5);
    gRillAssetManager.AssetUnLoad(file.data(), static_cast<u32>(file.size()), &id);
    EXPECT_EQ(ETM::TextureGetFromId(again)->GetMemoryAddress(), ETM::mNullTexture);
    ETM::UnRegister_Texture(again);
}

// Model textures take the resource context the stream is parsing.
TEST_F(TextureAssetLinkTest, ContextComesFromTheStream) {
    PlatformResource::SetCurrentContext(3);
    const s32 a = ETM::Register_Texture("leaf", TEXFLAG_CONTEXT);
    PlatformResource::SetCurrentContext(4);
    const s32 b = ETM::Register_Texture("leaf", TEXFLAG_CONTEXT);
    EXPECT_NE(a, b);
    EXPECT_EQ(ETM::TextureGetFromId(a)->mContext, 3u);
    EXPECT_EQ(ETM::TextureGetFromId(b)->mContext, 4u);
}

}  // namespace
