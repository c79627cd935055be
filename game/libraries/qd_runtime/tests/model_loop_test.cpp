// Placed models, props and skins from a disc folder, drawn by the booted program's loop: an instance of a
// world model, a prop placed by its render data channel and a skinned model posed by its "BONES" pose.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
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
#include "shell_loop_fixture.h"
#include "testing/asset_file_writer.h"
#include "testing/disc_folder.h"
#include "testing/frame_submissions.h"
#include "testing/model_file_writer.h"
#include "testing/test_disc.h"

namespace {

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
// degrees high) and one grey ambient light; the disc folder holds a stream of the two models and the test
// disc's skinned model.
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
            desc.flags = 1;  // lit
            desc.materials[0].blendMode = 1;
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
    const u32 timeline = static_cast<u32>(cModelPropManager::GetModelInstance(prop)->mTimeline) & 1u;
    const cMatrix moved = Placed(4.0f, cVector(14.0f, 6.0f, 10.0f));
    VODEZ::WriterUpdateForTeleport(place, &moved, Morwel::Clocks::m_GameClock[timeline]);
    const u32 before = probe.crates;
    StepUntil([&] { return probe.crates > before + 10; });
    EXPECT_FLOAT_EQ(probe.crateAt[0], -14.0f);
    EXPECT_FLOAT_EQ(probe.crateAt[1], 6.0f);
    EXPECT_FLOAT_EQ(probe.crateAt[2], -40.0f);
}

}  // namespace
