#pragma once
// The pad layer: reads the four remotes through the remote library and keeps, per remote, the samples of
// the last read, a 50-byte data record (big-endian, laid out as a remote-with-nunchuk status), the
// smoothed pointer on a virtual 800 x 450 screen, the kind of device attached and the motor state.
// - Update runs once per rendered frame (main thread); the remote library's callbacks may run at any time
//   in callback context and only write the kind, switch the pointer camera and call the connect listener.
// - Remotes are 0 to 3. Only kinds 0 (remote), 1 (with nunchuk) and 2 (with classic controller) are read.
#include "platform/kpad.h"
#include "platform/types.h"
#include "platform/wpad.h"

struct PointerInfo {
    s32 m_NumberOfEmitters;  // pointer validity count of the newest sample; 2 or more is usable
    f32 m_CursorPositionX;   // virtual screen 800 x 450, origin top left
    f32 m_CursorPositionY;
    f32 m_CursorRotation;  // radians
    f32 m_CursorPositionX_Normalised;  // 0 to 1
    f32 m_CursorPositionY_Normalised;
    f32 m_CursorDistance;
    bool m_IsActive;  // the owner wants the pointer camera on
};

class PlatformPadManager {
public:
    static constexpr s32 kMaxPads = 4;
    static constexpr s32 kRawSamples = 100;  // raw statuses kept per remote and kind
    static constexpr s32 kKPadSamples = 16;  // processed samples kept per remote
    static constexpr u32 kRecordSize = 50;
    static constexpr s32 kPointerBufferSize = 8;
    static constexpr s32 kKindNotFound = 0xFD;
    static constexpr s32 kKindDisconnected = -1;

    // Offsets of the data record's fields.
    enum RecordOffset : u32 {
        kButton = 0,
        kAccX = 2,
        kAccY = 4,
        kAccZ = 6,
        kObjects = 8,  // four objects of 8 bytes: x, y (signed 16-bit), size (16-bit), trace id, padding
        kDev = 40,
        kErr = 41,
        kFsAccX = 42,
        kFsAccY = 44,
        kFsAccZ = 46,
        kFsStickX = 48,
        kFsStickY = 49,  // positive down
    };

    using ConnectCallback = void (*)(s32 remote, s32 result);

    // Allocates the sample buffers, sets up the remote library and installs its callbacks.
    static bool Init();
    static bool Close() { return true; }
    // Reads every remote; false without reading while pad reads are disabled.
    static bool Update();
    static void ReadKPAD(s32 remote);
    // Turning reads off clears the button word of all four records.
    static void EnablePadReads(bool enable);
    static bool PadConnected(s32 remote);
    static void PadDisconnect(s32 remote);
    // The remote's data record, or null for a remote of 4 or more or a kind other than 0 to 2.
    static u8* GetPadData(s32 remote);
    // Starts an information request into mPadInfo[remote]; its result arrives in m_PadInfoResult[remote].
    static s32 GetPadInfo(s32 remote);
    static s32 GetPadType(s32 remote);
    // Each answers false, writing nothing, unless the pointer position is usable. Outputs may be null.
    static bool GetWiiCursorPosition(s32 remote, f32* x, f32* y, f32* rotation);
    static bool GetWiiCursorPositionNormalised(s32 remote, f32* x, f32* y, f32* rotation);
    static bool GetWiiCursorDistance(s32 remote, f32* distance);
    // The raw statuses of the remote's kind (WPADStatus, WPADFSStatus or WPADCLStatus), newest first,
    // with count = samples of the last read and start = 0; null for another remote or kind.
    static void* GetAutoBufferData(s32 remote, s32& count, s32& start);
    static KPADStatus* GetKPADStatus(s32 remote, s32& count, s32& start);

    // Motor states: 0 running, 1 stopped, 2 hard-stopped. Commands reach the remote only on a change.
    static void StartMotor(s32 remote);
    static void StopMotor(s32 remote);
    static void HardStopMotor(s32 remote);

    static void UpdatePointer(s32 remote);
    static void UpdatePointerCoords(s32 remote);
    static void SetPointerActive(s32 remote, bool active);
    static void SetupDefaultPointer();
    // Only one listener: a second registration answers false. The listener first hears of every remote
    // already there.
    static bool RegisterConnectCallback(ConnectCallback callback);
    static void SetExtensionCallback();

    // The remote library's callbacks.
    static void connectCallback(s32 remote, s32 result);
    static void extensionCallback(s32 remote, s32 kind);
    static void samplingCallback(s32 remote);
    static void syncCallback(s32 result, s32 num);
    static void syncSimpleCallback(s32 result, s32 num);
    static void clearAllDevicesCallback(s32 result);
    static void WPADGetPadInfoCallback(s32 remote, s32 result);
    static void* WiiPADAlloc(u32 size);
    static u8 WiiPADFree(void* block);

    // Tests only: frees the buffers and returns every field to its state before Init.
    static void ResetForTests();

    static s32 cType[kMaxPads];  // device kind per remote: 0, 1, 2, 0xFD nothing found, -1 disconnected, other
    static WPADStatus* mWPadData[kMaxPads];
    static WPADFSStatus* mPadFSData[kMaxPads];
    static WPADCLStatus* mPadData[kMaxPads];
    static KPADStatus* mKPadData[kMaxPads];
    static s32 mNumDataSets[kMaxPads];
    // Reads of each remote's processed samples so far: a reader that polls more often than the pad
    // layer reads tells a new batch from one it has seen.
    static u32 mReadCount[kMaxPads];
    static u8 mPadFSOutData[kMaxPads][kRecordSize];

    static PointerInfo m_PointerInfo[kMaxPads];
    static f32 m_PointerBuffer[kMaxPads][kPointerBufferSize][4];  // x, y, 0, 0; newest first
    static bool m_EnablePadReads;
    static bool m_InHomeMenu;
    static bool mDPDDamping[kMaxPads];
    static s32 m_NumDampingFrames;
    static bool WII_POINTER_DAMPING;
    static f32 WII_POINTER_WOBBLE_TOLERANCE;
    static f32 lerpWiiCursorPos;
    static s32 mMotorState[kMaxPads];
    static WPADInfo mPadInfo[kMaxPads];
    static s32 m_PadInfoResult[kMaxPads];
    static ConnectCallback mpConnectCallbacks[1];
    static s32 mCallbackCount;

private:
    static void ApplyPointerCameraRule(s32 remote);
    static bool ReadableKind(s32 remote);
    static s8 NewestError(s32 remote);
};
