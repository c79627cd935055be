#pragma once
// The device view of the remotes used by the input manager and the control mappers: four devices,
// each with a type, a descriptor table for its 50-byte data record, the record and a rumble device.
#include "platform/types.h"

// Turns a rumble strength (0 to 1) into an on/off pattern of one remote's motor, one step per logic step.
class cDeviceFFB {
public:
    cDeviceFFB() = default;

    // A strength of -1.0 keeps the stored one.
    void StartMotor(f32 strength);
    void StopMotor();
    // Forgets the strength and stops the motor for good.
    void HardStopMotor();
    void ResetOscillation() { mOscillationFrame = 0; }
    // Strength 1 keeps the motor on, 0.75 gives 7 steps on and 1 off, 0.5 alternates, 0.25 gives 1 on
    // and 7 off, 0 keeps it off.
    void UpdateOscillation();

    u8 mPort = 0;  // remote 0 to 3
    bool mMotorRunning = false;
    s32 mOscillationFrame = 0;
    f32 mOscillationScalar = 0.0f;
};

class cPlatformInput {
public:
    static constexpr u32 kDeviceCount = 4;

    // Sets the rumble ports 0 to 3 and starts the pad layer.
    void Init();
    void Deinit();

    u32 DeviceCount() const { return kDeviceCount; }
    // Device i is meant for player i.
    u8 PlayerHint(u32 device) const { return static_cast<u8>(device); }
    // 1 while the remote is connected, else 0.
    u32 DeviceType(u32 device) const;
    u32 DeviceDescCount(u32 device) const;
    const u32* DeviceDesc(u32 device) const;
    // The device's data record while it is connected, else null.
    const u8* DeviceData(u32 device) const;
    // Devices 0 to 3 only.
    cDeviceFFB* GetDeviceFFB(u32 device) { return &mDeviceFFB[device]; }

    cDeviceFFB mDeviceFFB[kDeviceCount];
};

// The remote's data record: 16 button bits, acceleration, four pointer objects, kind, error, nunchuk.
constexpr u32 sWiiFreestyleSize = 46;
extern const u32 sWiiFreestyle[sWiiFreestyleSize];
// The remote alone: the button bits and four centred sticks. Never handed out.
constexpr u32 sWiiCoreSize = 20;
extern const u32 sWiiCore[sWiiCoreSize];
