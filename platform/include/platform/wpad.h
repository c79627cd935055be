#pragma once
// The remote library: raw remote statuses, motors, the pointer camera, extensions and pairing.
// Rules:
// - Channels are the remotes 0 to 3; every call with another channel answers WPAD_ERR_NO_CONTROLLER or does nothing.
// - Callbacks run in the library's callback context: inside the global interrupt lock
//   (OSDisableInterrupts), on the thread of whoever fed the event (see Platform::RemoteInputSource below).
// - Status queries answer at once: the library is set up as soon as it is asked.
// - Raw statuses are host structs in native byte order; acceleration is in raw counts, 512 counts about 1 g.
#include "platform/types.h"

extern "C" {

// Device kinds reported by WPADProbe and the extension callback.
enum : s32 {
    WPAD_DEV_CORE = 0,             // remote alone
    WPAD_DEV_FREESTYLE = 1,        // remote with nunchuk
    WPAD_DEV_CLASSIC = 2,          // remote with classic controller
    WPAD_DEV_FUTURE = 251,         // an extension the library does not know
    WPAD_DEV_NOT_SUPPORTED = 252,  // an extension it refuses
    WPAD_DEV_NOT_FOUND = 253,      // nothing found yet
    WPAD_DEV_UNKNOWN = 255,        // still identifying the extension
};

// Result and sample error codes.
enum : s32 {
    WPAD_ERR_NONE = 0,
    WPAD_ERR_NO_CONTROLLER = -1,
    WPAD_ERR_BUSY = -2,
    WPAD_ERR_TRANSFER = -3,
};

// Library states answered by WPADGetStatus.
enum : s32 {
    WPAD_STATE_DISABLED = 0,
    WPAD_STATE_ENABLING = 1,
    WPAD_STATE_ENABLED = 2,
    WPAD_STATE_SETUP = 3,
};

// Button bits of the remote (low 13 bits) and of the nunchuk (Z, C), as the remote reports them.
enum : u16 {
    WPAD_BUTTON_LEFT = 0x0001,
    WPAD_BUTTON_RIGHT = 0x0002,
    WPAD_BUTTON_DOWN = 0x0004,
    WPAD_BUTTON_UP = 0x0008,
    WPAD_BUTTON_PLUS = 0x0010,
    WPAD_BUTTON_2 = 0x0100,
    WPAD_BUTTON_1 = 0x0200,
    WPAD_BUTTON_B = 0x0400,
    WPAD_BUTTON_A = 0x0800,
    WPAD_BUTTON_MINUS = 0x1000,
    WPAD_BUTTON_Z = 0x2000,
    WPAD_BUTTON_C = 0x4000,
    WPAD_BUTTON_HOME = 0x8000,
};

enum : u32 {
    WPAD_MOTOR_STOP = 0,
    WPAD_MOTOR_RUMBLE = 1,
};

// Pointer-camera modes of WPADControlDpd.
enum : u32 {
    WPAD_DPD_OFF = 0,
    WPAD_DPD_STANDARD = 1,
    WPAD_DPD_EXPANDED = 3,
};

// Stick clamp of WPADClampStick: mode 3 keeps the stick inside a circle of radius 72 with a play of 15.
enum : u32 {
    WPAD_CLAMP_STICK_OCTAGON = 0,
    WPAD_CLAMP_STICK_CIRCLE = 3,
};
constexpr s32 WPAD_CLAMP_STICK_PLAY = 15;
constexpr s32 WPAD_CLAMP_STICK_MAX = 72;

// Raw sampling formats of WPADSetDataFormat.
enum : u32 {
    WPAD_FMT_CORE = 0,
    WPAD_FMT_CORE_ACC = 1,
    WPAD_FMT_CORE_ACC_DPD = 2,
    WPAD_FMT_FREESTYLE_ACC_DPD = 5,
    WPAD_FMT_CLASSIC_ACC_DPD = 7,
};

constexpr s32 WPAD_MAX_CONTROLLERS = 4;
constexpr s32 WPAD_DPD_MAX_OBJECTS = 4;

// One object seen by the pointer camera: position in camera pixels (0..1023, 0..767), size, trace id.
struct DPDObject {
    s16 x;
    s16 y;
    u16 size;
    u8 traceId;
    u8 padding;
};
static_assert(sizeof(DPDObject) == 8);

// Raw status of a remote alone (42 bytes).
struct WPADStatus {
    u16 button;
    s16 accX;
    s16 accY;
    s16 accZ;
    DPDObject obj[WPAD_DPD_MAX_OBJECTS];
    u8 dev;
    s8 err;
};
static_assert(sizeof(WPADStatus) == 42);

// Raw status of a remote with nunchuk (50 bytes): the remote's fields, then the nunchuk's.
struct WPADFSStatus {
    u16 button;
    s16 accX;
    s16 accY;
    s16 accZ;
    DPDObject obj[WPAD_DPD_MAX_OBJECTS];
    u8 dev;
    s8 err;
    s16 fsAccX;
    s16 fsAccY;
    s16 fsAccZ;
    s8 fsStickX;
    s8 fsStickY;  // positive up, as the nunchuk reports it
};
static_assert(sizeof(WPADFSStatus) == 50);

// Raw status of a remote with classic controller (54 bytes).
struct WPADCLStatus {
    u16 button;
    s16 accX;
    s16 accY;
    s16 accZ;
    DPDObject obj[WPAD_DPD_MAX_OBJECTS];
    u8 dev;
    s8 err;
    u16 clButton;
    s16 clLStickX;
    s16 clLStickY;
    s16 clRStickX;
    s16 clRStickY;
    u8 clTriggerL;
    u8 clTriggerR;
};
static_assert(sizeof(WPADCLStatus) == 54);

// What WPADGetInfoAsync reports of a remote.
struct WPADInfo {
    s32 dpd;
    s32 speaker;
    s32 attach;
    s32 lowBat;
    s32 nearempty;
    u8 battery;  // 0 empty to 4 full
    u8 led;
    u8 protocol;
    u8 firmware;
};

using WPADCallback = void (*)(s32 chan, s32 result);
using WPADConnectCallback = void (*)(s32 chan, s32 result);
using WPADExtensionCallback = void (*)(s32 chan, s32 kind);
using WPADSamplingCallback = void (*)(s32 chan);
using WPADSyncDeviceCallback = void (*)(s32 result, s32 num);
using WPADSimpleSyncCallback = void (*)(s32 result, s32 num);
using WPADClearDeviceCallback = void (*)(s32 result);
using WPADAlloc = void* (*)(u32 size);
using WPADFree = u8 (*)(void* block);

s32 WPADGetStatus(void);
void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free);
void WPADShutdown(void);

