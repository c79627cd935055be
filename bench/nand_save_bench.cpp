// A save of 163,741 body bytes (and the game's 56-byte header) through the memory-card driver and the
// flash layer, against the same file bytes written by plain write(), fsync() and rename() of a temporary
// file with an fsync of the folder: the durable replacement a host program would write by hand. Both
// sides replace an existing save of the same length in their own folder on the same file system. After
// each sample both files are compared with the save format's bytes (from the test fixture writer).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_times.h"
#include "host_heap.h"
#include "platform/nand.h"
#include "platform/settings.h"
#include "rev/REVSaveFile.h"
#include "testing/save_file_writer.h"

namespace {

constexpr u32 kHeaderBytes = 56;
constexpr u32 kBodyBytes = 163741;

std::vector<u8> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quorvane_nand_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "plain");
    Platform::Settings().nandRoot = (folder / "nand").string();
    if (NANDInit() != NAND_RESULT_OK) {
        std::fprintf(stderr, "nand_save_bench: cannot use %s\n", (folder / "nand").c_str());
        return 1;
    }
    Bench::HostHeap heap;
    Vellic::SystemInterface system;
    system.mAllocator = &heap;
    Vellic::REVDriver driver(system);

    std::vector<u8> header(kHeaderBytes), body(kBodyBytes);
    for (u32 i = 0; i < kHeaderBytes; ++i) header[i] = static_cast<u8>(i * 5 + 1);
    for (u32 i = 0; i < kBodyBytes; ++i) body[i] = static_cast<u8>(i * 31 + (i >> 7));
    const std::vector<u8> expected = Testing::SaveFileWriter().UserHeader(header).UserBody(body).Bytes();
    char home[NAND_MAX_PATH];
    NANDGetHomeDir(home);
    const std::filesystem::path ours = folder / "nand" / (std::string(home).substr(1) + "/TYV20");
    const std::filesystem::path theirs = folder / "plain" / "TYV20";

    Bench::Side driverSide{"driver + flash layer", [&] {
        if (Vellic::WriteSaveFile(driver, "TYV20", Vellic::REV_FILE_PERM_OWNER, header.data(), kHeaderBytes,
                                  body.data(), kBodyBytes) != Vellic::CR_SUCCESS) {
            std::abort();
        }
    }};
    driverSide.check = [&](std::uint64_t) {
        return ReadAll(ours) == expected ? std::string() : std::string("the driver's file is not the save format's bytes");
    };

    // What the driver writes, built once: the plain side writes the same bytes.
    const int dir = open((folder / "plain").c_str(), O_RDONLY | O_DIRECTORY);
    const std::string staged = (folder / "plain" / "TYV20.tmp").string();
    Bench::Side plainSide{"write + fsync + rename", [&] {
        const int fd = open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        bool ok = fd >= 0;
        for (std::size_t done = 0; ok && done < expected.size();) {
            const ssize_t wrote = write(fd, expected.data() + done, expected.size() - done);
            ok = wrote > 0;
            done += ok ? static_cast<std::size_t>(wrote) : 0;
        }
        ok = ok && fsync(fd) == 0;
        if (fd >= 0) close(fd);
        ok = ok && rename(staged.c_str(), theirs.c_str()) == 0 && fsync(dir) == 0;
        if (!ok) std::abort();
    }};
    plainSide.check = [&](std::uint64_t) {
        return ReadAll(theirs) == expected ? std::string() : std::string("the plain file is not the save format's bytes");
    };
    // Each side starts from an existing save of the same length.
    driverSide.run();
    plainSide.run();

    const Bench::Result result = Bench::Compare("save of 163,741 body bytes", driverSide, plainSide,
                                                Bench::Ratio::kOurTime, options);
    close(dir);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result.ok ? 0 : 1;
}
