// The audio services start the sound library as the console's sound setting asks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Engine/Bank/Bank.h"
#include "Kettra/Common/DefaultIAllocator.h"
#include "VorskMain.h"
#include "platform/ai.h"
#include "platform/ax.h"
#include "platform/fast_forward.h"
#include "platform/settings.h"
#include "services/AudioHash.h"
#include "services/AudioServicesHandler.h"
#include "drv/snddrv.h"

namespace {

using Platform::SoundMode;

// The sound mode, the time source and the library's state outlive a test, so SetUp saves or resets
// them and TearDown puts them back. A test can then change the setting or leave early on a failed
// ASSERT without disturbing the next one.
class AudioServices : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::AudioReset();
        mPrevious = Platform::SetTimeSource(&mClock);
        Snd::ResetForTests();
        mSavedMode = Platform::Settings().soundMode;
    }
    void TearDown() override {
        Platform::Settings().soundMode = mSavedMode;
        Snd::ResetForTests();
        Platform::AudioReset();
        Platform::SetTimeSource(mPrevious);
    }
    Platform::SteppedClock mClock{Platform::kFastForwardStart};
    Platform::TimeSource* mPrevious = nullptr;
    SoundMode mSavedMode = SoundMode::Stereo;
};

// Each row runs a full start and shut-down with services of its own. The checks after DeInit
// matter for the next row too, which has to begin with no library running.
TEST_F(AudioServices, StartTheSoundLibraryForEachSoundSetting) {
    const struct {
        SoundMode setting;
        u8 channels;
    } table[] = {{SoundMode::Mono, 1},
                 {SoundMode::Stereo, 2},
                 {SoundMode::Surround, 2},
                 {static_cast<SoundMode>(7), 2}};  // a setting the console does not know: stereo
    for (const auto& row : table) {
        Platform::Settings().soundMode = row.setting;
        audio::AudioServicesHandler services;
        ASSERT_TRUE(services.Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, ""));
        EXPECT_TRUE(Snd::System::IsInited());
        SNDSYSOPTS opts;
        SNDSYS_getopts(&opts);
        EXPECT_EQ(opts.set.outchannels, row.channels);
        EXPECT_EQ(opts.set.devvoices[0], 8);
        EXPECT_EQ(opts.set.devvoices[4], 48);
        EXPECT_EQ(opts.set.maxbanks, 32);
        EXPECT_EQ(opts.set.maxstreams, 16);
        EXPECT_EQ(opts.set.stealequal, 0);
        // 0x25800 is 153,600 bytes, the same heap that the failing start further down is meant to
        // exceed.
        EXPECT_EQ(Snd::heapsize, 0x25800);
        // Stays stereo for the mono row as well: there the setting shows only in the library's own
        // channel count, which is 1.
        EXPECT_EQ(AXGetMode(), AX_MODE_STEREO);
        EXPECT_EQ(snddrv.mixerready, 1);
        EXPECT_TRUE(AICheckInit());
        // The library runs: frames reach its driver, whose 100 Hz tick moves.
        Platform::AudioPump(30);
        // Integer arithmetic, from left to right: 10 * 100 / 111 is 1000 / 111 = 9, and 1 more
        // makes 10 ticks.
        EXPECT_EQ(sndgs.ticks100hz, 10u * 100 / 111 + 1);
        services.DeInit();
        EXPECT_FALSE(Snd::System::IsInited());
        EXPECT_EQ(Snd::pheap, nullptr);
    }
}

TEST_F(AudioServices, RefuseANullAllocator) {
    audio::AudioServicesHandler services;
    EXPECT_FALSE(services.Init(nullptr, nullptr, ""));
    // The refusal has to come before the library starts, so there is nothing to shut down here.
    EXPECT_FALSE(Snd::System::IsInited());
}

// The sound-bank runtime starts between the library and the music engine, and its bank loads are
// pending while any waits, opened and closed through the services, and forgotten with the runtime.
TEST_F(AudioServices, StartTheSoundRuntimeAndGateItsBankLoads) {
    using audio::VorskRT::gVorskMain;
    audio::AudioServicesHandler services;
    // Asked before Init on purpose: without a runtime the answer is false.
    EXPECT_FALSE(services.Pending());
    ASSERT_TRUE(services.Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, ""));
    ASSERT_TRUE(gVorskMain.IsUp());
    audio::VorskRT::TbTarn& module = *gVorskMain.GetTarnModule();
    EXPECT_FALSE(services.Pending());
    // The load list is handed this local's address, so the runtime is shut down explicitly below,
    // before the bank goes out of scope.
    audio::VorskRT::Bank::CASyncBank bank;
    // No update runs in this test, so the load stays queued and Pending answers for the list
    // alone.
    ASSERT_TRUE(module.AddToBankLoadList(&bank, "audio/waiting", 0, 0, 1));
    EXPECT_TRUE(services.Pending());
    services.StopBankLoading();
    EXPECT_FALSE(module.mbBankLoadProcessOk);
    services.AllowBankLoading();
    EXPECT_TRUE(module.mbBankLoadProcessOk);
    services.StopBankLoading();
    EXPECT_TRUE(services.Pending()) << "a closed gate keeps the load waiting";
    services.DeInit();
    EXPECT_FALSE(gVorskMain.IsUp());
    EXPECT_FALSE(services.Pending());
}

