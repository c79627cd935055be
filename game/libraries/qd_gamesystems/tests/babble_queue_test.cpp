// The dialogue runtime's element choice and queue: weighted and first-playable choice, play-once
// children, reset and expire times (tenths of a second), priorities and aborts, emotes beside speech.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/AudioHelper.h"
#include "audio/SpeechPlayer.h"
#include "babble/Babble2Manager.h"
#include "framework/toolkits/time/Clocks.h"
#include "platform/console_memory.h"
#include "stream_fixture.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "testing/babble_data_writer.h"

namespace babble_queue_test {

using Testing::BabbleDataWriter;
using Testing::BabbleElement;
using Testing::BabblePatch;
using Status = IBabble2Sequence::Status;

// Ids start at 0xB0000000, so none of them can be the 0 that FirstLine returns for nothing
// playable.
constexpr u32 Id(u32 n) { return 0xB0000000u + n; }

// Children and patch are indices into the writer's elements and patches, not ids: children {1, 2}
// means w.elements[1] and w.elements[2], so the order of the elements list matters. Every element
// built here is enabled.
BabbleElement El(u32 id, u32 flags, u8 speaker = 0, u8 patch = 0, std::vector<int> children = {}) {
    BabbleElement e;
    e.id = id;
    e.typesAndFlags = static_cast<u16>(flags | BabbleElement::kEnabled);
    e.speaker = speaker;
    e.babblePatch = patch;
    e.children = std::move(children);
    return e;
}

// Reset and expire are in tenths of a second: a reset of 50 is 5000 ms, an expire of 20 is 2000
// ms.
BabblePatch Patch(u8 weight, u8 priority = 0, u16 reset = 0, u8 expire = 0) {
    BabblePatch p;
    p.weighting = weight;
    p.priority = priority;
    p.resetTime = reset;
    p.expireTime = expire;
    return p;
}

// A speech emitter that plays until the test ends it, and remembers how it was stopped.
class FakeEmitter : public SpeechEmitter {
public:
    void Stop(s32 fadeMs) override {
        stops.push_back(fadeMs);
        SpeechEmitter::Stop(fadeMs);
    }
    // Stands in for the audio side: a line lasts until the test calls this with false, and the
    // runtime notices at a later Process.
    void SetPlaying(bool playing) {
        m_pEmitter = &mEmitter;
        mEmitter.mbPlaying = playing;
    }
    void Reset() {
        stops.clear();
        SetPlaying(false);
    }
    std::vector<s32> stops;
    StreamTest::FakeStream mEmitter;
};

struct Recorder : Babble2Callback {
    void OnElementAdded(Babble2Element*, Babble2CallState*) override { ++added; }
    void OnElementStarted(Babble2Element*, Babble2CallState*) override { ++started; }
    void OnSequenceEnded(Babble2Element*, Babble2CallState*) override { ++ended; }
    int added = 0, started = 0, ended = 0;
};

// Handed out in turn, so a fifth line takes the first emitter over; a test can hold at most four
// at a time.
FakeEmitter gEmitters[4];
int gNextEmitter = 0;
// The answer to each random draw, whatever limit the runtime passes, so a test must set a value
// below the sum of the weights.
u32 gRandom = 0;
std::vector<u32> gSpoken;

SpeechEmitter* PlayLine(Babble2Element* e, const Babble2VorskPatch*, const char*, s32) {
    gSpoken.push_back(e->m_Id);
    FakeEmitter& emitter = gEmitters[gNextEmitter++ % 4];
    emitter.SetPlaying(true);
    return &emitter;
}


// The linkage hooks are static and the functions put there carry no state, so the fakes reach the
// tests through the globals above. SetUp must put those back to their start values, and TearDown
// unhooks the fakes.
class BabbleQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        Babble2ExternalLinkage::ms_PlaySpeech = &PlayLine;
        Babble2ExternalLinkage::ms_PlayEmote = [](u32, u32 id, CharacterId::ECharacterId) -> SpeechEmitter* {
            gSpoken.push_back(id);
            FakeEmitter& emitter = gEmitters[gNextEmitter++ % 4];
            emitter.SetPlaying(true);
            return &emitter;
        };
        Babble2ExternalLinkage::ms_Random = [](u32) { return gRandom; };
        for (FakeEmitter& e : gEmitters) e.Reset();
        gNextEmitter = 0;
        gRandom = 0;
        gSpoken.clear();
        SetNow(1000);
    }
    void TearDown() override {
        Babble2ExternalLinkage::ms_PlaySpeech = nullptr;
        Babble2ExternalLinkage::ms_PlayEmote = nullptr;
        Babble2ExternalLinkage::ms_Random = nullptr;
        Babble2ExternalLinkage::ms_IsCutscenePlaying = nullptr;
    }

    static void SetNow(s32 ms) {
        // Sets the active timeline's clock to an absolute time, so a test may also move it back.
        // The mask keeps the index at 0 or 1.
        Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1].mTicks = ms * cTime::kTicksPerMillisecond;
    }

    void Load(const BabbleDataWriter& w, const char* name = "q.bab") {
        const std::vector<u8> bytes = w.Write();
        // The manager is given a pointer to this block and not to the local vector, which is gone
        // when Load returns.
        auto* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 32));
        std::memcpy(block, bytes.data(), bytes.size());
        mManager.AddDataSet(name, block, static_cast<s32>(bytes.size()));
    }

    // The id of the line the request put first, 0 when nothing was playable.
    u32 FirstLine(u32 id) {
        // Queues without calling Process, so nothing is spoken, yet the choice already counts as a
        // play: play-once children move on and reset times start here.
        Babble2Sequence* s = mManager.QueueSequence(id, nullptr, nullptr, nullptr);
        if (s == nullptr || s->GetCurrentElement() == nullptr) return 0;
        const u32 line = s->GetCurrentElement()->m_Id;
        s->Clear();
        return line;
    }

    Babble2Manager mManager;
};

