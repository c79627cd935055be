// Category emitters from the sound-effect handler: they play their category's events through the sound
// runtime at the gain of the fader the mixer picks, follow that fader, and let go of a category that is
// unloaded; sound-effect emitters obey the program-wide switch.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Kettra/Common/DefaultIAllocator.h"
#include "VorskMain.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "services/AudioHash.h"
#include "services/AudioLog.h"
#include "services/AudioServicesHandler.h"
#include "services/CatEmitter.h"
#include "services/Mixer.h"
#include "services/SFXHandler.h"
#include "services/SoundResources.h"
#include "testing/recording_audio_log.h"
#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"

namespace {

using audio::VorskRT::gVorskMain;

// The bank loaded for a category takes the next tag, so tag + 1 is in use as well.
constexpr s32 kCategoryTag = 0x4354;
constexpr u32 kEvent = 0x51;

// Copies the bytes into arena memory aligned to 32, with 32 bytes to spare. Nothing here frees the
// block: the resources keep pointing into it after the vector is gone.
char* InConsoleMemory(const std::vector<u8>& bytes) {
    auto* p = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()) + 32, 32));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// Picks fader 0x77 for the category and event asked; remembers what it was asked.
class FakeMixer final : public audio::IMixerControl {
public:
    // The criteria are copied because the caller's array need not outlive the call. A test sets
    // `fader` to 0 to answer that no fader matches.
    s32 FindFader(const audio::MixerCriterion* criteria, u32 count) override {
        asked.assign(criteria, criteria + count);
        return fader;
    }
    std::vector<audio::MixerCriterion> asked;
    s32 fader = 0x77;
};

// Starts the services with a fake mixer control and two chained buses, 0x70 above 0x77. The fake
// picks 0x77, so an emitter's gain is the product of both positions.
class CatEmitters : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::AudioReset();
        mPrevious = Platform::SetTimeSource(&mClock);
        Snd::ResetForTests();
        ASSERT_TRUE(mServices.Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, ""));
        ASSERT_TRUE(mSfx.Init(&mServices));
        mServices.SetMixerControlOverride(&mMixer);
        mParent.SetPosition(0.5f);
        mChild.SetPosition(0.5f);
        mChild.mpParent = &mParent;
        // The buses are members of the fixture, merely linked into the services' list; TearDown
        // unlinks them again.
        mServices.MixerBuses().PushFront(&mParent);
        mServices.MixerBuses().PushFront(&mChild);
    }
    void TearDown() override {
        // The mute flag and the effects switch are shared by the whole program, so a test that
        // fails halfway must not leave them changed for the next.
        audio::MixerHandler::mMuteMixer = false;
        mSfx.EnableSFX();
        // Cleared before DeInit so that the shut-down does not find the fixture's own buses in the
        // list.
        mServices.MixerBuses().Clear();
        mServices.DeInit();
        EXPECT_EQ(audio::CatEmitter::GetAllocator().PageCount(), 0u) << "unbound at shut-down";
        Snd::ResetForTests();
        Platform::AudioReset();
        Platform::SetTimeSource(mPrevious);
    }
    // A category of one event (one sound, one sample) over a loaded memory bank.
    void LoadCategory(s32 tag = kCategoryTag) {
        // The first patch carries the bank's name table with the id 0x99, which the category's
        // sample refers to below. The second holds the sound: 3,200 samples at 32,000 Hz, a tenth
        // of a second.
        const std::vector<u8> bank = Testing::SoundBankWriter{}
                                         .Patch({Testing::SoundTimbre{}.UserData(Testing::BankNameTable({0x99})).Pcm16({{0, 0}}, 32000)})
                                         .Patch({Testing::SoundTimbre{}.Pcm16({std::vector<s16>(3200, 1000)}, 32000)})
                                         .Build();
        s32 bankTag = tag + 1;
        // Registered without its extension as "banks/sfx", the name the category data gives for
        // its bank. The two have to match for the event to find its samples.
        ASSERT_TRUE(mSfx.CreateBankResource("banks/sfx.sdt", bankTag, InConsoleMemory(bank), static_cast<u32>(bank.size())));
        Testing::CategoryEvent event;
        event.id = kEvent;
        Testing::CategorySound sound;
        sound.samples.push_back(Testing::CategorySample{100, 0, 0x99});
        event.sounds.push_back(sound);
        const std::vector<u8> bytes = Testing::CategoryDataWriter{}.BankName("banks/sfx").Event(event).Build();
        char* data = InConsoleMemory(bytes);
        // Both steps get the same pointer, because the fix-up changes the data in place and the
        // registration reads the result.
        ASSERT_TRUE(mSfx.CreateFixedUpResource(tag, data, static_cast<u32>(bytes.size())));
        ASSERT_TRUE(mSfx.RegisterFixedUpResource(nullptr, tag, data, static_cast<u32>(bytes.size())));
    }
    // The cast relies on both calls handing out CatEmitter objects; a null from an exhausted pool
    // stays null.
    audio::CatEmitter* Create(s32 tag, bool sfx = false) {
        return static_cast<audio::CatEmitter*>(sfx ? mSfx.CreateSFXEmitter(tag, false) : mSfx.CreateEmitter(tag, false));
    }

    Platform::SteppedClock mClock{Platform::kFastForwardStart};
    Platform::TimeSource* mPrevious = nullptr;
    audio::AudioServicesHandler mServices;
    audio::SFXHandler mSfx;
    FakeMixer mMixer;
    audio::MixerImpl mParent{0x70};
    audio::MixerImpl mChild{0x77};
};

