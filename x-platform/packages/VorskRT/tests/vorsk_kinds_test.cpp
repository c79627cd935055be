// The multi and stitched kinds through the runtime's update, and the packet-stream player's timing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "vorsk_playback.h"

namespace {

using namespace audio::VorskRT;

constexpr u32 kSoundA = 0x4B01, kSoundB = 0x4B02, kSoundC = 0x4B03, kStartSound = 0x4B0A, kStopSound = 0x4B0B, kLoopSample = 0x4B10;

class Kinds : public VorskTest::Playback {
protected:
    void SetUp() override {
        Playback::SetUp();
        AddBank("banks/kinds", {{kSoundA, 100}, {kSoundB, 100}, {kSoundC, 100}, {kStartSound, 100}, {kStopSound, 100}, {kLoopSample, 6000}});
    }
    // Sounds by hash with their sound flags; the children's gaps are given per sound.
    static Testing::CategoryEvent Sounds(u32 id, u16 flags, const std::vector<std::pair<u32, u16>>& sounds, u16 minGap = 0,
                                         u16 maxGap = 0) {
        Testing::CategoryEvent event;
        event.id = id;
        event.flags = flags;
        for (const auto& [hash, soundFlags] : sounds) {
            Testing::CategorySound sound;
            sound.flags = soundFlags;
            sound.minTime = minGap;
            sound.maxTime = maxGap;
            sound.minVolume = 0;
            sound.maxVolume = 100;
            sound.samples.push_back(Testing::CategorySample{100, 0, hash});
            event.sounds.push_back(sound);
        }
        return event;
    }
    static std::vector<PlaceHolder*> Children(const PlaceHolder* parent) {
        std::vector<PlaceHolder*> children;
        for (PlaceHolder* p = Holders().mPHAllocator.UsedItems(); p != nullptr; p = p->mpNext) {
            if (p->mProperties.mpParent == parent && p->mProperties.mPhHandle != 0) children.push_back(p);
        }
        return children;
    }
    // The hash of the sample a placeholder chose.
    static u32 HashOf(const PlaceHolder* p) { return p->mProperties.mpSampleData->mNameHash; }
};

// Start sound first when there is one, the others in table order, the stop sound last; the multi
// ends once its children have.
TEST_F(Kinds, AMultiPlaysItsSoundsBetweenItsStartAndStopSounds) {
    struct Case {
        const char* what;
        std::vector<std::pair<u32, u16>> sounds;
        u32 first, last;
    };
    const Case cases[] = {
        {"stop sound", {{kSoundA, 0}, {kSoundB, 0}, {kSoundC, 0}, {kStopSound, kSoundStop}}, 0, kStopSound},
        {"start and stop sounds", {{kSoundA, 0}, {kStartSound, kSoundStart}, {kSoundB, 0}, {kSoundC, 0}, {kStopSound, kSoundStop}}, kStartSound, kStopSound},
    };
    u32 id = 1;
    for (const Case& c : cases) {
        const s32 slot = AddCategory("banks/kinds", {Sounds(id, kEventMulti | kEventTopToBottom | kEvent2D, c.sounds)});
        const u32 handle = Play(slot, id++);
        PlaceHolder* multi = Find(handle);
        ASSERT_NE(multi, nullptr) << c.what;
        std::map<u32, u32> seen;  // child handle -> hash, in order of handles
        int updates = 0;
        while (Find(handle) == multi && updates++ < 200) {
            for (PlaceHolder* child : Children(multi)) seen.emplace(child->mProperties.mPhHandle, HashOf(child));
            Update(40, 14);
        }
        EXPECT_EQ(Find(handle), nullptr) << c.what;
        std::vector<u32> order;
        for (const auto& [h, hash] : seen) order.push_back(hash);
        ASSERT_EQ(order.size(), c.sounds.size()) << c.what;
        if (c.first != 0) {
            EXPECT_EQ(order.front(), c.first) << c.what;
        }
        EXPECT_EQ(order.back(), c.last) << c.what;
        std::vector<u32> middle(order.begin() + (c.first != 0 ? 1 : 0), order.end() - 1);
        EXPECT_EQ(middle, (std::vector<u32>{kSoundA, kSoundB, kSoundC})) << c.what;
    }
}

// A looping multi spawns a child after each gap of 500 .. 1500 ms; with ten alive the oldest makes way.
TEST_F(Kinds, AContinuousMultiKeepsTenChildrenAndStopsTheOldest) {
    const s32 slot = AddCategory("banks/kinds", {Sounds(1, kEventMulti | kEventContinuous | kEvent2D, {{kLoopSample, 0}}, 500, 1500)});
    const u32 handle = Play(slot, 1);
    PlaceHolder* multi = Find(handle);
    Update(0);
    std::vector<u32> spawned;
    for (int i = 0; i < 12 && spawned.size() < 11; ++i) {
        Update(1500);
        for (PlaceHolder* child : Children(multi)) {
            if (std::find(spawned.begin(), spawned.end(), child->mProperties.mPhHandle) == spawned.end()) {
                spawned.push_back(child->mProperties.mPhHandle);
            }
        }
        for (const PlaceHolderSoundManager::SoundItem& item : multi->mSoundManager.mItems) {
            if (item.mHandle == 0) continue;
            EXPECT_GE(item.mNextStartTime - item.mStartTime, 500u);
            EXPECT_LT(item.mNextStartTime - item.mStartTime, 1500u);
        }
    }
    ASSERT_EQ(spawned.size(), 11u);
    std::sort(spawned.begin(), spawned.end());  // handles count up: oldest first
    EXPECT_TRUE(Find(spawned[0])->mProperties.IsFlagSet(kPhStopped));
    for (size_t i = 1; i < spawned.size(); ++i) EXPECT_FALSE(Find(spawned[i])->mProperties.IsFlagSet(kPhStopped)) << i;
}

TEST_F(Kinds, StoppingAMultiStopsItsChildrenAtOnceAndPlaysTheStopSound) {
    const s32 slot =
        AddCategory("banks/kinds", {Sounds(1, kEventMulti | kEventContinuous | kEvent2D, {{kLoopSample, 0}, {kStopSound, kSoundStop}}, 1, 2)});
    const u32 handle = Play(slot, 1);
    PlaceHolder* multi = Find(handle);
    for (int i = 0; i < 3; ++i) Update();
    const std::vector<PlaceHolder*> before = Children(multi);
    ASSERT_GE(before.size(), 2u);
    EXPECT_EQ(Player().StopEvent(handle), 1u);
    u32 stopSounds = 0;
    for (PlaceHolder* child : Children(multi)) {
        if (std::find(before.begin(), before.end(), child) != before.end()) {
            EXPECT_TRUE(child->mProperties.IsFlagSet(kPhStopped));
        } else {
            EXPECT_EQ(HashOf(child), kStopSound);
            ++stopSounds;
        }
    }
    EXPECT_EQ(stopSounds, 1u);
}

// Without a stop sound the multi fades itself: its children keep their volume until the fade-out has
// run, and then stop at once.
TEST_F(Kinds, AMultiWithoutStopSoundFadesThenStopsItsChildrenAtOnce) {
    Testing::CategoryEvent event = Sounds(1, kEventMulti | kEventContinuous | kEvent2D, {{kLoopSample, 0}}, 1, 2);
    event.loopFadeoutTime = 500;
    const u32 handle = Play(AddCategory("banks/kinds", {event}), 1);
    for (int i = 0; i < 3; ++i) Update();
    PlaceHolder* multi = Find(handle);
    std::vector<PlaceHolder*> children = Children(multi);
    ASSERT_GE(children.size(), 2u);
    std::vector<f32> volumes;
    for (PlaceHolder* child : children) volumes.push_back(child->mProperties.CalcChannelVolume());
    EXPECT_EQ(Player().StopEvent(handle), 1u);
    Update(200);
    EXPECT_EQ(multi->mProperties.mAutoFadeVolume, 60);
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_FALSE(children[i]->mProperties.IsFlagSet(kPhStopped));
        EXPECT_FLOAT_EQ(children[i]->mProperties.CalcChannelVolume(), volumes[i]);
    }
    Update(300);
    EXPECT_TRUE(multi->mProperties.IsFlagSet(kPhStopped));
    for (PlaceHolder* child : Children(multi)) EXPECT_TRUE(child->mProperties.IsFlagSet(kPhStopped));
    Update();
    EXPECT_EQ(Find(handle), nullptr);
}

