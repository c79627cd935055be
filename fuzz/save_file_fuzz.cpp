// Any bytes as a save file in the title's directory of an in-process flash folder, read through the
// memory-card driver and the save-file reader with the game's header size (56) and a profile-sized body
// buffer, each exactly its size so that a read past either is caught; then the directory is listed and
// the entry's sizes computed. The first byte also chooses which buffers the load gives.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"
#include "cmn/FileHeader.h"
#include "platform/nand.h"
#include "platform/settings.h"
#include "rev/REVSaveFile.h"

namespace {

constexpr u32 kHeaderBytes = 56;
constexpr u32 kBodyBytes = 0x23000;

class HostHeap final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair&) override { return std::malloc(size != 0 ? size : 1); }
    void Free(void* block, u32) override { std::free(block); }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
};

void Quiet(void*, const char*) {}

struct Flash {
    HostHeap heap;
    Vellic::SystemInterface system;
    Vellic::REVDriver* driver = nullptr;
    std::string file;

    Flash() {
        char folder[] = "/tmp/quorvane-save-fuzz-XXXXXX";
        if (mkdtemp(folder) == nullptr) std::abort();
        Platform::Settings().nandRoot = folder;
        if (NANDInit() != NAND_RESULT_OK) std::abort();
        char home[NAND_MAX_PATH];
        NANDGetHomeDir(home);
        file = std::string(folder) + home + "/TYV20";
        system.mAllocator = &heap;
        driver = new Vellic::REVDriver(system);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Flash* flash = new Flash();
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    FILE* out = std::fopen(flash->file.c_str(), "wb");
    if (out == nullptr) std::abort();
    if (size != 0) std::fwrite(data, 1, size, out);
    std::fclose(out);

    const std::uint8_t choice = size != 0 ? data[0] : 0;
    auto* header = static_cast<std::uint8_t*>((choice & 1) ? nullptr : std::malloc(kHeaderBytes));
    auto* body = static_cast<std::uint8_t*>((choice & 2) ? nullptr : std::malloc(kBodyBytes));
    Vellic::SaveFileContents contents;
    Vellic::ReadSaveFile(*flash->driver, "TYV20", header, kHeaderBytes, body, kBodyBytes, &contents);
    std::free(header);
    std::free(body);

    Vellic::FindInfoStruct found;
    if (flash->driver->StartListing(&found) >= 0) {
        while (flash->driver->FindNext() == Vellic::CR_SUCCESS) {
            const Vellic::EntrySize entry = Vellic::CalcEntrySize(static_cast<s32>(found.fileSize));
            if (entry.userDataSize > found.fileSize) std::abort();
        }
    }
    return 0;
}
