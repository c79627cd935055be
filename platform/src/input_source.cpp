// Where remote events enter the library: the installed input source and the events it raises.
#include "platform/wpad.h"
#include "wpad_internal.h"

#include <atomic>

namespace Platform {

using namespace RemoteDetail;

namespace {

// Read by every pass's pump without any lock.
std::atomic<RemoteInputSource*> gSource{nullptr};
// The host's remotes have a slot of their own, so installing or removing a script does not
// displace them.
std::atomic<RemoteInputSource*> gHost{nullptr};

// One of the library-wide callbacks, read under the state lock.
template <typename Callback>
Callback LibraryCallback(Callback Library::*member) {
    StateLock lock;
    return Get().*member;
}

}  // namespace

void SetRemoteInputSource(RemoteInputSource* source) { gSource.store(source); }

RemoteInputSource* GetRemoteInputSource() { return gSource.load(); }

void SetHostRemoteInput(RemoteInputSource* host) { gHost.store(host); }

// The installed source goes first, so the host's input sees what it did in this pass. Each pointer
// is loaded once, so the one tested is the one called even if another thread swaps it.
void PumpRemoteInput() {
    if (RemoteInputSource* source = gSource.load()) {
        source->Pump();
    }
    if (RemoteInputSource* host = gHost.load()) {
        host->Pump();
    }
}

// Each event changes the state under the state lock, then raises the callback it calls for with the lock
// let go; nothing is raised when the event changes nothing.
void RemoteConnect(s32 chan, s32 kind) {
    if (!ValidChannel(chan)) {
        return;
    }
    // The lambda sets the lock's extent: the channel is changed inside it, and its return unlocks
    // before the callback is raised. A callback can therefore call functions here that take the
    // lock.
    const WPADConnectCallback callback = [&]() -> WPADConnectCallback {
        StateLock lock;
        Channel& channel = Get().channels[chan];
        if (channel.connected) {
            return nullptr;
        }
        channel.connected = true;
        channel.kind = kind;
        // Samples and button state from an earlier connection are forgotten, so they cannot be
        // read as input from the new one. The motor command and speaker byte counts are not reset
        // and run on across connections.
        channel.queued = 0;
        channel.hasLast = false;
        channel.previousButtons = 0;
        channel.lastReadCount = 0;
        channel.motorOn = false;
        channel.dpdMode = WPAD_DPD_STANDARD;
        channel.speakerCommand = 0;
        return channel.connectCallback;
    }();
    RaiseCallback(callback, chan, WPAD_ERR_NONE);
}

void RemoteDisconnect(s32 chan) {
    if (!ValidChannel(chan)) {
        return;
    }
    const WPADConnectCallback callback = [&]() -> WPADConnectCallback {
        StateLock lock;
        Channel& channel = Get().channels[chan];
        if (!channel.connected) {
            return nullptr;
        }
        channel.connected = false;
        // RemoteKind reports this until the next connection. The dpdMode is left as it was, which
        // is why RemoteDpdEnabled also tests connected.
        channel.kind = WPAD_DEV_NOT_FOUND;
        channel.queued = 0;
        channel.hasLast = false;
        channel.lastReadCount = 0;
        channel.motorOn = false;
        channel.speakerCommand = 0;
        return channel.connectCallback;
    }();
    RaiseCallback(callback, chan, WPAD_ERR_NO_CONTROLLER);
}

void RemoteSetExtension(s32 chan, s32 kind) {
    if (!ValidChannel(chan)) {
        return;
    }
    const WPADExtensionCallback callback = [&]() -> WPADExtensionCallback {
        StateLock lock;
        Channel& channel = Get().channels[chan];
        if (!channel.connected) {
            return nullptr;
        }
        // The kind is stored before the callback is raised, so a callback that asks RemoteKind
        // gets the new one.
        channel.kind = kind;
        return channel.extensionCallback;
    }();
    RaiseCallback(callback, chan, kind);
}

// Samples for a remote that is not connected are dropped, so RemoteConnect has to come first.
void RemotePushSample(s32 chan, const RemoteSample& sample) {
    if (!ValidChannel(chan)) {
        return;
    }
    const WPADSamplingCallback callback = [&]() -> WPADSamplingCallback {
        StateLock lock;
        Channel& channel = Get().channels[chan];
        if (!channel.connected) {
            return nullptr;
        }
        // A full queue gives up its oldest sample. With room for three, a, b, c followed by d
        // becomes b, c, d, so a slow reader loses old input and not the newest.
        if (channel.queued == channel.queue.size()) {
            for (u32 i = 1; i < channel.queued; ++i) {
                channel.queue[i - 1] = channel.queue[i];
            }
            --channel.queued;
        }
        channel.queue[channel.queued++] = sample;
        return channel.samplingCallback;
    }();
    RaiseCallback(callback, chan);
}

void RemoteSetBattery(s32 chan, u8 level) {
    if (!ValidChannel(chan)) {
        return;
    }
    StateLock lock;
    // Levels above 4 are stored as 4. Unlike the events above, this needs no connection and raises
    // no callback.
    Get().channels[chan].battery = level > 4 ? 4 : level;
}

void RemoteRaiseSync(s32 result) {
    RaiseCallback(LibraryCallback(&Library::syncCallback), result, 0);
}

void RemoteRaiseSimpleSync(s32 result) {
    RaiseCallback(LibraryCallback(&Library::simpleSyncCallback), result, 0);
}

void RemoteRaiseClearDevices(s32 result) {
    RaiseCallback(LibraryCallback(&Library::clearCallback), result);
}

bool RemoteIsConnected(s32 chan) {
    StateLock lock;
    return ValidChannel(chan) && Get().channels[chan].connected;
}

// Gives WPAD_DEV_NOT_FOUND for an invalid channel as well as after a disconnect.
s32 RemoteKind(s32 chan) {
    StateLock lock;
    return ValidChannel(chan) ? Get().channels[chan].kind : WPAD_DEV_NOT_FOUND;
}

bool RemoteMotorOn(s32 chan) {
    StateLock lock;
    return ValidChannel(chan) && Get().channels[chan].motorOn;
}

u32 RemoteMotorCommandCount(s32 chan) {
    StateLock lock;
    return ValidChannel(chan) ? Get().channels[chan].motorCommands : 0;
}

// Needs both a connection and a mode other than off, whereas RemoteDpdMode returns the stored mode
// even for a disconnected remote.
bool RemoteDpdEnabled(s32 chan) {
    StateLock lock;
    return ValidChannel(chan) && Get().channels[chan].connected && Get().channels[chan].dpdMode != WPAD_DPD_OFF;
}

u32 RemoteDpdMode(s32 chan) {
    StateLock lock;
    return ValidChannel(chan) ? Get().channels[chan].dpdMode : WPAD_DPD_OFF;
}

u32 RemoteSyncStarts() {
    StateLock lock;
    return Get().syncStarts;
}

u32 RemoteClearStarts() {
    StateLock lock;
    return Get().clearStarts;
}

bool RemoteLibraryShutDown() {
    StateLock lock;
    return Get().shutDown;
}

u32 RemoteSpeakerBytesSent(s32 chan) {
    StateLock lock;
    return ValidChannel(chan) ? Get().channels[chan].speakerBytes : 0;
}

// Forgets both sources without deleting them; they belong to whoever installed them. They go
// first, so a pump that starts afterwards finds nothing to call. The fresh Library then drops the
// channels, callbacks and counters together, and no disconnect callback is raised.
void ResetRemotes() {
    gSource.store(nullptr);
    gHost.store(nullptr);
    StateLock lock;
    Get() = Library{};
}

}  // namespace Platform
