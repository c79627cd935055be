// UI drawing: image strips read back from the frame's recorded submissions (corners, colour word, texture
// coordinates, material and matrix reference, first-draw repeat flags); the font requests of strings
// (placement, clipping, passes, colours, styles); models and effects placed in their render context.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FEngModule/FEng/FEPools.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "FEngModule/FEngIntegration/FEMaterialInfo.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "LayerManager.h"
#include "fe_test_support.h"
#include "Models/cModelInstance.h"
#include "fe_model_asset.h"
#include "Models/cModelInstanceManager.h"
#include "cRenderFrameWork.h"
#include "framework/toolkits/time/Clocks.h"
#include "testing/effects_runtime.h"
#include "testing/font_writer.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"

namespace {

class DrawingTest : public FEngTesting::FEngFrameTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FEngFrameTest::SetUp());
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
        FEngFrameTest::TearDown();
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

// [SECTION] Strings

class StringTest : public FEngTesting::FEngTest {
protected:
    void SetUp() override {
        FEngTest::SetUp();
        Testing::FontCharSpec space;
        space.code = u' ';
        space.advancex = 4;
        Testing::FontCharSpec letter;
        letter.code = u'A';
        letter.advancex = 10;
        file = Testing::FontWriter().LargeRecords().LineHeight(20).Character(space).Character(letter).Build();
        ASSERT_TRUE(main.Load("Body", reinterpret_cast<char*>(file.data()), 0, "FE", static_cast<u32>(file.size())));
        ASSERT_TRUE(effect.Load("Body-1", reinterpret_cast<char*>(file.data()), 1, "FE", static_cast<u32>(file.size())));
        ASSERT_EQ(main.m_Height, 20);
        fonts = {&main, &effect};
        text = new FEString;  // from the engine's pool, open only from here on
        text->AllocateData(text->GetDataSize());
        auto* data = static_cast<FEStringData*>(text->pData);
        data->Col = FEColor(0, 128, 255, 255);
        data->Size = {1.0f, 1.0f, 1.0f};
        data->Pos = {100.0f, 50.0f, 0.0f};
        data->Rot = {0.0f, 0.0f, 0.0f, 1.0f};
        text->string = u"AA";
    }
    void TearDown() override {
        for (FEStyle* s : styleObjects) {
            delete s;
        }
        delete text;
        FEngTest::TearDown();
    }
    FEStringData* Data() { return static_cast<FEStringData*>(text->pData); }
    bool Build(const FEngRGBA& colour = kWhite) { return iface.BuildStringPasses(text, &matrix, colour, styles, fonts, passes); }
    FEStyle* Style(const char* name, u32 colour) {
        auto* style = new FEStyle;
        style->AllocateData(style->GetDataSize());
        style->NameHash = FEHashUpper(name);
        style->GetStyleData()->Col = FEColor(colour);
        style->GetStyleData()->Gradient = FEColor(colour ^ 0x00FFFFFFu);
        style->GetStyleData()->EffectColor = FEColor(0xFF000000u);
        styleObjects.push_back(style);
        return style;
    }

    std::vector<u8> file;
    Morwel::RFW::cTarnFont main;
    Morwel::RFW::cTarnFont effect;
    FEngFontHandle fonts;
    FEString* text = nullptr;
    FEngStyleNode styles;
    FEngStringPasses passes;
    std::vector<FEStyle*> styleObjects;
    FEInterface iface;
    u64 matrix = 0;
};

// The clip rectangle from the position by alignment: "AA" measures 30 at scale 1.5 and one line is 30
// high. Right alignment without a box width uses the measured width; a box width without wrapping
// turns wrapping off; a box height clips.
TEST_F(StringTest, PlacementByFormat) {
    struct Case {
        u32 format, maxWidth, maxHeight;
        Morwel::RFW::FP32RECT clip;
        s32 justification;
        bool wrap, clipped;
    } cases[] = {
        {0x2, 0, 0, {70, 50, 100, 80}, 1, true, false},
        {0x1 | 0x10, 40, 0, {80, 50, 120, 80}, 2, true, false},
        {0x8, 60, 0, {100, 20, 160, 50}, 0, false, false},
        {0x4 | 0x40, 0, 10, {100, 45, 130, 55}, 0, true, true},
    };
    for (const Case& c : cases) {
        text->Format = c.format;
        text->MaxWidth = c.maxWidth;
        text->MaxHeight = c.maxHeight;
        ASSERT_TRUE(Build()) << c.format;
        const Morwel::RFW::RenderInfo& info = passes.main;
        EXPECT_FLOAT_EQ(info.cliprect.x1, c.clip.x1) << c.format;
        EXPECT_FLOAT_EQ(info.cliprect.y1, c.clip.y1) << c.format;
        EXPECT_FLOAT_EQ(info.cliprect.x2, c.clip.x2) << c.format;
        EXPECT_FLOAT_EQ(info.cliprect.y2, c.clip.y2) << c.format;
        EXPECT_EQ(info.justification, c.justification) << c.format;
        EXPECT_EQ(info.bWrap, c.wrap) << c.format;
        EXPECT_EQ(info.bClip, c.clipped) << c.format;
        EXPECT_FLOAT_EQ(info.xScale, 1.5f);
        EXPECT_EQ(info.pMat, &matrix);
        EXPECT_EQ(info.str, text->string.GetString());
    }
}

