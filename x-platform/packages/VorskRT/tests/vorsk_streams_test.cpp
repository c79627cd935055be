// Stream players: the user-data header of a streamed sample's block, and streamed placeholders played
// from a streaming bank's file on the disc (three slots, loops kept one repetition ahead).
#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// Takes the place of the player that would start the sound. It accepts every call and notes which
// stream was started and at what offset; an offset of -1 means that no start was asked for.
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

// Keeps the size from the latest notification. The value -1 tells "not called yet" from an empty
// block, and the tests wait on it.
class Notifier final : public audio::IUserDataNotifier {
public:
    void UserDataNotify(void*, int n) override { size = n; }
    int size = -1;
};

// 320 samples at 32000 per second last 10 ms, the same length the bank headers below give for
// these samples.
std::string Request() { return Testing::SoundStreamWriter().Request({std::vector<s16>(320, 500)}, 32000, 160).Build(); }

TEST(StreamUserData, TheHeaderSaysWhereTheStreamDataBegins) {
    // Traces and breaks go to the test log, so the refused blocks can be checked by their message
    // and do not halt the run.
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
    // The notified size includes 12 bytes ahead of the user data: 20 gives 32 and 21 gives 33.
    // Stream data begins at the next multiple of 32, so the first starts at 32 and the second at
    // 64. Some refusals come after the notification, which is why a refused case can still have a
    // notified size.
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
        // The registration points at this round's local object. The next round replaces it, and
        // the null registration after the loop removes the last one.
        audio::RegisterUserDataNotifier(&notifier);
        player.mpStreamPlayer = &recorder;
        player.mUserDataLoader.mpStreamPlayer = &player;
        // The loader has to find the stream by its pending handle. Handle 5 in slot 1 makes sure
        // that a handle is not taken for a slot index.
        Stream& stream = player.mStreamManager.mStream[1];
        stream.mHandle = 5;
        player.mPendingStreamHandle = 5;
        const std::vector<u8> bytes = c.block.Build();
        // The copy stops at the buffer's size, since a block may be longer than the buffer.
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), kUserDataBufferSize), player.mUserDataLoader.mUserDataBuffer);
        player.mUserDataLoader.UserDataLoaded();
        EXPECT_EQ(notifier.size, c.notified) << c.what;
        EXPECT_EQ(recorder.at, c.start) << c.what;
        EXPECT_EQ(recorder.started, c.start >= 0 ? &stream : nullptr) << c.what;
        EXPECT_EQ(stream.mLastErrorCode, c.error) << c.what;
        // The pending handle is cleared on success and on refusal alike; left set, it would keep
        // the loader busy for a stream that is already settled.
        EXPECT_EQ(player.mPendingStreamHandle, -1) << c.what;
    }
    audio::RegisterUserDataNotifier(nullptr);
    EXPECT_TRUE(VorskTest::Contains(VorskTest::Log(), "Stream::FlagError : Old user data format!"));
    ResetAudioDebugForTests();
}

