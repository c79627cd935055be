#include "platform/dvd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "platform/settings.h"
#include "testing/disc_folder.h"
#include "testing/report_capture.h"
#include "testing/temp_dir.h"

using namespace std::chrono_literals;

namespace {

std::string Pattern(std::size_t size, unsigned seed = 7) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 8)) & 0xFF);
    return bytes;
}

// A 32-byte-aligned buffer filled with 0xEE, so untouched bytes are visible.
class Buffer {
public:
    explicit Buffer(std::size_t size) : mSize(size), mData(new (std::align_val_t(32)) u8[size + 32]) {
        std::memset(mData.get(), 0xEE, size + 32);
    }
    u8* Get(std::size_t offset = 0) { return mData.get() + offset; }
    std::string Bytes(std::size_t offset, std::size_t size) {
        return std::string(reinterpret_cast<char*>(Get(offset)), size);
    }
    bool Untouched() {
        return std::all_of(Get(), Get() + mSize, [](u8 b) { return b == 0xEE; });
    }

private:
    struct Free {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(32)); }
    };
    std::size_t mSize;
    std::unique_ptr<u8[], Free> mData;
};

// Collects read completions; reached through the file info's user data.
struct Completions {
    struct Done {
        s32 result;
        DVDFileInfo* info;
        bool onDriveThread;
        std::thread::id thread;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Done> done;

    static void Callback(s32 result, DVDFileInfo* info) {
        auto* self = static_cast<Completions*>(info->cb.userData);
        std::lock_guard guard(self->lock);
        self->done.push_back({result, info, Platform::DvdIsDriveThread(), std::this_thread::get_id()});
        self->changed.notify_all();
    }
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [&] { return done.size() >= count; });
    }
    std::size_t Count() {
        std::lock_guard guard(lock);
        return done.size();
    }
};

class DvdTest : public ::testing::Test {
protected:
    void TearDown() override { Platform::DvdReset(); }

    // Opens a disc file with this test's completions as its user data.
    void Open(const char* path, DVDFileInfo& info) {
        ASSERT_TRUE(DVDOpen(path, &info)) << path;
        info.cb.userData = &completions;
    }

    Testing::DiscFolder disc;
    Completions completions;
};

// Names match whatever their case, with backslashes for slashes; a name is one entry however written.
TEST_F(DvdTest, LooksNamesUpIgnoringCaseAndBackslashes) {
    disc.Write("Frontend_Data/data.big", "archive");
    disc.Write("global/localised/EN-GB.rpk", "stream");
    s32 entry = DVDConvertPathToEntrynum("Frontend_Data/data.big");
    ASSERT_GE(entry, 0);
    EXPECT_EQ(DVDConvertPathToEntrynum("frontend_data\\DATA.BIG"), entry);
    EXPECT_EQ(DVDConvertPathToEntrynum("FRONTEND_DATA/./data.big"), entry);
    EXPECT_EQ(DVDConvertPathToEntrynum("Frontend_Data//data.big"), entry);
    s32 other = DVDConvertPathToEntrynum("Global\\Localised\\en-gb.RPK");
    EXPECT_GE(other, 0);
    EXPECT_NE(other, entry);

    for (const char* missing : {"Frontend_Data/data.bi", "Frontend_Data", "", "nothing/here.big"}) {
        EXPECT_EQ(DVDConvertPathToEntrynum(missing), -1) << missing;
    }
    EXPECT_EQ(DVDConvertPathToEntrynum(nullptr), -1);

    DVDFileInfo info;
    ASSERT_TRUE(DVDFastOpen(entry, &info));
    EXPECT_EQ(info.length, 7u);
    EXPECT_EQ(info.entryNum, entry);
    EXPECT_TRUE(DVDClose(&info));
    EXPECT_FALSE(DVDFastOpen(-1, &info));
    EXPECT_FALSE(DVDFastOpen(999, &info));
}