TEST_F(Kinds, AMultisVolumeReachesEveryChild) {
    const s32 slot =
        AddCategory("banks/kinds", {Sounds(1, kEventMulti | kEventContinuous | kEvent2D, {{kLoopSample, kSoundVolumeFollows}}, 1, 2)});
    const u32 handle = Play(slot, 1);
    for (int i = 0; i < 4; ++i) Update();
    const std::vector<PlaceHolder*> children = Children(Find(handle));
    ASSERT_GE(children.size(), 3u);
    EXPECT_EQ(Player().SetEventVolume(handle, 40), 1u);
    EXPECT_EQ(Find(handle)->mProperties.mVolume, 40);
    for (PlaceHolder* child : children) EXPECT_EQ(child->mProperties.mVolume, 40);
}

// Three XA samples as one packet stream: the stream asks for the second and third, then finds the
// sequence exhausted; the slot goes a second after that, and the placeholder with it.
TEST_F(Kinds, AStitchedSequencePlaysAsOnePacketStreamAndEnds) {
    AddBank("banks/xa", {{0xA1, 100, true}, {0xA2, 100, true}, {0xA3, 100, true}});
    const s32 slot = AddCategory("banks/xa", {Sounds(1, kEventStitched | kEventTopToBottom | kEvent2D, {{0xA1, 0}, {0xA2, 0}, {0xA3, 0}})});
    const u32 handle = Play(slot, 1);
    PlaceHolder* stitched = Find(handle);
    ASSERT_NE(stitched, nullptr);
    EXPECT_TRUE(stitched->mProperties.IsFlagSet(kPhPacketStreamed));
    Update(0);
    const s32 stream = stitched->mProperties.mVoiceHandle;
    ASSERT_GT(stream, 0);
    PacketStreamPlayer& packets = Module().mPacketStreamPlayer;
    EXPECT_EQ(packets.InUse(), 1);
    EXPECT_EQ(stitched->mSoundManager.mPlayedCount, 1u);

    u32 exhaustedAt = 0, removedAt = 0;
    for (int i = 0; i < 400 && Find(handle) == stitched; ++i) {
        Update(10, 4);
        if (exhaustedAt == 0 && stitched->mProperties.IsFlagSet(kPhSequenceExhausted)) exhaustedAt = VorskTest::Now();
        if (removedAt == 0 && packets.FindStream(stream) == nullptr) removedAt = VorskTest::Now();
    }
    EXPECT_EQ(Find(handle), nullptr);
    EXPECT_NE(exhaustedAt, 0u);
    EXPECT_GT(removedAt, exhaustedAt + 1000);
    EXPECT_LE(removedAt, exhaustedAt + 1020);
    EXPECT_EQ(packets.InUse(), 0);
}

