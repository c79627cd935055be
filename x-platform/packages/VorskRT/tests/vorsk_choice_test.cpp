#include <set>
#include <vector>

#include "PlaceHolders/PlaceHolder.h"
#include "testing/sound_runtime_writers.h"
#include "vorsk_fixture.h"

namespace {

using namespace audio::VorskRT;

// The state before `next` under state × 1664525 + 1013904223, through the multiplier's inverse
// modulo 2^32 (Newton's iteration), so that a test can choose what the next draw yields.
u32 StateBefore(u32 next) {
    u32 inverse = 1664525u;
    for (int i = 0; i < 5; ++i) inverse *= 2u - 1664525u * inverse;
    return (next - 1013904223u) * inverse;
}
// A next state whose draw is `draw`: bits 3.. of the draw in the state's low 13 bits, its low three
// bits in the state's top three.
u32 StateDrawing(u32 draw) { return StateBefore(((draw & 7u) << 29) | (draw >> 3)); }

Testing::CategoryEvent WeightedEvent(u32 id, const std::vector<u32>& weights, u16 flags = 0) {
    Testing::CategoryEvent event;
    event.id = id;
    event.flags = flags;
    for (u32 w : weights) {
        Testing::CategorySound sound;
        sound.weight = w;
        sound.samples.push_back(Testing::CategorySample{100, 0, w});
        event.sounds.push_back(sound);
    }
    return event;
}

class Choice : public VorskTest::Runtime {
protected:
    // Registers one event and points a placeholder at it.
    CEventData* Event(const Testing::CategoryEvent& event, PlaceHolder& placeholder) {
        const s32 slot = Register(Testing::CategoryDataWriter().BankName("banks/choice").Event(event).Build());
        EXPECT_NE(slot, 0);
        CCategoryContainer* container = Streamer().GetCategoryContainer(static_cast<u32>(slot));
        Point(placeholder, container);
        return placeholder.mProperties.mpEventData;
    }
    static void Point(PlaceHolder& placeholder, CCategoryContainer* container) {
        placeholder.mProperties.mpCatContainer = container;
        placeholder.mProperties.mpEventData = container->GetCategory()->Events();
    }
};

TEST(PlaceHolderRandomDraws, FollowTheGeneratorFromZero) {
    PlaceHolderRandom random;
    EXPECT_EQ(random.Draw(), 39673u);
    EXPECT_EQ(random.Draw(), 18834u);
    EXPECT_EQ(random.Draw(), 46926u);
    EXPECT_EQ(random.Draw(), 39333u);
    random.mState = StateDrawing(250);
    EXPECT_EQ(random.Draw(), 250u);
}

TEST_F(Choice, OneSoundIsNumberZeroAndNoneFails) {
    PlaceHolder one;
    CEventData* event = Event(WeightedEvent(1, {100}), one);
    EXPECT_EQ(one.mSoundManager.ChooseSound(one), 0);
    EXPECT_EQ(one.mProperties.mpSoundData, event->Sounds());

    PlaceHolder none;
    Testing::CategoryEvent empty;
    empty.id = 2;
    Event(empty, none);
    EXPECT_EQ(none.mSoundManager.ChooseSound(none), -1);
    EXPECT_EQ(none.mProperties.mpSoundData, nullptr);
    PlaceHolder unset;
    EXPECT_EQ(unset.mSoundManager.ChooseSound(unset), -1);
}

// Weights add up in table order; the first sound whose running sum reaches the draw is chosen, and
// numbers count from the table's end.
TEST_F(Choice, RandomRuleTakesTheFirstRunningSumToReachTheDraw) {
    struct Case {
        u32 draw;
        u32 position;
    };
    for (const Case c : {Case{250, 1}, Case{600, 2}, Case{601, 0}, Case{0xFFFF, 0}, Case{99, 0}}) {
        PlaceHolder p;
        CEventData* event = Event(WeightedEvent(c.draw, {100, 200, 300}), p);
        event->mLastSoundPlayedIdx = 7;  // no repeat to avoid
        p.mSoundManager.mRandom.mState = StateDrawing(c.draw);
        EXPECT_EQ(p.mSoundManager.ChooseSound(p), static_cast<s32>(2 - c.position)) << c.draw;
        EXPECT_EQ(p.mProperties.mpSoundData, &event->Sounds()[c.position]) << c.draw;
    }
}

TEST_F(Choice, RandomRuleNeverRepeatsTheLastPosition) {
    PlaceHolder p;
    CEventData* event = Event(WeightedEvent(1, {100, 100}), p);
    ASSERT_EQ(event->mLastSoundPlayedIdx, 0u);
    p.mSoundManager.mRandom.mState = StateDrawing(50);
    p.mSoundManager.ChooseSound(p);
    EXPECT_EQ(p.mProperties.mpSoundData, &event->Sounds()[1]);
    EXPECT_EQ(event->mLastSoundPlayedIdx, 1u);
}

TEST_F(Choice, TopToBottomPlaysInTableOrderAndStartsAgain) {
    PlaceHolder p;
    CEventData* event = Event(WeightedEvent(1, {1, 1, 1}, kEventTopToBottom), p);
    std::vector<CSoundData*> played;
    for (int i = 0; i < 4; ++i) {
        p.mSoundManager.ChooseSound(p);
        played.push_back(p.mProperties.mpSoundData);
    }
    CSoundData* sounds = event->Sounds();
    EXPECT_EQ(played, (std::vector<CSoundData*>{&sounds[0], &sounds[1], &sounds[2], &sounds[0]}));
    // The single kind marks the shared records.
    EXPECT_EQ(sounds[0].mFlags & kSoundPlayed, kSoundPlayed);
    EXPECT_EQ(sounds[1].mFlags & kSoundPlayed, 0u);
}

// A kind with start and stop sounds: the rule never picks them, and the cycle ends without them.
TEST_F(Choice, ShuffleLeavesStartAndStopSoundsOut) {
    class WithEnds : public PlaceHolder {
    public:
        bool IsStartOrStopSound(s8 number) override { return number == mProperties.mStartSoundId || number == mProperties.mStopSoundId; }
    } p;
    CEventData* event = Event(WeightedEvent(1, {100, 100, 100, 100}, kEventShuffle), p);
    p.mProperties.mStartSoundId = 3;  // the first in table order
    p.mProperties.mStopSoundId = 0;   // the last
    std::set<CSoundData*> cycle;
    for (int i = 0; i < 6; ++i) {
        p.mSoundManager.mRandom.mState = StateDrawing(0xFFFF);
        const s32 number = p.mSoundManager.ChooseSound(p);
        EXPECT_TRUE(number == 1 || number == 2) << number;
        cycle.insert(p.mProperties.mpSoundData);
        if (i % 2 == 1) {
            EXPECT_EQ(cycle.size(), 2u) << i;
            EXPECT_TRUE(p.IsEventFlagSet(kEventCycleRestarted));
            cycle.clear();
        }
    }
    EXPECT_EQ(event->Sounds()[0].mFlags & kSoundPlayed, 0u);
}

// Moving past the last sound played never lands on a stop sound: it would end a sequence in its middle.
TEST_F(Choice, NoRepeatNeverMovesOntoAStopSound) {
    class WithStop : public PlaceHolder {
    public:
        bool IsStartOrStopSound(s8 number) override { return number == mProperties.mStopSoundId; }
    } p;
    CEventData* event = Event(WeightedEvent(1, {100, 100}), p);
    p.mProperties.mStopSoundId = 0;  // the last in table order
    for (int i = 0; i < 3; ++i) {
        event->mLastSoundPlayedIdx = 0;
        p.mSoundManager.mRandom.mState = StateDrawing(50);
        EXPECT_EQ(p.mSoundManager.ChooseSound(p), 1);
        EXPECT_EQ(p.mProperties.mpSoundData, &event->Sounds()[0]) << i;
        EXPECT_EQ(event->mLastSoundPlayedIdx, 0u);
    }
}

// Sample marks live in the placeholder's sound records: two placeholders shuffle on their own, and
// nothing is written into the shared sample records.
TEST_F(Choice, SamplesShufflePerPlaceholderByTheirOwnWeights) {
    Testing::CategoryEvent event;
    event.id = 1;
    Testing::CategorySound sound;
    for (u32 w : {100u, 40000u, 60000u}) sound.samples.push_back(Testing::CategorySample{w, 0, w});
    event.sounds.push_back(sound);
    PlaceHolder a, b;
    CEventData* record = Event(event, a);
    Point(b, a.mProperties.mpCatContainer);
    ASSERT_EQ(a.mSoundManager.ChooseSound(a), 0);
    ASSERT_EQ(b.mSoundManager.ChooseSound(b), 0);
    CSampleData* samples = record->Sounds()[0].Samples();

    // Compared one by one: a draw of 50000 passes 100 and 40000 by and takes 60000.
    a.mSamplePicker.mRandom.mState = StateDrawing(50000);
    EXPECT_EQ(a.mSamplePicker.ChooseSample(0, a.mProperties, a.mSoundManager), &samples[2]);
    a.mSamplePicker.mRandom.mState = StateDrawing(50000);
    EXPECT_EQ(a.mSamplePicker.ChooseSample(0, a.mProperties, a.mSoundManager), &samples[0]);  // 60000 played
    b.mSamplePicker.mRandom.mState = StateDrawing(50000);
    EXPECT_EQ(b.mSamplePicker.ChooseSample(0, b.mProperties, b.mSoundManager), &samples[2]);
    a.mSamplePicker.mRandom.mState = StateDrawing(50000);
    EXPECT_EQ(a.mSamplePicker.ChooseSample(0, a.mProperties, a.mSoundManager), &samples[1]);
    // Every sample played: the cycle restarts, and from then on the last one is not repeated.
    EXPECT_EQ(a.mSoundManager.mSoundInfo[0].mFlags & kSoundInfoSampleCycleRestarted, kSoundInfoSampleCycleRestarted);
    a.mProperties.mLastSampleIndex = 2;
    a.mSamplePicker.mRandom.mState = StateDrawing(50000);
    EXPECT_EQ(a.mSamplePicker.ChooseSample(0, a.mProperties, a.mSoundManager), &samples[0]);
    EXPECT_EQ(a.mProperties.mLastSampleIndex, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(samples[i].mFlags, 0u);

    // One sample is simply taken; none gives null.
    PlaceHolder single;
    Event(WeightedEvent(2, {5}), single);
    single.mSoundManager.ChooseSound(single);
    EXPECT_EQ(single.mSamplePicker.ChooseSample(0, single.mProperties, single.mSoundManager),
              single.mProperties.mpSoundData->Samples());
    PlaceHolder unset;
    EXPECT_EQ(unset.mSamplePicker.ChooseSample(0, unset.mProperties, unset.mSoundManager), nullptr);
}

}  // namespace
