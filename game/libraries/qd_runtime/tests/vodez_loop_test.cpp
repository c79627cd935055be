// The render data channel in the booted program: a camera record written at logic steps through the real
// loop is read back at each frame's render time, blended between the two steps around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ModuleSystem/cModuleManager.h"
#include "Types/RenderFrameWorkTypes.h"
#include "Vodez/Vodez.h"
#include "Vodez/VodezModule.h"
#include "shell_loop_fixture.h"

namespace {

// Writes a camera record at every logic step whose x position is the step's time in ticks, and reads the
// record back at every frame's render time.
class CameraProbe final : public iModule {
public:
    struct Frame {
        s32 renderTime;
        s32 older;  // the last two logic steps written before the frame
        s32 newer;
        bool read;
        sCameraUpdate record;
    };

    const char* GetpModuleName() const override { return "VodezLoopProbe"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return MODULE_DONE; }
    int SimUpdate(const cTime& time) override {
        if (writer == nullptr) {
            writer = VODEZ::WriterCreate(nullptr, "RFW_Cameras", "Camera15", "sCameraUpdate", time, 96, 1, 0);
            reader = VODEZ::ReaderCreate(nullptr, "RFW_Cameras", "Camera15", "sCameraUpdate", time, 96);
        }
        if (!steps.empty() && steps.back() == time.mTicks) {
            return MODULE_DONE;
        }
        sCameraUpdate record{};
        record.Pos = cVector(static_cast<float>(time.mTicks), 1.0f, 2.0f);
        record.FovV = 60.0f;
        record.Index = static_cast<u32>(steps.size());
        VODEZ::WriterUpdate(writer, &record, time);
        steps.push_back(time.mTicks);
        return MODULE_DONE;
    }
    int RenderUpdate(sRenderScene&, const cTime& time) override {
        if (steps.size() < 2) {
            return MODULE_DONE;
        }
        Frame frame{time.mTicks, steps[steps.size() - 2], steps.back(), false, {}};
        frame.read = VODEZ::ReaderUpdate(reader, &frame.record, time);
        frames.push_back(frame);
        return MODULE_DONE;
    }
    void Release() {
        VODEZ::ReaderDestroy(reader, cTime(0));
        VODEZ::WriterDestroy(writer, cTime(0));
        reader = nullptr;
        writer = nullptr;
    }

    cVodezWriter* writer = nullptr;
    cVodezReader* reader = nullptr;
    std::vector<s32> steps;
    std::vector<Frame> frames;
};

using VodezLoopTest = ShellLoop::ShellLoopTest;

TEST_F(VodezLoopTest, ACameraWrittenAtLogicStepsIsReadBlendedAtRenderTime) {
    // The channel's module takes part in this boot as the program's static module does at start-up.
    gVodezModule.ResetForTests();
    cModuleManager::GetMe()->Register(&gVodezModule);
    CameraProbe probe;
    Boot();
    ASSERT_NE(VODEZ::mpRoot, nullptr) << "the channel was set up by the module's PreInit";
    ASSERT_NE(cModuleManager::GetMe()->FindByName("VodezModule"), nullptr);

    for (int i = 0; i < 40; ++i) {
        StepShell();
    }
    ASSERT_GE(probe.steps.size(), 3u) << "logic steps wrote the camera";
    int between = 0;
    for (const CameraProbe::Frame& frame : probe.frames) {
        ASSERT_TRUE(frame.read) << "render time " << frame.renderTime;
        if (frame.renderTime <= frame.older || frame.renderTime >= frame.newer) {
            continue;
        }
        ++between;
        const float f = static_cast<float>(frame.renderTime - frame.older) / static_cast<float>(frame.newer - frame.older);
        const float older = static_cast<float>(frame.older);
        const float newer = static_cast<float>(frame.newer);
        EXPECT_FLOAT_EQ(frame.record.Pos.x, older + f * (newer - older)) << "render time " << frame.renderTime;
        EXPECT_FLOAT_EQ(frame.record.Pos.y, 1.0f);
        EXPECT_EQ(frame.record.FovV, 60.0f);
        EXPECT_EQ(frame.record.Index + 1, static_cast<u32>(std::find(probe.steps.begin(), probe.steps.end(),
                                                                     frame.newer) - probe.steps.begin()))
            << "the index of the older record";
    }
    EXPECT_GT(between, 0) << "some frame fell between two logic steps";
    probe.Release();
}

}  // namespace