// Absolute paths, ".." and links that lead out of the disc folder resolve to nothing.
TEST_F(DvdTest, NothingResolvesOutsideTheDisc) {
    Testing::TempDir outside;
    std::filesystem::path secret = outside.Write("secret.bin", "secret");
    disc.Write("inside/file.bin", "inside");
    std::filesystem::create_symlink(secret, disc.Root() / "link_out.bin");
    std::filesystem::create_directory_symlink(outside.Path(), disc.Root() / "folder_out");
    std::filesystem::create_symlink(disc.Root() / "inside/file.bin", disc.Root() / "link_in.bin");

    Testing::ReportCapture report;
    std::string absolute = secret.string();
    std::string upAndOut = "../" + outside.Path().filename().string() + "/secret.bin";
    for (const char* refused : {absolute.c_str(), "/inside/file.bin", "\\inside\\file.bin", upAndOut.c_str(),
                                "inside/../inside/file.bin", "..\\x.bin", "link_out.bin", "LINK_OUT.BIN",
                                "folder_out/secret.bin"}) {
        report.Clear();
        EXPECT_EQ(DVDConvertPathToEntrynum(refused), -1) << refused;
        EXPECT_TRUE(report.Contains("refused")) << refused;
    }
    EXPECT_GE(DVDConvertPathToEntrynum("link_in.bin"), 0);

    // A link re-pointed out of the disc after its lookup no longer opens.
    s32 entry = DVDConvertPathToEntrynum("Link_In.bin");
    ASSERT_GE(entry, 0);
    std::filesystem::remove(disc.Root() / "link_in.bin");
    std::filesystem::create_symlink(secret, disc.Root() / "link_in.bin");
    DVDFileInfo info;
    EXPECT_FALSE(DVDFastOpen(entry, &info));
}

// Why a disc file cannot be read is named as what it is, whatever case the path is written in.
TEST_F(DvdTest, NamesWhyAFileCannotBeRead) {
    Testing::TempDir outside;
    disc.Write("Frontend_Data/data.big", "archive");
    disc.Write("Frontend_Data/folder.big/inner", "x");
    disc.Write("huge.big", "");
    std::filesystem::resize_file(disc.Root() / "huge.big", 0x100000001ull);  // sparse
    std::filesystem::create_symlink(outside.Write("secret.bin", "secret"), disc.Root() / "link_out.bin");
    const struct {
        const char* path;
        std::string problem;
    } cases[] = {
        {"frontend_data\\DATA.BIG", ""},
        {"Frontend_Data/absent.big", "is missing"},
        {"Frontend_Data/Folder.big", "is a folder, not a file"},
        {"Huge.big", "is too large for a disc file: 4294967297 bytes"},
        {"link_out.bin", "leads outside the disc"},
        {"../x.big", "is not a disc path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::DvdFileProblem(c.path), c.problem) << c.path;
    }
    EXPECT_EQ(Platform::DvdRootProblem(), "");
    const std::string root = Platform::Settings().discRoot;
    Platform::Settings().discRoot = (disc.Root() / "huge.big").string();
    EXPECT_EQ(Platform::DvdRootProblem(), "is not a folder");
    Platform::Settings().discRoot = (disc.Root() / "none").string();
    EXPECT_EQ(Platform::DvdRootProblem(), "was not found");
    EXPECT_EQ(Platform::DvdFileProblem("huge.big"), "cannot be read: its disc folder was not found");
    Platform::Settings().discRoot = root;
}

// A folder that links out of the disc is refused before a case-insensitive lookup reads its names.
TEST_F(DvdTest, AFolderLinkedOutsideIsNeverListed) {
    Testing::TempDir outside;
    outside.Write("secret.bin", "secret");
    outside.Write("Deeper/more.bin", "more");
    disc.Write("Frontend_Data/data.big", "inside");
    std::filesystem::create_directory_symlink(outside.Path(), disc.Root() / "folder_out");
    Platform::DvdRecordListings(true);
    Testing::ReportCapture report;
    for (const char* path : {"folder_out/SECRET.BIN", "FOLDER_OUT/secret.bin", "Folder_Out/Deeper/more.bin",
                             "folder_out/deeper/MORE.BIN", "folder_out/missing.bin"}) {
        report.Clear();
        EXPECT_EQ(DVDConvertPathToEntrynum(path), -1) << path;
        EXPECT_TRUE(report.Contains("leads outside the disc")) << path;
    }
    EXPECT_GE(DVDConvertPathToEntrynum("FRONTEND_DATA/DATA.BIG"), 0);
    const std::string outsideReal = std::filesystem::canonical(outside.Path()).string();
    const std::vector<std::string> listed = Platform::DvdTakeListings();
    EXPECT_FALSE(listed.empty());
    for (const std::string& folder : listed) {
        EXPECT_EQ(folder.rfind(outsideReal, 0), std::string::npos) << folder;
    }
}

// A folder is listed once however many lookups pass through it, hits and misses alike; one that has
// changed since is listed again, so a name added later is found.
TEST_F(DvdTest, EachFolderIsListedOnce) {
    for (int i = 0; i < 2000; ++i) {
        disc.Write("Entry_" + std::to_string(i) + ".dat", "");
    }
    disc.Write("Frontend_Data/data.big", "archive");
    const std::string root = std::filesystem::canonical(disc.Root()).string();
    Platform::DvdRecordListings(true);
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < 2000; i += 97) {
            EXPECT_GE(DVDConvertPathToEntrynum(("ENTRY_" + std::to_string(i) + ".DAT").c_str()), 0) << i;
            EXPECT_EQ(DVDConvertPathToEntrynum(("entry_" + std::to_string(i) + ".missing").c_str()), -1) << i;
        }
        EXPECT_GE(DVDConvertPathToEntrynum("frontend_data/DATA.big"), 0);
        EXPECT_EQ(DVDConvertPathToEntrynum("frontend_data/data2.big"), -1);
    }
    EXPECT_EQ(Platform::DvdTakeListings(), (std::vector<std::string>{root, root + "/Frontend_Data"}));

    // The folder's time stamp moves on when a name is added (set here, so the test does not depend on
    // the file system's time resolution).
    disc.Write("Late.dat", "late");
    std::filesystem::last_write_time(disc.Root(), std::filesystem::last_write_time(disc.Root()) + 1s);
    EXPECT_GE(DVDConvertPathToEntrynum("LATE.DAT"), 0);
    EXPECT_EQ(DVDConvertPathToEntrynum("LATE.missing"), -1);
    EXPECT_EQ(Platform::DvdTakeListings(), std::vector<std::string>{root});
}

