#pragma once
// The disc drive. The disc is a host folder (Platform::Settings().discRoot, env QUORVANE_DISC).
//  - Disc paths are relative to the disc root; "\" reads as "/", names match case-insensitively.
//  - Nothing resolves outside the root: absolute paths, ".." components and symbolic links that
//    lead out are refused. Folders have no entry number here; only files do.
//  - Transfers behave like the drive's: the destination is 32-byte aligned, the length a multiple
//    of 32, the offset a multiple of 4, and the range may end at most 31 bytes past the file's end
//    (those bytes read as zero). Anything else is refused.
//  - Reads run one at a time on the drive thread, lowest priority value first, and their
//    callbacks run there too, never on the caller's thread.
#include <chrono>
#include <string>
#include <vector>

#include "platform/types.h"

// Drive and command states, as DVDGetDriveStatus reports them.
constexpr s32 DVD_STATE_FATAL_ERROR = -1;
constexpr s32 DVD_STATE_END = 0;  // idle
constexpr s32 DVD_STATE_BUSY = 1;
constexpr s32 DVD_STATE_WAITING = 2;
constexpr s32 DVD_STATE_COVER_CLOSED = 3;
constexpr s32 DVD_STATE_NO_DISK = 4;
constexpr s32 DVD_STATE_COVER_OPEN = 5;
constexpr s32 DVD_STATE_WRONG_DISK = 6;
constexpr s32 DVD_STATE_MOTOR_STOPPED = 7;
constexpr s32 DVD_STATE_PAUSING = 8;
constexpr s32 DVD_STATE_IGNORED = 9;
constexpr s32 DVD_STATE_CANCELED = 10;
constexpr s32 DVD_STATE_RETRY = 11;

// Results handed to read callbacks and returned by the synchronous reads.
constexpr s32 DVD_RESULT_GOOD = 0;
constexpr s32 DVD_RESULT_FATAL_ERROR = -1;
constexpr s32 DVD_RESULT_IGNORED = -2;
constexpr s32 DVD_RESULT_CANCELED = -3;

// Read priorities: 0 is served first; 2 is the usual one.
constexpr s32 DVD_PRIO_HIGHEST = 0;
constexpr s32 DVD_PRIO_HIGH = 1;
constexpr s32 DVD_PRIO_MEDIUM = 2;
constexpr s32 DVD_PRIO_LOW = 3;

extern "C" {

// The disc's identity; 32 bytes as the drive reports it.
struct DVDDiskID {
    char gameName[4];  // the four-letter game code, not terminated
    char company[2];
    u8 diskNumber;
    u8 gameVersion;
    u8 streaming;
    u8 streamingBufSize;
    u8 padding[22];
};
static_assert(sizeof(DVDDiskID) == 32);

struct DVDFileInfo;
// Runs on the drive thread: `result` is the byte count of the transfer or a DVD_RESULT_ error.
typedef void (*DVDCallback)(s32 result, DVDFileInfo* fileInfo);

struct DVDCommandBlock {
    s32 state;        // DVD_STATE_END when idle, WAITING while queued, BUSY while transferring
    void* addr;       // destination of the last read
    u32 length;       // its length
    u32 offset;       // its file offset
    u32 transferredSize;
    void* userData;   // the caller's own: cleared by an open, never touched by reads
};

struct DVDFileInfo {
    DVDCommandBlock cb;
    s32 entryNum;     // the open file's entry number, -1 when closed
    u32 length;       // file size in bytes
    DVDCallback callback;
};

void DVDInit();
// With messaging on, a fatal drive error stops the program with the drive's own message.
void DVDSetAutoFatalMessaging(BOOL enable);

// -1 when no file of that name lies on the disc, or the path is refused.
s32 DVDConvertPathToEntrynum(const char* path);
BOOL DVDFastOpen(s32 entryNum, DVDFileInfo* fileInfo);
BOOL DVDOpen(const char* path, DVDFileInfo* fileInfo);
BOOL DVDClose(DVDFileInfo* fileInfo);

// Queues a read. FALSE when refused; a refused read's callback still runs once on the drive
// thread, with DVD_RESULT_FATAL_ERROR, so a caller waiting for it is released.
BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, DVDCallback callback, s32 prio);
// Blocks until the read is done: the byte count, or a DVD_RESULT_ error.
s32 DVDReadPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, s32 prio);
s32 DVDRead(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset);

s32 DVDGetDriveStatus();
// Null when the settings give no game code.
DVDDiskID* DVDGetCurrentDiskID();

}  // extern "C"

namespace Platform {

// Why the disc folder (the QUORVANE_DISC setting) cannot be used, as the end of a sentence about it:
// "was not found", "is not a folder" or "cannot be read: <reason>"; empty when it can.
std::string DvdRootProblem();
// Why the disc file at `path` cannot be read, as the end of a sentence about it: "is missing", "is a
// folder, not a file", "is not a file", "cannot be read: <reason>", "is too large for a disc file:
// <n> bytes", "leads outside the disc" or "cannot be read: its disc folder <its problem>"; empty when
// it can be read.
std::string DvdFileProblem(const char* path);

// Tests only: finishes the reads in flight, stops the drive thread, forgets every entry number
// and open file and clears every script below. The next disc call starts afresh.
void DvdReset();

// A scripted drive status replaces the drive's own (idle or busy). While it is an error
// (fatal, cover closed or open, no disc, wrong disc, motor stopped, retry) reads wait unstarted.
void DvdSetDriveStatus(s32 status);
void DvdClearDriveStatus();
// Statuses for the next polls of DVDGetDriveStatus, each step lasting `polls` polls; the step in
// front also decides whether reads wait. After the last step the status above applies again.
struct DriveStatusStep {
    s32 status;
    u32 polls;
};
void DvdScriptDriveStatus(const std::vector<DriveStatusStep>& steps);

// For a watchdog that would otherwise poll DVDGetDriveStatus: on this host the status leaves the
// drive's own (idle or busy) only when set or scripted above, so a watcher can sleep until then.
// True while the status is the drive's own.
bool DvdStatusIsItsOwn();
// Moves on whenever a status is set, cleared or scripted, and at DvdWakeStatusWatchers.
u32 DvdStatusGeneration();
// Sleeps the calling OS thread until the generation is no longer `seen` (at once when it is not).
// A freeze point: a suspended thread stays asleep, a cancelled one ends.
void DvdAwaitStatusGeneration(u32 seen);
// Wakes every watcher, for instance so that it can see it is asked to end.
void DvdWakeStatusWatchers();

// While held, queued reads wait before their transfer; DvdStepCompletions lets that many through.
void DvdHoldCompletions(bool hold);
void DvdStepCompletions(u32 count);
// Reads queued or in progress.
u32 DvdPendingReads();
// Waits until at least `count` reads are pending, or until none is; false on timeout.
bool DvdWaitForPending(u32 count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
bool DvdWaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(5));
// True on the drive thread.
bool DvdIsDriveThread();

// Every transfer the drive carried out, in order, while recording is on.
struct DvdTransfer {
    s32 entryNum;
    void* addr;
    u32 length;
    u32 offset;
    s32 prio;
    s32 result;
};
void DvdRecordTransfers(bool record);
std::vector<DvdTransfer> DvdTakeTransfers();

// The host folders whose names a case-insensitive lookup read, in order, while recording is on.
void DvdRecordListings(bool record);
std::vector<std::string> DvdTakeListings();

}  // namespace Platform
