#include "platform/dvd.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "dvd_disc.h"
#include "mapped_copy.h"
#include "os_spin.h"
#include "platform/os_report.h"
#include "platform/settings.h"
#include "settle.h"

namespace Platform {
namespace {

// Finishes a synchronous read: the drive thread fills it and wakes the caller.
struct SyncWait {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    s32 result = DVD_RESULT_FATAL_ERROR;
};

using Platform::OsDetail::SpinningLock;
using DriveLock = SpinningLock;
using DriveClock = std::chrono::steady_clock;

// A thread of the system that queues a read usually waits for it next, and then does the read itself
// (ServeWhileWaiting) with no hand-over to the drive thread and back. The drive thread leaves such a
// read alone for this long: ample time to begin the wait, and short beside a real drive's seek.
constexpr auto kWaiterGrace = std::chrono::microseconds(500);
// While reads come and go, the drive thread looks at the queue this often instead of being told of
// each read: telling it costs the queueing thread a system call and the drive a wake-up every time.
constexpr auto kActivePoll = std::chrono::milliseconds(2);
// After this long without a read, the drive thread sleeps until the next read tells it.
constexpr auto kActiveSpan = std::chrono::milliseconds(20);

struct Request {
    DVDFileInfo* info = nullptr;
    std::shared_ptr<Dvd::HostFile> file;  // null for a refused request
    void* addr = nullptr;
    u32 length = 0;
    u32 offset = 0;
    DVDCallback callback = nullptr;
    s32 prio = DVD_PRIO_MEDIUM;
    u64 order = 0;
    SyncWait* sync = nullptr;
    DriveClock::time_point due{};  // from when the drive thread may take it
};

class Drive {
public:
    Dvd::Disc disc;

    void Submit(Request request);
    s32 PollStatus();
    void Stop(bool finishQueued);
    bool IsDriveThread() const { return mThreadId.load() == std::this_thread::get_id(); }
    void SetAutoFatal(bool enable) {
        DriveLock guard(mLock);
        mAutoFatal.store(enable);
        WakeDrive();
    }

    void SetInline(bool on) {
        DriveLock guard(mLock);
        mInline.store(on);
        WakeDrive();  // what is still queued when reads stop being inline is the drive thread's again
    }
    // Changes only at the start and end of turns; a wait checks it again under the lock.
    bool Inline() const { return mInline.load(); }
    bool ServiceInline();
    bool ServeWhileWaiting();
    bool MayHaveWork() const { return mQueued.load(std::memory_order_acquire) != 0; }
    void SetStatus(std::optional<s32> status);
    void Script(const std::vector<DriveStatusStep>& steps);
    bool StatusIsItsOwn() const { return mStatusOwn.load(std::memory_order_acquire); }
    void Hold(bool hold);
    void Step(u32 count);
    u32 Pending();
    bool WaitPending(u32 count, std::chrono::milliseconds timeout);
    bool WaitIdle(std::chrono::milliseconds timeout);
    bool Idle();
    void Record(bool record);
    std::vector<DvdTransfer> TakeTransfers();
    // Carries out one transfer: the byte count or DVD_RESULT_FATAL_ERROR.
    static s32 Transfer(const Request& request);
    void Finish(Request& request, s32 result);
    void Log(const Request& request, s32 result);

private:
    void Run();
    // Whether the drive thread may start a read now; mLock held.
    bool ReadDueLocked(DriveClock::time_point now) const;
    // Waits until the drive thread may have something to do; mLock held.
    void AwaitWork(DriveLock& guard, DriveClock::time_point now);
    void EnsureThread();
    // Nothing the drive can do now: no transfer or refusal under way, and no read that may start.
    bool IdleLocked() const;
    // After a read or refusal has been answered: tells a thread waiting for the system to settle.
    void Answered(DriveLock& guard);
    // Takes the most urgent queued read and does it with mLock released; mLock held, a read queued.
    void ServeNext(DriveLock& guard);
    s32 ScriptedStatus() const;  // the status that decides whether reads wait; mLock held
    bool Waiting() const;        // mLock held
    bool FatalStop() const;      // mLock held
    void AutoFatal(s32 status);

    // Wakes the drive thread for a change that may give it work. Called under mLock.
    void WakeDrive() { mWake.notify_all(); }