// A bump heap over console memory: streamed channels play from buffers the library can name.
class ConsoleHeap final : public Zeph::Allocator::IAllocator {
public:
    // Hands out 32-byte aligned pieces from one block: with 33 bytes used, the next piece starts
    // at 64. The block is static and taken from the arena once, so each new heap starts again at
    // its beginning, and two heaps must not be in use together. A request that does not fit
    // returns null and leaves the used count as it was.
    void* Alloc(u32 size, const Zeph::TagValuePair&) override {
        static u8* base = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kSize, 32));
        const u32 at = (used + 31) & ~31u;
        if (at + size > kSize) return nullptr;
        used = at + size;
        return base + at;
    }
    // Nothing is given back piece by piece; the space is reused when the next test's heap starts
    // at 0.
    void Free(void*, u32) override {}
    // The fixture owns the heap as a member, so the reference counts are constant and never delete
    // it.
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
        // The base set-up has already started the runtime on its own allocator. It is taken down
        // and started again on the console heap, so that the stream buffers lie in console memory.
        gVorskMain.Deinit();
        ASSERT_TRUE(gVorskMain.Init(&mHeap));
        THREAD_init();
        // The options are saved before the test allocator goes in, so TearDown can put them back.
        mSaved = gFileSysOpts;
        FILESYSOPTS options = gFileSysOpts;
        options.allocator = &mFileAlloc;
        FILE_setopts(&options);
        ASSERT_EQ(FILE_init(nullptr, 0), 1);
        // Every stream slot needs its library channel from the start; without one a later test
        // would fail far from the cause.
        for (const Stream& s : Module().mStreamPlayer.mStreamManager.mStream) ASSERT_GE(s.mChannelHandle, 0);

        // The stream file: a sample with user data, and one without.
        Testing::StreamFile file;
        file.Add(Testing::StreamUserDataWriter().UserData(std::vector<u8>(20, 0x33)).Stream(Request()).Build());
        file.Add(Testing::StreamUserDataWriter().Stream(Request()).Build());
        // The stream file carries the bank's name with HD.sdt added. The two have to match for the
        // bank's samples to be found.
        mDisc.Write("banks/strmHD.sdt", std::string(file.bytes.begin(), file.bytes.end()));
        const std::vector<u8> header = Testing::StreamingBankHeaderWriter()
                                           .Sample({file.offsets[0], 10, kVoice})
                                           .Sample({file.offsets[1], 10, kLoop})
                                           .Build();
        s32 slot = -1;
        ASSERT_TRUE(Streamer().RegisterStreamingBankHeader("banks/strm", VorskTest::Place(header), slot, static_cast<s32>(header.size())));
        // Event 1 plays the sample with user data once, and event 2 repeats the one without. Loops
        // therefore never touch the notifier.
        mSlot = AddCategory("banks/strm", {Event(1, {kVoice}, kEvent2D), Event(2, {kLoop}, kEvent2D | kEventContinuous)});
        audio::RegisterUserDataNotifier(&mNotifier);
    }
    // The notifier goes first, so no late call reaches it, and the runtime goes while its heap
    // still exists. The file system is restored under the earlier time source, and the test clock
    // returns before the base tear-down.
    void TearDown() override {
        audio::RegisterUserDataNotifier(nullptr);
        gVorskMain.Deinit();
        Platform::SetTimeSource(mPrevious);
        FILE_restore();
        gFileSysOpts = mSaved;
        Platform::SetTimeSource(&mClock);
        Playback::TearDown();
    }
    // Only the streamed mark sets this request apart from an ordinary one. The result is the
    // placeholder's handle, or 0 when nothing started.
    u32 PlayStreamed(u32 event) {
        TbAudioEvent request(static_cast<u32>(mSlot), event);
        request.mStreamed = true;
        return Player().PlayEvent(0, request);
    }
    // Updates while the disc's reads run on their own thread.
    static void Settle(int updates = 40) {
        // The short real sleep gives the reading thread time to run; updates alone could use up
        // all their rounds before a read completes.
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
    // The moment the read finishes is not fixed, so this polls one update at a time and gives up
    // after 100.
    for (int i = 0; i < 100 && mNotifier.size < 0; ++i) Settle(1);
    EXPECT_EQ(mNotifier.size, 32);
    // For a streamed sound the voice handle is a stream handle, so it is looked up in the stream
    // player.
    const Stream* stream = streams.FindStream(p->mProperties.mVoiceHandle);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->mLastErrorCode, 0);
    // 12 bytes of header and 20 of user data end at 32, already a multiple of 32, and the sample's
    // own offset of 0 adds nothing.
    EXPECT_EQ(stream->mSampleOffset, 32u);  // the first sample sits at the file's start
    // It plays to its end, and the slot and the placeholder go.
    s32 longest = -1;
    for (int i = 0; i < 100 && Find(handle) != nullptr; ++i) {
        // The time can be read only while the sound lives, so the largest value seen is kept. The
        // loop condition also guarantees that the placeholder is still in use here.
        longest = std::max(longest, streams.GetStreamCurrentTime(p->mProperties.mVoiceHandle));
        Settle(1);
    }
    EXPECT_GT(longest, 0);
    EXPECT_EQ(Find(handle), nullptr);
    EXPECT_EQ(streams.GetNumStreamsActive(), 0);
}

