#pragma once
// The archive file system: the device "bf:", serving the members of registered packed archives.
//
// - Archives are registered once at start-up (main thread, synchronous file calls) and stay open;
//   their headers are kept in memory. A name found in any archive hides the loose file on the disc,
//   since "bf:" is searched before "dvd:".
// - A name is a member name, or an archive name (exactly as it was registered), "|" and a member
//   name to ask that archive only. Member names match with ASCII letters of either case.
// - A member is read through the archive's own open file: the file system queues its reads on the
//   archive's device and hands this driver the archive's driver and handle as parent.
// - Members whose bytes do not lie inside their archive are refused at open.
#include "file/DeviceDriver.h"
#include "tarnstd/ListSingle.h"
#include "thread/TarnMutex.h"

namespace TarnFile {

struct BigFileStruct {
    static constexpr int kNameSize = 260;

    BigFileStruct* link;
    int handle;       // the archive's file-system handle, open for reading
    u8* header;       // the header copy, directory included
    char name[kNameSize];
    u64 location;     // on the medium
    u64 position;     // of the archive file, so consecutive member reads need no repositioning
    u32 headerSize;
    u64 fileSize;
};

struct MemberFileStruct {
    MemberFileStruct* link;
    BigFileStruct* archive;
    u64 offset;  // in the archive
    u64 size;
    bool inUse;
};

class BigVfsImpl final : public DeviceDriver {
public:
    BigVfsImpl(int archives, int members, BigFileStruct* archiveArray, MemberFileStruct* memberArray);

    // The driver handle of a member is its index in the member array.
    s32 Open(const char* name, int mode, s32* parentHandle) override;
    void Close(s32 handle) override;
    // Clipped to the member's end; 0 at or past it.
    s32 Read(s32 handle, void* buffer, u32 bytes, DeviceDriver* parentDriver, s32 parentHandle) override;
    // Positions the archive file at the member's offset + offset (whence is not used) unless it is
    // there already. Returns the offset given.
    u64 Seek(s32 handle, u64 offset, int whence, DeviceDriver* parentDriver, s32 parentHandle) override;
    u64 Getsize(s32 handle) override;
    u64 QueryLocation(s32 handle) override;

    int AddArchiveFromFile(const char* name, int flags);
    // Closes every archive and frees the header copies.
    void ReleaseArchives();

    int ArchiveCount() const { return mArchives.count; }
    int OpenMemberCount() const { return mOpenMembers.count; }
    const BigFileStruct* Archive(int index) const;

private:
    MemberFileStruct* Member(s32 handle);
    BigFileStruct* FindArchive(const char* name, std::size_t length);

    BigFileStruct* mArchiveArray;
    int mArchiveCapacity;
    MemberFileStruct* mMemberArray;
    int mMemberCapacity;
    TarnStd::ListSingle<BigFileStruct> mFreeArchives;
    TarnStd::ListSingle<BigFileStruct> mArchives;  // in the order added
    TarnStd::ListSingle<MemberFileStruct> mFreeMembers;
    TarnStd::ListSingle<MemberFileStruct> mOpenMembers;
    // Searched opens run on the search device's thread, closes where results are collected.
    TarnSystem::Mutex mLock;
};

class BigVFS {
public:
    // Flag of AddArchiveFromFile: take the header copy from high addresses.
    static constexpr int kFlagHigh = 0x100;

    // Bytes of the memory Create needs: the driver, slack to 8 and both record arrays.
    static int GetInstanceSize(int archives, int members);
    // Builds the archive file system in `memory`; null for counts below 1 or no memory. The caller
    // registers the driver (TarnFile::AddDevice) and puts "bf:" first on the search path.
    static BigVfsImpl* Create(int archives, int members, void* memory);
    // Registers an archive; its index, or -1 when it cannot be opened, its header is unknown or
    // corrupt, or every archive record is taken.
    static int AddArchiveFromFile(const char* name, int flags);
    static BigVfsImpl* GetInstance();
    // Closes the archives and forgets the instance (the driver must no longer be registered).
    static void Destroy();
};

}  // namespace TarnFile
