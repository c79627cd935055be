// The agent animation player driven by its agent's step messages on a streamed character: requests
// recorded by scripts, started by the next message, looped, queued, cut at their end and cancelled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animated_entity_fixture.h"
#include "hybrid_fixture.h"
#include "plugins/agent_manager/AgentManager.h"
#include "plugins/agent_manager/PluginAgentAnimPlayer.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRenderSkinned.h"
#include "testing/entity_file_writer.h"
#include "test_entity_type.h"

namespace {

using AnimTest::StateDesc;

// An animated skin with the player.
class Actor : public TestEntityType<Actor> {
public:
    PluginRenderSkinned mSkinned;
    PluginAnimate mAnimate;
    PluginAgentAnimPlayer mPlayer;
    // Must equal the type name given to the entity file writer in SetUp, which is how the loaded
    // file is matched to this class.
    static constexpr const char* kTypeName = "HybridTestAnimActor";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Actor, mSkinned), ePLUGIN_RENDER_SKINNED),
            HybridPluginEntry(offsetof(Actor, mAnimate), ePLUGIN_ANIMATE),
            HybridPluginEntry(offsetof(Actor, mPlayer), ePLUGIN_AGENT_ANIM_PLAYER),
        };
    }
};

class AgentAnimPlayerTest : public AnimTest::AnimatedEntityTest<HybridTest::HybridFixture> {
protected:
    void SetUp() override {
        AnimatedEntityTest::SetUp();
        // At 2.4 frames a step both "Wave" and "Walk" outlast the step that starts them.
        ASSERT_NE(mAssets->Load("actor", {"root", "Spine"}, {{"Idle", 4}, {"Walk", 12}, {"Wave", 6}}), nullptr);
        // The file has blocks for the skin and the animation plugin only. The player is present
        // because Plugins() lists it, and it runs without any data of its own.
        const std::vector<u8> bytes = Testing::EntityFileWriter("HybridTestAnimActor")
                                          .Name("Actor")
                                          .Plugin("PluginRenderSkinned", 0)
                                          .Words("MeshName", {ELFHASH::BuildHash("body"), 0, 0, 0})
                                          .Plugin("PluginAnimate", 0)
                                          .Words("RcbFileName", {mAssets->Rcb("actor").m_Data[0], 0, 0, 0})
                                          .Build();
        mActor = LoadEntity<Actor>(bytes, "Actor");
        ASSERT_NE(mActor, nullptr);
        // The skin never loads here, so the character is asked for at once.
        mActor->mAnimate.SetRcbResource(mAssets->Rcb("actor"));
        ASSERT_NE(mActor->mAnimate.GetView(), nullptr);
        // The player works through this pointer, so a missing link is reported here rather than as
        // a confusing failure in a test.
        ASSERT_EQ(mActor->mPlayer.m_pAnimate, &mActor->mAnimate);
    }
    void RegisterTypes() override {
        // The base types come first, then the actor's own; the type has to be registered before
        // LoadEntity can build it.
        AnimatedEntityTest::RegisterTypes();
        Actor::sInfo.Register();
    }
    // Advances the animation plugin alone. The player moves on only when a test hands it a
    // message, so a test can stop between an animation's end and the player's reaction to it.
    void Step() { AnimatedEntityTest::Step(mActor->mAnimate); }
    // An empty name gives -1, the value the player holds when it has no animation, so the table
    // can write "nothing" as an empty string.
    s32 Id(const std::string& name) const {
        return name.empty() ? -1 : mActor->mAnimate.GetAnimationIdFromName(name.c_str());
    }

    Actor* mActor = nullptr;
};

// Requests and messages are separate operations because a request is only recorded, and the next
// message acts on it. Rows can therefore check the state in between.
enum class Op {
    ePlay,        // play the name now (loop, cut at end as given)
    eQueue,       // queue the name
    eCancel,      // a null name
    eBadId,       // an id the character has no state for
    eMessage,     // one agent message; `handled` is what the player left in it
    eHandled,     // a message another plugin handled already
    eRunOut,      // animation steps until the animation plugin reports the end (it must)
};

// One operation and the player's state right after it. The rows are brace-initialised by position,
// so a field added or moved here shifts the meaning of every row in the table.
struct Row {
    Op op;
    std::string name;
    bool loop = false;
    bool cut = false;
    // Expected afterwards.
    std::string current;
    // The queued animation, empty when there is none. A queue request made while the player is
    // idle fills current instead, as the first sequence shows.
    std::string next;
    // Stays false after a request until a message has started it, and stays true after the
    // animation has run out until a message notices the end.
    bool playing = false;
    bool handled = false;  // eMessage rows only
};

struct Sequence {
    const char* what;
    std::vector<Row> rows;
};