    std::mutex mLock;
    std::condition_variable mWake;     // the drive thread waits on it
    std::condition_variable mChanged;  // tests waiting for the queue wait on it
    // Its storage is kept between reads, so queueing a read allocates nothing; usually one entry.
    std::vector<Request> mQueue;
    std::deque<Request> mRefused;  // answered at once, whatever the drive is doing
    u32 mRefusedInProgress = 0;
    bool mInProgress = false;
    u64 mNextOrder = 0;
    std::thread mThread;
    std::atomic<std::thread::id> mThreadId{};
    bool mStop = false;
    bool mDropQueued = false;
    std::optional<s32> mStatus;
    std::deque<DriveStatusStep> mScript;
    bool mHold = false;
    u32 mAllowance = 0;
    bool mRecord = false;
    std::vector<DvdTransfer> mTransfers;
    std::atomic<bool> mAutoFatal{false};
    std::atomic<bool> mInline{false};  // reads are carried out by the threads of the system (SettleDetail)
    bool mDeepSleep = false;  // the drive thread waits until told, so a read queued must tell it
    DriveClock::time_point mLastQueued{};
    std::atomic<u32> mQueued{0};  // reads and refusals queued: a cheap look before taking the lock
    // What status polls and hand-overs look at without the lock; called under it after every change.
    std::atomic<bool> mBusy{false};       // a read queued or under way: the drive's own status is busy
    std::atomic<bool> mStatusOwn{true};   // no scripted or set status stands in for the drive's own
    void Count() {
        mQueued.store(static_cast<u32>(mQueue.size() + mRefused.size()), std::memory_order_release);
        mBusy.store(mInProgress || !mQueue.empty(), std::memory_order_release);
    }
    void StatusChanged() { mStatusOwn.store(mScript.empty() && !mStatus, std::memory_order_release); }
};

// Never destroyed: the drive thread may outlive static destruction at exit.
Drive& TheDrive() {
    static Drive* drive = [] {
        auto* d = new Drive;
        std::atexit([] { TheDrive().Stop(false); });
        return d;
    }();
    return *drive;
}

constexpr const char* kFatalMessage = "An error has occurred. Remove the disc and turn off the power to the console.";

bool IsDriveError(s32 status) {
    return status == DVD_STATE_FATAL_ERROR || (status >= DVD_STATE_COVER_CLOSED && status <= DVD_STATE_MOTOR_STOPPED) ||
           status == DVD_STATE_RETRY;
}

void Drive::EnsureThread() {
    if (mThread.joinable()) return;
    mStop = false;
    mDropQueued = false;
    mThread = std::thread([this] { Run(); });
}

void Drive::Submit(Request request) {
    const DriveClock::time_point now = DriveClock::now();
    const bool callerServes = SettleDetail::CallerServesReadsWhenWaiting();
    request.due = callerServes ? now + kWaiterGrace : now;
    DriveLock guard(mLock);
    request.order = mNextOrder++;
    mLastQueued = now;
    // While the system's threads carry out the reads, the drive thread takes none of them: telling it
    // would only wake it to wait again.
    const bool tell = !mInline.load() && (!callerServes || mDeepSleep || !request.file);
    if (request.file) {
        request.info->cb.state = DVD_STATE_WAITING;
        mQueue.push_back(std::move(request));
    } else {
        mRefused.push_back(std::move(request));
    }
    Count();
    EnsureThread();
    guard.unlock();
    // After unlocking, so a sleeping drive thread does not wake only to wait for the lock. The drive
    // lives for the whole program, so its condition variables outlive this call.
    if (tell) mWake.notify_all();
    mChanged.notify_all();
}

s32 Drive::ScriptedStatus() const {
    if (!mScript.empty()) return mScript.front().status;
    return mStatus.value_or(DVD_STATE_END);
}

bool Drive::Waiting() const { return IsDriveError(ScriptedStatus()) || (mHold && mAllowance == 0); }

bool Drive::FatalStop() const {
    return mAutoFatal.load() && !mQueue.empty() && ScriptedStatus() == DVD_STATE_FATAL_ERROR;
}

void Drive::AutoFatal(s32 status) {
    if (status == DVD_STATE_FATAL_ERROR && mAutoFatal.load()) OSFatal(kFatalMessage);
}

s32 Drive::PollStatus() {
    s32 status;
    if (StatusIsItsOwn()) {
        // Polled after every transfer: the drive's own status needs no lock.
        status = mBusy.load(std::memory_order_acquire) ? DVD_STATE_BUSY : DVD_STATE_END;
    } else {
        DriveLock guard(mLock);
        if (!mScript.empty()) {
            status = mScript.front().status;
            if (--mScript.front().polls == 0) {
                mScript.pop_front();
                StatusChanged();
                WakeDrive();
            }
        } else if (mStatus) {
            status = *mStatus;
        } else {
            status = (mInProgress || !mQueue.empty()) ? DVD_STATE_BUSY : DVD_STATE_END;
        }
    }
    AutoFatal(status);
    return status;
}

// A copy from the file's mapping makes no system call, where pread makes one a transfer; pread stays
// for a file that cannot be mapped or has shrunk since it was opened.
s32 Drive::Transfer(const Request& request) {
    Dvd::HostFile& file = *request.file;
    auto* out = static_cast<u8*>(request.addr);
    u32 inFile = request.offset < file.size ? std::min(request.length, file.size - request.offset) : 0;
    u32 done = 0;
    if (const u8* mapping = inFile != 0 ? file.Mapping() : nullptr; mapping != nullptr) {
        if (Dvd::CopyFromMapping(out, mapping + request.offset, inFile)) {
            done = inFile;
        } else {
            file.DropMapping();  // the file has shrunk
        }
    }
    while (done < inFile) {
        ssize_t got = ::pread(file.fd, out + done, inFile - done, off_t(request.offset) + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            OSReport("DVD: read of entry %d failed: %s\n", file.entryNum, std::strerror(errno));
            return DVD_RESULT_FATAL_ERROR;
        }
        if (got == 0) break;  // the host file shrank since it was opened
        done += static_cast<u32>(got);
    }
    // The drive reads on past the file's end into the disc's padding.
    std::memset(out + done, 0, request.length - done);
    return static_cast<s32>(request.length);
}

void Drive::Log(const Request& request, s32 result) {
    DriveLock guard(mLock);
    if (!mRecord) return;
    mTransfers.push_back({request.file->entryNum, request.addr, request.length, request.offset, request.prio, result});
}

void Drive::Finish(Request& request, s32 result) {
    if (request.file) {
        request.info->cb.transferredSize = result > 0 ? static_cast<u32>(result) : 0;
        request.info->cb.state = result >= 0 ? DVD_STATE_END : DVD_STATE_FATAL_ERROR;
        request.file->Release();
    }
    if (request.callback) request.callback(result, request.info);
    if (request.sync) {
        std::lock_guard guard(request.sync->lock);
        request.sync->result = result;
        request.sync->finished = true;
        request.sync->done.notify_all();
    }
}

bool Drive::ReadDueLocked(DriveClock::time_point now) const {
    if (mQueue.empty() || Waiting() || mInProgress) return false;
    for (const Request& request : mQueue) {
        if (request.due <= now) return true;
    }
    return false;
}

void Drive::AwaitWork(DriveLock& guard, DriveClock::time_point now) {
    if (!mInline && !mQueue.empty() && !Waiting() && !mInProgress) {
        DriveClock::time_point first = DriveClock::time_point::max();
        for (const Request& request : mQueue) first = std::min(first, request.due);
        mWake.wait_until(guard, first);
    } else if (!mInline && now - mLastQueued < kActiveSpan) {
        mWake.wait_for(guard, kActivePoll);
    } else {
        mDeepSleep = true;
        mWake.wait(guard);
        mDeepSleep = false;
    }
}

void Drive::Run() {
    pthread_setname_np(pthread_self(), "dvd-drive");
    mThreadId.store(std::this_thread::get_id());
    DriveLock guard(mLock);
    for (;;) {
        const DriveClock::time_point now = DriveClock::now();
        const bool ready = (mStop && (mDropQueued || mQueue.empty())) ||
                           (!mInline && (!mRefused.empty() || FatalStop() || ReadDueLocked(now)));
        if (!ready) {
            // No spin: the drive thread only takes reads whose threads go on with other work.
            AwaitWork(guard, now);
            continue;
        }
        if (!mRefused.empty()) {
            Request refused = std::move(mRefused.front());
            mRefused.pop_front();
            Count();
            ++mRefusedInProgress;
            guard.unlock();
            Finish(refused, DVD_RESULT_FATAL_ERROR);
            guard.lock();
            --mRefusedInProgress;
            Answered(guard);
            continue;
        }
        if (mStop && (mDropQueued || mQueue.empty())) break;
        if (FatalStop()) OSFatal(kFatalMessage);

        ServeNext(guard);
        Answered(guard);
    }
    mThreadId.store(std::thread::id{});
}

bool Drive::ServiceInline() {
    DriveLock guard(mLock);
    bool served = false;
    while (mInline) {
        if (!mRefused.empty()) {
            Request refused = std::move(mRefused.front());
            mRefused.pop_front();
            Count();
            ++mRefusedInProgress;
            guard.unlock();
            Finish(refused, DVD_RESULT_FATAL_ERROR);
            guard.lock();
            --mRefusedInProgress;
            served = true;
            continue;
        }
        if (FatalStop()) {
            guard.unlock();
            OSFatal(kFatalMessage);
        }
        // A read that runs already (a callback's own sync read inside it) is left to finish first.
        if (mQueue.empty() || Waiting() || mInProgress) break;
        ServeNext(guard);
        served = true;
    }
    if (served) mChanged.notify_all();
    return served;
}

// Priority first, then age; nothing else may start a read while this one runs.
void Drive::ServeNext(DriveLock& guard) {
    auto next = std::min_element(mQueue.begin(), mQueue.end(), [](const Request& a, const Request& b) {
        return a.prio != b.prio ? a.prio < b.prio : a.order < b.order;
    });
    Request request = std::move(*next);
    mInProgress = true;
    mQueue.erase(next);
    Count();
    if (mHold && mAllowance > 0) --mAllowance;
    request.info->cb.state = DVD_STATE_BUSY;
    const bool record = mRecord;  // saves taking the lock again after every transfer when not recording
    guard.unlock();
    const s32 result = Transfer(request);
    if (record) Log(request, result);
    Finish(request, result);
    guard.lock();
    mInProgress = false;
    Count();
}

// A thread about to wait does the next read itself, as the console's drive interrupt runs on whatever
// thread it finds: a thread that queues a read and waits for its completion then needs no hand-over to
// the drive thread and back. One read at most, and only while the drive is otherwise idle.
bool Drive::ServeWhileWaiting() {
    DriveLock guard(mLock);
    if (mInline || mStop || mInProgress || mQueue.empty() || Waiting() || !mRefused.empty()) return false;
    ServeNext(guard);
    if (!mQueue.empty()) WakeDrive();  // the drive thread takes what is left
    Answered(guard);
    return true;
}

void Drive::Answered(DriveLock& guard) {
    mChanged.notify_all();
    if (SettleDetail::gWatched.load() && IdleLocked()) {
        // The watcher takes this lock inside the kernel's: tell it with this one let go.
        guard.unlock();
        SettleDetail::DriveWentIdle();
        guard.lock();
    }
}

void Drive::Stop(bool finishQueued) {
    DriveLock guard(mLock);
    if (!mThread.joinable() || IsDriveThread()) return;
    mStop = true;
    mDropQueued = !finishQueued;
    if (finishQueued) {
        mHold = false;
        mScript.clear();
        mStatus.reset();
        StatusChanged();
    }
    WakeDrive();
    guard.unlock();
    mThread.join();
    guard.lock();
    mQueue.clear();
    mRefused.clear();
    Count();
    mStop = false;
    mChanged.notify_all();
}

void Drive::SetStatus(std::optional<s32> status) {
    DriveLock guard(mLock);
    mStatus = status;
    StatusChanged();
    WakeDrive();
}

void Drive::Script(const std::vector<DriveStatusStep>& steps) {
    DriveLock guard(mLock);
    mScript.clear();
    for (const DriveStatusStep& step : steps) {
        if (step.polls > 0) mScript.push_back(step);
    }
    StatusChanged();
    WakeDrive();
}

void Drive::Hold(bool hold) {
    DriveLock guard(mLock);
    mHold = hold;
    mAllowance = 0;
    WakeDrive();
}

void Drive::Step(u32 count) {
    DriveLock guard(mLock);
    mAllowance += count;
    WakeDrive();
}

u32 Drive::Pending() {
    DriveLock guard(mLock);
    return static_cast<u32>(mQueue.size()) + (mInProgress ? 1u : 0u);
}

bool Drive::WaitPending(u32 count, std::chrono::milliseconds timeout) {
    DriveLock guard(mLock);
    return mChanged.wait_for(guard, timeout, [&] { return mQueue.size() + (mInProgress ? 1u : 0u) >= count; });
}

bool Drive::IdleLocked() const {
    return (mQueue.empty() || Waiting()) && !mInProgress && mRefused.empty() && mRefusedInProgress == 0;
}

bool Drive::WaitIdle(std::chrono::milliseconds timeout) {
    DriveLock guard(mLock);
    return mChanged.wait_for(guard, timeout, [&] {
        return mQueue.empty() && !mInProgress && mRefused.empty() && mRefusedInProgress == 0;
    });
}

bool Drive::Idle() {
    DriveLock guard(mLock);
    return IdleLocked();
}

void Drive::Record(bool record) {
    DriveLock guard(mLock);
    mRecord = record;
}

std::vector<DvdTransfer> Drive::TakeTransfers() {
    DriveLock guard(mLock);
    return std::exchange(mTransfers, {});
}

// Checks a read against the drive's rules; the reason it is refused, or null.
const char* RefusalOf(const void* addr, s32 length, s32 offset) {
    if (!addr) return "no destination";
    if (reinterpret_cast<std::uintptr_t>(addr) % 32 != 0) return "destination not 32-byte aligned";
    if (length < 0 || length % 32 != 0) return "length not a multiple of 32";
    if (offset < 0 || offset % 4 != 0) return "offset not a multiple of 4";
    return nullptr;
}

// Claims `info` for one read; false (with a diagnostic) when the read is refused.
bool Prepare(Request& request, DVDFileInfo* info, void* addr, s32 length, s32 offset, s32 prio) {
    request.info = info;
    request.addr = addr;
    request.prio = prio;
    const char* refusal = info ? RefusalOf(addr, length, offset) : "no file";
    if (!refusal) {
        switch (TheDrive().disc.ClaimForRead(info, request.file)) {
        case Dvd::Disc::Claim::Ok:
            // The drive reads on into the padding after a file, but no further than 31 bytes.
            if (static_cast<u32>(offset) > request.file->size) {
                refusal = "offset past the end of the file";
            } else if (s64(offset) + length >= s64(request.file->size) + 32) {
                refusal = "range past the end of the file";
            }
            if (refusal) {
                request.file->Release();
                request.file.reset();
            }
            break;
        case Dvd::Disc::Claim::NotOpen:
            refusal = "file not open";
            break;
        case Dvd::Disc::Claim::Busy:
            refusal = "file already has a read in progress";
            break;
        }
    }
    if (refusal) {
        OSReport("DVD: read refused (%s): %d bytes at offset %d into %p\n", refusal, length, offset, addr);
        return false;
    }
    request.length = static_cast<u32>(length);
    request.offset = static_cast<u32>(offset);
    info->cb.addr = addr;
    info->cb.length = request.length;
    info->cb.offset = request.offset;
    info->cb.transferredSize = 0;
    return true;
}

}  // namespace

std::string DvdRootProblem() { return TheDrive().disc.RootProblem(); }

std::string DvdFileProblem(const char* path) { return TheDrive().disc.FileProblem(path); }

void DvdReset() {
    Drive& drive = TheDrive();
    drive.Stop(true);
    drive.disc.Reset();
    drive.SetStatus(std::nullopt);
    drive.Script({});
    drive.Hold(false);
    drive.Record(false);
    drive.TakeTransfers();
    drive.SetAutoFatal(false);
    DvdWakeStatusWatchers();
}

void DvdSetDriveStatus(s32 status) {
    TheDrive().SetStatus(status);
    DvdWakeStatusWatchers();
}
void DvdClearDriveStatus() {
    TheDrive().SetStatus(std::nullopt);
    DvdWakeStatusWatchers();
}
void DvdScriptDriveStatus(const std::vector<DriveStatusStep>& steps) {
    TheDrive().Script(steps);
    DvdWakeStatusWatchers();
}
bool DvdStatusIsItsOwn() { return TheDrive().StatusIsItsOwn(); }
void DvdHoldCompletions(bool hold) { TheDrive().Hold(hold); }
void DvdStepCompletions(u32 count) { TheDrive().Step(count); }
u32 DvdPendingReads() { return TheDrive().Pending(); }
bool DvdWaitForPending(u32 count, std::chrono::milliseconds timeout) { return TheDrive().WaitPending(count, timeout); }
bool DvdWaitIdle(std::chrono::milliseconds timeout) { return TheDrive().WaitIdle(timeout); }
bool DvdIsDriveThread() { return TheDrive().IsDriveThread(); }

bool SettleDetail::DriveIdle() { return TheDrive().Idle(); }
void SettleDetail::SetDriveInline(bool inlineReads) { TheDrive().SetInline(inlineReads); }
bool SettleDetail::DriveMayHaveWork() { return TheDrive().MayHaveWork(); }
bool SettleDetail::ServiceDrive() {
    Drive& drive = TheDrive();
    if (!drive.MayHaveWork()) return false;
    return drive.Inline() ? drive.ServiceInline() : drive.ServeWhileWaiting();
}
void DvdRecordTransfers(bool record) { TheDrive().Record(record); }
std::vector<DvdTransfer> DvdTakeTransfers() { return TheDrive().TakeTransfers(); }
void DvdRecordListings(bool record) { TheDrive().disc.RecordListings(record); }
std::vector<std::string> DvdTakeListings() { return TheDrive().disc.TakeListings(); }

}  // namespace Platform

