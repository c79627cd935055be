/*
 * Serves disc files through a fixed table of records, whose index is the handle. Init builds the
 * table and its free list; Open takes a record and Close returns it, both under the pool mutex.
 * Read is a small state machine: it starts one asynchronous transfer, sleeps on a message queue
 * until the drive's callback posts the outcome, accounts for the bytes and starts the next. The
 * progress record and the bounce buffer are shared by all handles, so two reads must not overlap.
 */
#include "file/RevDvdFileDeviceDriver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <strings.h>

#include "file/filesys_private.h"
#include "platform/cache.h"
#include "platform/os.h"
#include "system/mem.h"
#include "system/print.h"
#include "thread/thread.h"

constinit RevDvdFileDeviceDriver RevDvd_fdd;
constinit TarnFile::DeviceDriver* libdevice = &RevDvd_fdd;

namespace {

constexpr u32 kBlock = 32;
constexpr int kReadQueueSlots = 32;
constexpr s32 kTransferPriority = 2;
constexpr int kDriveWaitMs = 100;

// Messages of the read queue: a transfer ended, or it failed (host drive refused or broke it).
constexpr std::intptr_t kMessageDone = 1;
constexpr std::intptr_t kMessageFailed = 2;

enum ReadState : int {
    kStateSmall = 1,   // fewer than 32 bytes, through the bounce buffer
    kStateHead = 2,    // the unaligned head, through the bounce buffer
    kStateDirect = 3,  // the aligned middle, straight into the destination
    kStateBounce = 4,  // the rest, through the bounce buffer
    kStateDone = 5,
};

struct CurrentRead {
    int state;
    u8* dest;
    u32 position;
    u32 count;
    std::uintptr_t destDown;
    std::uintptr_t destUp;  // the first 32-byte boundary at or after the destination
    std::uintptr_t destEnd;
    std::uintptr_t destEndDown;
    u32 positionDown;
    u32 positionUp;
    u32 positionEnd;
    u32 positionEndDown;
    u32 headOffset;
    u32 headLength;
    u32 transferLength;  // of the transfer in flight
    u32 delivered;
};

OSMessageQueue ReadFileThreadMsgQ;
OSMessage ReadFileThreadMsgData[kReadQueueSlots];
CurrentRead gCurRead;
alignas(32) u8 gBounce[RevDvdFileDeviceDriver::kBounceBytes];

constexpr std::uintptr_t AlignDown(std::uintptr_t value) {
    return value & ~static_cast<std::uintptr_t>(kBlock - 1);
}

constexpr std::uintptr_t AlignUp(std::uintptr_t value) {
    return AlignDown(value + kBlock - 1);
}

// Runs on the drive's thread; it only reports to the reading thread.
void AyncDVDCallback(s32 result, DVDFileInfo*) {
    OSSendMessage(&ReadFileThreadMsgQ, reinterpret_cast<OSMessage>(result < 0 ? kMessageFailed : kMessageDone),
                  OS_MESSAGE_BLOCK);
}

// Records the step before starting it, because the completion message carries only success or
// failure: Read learns from state and transferLength where the bytes went and how many there are.
void Transfer(DVDFileInfo* info, void* to, u32 length, u32 position, int state) {
    gCurRead.state = state;
    gCurRead.transferLength = length;
    DVDReadAsyncPrio(info, to, static_cast<s32>(length), static_cast<s32>(position), &AyncDVDCallback,
                     kTransferPriority);
}

// Only the reading thread ends a read, so it needs no message to itself.
void Finish() {
    gCurRead.state = kStateDone;
}

u32 Remaining() {
    return gCurRead.count - gCurRead.delivered;
}

// Needs a block-aligned file position. The length is rounded up to whole blocks and capped: with
// 20010 bytes left it transfers 16384, then 3648 for the last 3626, and Read copies only the
// wanted part.
void BounceStep(DVDFileInfo* info) {
    const u32 length = static_cast<u32>(std::min<std::uintptr_t>(AlignUp(Remaining()), RevDvdFileDeviceDriver::kBounceTransfer));
    Transfer(info, gBounce, length, gCurRead.position, kStateBounce);
}

void DirectStep(DVDFileInfo* info) {
    const auto length = static_cast<u32>(gCurRead.destEndDown - reinterpret_cast<std::uintptr_t>(gCurRead.dest));
    Transfer(info, gCurRead.dest, length, gCurRead.position, kStateDirect);
}

void Advance(u32 bytes) {
    gCurRead.dest += bytes;
    gCurRead.position += bytes;
    gCurRead.delivered += bytes;
}

bool DriveReady(s32 status) {
    return status == DVD_STATE_END || status == DVD_STATE_BUSY || status == DVD_STATE_PAUSING;
}

}  // namespace

