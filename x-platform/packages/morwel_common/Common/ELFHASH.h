#pragma once
// The 32-bit ELF hash by which names of entities, types, plugins, fields, assets and effects are
// compared. Characters are read as signed bytes (0x80 to 0xFF add a negative amount), 'A' to 'Z' fold
// to lower case, and hashing ends at the NUL or at the stop character. The values appear in data
// files, so they must stay bit for bit. The result never has its top four bits set.
#include <cstdint>

#include "platform/types.h"

namespace ELFHASH {

// stop = 0 hashes the whole text; a null text hashes to 0.
constexpr u32 BuildHash(const char* text, char stop = 0) {
    u32 h = 0;
    if (text == nullptr) {
        return 0;
    }
    for (; *text != '\0'; ++text) {
        s32 c = static_cast<std::int8_t>(*text);
        if (c == static_cast<std::int8_t>(stop)) {
            break;
        }
        if (c >= 'A' && c <= 'Z') {
            c += 32;
        }
        h = (h << 4) + static_cast<u32>(c);
        const u32 g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
        }
        h &= ~g;
    }
    return h;
}

}  // namespace ELFHASH
