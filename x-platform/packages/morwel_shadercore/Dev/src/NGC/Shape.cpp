#include "NGC/Shape.h"

u32 sSHAPE_TAG::GetPSM() const {
    switch (static_cast<u8>(Type)) {
        case 0x01: return 0x14;
        case 0x02: return 0x13;
        case 0x03: return 2;
        case 0x04: return 1;
        case 0x05: return 0;
        case 0x10: return 0;
        case 0x11: return 1;
        case 0x12: return 2;
        case 0x13: return 3;
        case 0x14: return 4;
        case 0x15: return 5;
        case 0x16: return 6;
        case 0x18: return 8;
        case 0x19: return 9;
        case 0x1A: return 0xA;
        case 0x1E: return 0xE;
        case 0x30: return 3;
        case 0x31: return 4;
        case 0x32: return 5;
        case 0x33: return 6;
        default: return 0;
    }
}

u32 sSHAPE_TAG::GetBitsPerPixel() const {
    switch (static_cast<u8>(Type)) {
        case 0x01: case 0x10: case 0x18: case 0x1E: case 0x5C: case 0x79: case 0x7A:
            return 4;
        case 0x02: case 0x11: case 0x12: case 0x19: case 0x5D: case 0x64: case 0x7B:
            return 8;
        case 0x03: case 0x13: case 0x14: case 0x15: case 0x1A: case 0x65: case 0x67: case 0x6D: case 0x78:
        case 0x7E: case 0x7F:
            return 16;
        case 0x04:
            return 24;
        case 0x05: case 0x16: case 0x45: case 0x46: case 0x47: case 0x60: case 0x61: case 0x62: case 0x68:
        case 0x7D: case 0x80:
            return 32;
        default:
            return 0;
    }
}

u32 sSHAPE_DESCRIPTOR::GetTextureSize(u32 level) const {
    if (level > 15) {
        return 0;
    }
    const u64 bits = u64{Tag.GetBitsPerPixel()} * (u32{Width} >> level) * (u32{Height} >> level);
    return static_cast<u32>(bits / 8);
}