// Still returns 1 when there is no memory for the table: the count drops to 0, the free list stays
// empty and each Open then fails with -1.
int RevDvdFileDeviceDriver::Init() {
    const FILESYSOPTS& opts = gpFileSysInfo != nullptr ? gpFileSysInfo->opts : gFileSysOpts;
    mPoolMutex.Create();
    mFree.Clear();
    mHandleCount = std::max(opts.MaxOpenFiles, 0);
    mHandles = nullptr;
    if (mHandleCount > 0) {
        mHandles = static_cast<FileHandle*>(TarnFile::Internal::Alloc(
            static_cast<u32>(static_cast<std::size_t>(mHandleCount) * sizeof(FileHandle)), "DVD File Handles",
            alignof(FileHandle), true));
        if (mHandles == nullptr) {
            PRINT_string(PRINT_CH_ALERT, "RevDvdFileDeviceDriver::Init - WARNING no memory for the file handles\n");
            mHandleCount = 0;
        }
    }
    for (s32 i = 0; i < mHandleCount; ++i) {
        // The allocation is raw memory, so each record is constructed in place, which also clears
        // inUse. Adding at the tail makes the first open take handle 0.
        FileHandle* record = new (&mHandles[i]) FileHandle();
        record->info.entryNum = -1;
        mFree.AddTail(record);
    }
    OSInitMessageQueue(&ReadFileThreadMsgQ, ReadFileThreadMsgData, kReadQueueSlots);
    return 1;
}

void RevDvdFileDeviceDriver::Restore() {
    TarnSystem::MutexLock lock(mPoolMutex);
    // Files still open are closed before the table is freed, because their DVDFileInfo lives
    // inside the records. With the count at 0, Record then refuses old handles.
    for (s32 i = 0; i < mHandleCount; ++i) {
        if (mHandles[i].inUse) {
            DVDClose(&mHandles[i].info);
        }
    }
    TarnFile::Internal::Free(mHandles);
    mHandles = nullptr;
    mHandleCount = 0;
    mFree.Clear();
}