// The drive takes only 32-byte-aligned destinations, lengths in 32-byte units and offsets in
// 4-byte units, within the file and its padding; a refused read reports an error on the drive thread.
TEST_F(DvdTest, RefusesTransfersTheDriveCannotMake) {
    disc.Write("file.bin", Pattern(100));
    DVDFileInfo info;
    Open("file.bin", info);
    struct Case {
        const char* what;
        std::size_t misalign;
        s32 length;
        s32 offset;
    };
    const Case cases[] = {
        {"destination off by 1", 1, 32, 0},   {"destination off by 16", 16, 32, 0},
        {"length 31", 0, 31, 0},              {"length 40", 0, 40, 0},
        {"negative length", 0, -32, 0},       {"offset 2", 0, 32, 2},
        {"negative offset", 0, 32, -4},       {"offset past the end", 0, 32, 104},
        {"range past the padding", 0, 128, 4}, {"range past the padding from 0", 0, 160, 0},
    };
    Testing::ReportCapture report;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer buffer(256);
        report.Clear();
        std::size_t before = completions.Count();
        EXPECT_FALSE(DVDReadAsyncPrio(&info, buffer.Get(c.misalign), c.length, c.offset, &Completions::Callback, 2));
        ASSERT_TRUE(completions.WaitFor(before + 1));
        EXPECT_EQ(completions.done.back().result, DVD_RESULT_FATAL_ERROR);
        EXPECT_TRUE(completions.done.back().onDriveThread);
        EXPECT_EQ(DVDReadPrio(&info, buffer.Get(c.misalign), c.length, c.offset, 2), DVD_RESULT_FATAL_ERROR);
        EXPECT_TRUE(buffer.Untouched());
        EXPECT_TRUE(report.Contains("read refused"));
    }

    // Up to 31 bytes past the end is the disc's padding, read as zeros.
    Buffer buffer(128);
    EXPECT_EQ(DVDRead(&info, buffer.Get(), 128, 0), 128);
    EXPECT_EQ(buffer.Bytes(0, 100), Pattern(100));
    EXPECT_EQ(buffer.Bytes(100, 28), std::string(28, '\0'));

    DVDFileInfo never{};
    never.entryNum = -1;
    EXPECT_EQ(DVDRead(&never, buffer.Get(), 32, 0), DVD_RESULT_FATAL_ERROR);
    EXPECT_EQ(DVDRead(nullptr, buffer.Get(), 32, 0), DVD_RESULT_FATAL_ERROR);
}

