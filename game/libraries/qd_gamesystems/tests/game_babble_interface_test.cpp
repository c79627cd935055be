// Conversations staged through the module's own steps: who interrupts whom, the lifecycle from request
// to the end (the conversation mix, the 15 s stall, the held final camera), participants looking at the
// speaker, destinations, background characters, the conversation camera and script callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BrisaSmallAlloc.h"
#include "Vodez/Vodez.h"
#include "Vodez/VodezModule.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "babble/Babble2Manager.h"
#include "babble/SpeechMapper.h"
#include "cCamera.h"
#include "cRenderFrameWork.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/toolkits/time/Clocks.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "hybrid_fixture.h"
#include "hybrids/Characters.h"
#include "presentation/camera_system/CameraManager.h"
#include "random_number_manager/RandomNumberManager.h"
#include "streaming/QDZoneManager.h"
#include "testing/babble_data_writer.h"
#include "testing/budget_allocator.h"

namespace game_babble_interface_test {

using namespace ConversationType;
using HybridTest::BareEntity;
using Testing::BabbleDataWriter;
using Testing::BabbleElement;

// The mask keeps the index at 0 or 1. SetClock uses the same index, so a test reads back the very
// clock it moved, whichever timeline is active.
cTime Clock() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1]; }
void SetClock(cTime t) { Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1] = t; }

// Lines by name, spoken by character 1 to character 2.
void LoadLines(const std::vector<const char*>& names) {
    // The root is element 0 and the lines are its children, so five names give children 1 to 5.
    // Each line's id is the audio hash of its name, the same name the tests pass to
    // RequestDialogue.
    BabbleDataWriter w;
    BabbleElement root;
    root.typesAndFlags = BabbleElement::kEnabled | BabbleElement::kAll;
    root.id = 1;
    w.elements.push_back(root);
    for (const char* name : names) {
        BabbleElement e;
        e.id = Babble2ExternalLinkage::MakeAudioHash(name);
        e.typesAndFlags = BabbleElement::kEnabled | BabbleElement::kSpeech;
        e.speaker = 1;
        e.listener = 2;
        // The size before the push is the index that e is about to get. The child is added through
        // w.elements[0] because push_back copied root; a change to the local variable would no
        // longer reach the data set.
        w.elements[0].children.push_back(static_cast<int>(w.elements.size()));
        w.elements.push_back(e);
    }
    const std::vector<u8> bytes = w.Write();
    // The data goes to the manager in an arena block aligned to 32 bytes, because the storage of
    // the local vector ends with this function while the tests use the lines long after it.
    auto* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 32));
    std::memcpy(block, bytes.data(), bytes.size());
    gAudioManager.mBabbleManager.AddDataSet("talk\\lines.bab", block, static_cast<s32>(bytes.size()));
}

// The entities that the classifier below counts as characters. It is cleared before each test, so
// unless a test fills it no entity is a character.
std::vector<const Hybrid*> gCharacters;