// The library's heap cannot hold its voices, so the library does not start: neither the runtime nor the
// music engine is started after it.
TEST_F(AudioServices, ALibraryThatDoesNotStartStopsBeforeTheRuntime) {
    // Set before Init, which sizes the voices. 56 voices with 1,000 gains each make 56,000 gains,
    // for which the heap would leave less than 3 bytes apiece.
    Snd::gMaxFxBuses = 1000;  // 56 voices with 1,000 effect gains each are far more than the 153,600 bytes
    audio::AudioServicesHandler services;
    EXPECT_FALSE(services.Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, ""));
    EXPECT_FALSE(Snd::System::IsInited());
    EXPECT_FALSE(audio::VorskRT::gVorskMain.IsUp());
    EXPECT_FALSE(services.Pending());
    // DeInit after a failed Init has to be harmless, since a caller may shut down without knowing
    // how far the start came.
    services.DeInit();
}

TEST_F(AudioServices, LowPassAndReverbDistancesReachTheRuntime) {
    audio::AudioServicesHandler services;
    ASSERT_TRUE(services.Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, ""));
    services.SetLowPassFilter(4000, 0.5f);
    services.Set3DReverbInfo(2.0f, 50.0f);
    // The module belongs to the running runtime, so its values are read before DeInit. 2.0 and
    // 50.0 are exact in floating point, which is why plain equality is enough.
    const audio::VorskRT::TbTarn& module = *audio::VorskRT::gVorskMain.GetTarnModule();
    EXPECT_EQ(module.mLowPassCutoff, 4000);
    EXPECT_EQ(module.mReverbMinDist, 2.0f);
    EXPECT_EQ(module.mReverbMaxDist, 50.0f);
    services.DeInit();
}

TEST_F(AudioServices, HashNamesAreRecordedOnlyWithHashDebuggingAndATable) {
    audio::AudioServicesHandler services;
    ASSERT_TRUE(services.Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, ""));
    // As the program runs: no table, every hash unnamed.
    services.SetHashDebug(true);
    // Without a table MakeHash still returns the right value; only the name is lost.
    const u32 master = services.MakeHash("master-");
    EXPECT_EQ(master, audio::MakeAudioHash("master-"));
    EXPECT_STREQ(services.GetHashName(master), "Unknown");
    // A diagnostic build's table.
    services.CreateHashTable();
    // Hashed again because the first call came before the table existed and recorded nothing.
    services.MakeHash("master-");
    EXPECT_STREQ(services.GetHashName(master), "master-");
    // Passing a hash as the start value continues it, so "fader" on top of "master-" equals the
    // hash of the whole "master-fader", and the recorded name is joined the same way.
    const u32 fader = services.MakeHash("fader", master);
    EXPECT_EQ(fader, audio::MakeAudioHash("master-fader"));
    EXPECT_STREQ(services.GetHashName(fader), "master-fader");
    // 40 characters in, 30 kept. The joined case below is one shorter: the 12 characters of
    // "master-fader" leave room for 17 of the tail, 29 in all.
    const std::string longName(40, 'x');
    EXPECT_STREQ(services.GetHashName(services.MakeHash(longName.c_str())), std::string(30, 'x').c_str());
    // Joined names are cut to 29 characters.
    EXPECT_STREQ(services.GetHashName(services.MakeHash("-and-a-long-tail-to-it", fader)), "master-fader-and-a-long-tail-");
    services.AddToHashTable("another", master);  // a named hash keeps its name
    EXPECT_STREQ(services.GetHashName(master), "master-");
    services.SetHashDebug(false);
    // The table is still there, but with debugging off a new name is not entered.
    EXPECT_STREQ(services.GetHashName(services.MakeHash("quiet")), "Unknown");
    services.DeInit();
}

// A resource that counts the references it is given back.
class CountedResource final : public audio::Resource {
public:
    // Overwrites the count the base class starts with, so a test can pose as several holders. The
    // tag is 1 for every instance.
    explicit CountedResource(s32 refs) : Resource(1) { mRefCount = refs; }
    // Counts first, then lets the base do the real release, which may call DeleteMe.
    void DecRef() override {
        ++mDecRefs;
        Resource::DecRef();
    }
    u32 GetTypeId() const override { return audio::TypeCode("TEST"); }
    bool IsValid() const override { return true; }
    // The objects live on the test's stack, so this only notes the call instead of freeing
    // anything.
    void DeleteMe() override { mDeleted = true; }
    int mDecRefs = 0;
    bool mDeleted = false;
};

// The resource with three references sits between two that die, so the shut-down has to get past
// both kinds. One reference back takes it from 3 to 2 and the others from 1 to 0.
TEST_F(AudioServices, ShutDownGivesEachLiveResourceOneReferenceBack) {
    audio::AudioServicesHandler services;
    ASSERT_TRUE(services.Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, ""));
    CountedResource once(1), shared(3), last(1);
    services.Resources().PushFront(&once);
    services.Resources().PushFront(&shared);
    services.Resources().PushFront(&last);
    services.DeInit();
    EXPECT_EQ(once.mDecRefs, 1);
    EXPECT_EQ(shared.mDecRefs, 1);
    EXPECT_EQ(last.mDecRefs, 1);
    EXPECT_TRUE(once.mDeleted);
    EXPECT_FALSE(shared.mDeleted) << "still held elsewhere";
    EXPECT_EQ(shared.GetRefCount(), 2);
    // The list is emptied even though one of its resources lives on.
    EXPECT_EQ(services.Resources().First(), nullptr);
}

}  // namespace