// A placeholder standing in for a stitched one: counts the samples asked for and hands out the next.
class Sequence : public PlaceHolder {
public:
    void SoundCallback(Bank::CBank*& bank, s32& patch) override {
        ++asked;
        bank = asked < left ? next : nullptr;
        patch = asked < left ? 2 : -1;
    }
    void OnSoundFinishedPlaying() override { ++finished; }
    Bank::CBank* next = nullptr;
    int asked = 0, left = 0, finished = 0;
};

TEST_F(Kinds, PacketStreamsSubmitAtHalfTheCurrentSampleAndGoASecondAfterTheEnd) {
    const s32 xa = AddBank("banks/pxa", {{0xB1, 100, true}});
    Sequence owner;
    owner.next = Streamer().GetBank(xa);
    owner.left = 3;  // two more samples
    TbSoundSampleInfo info;
    info.mpBank = owner.next;
    info.mNumber = 2;
    info.mpPh = &owner;
    info.mCallback = &owner;
    info.mMask = kInfoSequenced;
    PacketStreamPlayer& packets = Module().mPacketStreamPlayer;
    const s32 handle = packets.Play(info);
    ASSERT_GT(handle, 0);
    PacketStream& stream = *packets.FindStream(handle);
    EXPECT_FALSE(stream.mNonPacketStreamed);
    EXPECT_EQ(stream.mCurrentPatchSize, 3200);  // frames
    stream.ProcessFrame(1599);
    EXPECT_EQ(owner.asked, 0);
    stream.ProcessFrame(1);
    EXPECT_EQ(owner.asked, 1);
    stream.ProcessFrame(3199);
    EXPECT_EQ(owner.asked, 1);
    stream.ProcessFrame(1);
    EXPECT_EQ(owner.asked, 2);
    stream.ProcessFrame(3200);
    EXPECT_EQ(owner.asked, 3);  // none left
    EXPECT_TRUE(stream.mComplete);
    stream.OnFinish();  // the last packet started
    EXPECT_TRUE(stream.mRemoveMe);
    VorskTest::Now() += 1000;
    packets.Process();
    EXPECT_EQ(packets.FindStream(handle), &stream);
    VorskTest::Now() += 1;
    packets.Process();
    EXPECT_EQ(packets.FindStream(handle), nullptr);
    EXPECT_EQ(owner.finished, 1);
}

