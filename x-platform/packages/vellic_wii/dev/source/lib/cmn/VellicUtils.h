#pragma once
// The save file's signature, name patterns and the narrow-to-wide text conversion.
#include <array>

#include "platform/types.h"

namespace VellicUtils {

// The most-significant-bit-first CRC table of the generator polynomial 0x04C11DB7.
constexpr std::array<u32, 256> MakeCrcTable() {
    std::array<u32, 256> table{};
    for (u32 i = 0; i < 256; ++i) {
        u32 value = i << 24;
        for (int bit = 0; bit < 8; ++bit) value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
        table[i] = value;
    }
    return table;
}
inline constexpr std::array<u32, 256> crctab = MakeCrcTable();

// The signature of `length` bytes: the data, its first word inverted, divided by the polynomial without
// appending zero bytes, the remainder inverted. Fewer than 4 bytes give 0. Not one of the usual CRC-32s.
u32 _CalcSignature(const void* data, u32 length);

// Whether `name` matches `pattern`: "*" any run, "?" one character, "#" one digit, others themselves
// (letter case counts); the operators & | ! ~ ^ combine whole patterns, evaluated from the left.
bool Wildcard(const char* name, const char* pattern);

// The wide form of `source` into `destination`, terminated; "\x" and four lower-case hexadecimal digits
// become the one character of that value.
void Ascii2Unicode(char16_t* destination, const char* source);

}  // namespace VellicUtils