// WPAD_ERR_NONE and the kind when the remote is connected, else WPAD_ERR_NO_CONTROLLER (kind may be null).
s32 WPADProbe(s32 chan, u32* kind);
WPADExtensionCallback WPADSetExtensionCallback(s32 chan, WPADExtensionCallback callback);
WPADSamplingCallback WPADSetSamplingCallback(s32 chan, WPADSamplingCallback callback);
WPADConnectCallback WPADSetConnectCallback(s32 chan, WPADConnectCallback callback);
void WPADDisconnect(s32 chan);

void WPADControlMotor(s32 chan, u32 command);
s32 WPADControlDpd(s32 chan, u32 mode, WPADCallback callback);
s32 WPADSetDataFormat(s32 chan, u32 format);
u32 WPADGetDataFormat(s32 chan);
// Clamps the nunchuk stick of a remote-with-nunchuk status in place.
void WPADClampStick(s32 chan, void* status, u32 mode);
// Reads the remote's information into `info`; `callback` receives the result (also at once).
s32 WPADGetInfoAsync(s32 chan, WPADInfo* info, WPADCallback callback);

WPADSyncDeviceCallback WPADSetSyncDeviceCallback(WPADSyncDeviceCallback callback);
WPADSimpleSyncCallback WPADSetSimpleSyncCallback(WPADSimpleSyncCallback callback);
WPADClearDeviceCallback WPADSetClearDeviceCallback(WPADClearDeviceCallback callback);
s32 WPADStartSyncDevice(void);
s32 WPADStartClearDevice(void);