// The text colour word (red low, alpha scaled to 128 high), opaque green for unlocalised text under the
// localisation check, the gradient colour only with the gradient bit; an effect pass only with an
// effect font and both alphas non-zero.
TEST_F(StringTest, ColoursAndPasses) {
    ASSERT_TRUE(Build());
    EXPECT_EQ(passes.main.colour, 0x800080FFu);
    EXPECT_EQ(passes.main.gradient, passes.main.colour);
    EXPECT_FALSE(passes.main.bGradient);
    EXPECT_EQ(passes.main.findStyleFunc, &FEngStyleDetail::FindStyleEffect0);
    EXPECT_FALSE(passes.hasEffect) << "effect colour alpha 0: one pass";

    Data()->EffectColor = FEColor(0, 0, 255, 255);
    Data()->Gradient = FEColor(255, 0, 0, 255);
    text->Format = 0x20;
    ASSERT_TRUE(Build(FEngRGBA{255, 255, 255, 128}));
    EXPECT_TRUE(passes.hasEffect);
    EXPECT_EQ(passes.effect.colour, 0x400000FFu);
    EXPECT_EQ(passes.effect.gradient, passes.effect.colour);
    EXPECT_EQ(passes.effect.findStyleFunc, &FEngStyleDetail::FindStyleEffect1);
    EXPECT_TRUE(passes.main.bGradient);
    EXPECT_EQ(passes.main.gradient, 0x40FF0000u);
    ASSERT_TRUE(Build(FEngRGBA{255, 255, 255, 0}));
    EXPECT_FALSE(passes.hasEffect) << "context alpha 0";
    fonts.effect = nullptr;
    ASSERT_TRUE(Build());
    EXPECT_FALSE(passes.hasEffect) << "no effect font";

    iface.mbLocalisationDebug = true;
    ASSERT_TRUE(Build());
    EXPECT_EQ(passes.main.colour, 0x8000FF00u);
    text->Format |= 0x100;
    ASSERT_TRUE(Build());
    EXPECT_EQ(passes.main.colour, 0x800080FFu);

    text->string = u"";
    EXPECT_FALSE(Build()) << "empty text";
    text->string = u"AA";
    fonts.main = nullptr;
    EXPECT_FALSE(Build()) << "no font";
}

// Styles in scope, the node's own then its parents', at most 64: the 65th is not found. Pair 0 is the
// style's colour and gradient, pair 1 its effect colour twice; styles are looked up only with bit 0x200.
TEST_F(StringTest, StylesInScopeUpToSixtyFour) {
    std::vector<FEStyle*> outer{Style("Outer", 0xFF0000FFu)};
    FEngStyleNode parent{nullptr, outer.data(), outer.data() + outer.size()};
    std::vector<FEStyle*> inner;
    for (int i = 1; i <= 64; ++i) {
        inner.push_back(Style(("S" + std::to_string(i)).c_str(), 0xFF00FF00u));
    }
    styles = FEngStyleNode{&parent, inner.data(), inner.data() + inner.size()};
    ASSERT_TRUE(Build());
    EXPECT_EQ(FEngStyleDetail::FindStyleEffect0(passes.main.findStyleContext, u"S1"), nullptr) << "styles off";

    text->Format = 0x200;
    ASSERT_TRUE(Build());
    EXPECT_TRUE(passes.main.bGradient);
    void* context = passes.main.findStyleContext;
    const Morwel::RFW::FontStyle* s64 = FEngStyleDetail::FindStyleEffect0(context, u"s64");
    ASSERT_NE(s64, nullptr);
    EXPECT_EQ(s64->colour, 0x8000FF00u);
    EXPECT_EQ(s64->gradient, 0x80FF00FFu);
    EXPECT_EQ(FEngStyleDetail::FindStyleEffect0(context, u"Outer"), nullptr) << "the 65th style in scope";
    const Morwel::RFW::FontStyle* effectPair = FEngStyleDetail::FindStyleEffect1(context, u"S1");
    ASSERT_NE(effectPair, nullptr);
    EXPECT_EQ(effectPair->colour, 0x80000000u);
    EXPECT_EQ(effectPair->gradient, 0x80000000u);

    inner.pop_back();
    styles.last = inner.data() + inner.size();
    ASSERT_TRUE(Build());
    EXPECT_NE(FEngStyleDetail::FindStyleEffect0(passes.main.findStyleContext, u"OUTER"), nullptr) << "the parent's";
    EXPECT_EQ(FEngStyleDetail::FindStyleEffect0(passes.main.findStyleContext, u"Missing"), nullptr);
}

