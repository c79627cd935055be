// The remote library's KPAD half: turns queued remote samples into processed samples and raw statuses.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/kpad.h"
#include "wpad_internal.h"

using namespace Platform::RemoteDetail;

namespace {

// Raw accelerometer counts that make 1 g: a count of 256 becomes 0.5 in the processed status.
constexpr f32 kCountsPerG = 512.0f;

// Pointer camera pixels of the first object for a pointer at (x, y) on the -1..+1 square.
DPDObject ObjectAt(f32 x, f32 y, u8 traceId) {
    DPDObject object{};
    // Maps -1..+1 onto 0..1023 across and 0..767 down. A centred pointer gives (512, 384); +1
    // would give 1024, one past the last pixel, so the clamp brings it to 1023.
    object.x = static_cast<s16>(std::clamp((x + 1.0f) * 512.0f, 0.0f, 1023.0f));
    object.y = static_cast<s16>(std::clamp((y + 1.0f) * 384.0f, 0.0f, 767.0f));
    object.size = 8;
    object.traceId = traceId;
    return object;
}

// An s8 can lie beyond WPAD_CLAMP_STICK_MAX, so the clamp holds such readings at -1 or +1.
f32 StickUnit(s8 value) {
    return std::clamp(static_cast<f32>(value) / static_cast<f32>(WPAD_CLAMP_STICK_MAX), -1.0f, 1.0f);
}

// Fills both views of one sample: `out` with processed values, `raw` with the status in the layout
// of the channel's device kind. `previousButtons` must be the hold of the sample just before this
// one, or trig and release come out wrong.
void Process(const Channel& channel, const Platform::RemoteSample& sample, u16 previousButtons, KPADStatus& out,
             KPADUnifiedWpadStatus& raw) {
    const bool nunchuk = channel.kind == WPAD_DEV_FREESTYLE;
    u16 buttons = sample.buttons;
    if (!nunchuk) {
        // Z and C are dropped before the edges are worked out, so a held Z shows up as released
        // once the channel stops being a nunchuk.
        buttons = static_cast<u16>(buttons & ~(WPAD_BUTTON_Z | WPAD_BUTTON_C));
    }
    const bool dpdOn = channel.dpdMode != WPAD_DPD_OFF;
    // With the pointer camera off no objects are filled and the valid flag is 0, but `out.pos`
    // still gets the sample's pointer, so readers must check `dpd_valid_fg`.
    const s8 valid = dpdOn ? sample.pointerValid : 0;

    std::memset(&raw, 0, sizeof(raw));
    WPADStatus core{};
    core.button = buttons;
    core.accX = sample.acc[0];
    core.accY = sample.acc[1];
    core.accZ = sample.acc[2];
    if (valid >= 1) {
        core.obj[0] = ObjectAt(sample.pointerX, sample.pointerY, 0);
    }
    if (valid >= 2) {
        // 0.2 of the square is about 102 pixels: a pointer at x = 0 gives objects at 512 and 614.
        core.obj[1] = ObjectAt(sample.pointerX + 0.2f, sample.pointerY, 1);
    }
    core.dev = static_cast<u8>(channel.kind);
    core.err = sample.error;
    if (nunchuk) {
        // Relies on the nunchuk status beginning with the same fields as WPADStatus. The nunchuk's
        // own fields are set after the copy.
        std::memcpy(&raw.u.fs, &core, sizeof(core));
        raw.u.fs.fsAccX = sample.fsAcc[0];
        raw.u.fs.fsAccY = sample.fsAcc[1];
        raw.u.fs.fsAccZ = sample.fsAcc[2];
        raw.u.fs.fsStickX = sample.fsStick[0];
        raw.u.fs.fsStickY = sample.fsStick[1];
    } else if (channel.kind == WPAD_DEV_CLASSIC) {
        std::memcpy(&raw.u.cl, &core, sizeof(core));
    } else {
        raw.u.core = core;
    }
    raw.fmt = static_cast<u8>(channel.dataFormat);

    std::memset(&out, 0, sizeof(out));
    out.hold = buttons;
    // With previous 0b0011 and buttons 0b0110, trig is 0b0100 and release is 0b0001.
    out.trig = static_cast<u32>(buttons & ~previousButtons);
    out.release = static_cast<u32>(previousButtons & ~buttons);
    out.acc = {static_cast<f32>(sample.acc[0]) / kCountsPerG, static_cast<f32>(sample.acc[1]) / kCountsPerG,
               static_cast<f32>(sample.acc[2]) / kCountsPerG};
    out.acc_value = std::sqrt(out.acc.x * out.acc.x + out.acc.y * out.acc.y + out.acc.z * out.acc.z);
    out.pos = {sample.pointerX, sample.pointerY};
    out.horizon = {sample.horizonX, sample.horizonY};
    out.dist = sample.distance;
    out.dev_type = static_cast<u8>(channel.kind);
    out.wpad_err = sample.error;
    out.dpd_valid_fg = valid;
    out.data_format = static_cast<u8>(channel.dataFormat);
    if (nunchuk) {
        out.ex_status.fs.stick = {StickUnit(sample.fsStick[0]), StickUnit(sample.fsStick[1])};
        out.ex_status.fs.acc = {static_cast<f32>(sample.fsAcc[0]) / kCountsPerG,
                                static_cast<f32>(sample.fsAcc[1]) / kCountsPerG,
                                static_cast<f32>(sample.fsAcc[2]) / kCountsPerG};
        const Vec& a = out.ex_status.fs.acc;
        out.ex_status.fs.acc_value = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    }
}

}  // namespace

