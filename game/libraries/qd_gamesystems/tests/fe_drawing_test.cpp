// UI drawing read back from the frame's recorded submissions: image strips (corners, colour word, texture
// coordinates, material and matrix reference) and the first-draw repeat flags.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FEngModule/FEng/FEPools.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "fe_test_support.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"

namespace {

class DrawingTest : public FEngTesting::FEngTest {
protected:
    void SetUp() override {
        FEngTest::SetUp();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(&frames.Heap(), &frames.Heap()), 1);
        EngineMaterialManager::Init(&frames.Heap());
        ASSERT_TRUE(Scene::Begin());
        Testing::FrameHarness::FullScreenRegion();
        identity.BuildIdentity();
    }
    void TearDown() override {
        if (Scene::in_scene) {
            Scene::End(false);
        }
        for (FEObject* o : objects) {
            delete o;
        }
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        FEngTest::TearDown();
        Morwel::GlobalAllocator::ResetForTests();
    }

    // A 64 x 32 image at (100, 50), white, showing the texture's whole area.
    FEImage* Image(FEngImageHandle* handle) {
        auto* image = new FEImage;
        objects.push_back(image);
        image->AllocateData(image->GetDataSize());
        auto* data = static_cast<FEImageData*>(image->pData);
        data->Col = FEColor(255, 255, 255, 255);
        data->Size = {64.0f, 32.0f, 1.0f};
        data->Pos = {100.0f, 50.0f, 7.0f};
        data->Rot = {0.0f, 0.0f, 0.0f, 1.0f};
        data->LowerRight = {1.0f, 1.0f};
        image->Handle = reinterpret_cast<std::uintptr_t>(handle);
        return image;
    }

    FEngImageHandle Texture(const char* name) {
        return cFEInterfacePlatform::RegisterImage(EngineTextureManager::Register_TextureUnBound(name, 1));
    }

    // The frame harness starts console memory afresh when it comes and goes: the engine's allocator,
    // which lives there, is closed before either happens.
    struct ForgetAllocator {
        ForgetAllocator() { Morwel::GlobalAllocator::ResetForTests(); }
    } forget;
    Testing::FrameHarness frames;
    FEInterface iface;
    cMatrix identity;
    std::vector<FEObject*> objects;
};

constexpr FEngRGBA kWhite{255, 255, 255, 255};

// One strip of four vertices: the corners about the position, the colour word with red, green and blue
// halved and alpha even, the texture corners, under the image's material, the given matrix reference
// and the image flags.
TEST_F(DrawingTest, ImageIsOneColouredTexturedStrip) {
    FEngImageHandle handle = Texture("card");
    FEImage* image = Image(&handle);
    auto* data = static_cast<FEImageData*>(image->pData);
    data->Col = FEColor(0, 128, 255, 255);  // b, g, r, a
    data->UpperLeft = {0.25f, 0.5f};
    data->LowerRight = {0.75f, 1.0f};
    u64* matrix = Scene::Add_Matrix(identity);
    iface.RenderImage(image, matrix, kWhite);

    const std::vector<Testing::Submission> drawn = Testing::FrameSubmissions();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].material, handle.material);
    EXPECT_EQ(drawn[0].record.matref1, matrix);
    EXPECT_EQ(drawn[0].record.flags, 0x18020u);
    EXPECT_EQ(drawn[0].header.format & ~PRIM_FORMAT_FINISHED, 0x1Au);
    ASSERT_EQ(drawn[0].draws.size(), 1u);
    EXPECT_EQ(drawn[0].draws[0].primitive, GX_TRIANGLESTRIP);
    const std::vector<GxVertex>& v = drawn[0].draws[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    const float corners[4][2] = {{68, 34}, {132, 34}, {68, 66}, {132, 66}};
    const float uvs[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 1.0f}, {0.75f, 1.0f}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].pos[0], corners[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].pos[1], corners[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].pos[2], 0.0f) << "z is dropped for flat objects";
        EXPECT_EQ(v[i].colour[0], 0x7F4000FEu) << i;
        EXPECT_FLOAT_EQ(v[i].tex[0][0], uvs[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].tex[0][1], uvs[i][1]) << i;
    }
}