// A file cut short on the host after it was opened reads as its remaining bytes and then zeros, as
// past any file's end, whichever thread does the read; the program goes on, and later reads see the
// file as it is then.
TEST_F(DvdTest, AFileCutShortAfterItsOpenReadsAsZerosPastItsNewEnd) {
    const std::string bytes = Pattern(3 * 4096 + 100);
    disc.Write("shrinks.bin", bytes);
    DVDFileInfo info;
    Open("shrinks.bin", info);
    Buffer before(64);
    ASSERT_EQ(DVDRead(&info, before.Get(), 64, 0), 64);
    EXPECT_EQ(before.Bytes(0, 64), bytes.substr(0, 64));

    std::filesystem::resize_file(disc.Root() / "shrinks.bin", 4096 + 50);
    for (const bool asynchronous : {false, true}) {
        SCOPED_TRACE(asynchronous ? "asynchronous" : "synchronous");
        Buffer buffer(3 * 4096 + 96);
        if (asynchronous) {
            const std::size_t done = completions.Count();
            ASSERT_TRUE(DVDReadAsyncPrio(&info, buffer.Get(), 3 * 4096 + 96, 0, &Completions::Callback, 2));
            ASSERT_TRUE(completions.WaitFor(done + 1));
            EXPECT_EQ(completions.done.back().result, 3 * 4096 + 96);
        } else {
            EXPECT_EQ(DVDRead(&info, buffer.Get(), 3 * 4096 + 96, 0), 3 * 4096 + 96);
        }
        EXPECT_EQ(buffer.Bytes(0, 4096 + 50), bytes.substr(0, 4096 + 50));
        EXPECT_EQ(buffer.Bytes(4096 + 50, 2 * 4096 + 46), std::string(2 * 4096 + 46, '\0'));
    }

    // Grown back, the file reads as it now is.
    disc.Write("shrinks.bin", bytes);
    Buffer after(3 * 4096 + 96);
    EXPECT_EQ(DVDRead(&info, after.Get(), 3 * 4096 + 96, 0), 3 * 4096 + 96);
    EXPECT_EQ(after.Bytes(0, 3 * 4096 + 96), bytes.substr(0, 3 * 4096 + 96));
}

// Asynchronous reads deliver their data and call back on the drive thread, never the caller's.
TEST_F(DvdTest, CompletesReadsOnTheDriveThread) {
    disc.Write("data/block.bin", Pattern(4096));
    DVDFileInfo info;
    Open("data/block.bin", info);
    Buffer buffer(1024);
    ASSERT_TRUE(DVDReadAsyncPrio(&info, buffer.Get(), 1024, 2048, &Completions::Callback, DVD_PRIO_MEDIUM));
    ASSERT_TRUE(completions.WaitFor(1));
    const Completions::Done& done = completions.done[0];
    EXPECT_EQ(done.result, 1024);
    EXPECT_EQ(done.info, &info);
    EXPECT_TRUE(done.onDriveThread);
    EXPECT_NE(done.thread, std::this_thread::get_id());
    EXPECT_FALSE(Platform::DvdIsDriveThread());
    EXPECT_EQ(buffer.Bytes(0, 1024), Pattern(4096).substr(2048, 1024));
    ASSERT_TRUE(Platform::DvdWaitIdle());
    EXPECT_EQ(info.cb.state, DVD_STATE_END);
    EXPECT_EQ(info.cb.transferredSize, 1024u);
    EXPECT_EQ(info.callback, &Completions::Callback);
}

