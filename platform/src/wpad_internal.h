#pragma once
// State of the remote library shared by its WPAD and KPAD halves. Every access holds the library's own
// short lock (StateLock), so that the input pump of every pass does not queue for the interrupt lock
// behind the retrace and the alarms. The library's callbacks still run in callback context, with
// interrupts disabled, and never under the state lock: where both are held, the interrupt lock is
// taken first (a callback calling the library), never the other way round.
#include <array>
#include <mutex>

#include "platform/kpad.h"
#include "platform/os.h"
#include "platform/wpad.h"

namespace Platform::RemoteDetail {

struct Channel {
    bool connected = false;
    s32 kind = WPAD_DEV_NOT_FOUND;
    WPADConnectCallback connectCallback = nullptr;
    WPADExtensionCallback extensionCallback = nullptr;
    WPADSamplingCallback samplingCallback = nullptr;

    bool motorOn = false;
    u32 motorCommands = 0;
    u32 dpdMode = WPAD_DPD_STANDARD;
    u32 dataFormat = WPAD_FMT_CORE_ACC_DPD;
    u8 battery = 4;
    u32 speakerCommand = 0;
    u32 speakerBytes = 0;

    // Samples waiting for the next read, oldest first.
    std::array<RemoteSample, KPAD_MAX_READ_BUFS> queue{};
    u32 queued = 0;
    RemoteSample last{};
    bool hasLast = false;
    u16 previousButtons = 0;

    // Raw statuses of the samples the last read answered, newest first.
    std::array<KPADUnifiedWpadStatus, KPAD_MAX_READ_BUFS> lastRead{};
    u32 lastReadCount = 0;
};

struct Library {
    std::array<Channel, WPAD_MAX_CONTROLLERS> channels{};
    WPADAlloc alloc = nullptr;
    WPADFree free = nullptr;
    WPADSyncDeviceCallback syncCallback = nullptr;
    WPADSimpleSyncCallback simpleSyncCallback = nullptr;
    WPADClearDeviceCallback clearCallback = nullptr;
    u32 syncStarts = 0;
    u32 clearStarts = 0;
    bool shutDown = false;
};

// The one library; built on first use. Read and written under StateLock.
Library& Get();
std::mutex& StateMutex();

inline bool ValidChannel(s32 chan) { return chan >= 0 && chan < WPAD_MAX_CONTROLLERS; }

// Holds the library's state for a scope.
class StateLock {
public:
    StateLock() : mGuard(StateMutex()) {}

private:
    std::lock_guard<std::mutex> mGuard;
};

// Runs a library callback, when there is one, in callback context: with interrupts disabled. Call it
// with the state lock let go.
template <typename Callback, typename... Args>
void RaiseCallback(Callback callback, Args... args) {
    if (callback == nullptr) {
        return;
    }
    const BOOL level = OSDisableInterrupts();
    callback(args...);
    OSRestoreInterrupts(level);
}

}  // namespace Platform::RemoteDetail