// The module and the audio manager under test are globals, so state would leak from one test to
// the next if both ends of the fixture did not reset them. Time stands still unless a test moves
// it through Step or SetClock.
class ConversationTest : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        audio::helper::ResetForTests();
        gAudioManager.mBabbleManager.Clear();
        gAudioManager.mbConversationFlag = false;
        gGameBabbleInterface.Reset();
        // A fixed start time undoes whatever an earlier test did to the clock, and makes times
        // easy to follow: after one default Step the clock reads 1040 ms.
        SetClock(cTime::FromMilliseconds(1000));
        // The lines are loaded after the babble manager is cleared, so that the clearing cannot
        // take them away again.
        LoadLines({"a", "b", "c", "d", "e"});
        gCharacters.clear();
        // The lambda captures nothing and reads gCharacters at the time of the call, so a test can
        // fill the list after SetUp. Entities are compared by address.
        SetCharacterClassifier({[](const Hybrid* e) {
            for (const Hybrid* c : gCharacters) {
                if (c == e) return true;
            }
            return false;
        }});
    }
    // The emitter lets go of its speaker and listener first, and the entity fixture is torn down
    // last, so the module and the audio manager are reset while the entities they may refer to
    // still exist.
    void TearDown() override {
        Speaking(nullptr, nullptr);
        gGameBabbleInterface.Reset();
        gAudioManager.mBabbleManager.Clear();
        gAudioManager.mbConversationFlag = false;
        SetCharacterClassifier({});
        audio::helper::ResetForTests();
        HybridFixture::TearDown();
    }

    static GameBabbleInterface& Talk() { return gGameBabbleInterface; }
    // The clock moves before the update, so the module sees the new time. At the default 40 ms, 25
    // steps make a second.
    static void Step(s32 ms = 40) {
        SetClock(Clock() + cTime::FromMilliseconds(ms));
        Talk().SimUpdate(Clock());
    }
    // The main speech emitter plays for these.
    static void Speaking(Hybrid* speaker, Hybrid* listener) {
        gAudioManager.mSpeechPlayer.m_MainEmitter.m_Speaker.Register(speaker);
        gAudioManager.mSpeechPlayer.m_MainEmitter.m_Listener.Register(listener);
    }
    // No sound is played here, so the lines are ended by setting their status by hand. The
    // conversation reacts in the next Step, not in this call. The handle must still map to a
    // sequence.
    static void EndLines(u32 handle) {
        static_cast<Babble2Sequence*>(SpeechMapper::FromHandle(handle))->SetStatus(IBabble2Sequence::PLAYED);
    }
    // The result is dereferenced unchecked, so use this while the conversation is known to exist.
    // Where it may have ended, the tests compare GetConversation with nullptr instead.
    static GameBabbleConversation& Of(u32 handle) { return *Talk().GetConversation(handle); }
    BareEntity* At(const char* name, float x, float z) {
        auto* e = HybridTest::MakeLiveEntity<BareEntity>(name);
        e->mPosition.wa = cVector(x, 0.0f, z, 1.0f);
        return e;
    }
    // A requested and started conversation of "a" between two characters at x = 0 and x = 2.
    u32 Staged(ConversationType::EConversationType type) {
        const u32 handle = Talk().RequestDialogue("a", nullptr, nullptr, nullptr, type);
        EXPECT_NE(handle, 0u);
        mA = At("A", 0.0f, 0.0f);
        mB = At("B", 2.0f, 0.0f);
        // Numbers 1 and 2 are the speaker and listener that LoadLines wrote into each line. A
        // second call to Staged in one test makes a new pair and overwrites mA and mB.
        Talk().SetCharacterInConversation(handle, 1, mA);
        Talk().SetCharacterInConversation(handle, 2, mB);
        EXPECT_TRUE(Talk().StartDialogue(handle));
        return handle;
    }

    BareEntity* mA = nullptr;
    BareEntity* mB = nullptr;
};

