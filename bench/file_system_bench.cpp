// Reading a 64 MB disc file through the device file system against plain read() of the same host
// file, in the same run, two ways:
//  - whole file: one FILESYS_read, as the streamed-asset system reads each file (the largest pieces
//    the system uses: one direct transfer of the drive into the caller's 32-byte aligned buffer),
//    against read() of the whole file;
//  - 32 KB pieces: a synchronous large read, split into pieces of the largest-read option on the disc
//    device's thread, against read() in 32 KB pieces. Each piece adds the device's and the disc
//    driver's bookkeeping and a drive transfer, which the device thread makes itself (a copy from the
//    drive's mapping of the host file, where read() makes a system call a piece).
// Both wait as the main thread does (THREAD_init runs here), polling the sync tasks between passes.
// Both sides' buffers are compared with the file after every sample.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_times.h"
#include "host_heap.h"
#include "file/filesys.h"
#include "platform/settings.h"
#include "thread/thread.h"

namespace {

constexpr u32 kFileBytes = 64u << 20;
constexpr u32 kPiece = 32 * 1024;  // the file system's largest read

struct Setup {
    std::filesystem::path folder;
    std::filesystem::path file;
    Bench::HostHeap heap;
    std::vector<char> bytes = std::vector<char>(kFileBytes);
    u8* buffer = nullptr;

    Setup() {
        folder = std::filesystem::temp_directory_path() / ("quorvane_fs_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        file = folder / "big.bin";
        std::mt19937 random(64);
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        buffer = static_cast<u8*>(std::aligned_alloc(32, kFileBytes));

        Platform::Settings().discRoot = folder.string();
        THREAD_init();
        FILESYSOPTS options{};
        options.size = FILESYSOPTS_SIZE;
        FILE_getopts(&options);
        options.allocator = &heap;
        FILE_setopts(&options);
        FILE_init(nullptr, 0);
    }
    ~Setup() {
        FILE_restore();
        std::free(buffer);
        std::filesystem::remove_all(folder);
    }
};

// The whole file read into the buffer, or what went wrong.
std::string CheckBuffer(const Setup& setup, const char* failure) {
    if (failure[0] != '\0') return failure;
    return std::memcmp(setup.buffer, setup.bytes.data(), kFileBytes) == 0 ? std::string() : "the buffer differs from the file";
}

class FileSystemSide {
public:
    explicit FileSystemSide(Setup& setup) : mSetup(setup), mHandle(FILESYS_opensync("big.bin", FILESYS_MODE_READ, 100)) {}
    ~FileSystemSide() {
        if (mHandle != 0) FILESYS_closesync(mHandle, 100);
    }

    // pieces: one synchronous read that the device splits into 32 KB pieces; otherwise one direct read.
    Bench::Side Side(bool pieces) {
        return {"file system",
                [this, pieces] {
                    if (mHandle == 0) {
                        mFailure = "the file system cannot open the file";
                        return;
                    }
                    int got;
                    if (pieces) {
                        got = FILESYS_readsync(mHandle, 0, mSetup.buffer, static_cast<int>(kFileBytes), 100);
                    } else {
                        const int id = FILESYS_read(mHandle, 0, mSetup.buffer, static_cast<int>(kFileBytes), 100, nullptr);
                        FILESYS_waitop(id);
                        got = FILESYS_completeop(id);
                    }
                    if (got != static_cast<int>(kFileBytes)) mFailure = "short read";
                    Bench::KeepAlive(mSetup.buffer);
                },
                [this] {
                    mFailure = "";
                    std::memset(mSetup.buffer, 0, kFileBytes);
                },
                [this](u64) { return CheckBuffer(mSetup, mFailure); }};
    }

private:
    Setup& mSetup;
    int mHandle;
    const char* mFailure = "";
};

class PlainReadSide {
public:
    explicit PlainReadSide(Setup& setup) : mSetup(setup), mFd(::open(setup.file.c_str(), O_RDONLY)) {}
    ~PlainReadSide() {
        if (mFd >= 0) ::close(mFd);
    }

    // read() from the start of the file in pieces of at most `piece` bytes.
    Bench::Side Side(u32 piece) {
        return {"plain read()",
                [this, piece] {
                    if (mFd < 0 || ::lseek(mFd, 0, SEEK_SET) != 0) {
                        mFailure = "cannot open the file";
                        return;
                    }
                    u32 total = 0;
                    while (total < kFileBytes) {
                        const ssize_t n = ::read(mFd, mSetup.buffer + total, std::min(piece, kFileBytes - total));
                        if (n <= 0) break;
                        total += static_cast<u32>(n);
                    }
                    if (total != kFileBytes) mFailure = "short read";
                    Bench::KeepAlive(mSetup.buffer);
                },
                [this] {
                    mFailure = "";
                    std::memset(mSetup.buffer, 0, kFileBytes);
                },
                [this](u64) { return CheckBuffer(mSetup, mFailure); }};
    }

private:
    Setup& mSetup;
    int mFd;
    const char* mFailure = "";
};

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    bool ok;
    {
        Setup setup;
        FileSystemSide fileSystem(setup);
        PlainReadSide plain(setup);
        ok = Bench::Compare("64 MB as one whole-file read", fileSystem.Side(false), plain.Side(kFileBytes),
                            Bench::Ratio::kThroughput, options)
                 .ok;
        ok = Bench::Compare("64 MB in 32 KB pieces", fileSystem.Side(true), plain.Side(kPiece), Bench::Ratio::kThroughput,
                            options)
                 .ok &&
             ok;
    }
    return ok ? 0 : 1;
}
