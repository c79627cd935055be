#pragma once
// The descriptor words that say how to read a device's data record, one word per control in record order:
//   [23: centred | 22: inverted | 21..16: data type | 15..0: control identifier (0 for filler)]
// Bit items take the bits of a byte from the least significant upwards; every 8-bit or 16-bit item
// starts on a fresh byte; 16-bit items are big-endian.
#include "platform/types.h"

namespace DeviceDescriptor {

constexpr u32 kTypeMask = 0x3F0000;
constexpr u32 kUnsigned16 = 0x010000;
constexpr u32 kSigned16 = 0x020000;
constexpr u32 kUnsigned8 = 0x040000;
constexpr u32 kSigned8 = 0x080000;
constexpr u32 kAnalog8 = 0x100000;  // unsigned 8-bit form of a control that may also exist as a bit
constexpr u32 kBit = 0x200000;
constexpr u32 kInverted = 0x400000;
constexpr u32 kCentred = 0x800000;
constexpr u32 kControlMask = 0xFFFF;

constexpr u32 Type(u32 desc) { return desc & kTypeMask; }
constexpr s16 Control(u32 desc) { return static_cast<s16>(desc & kControlMask); }

}  // namespace DeviceDescriptor