// [SECTION] Effects

// An effect follows its object: its locator is placed at the object's transform in the context, at the
// render clock, and marked placed.
TEST(FEngEffectDrawing, EffectLocatorFollowsItsObject) {
    InitFEngMemoryPool(Morwel::GlobalAllocator::GetSingleton());
    {
        FEObject object;
        object.Type = FE_Effect;
        object.AllocateData(object.GetDataSize());
        object.GetObjData()->Size = {1.0f, 1.0f, 1.0f};
        object.GetObjData()->Rot = {0.0f, 0.0f, 0.0f, 1.0f};
        object.GetObjData()->Pos = {10.0f, 20.0f, 0.0f};
        Testing::EffectsRuntime effects(Morwel::GlobalAllocator::GetSingleton());
        ASSERT_TRUE(effects.ok);
        FEngEffectHandle* handle = cFEInterfacePlatform::RegisterEffect("Sparkle.bef");
        ASSERT_NE(handle, nullptr);
        effects.Load(handle->effect);
        ASSERT_NE(handle->effect.mpLocator, nullptr);
        object.Handle = reinterpret_cast<std::uintptr_t>(handle);
        cMatrix context;
        context.BuildTranslation(cVector(5.0f, 0.0f, 0.0f));
        Morwel::Clocks::m_GameRenderClock[1] = cTime(777);
        FEInterface iface;
        iface.RenderEffect(&object, context, kWhite);
        EXPECT_NE(handle->effect.mFlags & cBrisaInstance::kFlagLocatorPlaced, 0u);
        EXPECT_FLOAT_EQ(handle->effect.mpLocator->mCachePos[0].x, 15.0f);
        EXPECT_FLOAT_EQ(handle->effect.mpLocator->mCachePos[0].y, 20.0f);
        EXPECT_EQ(handle->effect.mpLocator->mCacheTime[0], cTime(777));
        EXPECT_TRUE(handle->effect.GetIsOn()) << "stepped where it is drawn: the wanted effect's trigger goes on";
        cFEInterfacePlatform::UnregisterEffect(*handle);
        object.Handle = 0;
    }
    CloseFEngMemoryPool();
}

// [SECTION] Models

// A model is drawn only with a view and once its model file has loaded and been prepared (drawing it is
// read back from a frame in the render-context tests).
TEST(FEngModelDrawing, NothingIsDrawnWithoutAViewOrTheModelsFile) {
    InitFEngMemoryPool(Morwel::GlobalAllocator::GetSingleton());
    {
    FEngTesting::ModelInstancePool pool;
        FEInterface iface;
        FEModel object;
        object.AllocateData(object.GetDataSize());
        object.GetObjData()->Size = {2.0f, 2.0f, 2.0f};
        object.GetObjData()->Rot = {0.0f, 0.0f, 0.0f, 1.0f};
        FEngModelHandle* handle = cFEInterfacePlatform::RegisterModel("Ship.mdl");
        ASSERT_NE(handle, nullptr);
        object.Handle = reinterpret_cast<std::uintptr_t>(handle);
        cMatrix context;
        context.BuildIdentity();
        iface.RenderModel(&object, context, kWhite);
        sRenderView view{};
        view.mRenderMat.BuildIdentity();
        iface.mpView = &view;
        const s32 lightSearches = handle->model->mLightUpdateCounter;
        iface.RenderModel(&object, context, kWhite);
        EXPECT_FALSE(handle->model->IsRenderReady());
        EXPECT_EQ(handle->model->mLightUpdateCounter, lightSearches) << "not lit: not drawn";
        cFEInterfacePlatform::UnregisterModel(*handle);
        object.Handle = 0;
    }
    CloseFEngMemoryPool();
}

}  // namespace

// Movies over the UI take the movie entry's group and layer: the front-end group, layer 3, drawn whatever
// the depth.
TEST(FEMaterialInfoTest, MovieEntryDrawsOnItsOwnLayerOfTheFrontEndGroup) {
    const FEMaterialInfo& movie = g_FEMaterialInfoArray[kFEMaterialMovie];
    EXPECT_STREQ(movie.group, LayerManager::GROUP_DEFAULT_FE);
    EXPECT_STREQ(movie.group, "FE");
    EXPECT_EQ(movie.layer, 3);
    EXPECT_EQ(movie.ztestmode, kFEZTestAlways);
}
