// Placed models, props and skins from a disc folder, drawn by the booted program's loop: an instance of a
// world model, a prop placed by its render data channel and a skinned model posed by its "BONES" pose;
// with the GPU's pixels on, one frame of them is compared with its golden picture.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Gropers/cGroperModule.h"
#include "ModuleSystem/cModuleManager.h"
#include "Models/cModelInstance.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelPropManager.h"
#include "Models/cModelSkinManager.h"
#include "Rill/RillAssetManager.h"
#include "SAS/SAS.h"
#include "Slots/GlobalSlotManager.h"
#include "Vodez/Vodez.h"
#include "Vodez/VodezModule.h"
#include "cCamera.h"
#include "cFogMapRender.h"
#include "cLights.h"
#include "cRenderFrameWork.h"
#include "framework/mainloop/MainLoop.h"
#include "framework/toolkits/time/Clocks.h"
#include "NGC/Scene.h"
#include "platform/gx_device.h"
#include "platform/vi.h"
#include "shell_loop_fixture.h"
#include "testing/asset_file_writer.h"
#include "testing/disc_folder.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"
#include "testing/golden.h"
#include "testing/model_file_writer.h"
#include "testing/test_disc.h"

namespace {

// Both unlit, so that their vertex colours show.
constexpr const char* kRock = "LoopRock";    // a world model (type 1), placed as an instance
constexpr const char* kCrate = "LoopCrate";  // a prop model (type 3), placed by its channel
constexpr u32 kRockColour = 0xC08040FFu;
constexpr u32 kCrateColour = 0x40C080FFu;

// The translation of a matrix as the frame stores it (rows of the transpose, big-endian, the third negated).
std::array<float, 3> StoredTranslation(const u64* stored) {
    const auto* bytes = reinterpret_cast<const u8*>(stored);
    std::array<float, 3> out{};
    for (u32 row = 0; row < 3; ++row) {
        const u8* p = bytes + 16 * row + 12;
        out[row] = std::bit_cast<float>(static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 |
                                        static_cast<u32>(p[2]) << 8 | p[3]);
    }
    return out;
}

// Keeps, in each view after the model managers have drawn, how many draws of each model the frame holds,
// the translation of the crate's last draw, and whether each skin draw has a palette in frame memory.
class ModelDrawProbe final : public iModule {
public:
    const char* GetpModuleName() const override { return "ModelLoopProbe"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return MODULE_DONE; }
    int Render(sRenderView&, const cTime&) override {
        if (!CheckPrerequisite("ModelInstanceManager") || !CheckPrerequisite("ModelSkinManager")) {
            return MODULE_MOVE_TO_END;
        }
        for (const Testing::Submission& s : Testing::FrameSubmissions()) {
            if (s.draws.empty() || s.draws[0].vertices.empty()) {
                continue;
            }
            const u32 colour = s.draws[0].vertices[0].colour[0];
            if (colour == kRockColour) {
                ++rocks;
            } else if (colour == kCrateColour) {
                ++crates;
                crateAt = StoredTranslation(s.record.matref1);
            } else if (colour == Testing::TestDisc::kSkinnedModelColour) {
                ++skins;
                const auto palette = reinterpret_cast<std::uintptr_t>(s.record.matref3);
                palettes += palette != 0 && palette % 32 == 0 ? 1 : 0;
            }
        }
        return MODULE_DONE;
    }
    u32 rocks = 0;
    u32 crates = 0;
    u32 skins = 0;
    u32 palettes = 0;
    std::array<float, 3> crateAt{};
};

cMatrix Placed(float scale, const cVector& at) {
    cMatrix m;
    m.BuildScale(scale);
    m.SetTrans(at);
    return m;
}

// The booted program with the model modules, a camera 30 units behind the origin looking along +z (90
// degrees high) and one grey ambient light (the skin is lit); the disc folder holds a stream of the two
// models and the test disc's skinned model.
class ModelLoopTest : public ShellLoop::ShellLoopTest {
protected:
    void BootWithModels() {
        gVodezModule.ResetForTests();
        cModuleManager::GetMe()->Register(&gVodezModule);
        CallAgainAtBoot({&gGroperModule, &cLights::Singleton, &cFogMapRender::mSingleton});
        cModuleManager::GetMe()->Register(&gGroperModule);
        cModuleManager::GetMe()->Register(&cLights::Singleton);
        cModuleManager::GetMe()->Register(&cFogMapRender::mSingleton);
        Boot();
        cModuleManager::GetMe()->Register(&probe);
        ASSERT_TRUE(StartStreaming({{SAS::SlotGroupId("SSGFrontEnd"), 950, 0x10000, 1, 0, 0}}));
        Testing::AssetFileWriter asset;
        std::vector<Testing::TestDiscAsset> files = Testing::TestDisc::SkinnedModels();
        for (const auto& [name, type, colour] : {std::tuple{kRock, 1u, kRockColour}, std::tuple{kCrate, 3u, kCrateColour}}) {
            Testing::ModelFileDesc desc = Testing::OneQuadModel(Testing::TestDisc::kSkinnedModelTexture, colour);
            desc.type = type;
            desc.materials[0].blendMode = 1;
            // Wound to face a camera looking along +z: drawn with back faces culled.
            desc.groups[0].lods[0].prims[0].block = Testing::ModelQuadBlock(1.0f, -1.0f, -1.0f, 1.0f, 0.0f, colour);
            files.push_back({std::string(name) + ".rpm", "Zeph3", Testing::ModelFileWriter::Build(desc)});
        }
        for (const Testing::TestDiscAsset& file : files) {
            asset.Group(file.typeName, file.typeName == "Zeph3" ? 32 : 16).Asset(file.fileName, file.typeName, file.bytes);
        }
        const std::vector<u8> packed = asset.BuildPacked();
        disc.Write("FrontEnd/Models.rpk", std::string(packed.begin(), packed.end()));

        sCameraUpdate look = cRenderFrameWork::DefaultCameraRecord();
        look.Pos = cVector(0.0f, 0.0f, -30.0f, 1.0f);
        look.FovV = 90.0f;
        camera = CameraMan::CameraCreate();
        CameraMan::CameraUpdate(camera, &look, cTime(0), true);
        CameraMan::CameraSelect(camera, 0, cTime(0));
        cLightSettings& world = cLights::Singleton.world_lights;
        ambient = world.CreateLight();
        world.SetAmbientLight(ambient, cVector(0.5f, 0.5f, 0.5f, 0.0f));
        world.GetLight(ambient)->lightset = cLight::LIGHTSET_ALL;
        world.GetLight(ambient)->localmask_type = LOCALMASK_OFF;
        cLights::Singleton.SetChanged(true);
    }