// The weights 1, 0 and 3 add up to 4. A draw of 0 falls in the first child's share; 1, 2 and 3
// pass it and fall in the third's, and the child of weight 0 has no share.
TEST_F(BabbleQueueTest, RandomChoiceWalksTheWeights) {
    BabbleDataWriter w;
    w.patches = {Patch(1), Patch(0), Patch(3)};
    w.elements = {El(Id(0), BabbleElement::kSingleRandom, 0, 0, {1, 2, 3}), El(Id(1), BabbleElement::kSpeech, 1, 0),
                  El(Id(2), BabbleElement::kSpeech, 1, 1), El(Id(3), BabbleElement::kSpeech, 1, 2)};
    Load(w);
    const struct {
        u32 r;
        u32 line;
    } cases[] = {{0, Id(1)}, {1, Id(3)}, {2, Id(3)}, {3, Id(3)}};
    for (const auto& c : cases) {
        gRandom = c.r;
        EXPECT_EQ(FirstLine(Id(0)), c.line) << "r = " << c.r;
    }
}

TEST_F(BabbleQueueTest, PlayOnceChildrenTakeTurnsThenComeBack) {
    BabbleDataWriter w;
    w.elements = {El(Id(0), BabbleElement::kSingleFirst | 0x0040 | 0x0080, 0, 0, {1, 2, 3}), El(Id(1), BabbleElement::kSpeech),
                  El(Id(2), BabbleElement::kSpeech), El(Id(3), BabbleElement::kSpeech)};
    Load(w);
    std::vector<u32> order;
    // Five requests for three children: the first three use each child once, the last two show
    // that a new round starts from the first again.
    for (int i = 0; i < 5; ++i) order.push_back(FirstLine(Id(0)));
    EXPECT_EQ(order, (std::vector<u32>{Id(1), Id(2), Id(3), Id(1), Id(2)}));

    // With random choice as well, no child repeats until all have played.
    BabbleDataWriter r = w;
    r.elements[0] = El(Id(10), BabbleElement::kSingleRandom | 0x0040 | 0x0080, 0, 0, {1, 2, 3});
    for (u32 i = 1; i < 4; ++i) r.elements[i].id = Id(10 + i);
    Load(r, "r.bab");
    std::vector<u32> seen;
    for (int i = 0; i < 3; ++i) seen.push_back(FirstLine(Id(10)));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<u32>{Id(11), Id(12), Id(13)}));
    EXPECT_NE(FirstLine(Id(10)), 0u);
}

// A reset of 50 is 5000 ms. Chosen at 1000, the line is refused at 5999, when 4999 ms have passed,
// and allowed at 6000, so the limit itself counts as over.
TEST_F(BabbleQueueTest, ResetTimeBlocksAReplayForItsTenthsOfASecond) {
    BabbleDataWriter w;
    w.patches = {Patch(1, 0, 50)};
    w.elements = {El(Id(1), BabbleElement::kSpeech)};
    Load(w);
    EXPECT_EQ(FirstLine(Id(1)), Id(1));
    SetNow(5999);
    EXPECT_EQ(FirstLine(Id(1)), 0u);
    SetNow(6000);
    EXPECT_EQ(FirstLine(Id(1)), Id(1));
}