using Platform::TheDrive;

extern "C" {

void DVDInit() { TheDrive(); }

void DVDSetAutoFatalMessaging(BOOL enable) { TheDrive().SetAutoFatal(enable != FALSE); }

s32 DVDConvertPathToEntrynum(const char* path) { return TheDrive().disc.EntryOf(path); }

BOOL DVDFastOpen(s32 entryNum, DVDFileInfo* fileInfo) {
    return TheDrive().disc.Open(entryNum, fileInfo) ? TRUE : FALSE;
}

BOOL DVDOpen(const char* path, DVDFileInfo* fileInfo) {
    s32 entryNum = DVDConvertPathToEntrynum(path);
    return entryNum >= 0 ? DVDFastOpen(entryNum, fileInfo) : FALSE;
}

BOOL DVDClose(DVDFileInfo* fileInfo) { return TheDrive().disc.Close(fileInfo) ? TRUE : FALSE; }

BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, DVDCallback callback, s32 prio) {
    Platform::Request request;
    request.callback = callback;
    if (!Platform::Prepare(request, fileInfo, addr, length, offset, prio)) {
        if (callback) TheDrive().Submit(std::move(request));
        return FALSE;
    }
    fileInfo->callback = callback;
    TheDrive().Submit(std::move(request));
    return TRUE;
}