// A system thread that queues a read and then waits does the read itself, as the console's drive
// interrupt runs on whatever thread it finds: no hand-over to the drive thread and back per piece. The
// drive thread leaves such a read alone for a while, so it takes one only when the host stalls the
// reader between queueing and waiting.
TEST_F(DvdTest, AThreadThatWaitsForItsReadDoesItItself) {
    constexpr int kPieces = 64;
    constexpr int kPiece = 32 * 1024;  // the file system's pieces
    disc.Write("pieces.bin", Pattern(kPieces * kPiece));
    struct Reader {
        OSThread thread{};
        OSMessage slot[1]{};
        OSMessageQueue queue{};
        DVDFileInfo info{};
        std::thread::id id;
        std::atomic<int> ownPieces{0};
    };
    static Reader* reader;
    Reader state;
    reader = &state;
    ASSERT_TRUE(DVDOpen("pieces.bin", &state.info));
    OSInitMessageQueue(&state.queue, state.slot, 1);
    Buffer buffer(kPieces * kPiece);
    ASSERT_TRUE(OSCreateThread(&state.thread, [](void* out) -> void* {
        reader->id = std::this_thread::get_id();
        for (int i = 0; i < kPieces; ++i) {
            DVDReadAsyncPrio(&reader->info, static_cast<u8*>(out) + i * kPiece, kPiece, i * kPiece, [](s32, DVDFileInfo*) {
                reader->ownPieces.fetch_add(std::this_thread::get_id() == reader->id ? 1 : 0);
                OSSendMessage(&reader->queue, nullptr, OS_MESSAGE_BLOCK);
            }, DVD_PRIO_MEDIUM);
            OSReceiveMessage(&reader->queue, nullptr, OS_MESSAGE_BLOCK);
        }
        return nullptr;
    }, buffer.Get(), nullptr, 0, 16, 0));
    // The first piece waits for the drive, which does it on its own thread: the drive thread is then
    // awake when the reader queues the next piece.
    Platform::DvdHoldCompletions(true);
    OSResumeThread(&state.thread);
    ASSERT_TRUE(Platform::DvdWaitForPending(1));
    Platform::DvdHoldCompletions(false);
    ASSERT_TRUE(OSJoinThread(&state.thread, nullptr));
    EXPECT_EQ(buffer.Bytes(0, kPieces * kPiece), Pattern(kPieces * kPiece));
    // A loaded host may stall the reader between queueing and waiting now and then.
    EXPECT_GE(state.ownPieces.load(), kPieces / 2);
    DVDClose(&state.info);
}

