// Animated materials in the booted program: the boot-up stream's "GPR" and "GBS" files, streamed from the
// disc through the registered handlers, animate a material registered for the group's base texture; a
// state value written into the render data channel at a logic step switches the pass drawn in the next
// frames.
#include <gtest/gtest.h>

#include <vector>

#include "Common/ELFHASH.h"
#include "Gropers/GroperShower.h"
#include "Gropers/Gropers.h"
#include "Gropers/cGroperModule.h"
#include "ModuleSystem/cModuleManager.h"
#include "Vodez/Vodez.h"
#include "Vodez/VodezModule.h"
#include "shell_loop_fixture.h"
#include "testing/frame_submissions.h"
#include "testing/test_disc.h"

namespace {

// Stands in for the model renderer: writes the state at logic steps and draws the material every frame.
class GroperProbe final : public iModule {
public:
    struct Frame {
        s32 renderTime;
        s16 material;
        u32 flags;
    };

    const char* GetpModuleName() const override { return "GroperLoopProbe"; }
    int GetPriority() const override { return 1; }  // after the animated-material module's time
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return MODULE_DONE; }
    int SimUpdate(const cTime& time) override {
        if (writer == nullptr) {
            writer = VODEZ::WriterCreate(nullptr, "Bootup/Panel", "Glow", "U32", time, 4, 0, 0);
        }
        const u32 value = switchAt >= 0 && time.mTicks >= switchAt ? 1u : 0u;
        if (value == 1 && switchedAt < 0) {
            switchedAt = time.mTicks;
            switchedFrame = frames.size();
        }
        VODEZ::WriterUpdate(writer, &value, time);
        return MODULE_DONE;
    }
    int RenderUpdate(sRenderScene&, const cTime& time) override {
        if (index == 0) {
            return MODULE_DONE;
        }
        GROPERSHOWER::GroperShowerParams params;
        cMatrix at;
        at.BuildIdentity();
        params.mMatRef = Scene::Add_Matrix(at);
        GROPERSHOWER::Render(index, Testing::FrameQuad(1.0f, 0xFFFFFFFFu), params, 0.0f, 0.0f, 0);
        for (const Testing::Submission& s : Testing::FrameSubmissions()) {
            if (s.material == idle || s.material == lit) {
                frames.push_back({time.mTicks, s.material, s.record.flags});
            }
        }
        return MODULE_DONE;
    }
    void Release() {
        if (writer != nullptr) {
            VODEZ::WriterDestroy(writer, cTime(0));
        }
        writer = nullptr;
    }

    cVodezWriter* writer = nullptr;
    u16 index = 0;
    s16 idle = -1;
    s16 lit = -1;
    s32 switchAt = -1;
    s32 switchedAt = -1;
    std::size_t switchedFrame = 0;  // the first frame drawn after the step that wrote the new state
    std::vector<Frame> frames;
};

class GroperLoopTest : public ShellLoop::ShellLoopTest {
protected:
    void TearDown() override {
        StopStreaming();
        ShellLoopTest::TearDown();
    }
    Testing::DiscFolder disc;
};

TEST_F(GroperLoopTest, AChannelValueWrittenAtALogicStepSwitchesTheDrawnPass) {
    // The channel's and the animated-material modules take part in this boot as the program's static
    // modules do at start-up.
    gVodezModule.ResetForTests();
    cModuleManager::GetMe()->Register(&gVodezModule);
    CallAgainAtBoot({&gGroperModule});
    cModuleManager::GetMe()->Register(&gGroperModule);
    GroperProbe probe;
    ASSERT_NO_FATAL_FAILURE(BootShellWithGameStreams(disc, SessionSlots()));
    const u32 idleHash = ELFHASH::BuildHash(Testing::TestDisc::kBootGroperIdle, 0);
    const u32 litHash = ELFHASH::BuildHash(Testing::TestDisc::kBootGroperLit, 0);
    ASSERT_TRUE(PollShellUntil([&] {
        return GROPERS::GroperFind(idleHash) != nullptr && GROPERS::GroperFind(litHash) != nullptr && GROPERS::mpBindGroups != nullptr;
    })) << "the boot-up stream's animated materials loaded through their handlers";

    cVodezReader* id = VODEZ::ReaderCreate(nullptr, "Bootup/Panel", "Placement", "cMatrix", cTime(0), 64);
    probe.index = GROPERS::TextureRegister(Testing::TestDisc::kBootGroperTexture, "WORLD", 0, 0, 0, id, 0.0f, false, nullptr);
    ASSERT_NE(probe.index, 0);
    const cGroperInstance* instance = GROPERS::mMaterials[probe.index].mpGroperInstance;
    ASSERT_NE(instance, nullptr) << "the material found its bind group";
    probe.idle = static_cast<s16>(instance->mpControls[0].mppMaterialHandles[0][0]);
    probe.lit = static_cast<s16>(instance->mpControls[0].mppMaterialHandles[1][0]);
    for (int i = 0; i < 10; ++i) {
        StepShell();
    }
    ASSERT_FALSE(probe.frames.empty()) << "the material was drawn";
    probe.switchAt = Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline].mTicks + 300;
    for (int i = 0; i < 30; ++i) {
        StepShell();
    }
    ASSERT_GE(probe.switchedAt, 0);
    ASSERT_GT(probe.switchedFrame, 0u);
    ASSERT_GT(probe.frames.size(), probe.switchedFrame + 5);
    for (std::size_t i = 0; i < probe.frames.size(); ++i) {
        const GroperProbe::Frame& frame = probe.frames[i];
        if (i < probe.switchedFrame) {
            EXPECT_EQ(frame.material, probe.idle) << "frame " << i << " at render time " << frame.renderTime;
            EXPECT_EQ(frame.flags & 0x100u, 0u);
        } else {
            EXPECT_EQ(frame.material, probe.lit) << "frame " << i << " at render time " << frame.renderTime;
            EXPECT_NE(frame.flags & 0x100u, 0u) << "the lit pass scrolls through a texture matrix";
        }
    }
    GROPERS::TextureUnRegister(probe.index);
    VODEZ::ReaderDestroy(id, cTime(0));
    probe.Release();
}

}  // namespace