// Three slots: a fourth streamed sound waits (and is not lost) until one is free.
TEST_F(Streams, AFourthStreamWaitsForAFreeSlot) {
    // Loops do not end by themselves, so they hold all three slots for as long as the test needs.
    u32 loops[3];
    for (u32& h : loops) {
        h = PlayStreamed(2);
        // The loader serves one pending stream at a time, so each loop gets its voice before the
        // next is asked for.
        Settle(15);
        ASSERT_GE(Find(h)->mProperties.mVoiceHandle, 0);
    }
    EXPECT_EQ(Module().mStreamPlayer.GetNumStreamsActive(), 3);
    const u32 fourth = PlayStreamed(1);
    Settle(15);
    // Waiting shows as no voice but also no stopped mark; a stopped placeholder would be dropped
    // instead of tried again.
    EXPECT_EQ(Find(fourth)->mProperties.mVoiceHandle, -1);
    EXPECT_FALSE(Find(fourth)->mProperties.IsFlagSet(kPhStopped));
    Player().StopEvent(loops[1]);
    bool started = false;
    // The fourth sound lasts only 10 ms and may be gone a few updates after it starts. It is
    // checked after every update, with a new lookup each time.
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
        // The first status value counts the requests the channel holds: one playing and one queued
        // make 2. A third would mean that repetitions pile up.
        EXPECT_LE(status[0], 2) << i;
        played += status[0] >= 1 ? 1 : 0;
    }
    // Up to 9 of the 60 rounds may find the channel empty; more would mean gaps in the loop.
    EXPECT_GT(played, 50);
    EXPECT_GE(Find(handle)->mProperties.mVoiceHandle, 0);
}

constexpr u32 kSequence[3] = {0x57B1, 0x57B2, 0x57B3};

// A stitched sequence on a stream: while a sample plays alone the stream asks for the next, and the
// placeholder, told a sample finished only once the slot frees, lets the last one play to its end.
TEST_F(Streams, AStitchedSequenceStreamsEachSampleWholeInTurn) {
    // Three samples of 100 ms at levels 1000, 2000 and 3000, without user data.
    Testing::StreamFile file;
    // 3200 samples at 32000 per second make the 100 ms that the bank header states for each
    // sample.
    for (s16 level : {1000, 2000, 3000}) {
        const std::string request = Testing::SoundStreamWriter().Request({std::vector<s16>(3200, level)}, 32000, 800).Build();
        file.Add(Testing::StreamUserDataWriter().Stream(request).Build());
    }
    mDisc.Write("banks/seqHD.sdt", std::string(file.bytes.begin(), file.bytes.end()));
    Testing::StreamingBankHeaderWriter header;
    for (int i = 0; i < 3; ++i) header.Sample({file.offsets[static_cast<size_t>(i)], 100, kSequence[i]});
    const std::vector<u8> headerBytes = header.Build();
    s32 bank = -1;
    ASSERT_TRUE(Streamer().RegisterStreamingBankHeader("banks/seq", VorskTest::Place(headerBytes), bank, static_cast<s32>(headerBytes.size())));
    // Top to bottom fixes the order of the sounds, which lets the levels be checked in sequence.
    const s32 slot = AddCategory("banks/seq", {Event(3, {kSequence[0], kSequence[1], kSequence[2]}, kEvent2D | kEventStitched | kEventTopToBottom)});

    // The capture starts before the event, so the first sample's beginning is included.
    Platform::AudioCaptureStart();
    TbAudioEvent request(static_cast<u32>(slot), 3);
    request.mStreamed = true;
    const u32 handle = Player().PlayEvent(0, request);
    ASSERT_NE(handle, 0u);
    u32 asked = 0;
    for (int i = 0; i < 150 && Find(handle) != nullptr; ++i) {
        // The count goes away with the placeholder, so its highest value is taken along the way.
        asked = std::max(asked, Find(handle)->mSoundManager.mPlayedCount);
        Settle(1);
    }
    const std::vector<s16> sound = Platform::AudioCaptureTake();
    EXPECT_EQ(Find(handle), nullptr);
    EXPECT_EQ(asked, 3u);
    EXPECT_EQ(Module().mStreamPlayer.GetNumStreamsActive(), 0);

    // The left channel holds the first level for 100 ms, then twice it, then three times it.
    std::vector<s16> left;
    // The capture interleaves left and right, so every second value belongs to the left channel.
    for (size_t i = 0; i < sound.size(); i += 2) left.push_back(sound[i]);
    const auto first = std::find_if(left.begin(), left.end(), [](s16 v) { return v != 0; });
    ASSERT_NE(first, left.end());
    // A point 100 samples in is past the very start of the sound. Its value becomes the unit, so
    // the check does not depend on the volume the mix applies: the later levels need only be two
    // and three times as high.
    const s32 unit = *(first + 100);
    ASSERT_GT(unit, 0);
    auto from = left.begin();
    for (s32 k = 1; k <= 3; ++k) {
        // Each level must hold for 3000 samples in a row, give or take 2 in value, out of the 3200
        // played; the other 200 leave room for the edges. Each search begins where the previous
        // level was found, so levels in the wrong order fail.
        from = std::search_n(from, left.end(), 3000, static_cast<s16>(k * unit), [](s16 a, s16 b) { return std::abs(a - b) <= 2; });
        ASSERT_NE(from, left.end()) << "level " << k;
    }
}