TEST_F(ConversationTest, TypesDecideWhoInterruptsWhom) {
    struct Case {
        EConversationType current, next;
        bool currentCancelled;
        bool nextStarts;              // StartDialogue's answer
        ConversationState nextState;  // eCS_EMPTY: cancelled
    };
    // For example, NARRATIVE then NORMAL cancels the first and prepares the second at once, while
    // NORMAL then NARRATIVE leaves the first on stage and queues the second. In the INCIDENTAL
    // rows that are refused, the first is untouched and StartDialogue answers false.
    const Case cases[] = {
        {INCIDENTAL, INCIDENTAL, false, false, eCS_EMPTY},  {NORMAL, INCIDENTAL, false, false, eCS_EMPTY},
        {INCIDENTAL, NORMAL, true, true, eCS_PREPARING},    {NARRATIVE, NORMAL, true, true, eCS_PREPARING},
        {NARRATIVE, IMPORTANT, true, true, eCS_PREPARING},  {INCIDENTAL, NARRATIVE, true, true, eCS_PREPARING},
        {NARRATIVE, NARRATIVE, false, true, eCS_QUEUED},    {NORMAL, NORMAL, false, true, eCS_QUEUED},
        {NORMAL, NARRATIVE, false, true, eCS_QUEUED},       {TALK_TO, IMPORTANT, false, true, eCS_QUEUED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " then " + std::to_string(c.next));
        Talk().Reset();
        // The queue lives in the audio manager, apart from the module's own state, so it is
        // emptied separately. Lines left from the previous row could otherwise disturb the check
        // for playing or queued lines.
        gAudioManager.mBabbleManager.GetQueue() = Babble2Queue();
        // No characters are given, so the outcome of each row rests on the two types alone.
        const u32 first = Talk().RequestDialogue("a", nullptr, nullptr, nullptr, c.current);
        ASSERT_TRUE(Talk().StartDialogue(first));
        ASSERT_EQ(Talk().m_CurrentConversation, first);
        const u32 second = Talk().RequestDialogue("b", nullptr, nullptr, nullptr, c.next);
        ASSERT_NE(second, 0u);
        EXPECT_EQ(Talk().StartDialogue(second), c.nextStarts);
        EXPECT_EQ(Talk().GetConversation(first) == nullptr, c.currentCancelled);
        const GameBabbleConversation* next = Talk().GetConversation(second);
        // A cancelled conversation has no record any more, so a null result is read as eCS_EMPTY
        // to match the table.
        EXPECT_EQ(next != nullptr ? next->m_State : eCS_EMPTY, c.nextState);
        if (c.nextState == eCS_EMPTY) {
            EXPECT_FALSE(SpeechMapper::IsCurrentlyPlayingOrQueued(second)) << "its lines are cancelled";
        }
        // The second becomes current if it went straight to preparing. Queued or refused, it
        // leaves the first in place.
        EXPECT_EQ(Talk().m_CurrentConversation, c.nextState == eCS_PREPARING ? second : first);
        if (c.nextState != eCS_QUEUED) continue;
        // The queued one takes the stage on the step after the first ends.
        Talk().CancelDialogue(first, false);
        Step();
        EXPECT_EQ(Talk().m_CurrentConversation, second);
        EXPECT_EQ(Of(second).m_State, eCS_PREPARING);
    }
}

TEST_F(ConversationTest, WithFourConversationsBusyADialoguePlaysWithoutStaging) {
    // A request takes a conversation place by itself; none of these four is started, yet no free
    // place is left afterwards.
    for (const char* name : {"a", "b", "c", "d"}) ASSERT_NE(Talk().RequestDialogue(name, nullptr, nullptr, nullptr, NORMAL), 0u);
    ASSERT_EQ(Talk().GetFirstFreeConversation(), nullptr);
    const u32 fifth = Talk().RequestDialogue("e", nullptr, nullptr, nullptr, NORMAL);
    ASSERT_NE(fifth, 0u);
    EXPECT_EQ(Talk().GetConversation(fifth), nullptr);
    EXPECT_TRUE(Talk().StartDialogue(fifth));
    EXPECT_EQ(SpeechMapper::FromHandle(fifth)->GetStatus(), IBabble2Sequence::UNPLAYED) << "its lines were started";
    // A handle whose lines already ran is not started again.
    EndLines(fifth);
    EXPECT_TRUE(Talk().StartDialogue(fifth));
    // The status would be back at UNPLAYED if the second start had touched the sequence.
    // StartDialogue still answers true, so its answer does not tell whether lines were started by
    // this call.
    EXPECT_EQ(SpeechMapper::FromHandle(fifth)->GetStatus(), IBabble2Sequence::PLAYED);
}

