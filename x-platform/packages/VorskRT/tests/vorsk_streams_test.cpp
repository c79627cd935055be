// Stream players: the user-data header of a streamed sample's block, and streamed placeholders played
// from a streaming bank's file on the disc (three slots, loops kept one repetition ahead).
#include <chrono>
#include <thread>

#include "Engine/SystemCommand/SysCommand.h"
#include "file/filesys.h"
#include "snd/sndstream.h"
#include "testing/disc_folder.h"
#include "testing/sound_stream_writer.h"
#include "testing/stream_user_data_writer.h"
#include "thread/thread.h"
#include "vorsk_playback.h"

namespace {

using namespace audio::VorskRT;

class Recorder final : public IStreamPlayer {
public:
    bool InitStream(Stream*, u32) override { return true; }
    bool StartStream(Stream* stream, u32 offset) override {
        started = stream;
        at = offset;
        return true;
    }
    bool StopStream(Stream*) override { return true; }
    void ProcessStream(Stream*) override {}
    Stream* started = nullptr;
    s32 at = -1;
};

class Notifier final : public audio::IUserDataNotifier {
public:
    void UserDataNotify(void*, int n) override { size = n; }
    int size = -1;
};

std::string Request() { return Testing::SoundStreamWriter().Request({std::vector<s16>(320, 500)}, 32000, 160).Build(); }

TEST(StreamUserData, TheHeaderSaysWhereTheStreamDataBegins) {
    gAudioDebug.SetDebugTraceFunction(VorskTest::CaptureTrace);
    gAudioDebug.SetDebugBreakFunction(VorskTest::CaptureBreak);
    VorskTest::Log().clear();
    struct Case {
        const char* what;
        Testing::StreamUserDataWriter block;
        int notified;  // -1: not called
        s32 start;     // -1: refused
        s32 error;
    };
    const std::vector<u8> twenty(20, 7), big(9200, 7);
    const Case cases[] = {
        {"20 bytes of user data", Testing::StreamUserDataWriter().UserData(twenty).Stream(Request()), 32, 32, 0},
        {"21 bytes", Testing::StreamUserDataWriter().UserData(std::vector<u8>(21, 7)).Stream(Request()), 33, 64, 0},
        {"no header", Testing::StreamUserDataWriter().Stream(Request()), -1, 0, 0},
        {"old form", Testing::StreamUserDataWriter().Old().Stream(Request()), -1, -1, -3},
        {"another version", Testing::StreamUserDataWriter().UserData(twenty, 1).Stream(Request()), -1, -1, -5},
        {"no stream data", Testing::StreamUserDataWriter().UserData(twenty).Stream("RIFF0000"), 32, -1, -5},
        // The stream data would begin past the block read: refused, never read past it.
        {"9200 bytes", Testing::StreamUserDataWriter().UserData(big), 9212, -1, -5},
        {"a size near 4 GB", Testing::StreamUserDataWriter().UserData(twenty).ClaimedSize(0xFFFFFFF8u).Stream(Request()), -1, -1, -5},
    };
    for (const Case& c : cases) {
        StreamPlayer player;
        Recorder recorder;
        Notifier notifier;
        audio::RegisterUserDataNotifier(&notifier);
        player.mpStreamPlayer = &recorder;
        player.mUserDataLoader.mpStreamPlayer = &player;
        Stream& stream = player.mStreamManager.mStream[1];
        stream.mHandle = 5;
        player.mPendingStreamHandle = 5;
        const std::vector<u8> bytes = c.block.Build();
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), kUserDataBufferSize), player.mUserDataLoader.mUserDataBuffer);
        player.mUserDataLoader.UserDataLoaded();
        EXPECT_EQ(notifier.size, c.notified) << c.what;
        EXPECT_EQ(recorder.at, c.start) << c.what;
        EXPECT_EQ(recorder.started, c.start >= 0 ? &stream : nullptr) << c.what;
        EXPECT_EQ(stream.mLastErrorCode, c.error) << c.what;
        EXPECT_EQ(player.mPendingStreamHandle, -1) << c.what;
    }
    audio::RegisterUserDataNotifier(nullptr);
    EXPECT_TRUE(VorskTest::Contains(VorskTest::Log(), "Stream::FlagError : Old user data format!"));
    ResetAudioDebugForTests();
}

// A bump heap over console memory: streamed channels play from buffers the library can name.
class ConsoleHeap final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair&) override {
        static u8* base = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kSize, 32));
        const u32 at = (used + 31) & ~31u;
        if (at + size > kSize) return nullptr;
        used = at + size;
        return base + at;
    }
    void Free(void*, u32) override {}
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
    static constexpr u32 kSize = 4u << 20;
    u32 used = 0;
};

constexpr u32 kVoice = 0x57A1, kLoop = 0x57A2;