// An expire of 20 is 2000 ms: a wait of exactly 2000 still plays, while 2001 drops the line
// unspoken and takes it straight to PLAYED.
TEST_F(BabbleQueueTest, ExpireTimeDropsALineThatWaitedTooLong) {
    BabbleDataWriter w;
    w.patches = {Patch(1, 0, 0, 20)};
    w.elements = {El(Id(1), BabbleElement::kSpeech, 3)};
    Load(w);
    for (const s32 wait : {2000, 2001}) {
        SetNow(1000);
        Recorder recorder;
        Babble2Sequence* s = mManager.Play(Id(1), nullptr, &recorder, nullptr);
        ASSERT_NE(s, nullptr);
        SetNow(1000 + wait);
        gSpoken.clear();
        mManager.Process();
        EXPECT_EQ(gSpoken.size(), wait <= 2000 ? 1u : 0u) << wait;
        EXPECT_EQ(s->GetStatus(), wait <= 2000 ? IBabble2Sequence::PLAYING : IBabble2Sequence::PLAYED) << wait;
        // An expired line never started, so it reports no end.
        EXPECT_EQ(recorder.ended, 0);
        // The sequence was given a pointer to this round's recorder, so it is cleared before the
        // recorder goes out of scope.
        s->Clear();
    }
}

// With the active line at 50, 150 is exactly 100 above and aborts it, while 149 is 99 above and
// waits. The speakers differ, so priority alone decides.
TEST_F(BabbleQueueTest, AWaitingLineAbortsTheActiveOneOnlyWhenAHundredAbove) {
    for (const u8 high : {150, 149}) {
        SCOPED_TRACE(int{high});
        mManager.Clear();
        for (FakeEmitter& e : gEmitters) e.Reset();
        BabbleDataWriter w;
        w.patches = {Patch(1, 50), Patch(1, high)};
        w.elements = {El(Id(0), BabbleElement::kAll, 0, 0, {1, 2}), El(Id(1), BabbleElement::kSpeech, 1, 0),
                      El(Id(2), BabbleElement::kSpeech, 2, 1)};
        Load(w);
        Babble2Sequence* low = mManager.Play(Id(1), nullptr, nullptr, nullptr);
        mManager.Process();
        ASSERT_EQ(low->GetStatus(), IBabble2Sequence::PLAYING);
        // Asked from the sequence because gNextEmitter runs on into the second round, so the
        // emitter's number differs.
        FakeEmitter* lowEmitter = static_cast<FakeEmitter*>(low->GetEmitter());
        Babble2Sequence* waiting = mManager.Play(Id(2), nullptr, nullptr, nullptr);
        mManager.Process();
        if (high == 150) {
            EXPECT_EQ(low->GetStatus(), IBabble2Sequence::WAITINGFORABORT);
            EXPECT_EQ(lowEmitter->stops, std::vector<s32>{1000});
            lowEmitter->SetPlaying(false);  // the fade ends
            mManager.Process();
            EXPECT_EQ(low->GetStatus(), IBabble2Sequence::PLAYED);
            mManager.Process();
            mManager.Process();
            EXPECT_EQ(waiting->GetStatus(), IBabble2Sequence::PLAYING);
        } else {
            EXPECT_EQ(low->GetStatus(), IBabble2Sequence::PLAYING);
            EXPECT_TRUE(lowEmitter->stops.empty());
            EXPECT_EQ(waiting->GetStatus(), IBabble2Sequence::UNPLAYED);
        }
    }
}

// Both elements belong to speaker 5 and use the same patch, so the kind decides here, not
// priority.
TEST_F(BabbleQueueTest, EmotesInterruptTheirSpeakersSpeechAndSpeechWaitsForEmotes) {
    BabbleDataWriter w;
    w.elements = {El(Id(0), BabbleElement::kAll, 0, 0, {1, 2}), El(Id(1), BabbleElement::kSpeech, 5),
                  El(Id(2), BabbleElement::kEmote, 5)};
    Load(w);
    Babble2Sequence* speech = mManager.Play(Id(1), nullptr, nullptr, nullptr);
    mManager.Process();
    ASSERT_EQ(speech->GetStatus(), IBabble2Sequence::PLAYING);
    Babble2Sequence* emote = mManager.Play(Id(2), nullptr, nullptr, nullptr);
    mManager.Process();
    // The emote starts in the step that asks the speech to stop; it does not wait for the fade.
    EXPECT_EQ(emote->GetStatus(), IBabble2Sequence::PLAYING);
    EXPECT_EQ(speech->GetStatus(), IBabble2Sequence::WAITINGFORABORT);

    // While the emote plays, a new line of the same speaker waits.
    static_cast<FakeEmitter*>(speech->GetEmitter())->SetPlaying(false);
    mManager.Process();
    mManager.Process();
    gSpoken.clear();
    Babble2Sequence* next = mManager.Play(Id(1), nullptr, nullptr, nullptr);
    mManager.Process();
    EXPECT_EQ(next->GetStatus(), IBabble2Sequence::UNPLAYED);
    EXPECT_TRUE(gSpoken.empty());
    static_cast<FakeEmitter*>(emote->GetEmitter())->SetPlaying(false);
    mManager.Process();
    mManager.Process();
    mManager.Process();
    EXPECT_EQ(next->GetStatus(), IBabble2Sequence::PLAYING);
}

