// An entity hung on a character's bone in the booted program's loop: the test disc's hub streams in its
// looping animated prop, one of the hub's models is hung on the prop's root bone, and each logic step
// carries the model with the bone of the pose the prop shows.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "DPR/GamePod.h"
#include "ModuleSystem/cModuleManager.h"
#include "Vodez/VodezModule.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "Wii_pointer/WiiPointer.h"
#include "hybrid_system/HybridManager.h"
#include "modules/MoviePlayer/SMPlayer.h"
#include "platform/input_script.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRender.h"
#include "hub_loop_fixture.h"
#include "testing/scripted_remote.h"

namespace {

// The test disc booted into the hub by the repository's input script.
class AnimateLoopTest : public ShellLoop::HubLoopTest {
protected:
    static f32 RootY(const PluginAnimate& animate) {
        cMatrix bone;
        animate.GetRootToBoneMatrixByName("root", bone);
        return bone.wa.y;
    }

};

// Hung without an offset, the model stays where it stood; from then on each logic step places it by the
// bone of the pose pushed in that step (the one built the step before), and the root's rise and its
// restarts show as the model's height; let go, the model takes its own render updates back.
TEST_F(AnimateLoopTest, AHubModelHungOnTheLoopersRootBoneFollowsIt) {
    ASSERT_TRUE(BootToTheHub());
    const auto looperView = [] {
        Hybrid* looper = gHybridManager.GetpHybridFromEntityName(Testing::TestDisc::kHubLooper, 0);
        auto* animate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(looper, ePLUGIN_ANIMATE));
        return animate != nullptr ? animate->GetView() : nullptr;
    };
    ASSERT_TRUE(PollShellUntil([&] { return looperView() != nullptr; })) << "the prop's character came with the hub";
    Hybrid* looper = gHybridManager.GetpHybridFromEntityName(Testing::TestDisc::kHubLooper, 0);
    ASSERT_NE(looper, nullptr);
    auto* animate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(looper, ePLUGIN_ANIMATE));
    ASSERT_NE(animate, nullptr);
    Hybrid* model = gHybridManager.GetpHybridFromEntityName(Testing::TestDisc::kHubModelEntities[0], 0);
    ASSERT_NE(model, nullptr);
    auto* render = static_cast<PluginRender*>(gHybridManager.GetpPlugin(model, ePLUGIN_RENDER));
    ASSERT_NE(render, nullptr);
    // The hub's camera looks away from the prop, and out of view its bones are not built.
    animate->m_EnableViewConeCulling = false;
    for (int i = 0; i < 4; ++i) {
        StepShell();
    }

    const cVector start = model->mPosition.wa;
    const f32 attachedAt = RootY(*animate);
    ASSERT_TRUE(animate->AttachHybrid(model, "root", false, nullptr));
    std::set<f32> heights;
    int moves = 0;
    for (int pass = 0; pass < 60; ++pass) {
        const f32 before = model->mPosition.wa.y;
        const f32 bone = RootY(*animate);
        StepShell();
        if (model->mPosition.wa.y == before) {
            continue;
        }
        ++moves;
        heights.insert(model->mPosition.wa.y);
        EXPECT_NEAR(model->mPosition.wa.y, start.y + (bone - attachedAt), 1e-4f) << "pass " << pass;
        EXPECT_NEAR(model->mPosition.wa.x, start.x, 1e-4f) << "pass " << pass;
        EXPECT_NEAR(model->mPosition.wa.z, start.z, 1e-4f) << "pass " << pass;
        EXPECT_TRUE(render->mDisableUpdateWorldFrame) << "the bone places it";
    }
    EXPECT_GE(moves, 10) << "a logic step every other pass moves it";
    EXPECT_GE(heights.size(), 3u) << "the root's rise, frame by frame";

    animate->DetachHybrid();
    EXPECT_FALSE(render->mDisableUpdateWorldFrame);
    const cVector left = model->mPosition.wa;
    for (int pass = 0; pass < 6; ++pass) {
        StepShell();
    }
    EXPECT_EQ(model->mPosition.wa.y, left.y) << "let go, it stays";
}

}  // namespace
