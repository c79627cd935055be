// Packed archives of any shape: the directory reader over the input (header kinds, trailer, entries
// by index and by name), the header functions on an exact copy of the header, and the whole archive
// device over the input as an archive file: registration, then every member opened, read and closed
// through the file system, once as a file of the input's size and once as a sparse file larger than
// the main heap. Nothing may be read outside the input or the header copy. The file system runs on the
// program's main heap with its failure hook, so a size from the file that reaches the heap unchecked
// stops the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Allocator/TagValuePair.h"
#include "file/BigVFS.h"
#include "file/big.h"
#include "file/filesys.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "system/print.h"
#include "thread/thread.h"

namespace {

constexpr int kMaxEntries = 32;
constexpr int kMaxMemberBytes = 4096;
// Larger than the program's main heap.
constexpr u64 kSparseFileBytes = 128u << 20;

// One file, the current input, on the device "mem:". It may be presented as a sparse file of
// `fileSize` bytes, zeros after the input, so size fields up to that size pass the file-size checks
// and reach the heap, as on a disc whose archive file is that large.
class InputDriver final : public TarnFile::DeviceDriver {
public:
    InputDriver() : DeviceDriver("mem:") {}
    void Set(const std::uint8_t* data, std::size_t size, u64 fileSize = 0) {
        std::lock_guard<std::mutex> lock(mMutex);
        mData.assign(data, data + size);
        mFileSize = std::max<u64>(fileSize, size);
        mOpen.clear();
    }
    s32 Open(const char* name, int, s32*) override {
        std::lock_guard<std::mutex> lock(mMutex);
        if (std::strcmp(name, "mem:a.big") != 0) {
            return -1;
        }
        mOpen.push_back(0);
        return static_cast<s32>(mOpen.size() - 1);
    }
    void Close(s32) override {}
    s32 Read(s32 handle, void* buffer, u32 bytes, TarnFile::DeviceDriver*, s32) override {
        std::lock_guard<std::mutex> lock(mMutex);
        u64& position = mOpen.at(static_cast<std::size_t>(handle));
        const u64 left = position < mFileSize ? mFileSize - position : 0;
        const u32 n = static_cast<u32>(std::min<u64>(bytes, left));
        const u64 fromData = position < mData.size() ? std::min<u64>(n, mData.size() - position) : 0;
        if (fromData != 0) {
            std::memcpy(buffer, mData.data() + position, fromData);
        }
        std::memset(static_cast<std::uint8_t*>(buffer) + fromData, 0, n - fromData);
        position += n;
        return static_cast<s32>(n);
    }
    u64 Seek(s32 handle, u64 offset, int, TarnFile::DeviceDriver*, s32) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen.at(static_cast<std::size_t>(handle)) = offset;
        return offset;
    }
    u64 Getsize(s32) override {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFileSize;
    }

private:
    std::mutex mMutex;
    std::vector<std::uint8_t> mData;
    u64 mFileSize = 0;
    std::vector<u64> mOpen;
};

InputDriver gDriver;
TarnFile::BigVfsImpl* gVfs = nullptr;

void StartFileSystem() {
    for (int channel = 0; channel < PRINT_CHANNEL_COUNT; ++channel) {
        PRINTchannellist[channel].enabled = false;
    }
    // No THREAD_init: as any thread but the main one, the fuzzer sleeps on completions instead of
    // polling every millisecond.
    // The program's main heap, as start-up gives it to the file system: a request from file data that
    // the heap cannot serve stops the run in its failure hook, as it would stop the program.
    Morwel::GlobalAllocator* heap = Morwel::GlobalAllocator::GetSingleton();
    FILESYSOPTS options = gFileSysOpts;
    options.allocator = heap;
    options.MaxDevices = 4;
    options.nSearchLocs = 3;
    FILE_setopts(&options);
    FILE_init(nullptr, 0);
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "sBigVFSBuffer");
    gVfs = TarnFile::BigVFS::Create(1, 4, heap->Alloc(static_cast<u32>(TarnFile::BigVFS::GetInstanceSize(1, 4)), name));
    TarnFile::AddDevice(gVfs, 0);
    TarnFile::AddDevice(&gDriver, 0);
    // Names are looked up in the archive only: nothing falls through to the host's disc folder.
    TarnFile::SetSearchPath("bf:");
}

std::string SwapCase(const char* name) {
    std::string swapped(name);
    for (char& c : swapped) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return swapped;
}

// The reader over the input itself, and the header functions over an exact copy of the header.
std::vector<std::string> Directory(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names;
    const u32 available = static_cast<u32>(std::min<std::size_t>(size, 0xFFFFFFFFu));
    int kind = 0;
    u32 headerSize = 0;
    TarnFile::Big::ReadHeaderSize(data, available, kind, headerSize);
    TarnFile::Big::Layout layout;
    if (!TarnFile::Big::ReadLayout(data, available, layout)) {
        return names;
    }
    for (int i = 0; i < kMaxEntries; ++i) {
        TarnFile::Big::Entry entry;
        if (!TarnFile::Big::LocateEntry(data, available, nullptr, i, entry)) {
            break;
        }
        names.emplace_back(entry.name);
        TarnFile::Big::Entry again;
        TarnFile::Big::LocateEntry(data, available, SwapCase(entry.name).c_str(), 0, again);
    }
    std::vector<std::uint8_t> header(data, data + layout.headerSize);
    int version = 0;
    unsigned value = 0;
    BIG_typeofheader(header.data());
    BIG_sizeofheader(header.data());
    BIG_debuginfo(header.data(), &version, &value);
    for (const std::string& name : names) {
        int offset = 0;
        int bytes = 0;
        BIG_locateentryz(header.data(), name.c_str(), 0, &offset, &bytes);
    }
    BIG_locateentryz(header.data(), nullptr, kMaxEntries, nullptr, nullptr);
    return names;
}

// The archive registered from the input, and each member read through the file system.
void ThroughTheDevice(const std::uint8_t* data, std::size_t size, const std::vector<std::string>& names, u64 fileSize = 0) {
    gDriver.Set(data, size, fileSize);
    if (TarnFile::BigVFS::AddArchiveFromFile("mem:a.big", 0) < 0) {
        return;
    }
    std::vector<std::uint8_t> buffer(kMaxMemberBytes);
    for (std::size_t i = 0; i < names.size() && i < 8; ++i) {
        if (names[i].empty() || names[i].size() > 200) {
            continue;
        }
        const std::string member = "a.big|" + names[i];
        const int handle = FILESYS_opensync(member.c_str(), FILESYS_MODE_READ, 100);
        if (handle == 0) {
            continue;
        }
        const int bytes = std::min(FILESYS_sizesync(handle, 100), kMaxMemberBytes);
        FILESYS_readsync(handle, 0, buffer.data(), std::max(bytes, 0), 100);
        FILESYS_readsync(handle, bytes / 2, buffer.data(), kMaxMemberBytes, 100);
        FILESYS_closesync(handle, 100);
    }
    gVfs->ReleaseArchives();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = (StartFileSystem(), true);
    (void)started;
    const std::vector<std::string> names = Directory(data, size);
    if (!names.empty() || size < 4096) {
        ThroughTheDevice(data, size, names);
        ThroughTheDevice(data, size, names, kSparseFileBytes);
    }
    return 0;
}
