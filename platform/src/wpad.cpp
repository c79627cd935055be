// The remote library's WPAD half: device state, callbacks, motors, pointer camera, information and pairing.
#include <cmath>

#include "platform/wpad.h"
#include "wpad_internal.h"

namespace Platform::RemoteDetail {

// A function-local static is built on first call, so other static initializers can call this
// without depending on the order between source files.
Library& Get() {
    static Library library;
    return library;
}

// Not recursive: a function already holding StateLock must not call another that takes it, or the
// thread blocks on itself.
std::mutex& StateMutex() {
    static std::mutex mutex;
    return mutex;
}

namespace {

// Swaps one of a channel's callbacks under the interrupt lock and returns the one it replaced.
template <typename Callback>
Callback ExchangeCallback(s32 chan, Callback Channel::*member, Callback callback) {
    // A bad channel answers null, the same answer as a channel that had no callback set.
    if (!ValidChannel(chan)) {
        return nullptr;
    }
    StateLock lock;
    Callback previous = Get().channels[chan].*member;
    Get().channels[chan].*member = callback;
    return previous;
}

// Sets one control word of a connected remote and reports success through the callback at once.
s32 ControlConnected(s32 chan, u32 Channel::*control, u32 value, WPADCallback callback) {
    // Both failures, a bad channel and an unconnected one, return without running the callback;
    // only a stored value is reported through it.
    if (!ValidChannel(chan)) {
        return WPAD_ERR_NO_CONTROLLER;
    }
    {
        // The inner scope lets the lock go before RaiseCallback, since the callback may call back
        // into the library and take the same lock.
        StateLock lock;
        Channel& channel = Get().channels[chan];
        if (!channel.connected) {
            return WPAD_ERR_NO_CONTROLLER;
        }
        channel.*control = value;
    }
    RaiseCallback(callback, chan, WPAD_ERR_NONE);
    return WPAD_ERR_NONE;
}

}  // namespace

}  // namespace Platform::RemoteDetail

using namespace Platform::RemoteDetail;

extern "C" {

s32 WPADGetStatus(void) { return WPAD_STATE_SETUP; }

void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free) {
    StateLock lock;
    Get().alloc = alloc;
    Get().free = free;
}

// Marks the library shut down and stops the motors. Connections, callbacks and the other channel
// settings stay as they were.
void WPADShutdown(void) {
    StateLock lock;
    Library& library = Get();
    library.shutDown = true;
    for (Channel& channel : library.channels) {
        channel.motorOn = false;
    }
}

s32 WPADProbe(s32 chan, u32* kind) {
    if (!ValidChannel(chan)) {
        return WPAD_ERR_NO_CONTROLLER;
    }
    StateLock lock;
    const Channel& channel = Get().channels[chan];
    if (!channel.connected) {
        return WPAD_ERR_NO_CONTROLLER;
    }
    // The kind is written only for a connected remote; on an error the caller's variable keeps its
    // old value. Null is allowed when just the connection matters.
    if (kind != nullptr) {
        *kind = static_cast<u32>(channel.kind);
    }
    return WPAD_ERR_NONE;
}

WPADExtensionCallback WPADSetExtensionCallback(s32 chan, WPADExtensionCallback callback) {
    return ExchangeCallback(chan, &Channel::extensionCallback, callback);
}

WPADSamplingCallback WPADSetSamplingCallback(s32 chan, WPADSamplingCallback callback) {
    return ExchangeCallback(chan, &Channel::samplingCallback, callback);
}

WPADConnectCallback WPADSetConnectCallback(s32 chan, WPADConnectCallback callback) {
    return ExchangeCallback(chan, &Channel::connectCallback, callback);
}

void WPADDisconnect(s32 chan) { Platform::RemoteDisconnect(chan); }

void WPADControlMotor(s32 chan, u32 command) {
    if (!ValidChannel(chan)) {
        return;
    }
    StateLock lock;
    Channel& channel = Get().channels[chan];
    // The command is counted even when no remote is connected, but the motor turns on only for a
    // connected one. Commands other than rumble turn it off.
    ++channel.motorCommands;
    channel.motorOn = channel.connected && command == WPAD_MOTOR_RUMBLE;
}

s32 WPADControlDpd(s32 chan, u32 mode, WPADCallback callback) {
    return ControlConnected(chan, &Channel::dpdMode, mode, callback);
}

// Unlike the speaker and pointer controls, this takes effect on an unconnected channel too, so a
// format can be chosen before the remote arrives.
s32 WPADSetDataFormat(s32 chan, u32 format) {
    if (!ValidChannel(chan)) {
        return WPAD_ERR_NO_CONTROLLER;
    }
    StateLock lock;
    Get().channels[chan].dataFormat = format;
    return WPAD_ERR_NONE;
}

u32 WPADGetDataFormat(s32 chan) {
    if (!ValidChannel(chan)) {
        return WPAD_FMT_CORE;
    }
    StateLock lock;
    return Get().channels[chan].dataFormat;
}