extern "C" {

void KPADInit(void) {}

// Returns the newest statuses first and empties the queue, even when `length` is too small to hold
// them all. The result is the number of entries written, 0 for a bad argument or an unconnected
// channel.
s32 KPADRead(s32 chan, KPADStatus* samples, u32 length) {
    if (!ValidChannel(chan) || samples == nullptr || length == 0) {
        return 0;
    }
    StateLock lock;
    Channel& channel = Get().channels[chan];
    if (!channel.connected) {
        return 0;
    }
    // With nothing new queued the remote still reports what it holds now.
    std::array<Platform::RemoteSample, KPAD_MAX_READ_BUFS> pending{};
    // Must not exceed KPAD_MAX_READ_BUFS, the size of the local arrays filled below.
    u32 count = channel.queued;
    if (count == 0) {
        pending[0] = channel.hasLast ? channel.last : Platform::RemoteSample{};
        count = 1;
    } else {
        std::copy_n(channel.queue.begin(), count, pending.begin());
    }
    channel.queued = 0;
    channel.last = pending[count - 1];
    channel.hasLast = true;

    std::array<KPADStatus, KPAD_MAX_READ_BUFS> processed{};
    std::array<KPADUnifiedWpadStatus, KPAD_MAX_READ_BUFS> raw{};
    u16 previous = channel.previousButtons;
    // Runs oldest to newest so each sample's edges are taken against the one before. Samples that
    // do not fit in the answer still move `previousButtons` on.
    for (u32 i = 0; i < count; ++i) {
        Process(channel, pending[i], previous, processed[i], raw[i]);
        previous = static_cast<u16>(processed[i].hold);
    }
    channel.previousButtons = previous;

    const u32 answered = std::min(count, length);
    for (u32 i = 0; i < answered; ++i) {
        // With count 3 and length 2, samples[0] is the third sample and samples[1] the second. The
        // raw statuses are kept in the same order, so index i means the same sample in both calls.
        samples[i] = processed[count - 1 - i];
        channel.lastRead[i] = raw[count - 1 - i];
    }
    channel.lastReadCount = answered;
    return static_cast<s32>(answered);
}

// Hands out the raw statuses kept by the last KPADRead that reached a connected channel, without
// consuming them. Entries past that read's count are zeroed.
void KPADGetUnifiedWpadStatus(s32 chan, KPADUnifiedWpadStatus* statuses, u32 count) {
    if (!ValidChannel(chan) || statuses == nullptr) {
        return;
    }
    StateLock lock;
    const Channel& channel = Get().channels[chan];
    for (u32 i = 0; i < count; ++i) {
        if (i < channel.lastReadCount) {
            statuses[i] = channel.lastRead[i];
        } else {
            std::memset(&statuses[i], 0, sizeof(statuses[i]));
        }
    }
}

void KPADSetConnectCallback(s32 chan, WPADConnectCallback callback) { WPADSetConnectCallback(chan, callback); }

void KPADEnableDPD(s32 chan) {
    if (!ValidChannel(chan)) {
        return;
    }
    StateLock lock;
    Channel& channel = Get().channels[chan];
    // Only an off camera is changed, so another mode already in use survives.
    if (channel.dpdMode == WPAD_DPD_OFF) {
        channel.dpdMode = WPAD_DPD_STANDARD;
    }
}

void KPADDisableDPD(s32 chan) {
    if (!ValidChannel(chan)) {
        return;
    }
    StateLock lock;
    // The mode is looked at when samples are read, so ones already queued also lose their pointer
    // objects.
    Get().channels[chan].dpdMode = WPAD_DPD_OFF;
}

}  // extern "C"