TEST_F(BabbleQueueTest, SkippingTheLastLineEndsTheSequence) {
    BabbleDataWriter w;
    w.elements = {El(Id(0), BabbleElement::kAll, 0, 0, {1, 2}), El(Id(1), BabbleElement::kSpeech, 1),
                  El(Id(2), BabbleElement::kSpeech, 2)};
    Load(w);
    Recorder recorder;
    Babble2Sequence* s = mManager.Play(Id(0), nullptr, &recorder, nullptr);
    EXPECT_EQ(recorder.added, 2);
    mManager.Process();
    s->SkipLine();
    EXPECT_EQ(s->GetStatus(), IBabble2Sequence::MIDPLAY);
    mManager.Process();
    EXPECT_EQ(recorder.started, 2);
    s->SkipLine();
    // No line is left, so SkipLine itself ends the sequence and reports it, without waiting for
    // Process.
    EXPECT_EQ(s->GetStatus(), IBabble2Sequence::PLAYED);
    EXPECT_EQ(recorder.ended, 1);
    // The second line got emitter 1, as SetUp starts gNextEmitter at 0; a skip stops it without a
    // fade.
    EXPECT_EQ(gEmitters[1].stops, std::vector<s32>{0});
    mManager.Process();
    EXPECT_EQ(s->GetStatus(), IBabble2Sequence::CLEAR);
}

TEST_F(BabbleQueueTest, SilencesWaitTheirLengthAndNothingAdvancesDuringACutscene) {
    BabbleDataWriter w;
    // A silence's id is its length in ms: started at 1000 with 250, it is due at 1250, so 1249 is
    // one too early.
    w.elements = {El(Id(0), BabbleElement::kAll, 0, 0, {1, 2}), El(250, BabbleElement::kSilence), El(Id(2), BabbleElement::kSpeech, 1)};
    Load(w);
    Babble2Sequence* s = mManager.Play(Id(0), nullptr, nullptr, nullptr);
    mManager.Process();
    SetNow(1249);
    mManager.Process();
    EXPECT_EQ(s->GetStatus(), IBabble2Sequence::PLAYING);
    Babble2ExternalLinkage::ms_IsCutscenePlaying = [] { return true; };
    SetNow(1250);
    // The silence is due now but the cutscene holds it; once the hook is gone, the same clock time
    // is enough to move on.
    mManager.Process();
    EXPECT_EQ(s->GetStatus(), IBabble2Sequence::PLAYING);
    Babble2ExternalLinkage::ms_IsCutscenePlaying = nullptr;
    mManager.Process();
    EXPECT_EQ(s->GetStatus(), IBabble2Sequence::MIDPLAY);
}

TEST_F(BabbleQueueTest, NinthSetAndTwentyFirstLineAreIgnored) {
    BabbleDataWriter w;
    w.elements = {El(Id(0), BabbleElement::kAll)};
    // Element 0 is the parent, so child index i is the element pushed in the same pass; 21
    // children are one more than a sequence takes.
    for (int i = 1; i <= 21; ++i) {
        w.elements[0].children.push_back(i);
        w.elements.push_back(El(Id(static_cast<u32>(i)), BabbleElement::kSpeech, 1));
    }
    Load(w);
    Babble2Sequence* s = mManager.QueueSequence(Id(0), nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetNumElements(), 20);
    s->Clear();
    // One set is loaded already, so seven more make eight; the next is refused and its id stays
    // unknown to FindElement.
    for (int i = 1; i < 8; ++i) Load(w);
    EXPECT_EQ(mManager.GetDataSetsLoaded(), 8u);
    BabbleDataWriter other;
    other.elements = {El(Id(99), BabbleElement::kSpeech)};
    Load(other);
    EXPECT_EQ(mManager.GetDataSetsLoaded(), 8u);
    EXPECT_EQ(mManager.FindElement(Id(99), nullptr), nullptr);
}

}  // namespace babble_queue_test