// Plays every sequence on the same actor and compares current, queued and playing after each row,
// so a failure points at the step that went wrong and not just at the final state.
TEST_F(AgentAnimPlayerTest, Sequences) {
    // In the third sequence, for instance, Wave is recorded and Walk queued behind it. The first
    // message starts Wave; after it runs out, the next one moves Walk from queued to current and
    // still reports the message as handled. When Walk has run out too, nothing is left, so the
    // last message clears the player and stays unhandled.
    const std::vector<Sequence> sequences = {
        {"a queued animation with nothing recorded plays at once",
         {{Op::eQueue, "Walk", false, false, "Walk", "", false},
          {Op::eMessage, "", false, false, "Walk", "", true, true}}},
        {"a looping animation never reaches the queued one",
         {{Op::ePlay, "Wave", true, false, "Wave", "", false},
          {Op::eMessage, "", false, false, "Wave", "", true, true},
          {Op::eQueue, "Idle", false, false, "Wave", "Idle", false},
          {Op::eMessage, "", false, false, "Wave", "Idle", true, true},
          {Op::eRunOut, "", false, false, "Wave", "Idle", true},
          {Op::eMessage, "", false, false, "Wave", "Idle", true, true},
          {Op::eRunOut, "", false, false, "Wave", "Idle", true},
          {Op::eMessage, "", false, false, "Wave", "Idle", true, true}}},
        {"the queued one takes over handled; the last end is not handled",
         {{Op::ePlay, "Wave", false, false, "Wave", "", false},
          {Op::eQueue, "Walk", false, false, "Wave", "Walk", false},
          {Op::eMessage, "", false, false, "Wave", "Walk", true, true},
          {Op::eRunOut, "", false, false, "Wave", "Walk", true},
          {Op::eMessage, "", false, false, "Walk", "", true, true},
          {Op::eMessage, "", false, false, "Walk", "", true, true},
          {Op::eRunOut, "", false, false, "Walk", "", true},
          {Op::eMessage, "", false, false, "", "", false, false}}},
        {"a name the character does not know cancels",
         {{Op::ePlay, "Walk", false, false, "Walk", "", false},
          {Op::eMessage, "", false, false, "Walk", "", true, true},
          {Op::ePlay, "Nope", false, false, "", "", false},
          {Op::eMessage, "", false, false, "", "", false, false}}},
        {"a null name cancels a playing and a queued animation",
         {{Op::ePlay, "Walk", false, false, "Walk", "", false},
          {Op::eQueue, "Wave", false, false, "Walk", "Wave", false},
          {Op::eMessage, "", false, false, "Walk", "Wave", true, true},
          {Op::eCancel, "", false, false, "", "", false},
          {Op::eMessage, "", false, false, "", "", false, false}}},
        {"a start the animation plugin refuses returns to idle",
         {{Op::eBadId, "", false, false, "?", "", false},
          {Op::eMessage, "", false, false, "", "", false, false}}},
        {"a message handled elsewhere aborts",
         {{Op::ePlay, "Walk", false, false, "Walk", "", false},
          {Op::eMessage, "", false, false, "Walk", "", true, true},
          {Op::eHandled, "", false, false, "", "", false, true},
          {Op::eMessage, "", false, false, "", "", false, false}}},
    };
    // Must differ from -1, which means no animation; otherwise the row could not tell a recorded
    // bad request from none at all.
    constexpr s32 kBadId = 0x12345;
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        PluginAgentAnimPlayer& player = mActor->mPlayer;
        // The actor is shared, so the player has to drop whatever the previous sequence left
        // recorded or playing before row 0.
        player.AbortProcess();
        for (size_t i = 0; i < sequence.rows.size(); ++i) {
            const Row& row = sequence.rows[i];
            SCOPED_TRACE(::testing::Message() << "row " << i);
            // A fresh message for each row, so a handled flag set by one row cannot leak into the
            // next and look like another plugin's work.
            AgentInputData input;
            AgentMessageData msg(input);
            switch (row.op) {
                case Op::ePlay:
                    // The arguments are name, loop, queue, cut and transition style; the queue
                    // flag is what separates this call from the eQueue one. True is expected even
                    // for a name the character does not know, because that cancels instead of
                    // failing.
                    EXPECT_TRUE(player.PlayAnimByName(row.name.c_str(), row.loop, false, row.cut, nullptr));
                    break;
                case Op::eQueue:
                    EXPECT_TRUE(player.PlayAnimByName(row.name.c_str(), row.loop, true, row.cut, nullptr));
                    break;
                case Op::eCancel:
                    EXPECT_TRUE(player.PlayAnimByName(nullptr, false, false, false, nullptr));
                    break;
                case Op::eBadId:
                    // The request itself succeeds, since the id is only recorded here. The refusal
                    // shows on the following message, which leaves the player idle and the message
                    // unhandled.
                    EXPECT_TRUE(player.PlayAnimById(kBadId, false, false, false, nullptr));
                    break;
                case Op::eMessage:
                    player.HandleAgentMessage(msg);
                    EXPECT_EQ(msg.m_Handled, row.handled);
                    break;
                case Op::eHandled:
                    // The flag has to be set before the call, since the player decides by what it
                    // finds in the message on arrival.
                    msg.m_Handled = true;
                    player.HandleAgentMessage(msg);
                    break;
                case Op::eRunOut: {
                    int steps = 0;
                    // The limit keeps a stuck animation from hanging the test. At 2.4 frames a
                    // step, 50 steps cover 120 frames, ten times the longest animation loaded; the
                    // check after the loop then tells a real end from an exhausted limit.
                    while (!mActor->mAnimate.IsAnimationComplete() && steps < 50) {
                        Step();
                        ++steps;
                    }
                    EXPECT_TRUE(mActor->mAnimate.IsAnimationComplete());
                    break;
                }
            }
            // The "?" entry stands for the bad id, which has no name to look up.
            EXPECT_EQ(player.m_AnimID, row.current == "?" ? kBadId : Id(row.current));
            EXPECT_EQ(player.m_NextAnimID, Id(row.next));
            EXPECT_EQ(player.m_PlayingAnim, row.playing);
        }
    }
}