// A system thread that queues a read and goes on with other work, never waiting in the OS, still has
// its read done: by the drive thread, soon after.
TEST_F(DvdTest, AThreadThatNeverWaitsStillHasItsReadDone) {
    disc.Write("busy.bin", Pattern(256));
    struct Busy {
        OSThread thread{};
        DVDFileInfo info{};
        std::atomic<bool> done{false};
        std::atomic<bool> onDriveThread{false};
    };
    static Busy* busy;
    Busy state;
    busy = &state;
    ASSERT_TRUE(DVDOpen("busy.bin", &state.info));
    Buffer buffer(256);
    ASSERT_TRUE(OSCreateThread(&state.thread, [](void* out) -> void* {
        DVDReadAsyncPrio(&busy->info, out, 256, 0, [](s32, DVDFileInfo*) {
            busy->onDriveThread = Platform::DvdIsDriveThread();
            busy->done = true;
        }, DVD_PRIO_MEDIUM);
        const auto limit = std::chrono::steady_clock::now() + 5s;
        while (!busy->done && std::chrono::steady_clock::now() < limit) {
        }
        return nullptr;
    }, buffer.Get(), nullptr, 0, 16, 0));
    OSResumeThread(&state.thread);
    // Waited for outside the OS: a thread waiting in the OS may do a queued read itself, and the join
    // would then race the drive thread for it.
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (!state.done && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(OSJoinThread(&state.thread, nullptr));
    EXPECT_TRUE(state.done);
    EXPECT_TRUE(state.onDriveThread);
    EXPECT_EQ(buffer.Bytes(0, 256), Pattern(256));
    DVDClose(&state.info);
}

// A synchronous read waits for the drive; one made from a read callback, on the drive thread, reads at once.
TEST_F(DvdTest, SynchronousReadsWaitForTheDrive) {
    disc.Write("a.bin", Pattern(64, 1));
    disc.Write("b.bin", Pattern(64, 2));
    DVDFileInfo a;
    Open("a.bin", a);
    Buffer buffer(64);
    Platform::DvdHoldCompletions(true);
    std::atomic<s32> result{1};
    std::thread reader([&] { result = DVDRead(&a, buffer.Get(), 64, 0); });
    ASSERT_TRUE(Platform::DvdWaitForPending(1));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(result, 1);
    Platform::DvdStepCompletions(1);
    reader.join();
    EXPECT_EQ(result, 64);
    EXPECT_EQ(buffer.Bytes(0, 64), Pattern(64, 1));
    Platform::DvdHoldCompletions(false);

    struct Nested {
        DVDFileInfo b;
        Buffer buffer{64};
        s32 result = 0;
        static void Callback(s32, DVDFileInfo* info) {
            auto* self = static_cast<Nested*>(info->cb.userData);
            self->result = DVDRead(&self->b, self->buffer.Get(), 64, 0);
        }
    } nested;
    ASSERT_TRUE(DVDOpen("b.bin", &nested.b));
    a.cb.userData = &nested;
    ASSERT_TRUE(DVDReadAsyncPrio(&a, buffer.Get(), 32, 0, &Nested::Callback, 2));
    ASSERT_TRUE(Platform::DvdWaitIdle());
    EXPECT_EQ(nested.result, 64);
    EXPECT_EQ(nested.buffer.Bytes(0, 64), Pattern(64, 2));
}

// A whole file read 32 bytes at a time, each read started from the last one's callback.
TEST_F(DvdTest, ReadsAWholeFileInThirtyTwoBytePieces) {
    const std::string content = Pattern(1000, 3);
    disc.Write("Pieces.bin", content);
    struct Chain {
        DVDFileInfo info;
        Buffer buffer{1024};
        s32 offset = 0;
        std::vector<s32> results;
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        static void Next(s32 result, DVDFileInfo* info) {
            auto* chain = static_cast<Chain*>(info->cb.userData);
            chain->results.push_back(result);
            chain->offset += 32;
            if (chain->offset < 1024 &&
                DVDReadAsyncPrio(info, chain->buffer.Get(chain->offset), 32, chain->offset, &Next, DVD_PRIO_MEDIUM)) {
                return;
            }
            std::lock_guard guard(chain->lock);
            chain->done = true;
            chain->finished.notify_all();
        }
    } chain;
    ASSERT_TRUE(DVDOpen("PIECES.BIN", &chain.info));
    chain.info.cb.userData = &chain;
    ASSERT_TRUE(DVDReadAsyncPrio(&chain.info, chain.buffer.Get(), 32, 0, &Chain::Next, DVD_PRIO_MEDIUM));
    {
        std::unique_lock guard(chain.lock);
        ASSERT_TRUE(chain.finished.wait_for(guard, 5s, [&] { return chain.done; }));
    }
    ASSERT_EQ(chain.results.size(), 32u);
    EXPECT_TRUE(std::all_of(chain.results.begin(), chain.results.end(), [](s32 r) { return r == 32; }));
    EXPECT_EQ(chain.buffer.Bytes(0, 1000), content);
    EXPECT_EQ(chain.buffer.Bytes(1000, 24), std::string(24, '\0'));

    // The same, synchronously, into one buffer.
    Buffer whole(1024);
    for (s32 offset = 0; offset < 1024; offset += 32) {
        ASSERT_EQ(DVDRead(&chain.info, whole.Get(offset), 32, offset), 32);
    }
    EXPECT_EQ(whole.Bytes(0, 1000), content);
    EXPECT_EQ(DVDRead(&chain.info, whole.Get(), 32, 1024), DVD_RESULT_FATAL_ERROR);
}

// The drive reports idle and busy by itself; a scripted status replaces that, and while it is an
// error the reads wait, completing once the status clears.
TEST_F(DvdTest, ScriptedDriveStatusHoldsReadsWhileInError) {
    disc.Write("file.bin", Pattern(64));
    DVDFileInfo info;
    Open("file.bin", info);
    Buffer buffer(64);

    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    Platform::DvdHoldCompletions(true);
    ASSERT_TRUE(DVDReadAsyncPrio(&info, buffer.Get(), 64, 0, &Completions::Callback, 2));
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_BUSY);
    EXPECT_EQ(info.cb.state, DVD_STATE_WAITING);
    Platform::DvdHoldCompletions(false);
    ASSERT_TRUE(completions.WaitFor(1));
    ASSERT_TRUE(Platform::DvdWaitIdle());

    for (s32 error : {DVD_STATE_FATAL_ERROR, DVD_STATE_COVER_CLOSED, DVD_STATE_NO_DISK, DVD_STATE_COVER_OPEN,
                      DVD_STATE_WRONG_DISK, DVD_STATE_MOTOR_STOPPED, DVD_STATE_RETRY}) {
        SCOPED_TRACE(error);
        std::size_t before = completions.Count();
        Platform::DvdSetDriveStatus(error);
        EXPECT_EQ(DVDGetDriveStatus(), error);
        ASSERT_TRUE(DVDReadAsyncPrio(&info, buffer.Get(), 64, 0, &Completions::Callback, 2));
        EXPECT_FALSE(completions.WaitFor(before + 1, 30ms));
        EXPECT_EQ(Platform::DvdPendingReads(), 1u);
        Platform::DvdClearDriveStatus();
        ASSERT_TRUE(completions.WaitFor(before + 1));
        EXPECT_EQ(completions.done.back().result, 64);
        ASSERT_TRUE(Platform::DvdWaitIdle());
    }

    // Busy and waiting are not errors: reads go on.
    for (s32 fine : {DVD_STATE_BUSY, DVD_STATE_WAITING}) {
        std::size_t before = completions.Count();
        Platform::DvdSetDriveStatus(fine);
        ASSERT_TRUE(DVDReadAsyncPrio(&info, buffer.Get(), 64, 0, &Completions::Callback, 2));
        EXPECT_TRUE(completions.WaitFor(before + 1));
        EXPECT_EQ(DVDGetDriveStatus(), fine);
        ASSERT_TRUE(Platform::DvdWaitIdle());
    }
    Platform::DvdClearDriveStatus();
}