TEST_F(ConversationTest, AStagedConversationPlaysWithTheMixAndEndsWhenItsLinesDo) {
    const u32 handle = Staged(NORMAL);
    EXPECT_EQ(Of(handle).m_State, eCS_PREPARING);
    EXPECT_FALSE(Talk().IsUsingConversationCamera());
    // StartDialogue leaves the conversation preparing; the lines, the mix and the camera come with
    // the step that moves it to playing.
    Step();
    EXPECT_EQ(Of(handle).m_State, eCS_PLAYING);
    EXPECT_EQ(SpeechMapper::FromHandle(handle)->GetStatus(), IBabble2Sequence::UNPLAYED) << "the lines were started";
    EXPECT_TRUE(gAudioManager.mbConversationFlag) << "the conversation mix";
    EXPECT_TRUE(Talk().IsUsingConversationCamera());
    EXPECT_FALSE(Talk().IsConversationFinished(handle));
    // An incidental line refused beside it leaves the mix to the conversation that applied it.
    const u32 aside = Talk().RequestDialogue("b", nullptr, nullptr, nullptr, INCIDENTAL);
    EXPECT_FALSE(Talk().StartDialogue(aside));
    EXPECT_TRUE(gAudioManager.mbConversationFlag);

    // A speaks to B: the speaker looks at its listener, everyone else at the speaker; both are included.
    Speaking(mA, mB);
    // Look targets and the included participants follow the emitter's speaker and listener during
    // the update, so the change needs a step before it can be checked.
    Step();
    EXPECT_EQ(Talk().GetHeadTrackTarget(mA), mB);
    EXPECT_EQ(Talk().GetHeadTrackTarget(mB), mA);
    EXPECT_EQ(Of(handle).m_NumIncludedParticipants, 2u);
    EXPECT_EQ(Talk().GetParticipant(1), mA);
    EXPECT_TRUE(Talk().IsInCurrentConversationAccordingToBabble(2));
    // The loaded lines name characters 1 and 2, so number 3 has no part in the conversation.
    EXPECT_FALSE(Talk().IsInCurrentConversationAccordingToBabble(3));

    EndLines(handle);
    Step();
    EXPECT_EQ(Talk().GetConversation(handle), nullptr);
    EXPECT_EQ(Talk().m_CurrentConversation, 0u);
    EXPECT_FALSE(gAudioManager.mbConversationFlag) << "the mix is released";
    EXPECT_EQ(Talk().GetHeadTrackTarget(mB), nullptr);

    // Unstaged types get no mix.
    const u32 talkTo = Staged(TALK_TO);
    Step();
    EXPECT_EQ(Of(talkTo).m_State, eCS_PLAYING);
    EXPECT_FALSE(gAudioManager.mbConversationFlag);
    EXPECT_FALSE(Talk().IsUsingConversationCamera());
}

TEST_F(ConversationTest, AConversationWithoutASpeakerStallsAfterFifteenSeconds) {
    const u32 handle = Staged(IMPORTANT);
    Step();
    ASSERT_EQ(Of(handle).m_State, eCS_PLAYING);
    // The stall is measured from m_LastProd, which moves up to the current time while somebody
    // speaks.
    const cTime started = Of(handle).m_LastProd;
    // Someone speaking keeps it going.
    Speaking(mA, mB);
    Step(10000);
    EXPECT_EQ(Of(handle).m_LastProd, Clock());
    Speaking(nullptr, nullptr);
    // The clock reads 11040 ms here: 1000 at the start, 40 for the first step and 10000 for the
    // second. The conversation may therefore run up to and including 26040 ms.
    const cTime lastProd = Clock();
    EXPECT_GT(lastProd, started);
    // The clock is set directly because Step would add its own milliseconds and miss the exact
    // limit.
    SetClock(lastProd + cTime::FromMilliseconds(15000));
    Talk().SimUpdate(Clock());
    ASSERT_NE(Talk().GetConversation(handle), nullptr) << "at 15 s it still runs";
    // One raw clock unit past the limit is enough, which pins the comparison as strictly greater
    // than 15 s.
    SetClock(lastProd + cTime::FromMilliseconds(15000) + cTime(1));
    Talk().SimUpdate(Clock());
    EXPECT_EQ(Talk().GetConversation(handle), nullptr) << "past 15 s it ends";
    EXPECT_FALSE(gAudioManager.mbConversationFlag);
}

TEST_F(ConversationTest, AHeldFinalCameraKeepsAStagedConversationUntilReleased) {
    const u32 handle = Staged(NORMAL);
    Talk().SetHoldFinalCamera(handle, true);
    Step();
    EndLines(handle);
    // Several steps show that holding is a lasting state and not one the conversation passes
    // through on its way out.
    for (int i = 0; i < 3; ++i) {
        Step();
        ASSERT_NE(Talk().GetConversation(handle), nullptr);
        EXPECT_EQ(Of(handle).m_State, eCS_HOLDING_CAMERA);
    }
    // A held conversation counts as finished and leaves the queue empty although its record, its
    // camera and its mix remain. Code that waits for the end must not take a missing record as the
    // sign of it.
    EXPECT_TRUE(Talk().IsConversationFinished(handle));
    EXPECT_TRUE(Talk().IsFinalCameraBeingHeld(handle));
    EXPECT_TRUE(Talk().IsQueueEmpty());
    EXPECT_TRUE(Talk().IsCharacterInHeldCamera(mA));
    EXPECT_TRUE(gAudioManager.mbConversationFlag) << "the mix stays with the held camera";
    Talk().SetHoldFinalCamera(handle, false);
    Step();
    EXPECT_EQ(Talk().GetConversation(handle), nullptr);
    EXPECT_FALSE(gAudioManager.mbConversationFlag);

    // An unstaged conversation holds nothing.
    const u32 incidental = Staged(INCIDENTAL);
    // The request to hold is accepted without complaint but has no effect for this type: the
    // record is gone one step after the lines end.
    Talk().SetHoldFinalCamera(incidental, true);
    Step();
    EndLines(incidental);
    Step();
    EXPECT_EQ(Talk().GetConversation(incidental), nullptr);
}