// The table itself changes only in Init and Restore, when nothing reads.
RevDvdFileDeviceDriver::FileHandle* RevDvdFileDeviceDriver::Record(s32 handle) {
    // The range test must come first: it also covers a missing table, where the count is 0. A
    // closed handle gives null until its record is taken again.
    if (handle < 0 || handle >= mHandleCount || !mHandles[handle].inUse.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return &mHandles[handle];
}

void RevDvdFileDeviceDriver::Release(FileHandle* record) {
    TarnSystem::MutexLock lock(mPoolMutex);
    record->inUse.store(false, std::memory_order_release);
    record->info = DVDFileInfo{};
    record->info.entryNum = -1;
    record->position = 0;
    record->size = 0;
    record->link = nullptr;
    mFree.AddHead(record);
}

s32 RevDvdFileDeviceDriver::Open(const char* name, int, s32*) {
    if (name == nullptr) {
        return -1;
    }
    FileHandle* record = nullptr;
    {
        TarnSystem::MutexLock lock(mPoolMutex);
        record = mFree.RemoveHead();
        if (record != nullptr) {
            record->inUse.store(true, std::memory_order_release);
        }
    }
    if (record == nullptr) {
        PRINT_string(PRINT_CH_ALERT, "RevDvdFileDeviceDriver::Open - WARNING every disc handle is in use\n");
        return -1;
    }
    char path[kNameMax + 1];
    int length = 0;
    for (; length < kNameMax && name[length] != '\0'; ++length) {
        path[length] = name[length] == '\\' ? '/' : name[length];
    }
    path[length] = '\0';
    const char* rest = path;
    if (strncasecmp(rest, "dvd:", 4) == 0) {
        rest += 4;
    }
    // The dropped character is not checked, so names need their separator: "dvd:\sound\a.bin"
    // becomes "sound/a.bin", but "data/x" would be looked up as "ata/x".
    if (*rest != '\0') {
        ++rest;
    }
    const s32 entry = DVDConvertPathToEntrynum(rest);
    if (entry < 0 || !DVDFastOpen(entry, &record->info)) {
        Release(record);
        return -1;
    }
    record->size = record->info.length;
    record->position = 0;
    return static_cast<s32>(record - mHandles);
}

void RevDvdFileDeviceDriver::Close(s32 handle) {
    FileHandle* record = Record(handle);
    if (record == nullptr) {
        return;
    }
    DVDClose(&record->info);
    Release(record);
}

s32 RevDvdFileDeviceDriver::Read(s32 handle, void* buffer, u32 bytes, TarnFile::DeviceDriver*, s32) {
    FileHandle* record = Record(handle);
    if (record == nullptr) {
        return 0;
    }
    DVDFileInfo* info = &record->info;
    const u32 position = record->position;
    // The first test keeps the subtraction from wrapping after a seek past the end. With size 1000
    // and position 990, a request for 64 bytes becomes 10.
    const u32 count = position >= record->size ? 0 : std::min(bytes, record->size - position);

    CurrentRead& r = gCurRead;
    r = CurrentRead{};
    r.dest = static_cast<u8*>(buffer);
    r.position = position;
    r.count = count;
    const auto dest = reinterpret_cast<std::uintptr_t>(buffer);
    r.destDown = AlignDown(dest);
    r.destUp = AlignUp(dest);
    r.destEnd = dest + count;
    r.destEndDown = AlignDown(r.destEnd);
    r.positionDown = static_cast<u32>(AlignDown(position));
    r.positionUp = static_cast<u32>(AlignUp(position));
    r.positionEnd = position + count;
    r.positionEndDown = static_cast<u32>(AlignDown(r.positionEnd));
    r.headOffset = position % kBlock;
    r.headLength = kBlock - r.headOffset;

    if (count == 0) {
        Finish();
    } else if (count < kBlock) {
        // The range may straddle two blocks: 10 bytes at position 60 need 64 bytes from position
        // 32, and the wanted ones start at offset 28 of the bounce buffer.
        Transfer(info, gBounce, static_cast<u32>(AlignUp(r.positionEnd)) - r.positionDown, r.positionDown, kStateSmall);
    } else if (r.headOffset != 0) {
        // For 100 bytes at position 40 into address 0x1008, the head delivers 24 bytes, the direct
        // step 64 from position 64 into 0x1020, and the bounce step the last 12.
        Transfer(info, gBounce, kBlock, r.positionDown, kStateHead);
    } else if (dest % kBlock == 0 && dest < r.destEndDown) {
        DirectStep(info);
    } else {
        BounceStep(info);
    }

    while (r.state != kStateDone) {
        OSMessage message = nullptr;
        OSReceiveMessage(&ReadFileThreadMsgQ, &message, OS_MESSAGE_BLOCK);
        if (reinterpret_cast<std::intptr_t>(message) == kMessageFailed) {
            // The bounce buffer or destination holds nothing valid: stop with what arrived before.
            PRINT_string(PRINT_CH_ALERT, "RevDvdFileDeviceDriver::Read - WARNING the drive failed a transfer\n");
            Finish();
            continue;
        }
        switch (r.state) {
            case kStateSmall:
                MEM_copy(r.dest, gBounce + r.headOffset, static_cast<int>(count));
                Advance(count);
                Finish();
                continue;
            case kStateHead:
                MEM_copy(r.dest, gBounce + r.headOffset, static_cast<int>(r.headLength));
                Advance(r.headLength);
                break;
            case kStateDirect:
                // The drive writes memory behind the CPU cache, so stale lines must be dropped
                // before the caller looks. The range is whole 32-byte blocks, so no neighbouring
                // data is lost.
                DCInvalidateRange(r.dest, r.transferLength);
                Advance(r.transferLength);
                break;
            case kStateBounce: {
                const u32 piece = std::min(Remaining(), kBounceTransfer);
                MEM_copy(r.dest, gBounce, static_cast<int>(piece));
                Advance(piece);
                break;
            }
            default:
                Finish();
                continue;
        }
        const auto at = reinterpret_cast<std::uintptr_t>(r.dest);
        // The head ends on destUp only when destination and file position had the same offset
        // within a block; otherwise the rest goes through the bounce buffer. A direct step moves
        // the address past destUp, so it runs at most once per read.
        if (at == r.destUp && at < r.destEndDown) {
            DirectStep(info);
        } else if (Remaining() != 0) {
            BounceStep(info);
        } else {
            Finish();
        }
    }

    // A drive error holds the reading thread here until the drive recovers.
    while (!DriveReady(DVDGetDriveStatus())) {
        THREAD_yield(kDriveWaitMs);
    }
    // Counts only what arrived: if the second 16384-byte piece of a bounced read fails, the
    // position moves by the first piece and the next read resumes there.
    record->position += r.delivered;
    return static_cast<s32>(r.delivered);
}

// Uses only the low 32 bits of the offset and returns the offset given, not the new position.
// Nothing is clamped; a position at or past the end makes Read deliver 0. With size 1000, whence 2
// and offset 100 give position 900.
u64 RevDvdFileDeviceDriver::Seek(s32 handle, u64 offset, int whence, TarnFile::DeviceDriver*, s32) {
    FileHandle* record = Record(handle);
    if (record == nullptr) {
        return offset;
    }
    const auto low = static_cast<u32>(offset);
    switch (whence) {
        case 0: record->position = low; break;
        case 1: record->position += low; break;
        case 2: record->position = record->size - low; break;
        default: break;
    }
    return offset;
}

// A handle that is not open reports 0, the same as an empty file.
u64 RevDvdFileDeviceDriver::Getsize(s32 handle) {
    FileHandle* record = Record(handle);
    return record != nullptr ? record->size : 0;
}