// The remote speaker: commands 0 off, 1 on, 2 mute, 3 unmute, 4 play; stream data of at most 20 bytes.
s32 WPADControlSpeaker(s32 chan, u32 command, WPADCallback callback);
s32 WPADCanSendStreamData(s32 chan);
s32 WPADSendStreamData(s32 chan, const void* data, u16 length);

}  // extern "C"

namespace Platform {

// One sample as a remote reports it, with the processed values the library derives from it.
struct RemoteSample {
    u16 buttons = 0;             // WPAD_BUTTON_* bits (Z and C only with a nunchuk)
    s16 acc[3] = {0, 0, 0};      // remote acceleration X, Y, Z in raw counts
    s16 fsAcc[3] = {0, 0, 0};    // nunchuk acceleration X, Y, Z in raw counts
    s8 fsStick[2] = {0, 0};      // nunchuk stick X, Y (-128..127, positive up)
    s8 pointerValid = 0;         // pointer validity count: 2 or more is a usable position
    f32 pointerX = 0.0f;         // pointer position, -1 (left, top) to +1 (right, bottom)
    f32 pointerY = 0.0f;
    f32 horizonX = 1.0f;         // the remote's horizon; (1, 0) is level
    f32 horizonY = 0.0f;
    f32 distance = 1.0f;         // distance to the sensor bar, metres
    s8 error = WPAD_ERR_NONE;    // WPAD_ERR_*: the sample's error code
};

// Where remote events come from. The default is no source: no remote is ever connected.
// A source feeds the library through the Remote* functions below whenever its Pump runs.
class RemoteInputSource {
public:
    virtual ~RemoteInputSource() = default;
    // Brings the events and samples of one frame.
    virtual void Pump() = 0;
    // Whether the source feeds remote `chan`; the host's own remotes leave those alone.
    virtual bool Drives(s32 chan) const {
        (void)chan;
        return true;
    }
};

// Installs a source (null removes it); the source stays owned by the caller.
void SetRemoteInputSource(RemoteInputSource* source);
RemoteInputSource* GetRemoteInputSource();
// The host's own remotes (a window's mouse, keyboard and controllers), pumped after the installed source
// and feeding only the remotes it does not drive; null removes them.
void SetHostRemoteInput(RemoteInputSource* host);
// Runs the installed source's Pump once, then the host's; the program calls it once per main-loop pass.
void PumpRemoteInput();

// Events a source raises. Each runs the library's callbacks in callback context.
// Connecting a connected remote or disconnecting a disconnected one does nothing.
void RemoteConnect(s32 chan, s32 kind);
void RemoteDisconnect(s32 chan);
// Attaches or removes an extension: the kind changes and the extension callback hears it.
void RemoteSetExtension(s32 chan, s32 kind);
// Queues a sample for the next read (at most 16 are kept, the oldest dropped). A connected remote whose
// queue is empty when read reports its last sample again, as a remote samples all the time.
void RemotePushSample(s32 chan, const RemoteSample& sample);
void RemoteSetBattery(s32 chan, u8 level);
void RemoteRaiseSync(s32 result);
void RemoteRaiseSimpleSync(s32 result);
void RemoteRaiseClearDevices(s32 result);

// What the library was told, for tests and headless runs.
bool RemoteIsConnected(s32 chan);
s32 RemoteKind(s32 chan);
bool RemoteMotorOn(s32 chan);
u32 RemoteMotorCommandCount(s32 chan);
bool RemoteDpdEnabled(s32 chan);
u32 RemoteDpdMode(s32 chan);
u32 RemoteSyncStarts();
u32 RemoteClearStarts();
bool RemoteLibraryShutDown();
u32 RemoteSpeakerBytesSent(s32 chan);

// Tests only: forgets every remote, callback, source and counter.
void ResetRemotes();

}  // namespace Platform