class Streams : public VorskTest::Playback {
protected:
    void SetUp() override {
        Playback::SetUp();
        gVorskMain.Deinit();
        ASSERT_TRUE(gVorskMain.Init(&mHeap));
        THREAD_init();
        mSaved = gFileSysOpts;
        FILESYSOPTS options = gFileSysOpts;
        options.allocator = &mFileAlloc;
        FILE_setopts(&options);
        ASSERT_EQ(FILE_init(nullptr, 0), 1);
        for (const Stream& s : Module().mStreamPlayer.mStreamManager.mStream) ASSERT_GE(s.mChannelHandle, 0);

        // The stream file: a sample with user data, and one without.
        Testing::StreamFile file;
        file.Add(Testing::StreamUserDataWriter().UserData(std::vector<u8>(20, 0x33)).Stream(Request()).Build());
        file.Add(Testing::StreamUserDataWriter().Stream(Request()).Build());
        mDisc.Write("banks/strmHD.sdt", std::string(file.bytes.begin(), file.bytes.end()));
        const std::vector<u8> header = Testing::StreamingBankHeaderWriter()
                                           .Sample({file.offsets[0], 10, kVoice})
                                           .Sample({file.offsets[1], 10, kLoop})
                                           .Build();
        s32 slot = -1;
        ASSERT_TRUE(Streamer().RegisterStreamingBankHeader("banks/strm", VorskTest::Place(header), slot, static_cast<s32>(header.size())));
        mSlot = AddCategory("banks/strm", {Event(1, {kVoice}, kEvent2D), Event(2, {kLoop}, kEvent2D | kEventContinuous)});
        audio::RegisterUserDataNotifier(&mNotifier);
    }
    void TearDown() override {
        audio::RegisterUserDataNotifier(nullptr);
        gVorskMain.Deinit();
        Platform::SetTimeSource(mPrevious);
        FILE_restore();
        gFileSysOpts = mSaved;
        Platform::SetTimeSource(&mClock);
        Playback::TearDown();
    }
    u32 PlayStreamed(u32 event) {
        TbAudioEvent request(static_cast<u32>(mSlot), event);
        request.mStreamed = true;
        return Player().PlayEvent(0, request);
    }
    // Updates while the disc's reads run on their own thread.
    static void Settle(int updates = 40) {
        for (int i = 0; i < updates; ++i) {
            Update(10, 3);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ConsoleHeap mHeap;
    Testing::BudgetAllocator mFileAlloc;
    FILESYSOPTS mSaved{};
    Testing::DiscFolder mDisc;
    Notifier mNotifier;
    s32 mSlot = 0;
};

TEST_F(Streams, AStreamedSoundHandsItsUserDataOnAndPlaysTheDataAfterIt) {
    const u32 handle = PlayStreamed(1);
    ASSERT_NE(handle, 0u);
    PlaceHolder* p = Find(handle);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->mProperties.IsFlagSet(kPhStreamed));
    StreamPlayer& streams = Module().mStreamPlayer;
    for (int i = 0; i < 100 && mNotifier.size < 0; ++i) Settle(1);
    EXPECT_EQ(mNotifier.size, 32);
    const Stream* stream = streams.FindStream(p->mProperties.mVoiceHandle);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->mLastErrorCode, 0);
    EXPECT_EQ(stream->mSampleOffset, 32u);  // the first sample sits at the file's start
    // It plays to its end, and the slot and the placeholder go.
    s32 longest = -1;
    for (int i = 0; i < 100 && Find(handle) != nullptr; ++i) {
        longest = std::max(longest, streams.GetStreamCurrentTime(p->mProperties.mVoiceHandle));
        Settle(1);
    }
    EXPECT_GT(longest, 0);
    EXPECT_EQ(Find(handle), nullptr);
    EXPECT_EQ(streams.GetNumStreamsActive(), 0);
}

// Three slots: a fourth streamed sound waits (and is not lost) until one is free.
TEST_F(Streams, AFourthStreamWaitsForAFreeSlot) {
    u32 loops[3];
    for (u32& h : loops) {
        h = PlayStreamed(2);
        Settle(15);
        ASSERT_GE(Find(h)->mProperties.mVoiceHandle, 0);
    }
    EXPECT_EQ(Module().mStreamPlayer.GetNumStreamsActive(), 3);
    const u32 fourth = PlayStreamed(1);
    Settle(15);
    EXPECT_EQ(Find(fourth)->mProperties.mVoiceHandle, -1);
    EXPECT_FALSE(Find(fourth)->mProperties.IsFlagSet(kPhStopped));
    Player().StopEvent(loops[1]);
    bool started = false;
    for (int i = 0; i < 30 && !started && Find(fourth) != nullptr; ++i) {
        Settle(1);
        started = Find(fourth) != nullptr && Find(fourth)->mProperties.mVoiceHandle >= 0;
    }
    EXPECT_TRUE(started);
}

// A loop keeps exactly one repetition queued behind the one playing, however long it plays.
TEST_F(Streams, ALoopingStreamKeepsOneRepetitionQueued) {
    const u32 handle = PlayStreamed(2);
    Settle(10);
    const s32 channel = Module().mStreamPlayer.GetStreamChannel(Find(handle)->mProperties.mVoiceHandle);
    ASSERT_GE(channel, 0);
    int played = 0;
    for (int i = 0; i < 60; ++i) {
        Settle(1);
        s32 status[3] = {};
        SNDSYS_entercritical();
        SNDSTRM_status(channel, status);
        SNDSYS_leavecritical();
        EXPECT_LE(status[0], 2) << i;
        played += status[0] >= 1 ? 1 : 0;
    }
    EXPECT_GT(played, 50);
    EXPECT_GE(Find(handle)->mProperties.mVoiceHandle, 0);
}

}  // namespace
