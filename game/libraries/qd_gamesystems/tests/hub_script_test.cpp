// The hub's level script: it asks its actor's agent animation player for its motion once its delay has
// passed from its first step, once only, and not before the actor is there and knows the motion (a name
// the character does not know would cancel what the actor plays).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animated_entity_fixture.h"
#include "hybrid_fixture.h"
#include "hybrids/scripts/HybridScriptHub.h"
#include "plugins/agent_manager/PluginAgentAnimPlayer.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRenderSkinned.h"
#include "testing/entity_file_writer.h"
#include "test_entity_type.h"

namespace {

class Actor : public TestEntityType<Actor> {
public:
    PluginRenderSkinned mSkinned;
    PluginAnimate mAnimate;
    PluginAgentAnimPlayer mPlayer;
    static constexpr const char* kTypeName = "HybridTestScriptActor";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Actor, mSkinned), ePLUGIN_RENDER_SKINNED),
            HybridPluginEntry(offsetof(Actor, mAnimate), ePLUGIN_ANIMATE),
            HybridPluginEntry(offsetof(Actor, mPlayer), ePLUGIN_AGENT_ANIM_PLAYER),
        };
    }
};

class HubScriptTest : public AnimTest::AnimatedEntityTest<HybridTest::HybridFixture> {
protected:
    void SetUp() override {
        AnimatedEntityTest::SetUp();
        ASSERT_NE(mAssets->Load("actor", {"root"}, {{"Sit", 4}, {"Walk", 12}}), nullptr);
    }
    void RegisterTypes() override {
        AnimatedEntityTest::RegisterTypes();
        Actor::sInfo.Register();
    }
    Actor* LoadActor() {
        const std::vector<u8> bytes = Testing::EntityFileWriter("HybridTestScriptActor")
                                          .Name("Actor")
                                          .Plugin("PluginRenderSkinned", 0)
                                          .Words("MeshName", {ELFHASH::BuildHash("body"), 0, 0, 0})
                                          .Plugin("PluginAnimate", 0)
                                          .Words("RcbFileName", {mAssets->Rcb("actor").m_Data[0], 0, 0, 0})
                                          .Build();
        auto* actor = LoadEntity<Actor>(bytes, "Actor");
        if (actor != nullptr) actor->mAnimate.SetRcbResource(mAssets->Rcb("actor"));
        return actor;
    }
    cHybridScriptHub* LoadScript(const char* name, const char* motion, float delay, bool loop) {
        Testing::EntityFileWriter writer("HybridScriptHub");
        writer.Name(name).Words("Actor", {Testing::EntityFileWriter::Hash("Actor"), 0, 0, 0}).Float("Delay", delay);
        writer.U32("Loop", loop ? 1u : 0u);
        if (motion != nullptr) writer.Text("Motion", motion);
        return LoadEntity<cHybridScriptHub>(writer.Build(), name);
    }
    static s32 Id(Actor& actor, const char* name) { return actor.mAnimate.GetAnimationIdFromName(name); }
};

TEST_F(HubScriptTest, AsksForItsMotionOnceItsDelayHasPassed) {
    Actor* actor = LoadActor();
    ASSERT_NE(actor, nullptr);
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        actor->mPlayer.PlayAnimByName(nullptr, false, false, false, nullptr);
        cHybridScriptHub* script = LoadScript("Script", "Sit", 0.5f, loop);
        ASSERT_NE(script, nullptr);
        // Half a second (1,500 ticks) from its first step.
        script->SimUpdate(cTime(3000));
        script->SimUpdate(cTime(4499));
        EXPECT_EQ(actor->mPlayer.m_AnimID, -1);
        EXPECT_FALSE(script->HasStartedMotion());
        script->SimUpdate(cTime(4500));
        EXPECT_EQ(actor->mPlayer.m_AnimID, Id(*actor, "Sit"));
        EXPECT_EQ(actor->mPlayer.m_LoopAnim, loop);
        EXPECT_TRUE(script->HasStartedMotion());
        // Once: what the actor is asked to play afterwards stays.
        actor->mPlayer.PlayAnimByName("Walk", true, false, false, nullptr);
        script->SimUpdate(cTime(6000));
        EXPECT_EQ(actor->mPlayer.m_AnimID, Id(*actor, "Walk"));
        gHybridManager.HybridDestroy(script);
        mLive.pop_back();
    }
}

// Before its actor is there, and while the actor does not know the motion, the script only waits: the
// actor's own motion is not cancelled. An actor that comes later is asked at its first step.
TEST_F(HubScriptTest, WaitsForItsActorAndAMotionItKnows) {
    cHybridScriptHub* unknown = LoadScript("Unknown", "Dance", 0.0f, true);
    ASSERT_NE(unknown, nullptr);
    unknown->SimUpdate(cTime(3000));
    EXPECT_FALSE(unknown->HasStartedMotion()) << "no actor yet";
    Actor* actor = LoadActor();
    ASSERT_NE(actor, nullptr);
    actor->mPlayer.PlayAnimByName("Walk", true, false, false, nullptr);
    for (s32 t = 3120; t <= 3600; t += 120) unknown->SimUpdate(cTime(t));
    EXPECT_FALSE(unknown->HasStartedMotion());
    EXPECT_EQ(actor->mPlayer.m_AnimID, Id(*actor, "Walk")) << "a motion the character does not know";

    cHybridScriptHub* nameless = LoadScript("Nameless", nullptr, 0.0f, true);
    ASSERT_NE(nameless, nullptr);
    nameless->SimUpdate(cTime(3720));
    EXPECT_FALSE(nameless->HasStartedMotion()) << "no motion named";
    EXPECT_EQ(actor->mPlayer.m_AnimID, Id(*actor, "Walk"));

    cHybridScriptHub* sit = LoadScript("Sitting", "Sit", 0.0f, true);
    ASSERT_NE(sit, nullptr);
    sit->SimUpdate(cTime(3840));
    EXPECT_TRUE(sit->HasStartedMotion());
    EXPECT_EQ(actor->mPlayer.m_AnimID, Id(*actor, "Sit"));
}

}  // namespace