// A started animation hands its root movement to the body and its rotation to the facing, and runs at
// once; cut at its end, the last one stops the animation plugin, otherwise the plugin runs on.
TEST_F(AgentAnimPlayerTest, StartSettingsAndCutAtEnd) {
    PluginAgentAnimPlayer& player = mActor->mPlayer;
    AgentInputData input;
    // Cut at end is on here and off in the second half; the two runs are otherwise the same, so
    // the difference in m_Running at their ends comes from that flag.
    player.PlayAnimByName("Wave", false, false, true, nullptr);
    AgentMessageData first(input);
    player.HandleAgentMessage(first);
    EXPECT_EQ(mActor->mAnimate.m_CurrentAnimation, Id("Wave"));
    EXPECT_TRUE(mActor->mAnimate.m_UseRotationData);
    EXPECT_TRUE(mActor->mAnimate.m_UpdateMotion);
    EXPECT_FALSE(mActor->mAnimate.m_DirectMotion);
    while (!mActor->mAnimate.IsAnimationComplete()) {
        Step();
    }
    // Running out does not by itself finish the player's work: this message is the one on which it
    // sees the end and stops the animation plugin.
    AgentMessageData last(input);
    player.HandleAgentMessage(last);
    EXPECT_FALSE(mActor->mAnimate.m_Running) << "cut at the end";

    // The plugin was stopped by the first half, so finding it running at the end also shows that a
    // new start sets it going again.
    player.PlayAnimByName("Wave", false, false, false, nullptr);
    AgentMessageData again(input);
    player.HandleAgentMessage(again);
    while (!mActor->mAnimate.IsAnimationComplete()) {
        Step();
    }
    AgentMessageData end(input);
    player.HandleAgentMessage(end);
    // Confirms that the player did finish; without this, m_Running could be true merely because
    // the end went unnoticed.
    EXPECT_EQ(player.m_AnimID, -1);
    EXPECT_TRUE(mActor->mAnimate.m_Running) << "not cut";
}

// A given transition style becomes the start request (frames and duration as floats, no delay).
TEST_F(AgentAnimPlayerTest, TransitionSpecBecomesTheStartRequest) {
    PluginAgentAnimPlayer::TransitionSpec spec;
    spec.m_StartFrame = 6;
    spec.m_Duration = 2;
    // Checks the conversion alone, before the player is involved. The whole numbers 6 and 2 arrive
    // as 6.0 and 2.0, and the delay and percent blend stay off.
    const PluginAnimate::TransitionData data = spec.CreateTData(Id("Walk"));
    EXPECT_EQ(data.m_Id, Id("Walk"));
    EXPECT_EQ(data.m_StartFrame, 6.0f);
    EXPECT_EQ(data.m_Duration, 2.0f);
    EXPECT_EQ(data.m_Delay, 0.0f);
    EXPECT_FALSE(data.m_UsePercentBlend);

    PluginAgentAnimPlayer& player = mActor->mPlayer;
    // The spec remains in scope until the message below has started the animation, so the pointer
    // is valid for the whole exchange.
    player.PlayAnimByName("Walk", false, false, false, &spec);
    // The style is noted with the request, before any message has arrived.
    EXPECT_TRUE(player.m_SpecificStartStyle);
    AgentInputData input;
    AgentMessageData msg(input);
    player.HandleAgentMessage(msg);
    EXPECT_TRUE(msg.m_Handled);
    EXPECT_EQ(mActor->mAnimate.m_CurrentAnimation, Id("Walk"));
    // A null name forgets the style.
    player.PlayAnimByName(nullptr, false, false, false, nullptr);
    // Without this reset, a later request that gives no style could start with the old one.
    EXPECT_FALSE(player.m_SpecificStartStyle);
}

}  // namespace