TEST_F(ConversationTest, ParticipantsTurnToANewSpeakerWithinASecond) {
    RandomNumberManager random;
    // A fixed seed keeps runs repeatable. The checks below rely on the one second bound and not on
    // an exact delay, so they do not depend on the numbers drawn.
    random.m_NonCriticalRand.SetSeed(12345);
    const u32 handle = Staged(NORMAL);
    BareEntity* c = At("C", 1.0f, 2.0f);
    Talk().SetCharacterInConversation(handle, 3, c);
    Step();
    // The scripted camera takes the first cut: from then on listeners take their time to turn.
    Talk().TrinitySetCameraPosition(cVector(0, 1, -5, 1), cVector(1, 1, 0, 1), 50.0f, 3.0f, 6.0f, true);
    Speaking(mA, mB);
    Step();
    ASSERT_FALSE(Of(handle).m_FirstCamera);
    EXPECT_EQ(Talk().GetHeadTrackTarget(c), mA);

    Speaking(mB, mA);
    Step();
    EXPECT_EQ(Talk().GetHeadTrackTarget(mB), mA) << "the new speaker looks at its listener at once";
    const cTime changed = Clock();
    while (Clock() - changed < cTime::FromMilliseconds(1000)) Step();
    // The loop ends after 25 steps, exactly 1000 ms after the change. One more step, to 1040 ms,
    // lets a turn that falls due right at the bound take place before the check.
    Step();
    EXPECT_EQ(Talk().GetHeadTrackTarget(c), mB) << "within a second the others look at the new speaker";
    EXPECT_EQ(Talk().GetHeadTrackTarget(mA), mB);
}

TEST_F(ConversationTest, AreParticipantsInPlaceWithinThreeQuartersOfAUnit) {
    const u32 handle = Staged(NORMAL);
    GameBabbleConversation& c = Of(handle);
    const struct {
        float offset;
        bool inPlace;
    } cases[] = {{0.0f, true}, {0.74f, true}, {0.76f, false}};
    for (const auto& k : cases) {
        // B stands at x = 2, so the offset is its distance from the destination: 0.74 is in place,
        // 0.76 is not.
        Talk().SetNpcCommandGoto(handle, mB, cVector(2.0f + k.offset, 0.0f, 0.0f, 1.0f));
        // No step or start follows the new destination, so the test authorises it by hand. Index 1
        // is character 2, the second one registered.
        c.m_Participants[1].m_DestinationState = eDS_AUTHORISED;
        EXPECT_EQ(c.AreParticipantsInPlace(), k.inPlace) << k.offset;
    }
    // B is still 0.76 from its destination after the last case, so the change of type alone turns
    // the answer to true.
    c.m_Type = TALK_TO;
    EXPECT_TRUE(c.AreParticipantsInPlace()) << "unstaged conversations are always in place";
}

