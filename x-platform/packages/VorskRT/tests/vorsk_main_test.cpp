/*
 * Tests a started runtime through its global gVorskMain and the fixture's accessors, from start
 * and shutdown to the order in which queued banks load. The first tests check results directly:
 * listener vectors, pitch ratios, reverb presets and forwarded bank data. The bank tests put a
 * fake device under the file system, so that each file name has a chosen position, and queue fake
 * banks that record when their load begins. Repeated Process calls then drive the queue, and the
 * recorded names are compared with the order of the positions.
 */
#include <cmath>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

#include "file/DeviceDriver.h"
#include "file/filesys.h"
#include "snd/sndfxproc.h"
#include "thread/thread.h"
#include "vorsk_fixture.h"

namespace {

using namespace audio::VorskRT;
using VorskTest::Contains;
using VorskTest::Log;
using VorskTest::Place;

class MainObject : public VorskTest::Runtime {};

TEST_F(MainObject, StartsOnceAndHandsOutItsManagers) {
    // The fixture has already started the runtime, so a second Init has to fail without allocating
    // from the new allocator or replacing the current one.
    Testing::BudgetAllocator other;
    EXPECT_FALSE(gVorskMain.Init(&other));
    EXPECT_EQ(gVorskMain.mpAlloc, &mAlloc);
    EXPECT_EQ(other.live, 0);
    EXPECT_EQ(gpSoundManager, gVorskMain.GetSoundManager());
    EXPECT_EQ(Manager().mpSystemModule, &Module());
    EXPECT_EQ(Manager().mpListenerPosition, gVorskMain.GetVorskPlayer()->mListenerPosition);
    EXPECT_EQ(Module().mpProcessedBanks, &Module().mProcessedBanks[0]);
    EXPECT_EQ(Module().mMaxChannels, 64u);  // buffers to use: the maximum is not given
    EXPECT_EQ(Module().mSndReverbLookup[eCorridor], 230);
    EXPECT_EQ(Module().mSndReverbLookup[eEchoLong], 270);
    EXPECT_EQ(Module().mSystemSampleRate, 22050u);
    EXPECT_EQ(gVorskDebugChannelActive[0], 1);
    EXPECT_FALSE(TbAudioSemaphore.IsLocked());

    gVorskMain.Deinit();
    EXPECT_EQ(mAlloc.live, 0);
    EXPECT_EQ(gVorskMain.GetMapStreamer(), nullptr);
    EXPECT_EQ(gpSoundManager, nullptr);
    EXPECT_FALSE(gVorskMain.Init(nullptr));
    EXPECT_EQ(gVorskMain.mpAlloc, nullptr);
    // A start that fails must not keep the pointer either: this allocator is a local and is gone
    // when the test ends.
    Testing::BudgetAllocator none(0);
    EXPECT_FALSE(gVorskMain.Init(&none));
    EXPECT_EQ(gVorskMain.mpAlloc, nullptr);
    // Leaves the runtime running on the fixture's allocator again, as the test found it.
    ASSERT_TRUE(gVorskMain.Init(&mAlloc));
}

TEST_F(MainObject, ListenersTakeOneToFourAndDeriveTheirRight) {
    const TbSoundPosition at[2] = {{1, 2, 3}, {4, 5, 6}};
    // Counts outside one to four are refused and leave the listener count at 0. The array holds
    // two entries, so a count of 5 has to be turned down before the entries are read.
    EXPECT_EQ(Module().SetListenerPosition(0, at), 0);
    EXPECT_EQ(Module().SetListenerPosition(5, at), 0);
    EXPECT_EQ(Module().mNumListeners, 0);
    EXPECT_EQ(Module().SetListenerPosition(2, at), 1);
    EXPECT_EQ(Module().mNumListeners, 2);
    EXPECT_FLOAT_EQ(Module().mListener[1].mPos.y, 5.0f);

    // right = up × forwards: up y, forwards z gives x; up z, forwards x gives y.
    const TbSoundPosition front[2] = {{0, 0, 1}, {1, 0, 0}};
    const TbSoundPosition top[2] = {{0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(Module().SetListenerDirection(2, front, top), 1);
    // The order of the product matters: forwards × up would give -1 here.
    EXPECT_FLOAT_EQ(Module().mListener[0].mRight.x, 1.0f);
    EXPECT_FLOAT_EQ(Module().mListener[1].mRight.y, 1.0f);
    EXPECT_FLOAT_EQ(Module().mListener[1].mRight.x, 0.0f);

    // The getter reports the first listener: z is 3 from at[0] and 1 from front[0], where the
    // second listener would give 6 and 0.
    f32 position[3], forwards[3];
    Module().GetListenerDirection(position, forwards);
    EXPECT_FLOAT_EQ(position[2], 3.0f);
    EXPECT_FLOAT_EQ(forwards[2], 1.0f);
}

TEST_F(MainObject, PitchIndicesAreNinetySixStepsAnOctave) {
    // The ratio is 2^(index / 96), so 48 gives 2^0.5 and -192 gives 2^-2 = 0.25.
    EXPECT_FLOAT_EQ(TbTarn::ConvertPitchIndexToFrequency(0), 1.0f);
    EXPECT_FLOAT_EQ(TbTarn::ConvertPitchIndexToFrequency(96), 2.0f);
    EXPECT_FLOAT_EQ(TbTarn::ConvertPitchIndexToFrequency(-96), 0.5f);
    EXPECT_FLOAT_EQ(TbTarn::ConvertPitchIndexToFrequency(48), std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(TbTarn::ConvertPitchIndexToFrequency(-192), 0.25f);
}

TEST_F(MainObject, ReverbPresetsAndLevels) {
    char* first = Place(std::vector<u8>(56, 0));
    char* second = Place(std::vector<u8>(56, 1));
    Log().clear();
    EXPECT_EQ(Module().RegisterReverbPresetData(nullptr, eHall, 56), 0);
    EXPECT_TRUE(Contains(Log(), "SOUND - Attempting to register Reverb preset with no data\n"));
    EXPECT_EQ(Module().RegisterReverbPresetData(first, eHall, 56), 1);
    // The first registration wins: a second one for the same preset is refused and logged, and the
    // stored pointer stays on the first block.
    EXPECT_EQ(Module().RegisterReverbPresetData(second, eHall, 56), 0);
    EXPECT_TRUE(Contains(Log(), "SOUND - ReverbPreset 5 already has data\n"));
    // The table holds the caller's pointer, not a copy, so the preset bytes have to stay alive
    // while they are registered.
    EXPECT_EQ(Module().mpCustomReverbs[eHall].mpData, first);
    EXPECT_EQ(Module().mReverbStatus, kReverbCustomRegistered);

    // A preset without data keeps the answer of whether custom data was installed before.
    EXPECT_FALSE(Module().SetReverb(eCorridor, 0, 0, 0.5f));
    EXPECT_TRUE(Module().SetReverb(eHall, 0, 0, 0.25f));
    ASSERT_NE(Module().mpSWReverb, nullptr);
    EXPECT_EQ(Module().mReverbStatus, kReverbCustomRegistered | kReverbCustomInstalled);
    EXPECT_FLOAT_EQ(Module().mpSWReverb->OutputLevel(0), 0.25f);
    EXPECT_TRUE(Module().SetReverb(eCorridor, 0, 0, 0.5f));

    EXPECT_TRUE(Module().SetReverb(eHall, 0, 0, 0.25f));
    // Levels are clamped to 0 to 1: 1.5 is stored as 1.0 and -2.0 as 0.0.
    EXPECT_TRUE(Run(TbSysCommand::SetReverbLevel(1.5f)));
    EXPECT_FLOAT_EQ(Module().mpSWReverb->OutputLevel(0), 1.0f);
    EXPECT_TRUE(Run(TbSysCommand::SetReverbLevel(-2.0f)));
    EXPECT_FLOAT_EQ(Module().mpSWReverb->OutputLevel(1), 0.0f);
}

TEST_F(MainObject, BankUserDataReachesTheNotifier) {
    struct Notify : INotifyBnkUserData {
        void NotifyUserData(void* data, s32 size, s32 type) override {
            calls.push_back({data, size, type});
        }
        struct Call {
            void* data;
            s32 size;
            s32 type;
        };
        std::vector<Call> calls;
    } notify;
    u8 bytes[4] = {};
    gVorskMain.NotifyUserData(bytes, 4, 1);  // no notifier yet: nothing
    Run(TbSysCommand::SetBankUserDataNotification(&notify));
    // The callback takes the type first, while the notifier receives data, size, type. The last
    // argument, 77, is not passed on. The single recorded call also shows that the earlier one,
    // made without a notifier, was not queued.
    VorskMain::SNDUserDataCallback(2, bytes, 4, 77);
    ASSERT_EQ(notify.calls.size(), 1u);
    EXPECT_EQ(notify.calls[0].data, bytes);
    EXPECT_EQ(notify.calls[0].size, 4);
    EXPECT_EQ(notify.calls[0].type, 2);
    gVorskMain.EnableFullDebug();
    EXPECT_EQ(gVorskDebugChannelActive[4], 1);
}

// A device whose files lie at given positions on its medium.
class PlacedFiles final : public TarnFile::DeviceDriver {
public:
    PlacedFiles() : DeviceDriver("loc:") {}
    std::map<std::string, u64> at;

    // Strips an optional "loc:" in either case and then one slash, so "loc:/a.sdt" and "a.sdt"
    // find the same entry. The handle is an index into mOpen; Close removes nothing, so earlier
    // handles keep their meaning. An unknown name gives -1.
    s32 Open(const char* name, int, s32*) override {
        const char* rest = name + (strncasecmp(name, "loc:", 4) == 0 ? 4 : 0);
        rest += *rest == '/' ? 1 : 0;
        const auto found = at.find(rest);
        if (found == at.end()) return -1;
        mOpen.push_back(found->second);
        return static_cast<s32>(mOpen.size() - 1);
    }
    void Close(s32) override {}
    s32 Read(s32, void*, u32, TarnFile::DeviceDriver*, s32) override { return 0; }
    u64 Seek(s32, u64 offset, int, TarnFile::DeviceDriver*, s32) override { return offset; }
    u64 Getsize(s32) override { return 16; }
    u64 QueryLocation(s32 handle) override { return mOpen.at(static_cast<std::size_t>(handle)); }

private:
    std::vector<u64> mOpen;
};

// A bank whose load takes `steps` calls and records the order the loads ran in.
class StepBank final : public Bank::CBank {
public:
    StepBank(std::vector<std::string>* order, int steps, bool succeed = true) : mOrder(order), mSteps(steps), mSucceed(succeed) {}
    // Returns 1 while the load is still running and 0 once it has ended. With three steps, calls
    // one and two return 1 and the third sets mLoaded and returns 0. A failed load also ends with
    // 0, but leaves mLoaded false.
    s32 ProcessLoad(const char* name, s32, s32) override {
        if (mCalls++ == 0) mOrder->push_back(name);
        if (mCalls < mSteps) return 1;
        mLoaded = mSucceed;
        return 0;
    }

private:
    // Borrowed and shared by the banks of one test, so their names form one sequence; the vector
    // must outlive the banks.
    std::vector<std::string>* mOrder;
    int mSteps;
    bool mSucceed;
    int mCalls = 0;
};

// Adds a file system with the fake device to the running runtime, so that queued names can be
// resolved to positions.
class BankLoadList : public MainObject {
protected:
    void SetUp() override {
        MainObject::SetUp();
        THREAD_init();
        mSaved = gFileSysOpts;
        // Starts from the current options so that just the allocator differs.
        FILESYSOPTS options = gFileSysOpts;
        options.allocator = &mFileAlloc;
        FILE_setopts(&options);
        ASSERT_EQ(FILE_init(nullptr, 0), 1);
        ASSERT_GE(TarnFile::AddDevice(&mDevice, 1), 0);
        // Files b and d share position 100 to exercise the tie.
        mDevice.at = {{"a.sdt", 300}, {"b.sdt", 100}, {"c.sdt", 200}, {"d.sdt", 100}};
    }
    void TearDown() override {
        // The device threads' exit is waited for in time steps: on the host's clock.
        Platform::SetTimeSource(mPrevious);
        FILE_restore();
        // The options in use point at mFileAlloc, a member of this fixture, so the saved ones go
        // back before it is destroyed.
        gFileSysOpts = mSaved;
        // The base teardown gets the test clock back, as it was during the test.
        Platform::SetTimeSource(&mClock);
        MainObject::TearDown();
    }
    Testing::BudgetAllocator mFileAlloc;
    PlacedFiles mDevice;
    FILESYSOPTS mSaved{};
};

TEST_F(BankLoadList, LoadsRunInDiscOrderOneAtATime) {
    std::vector<std::string> order;
    // Different step counts would show up as interleaved names if loads overlapped. Bank c ends at
    // once, but as a failure.
    StepBank a(&order, 2), b(&order, 3), c(&order, 1, false), d(&order, 1);
    ASSERT_TRUE(Module().AddToBankLoadList(&a, "loc:a.sdt", 0, 0, 1));
    ASSERT_TRUE(Module().AddToBankLoadList(&b, "loc:b.sdt", 0, 0, 1));
    ASSERT_TRUE(Module().AddToBankLoadList(&c, "loc:c.sdt", 0, 0, 1));
    ASSERT_TRUE(Module().AddToBankLoadList(&d, "loc:d.sdt", 0, 0, 1));
    struct Failed : ICriticalDebug {
        void BankLoadFailed(const char* name) override { names.push_back(name); }
        std::vector<std::string> names;
    } failed;
    Run(TbSysCommand::SetCriticalDebugHandler(&failed));
    Module().BankLoadStart(true);
    EXPECT_TRUE(Module().BankLoadPending());
    // The limit of 20 turns a stuck queue into a failed check instead of an endless loop.
    for (int i = 0; i < 20 && Module().BankLoadPending(); ++i) gVorskMain.Process();
    // Equal positions keep their order: b before d.
    EXPECT_EQ(order, (std::vector<std::string>{"loc:b.sdt", "loc:d.sdt", "loc:c.sdt", "loc:a.sdt"}));
    // The failure of c is reported by name and does not hold up a, which comes after it.
    EXPECT_EQ(failed.names, std::vector<std::string>{"loc:c.sdt"});
    EXPECT_FALSE(Module().BankLoadPending());
    EXPECT_EQ(Module().mCurrentBankToAdd, 0);
    // Entries let go of their banks whether the load succeeded or failed; the banks here are
    // locals.
    for (const TbTarn::CBankStorage& entry : Module().mProcessedBanks) EXPECT_EQ(entry.mpBank, nullptr);
}

TEST_F(BankLoadList, ClosedListWaitsAndFlushedBanksLeaveIt) {
    std::vector<std::string> order;
    StepBank a(&order, 1), b(&order, 1), c(&order, 1);
    Module().AddToBankLoadList(&a, "loc:a.sdt", 0, 0, 1);
    Module().AddToBankLoadList(&b, "loc:b.sdt", 0, 0, 1);
    Module().AddToBankLoadList(&c, "loc:c.sdt", 0, 0, 1);
    Module().BankLoadStart(false);
    gVorskMain.Process();
    EXPECT_TRUE(order.empty());
    // By position the list is b 100, c 200, a 300. Taking out c moves a from slot 2 to slot 1 and
    // clears the slot it left.
    Module().FlushFromBankLoadList(&c);
    EXPECT_EQ(Module().mBanksToProcess, 2);
    EXPECT_EQ(Module().mProcessedBanks[0].mpBank, &b);
    EXPECT_EQ(Module().mProcessedBanks[1].mpBank, &a);
    EXPECT_EQ(Module().mProcessedBanks[2].mpBank, nullptr);
    Module().BankLoadStart(true);
    gVorskMain.Process();
    gVorskMain.Process();
    EXPECT_EQ(order, (std::vector<std::string>{"loc:b.sdt", "loc:a.sdt"}));

    // Names past the entry's 127 characters are refused.
    EXPECT_FALSE(Module().AddToBankLoadList(&a, std::string(128, 'x').c_str(), 0, 0, 1));
    // Emptied first, so that the assert found below must come from the ShiftLoadList call.
    Log().clear();
    Module().ShiftLoadList(32);
    EXPECT_TRUE(Contains(Log(), "AUDIO ASSERT"));
}

}  // namespace
