// A visibility level streamed from the disc folder into the booted program: each frame the visibility
// module finds the main view's camera cell and walks the portal ahead of the camera into the next cell;
// a damaged level is refused with its one line and the loop goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Slots/GlobalSlotManager.h"
#include "Visibility/Visibility.h"
#include "cRenderFrameWork.h"
#include "ModuleSystem/cModuleManager.h"
#include "ShadowRender.h"
#include "shell_loop_fixture.h"
#include "testing/asset_file_writer.h"
#include "testing/disc_folder.h"
#include "testing/level_writer.h"

namespace ShellLoop {
namespace {

// Two cells along the camera's view: the camera's own (20 across, centred on it) and the one behind a
// portal 5 ahead; a third joined to nothing.
std::vector<u8> LevelAround(const cCamera& cam, bool damaged) {
    Testing::LevelWriter level;
    // The level is laid out from the live camera rather than from fixed places, so the first cell
    // holds the camera wherever the booted program has put it.
    const cVector p = cam.mPos;
    const cVector ahead = p + cam.mDir * 5.0f;
    const auto box = [&](const cVector& c, float h, const char* name) {
        return level.AddCell(name, c.x - h, c.y - h, c.z - h, c.x + h, c.y + h, c.z + h);
    };
    // With half-sizes of 4.99 and a view along an axis, this cell ends 4.99 ahead and the next
    // begins at 10 - 4.99 = 5.01. The two never overlap, so the camera's cell is unambiguous and
    // the portal at 5 lies in the gap.
    const int here = box(p, 4.99f, "here");
    const int there = box(p + cam.mDir * 10.0f, 4.99f, "there");
    box(p + cam.mDir * -100.0f, 1.0f, "away");
    const cVector s = cam.mSide * 0.5f;
    const cVector u = cam.mUp * 0.5f;
    const auto point = [](const cVector& v) { return Testing::LevelWriter::Point{v.x, v.y, v.z}; };
    // The corners run round the rim of the opening, not across it, so that they form a proper
    // quadrilateral.
    level.AddPortal(here, there, {point(ahead - s - u), point(ahead + s - u), point(ahead + s + u), point(ahead - s + u)});
    // The literal 2 is the "away" cell, whose returned index was not kept, so the three cells must
    // be added in this order.
    level.AddZone("room", {here, there, 2});
    std::vector<u8> bytes = level.Build("loop");
    if (damaged) {
        const Testing::LevelWriter::Field& vertices = *std::find_if(level.Fields().begin(), level.Fields().end(), [](const auto& f) {
            return f.what == "portal 0 vertices";
        });
        bytes[vertices.offset] = 0x7F;  // far past the block
    }
    return bytes;
}

TEST_F(ShellLoopTest, LevelStreamedFromTheDiscIsWalkedEveryFrame) {
    Testing::DiscFolder disc;
    // The modules take part in this boot as the program's static modules do at start-up.
    CallAgainAtBoot({&Visibility::VisibilityModule::msSingleton, &ShadowRender::mSingleton});
    cModuleManager::GetMe()->Register(&Visibility::VisibilityModule::msSingleton);
    cModuleManager::GetMe()->Register(&ShadowRender::mSingleton);
    Boot();
    ASSERT_TRUE(StartStreaming({{SAS::SlotGroupId("SSGLevel"), 950, 0x10000, 1, 0, 0}}));
    for (int i = 0; i < 3; ++i) {
        StepShell();
    }
    cRenderFrameWork* frames = cRenderFrameWork::GetMe();
    ASSERT_GE(frames->mRenderScene.mViewCount, 1u);
    const sRenderView& main = frames->mRenderScene.mViews[0];
    ASSERT_NE(main.mViewType & 1, 0) << "the main viewport's view is a full one";
    // A copy, because the scene's views belong to the running loop while both levels below are
    // built from this one camera. The checks rely on the camera staying where it was.
    const cCamera cam = main.mCam;

    // The damaged level goes first, so the sound one also shows that a refusal leaves the module
    // and the slot fit for another load.
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        Testing::AssetFileWriter stream;
        stream.Group("ZDFR").Asset("loop.zdf", "ZDFR", LevelAround(cam, damaged));
        const std::vector<u8> packed = stream.BuildPacked();
        const std::string name = damaged ? "broken" : "loop";
        disc.Write(name + ".rpk", std::string(packed.begin(), packed.end()));
        SAS::Slot* slot = SAS::GlobalSlotManager::GetSlotFromGroup(
            SAS::GlobalSlotManager::It().GetSlotGroup(SAS::SlotGroupId("SSGLevel"), SAS::eSST_NORMAL), 0);
        ASSERT_NE(slot, nullptr);
        // Capturing starts before the load and afresh for each pass, so the one warning can't be
        // missed or counted twice.
        Morwel::PlatformTraceCapture trace;
        ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), (name + ".str").c_str(), nullptr, nullptr));
        // A refused level may not bring its slot to ready, so the warning ends the wait too, but
        // in the damaged pass only.
        ASSERT_TRUE(PollShellUntil([&] { return slot->GetState() == SAS::ssReady ||
                                                (damaged && trace.Contains("Visibility::Level::Load - WARNING")); }));
        // Both counters are read after the load, so the differences below cover the same five
        // shell steps.
        const u32 framesBefore = frames->mFramesRun;
        const u32 shadowFramesBefore = ShadowRender::mSingleton.frames_begun;
        for (int i = 0; i < 5; ++i) {
            StepShell();
        }
        EXPECT_GT(frames->mFramesRun, framesBefore) << "the loop goes on";
        if (damaged) {
            u32 lines = 0;
            // Counts every line that names the loader, whatever its wording, so a second message
            // from it fails the test.
            for (const std::string& line : trace.Lines()) lines += line.find("Visibility::Level::Load") != std::string::npos ? 1 : 0;
            EXPECT_EQ(lines, 1u) << trace.Text();
            EXPECT_EQ(Visibility::VisibilityModule::msSingleton.mLevel, nullptr);
            EXPECT_TRUE(Visibility::CVisibilityCull::mvisiblecells.IsEmpty());
            SAS::SlotUnload(slot->GetSlotId());
            // The slot must be empty again before the next pass loads into the same slot 0.
            PollShellUntil([&] { return slot->GetState() == SAS::ssEmpty; });
            continue;
        }
        ASSERT_NE(Visibility::VisibilityModule::msSingleton.mLevel, nullptr);
        EXPECT_EQ(Visibility::VisibilityModule::lInitialCellIndex, 0u) << "the camera's cell";
        Visibility::CellMask seen;
        seen.Set(0);
        seen.Set(1);
        // Equality also proves that cell 2 is left out: it shares the zone but no portal leads to
        // it.
        EXPECT_EQ(Visibility::CVisibilityCull::mvisiblecells, seen) << "its own cell and the one through the portal";
        EXPECT_EQ(ShadowRender::mSingleton.frames_begun - shadowFramesBefore, frames->mFramesRun - framesBefore)
            << "the shadow module begins every frame";
        SAS::SlotUnload(slot->GetSlotId());
        PollShellUntil([&] { return slot->GetState() == SAS::ssEmpty; });
    }
    StopStreaming();
}

}  // namespace
}  // namespace ShellLoop