s32 DVDReadPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, s32 prio) {
    Platform::Request request;
    if (!Platform::Prepare(request, fileInfo, addr, length, offset, prio)) return DVD_RESULT_FATAL_ERROR;
    Platform::Drive& drive = TheDrive();
    if (drive.IsDriveThread() || drive.Inline()) {
        // From a read callback the drive is ours already; when the system's threads carry out the
        // reads, this thread is the one to do it now.
        s32 result = Platform::Drive::Transfer(request);
        drive.Log(request, result);
        drive.Finish(request, result);
        return result;
    }
    Platform::SyncWait wait;
    request.sync = &wait;
    drive.Submit(std::move(request));
    // This thread waits anyway: it does the reads that are queued itself while the drive is free.
    while (drive.ServeWhileWaiting()) {
        std::lock_guard finished(wait.lock);
        if (wait.finished) break;
    }
    std::unique_lock guard(wait.lock);
    wait.done.wait(guard, [&] { return wait.finished; });
    return wait.result;
}

s32 DVDRead(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset) {
    return DVDReadPrio(fileInfo, addr, length, offset, DVD_PRIO_MEDIUM);
}

s32 DVDGetDriveStatus() { return TheDrive().PollStatus(); }

DVDDiskID* DVDGetCurrentDiskID() {
    static std::mutex lock;
    static DVDDiskID id;
    std::lock_guard guard(lock);
    const std::string& code = Platform::Settings().gameCode;
    if (code.empty()) return nullptr;
    DVDDiskID fresh{};
    std::memcpy(fresh.gameName, code.data(), std::min<std::size_t>(code.size(), sizeof fresh.gameName));
    // Rewritten only when the setting changed, so readers on other threads see stable bytes.
    if (std::memcmp(&fresh, &id, sizeof id) != 0) id = fresh;
    return &id;
}

}  // extern "C"
