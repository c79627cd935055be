/*
 * Serves the members of archive files as if they were files of their own. Adding an archive opens
 * it, loads its header into memory and lists it; Open looks a name up in those headers and hands
 * out a member record, whose index is the handle. Seek and Read turn places in the member into
 * places in the archive and pass the work to the parent driver. Members of one archive share its
 * position, so readers that take turns have to seek first. Records come from fixed arrays in the
 * caller's memory and move between free and used lists.
 */
#include "file/BigVFS.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <strings.h>

#include "file/big.h"
#include "file/filesys.h"
#include "file/filesys_private.h"
#include "system/print.h"

namespace TarnFile {

namespace {

constexpr u32 kFirstRead = 2048;
// A directory of this size would name hundreds of thousands of members: no archive has one, so a
// larger header-size field is corrupt.
constexpr u32 kMaxHeaderBytes = 16u << 20;
constexpr int kSyncPriority = 100;
constexpr std::size_t kInstanceAlign = 8;

BigVfsImpl* sInstance = nullptr;

std::size_t AlignUp(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Where the member name starts: after "bf:" and one "/" or "\".
const char* SkipPrefix(const char* name) {
    // The prefix is matched without regard to case and one separator is removed: BF:/a.txt becomes
    // a.txt, while //a.txt keeps its second slash.
    if (strncasecmp(name, "bf:", 3) == 0) {
        name += 3;
    }
    if (*name == '/' || *name == '\\') {
        ++name;
    }
    return name;
}

}  // namespace

BigVfsImpl::BigVfsImpl(int archives, int members, BigFileStruct* archiveArray, MemberFileStruct* memberArray)
    : DeviceDriver("bf:"),
      mArchiveArray(archiveArray),
      mArchiveCapacity(archives),
      mMemberArray(memberArray),
      mMemberCapacity(members) {
    mLock.Create();
    // The arrays are raw memory until each record is constructed here. Records enter the free list
    // in index order, so the first archive and the first member get index 0.
    for (int i = 0; i < archives; ++i) {
        BigFileStruct* record = new (&mArchiveArray[i]) BigFileStruct{};
        mFreeArchives.AddTail(record);
    }
    for (int i = 0; i < members; ++i) {
        MemberFileStruct* record = new (&mMemberArray[i]) MemberFileStruct{};
        mFreeMembers.AddTail(record);
    }
}

const BigFileStruct* BigVfsImpl::Archive(int index) const {
    if (index < 0 || index >= mArchiveCapacity) {
        return nullptr;
    }
    const BigFileStruct* record = &mArchiveArray[index];
    return record->header != nullptr ? record : nullptr;
}

MemberFileStruct* BigVfsImpl::Member(s32 handle) {
    // inUse rejects an index that is in range but closed. After Close the same number may be
    // handed out again for another member.
    if (handle < 0 || handle >= mMemberCapacity || !mMemberArray[handle].inUse) {
        return nullptr;
    }
    return &mMemberArray[handle];
}

BigFileStruct* BigVfsImpl::FindArchive(const char* name, std::size_t length) {
    for (BigFileStruct* archive = mArchives.head; archive != nullptr; archive = archive->link) {
        // The name passed in can end at a bar and not at a null, so the lengths are compared too;
        // otherwise data would find data.big.
        if (std::strlen(archive->name) == length && std::strncmp(archive->name, name, length) == 0) {
            return archive;
        }
    }
    return nullptr;
}

int BigVfsImpl::AddArchiveFromFile(const char* name, int flags) {
    if (name == nullptr || std::strlen(name) >= static_cast<std::size_t>(BigFileStruct::kNameSize)) {
        PRINT_string(PRINT_CH_ALERT, "BigVFS::AddArchiveFromFile - WARNING bad archive name\n");
        return -1;
    }
    BigFileStruct* record = nullptr;
    {
        // The lock is held only to take the record. It is then on no list, so the slow file work
        // below can run unlocked without another thread finding it.
        TarnSystem::MutexLock lock(mLock);
        record = mFreeArchives.RemoveHead();
    }
    if (record == nullptr) {
        PRINT_string(PRINT_CH_ALERT, "BigVFS::AddArchiveFromFile - WARNING no free archive for %s\n", name);
        return -1;
    }
    auto giveBack = [this, record] {
        *record = BigFileStruct{};
        TarnSystem::MutexLock lock(mLock);
        mFreeArchives.AddHead(record);
    };

    const int handle = FILESYS_opensync(name, FILESYS_MODE_READ, kSyncPriority);
    if (handle == 0) {
        PRINT_string(PRINT_CH_ALERT, "BigVFS::AddArchiveFromFile - WARNING cannot open %s\n", name);
        giveBack();
        return -1;
    }
    // Undoes the open and the taking of the record. Once the header has been allocated, it must be
    // freed before this is called.
    auto fail = [&](const char* why) {
        PRINT_string(PRINT_CH_ALERT, "BigVFS::AddArchiveFromFile - WARNING %s: %s\n", name, why);
        FILESYS_closesync(handle, kSyncPriority);
        giveBack();
        return -1;
    };

    alignas(128) u8 first[kFirstRead];
    const int got = FILESYS_readsync(handle, 0, first, static_cast<int>(kFirstRead), kSyncPriority);
    int kind = 0;
    u32 headerSize = 0;
    if (got <= 0 || !Big::ReadHeaderSize(first, static_cast<u32>(got), kind, headerSize)) {
        return fail("unknown header");
    }
    u64 location = 0;
    u64 fileSize = 0;
    GetInfoFastByHandle(handle, location, fileSize);
    // The header is copied whole into memory: it must lie inside the file.
    if (headerSize > kMaxHeaderBytes) {
        return fail("header size beyond any archive");
    }
    if (headerSize > fileSize) {
        return fail("header larger than the archive");
    }
    auto* header = static_cast<u8*>(
        Internal::Alloc(headerSize, "BF Header", 16, (flags & BigVFS::kFlagHigh) != 0, true));
    if (header == nullptr) {
        return fail("no memory for the header");
    }
    // The first read may already hold the whole header: of 500 bytes, 500 are copied and no more
    // is read. Of 5,000, 2,048 are copied and the other 2,952 are read from offset 2,048.
    const u32 copied = std::min<u32>(headerSize, static_cast<u32>(got));
    std::memcpy(header, first, copied);
    u64 position = static_cast<u64>(got);
    if (headerSize > copied) {
        const int rest = static_cast<int>(headerSize - copied);
        if (FILESYS_readsync(handle, static_cast<int>(copied), header + copied, rest, kSyncPriority) != rest) {
            Internal::Free(header);
            return fail("header cut short");
        }
        // position follows where the last read stopped, because Seek skips the parent call when
        // the archive is already there.
        position = headerSize;
    }
    Big::Layout layout;
    if (!Big::ReadLayout(header, headerSize, layout)) {
        Internal::Free(header);
        return fail("unknown header");
    }

    std::strcpy(record->name, name);
    record->handle = handle;
    record->header = header;
    record->headerSize = headerSize;
    record->location = location;
    record->fileSize = fileSize;
    record->position = position;
    // The record is filled in before it joins the list, so Open, which searches under this lock,
    // sees it complete.
    TarnSystem::MutexLock lock(mLock);
    mArchives.AddTail(record);
    return static_cast<int>(record - mArchiveArray);
}

void BigVfsImpl::ReleaseArchives() {
    for (;;) {
        BigFileStruct* archive = nullptr;
        {
            // The lock is dropped while the file is closed and the header freed; by then the
            // archive is off the list and Open can no longer find it.
            TarnSystem::MutexLock lock(mLock);
            archive = mArchives.RemoveHead();
        }
        if (archive == nullptr) {
            return;
        }
        if (bIsFileSysInitialized) {
            FILESYS_closesync(archive->handle, kSyncPriority);
        }
        Internal::Free(archive->header);
        *archive = BigFileStruct{};
        TarnSystem::MutexLock lock(mLock);
        mFreeArchives.AddTail(archive);
    }
}

s32 BigVfsImpl::Open(const char* name, int, s32* parentHandle) {
    if (name == nullptr) {
        return -1;
    }
    const char* rest = SkipPrefix(name);
    TarnSystem::MutexLock lock(mLock);
    BigFileStruct* archive = nullptr;
    Big::Entry entry;
    // A name such as a.big|x.txt looks in that archive alone. Without a bar the archives are
    // searched in the order they were added, and the first that has the name wins.
    if (const char* bar = std::strchr(rest, '|'); bar != nullptr) {
        archive = FindArchive(rest, static_cast<std::size_t>(bar - rest));
        if (archive == nullptr || !Big::LocateEntry(archive->header, archive->headerSize, bar + 1, 0, entry)) {
            return -1;
        }
    } else {
        for (archive = mArchives.head; archive != nullptr; archive = archive->link) {
            if (Big::LocateEntry(archive->header, archive->headerSize, rest, 0, entry)) {
                break;
            }
        }
        if (archive == nullptr) {
            return -1;
        }
    }
    // Written as a subtraction because offset plus size could overflow. In an archive of 1,000
    // bytes, offset 900 leaves 100, so a size of 200 is refused.
    if (entry.offset > archive->fileSize || archive->fileSize - entry.offset < entry.size) {
        PRINT_string(PRINT_CH_ALERT, "BigVfsImpl::Open - WARNING %s lies outside %s\n", entry.name, archive->name);
        return -1;
    }
    MemberFileStruct* member = mFreeMembers.RemoveHead();
    if (member == nullptr) {
        PRINT_string(PRINT_CH_ALERT, "BigVfsImpl::Open - WARNING every member record is in use\n");
        return -1;
    }
    member->archive = archive;
    member->offset = entry.offset;
    member->size = entry.size;
    member->inUse = true;
    mOpenMembers.AddTail(member);
    if (parentHandle != nullptr) {
        *parentHandle = archive->handle;
    }
    return static_cast<s32>(member - mMemberArray);
}

void BigVfsImpl::Close(s32 handle) {
    TarnSystem::MutexLock lock(mLock);
    MemberFileStruct* member = Member(handle);
    if (member == nullptr) {
        return;
    }
    mOpenMembers.Remove(member);
    *member = MemberFileStruct{};
    mFreeMembers.AddTail(member);
}

u64 BigVfsImpl::Seek(s32 handle, u64 offset, int, DeviceDriver* parentDriver, s32 parentHandle) {
    MemberFileStruct* member = Member(handle);
    if (member == nullptr || parentDriver == nullptr) {
        return offset;
    }
    BigFileStruct* archive = member->archive;
    const u64 target = member->offset + offset;
    // Saves a seek when the archive is already there, as in reading straight on. The position kept
    // is the one the parent reports. An offset past the member's end is not refused here; Read
    // then returns 0.
    if (target != archive->position) {
        archive->position = parentDriver->Seek(parentHandle, target, 0, nullptr, 0);
    }
    return offset;
}

s32 BigVfsImpl::Read(s32 handle, void* buffer, u32 bytes, DeviceDriver* parentDriver, s32 parentHandle) {
    MemberFileStruct* member = Member(handle);
    // A member of a member has no disc file under it to read from.
    if (member == nullptr || parentDriver == nullptr || parentDriver == this) {
        return 0;
    }
    BigFileStruct* archive = member->archive;
    const u64 end = member->offset + member->size;
    if (archive->position < member->offset || archive->position >= end) {
        return 0;
    }
    // Stops at the member's end: for a member of 300 bytes at 1,000 with the position at 1,200, a
    // request for 500 reads 100.
    const u32 count = static_cast<u32>(std::min<u64>(bytes, end - archive->position));
    // A negative result from the parent counts as 0 bytes, so the position cannot run backwards,
    // and a result above count is cut down to it.
    const s32 n = std::clamp<s32>(parentDriver->Read(parentHandle, buffer, count, nullptr, 0), 0,
                                  static_cast<s32>(std::min<u32>(count, 0x7FFFFFFFu)));
    archive->position += static_cast<u64>(n);
    return n;
}

u64 BigVfsImpl::Getsize(s32 handle) {
    const MemberFileStruct* member = Member(handle);
    return member != nullptr ? member->size : 0;
}

u64 BigVfsImpl::QueryLocation(s32 handle) {
    const MemberFileStruct* member = Member(handle);
    return member != nullptr ? member->archive->location + member->offset : 0;
}

int BigVFS::GetInstanceSize(int archives, int members) {
    if (archives < 1 || members < 1) {
        return 0;
    }
    // Must add up to the layout in Create. The extra kInstanceAlign covers moving an unaligned
    // start up by as much as 7 bytes.
    std::size_t bytes = AlignUp(sizeof(BigVfsImpl), kInstanceAlign) + kInstanceAlign;
    bytes += AlignUp(static_cast<std::size_t>(archives) * sizeof(BigFileStruct), kInstanceAlign);
    bytes += static_cast<std::size_t>(members) * sizeof(MemberFileStruct);
    return static_cast<int>(bytes);
}

BigVfsImpl* BigVFS::Create(int archives, int members, void* memory) {
    if (memory == nullptr || archives < 1 || members < 1) {
        PRINT_string(PRINT_CH_ALERT, "BigVFS::Create - WARNING no memory or no records\n");
        return nullptr;
    }
    // Places the driver, the archive records and the member records one after another in the
    // caller's block, which must have the size GetInstanceSize gives and stay alive until Destroy.
    auto at = AlignUp(reinterpret_cast<std::uintptr_t>(memory), kInstanceAlign);
    auto* driverAt = reinterpret_cast<void*>(at);
    at += AlignUp(sizeof(BigVfsImpl), kInstanceAlign);
    auto* archiveArray = reinterpret_cast<BigFileStruct*>(at);
    at += AlignUp(static_cast<std::size_t>(archives) * sizeof(BigFileStruct), kInstanceAlign);
    auto* memberArray = reinterpret_cast<MemberFileStruct*>(at);
    sInstance = new (driverAt) BigVfsImpl(archives, members, archiveArray, memberArray);
    return sInstance;
}

int BigVFS::AddArchiveFromFile(const char* name, int flags) {
    if (sInstance == nullptr) {
        PRINT_string(PRINT_CH_ALERT, "BigVFS::AddArchiveFromFile - WARNING no archive file system\n");
        return -1;
    }
    return sInstance->AddArchiveFromFile(name, flags);
}

BigVfsImpl* BigVFS::GetInstance() {
    return sInstance;
}

void BigVFS::Destroy() {
    if (sInstance == nullptr) {
        return;
    }
    // Archives go first, as closing them needs the lock and lists of the live object. The
    // destructor is called by hand because the object was built in the caller's memory, which is
    // not freed here.
    sInstance->ReleaseArchives();
    sInstance->~BigVfsImpl();
    sInstance = nullptr;
}

}  // namespace TarnFile