    static const u32* NameHash(const char* model, std::array<u32, 4>& words) {
        cRillFileIdentifier id;
        id.SetFileName((std::string(model) + ".rpm").c_str(), "Zeph3");
        words = {id.mNameHash, 0, 0, 0};
        return words.data();
    }

    // A skin of the disc's skinned model on the pose "SkinHero"/"POSE", its "ROOT" a square of 5 units
    // around the origin.
    void MakeSkin() {
        skin = cModelSkinManager::Create(reinterpret_cast<const ResourceIdentifier*>(NameHash(Testing::TestDisc::kSkinnedModel, skinId)), 0);
        ASSERT_NE(skin, nullptr);
        const char* bones[] = {"ROOT"};
        pose = VODEZ::WriterCreate(nullptr, "SkinHero", "POSE", "cSkinBones", cTime(0), 0, 1, 1);
        ASSERT_NE(pose, nullptr);
        VODEZ::WriterDefineArray(pose, "BONES", 1, "cMatrix", bones);
        auto posed = std::make_unique<cSkinBones>();
        std::memset(posed.get(), 0, sizeof(cSkinBones));
        posed->mCount = 1;
        posed->mOrigin.BuildIdentity();
        posed->mBones[0].BuildScale(5.0f);
        cMatrix turned;
        turned.BuildRotateY(3.1415927f);
        posed->mBones[0] = turned * posed->mBones[0];
        VODEZ::WriterUpdateForTeleport(pose, posed.get(), cTime(0));
        cModelSkinManager::SetNode(skin, "SkinHero", "POSE", "BLENDS", cTime(0));
    }

