// A skinned model from a disc folder, bound to a pose on the render data channel, drawn by the booted
// program's loop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Gropers/cGroperModule.h"
#include "ModuleSystem/cModuleManager.h"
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
#include "shell_loop_fixture.h"
#include "testing/asset_file_writer.h"
#include "testing/disc_folder.h"
#include "testing/frame_submissions.h"
#include "testing/test_disc.h"

namespace {

using SkinLoopTest = ShellLoop::ShellLoopTest;

// Keeps, in each view the skin manager has drawn, the draws of the disc's skinned model: its colour, with
// a palette in the frame's memory.
class SkinDrawProbe final : public iModule {
public:
    const char* GetpModuleName() const override { return "SkinDrawProbe"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return MODULE_DONE; }
    int Render(sRenderView&, const cTime&) override {
        if (!CheckPrerequisite("ModelSkinManager")) {
            return MODULE_MOVE_TO_END;
        }
        for (const Testing::Submission& s : Testing::FrameSubmissions()) {
            if (s.draws.empty() || s.draws[0].vertices.empty() ||
                s.draws[0].vertices[0].colour[0] != Testing::TestDisc::kSkinnedModelColour) {
                continue;
            }
            ++drawn;
            const auto palette = reinterpret_cast<std::uintptr_t>(s.record.matref3);
            palettes += palette != 0 && palette % 32 == 0 ? 1 : 0;
        }
        return MODULE_DONE;
    }
    u32 drawn = 0;
    u32 palettes = 0;
};

// End to end: the disc's skinned model streamed into the booted program, a skin of it made by the skin
// manager before the file arrives and bound to a pose written on the render data channel with its
// "BONES" names; with a camera on it, the loop's frames draw the skin's quad with its palette.
TEST_F(SkinLoopTest, AStreamedSkinPosedByItsChannelIsDrawnInTheLoopsFrames) {
    Testing::DiscFolder disc;
    SkinDrawProbe probe;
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
    for (const Testing::TestDiscAsset& file : Testing::TestDisc::SkinnedModels()) {
        asset.Group(file.typeName, file.typeName == "Zeph3" ? 32 : 16).Asset(file.fileName, file.typeName, file.bytes);
    }
    const std::vector<u8> packed = asset.BuildPacked();
    disc.Write("FrontEnd/Skins.rpk", std::string(packed.begin(), packed.end()));

    const std::string file = std::string(Testing::TestDisc::kSkinnedModel) + ".rpm";
    cRillFileIdentifier id;
    id.SetFileName(file.c_str(), "Zeph3");
    const u32 words[4] = {id.mNameHash, 0, 0, 0};
    cModelSkin* skin = cModelSkinManager::Create(reinterpret_cast<const ResourceIdentifier*>(words), 0);
    ASSERT_NE(skin, nullptr);

    // The pose: "ROOT" a square of 5 units around the origin, 30 units in front of the camera.
    const char* bones[] = {"ROOT"};
    cVodezWriter* pose = VODEZ::WriterCreate(nullptr, "SkinHero", "POSE", "cSkinBones", cTime(0), 0, 1, 1);
    ASSERT_NE(pose, nullptr);
    VODEZ::WriterDefineArray(pose, "BONES", 1, "cMatrix", bones);
    auto posed = std::make_unique<cSkinBones>();
    std::memset(posed.get(), 0, sizeof(cSkinBones));
    posed->mCount = 1;
    posed->mOrigin.BuildIdentity();
    posed->mBones[0].BuildScale(5.0f);
    VODEZ::WriterUpdateForTeleport(pose, posed.get(), cTime(0));
    cModelSkinManager::SetNode(skin, "SkinHero", "POSE", "BLENDS", cTime(0));
    sCameraUpdate look = cRenderFrameWork::DefaultCameraRecord();
    look.Pos = cVector(0.0f, 0.0f, -30.0f, 1.0f);
    look.FovV = 90.0f;
    const u16 camera = CameraMan::CameraCreate();
    CameraMan::CameraUpdate(camera, &look, cTime(0), true);
    CameraMan::CameraSelect(camera, 0, cTime(0));

    SAS::Slot* slot = SAS::GlobalSlotManager::GetSlotFromGroup(
        SAS::GlobalSlotManager::It().GetSlotGroup(SAS::SlotGroupId("SSGFrontEnd"), SAS::eSST_NORMAL), 0);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "frontend\\skins.str", nullptr, nullptr));
    for (int i = 0; i < 1000 && (slot->GetState() != SAS::ssReady || probe.drawn == 0); ++i) {
        clock.AdvanceMilliseconds(40);
        KVS::MainLoop::Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(slot->GetState(), SAS::ssReady);
    ASSERT_NE(cModelSkinManager::GetpModel(skin), nullptr) << "the skin took the streamed file";
    EXPECT_EQ(cModelSkinManager::GetNumBones(skin), 1u);
    EXPECT_GT(probe.drawn, 0u) << "the skin's quad reached the frame";
    EXPECT_EQ(probe.palettes, probe.drawn) << "each draw of the skin with its palette";

    cModuleManager::GetMe()->UnRegister(&probe);
    CameraMan::CameraDestroy(camera);
    cModelSkinManager::Destroy(skin);
    VODEZ::WriterDestroy(pose, cTime(0));
    StopStreaming();
}

}  // namespace
