// Reading a 64 MB disc file through the device file system against plain read() of the same host
// file, in the same run, two ways:
//  - whole file: one FILESYS_read, as the streamed-asset system reads each file (the largest pieces
//    the system uses: one direct transfer of the drive into the caller's 32-byte aligned buffer),
//    against read() of the whole file;
//  - 32 KB pieces: a synchronous large read, split into pieces of the largest-read option on the disc
//    device's thread, against read() in 32 KB pieces. Each piece adds two thread hand-overs (device
//    thread to drive thread and back) and the queue's bookkeeping to its read.
// Both wait as the main thread does (THREAD_init runs here), polling the sync tasks between passes.
// Prints the times and the throughput ratios.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "bench_times.h"
#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "file/filesys.h"
#include "platform/settings.h"
#include "thread/thread.h"

namespace {

constexpr u32 kFileBytes = 64u << 20;
constexpr u32 kPiece = 32 * 1024;  // the file system's largest read

// Host memory behind the allocator interface the file system takes.
class HostHeap final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override {
        u32 alignment = 16;
        if (const Zeph::TagValuePair* tag = Zeph::FindTag(options, Zeph::kTagAlignment)) {
            alignment = std::max<u32>(tag->GetUInt(), 16);
        }
        return std::aligned_alloc(alignment, (std::max<u32>(size, 1) + alignment - 1) / alignment * alignment);
    }
    void Free(void* block, u32) override { std::free(block); }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
};

struct Setup {
    std::filesystem::path folder;
    std::filesystem::path file;
    HostHeap heap;
    u8* buffer = nullptr;

    Setup() {
        folder = std::filesystem::temp_directory_path() / ("quorvane_fs_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        file = folder / "big.bin";
        std::vector<char> bytes(kFileBytes);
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

// Built on first use and taken down by main while the OS services still run.
Setup* gSetup = nullptr;

Setup& TheSetup() {
    if (gSetup == nullptr) {
        gSetup = new Setup;
    }
    return *gSetup;
}

int OpenBig(benchmark::State& state) {
    const int handle = FILESYS_opensync("big.bin", FILESYS_MODE_READ, 100);
    if (handle == 0) {
        state.SkipWithError("the file system cannot open the file");
    }
    return handle;
}

void BM_FileSystemWholeFile(benchmark::State& state) {
    Setup& setup = TheSetup();
    const int handle = OpenBig(state);
    if (handle == 0) {
        return;
    }
    for (auto _ : state) {
        const int id = FILESYS_read(handle, 0, setup.buffer, static_cast<int>(kFileBytes), 100, nullptr);
        FILESYS_waitop(id);
        if (FILESYS_completeop(id) != static_cast<int>(kFileBytes)) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(setup.buffer[kFileBytes - 1]);
    }
    FILESYS_closesync(handle, 100);
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(kFileBytes));
}

void BM_FileSystemPieces(benchmark::State& state) {
    Setup& setup = TheSetup();
    const int handle = OpenBig(state);
    if (handle == 0) {
        return;
    }
    for (auto _ : state) {
        if (FILESYS_readsync(handle, 0, setup.buffer, static_cast<int>(kFileBytes), 100) != static_cast<int>(kFileBytes)) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(setup.buffer[kFileBytes - 1]);
    }
    FILESYS_closesync(handle, 100);
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(kFileBytes));
}

// read() from the start of the file in pieces of at most `piece` bytes.
void PlainRead(benchmark::State& state, u32 piece) {
    Setup& setup = TheSetup();
    const int fd = ::open(setup.file.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    for (auto _ : state) {
        ::lseek(fd, 0, SEEK_SET);
        u32 total = 0;
        while (total < kFileBytes) {
            const ssize_t n = ::read(fd, setup.buffer + total, std::min(piece, kFileBytes - total));
            if (n <= 0) {
                break;
            }
            total += static_cast<u32>(n);
        }
        if (total != kFileBytes) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(setup.buffer[kFileBytes - 1]);
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(kFileBytes));
}

void BM_PlainReadWholeFile(benchmark::State& state) {
    PlainRead(state, kFileBytes);
}

void BM_PlainReadPieces(benchmark::State& state) {
    PlainRead(state, kPiece);
}

BENCHMARK(BM_FileSystemWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileSystemPieces)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadPieces)->Unit(benchmark::kMillisecond)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, double> times = Bench::RunAndCollectTimes(&argc, argv);
    delete gSetup;
    gSetup = nullptr;
    const double mb = kFileBytes / double(1 << 20);
    auto ratio = [&](const char* what, const char* ours, const char* host) {
        const auto a = times.find(ours);
        const auto b = times.find(host);
        if (a == times.end() || b == times.end() || a->second <= 0) {
            return;
        }
        std::printf("64 MB %s: file system %.2f ms (%.0f MB/s), plain read() %.2f ms (%.0f MB/s), throughput ratio %.2f\n",
                    what, a->second, mb * 1000.0 / a->second, b->second, mb * 1000.0 / b->second, b->second / a->second);
    };
    ratio("as whole files", "BM_FileSystemWholeFile", "BM_PlainReadWholeFile");
    ratio("in 32 KB pieces", "BM_FileSystemPieces", "BM_PlainReadPieces");
    return 0;
}