TEST_F(ConversationTest, TheFirstCutMovesParticipantsAndHidesBystanders) {
    // Staged is not used here because B must stand off its mark and its destination must be
    // proposed before StartDialogue, which authorises it.
    const u32 handle = Talk().RequestDialogue("a", nullptr, nullptr, nullptr, NORMAL);
    mA = At("A", 0.0f, 0.0f);
    mB = At("B", 2.5f, 0.0f);                     // half a unit off its mark at x = 2
    BareEntity* nearBy = At("Near", 1.0f, 2.9f);  // 2.9 from the centre (1, 0, 0): within 2 + radius 1
    BareEntity* farOff = At("Far", 1.0f, 3.1f);   // 3.1: outside
    BareEntity* prop = At("Prop", 1.0f, 0.5f);    // not a character
    // The prop is left out on purpose: it stands well inside the radius and must stay active
    // because it is not a character.
    gCharacters = {mA, mB, nearBy, farOff};
    Talk().SetCharacterInConversation(handle, 1, mA);
    Talk().SetCharacterInConversation(handle, 2, mB);
    Talk().SetNpcCommandGoto(handle, mB, cVector(2.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(Talk().StartDialogue(handle));
    EXPECT_EQ(Of(handle).m_Participants[1].m_DestinationState, eDS_AUTHORISED) << "the proposal passes the check";
    EXPECT_EQ(Of(handle).m_Participants[0].m_DestinationState, eDS_UNUSED);
    Step();
    EXPECT_EQ(mB->mPosition.wa.x, 2.5f) << "nobody moves before the first cut";
    Talk().TrinitySetCameraPosition(cVector(0, 1, -5, 1), cVector(1, 1, 0, 1), 50.0f, 3.0f, 6.0f, true);
    Step();
    EXPECT_EQ(mB->mPosition.wa.x, 2.0f) << "the first cut puts it on its mark";
    const auto inList = [](u32 list, const Hybrid* e) {
        for (Hybrid* h = gHybridManager.mpHybridList[list]; h != nullptr; h = h->mpNext) {
            if (h == e) return true;
        }
        return false;
    };
    EXPECT_TRUE(inList(HybridManager::eLIST_INACTIVE, nearBy));
    EXPECT_TRUE(inList(HybridManager::eLIST_ACTIVE, farOff));
    EXPECT_TRUE(inList(HybridManager::eLIST_ACTIVE, prop));
    EXPECT_TRUE(inList(HybridManager::eLIST_ACTIVE, mA)) << "participants stay";
    // This matches half the 2 units between A at x = 0 and B on its mark at x = 2. Measured from
    // B's old place at 2.5 it would be 1.25.
    EXPECT_FLOAT_EQ(Of(handle).mDisableRadius, 1.0f);

    // When the conversation is over the bystander comes back, though no shot was shown before it.
    EndLines(handle);
    Step();
    EXPECT_TRUE(inList(HybridManager::eLIST_ACTIVE, nearBy));
}

TEST_F(ConversationTest, LocksExemptionsAndOutOfCombatHits) {
    struct Case {
        EConversationType type;
        bool locked;
        bool cancelledByAHit;
    };
    // A lock and a cancel by a hit are separate rules: INCIDENTAL is cancelled without locking,
    // NARRATIVE does neither, and the other three lock and survive the hit.
    const Case cases[] = {{INCIDENTAL, false, true}, {NARRATIVE, false, false}, {NORMAL, true, false},
                          {IMPORTANT, true, false},  {TALK_TO, true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        Talk().Reset();
        gAudioManager.mBabbleManager.GetQueue() = Babble2Queue();
        // Each row starts with a fresh set of entities. The types are registered again and the
        // hybrid manager is prepared again before Staged creates the next A and B.
        HybridTest::ResetEntities();
        RegisterTypes();
        gHybridManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
        const u32 handle = Staged(k.type);
        u32 found = 0;
        EXPECT_TRUE(Talk().IsCharacterInConversation(mB, &found));
        EXPECT_EQ(found, handle);
        EXPECT_EQ(Talk().IsCharacterLockedByConversation(mB), k.locked);
        Talk().SetAllowedToWalkThroughConversation(handle, mB);
        EXPECT_FALSE(Talk().IsCharacterLockedByConversation(mB)) << "exempt";
        EXPECT_TRUE(Talk().IsCharacterAllowedToWalkThroughConversation(mB));
        // The exemption belongs to one entity, so A stays locked or unlocked as its type says
        // after B was exempted.
        EXPECT_EQ(Talk().IsCharacterLockedByConversation(mA), k.locked);
        Talk().CharacterHitOutOfCombat(mA);
        EXPECT_EQ(Talk().GetConversation(handle) == nullptr, k.cancelledByAHit);
    }
    // Four exemption places, one per entity.
    Talk().Reset();
    const u32 handle = Talk().RequestDialogue("b", nullptr, nullptr, nullptr, NORMAL);
    std::vector<BareEntity*> walkers;
    for (const char* name : {"W1", "W2", "W3", "W4", "W5"}) walkers.push_back(At(name, 9.0f, 9.0f));
    Talk().SetAllowedToWalkThroughConversation(handle, walkers[0]);
    // W1 is passed three times in all. If repeats took places, W1, W1, W1 and W2 would fill all
    // four and W4 would not be exempt; as it is, W1 to W4 fit and W5 finds no place.
    Talk().SetAllowedToWalkThroughConversation(handle, walkers[0]);
    for (BareEntity* w : walkers) Talk().SetAllowedToWalkThroughConversation(handle, w);
    EXPECT_TRUE(Of(handle).IsExempt(walkers[3]));
    EXPECT_FALSE(Of(handle).IsExempt(walkers[4]));
}

TEST_F(ConversationTest, ScriptCallbacksFireWithTheHandleAndMayRemoveThemselves) {
    // Static, so that the callbacks can reach it without capturing anything. A static outlives the
    // test body, hence the clearing by hand before use.
    static std::vector<std::string> fired;
    fired.clear();
    BareEntity* first = At("ScriptOne", 0.0f, 0.0f);
    BareEntity* second = At("ScriptTwo", 0.0f, 0.0f);
    static u32 seenHandle;
    seenHandle = 0;
    ASSERT_TRUE(Talk().EnableScriptCallback(first, "c", [](Hybrid* script, u32 handle) {
        fired.push_back("one");
        seenHandle = handle;
        // Removing itself while the others wait to be fired.
        gGameBabbleInterface.RemoveAllScriptCallbacks(script);
    }));
    ASSERT_TRUE(Talk().EnableScriptCallback(second, "c", [](Hybrid*, u32) { fired.push_back("two"); }));
    ASSERT_TRUE(Talk().EnableScriptCallback(second, "d", [](Hybrid*, u32) { fired.push_back("other name"); }));
    BareEntity* third = At("ScriptThree", 0.0f, 0.0f);
    // The last record, moved into the first's place while firing, still fires.
    ASSERT_TRUE(Talk().EnableScriptCallback(third, "c", [](Hybrid*, u32) { fired.push_back("three"); }));
    // The callbacks fire inside the request itself; no start and no step are needed before the
    // checks.
    const u32 handle = Talk().RequestDialogue("c", nullptr, nullptr, nullptr, NORMAL);
    ASSERT_NE(handle, 0u);
    // Removal during firing reorders the records, so the order of calls is not part of what is
    // checked, just that each one fired once.
    std::sort(fired.begin(), fired.end());
    EXPECT_EQ(fired, (std::vector<std::string>{"one", "three", "two"}));
    EXPECT_EQ(seenHandle, handle);
    EXPECT_EQ(Talk().ScriptCallbackCount(first), 0u);
    // Firing does not use a record up: the second script keeps both its record for "c", which
    // fired, and its record for "d", which did not.
    EXPECT_EQ(Talk().ScriptCallbackCount(second), 2u);
    // A record whose script is gone does not fire.
    fired.clear();
    gHybridManager.HybridDestroy(second);
    EXPECT_NE(Talk().RequestDialogue("c", nullptr, nullptr, nullptr, NORMAL), 0u) << "a new request for the name";
    EXPECT_EQ(fired, (std::vector<std::string>{"three"}));
}

// [SECTION] The conversation camera, over a camera manager with its renderer slots.

class ConversationCameraTest : public ConversationTest {
protected:
    class Shot : public CameraShotBase {
    public:
        explicit Shot(const char* name) { Init(name, true); }
    };

    // The heap comes up before the render module that is initialised from it, and the two
    // director's camera messages are registered before the camera manager is created.
    void SetUp() override {
        ConversationTest::SetUp();
        ASSERT_TRUE(BrisaSmallAlloc::Init(&mHeap, 0x10000, 0x1000));
        ASSERT_EQ(gVodezModule.PreInit(&mHeap), 0);
        CameraMan::Reset();
        KVS::CEventHandler::RegisterMsg(KVS::iMsg_SetEnableDirectorsCamera, "iMsg_SetEnableDirectorsCamera", nullptr);
        KVS::CEventHandler::RegisterMsg(KVS::iMsg_SetDisableDirectorsCamera, "iMsg_SetDisableDirectorsCamera", nullptr);
        mCameras = std::make_unique<CameraManager>();
        mCameras->Initialise();
    }
    // This goes in reverse: the shots and the module's conversation camera let go before the
    // camera manager is destroyed, and the heap is shut down after the render module has left it.
    void TearDown() override {
        mGame.reset();
        mCutscene.reset();
        gGameBabbleInterface.Reset();
        mCameras.reset();
        KVS::CEventHandler::UnRegisterMsg(KVS::iMsg_SetEnableDirectorsCamera);
        KVS::CEventHandler::UnRegisterMsg(KVS::iMsg_SetDisableDirectorsCamera);
        QDZoneManager::ResetForTests();
        CameraMan::Reset();
        // EXPECT and not ASSERT, because ASSERT would return from TearDown on failure and skip the
        // remaining clean-up.
        EXPECT_EQ(gVodezModule.PostDeInit(), 0);
        BrisaSmallAlloc::DeInit();
        ConversationTest::TearDown();
    }
    CameraDirector& Director() { return *mCameras->m_pDirector; }
    // An empty name stands for no active shot, so a failed comparison prints readable text instead
    // of a null pointer.
    const char* ActiveName() { return Director().GetCurrentShot() != nullptr ? Director().GetCurrentShot()->GetName() : ""; }

    // Members are destroyed in reverse order, so the heap, declared first, outlives the camera
    // manager and the shots.
    Testing::BudgetAllocator mHeap;
    std::unique_ptr<CameraManager> mCameras;
    std::unique_ptr<Shot> mGame;
    std::unique_ptr<Shot> mCutscene;
};

TEST_F(ConversationCameraTest, TheScriptedCameraTakesTheShotWhileTheConversationPlays) {
    mGame = std::make_unique<Shot>("game");
    Director().ActivateShot("game", 0.0f, 0);
    const u32 handle = Staged(NORMAL);
    EXPECT_EQ(mCameras->GetShotByName("cam_game_babble"), nullptr) << "no conversation played yet";
    Step();
    ASSERT_NE(mCameras->GetShotByName("cam_game_babble"), nullptr) << "registered by the module's step";
    EXPECT_STREQ(ActiveName(), "game") << "no scripted camera data yet";

    // Position, target, field of view, focus distance, focus range and the cut flag, in that
    // order. Each number differs from the others, so a mixed-up field would show in the checks
    // below.
    Talk().TrinitySetCameraPosition(cVector(1, 2, 3, 1), cVector(4, 5, 6, 1), 55.0f, 2.5f, 7.0f, true);
    Step();
    ASSERT_STREQ(ActiveName(), "cam_game_babble");
    const CameraShotState& state = Talk().m_ConversationCamera.m_State;
    EXPECT_EQ(state.m_Position.z, 3.0f);
    EXPECT_EQ(state.m_TargetPosition.x, 4.0f);
    EXPECT_EQ(state.m_Fov, 55.0f);
    EXPECT_EQ(state.m_FocusDistance, 2.5f);
    EXPECT_EQ(state.m_FocusRange, 7.0f);
    EXPECT_TRUE(Talk().m_ConversationCamera.m_SkipRenderInterpolation) << "asked for a cut";
    // The shot that was active before is remembered, which gives the module something to return to
    // when the conversation ends.
    EXPECT_EQ(Talk().m_pLastActiveCamera, mGame.get());

    // A cutscene's camera keeps the screen.
    mCutscene = std::make_unique<Shot>("Cutscene_Camera");
    Director().ActivateShot("Cutscene_Camera", 0.0f, 0);
    Step();
    EXPECT_STREQ(ActiveName(), "Cutscene_Camera");
    // The cutscene's shot is taken away before the lines end, so that it cannot hide which camera
    // comes back.
    Director().DeactivateShot("Cutscene_Camera");

    // At the end the game's shot returns.
    EndLines(handle);
    Step();
    Step();
    EXPECT_STREQ(ActiveName(), "game");
    EXPECT_EQ(Talk().m_pLastActiveCamera, nullptr);
    EXPECT_EQ(mCameras->GetShotByName("cam_game_babble"), nullptr) << "the table is as before the conversation";
}

}  // namespace game_babble_interface_test