// The context colour scales each channel; context colours above 255 (unclamped products) stop at 255;
// texture coordinates past 16 bits stay at the largest value instead of wrapping.
TEST_F(DrawingTest, ImageColourAndCoordinatesStayInRange) {
    FEngImageHandle handle = Texture("card");
    FEImage* image = Image(&handle);
    auto* data = static_cast<FEImageData*>(image->pData);
    data->Col = FEColor(200, 100, 255, 255);
    data->UpperLeft = {-9.0f, 0.0f};
    data->LowerRight = {9.0f, 1.0f};
    iface.RenderImage(image, Scene::Add_Matrix(identity), FEngRGBA{128, 64, 1000, 51});
    const std::vector<Testing::Submission> drawn = Testing::FrameSubmissions();
    ASSERT_EQ(drawn.size(), 1u);
    const std::vector<GxVertex>& v = drawn[0].draws.at(0).vertices;
    // r 255*128/255 = 128 -> 64; g 100*64/255 = 25 -> 12; b min(255, 200*1000/255) = 255 -> 127; a 51 -> 50.
    EXPECT_EQ(v.at(0).colour[0], 0x400C7F32u);
    EXPECT_FLOAT_EQ(v[0].tex[0][0], -32768.0f / 4096.0f);
    EXPECT_FLOAT_EQ(v[1].tex[0][0], 32767.0f / 4096.0f);
}

// Repeat flag 1 lets the texture repeat across from the first draw on and is then gone; flag 2 does the
// same down.
TEST_F(DrawingTest, ImageRepeatFlagsApplyOnce) {
    FEngImageHandle handle = Texture("tile");
    const EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(handle.material);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->texture_list[0].not_wrapping_u(), 1u);
    EXPECT_EQ(material->texture_list[0].not_wrapping_v(), 1u);
    FEImage* image = Image(&handle);
    image->ImageFlags = 0x1 | 0x40;
    iface.RenderImage(image, Scene::Add_Matrix(identity), kWhite);
    EXPECT_EQ(image->ImageFlags, 0u);
    EXPECT_EQ(material->texture_list[0].not_wrapping_u(), 0u);
    EXPECT_EQ(material->texture_list[0].not_wrapping_v(), 1u);
    image->ImageFlags = 0x2;
    iface.RenderImage(image, Scene::Add_Matrix(identity), kWhite);
    EXPECT_EQ(material->texture_list[0].not_wrapping_v(), 0u);
    EXPECT_EQ(Testing::FrameSubmissions().size(), 2u);
}

// Nothing loaded, nothing drawn: no handle, no data block, or a package reference in the handle.
TEST_F(DrawingTest, UnloadedImagesDrawNothing) {
    FEngImageHandle handle = Texture("card");
    FEImage* noHandle = Image(nullptr);
    FEImage* noData = Image(&handle);
    ObjDataPool.Free(noData->pData);
    noData->pData = nullptr;
    FEImage* reference = Image(&handle);
    reference->UserParam = 1;
    for (FEImage* image : {noHandle, noData, reference}) {
        iface.RenderImage(image, Scene::Add_Matrix(identity), kWhite);
    }
    EXPECT_TRUE(Testing::FrameSubmissions().empty());
}

// The local transform: scale, then rotation about the pivot, then the position; z of pivot and
// position only for objects placed in 3-D.
TEST_F(DrawingTest, ObjectTransform) {
    FEImage* image = Image(nullptr);
    auto* data = image->GetObjData();
    data->Size = {2.0f, 3.0f, 1.0f};
    data->Pivot = {1.0f, 0.0f, 5.0f};
    data->Pos = {10.0f, 20.0f, 30.0f};
    const float h = std::sqrt(0.5f);
    data->Rot = {0.0f, 0.0f, h, h};  // a quarter turn about z
    const cMatrix flat = MakeFEngTransform(image);
    // (1, 0) scales to (2, 0), lies 1 along x from the pivot, turns back by the quarter turn to 1 along
    // -y, and moves by pivot + position.
    const cVector p = flat.Apply(cVector(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(p.x, 11.0f, 1e-5f);
    EXPECT_NEAR(p.y, 19.0f, 1e-5f);
    EXPECT_NEAR(flat.GetAxisW().z, 0.0f, 1e-6f);
    image->Flags |= FEOBJ_3DPlacement;
    EXPECT_NEAR(MakeFEngTransform(image).GetAxisW().z, 30.0f, 1e-5f);
    FEMatrix4 fe;
    ConvertMatrixToFEMatrix4(flat, &fe);
    cMatrix back;
    ConvertFEMatrix4ToMatrix(fe, &back);
    EXPECT_EQ(fe.m42, flat.GetAxisW().y);
    EXPECT_EQ(back.GetAxisX().y, flat.GetAxisX().y);
}

}  // namespace