    // The stream loaded into the front end's slot, then steps of 40 ms until `done`, at most 1,000.
    void LoadAndStepUntil(const std::function<bool()>& done) {
        SAS::Slot* slot = SAS::GlobalSlotManager::GetSlotFromGroup(
            SAS::GlobalSlotManager::It().GetSlotGroup(SAS::SlotGroupId("SSGFrontEnd"), SAS::eSST_NORMAL), 0);
        ASSERT_NE(slot, nullptr);
        ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "frontend\\models.str", nullptr, nullptr));
        StepUntil([&] { return slot->GetState() == SAS::ssReady && done(); });
        ASSERT_EQ(slot->GetState(), SAS::ssReady);
    }
    void StepUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            clock.AdvanceMilliseconds(40);
            KVS::MainLoop::Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The rock at (-14, 0, 0) and the crate's channel at (14, 0, 0), both 4 times their 2-unit quad, and the
    // skin, each made before its file arrives.
    void MakeModels() {
        instance = cModelInstanceManager::Create(NameHash(kRock, rockId), 0, eUNATTACHED, nullptr, false);
        ASSERT_NE(instance, nullptr);
        cModelInstanceManager::SetLocator(instance, Placed(4.0f, cVector(-14.0f, 0.0f, 0.0f)));
        prop = cModelPropManager::Create(NameHash(kCrate, crateId), eUNATTACHED);
        ASSERT_NE(prop, nullptr);
        place = VODEZ::WriterCreate(nullptr, kCrate, "PLACE", "cMatrix", cTime(0), 0, 1, 0);
        ASSERT_NE(place, nullptr);
        const cMatrix first = Placed(4.0f, cVector(14.0f, 0.0f, 0.0f));
        VODEZ::WriterUpdateForTeleport(place, &first, cTime(0));
        cModelPropManager::SetLocator(prop, kCrate, "PLACE", cTime(0));
        ASSERT_NO_FATAL_FAILURE(MakeSkin());
    }
    // The crate's channel moved to (14, 6, 10) at the game's time, then steps until ten more frames have
    // drawn it.
    void MoveCrate() {
        const u32 timeline = static_cast<u32>(cModelPropManager::GetModelInstance(prop)->mTimeline) & 1u;
        const cMatrix moved = Placed(4.0f, cVector(14.0f, 6.0f, 10.0f));
        VODEZ::WriterUpdateForTeleport(place, &moved, Morwel::Clocks::m_GameClock[timeline]);
        const u32 before = probe.crates;
        StepUntil([&] { return probe.crates > before + 10; });
    }

    void TearDown() override {
        cModuleManager::GetMe()->UnRegister(&probe);
        if (ambient != cLight::kNone) cLights::Singleton.world_lights.DestroyLight(ambient);
        cModelPropManager::Destroy(prop);
        cModelInstanceManager::Destroy(instance);
        cModelSkinManager::Destroy(skin);
        VODEZ::WriterDestroy(pose, cTime(0));
        VODEZ::WriterDestroy(place, cTime(0));
        if (camera != 0) CameraMan::CameraDestroy(camera);
        StopStreaming();
        ShellLoopTest::TearDown();
    }

    Testing::DiscFolder disc;
    ModelDrawProbe probe;
    u16 camera = 0;
    u32 ambient = cLight::kNone;
    std::array<u32, 4> skinId{};
    std::array<u32, 4> rockId{};
    std::array<u32, 4> crateId{};
    cModelSkin* skin = nullptr;
    cVodezWriter* pose = nullptr;
    cModelInstance* instance = nullptr;
    cModelProp* prop = nullptr;
    cVodezWriter* place = nullptr;
};

