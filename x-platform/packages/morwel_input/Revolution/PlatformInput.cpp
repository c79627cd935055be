/*
 * Presents the pad manager's remotes as devices with a type, a descriptor table and a data record,
 * and drives their rumble. Device queries go straight to PlatformPadManager, so Init has to run
 * first. cDeviceFFB keeps a strength and a frame counter, from which each UpdateOscillation call
 * switches the motor on or off.
 */
#include "Revolution/PlatformInput.h"

#include "ControlMapper/DeviceDescriptor.h"
#include "Revolution/PlatformPadManager.h"

namespace {

using namespace DeviceDescriptor;

constexpr u32 Bit(u32 control) { return kBit | control; }
constexpr u32 CentredS16(u32 control) { return kSigned16 | kCentred | control; }
constexpr u32 CentredS8(u32 control) { return kSigned8 | kCentred | control; }

}  // namespace

// The item widths add up to the 50-byte record: 2 bytes of bits, 6 of acceleration, four objects
// of 8, 2 for kind and error, 8 for the nunchuk. Changing one entry's type or place shifts all
// later ones off their data.
constexpr u32 sWiiFreestyle[sWiiFreestyleSize] = {
    // Bits 8 to 15 of the button word: 2, 1, B, A, Minus, Z, C, HOME.
    Bit(20), Bit(19), Bit(18), Bit(17), Bit(15), Bit(28), Bit(16), Bit(14),
    // Bits 0 to 7: cross left, right, down, up, Plus, three unused.
    Bit(11), Bit(12), Bit(10), Bit(9), Bit(13), Bit(0), Bit(0), Bit(0),
    // Remote acceleration X, Y, Z.
    CentredS16(3), CentredS16(4), CentredS16(5),
    // Four pointer objects: x, y, size, trace id, padding.
    kSigned16 | 29, kSigned16 | 30, kUnsigned16 | 31, kUnsigned8 | 32, kUnsigned8,
    kSigned16 | 33, kSigned16 | 34, kUnsigned16 | 35, kUnsigned8 | 36, kUnsigned8,
    kSigned16 | 37, kSigned16 | 38, kUnsigned16 | 39, kUnsigned8 | 40, kUnsigned8,
    kSigned16 | 41, kSigned16 | 42, kUnsigned16 | 43, kUnsigned8 | 44, kUnsigned8,
    // Device kind and error code.
    kUnsigned8, kSigned8,
    // Nunchuk acceleration X, Y, Z and stick X, Y.
    CentredS16(6), CentredS16(7), CentredS16(8), CentredS8(1), CentredS8(2)};

constexpr u32 sWiiCore[sWiiCoreSize] = {
    Bit(20), Bit(19), Bit(18), Bit(17), Bit(15), Bit(28), Bit(16), Bit(14),
    Bit(11), Bit(12), Bit(10), Bit(9), Bit(13), Bit(0), Bit(0), Bit(0),
    CentredS8(1), CentredS8(2), CentredS8(25), CentredS8(26)};

void cDeviceFFB::StartMotor(f32 strength) {
    mMotorRunning = true;
    // UpdateOscillation passes -1 so that its own switching does not overwrite the strength the
    // pattern is computed from.
    if (strength != -1.0f) {
        mOscillationScalar = strength;
    }
    PlatformPadManager::StartMotor(mPort);
}

void cDeviceFFB::StopMotor() {
    // The strength stays stored, so the next UpdateOscillation may start the motor again;
    // HardStopMotor zeroes it to prevent that.
    mMotorRunning = false;
    PlatformPadManager::StopMotor(mPort);
}

void cDeviceFFB::HardStopMotor() {
    mOscillationScalar = 0.0f;
    mMotorRunning = false;
    PlatformPadManager::HardStopMotor(mPort);
}

void cDeviceFFB::UpdateOscillation() {
    // Maps strength to -1 to 1. At 0.75 this gives 0.5, so on is 7 and off is 1: frames 0 to 6 run
    // the motor, frame 7 rests and the count wraps at 8.
    const f32 s = 2.0f * (mOscillationScalar - 0.5f);
    s32 on;
    if (s == -1.0f) {
        on = 0;
    } else if (s <= 0.0f) {
        on = 1;
    } else {
        on = static_cast<s32>(15.0f * s);
    }
    s32 off;
    if (s == 1.0f) {
        off = 0;
    } else if (s >= 0.0f) {
        off = 1;
    } else {
        off = static_cast<s32>(15.0f * -s);
    }
    if (mOscillationFrame >= on + off) {
        mOscillationFrame = 0;
    }
    if (mOscillationFrame < on) {
        StartMotor(-1.0f);
    } else {
        StopMotor();
    }
    ++mOscillationFrame;
}

void cPlatformInput::Init() {
    for (u32 device = 0; device < kDeviceCount; ++device) {
        // The default port is 0, so without this all four rumble devices would drive the first
        // remote.
        mDeviceFFB[device].mPort = static_cast<u8>(device);
    }
    PlatformPadManager::Init();
}

void cPlatformInput::Deinit() { PlatformPadManager::Close(); }

u32 cPlatformInput::DeviceType(u32 device) const {
    return PlatformPadManager::PadConnected(static_cast<s32>(device)) ? 1 : 0;
}

u32 cPlatformInput::DeviceDescCount(u32 device) const {
    (void)device;
    // The same table serves every device, because the pad manager writes each kind of remote into
    // one record layout.
    return sWiiFreestyleSize;
}

const u32* cPlatformInput::DeviceDesc(u32 device) const {
    (void)device;
    return sWiiFreestyle;
}

const u8* cPlatformInput::DeviceData(u32 device) const {
    if (!PlatformPadManager::PadConnected(static_cast<s32>(device))) {
        return nullptr;
    }
    return PlatformPadManager::GetPadData(static_cast<s32>(device));
}
