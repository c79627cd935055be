// Collision sounds of loose props in the booted program's loop: the test disc's hub brings its saucer
// riding the first box and a second saucer riding the sinking second box; once the first 6 s of its
// collision sound are over, each knock of the first box, a jump given through the box's physics plugin,
// lifts the saucer, and its landing back on the box sends exactly one collision sound against the box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/ELFHASH.h"
#include "DPR/GamePod.h"
#include "ModuleSystem/cModuleManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "Vodez/VodezModule.h"
#include "Wii_pointer/WiiPointer.h"
#include "audio/AudioManager.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridAmbientClutter.h"
#include "modules/MoviePlayer/SMPlayer.h"
#include "platform/input_script.h"
#include "plugins/physics/PluginPhysics.h"
#include "hub_loop_fixture.h"
#include "testing/scripted_remote.h"

namespace {

// The test disc booted into the hub by the repository's input script.
class ClutterLoopTest : public ShellLoop::HubLoopTest {
protected:
    static u32 Sounds() { return gAudioManager.mAudioCollisionManager.NotifyCount(); }
};

TEST_F(ClutterLoopTest, EachKnockOfTheBoxAfterTheFirstSecondsSoundsOnceAsTheSaucerLands) {
    gAudioManager.mAudioCollisionManager.ResetForTests();
    ASSERT_TRUE(BootToTheHub());
    const auto saucer = [] {
        return static_cast<cHybridAmbientClutter*>(gHybridManager.GetpHybridFromEntityName(Testing::TestDisc::kHubClutter, 0));
    };
    const auto late = [] {
        return static_cast<cHybridAmbientClutter*>(gHybridManager.GetpHybridFromEntityName(Testing::TestDisc::kHubLateClutter, 0));
    };
    ASSERT_TRUE(PollShellUntil([&] { return saucer() != nullptr && late() != nullptr; })) << "the saucers came with the hub";
    Hybrid* box = gHybridManager.GetpHybridFromEntityName("Hub_Box0", 0);
    ASSERT_NE(box, nullptr);
    auto* physics = static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(box, ePLUGIN_PHYSICS));
    ASSERT_NE(physics, nullptr);
    Hybrid* sunk = gHybridManager.GetpHybridFromEntityName("Hub_Box1", 0);
    ASSERT_NE(sunk, nullptr);

    // Past the first 6 s, with both boxes at rest on the floor and both saucers landed on them: only the
    // late saucer's landing on the sunken box sounded.
    ASSERT_TRUE(PollShellUntil([&] {
        return saucer()->mCollisionAudio.mElapsed && saucer()->mbLanded && late()->mbLanded && sunk->mPosition.GetAxisW().y < 0.01f;
    }));
    EXPECT_EQ(saucer()->GetAssociatedHybrid(), box);
    EXPECT_EQ(late()->GetAssociatedHybrid(), sunk);
    const u32 before = Sounds();
    EXPECT_EQ(before, 1u) << "the landings of the first seconds are held back";
    EXPECT_EQ(gAudioManager.mAudioCollisionManager.LastReport().mMyId, ELFHASH::BuildHash(Testing::TestDisc::kHubLateClutter));
    EXPECT_EQ(gAudioManager.mAudioCollisionManager.LastReport().mOtherId, ELFHASH::BuildHash("Hub_Box1"));
    const f32 restY = saucer()->mPosition.GetAxisW().y;

    for (u32 knock = 1; knock <= 2; ++knock) {
        cVector jump(0.0f, 2.0f, 0.0f, 0.0f);
        physics->SetLinearVelocity(jump);
        ASSERT_TRUE(PollShellUntil([&] { return !saucer()->mbLanded; })) << "knock " << knock << " lifts the saucer";
        EXPECT_EQ(Sounds(), before + knock - 1) << "none while lifted";
        ASSERT_TRUE(PollShellUntil([&] { return saucer()->mbLanded; })) << "knock " << knock;
        EXPECT_EQ(Sounds(), before + knock) << "one sound for knock " << knock;
        // It stays landed while the box lies still: no second sound.
        for (int pass = 0; pass < 100; ++pass) {
            StepShell();
        }
        EXPECT_TRUE(saucer()->mbLanded);
        EXPECT_EQ(Sounds(), before + knock);
        EXPECT_NEAR(saucer()->mPosition.GetAxisW().y, restY, 0.05f) << "back on the box";
    }
    const AudioCollisionManager::Report& sound = gAudioManager.mAudioCollisionManager.LastReport();
    EXPECT_EQ(sound.mMyId, ELFHASH::BuildHash(Testing::TestDisc::kHubClutter));
    EXPECT_EQ(sound.mOtherId, ELFHASH::BuildHash("Hub_Box0"));
    EXPECT_EQ(sound.mObjectMaterial, AudioCollisionNameHash("china"));
    EXPECT_EQ(sound.mMySpeed, 0.5f);
    EXPECT_TRUE(sound.mFlag);
}

}  // namespace