// A script gives each poll its status in turn; reads wait while the step in front is an error.
TEST_F(DvdTest, ScriptedStatusStepsAdvanceWithPolls) {
    disc.Write("file.bin", Pattern(32));
    DVDFileInfo info;
    Open("file.bin", info);
    Buffer buffer(32);
    Platform::DvdScriptDriveStatus({{DVD_STATE_NO_DISK, 2}, {DVD_STATE_WRONG_DISK, 1}, {DVD_STATE_RETRY, 0},
                                    {DVD_STATE_BUSY, 1}, {DVD_STATE_RETRY, 1}});
    ASSERT_TRUE(DVDReadAsyncPrio(&info, buffer.Get(), 32, 0, &Completions::Callback, 2));
    std::vector<s32> seen;
    for (int poll = 0; poll < 2; ++poll) seen.push_back(DVDGetDriveStatus());
    EXPECT_FALSE(completions.WaitFor(1, 30ms));
    seen.push_back(DVDGetDriveStatus());  // busy is next in front: the read goes through
    EXPECT_TRUE(completions.WaitFor(1));
    ASSERT_TRUE(Platform::DvdWaitIdle());
    for (int poll = 0; poll < 3; ++poll) seen.push_back(DVDGetDriveStatus());
    EXPECT_EQ(seen, (std::vector<s32>{DVD_STATE_NO_DISK, DVD_STATE_NO_DISK, DVD_STATE_WRONG_DISK, DVD_STATE_BUSY,
                                      DVD_STATE_RETRY, DVD_STATE_END}));
}

// Held reads go through one step at a time, lowest priority value first, equal ones in order.
TEST_F(DvdTest, HeldReadsRunInPriorityOrderOneStepAtATime) {
    disc.Write("file.bin", Pattern(256));
    DVDFileInfo infos[4];
    const s32 prios[4] = {DVD_PRIO_LOW, DVD_PRIO_HIGHEST, DVD_PRIO_MEDIUM, DVD_PRIO_HIGHEST};
    Buffer buffer(4 * 32);
    Platform::DvdHoldCompletions(true);
    for (int i = 0; i < 4; ++i) {
        Open("file.bin", infos[i]);
        u8* to = buffer.Get(32 * std::size_t(i));
        ASSERT_TRUE(DVDReadAsyncPrio(&infos[i], to, 32, 32 * i, &Completions::Callback, prios[i]));
    }
    // The second read of one file while its first is pending is refused.
    Testing::ReportCapture report;
    EXPECT_FALSE(DVDReadAsyncPrio(&infos[0], buffer.Get(), 32, 0, &Completions::Callback, 2));
    ASSERT_TRUE(completions.WaitFor(1));
    EXPECT_EQ(completions.done[0].result, DVD_RESULT_FATAL_ERROR);
    EXPECT_TRUE(report.Contains("already has a read"));

    EXPECT_EQ(Platform::DvdPendingReads(), 4u);
    Platform::DvdStepCompletions(1);
    ASSERT_TRUE(completions.WaitFor(2));
    EXPECT_FALSE(completions.WaitFor(3, 30ms));
    Platform::DvdStepCompletions(3);
    ASSERT_TRUE(completions.WaitFor(5));
    std::vector<DVDFileInfo*> order;
    for (std::size_t i = 1; i < 5; ++i) order.push_back(completions.done[i].info);
    EXPECT_EQ(order, (std::vector<DVDFileInfo*>{&infos[1], &infos[3], &infos[2], &infos[0]}));
    EXPECT_EQ(buffer.Bytes(0, 128), Pattern(256).substr(0, 128));
}

