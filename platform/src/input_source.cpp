// Where remote events enter the library: the installed input source and the events it raises.
#include "platform/wpad.h"
#include "wpad_internal.h"

namespace Platform {

using namespace RemoteDetail;

void SetRemoteInputSource(RemoteInputSource* source) {
    InterruptLock lock;
    Get().source = source;
}

RemoteInputSource* GetRemoteInputSource() {
    InterruptLock lock;
    return Get().source;
}

void PumpRemoteInput() {
    RemoteInputSource* source = GetRemoteInputSource();
    if (source != nullptr) {
        source->Pump();
    }
}

void RemoteConnect(s32 chan, s32 kind) {
    if (!ValidChannel(chan)) {
        return;
    }
    InterruptLock lock;
    Channel& channel = Get().channels[chan];
    if (channel.connected) {
        return;
    }
    channel.connected = true;
    channel.kind = kind;
    channel.queued = 0;
    channel.hasLast = false;
    channel.previousButtons = 0;
    channel.lastReadCount = 0;
    channel.motorOn = false;
    channel.dpdMode = WPAD_DPD_STANDARD;
    channel.speakerCommand = 0;
    if (channel.connectCallback != nullptr) {
        channel.connectCallback(chan, WPAD_ERR_NONE);
    }
}

void RemoteDisconnect(s32 chan) {
    if (!ValidChannel(chan)) {
        return;
    }
    InterruptLock lock;
    Channel& channel = Get().channels[chan];
    if (!channel.connected) {
        return;
    }
    channel.connected = false;
    channel.kind = WPAD_DEV_NOT_FOUND;
    channel.queued = 0;
    channel.hasLast = false;
    channel.lastReadCount = 0;
    channel.motorOn = false;
    channel.speakerCommand = 0;
    if (channel.connectCallback != nullptr) {
        channel.connectCallback(chan, WPAD_ERR_NO_CONTROLLER);
    }
}

void RemoteSetExtension(s32 chan, s32 kind) {
    if (!ValidChannel(chan)) {
        return;
    }
    InterruptLock lock;
    Channel& channel = Get().channels[chan];
    if (!channel.connected) {
        return;
    }
    channel.kind = kind;
    if (channel.extensionCallback != nullptr) {
        channel.extensionCallback(chan, kind);
    }
}

void RemotePushSample(s32 chan, const RemoteSample& sample) {
    if (!ValidChannel(chan)) {
        return;
    }
    InterruptLock lock;
    Channel& channel = Get().channels[chan];
    if (!channel.connected) {
        return;
    }
    if (channel.queued == channel.queue.size()) {
        for (u32 i = 1; i < channel.queued; ++i) {
            channel.queue[i - 1] = channel.queue[i];
        }
        --channel.queued;
    }
    channel.queue[channel.queued++] = sample;
    if (channel.samplingCallback != nullptr) {
        channel.samplingCallback(chan);
    }
}

void RemoteSetBattery(s32 chan, u8 level) {
    if (!ValidChannel(chan)) {
        return;
    }
    InterruptLock lock;
    Get().channels[chan].battery = level > 4 ? 4 : level;
}

void RemoteRaiseSync(s32 result) {
    InterruptLock lock;
    if (Get().syncCallback != nullptr) {
        Get().syncCallback(result, 0);
    }
}

void RemoteRaiseSimpleSync(s32 result) {
    InterruptLock lock;
    if (Get().simpleSyncCallback != nullptr) {
        Get().simpleSyncCallback(result, 0);
    }
}

void RemoteRaiseClearDevices(s32 result) {
    InterruptLock lock;
    if (Get().clearCallback != nullptr) {
        Get().clearCallback(result);
    }
}

bool RemoteIsConnected(s32 chan) {
    InterruptLock lock;
    return ValidChannel(chan) && Get().channels[chan].connected;
}

s32 RemoteKind(s32 chan) {
    InterruptLock lock;
    return ValidChannel(chan) ? Get().channels[chan].kind : WPAD_DEV_NOT_FOUND;
}

bool RemoteMotorOn(s32 chan) {
    InterruptLock lock;
    return ValidChannel(chan) && Get().channels[chan].motorOn;
}

u32 RemoteMotorCommandCount(s32 chan) {
    InterruptLock lock;
    return ValidChannel(chan) ? Get().channels[chan].motorCommands : 0;
}

bool RemoteDpdEnabled(s32 chan) {
    InterruptLock lock;
    return ValidChannel(chan) && Get().channels[chan].connected && Get().channels[chan].dpdMode != WPAD_DPD_OFF;
}

u32 RemoteDpdMode(s32 chan) {
    InterruptLock lock;
    return ValidChannel(chan) ? Get().channels[chan].dpdMode : WPAD_DPD_OFF;
}

u32 RemoteSyncStarts() {
    InterruptLock lock;
    return Get().syncStarts;
}

u32 RemoteClearStarts() {
    InterruptLock lock;
    return Get().clearStarts;
}

bool RemoteLibraryShutDown() {
    InterruptLock lock;
    return Get().shutDown;
}

u32 RemoteSpeakerBytesSent(s32 chan) {
    InterruptLock lock;
    return ValidChannel(chan) ? Get().channels[chan].speakerBytes : 0;
}

void ResetRemotes() {
    InterruptLock lock;
    Get() = Library{};
}

}  // namespace Platform