// Rewrites the stick in place. The circle mode limits the distance from the centre and keeps the
// direction; the other modes limit x and y separately.
void WPADClampStick(s32 chan, void* status, u32 mode) {
    (void)chan;
    if (status == nullptr) {
        return;
    }
    auto* fs = static_cast<WPADFSStatus*>(status);
    const s32 x = fs->fsStickX;
    const s32 y = fs->fsStickY;
    if (mode == WPAD_CLAMP_STICK_CIRCLE) {
        const float length = std::sqrt(static_cast<float>(x * x + y * y));
        // The dead zone includes its edge here, while clampAxis below keeps a value of exactly
        // WPAD_CLAMP_STICK_PLAY.
        if (length <= static_cast<float>(WPAD_CLAMP_STICK_PLAY)) {
            fs->fsStickX = 0;
            fs->fsStickY = 0;
        } else if (length > static_cast<float>(WPAD_CLAMP_STICK_MAX)) {
            // One factor for both axes keeps the angle: a stick at twice the maximum length has x
            // and y halved. The casts to s8 cut towards zero.
            const float scale = static_cast<float>(WPAD_CLAMP_STICK_MAX) / length;
            fs->fsStickX = static_cast<s8>(static_cast<float>(x) * scale);
            fs->fsStickY = static_cast<s8>(static_cast<float>(y) * scale);
        }
        return;
    }
    // Any other mode clamps each axis on its own.
    auto clampAxis = [](s32 v) -> s8 {
        // Values in the dead zone become 0, but those beyond it are not shifted down, so the
        // output jumps from 0 straight to the play value.
        if (v > -WPAD_CLAMP_STICK_PLAY && v < WPAD_CLAMP_STICK_PLAY) {
            return 0;
        }
        if (v > WPAD_CLAMP_STICK_MAX) {
            return static_cast<s8>(WPAD_CLAMP_STICK_MAX);
        }
        if (v < -WPAD_CLAMP_STICK_MAX) {
            return static_cast<s8>(-WPAD_CLAMP_STICK_MAX);
        }
        return static_cast<s8>(v);
    };
    fs->fsStickX = clampAxis(x);
    fs->fsStickY = clampAxis(y);
}

s32 WPADGetInfoAsync(s32 chan, WPADInfo* info, WPADCallback callback) {
    if (!ValidChannel(chan)) {
        return WPAD_ERR_NO_CONTROLLER;
    }
    // The lambda bounds the lock's life, so it is released before the callback runs. Unlike
    // ControlConnected, a missing remote is reported through the callback as well; only a bad
    // channel skips it.
    const s32 result = [&] {
        StateLock lock;
        const Channel& channel = Get().channels[chan];
        if (!channel.connected) {
            return WPAD_ERR_NO_CONTROLLER;
        }
        if (info != nullptr) {
            info->dpd = channel.dpdMode != WPAD_DPD_OFF;
            // Commands 0 and 2 read as speaker off; 1 and everything from 3 up read as on.
            info->speaker = channel.speakerCommand == 1 || channel.speakerCommand >= 3;
            info->attach = channel.kind != WPAD_DEV_CORE;
            // Battery 1 is low but not nearly empty; battery 0 sets both flags.
            info->lowBat = channel.battery <= 1;
            info->nearempty = channel.battery == 0;
            info->battery = channel.battery;
            // One bit for each channel, so channel 2 gives 4.
            info->led = static_cast<u8>(1u << chan);
            info->protocol = 0;
            info->firmware = 0;
        }
        return WPAD_ERR_NONE;
    }();
    RaiseCallback(callback, chan, result);
    return result;
}

WPADSyncDeviceCallback WPADSetSyncDeviceCallback(WPADSyncDeviceCallback callback) {
    StateLock lock;
    WPADSyncDeviceCallback previous = Get().syncCallback;
    Get().syncCallback = callback;
    return previous;
}

WPADSimpleSyncCallback WPADSetSimpleSyncCallback(WPADSimpleSyncCallback callback) {
    StateLock lock;
    WPADSimpleSyncCallback previous = Get().simpleSyncCallback;
    Get().simpleSyncCallback = callback;
    return previous;
}

WPADClearDeviceCallback WPADSetClearDeviceCallback(WPADClearDeviceCallback callback) {
    StateLock lock;
    WPADClearDeviceCallback previous = Get().clearCallback;
    Get().clearCallback = callback;
    return previous;
}

// Only counts the request; the sync callbacks are not run from here.
s32 WPADStartSyncDevice(void) {
    StateLock lock;
    ++Get().syncStarts;
    return WPAD_ERR_NONE;
}

s32 WPADStartClearDevice(void) {
    StateLock lock;
    ++Get().clearStarts;
    return WPAD_ERR_NONE;
}

s32 WPADControlSpeaker(s32 chan, u32 command, WPADCallback callback) {
    return ControlConnected(chan, &Channel::speakerCommand, command, callback);
}

// Data can go out only while the last speaker command stored by WPADControlSpeaker is 4; a
// connected remote alone is not enough.
s32 WPADCanSendStreamData(s32 chan) {
    if (!ValidChannel(chan)) {
        return FALSE;
    }
    StateLock lock;
    const Channel& channel = Get().channels[chan];
    return channel.connected && channel.speakerCommand == 4 ? TRUE : FALSE;
}

s32 WPADSendStreamData(s32 chan, const void* data, u16 length) {
    // This check takes and releases the state lock itself, so it has to come before the StateLock
    // below.
    if (WPADCanSendStreamData(chan) == FALSE) {
        return WPAD_ERR_NO_CONTROLLER;
    }
    // A packet holds at most 20 bytes, which is what the encoder makes of 40 samples. A refused
    // packet adds nothing to speakerBytes.
    if (data == nullptr || length > 20) {
        return WPAD_ERR_TRANSFER;
    }
    StateLock lock;
    // The bytes are counted and not kept.
    Get().channels[chan].speakerBytes += length;
    return WPAD_ERR_NONE;
}

}  // extern "C"