// The user data cannot be read: the stream carries the error, its slot frees at the placeholder's next
// update, the placeholder stops, and the loader is free for the next stream.
TEST_F(Streams, AStreamWhoseBlockCannotBeReadFreesItsSlot) {
    struct Case {
        const char* what;
        const char* file;  // written when set
        s32 offset;
        const char* message;
    };
    const Case cases[] = {
        {"no stream file", nullptr, 0, "Audio stream file does not exist"},
        {"a sample past the file's end", "banks/pastHD.sdt", 1 << 20, "sample data didn't start with 'SCH1'"},
    };
    // The hash serves as the sound's id, and its low digit names the bank: 0x57C1 gives banks/bad1
    // and the next gives banks/bad2. Neither case can find the other's file.
    u32 hash = 0x57C1;
    for (const Case& c : cases) {
        const std::string name = std::string("banks/bad") + std::to_string(hash & 0xF);
        // The case's file entry only decides whether a file is written; its name comes from the
        // bank. The offset of 1048576 lies far past the end of the short file.
        if (c.file != nullptr) mDisc.Write(name + "HD.sdt", [] { const std::vector<u8> b = Testing::StreamUserDataWriter().Stream(Request()).Build(); return std::string(b.begin(), b.end()); }());
        const std::vector<u8> header = Testing::StreamingBankHeaderWriter().Sample({c.offset, 10, hash}).Build();
        s32 bank = -1;
        ASSERT_TRUE(Streamer().RegisterStreamingBankHeader(name.c_str(), VorskTest::Place(header), bank, static_cast<s32>(header.size())));
        const s32 slot = AddCategory(name.c_str(), {Event(1, {hash}, kEvent2D)});
        // The log is emptied for each case, so a message found later belongs to this one.
        VorskTest::Log().clear();
        TbAudioEvent request(static_cast<u32>(slot), 1);
        request.mStreamed = true;
        const u32 handle = Player().PlayEvent(0, request);
        // The request itself is accepted, because the trouble shows only once the block is read.
        ASSERT_NE(handle, 0u) << c.what;
        for (int i = 0; i < 60 && Find(handle) != nullptr; ++i) Settle(1);
        EXPECT_EQ(Find(handle), nullptr) << c.what;
        EXPECT_TRUE(VorskTest::Contains(VorskTest::Log(), c.message)) << c.what;
        EXPECT_EQ(Module().mStreamPlayer.GetNumStreamsActive(), 0) << c.what;
        EXPECT_TRUE(Module().mStreamPlayer.IsStreamAvailible()) << c.what;
        ++hash;
    }
    // The slots and the loader serve the next stream.
    mNotifier.size = -1;
    const u32 voice = PlayStreamed(1);
    for (int i = 0; i < 100 && mNotifier.size < 0; ++i) Settle(1);
    EXPECT_EQ(mNotifier.size, 32);
    EXPECT_NE(Find(voice), nullptr);
}

}  // namespace