TEST_F(CatEmitters, AnEventPlaysAtItsFadersValueAndFollowsIt) {
    // An emitter made before its category is loaded keeps the id and finds the category later.
    audio::CatEmitter* emitter = Create(kCategoryTag);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->GetTypeId(), 0x43415445u);
    // Fails for want of the category, not of the emitter: the same call succeeds once the category
    // is loaded.
    EXPECT_FALSE(emitter->PlayEvent(kEvent));
    EXPECT_EQ(emitter->Resource(), nullptr);
    LoadCategory();
    ASSERT_TRUE(emitter->PlayEvent(kEvent));
    ASSERT_NE(emitter->Resource(), nullptr);
    EXPECT_TRUE(emitter->IsPlaying());

    // The mixer was asked for the category's tag, then the event; parent 0.5 x child 0.5.
    ASSERT_EQ(mMixer.asked.size(), 2u);
    EXPECT_EQ(mMixer.asked[0].mName, audio::MakeAudioHash("category"));
    EXPECT_EQ(mMixer.asked[0].mValue, kCategoryTag);
    EXPECT_EQ(mMixer.asked[1].mName, audio::MakeAudioHash("event"));
    EXPECT_EQ(mMixer.asked[1].mValue, static_cast<s32>(kEvent));
    EXPECT_EQ(emitter->GetMixerBusId(), 0x77);
    EXPECT_FLOAT_EQ(emitter->LastMixPos(), 0.25f);

    // Only the parent moves. The playing emitter picks it up on the next update, without a new
    // event: 0.8 x 0.5 = 0.4.
    mParent.SetPosition(0.8f);
    mServices.OnUpdate(40);
    EXPECT_FLOAT_EQ(emitter->LastMixPos(), 0.4f);
    // Mute brings the gain to 0 while both faders keep their positions.
    audio::MixerHandler::mMuteMixer = true;
    mServices.OnUpdate(80);
    EXPECT_FLOAT_EQ(emitter->LastMixPos(), 0.0f);
    audio::MixerHandler::mMuteMixer = false;

    // A second event stops the first before it starts: one placeholder of the emitter's at a time.
    const u32 first = emitter->Handle();
    ASSERT_TRUE(emitter->PlayEvent(kEvent));
    EXPECT_NE(emitter->Handle(), first);
    // The stopped placeholder is looked up after an update, which gives the runtime its chance to
    // drop it.
    mServices.OnUpdate(120);
    EXPECT_EQ(gVorskMain.GetPlaceHolderManager()->FindPlaceHolder(first), nullptr);
    EXPECT_NE(gVorskMain.GetPlaceHolderManager()->FindPlaceHolder(emitter->Handle()), nullptr);

    // Without a fader the event plays at full gain.
    mMixer.fader = 0;
    ASSERT_TRUE(emitter->PlayEvent(kEvent));
    EXPECT_FLOAT_EQ(emitter->LastMixPos(), 1.0f);
    mSfx.RemoveEmitter(emitter);
    EXPECT_EQ(audio::CatEmitter::InUse(), 0u);
}

// Follows the references: 2 after playing, 1 once RemoveResource takes the list's, 0 when the
// update makes the emitter notice and let go. Only then does the block return to the pool.
TEST_F(CatEmitters, AnUnloadedCategoryIsLetGoOnTheNextUpdate) {
    LoadCategory();
    audio::CatEmitter* emitter = Create(kCategoryTag);
    ASSERT_TRUE(emitter->PlayEvent(kEvent));
    // A plain pointer that holds no reference, so it is not read again after the removal.
    const auto* resource = emitter->Resource();
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetRefCount(), 2) << "the list's and the emitter's";
    // A copy, since RemoveResource takes the tag by reference and the constant cannot be passed.
    s32 tag = kCategoryTag;
    ASSERT_TRUE(mSfx.RemoveResource(tag));
    EXPECT_EQ(audio::CatResource::InUse(), 1u) << "the emitter still holds it";
    mServices.OnUpdate(40);
    EXPECT_EQ(emitter->Resource(), nullptr);
    EXPECT_FALSE(emitter->IsPlaying());
    EXPECT_EQ(audio::CatResource::InUse(), 0u);

    // Only a category resource is taken: the bank's tag leaves the emitter without one.
    emitter->AttachResource(kCategoryTag + 1);
    EXPECT_EQ(emitter->Resource(), nullptr);
    EXPECT_EQ(emitter->GetResourceId(), kCategoryTag + 1);
    EXPECT_FALSE(emitter->PlayEvent(kEvent));
}

