// Packed archives of any shape: the directory reader over the input (header kinds, trailer, entries
// by index and by name), the header functions on an exact copy of the header, and the whole archive
// device over the input as an archive file: registration, then every member opened, read and closed
// through the file system. Nothing may be read outside the input or the header copy.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "file/BigVFS.h"
#include "file/big.h"
#include "file/filesys.h"
#include "system/print.h"
#include "thread/thread.h"

namespace {

constexpr int kMaxEntries = 32;
constexpr int kMaxMemberBytes = 4096;

class MallocAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override {
        std::size_t alignment = 16;
        if (const Zeph::TagValuePair* tag = Zeph::FindTag(options, Zeph::kTagAlignment)) {
            alignment = std::max<std::size_t>(tag->GetUInt(), 16);
        }
        return ::operator new(std::max<u32>(size, 1), std::align_val_t(alignment));
    }
    void Free(void* block, u32) override {
        // Every block was made with at least 16-byte alignment; the sized form is not needed.
        ::operator delete(block, std::align_val_t(16));
    }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
};

// One file, the current input, on the device "mem:".
class InputDriver final : public TarnFile::DeviceDriver {
public:
    InputDriver() : DeviceDriver("mem:") {}
    void Set(const std::uint8_t* data, std::size_t size) {
        std::lock_guard<std::mutex> lock(mMutex);
        mData.assign(data, data + size);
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
        const u64 left = position < mData.size() ? mData.size() - position : 0;
        const u32 n = static_cast<u32>(std::min<u64>(bytes, left));
        if (n != 0) {
            std::memcpy(buffer, mData.data() + position, n);
        }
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
        return mData.size();
    }

private:
    std::mutex mMutex;
    std::vector<std::uint8_t> mData;
    std::vector<u64> mOpen;
};

MallocAllocator gHeap;
InputDriver gDriver;
std::vector<std::uint8_t> gVfsMemory;
TarnFile::BigVfsImpl* gVfs = nullptr;

void StartFileSystem() {
    for (int channel = 0; channel < PRINT_CHANNEL_COUNT; ++channel) {
        PRINTchannellist[channel].enabled = false;
    }
    // No THREAD_init: as any thread but the main one, the fuzzer sleeps on completions instead of
    // polling every millisecond.
    FILESYSOPTS options = gFileSysOpts;
    options.allocator = &gHeap;
    options.MaxDevices = 4;
    options.nSearchLocs = 3;
    FILE_setopts(&options);
    FILE_init(nullptr, 0);
    gVfsMemory.resize(static_cast<std::size_t>(TarnFile::BigVFS::GetInstanceSize(1, 4)));
    gVfs = TarnFile::BigVFS::Create(1, 4, gVfsMemory.data());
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
void ThroughTheDevice(const std::uint8_t* data, std::size_t size, const std::vector<std::string>& names) {
    gDriver.Set(data, size);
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
    }
    return 0;
}