// End to end: the three models streamed into the booted program, each made before its file arrives. The
// instance stands where it was put; the prop where its channel puts it, and when the channel moves it the
// draw's matrix follows; the skin's quad is drawn with its palette.
TEST_F(ModelLoopTest, AnInstanceAPropAndASkinAreDrawnInTheLoopsFrames) {
    ASSERT_NO_FATAL_FAILURE(BootWithModels());
    ASSERT_NO_FATAL_FAILURE(MakeModels());
    ASSERT_NO_FATAL_FAILURE(LoadAndStepUntil([&] { return probe.rocks > 0 && probe.crates > 0 && probe.skins > 0; }));
    ASSERT_NE(cModelSkinManager::GetpModel(skin), nullptr) << "the skin took the streamed file";
    EXPECT_EQ(cModelSkinManager::GetNumBones(skin), 1u);
    EXPECT_GT(probe.rocks, 0u) << "the instance's quad reached the frame";
    EXPECT_GT(probe.skins, 0u) << "the skin's quad reached the frame";
    EXPECT_EQ(probe.palettes, probe.skins) << "each draw of the skin with its palette";
    ASSERT_GT(probe.crates, 0u) << "the prop's quad reached the frame";
    // The camera's view moves the world 30 along z and takes its x against the camera's side: the crate
    // at (14, 0, 0) is drawn at (-14, 0, 30), whose z the frame stores negated.
    EXPECT_FLOAT_EQ(probe.crateAt[0], -14.0f);
    EXPECT_FLOAT_EQ(probe.crateAt[1], 0.0f);
    EXPECT_FLOAT_EQ(probe.crateAt[2], -30.0f);

    // The channel moves the crate up 6 and away 10: within a few steps its draws follow.
    MoveCrate();
    EXPECT_FLOAT_EQ(probe.crateAt[0], -14.0f);
    EXPECT_FLOAT_EQ(probe.crateAt[1], 6.0f);
    EXPECT_FLOAT_EQ(probe.crateAt[2], -40.0f);
}

class ModelLoopGolden : public ModelLoopTest {
protected:
    ModelLoopGolden() { Platform::GxDeviceEnable(true); }
    ~ModelLoopGolden() override { Platform::GxDeviceEnable(false); }
};

// The loop's picture once the three have streamed in and the crate's channel has moved it: the rock on
// the right (the view takes x against the camera's side), the skin's square in the middle, the crate up
// and to the left, smaller for being further away. The camera's 90 degrees span the 640 columns (x / z
// from -1 to 1) and, at 4:3, y / z from 0.75 to -0.75 the 448 lines: a point (x, y, z) of the view shows
// at (320 + 320 x / z, 224 - 298.7 y / z). The crate lies wholly in the upper left quarter, which the
// frame draws as its first tile. The quads have no texture coordinates: they take the image's white
// corner texel, so the rock and the crate show their vertex colours doubled and the skin its light, the
// ambient 0.5 (64 of 0x80) doubled.
TEST_F(ModelLoopGolden, OneFrameOfAnInstanceAPropMovedByItsChannelAndASkin) {
    ASSERT_NO_FATAL_FAILURE(BootWithModels());
    VISetBlack(FALSE);  // as the program does once start-up has ended
    VIFlush();
    ASSERT_NO_FATAL_FAILURE(MakeModels());
    ASSERT_NO_FATAL_FAILURE(LoadAndStepUntil([&] { return probe.rocks > 0 && probe.crates > 0 && probe.skins > 0; }));
    MoveCrate();
    ASSERT_FLOAT_EQ(probe.crateAt[2], -40.0f);
    Scene::WaitRender(true);
    const Testing::Picture picture = Testing::FrameHarness::Shown();
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    Testing::ExpectGolden("model_loop_instance_prop_skin", picture.width, picture.height, picture.Rgba());

    // The display copy goes through the video format: a channel may be a few steps off.
    struct Expected {
        u32 x, y, rgb;
        const char* what;
    };
    for (const Expected& e : {
             Expected{469, 224, 0xFFFF80u, "the rock at (14, 0, 30)"},
             Expected{469 - 38, 224 + 36, 0xFFFF80u, "inside the rock's corner (42.7 by 39.8 from its centre)"},
             Expected{469 + 47, 224, 0x000000u, "beside the rock"},
             Expected{320, 224, 0x808080u, "the skin at (0, 0, 30)"},
             Expected{320 + 50, 224 - 46, 0x808080u, "inside the skin's corner (53.3 by 49.8)"},
             Expected{208, 179, 0x80FFFFu, "the crate moved to (-14, 6, 40)"},
             Expected{208 - 29, 179 - 27, 0x80FFFFu, "inside the crate's corner (32 by 29.9)"},
             Expected{208 + 36, 179, 0x000000u, "beside the crate"},
             Expected{171, 250, 0x000000u, "where the crate stood before its channel moved it"},
             Expected{20, 420, 0x000000u, "the cleared frame"},
         }) {
        EXPECT_TRUE(picture.Near(e.x, e.y, e.rgb, 4)) << e.what << std::hex << ": " << picture.At(e.x, e.y);
    }
}

}  // namespace