// Closing a file with a read in flight lets the read finish; the closed file takes no more reads.
TEST_F(DvdTest, CloseDuringARead) {
    disc.Write("file.bin", Pattern(64));
    DVDFileInfo info;
    Open("file.bin", info);
    Buffer buffer(64);
    Platform::DvdHoldCompletions(true);
    ASSERT_TRUE(DVDReadAsyncPrio(&info, buffer.Get(), 64, 0, &Completions::Callback, 2));
    EXPECT_TRUE(DVDClose(&info));
    EXPECT_EQ(info.entryNum, -1);
    Platform::DvdHoldCompletions(false);
    ASSERT_TRUE(completions.WaitFor(1));
    EXPECT_EQ(completions.done[0].result, 64);
    EXPECT_EQ(buffer.Bytes(0, 64), Pattern(64));
    EXPECT_EQ(DVDRead(&info, buffer.Get(), 32, 0), DVD_RESULT_FATAL_ERROR);
    EXPECT_FALSE(DVDClose(&info));
}

// Every transfer is recorded with its file, place, length and priority while recording is on.
TEST_F(DvdTest, RecordsTransfers) {
    disc.Write("a.bin", Pattern(96));
    DVDFileInfo info;
    Open("a.bin", info);
    Buffer buffer(96);
    Platform::DvdRecordTransfers(true);
    ASSERT_EQ(DVDReadPrio(&info, buffer.Get(), 64, 32, DVD_PRIO_HIGH), 64);
    ASSERT_EQ(DVDRead(&info, buffer.Get(), 32, 4), 32);
    std::vector<Platform::DvdTransfer> transfers = Platform::DvdTakeTransfers();
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[0].entryNum, info.entryNum);
    EXPECT_EQ(transfers[0].addr, buffer.Get());
    EXPECT_EQ(transfers[0].offset, 32u);
    EXPECT_EQ(transfers[0].length, 64u);
    EXPECT_EQ(transfers[0].prio, DVD_PRIO_HIGH);
    EXPECT_EQ(transfers[0].result, 64);
    EXPECT_EQ(transfers[1].offset, 4u);
    EXPECT_EQ(transfers[1].prio, DVD_PRIO_MEDIUM);
    EXPECT_TRUE(Platform::DvdTakeTransfers().empty());
}

// The disc identity carries the game code from the settings, and there is none without one.
TEST_F(DvdTest, DiscIdentityComesFromTheGameCode) {
    std::string previous = Platform::Settings().gameCode;
    Platform::Settings().gameCode = "";
    EXPECT_EQ(DVDGetCurrentDiskID(), nullptr);
    Platform::Settings().gameCode = "QX4F";
    DVDDiskID* id = DVDGetCurrentDiskID();
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(std::string(id->gameName, 4), "QX4F");
    Platform::Settings().gameCode = previous;
}

// With automatic fatal messages on, a fatal drive error stops the program.
TEST_F(DvdTest, AutomaticFatalMessageStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    disc.Write("file.bin", Pattern(32));
    EXPECT_DEATH(
        {
            DVDSetAutoFatalMessaging(TRUE);
            Platform::DvdSetDriveStatus(DVD_STATE_FATAL_ERROR);
            DVDGetDriveStatus();
        },
        "An error has occurred");
    EXPECT_DEATH(
        {
            DVDFileInfo info;
            DVDOpen("file.bin", &info);
            Platform::DvdSetDriveStatus(DVD_STATE_FATAL_ERROR);
            DVDSetAutoFatalMessaging(TRUE);
            alignas(32) static u8 buffer[32];
            DVDReadAsyncPrio(&info, buffer, 32, 0, nullptr, 2);
            std::this_thread::sleep_for(5s);
        },
        "An error has occurred");
    // Off, the same status is only reported.
    DVDSetAutoFatalMessaging(FALSE);
    Platform::DvdSetDriveStatus(DVD_STATE_FATAL_ERROR);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_FATAL_ERROR);
    Platform::DvdClearDriveStatus();
}

}  // namespace