// The switch is checked when an event starts, so turning it off refuses new events but leaves the
// running one alone. Both emitters share one category, which leaves their kind as the only
// difference.
TEST_F(CatEmitters, SoundEffectEmittersObeyTheSwitchAndCategoryEmittersDoNot) {
    LoadCategory();
    audio::CatEmitter* effect = Create(kCategoryTag, true);
    audio::CatEmitter* category = Create(kCategoryTag);
    ASSERT_TRUE(effect->PlayEvent(kEvent));
    mSfx.DisableSFX();
    EXPECT_TRUE(effect->IsPlaying()) << "what plays goes on";
    EXPECT_FALSE(effect->PlayEvent(kEvent));
    EXPECT_TRUE(category->PlayEvent(kEvent));
    mSfx.EnableSFX();
    EXPECT_TRUE(effect->PlayEvent(kEvent));

    // No emitter means no event, hence the value for "none" instead of a time of 0.
    EXPECT_EQ(mSfx.GetStreamCurrentTime(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(audio::CatEmitter::InUse(), 2u);
    // The services' shut-down (in TearDown) destroys emitters still listed and unbinds their pool.
}

// One emitter more than a page holds forces a second page. Tag 0 attaches no resource, so no
// category is needed.
TEST_F(CatEmitters, TheEmitterPoolGrowsByPagesAndTrimsBackToItsFirst) {
    std::vector<audio::IEmitter*> emitters;
    for (u32 i = 0; i < audio::CatEmitter::kPoolSize + 1; ++i) {
        emitters.push_back(mSfx.CreateEmitter(0, false));
        ASSERT_NE(emitters.back(), nullptr) << i;
    }
    EXPECT_EQ(audio::CatEmitter::GetAllocator().PageCount(), 2u);
    for (audio::IEmitter* e : emitters) mSfx.RemoveEmitter(e);
    EXPECT_EQ(mServices.Emitters().First(), nullptr);
    // Trimmed after every emitter is gone; the first page stays, so the count ends at 1 and not at
    // 0.
    mServices.TrimStaticAllocators();
    EXPECT_EQ(audio::CatEmitter::GetAllocator().PageCount(), 1u);
}

}  // namespace

namespace {

class QuietDebug final : public audio::IDebug {
public:
    // Drops its output: the tests need a non-null diagnostics object, not what it would print.
    void Trace(const char*, ...) override {}
    void Assert(bool, const char*, ...) override {}
};

// A report needs the channel on, a level above 0 and a diagnostics object together. The first two
// cases each lack one of the last two, and only the third has them all.
TEST_F(CatEmitters, RequestsAndFailuresAreReportedWithTheLevelChannelAndDiagnostics) {
    Testing::RecordingAudioLog log;
    QuietDebug debug;
    mServices.SetLoggy(&log);
    audio::loggy::SetChannelState("sfxevents", true);
    audio::CatEmitter* emitter = Create(kCategoryTag);
    // Both names read "Unknown" because no hash table was created to record them.
    const std::string request = "SendEvent,[cat:Unknown][event:Unknown]\n";
    const struct {
        s32 level;
        audio::IDebug* diagnostics;
        bool reported;
    } cases[] = {{1, nullptr, false}, {0, &debug, false}, {1, &debug, true}};
    for (const auto& c : cases) {
        log.lines.clear();
        log.errors.clear();
        audio::loggy::gLogLevel = c.level;
        audio::AudioServicesHandler::mpDebug = c.diagnostics;
        // The result is the same in all cases: reporting must not change what PlayEvent answers.
        EXPECT_FALSE(emitter->PlayEvent(kEvent));  // no category yet
        EXPECT_EQ(log.lines.size(), c.reported ? 1u : 0u) << c.level;
        if (!c.reported) continue;
        EXPECT_EQ(log.lines[0], request);
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_EQ(log.errors[0], (std::array<u32, 3>{1, static_cast<u32>(kCategoryTag), kEvent}));
    }
    // Level and diagnostics are still on from the last case, so a successful request is logged
    // too, but without an error.
    LoadCategory();
    log.lines.clear();
    log.errors.clear();
    ASSERT_TRUE(emitter->PlayEvent(kEvent));
    EXPECT_EQ(log.lines, std::vector<std::string>{request});
    EXPECT_TRUE(log.errors.empty());
    audio::loggy::SetChannelState("sfxevents", false);
    ASSERT_TRUE(emitter->PlayEvent(kEvent));
    // Still the one line from the play before, as the log was not cleared: the closed channel
    // added nothing.
    EXPECT_EQ(log.lines.size(), 1u);

    audio::loggy::gLogLevel = 0;
    audio::loggy::ResetChannels();
    audio::AudioServicesHandler::mpDebug = nullptr;
    // The log and the diagnostics object are locals, so the services must let go of both before
    // the test returns.
    mServices.SetLoggy(nullptr);
    mSfx.RemoveEmitter(emitter);
}

}  // namespace
