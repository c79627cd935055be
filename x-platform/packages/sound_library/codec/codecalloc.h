#pragma once
// Decoder objects live in memory from the codec allocation hooks (the sound heap once the mixer is
// created). A class that derives from CodecObject is made with a plain new-expression, which yields
// null when the hook has no room.
#include <cstddef>

#include "snd/snd.h"

namespace Snd {

struct CodecObject {
    static void* operator new(std::size_t size) noexcept { return CODANew(static_cast<u32>(size)); }
    static void operator delete(void* p) noexcept { CODADelete(p); }
};

// Big-endian signed 16-bit sample at p, as a float on the 16-bit scale.
inline f32 ReadBE16Sample(const u8* p) {
    return static_cast<f32>(static_cast<s16>(static_cast<u16>((p[0] << 8) | p[1])));
}

}  // namespace Snd