// Other formats play as voices one after another, timed by the runtime's clock and the pitch.
TEST_F(Kinds, VoiceStreamsAskForTheNextSampleWhenThePitchedLengthHasPassed) {
    const s32 pcm = AddBank("banks/pcm", {{0xC1, 500}});
    Sequence owner;
    owner.next = Streamer().GetBank(pcm);
    owner.left = 5;
    TbSoundSampleInfo info;
    info.mpBank = owner.next;
    info.mNumber = 2;
    info.mpPh = &owner;
    info.mCallback = &owner;
    info.mMask = kInfoSequenced | kInfoPitch;
    info.mPitch = 96;  // twice the rate
    PacketStreamPlayer& packets = Module().mPacketStreamPlayer;
    const s32 handle = packets.Play(info);
    ASSERT_GT(handle, 0);
    EXPECT_TRUE(packets.FindStream(handle)->mNonPacketStreamed);
    VorskTest::Now() += 249;
    packets.Process();
    EXPECT_EQ(owner.asked, 0);
    VorskTest::Now() += 1;
    packets.Process();
    EXPECT_EQ(owner.asked, 1);
    EXPECT_EQ(owner.finished, 1);
    EXPECT_TRUE(packets.Stop(static_cast<u32>(handle)));
    EXPECT_FALSE(packets.Stop(static_cast<u32>(handle)));

    // Ten slots: the eleventh request finds none.
    TbSoundSampleInfo plain;
    plain.mpBank = owner.next;
    plain.mNumber = 2;
    plain.mpPh = &owner;
    for (u32 i = 0; i < kPacketStreamSlots; ++i) EXPECT_GT(packets.Play(plain), 0) << i;
    EXPECT_EQ(packets.Play(plain), -1);
}

}  // namespace

namespace {

using namespace audio::VorskRT;

std::atomic<u32> gSharedNow{100000};
u32 SharedNow() { return gSharedNow.load(); }

// The driver thread mixes (and so feeds a looping stitched sequence through its callbacks) while the
// main thread runs the runtime's update and steers the placeholder: the update holds the critical
// section for its whole pass and the player's calls take it, so nothing races (a thread-sanitizer run
// checks this).
TEST_F(Kinds, StitchedCallbacksOnTheDriverThreadBesideTheUpdate) {
    AddBank("banks/xaloop", {{0xD1, 20, true}, {0xD2, 20, true}});
    const s32 slot = AddCategory("banks/xaloop", {Sounds(1, kEventStitched | kEventContinuous | kEvent2D, {{0xD1, 0}, {0xD2, 0}})});
    SetRuntimeClock(SharedNow);
    const u32 handle = Play(slot, 1);
    gVorskMain.Process();
    ASSERT_GE(Find(handle)->mProperties.mVoiceHandle, 0);
    // The driver thread mixes until the sequence has moved on a few samples (however busy the host).
    std::atomic<bool> stop{false};
    std::thread driver([&] {
        while (!stop) {
            Platform::AudioPump(1);
            gSharedNow += 3;
        }
    });
    auto played = [&] {
        SNDSYS_entercritical();
        const u32 count = Find(handle)->mSoundManager.mPlayedCount;
        SNDSYS_leavecritical();
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    u32 updates = 0;
    while (played() <= 5 && std::chrono::steady_clock::now() < deadline) {
        gVorskMain.Process();
        Player().UpdateEvent(handle, {static_cast<f32>(updates % 7), 0.0f, 0.0f}, {});
        Player().SetEventVolume(handle, updates % 100);
        ++updates;
        std::this_thread::yield();
    }
    stop = true;
    driver.join();
    EXPECT_GT(played(), 5u);
    EXPECT_GT(updates, 0u);
    Player().StopEvent(handle);
    gVorskMain.Process();
    EXPECT_EQ(Find(handle), nullptr);
    EXPECT_EQ(Module().mPacketStreamPlayer.InUse(), 0);
    SetRuntimeClock(VorskTest::ClockNow);
}

}  // namespace
