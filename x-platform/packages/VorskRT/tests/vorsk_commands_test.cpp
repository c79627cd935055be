/*
 * Sends system commands through the runtime's one command entry and then reads the fields of the
 * sound manager, sound module or map streamer to see what each command changed. The boolean answer
 * is checked apart from the effect, because a command may do its work and still answer false, or
 * answer true and change nothing. The Commands tests get a freshly started runtime from the
 * fixture. The last two tests build their objects directly, without it.
 */
#include <string>
#include <vector>

#include "testing/sound_runtime_writers.h"
#include "vorsk_fixture.h"

namespace {

using namespace audio::VorskRT;
using VorskTest::Contains;
using VorskTest::Log;
using VorskTest::Place;

class Commands : public VorskTest::Runtime {};

// Percentages are stored divided by 100. SetSFXVolume and SetMusicVolume stop at 1.0, so 150
// becomes 1.0, while master keeps 150 as 1.5. User1 writes the speech channel and user2 the
// effects channel, and user2 goes round the effects clamp: 130 is stored as 1.3.
TEST_F(Commands, VolumesAreStoredAsFractionsAndClampedForEffectsAndMusic) {
    struct Case {
        const char* what;
        bool (*set)(u32);
        u32 value;
        EVolumeChannel channel;
        f32 stored;
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case; they can
    // call Run because it is a static member.
    const Case cases[] = {
        {"sfx", [](u32 v) { return Run(TbSysCommand::SetSFXVolume(v)); }, 150, eVolumeEffects, 1.0f},
        {"music", [](u32 v) { return Run(TbSysCommand::SetMusicVolume(v)); }, 150, eVolumeMusic, 1.0f},
        {"master", [](u32 v) { return Run(TbSysCommand::SetMasterVolume(v)); }, 150, eVolumeMaster, 1.5f},
        {"speech", [](u32 v) { return Run(TbSysCommand::SetSpeechVolume(v)); }, 120, eVolumeSpeech, 1.2f},
        {"user1", [](u32 v) { return Run(TbSysCommand::SetUser1Volume(v)); }, 40, eVolumeSpeech, 0.4f},
        {"user2", [](u32 v) { return Run(TbSysCommand::SetUser2Volume(v)); }, 130, eVolumeEffects, 1.3f},
    };
    // Several rows share a channel (speech and user1, sfx and user2), so each stored value has to
    // be checked before the next row overwrites it.
    for (const Case& c : cases) {
        // The volume update that follows answers false.
        EXPECT_FALSE(c.set(c.value)) << c.what;
        EXPECT_FLOAT_EQ(Manager().mVolumes[c.channel], c.stored) << c.what;
        // A false answer must still leave the guard free, since a guard that stays locked refuses
        // the next entry.
        EXPECT_FALSE(TbAudioSemaphore.IsLocked());
    }
    // Effects volume is written through user2 and read back through the SFX getter: 30 is stored
    // as 0.3 and returns as 30. After SetSFXVolume(150) the getter gives 100, because the clamp
    // was applied on storing and the 150 is gone.
    u32 sfx = 0, music = 0;
    EXPECT_FALSE(Run(TbSysCommand::SetUser2Volume(30)));
    EXPECT_TRUE(Run(TbSysCommand::GetSFXVolume(&sfx)));
    EXPECT_EQ(sfx, 30u);
    Run(TbSysCommand::SetSFXVolume(150));
    Run(TbSysCommand::GetSFXVolume(&sfx));
    EXPECT_EQ(sfx, 100u);
    // 0.57 has no exact binary form, so this round trip also shows that the conversion back does
    // not drop to 56.
    Run(TbSysCommand::SetMusicVolume(57));
    EXPECT_TRUE(Run(TbSysCommand::GetMusicVolume(&music)));
    EXPECT_EQ(music, 57u);
}

TEST_F(Commands, TogglesTakeTheLowByteOfTheirChannel) {
    EXPECT_TRUE(Run(TbSysCommand::ToggleUser1(0)));
    EXPECT_EQ(Manager().mVolumeToggles[eVolumeSpeech], 0);
    // 0x102 keeps only 0x02. The stored byte is not reduced to 0 or 1, so code reading a toggle
    // must test for non-zero and not compare with 1.
    EXPECT_TRUE(Run(TbSysCommand::ToggleSFX(0x102)));
    EXPECT_EQ(Manager().mVolumeToggles[eVolumeEffects], 2);
    // User2 shares the effects toggle and so replaces the 2 just stored there.
    Run(TbSysCommand::ToggleUser2(0));
    EXPECT_EQ(Manager().mVolumeToggles[eVolumeEffects], 0);
    Run(TbSysCommand::ToggleMaster(0));
    Run(TbSysCommand::ToggleMusic(0));
    EXPECT_EQ(Manager().mVolumeToggles[eVolumeMaster], 0);
    EXPECT_EQ(Manager().mVolumeToggles[eVolumeMusic], 0);
}

TEST_F(Commands, ReverbCommandsPassOnlyPresetsBelowTen) {
    // 10 is the first preset number refused. The status still being 0 afterwards shows that
    // neither refused command got as far as the module.
    EXPECT_FALSE(Run(TbSysCommand::SetReverb(static_cast<EReverbPreset>(10), 1.0f, 0.5f, 0.5f)));
    EXPECT_FALSE(Run(TbSysCommand::RegisterReverbPresetData(Place(std::vector<u8>(56, 0)), static_cast<EReverbPreset>(10), 56)));
    EXPECT_EQ(Module().mReverbStatus, 0u);
    // Without custom data nothing happens and the answer is true.
    EXPECT_TRUE(Run(TbSysCommand::SetReverb(eHall, 1.0f, 0.5f, 0.5f)));
    EXPECT_EQ(Module().mpSWReverb, nullptr);
}

// The steps build on each other: the category registered here takes slot 1, and the look-ups,
// limits and flushes that follow all address it by that number.
TEST_F(Commands, CategoryCommandsRegisterFindAndFlush) {
    Testing::CategoryEvent event;
    event.id = 0x51;
    event.sounds.push_back(Testing::CategorySound{});
    event.sounds[0].samples.push_back(Testing::CategorySample{});
    const std::vector<u8> bytes = Testing::CategoryDataWriter().BankName("banks/cmd").Event(event).Build();
    char* data = Place(bytes);

    class Names : public IGameInfo {
    public:
        const char* GetHashName(s32 hash) override { return hash == 9 ? "game-nine" : "?"; }
    } names;
    Run(TbSysCommand::SetGameInfo(&names));
    EXPECT_EQ(audio::VorskRT::gVorskMain.GetGameInfo(), &names);
    s32 slot = -1;
    // The slot starts at -1 so that a written result can be told from an untouched one. The final
    // 9 is the game index that the container must carry after registration.
    TRegisterCategoryDataInfo info{"unused", data, static_cast<s32>(bytes.size()), &slot, 9};
    // One info record serves both commands, and the fix-up has to come first because registration
    // expects data already fixed up. These are ASSERTs since the lines below dereference container
    // 1.
    ASSERT_TRUE(Run(TbSysCommand::FixUpCategoryData(&info)));
    ASSERT_TRUE(Run(TbSysCommand::RegisterFixedUpCategoryData(&info)));
    ASSERT_EQ(slot, 1);
    EXPECT_EQ(Streamer().GetCategoryContainer(1)->mGameIndex, 9u);

    TbAudioEvent there(1, 0x51), missing(1, 0x52), noCategory(5, 0x51);
    EXPECT_TRUE(Run(TbSysCommand::DoesEventExistInCategory(&there)));
    EXPECT_FALSE(Run(TbSysCommand::DoesEventExistInCategory(&missing)));
    // Cleared here so that the assertion text can only come from the look-up in category 5, where
    // nothing was registered.
    Log().clear();
    EXPECT_FALSE(Run(TbSysCommand::DoesEventExistInCategory(&noCategory)));
    EXPECT_TRUE(Contains(Log(), "AUDIO ASSERT"));

    EXPECT_TRUE(Run(TbSysCommand::SetConcurrentInstanceLimit(1, 0x51, 3)));
    EXPECT_TRUE(Run(TbSysCommand::SetMinRetriggerTime(1, 0x51, 250)));
    // The category holds a single event, so the first record is that of 0x51, and the limits set
    // by command can be read straight from it.
    CEventData& record = *Streamer().GetCategoryContainer(1)->GetCategory()->Events();
    EXPECT_EQ(record.mInstanceLimit, 3);
    EXPECT_EQ(record.mMinRetriggerTime, 250u);
    // An unknown event still answers true, so the answer does not tell whether a limit was set.
    // What shows it is the existing record, which keeps 3 and does not become 7.
    EXPECT_TRUE(Run(TbSysCommand::SetConcurrentInstanceLimit(1, 0x52, 7)));
    EXPECT_EQ(record.mInstanceLimit, 3);

    // Slot 0 stands for no category: flushing it answers true and leaves category 1 registered.
    EXPECT_TRUE(Run(TbSysCommand::FlushCategoryData(0)));
    EXPECT_NE(Streamer().GetCategoryContainer(1), nullptr);
    EXPECT_TRUE(Run(TbSysCommand::FlushCategoryData(1)));
    EXPECT_EQ(Streamer().GetCategoryContainer(1), nullptr);
}

TEST_F(Commands, SettingsReachTheirOwners) {
    // The seven values all differ, so finding 6 in mMaxPitch proves the position of that field; a
    // swapped pair would show another number.
    Run(TbSysCommand::SetOffScreenDucking(TbOffScreenDucking{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Manager().mOffScreenDucking.mMaxPitch, 6);
    Run(TbSysCommand::SetLowPassFilter(TbLowPassFilter{800, 0.5f}));
    EXPECT_EQ(Module().mLowPassCutoff, 800);
    Run(TbSysCommand::Set3DReverbInfo(T3DReverbInfo{5.0f, 50.0f}));
    EXPECT_FLOAT_EQ(Module().mReverbMaxDist, 50.0f);
    Run(TbSysCommand::SetDistanceMapping(2.5f));
    EXPECT_FLOAT_EQ(Manager().mDistanceMultiplier, 2.5f);
    Run(TbSysCommand::SetDroppable(true));
    EXPECT_TRUE(Manager().mDropDroppable);
    Run(TbSysCommand::ImmediateBankLoad(false));
    EXPECT_FALSE(Streamer().mLoadBanksImmediately);
    EXPECT_TRUE(Run(TbSysCommand::SetBankType("")));
    EXPECT_STREQ(Streamer().GetBankNameEnd(), ".sdt");
    // A refused type must leave the earlier ending in place.
    EXPECT_FALSE(Run(TbSysCommand::SetBankType("twelve-chars")));
    EXPECT_STREQ(Streamer().GetBankNameEnd(), ".sdt");

    IBankLoadControl* control = nullptr;
    Run(TbSysCommand::QueryBankControl(&control));
    EXPECT_EQ(control, &Module());
    // 1234 is a marker. The maximum query answers true without writing it, so callers cannot take
    // the variable as filled; the playing query does write, and gives 0.
    u32 channels = 1234;
    EXPECT_TRUE(Run(TbSysCommand::GetMaxNumberOfChannels(&channels)));
    EXPECT_EQ(channels, 1234u);
    EXPECT_TRUE(Run(TbSysCommand::GetNumberOfPlayingChannels(&channels)));
    EXPECT_EQ(channels, 0u);

    EXPECT_TRUE(Run(TbSysCommand::PauseAll()));
    EXPECT_TRUE(Module().mPaused);
    // Restarting lifts the pause at once but also raises mRestart, which stays set until the next
    // Process call consumes it.
    EXPECT_TRUE(Run(TbSysCommand::RestartAll()));
    EXPECT_FALSE(Module().mPaused);
    EXPECT_TRUE(Module().mRestart);
    audio::VorskRT::gVorskMain.Process();
    EXPECT_FALSE(Module().mRestart);

    TbSpeaker::Stereo stereo;
    EXPECT_TRUE(Run(TbSysCommand::SetSpeakerConfig(&stereo)));
    EXPECT_EQ(Module().mNumListeners, 0);
    EXPECT_FALSE(Run(TbSysCommand::SetEAX(nullptr)));
    EXPECT_FALSE(Run(TbSysCommand::SetEventCategoryId(1, 2)));
    EXPECT_FALSE(TbAudioSemaphore.IsLocked());
}

TEST_F(Commands, DebugCommandsSwitchTheTraceAndBreakFunctions) {
    Run(TbSysCommand::SetDebugTraceActive(false));
    EXPECT_EQ(DefaultAudioTraceFn, &__NULLAudioTraceFn);
    Run(TbSysCommand::SetDebugBreakActive(false));
    EXPECT_EQ(DefaultAudiobreakFn, &__NULLDebugBreakFn);
    // Switching the trace off replaced the capturing function from the fixture, so it is installed
    // again; otherwise the assertion text would never reach the log.
    Run(TbSysCommand::SetDebugTraceFunction(VorskTest::CaptureTrace));
    Log().clear();
    // The silent break function traces its line and returns.
    AUDIO_ASSERT_MSG("it broke");
    // The message is matched in three pieces because the directory before the file name and the
    // line number after it vary with the build and with edits.
    EXPECT_TRUE(Contains(Log(), "\n\n\nAUDIO ASSERT !!! ... \n"));
    EXPECT_TRUE(Contains(Log(), "vorsk_commands_test.cpp("));
    EXPECT_TRUE(Contains(Log(), ") : it broke\n- Continuing program\n\n\n"));

    Run(TbSysCommand::EnableDebugTraceChannel(3));
    EXPECT_TRUE(gAudioDebug.IsTraceEnabled(3));
    Run(TbSysCommand::DisableDebugTraceChannel(0));
    EXPECT_FALSE(gAudioDebug.IsTraceEnabled(0));
    // Channel 9 lies just past the channels checked below. Enabling it must not switch on any of 0
    // to 8, which leaves 3 as the only one enabled.
    Run(TbSysCommand::EnableDebugTraceChannel(9));
    for (u32 c = 0; c < 9; ++c) EXPECT_EQ(gAudioDebug.IsTraceEnabled(c), c == 3) << c;
}

// The guard is not recursive: a second entry is refused, not counted, so a single leave frees it
// after both attempts.
TEST(SoundGuard, EnteringTwiceFailsAndOneLeaveFrees) {
    TbSoundSemaphore guard;
    EXPECT_TRUE(guard.EnterMain());
    EXPECT_FALSE(guard.EnterMain());
    EXPECT_TRUE(guard.IsLocked());
    guard.LeaveMain();
    EXPECT_FALSE(guard.IsLocked());
    EXPECT_TRUE(guard.EnterMain());

    // A new object already counts one reference, hence 2 after the first AddRef. Reaching zero is
    // only reported here: the object is a local and its count is still read afterwards.
    TbRefRelease ref;
    EXPECT_EQ(ref.AddRef(), 2);
    EXPECT_EQ(ref.Release(), 1);
    EXPECT_EQ(ref.Release(), 0);
    EXPECT_EQ(ref.GetRefCount(), 0);
}

TEST(SoundManagerDefaults, StartAsTheRuntimeExpects) {
    ResetAudioDebugForTests();
    gAudioDebug.SetDebugTraceFunction(VorskTest::CaptureTrace);
    gAudioDebug.SetDebugBreakFunction(VorskTest::CaptureBreak);
    Log().clear();
    {
        // The manager lives in its own block so that its destructor has run before the log is
        // searched.
        TbSoundManager manager;
        EXPECT_EQ(manager.mFlags, 8u);
        EXPECT_FLOAT_EQ(manager.mRolloff, 64.0f);
        EXPECT_EQ(manager.mUsedListeners, 1u);
        // The control points into the manager's own array, so it is valid only while the manager
        // lives.
        EXPECT_EQ(manager.mVolumeControl.mpVolume, manager.mVolumes);
        EXPECT_EQ(manager.mVolumeControl.mNumberOfControls, 4u);
        EXPECT_EQ(manager.mOffScreenDucking.mMinPan, 40);
        EXPECT_EQ(manager.mOffScreenDucking.mMaxPan, 90);
        EXPECT_EQ(manager.mOffScreenDucking.mDuckVolume, 100);
        // (min × rolloff − min) / (max − min): (2 × 64 − 2) / 98.
        EXPECT_FLOAT_EQ(manager.GetRolloffFactorToMinMaxDistance(2.0f, 100.0f), 126.0f / 98.0f);
        TbSoundSystemInfo info;
        EXPECT_EQ(info.mBuffersToUse, 1u);
        EXPECT_EQ(info.mNumberOfBanks, 32u);
        EXPECT_EQ(info.mCacheSize, 0x80000);
        EXPECT_EQ(info.mMaxSampleRamSize, 0x2000000);
    }
    // Its destruction closes without the guard: the assertion is raised.
    EXPECT_TRUE(Contains(Log(), "Unguarded entry into re-entrant function."));
    // The trace and break functions are global and would otherwise stay captured for the tests
    // that run next.
    ResetAudioDebugForTests();
}

}  // namespace
