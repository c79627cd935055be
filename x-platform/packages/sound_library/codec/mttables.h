#pragma once
// Constant tables of the MT speech codec, derived at compile time from the codec's definition.
#include <array>

#include "platform/types.h"

namespace Snd {

enum class MtSymbolKind : u8 { Value, Escape, Run };

struct MtSymbol {
    s8 value;
    u8 length;  // bits taken
    MtSymbolKind kind;
};

namespace MtTableDetail {

constexpr f32 kUpperCoefficients[31] = {
    0.051587f, 0.103175f, 0.154762f, 0.206349f, 0.257937f, 0.309524f, 0.361111f, 0.412698f,
    0.464286f, 0.515873f, 0.567460f, 0.619048f, 0.670635f, 0.698611f, 0.724405f, 0.750198f,
    0.775992f, 0.801786f, 0.827579f, 0.853373f, 0.879167f, 0.904960f, 0.930754f, 0.951637f,
    0.958085f, 0.964534f, 0.970982f, 0.977431f, 0.983879f, 0.990327f, 0.996776f};

// Entries 33 to 63 as given, entry 64 - i their negatives, entries 0 and 32 zero.
constexpr std::array<f32, 64> MakeCoefficients() {
    std::array<f32, 64> table{};
    for (int i = 33; i < 64; ++i) {
        table[i] = kUpperCoefficients[i - 33];
        table[64 - i] = -kUpperCoefficients[i - 33];
    }
    return table;
}

constexpr int Bit(unsigned bits, int i) { return static_cast<int>((bits >> i) & 1u); }
constexpr int LeadingOnes(unsigned bits) {
    int k = 0;
    while (k < 8 && Bit(bits, k) == 1) ++k;
    return k;
}
constexpr MtSymbol Signed(int magnitude, int signBit, int length) {
    return {static_cast<s8>(signBit == 1 ? magnitude : -magnitude), static_cast<u8>(length), MtSymbolKind::Value};
}

// Code 0: 00 is 0, 01 is -1, 10 is +1; k ones (2 to 6), 0, sign is +-k; seven ones and 0 escape;
// eight ones a run.
constexpr MtSymbol Code0(unsigned bits) {
    if (Bit(bits, 0) == 0) return {static_cast<s8>(Bit(bits, 1) == 1 ? -1 : 0), 2, MtSymbolKind::Value};
    if (Bit(bits, 1) == 0) return {1, 2, MtSymbolKind::Value};
    const int k = LeadingOnes(bits);
    if (k == 8) return {0, 8, MtSymbolKind::Run};
    if (k == 7) return {0, 8, MtSymbolKind::Escape};
    return Signed(k, Bit(bits, k + 1), k + 2);
}

// Code 1: 00 is 0, 01 and sign is +-1; k ones (1 to 5), 0, sign is +-(k + 1); six ones and 0 escape;
// seven ones a run.
constexpr MtSymbol Code1(unsigned bits) {
    if (Bit(bits, 0) == 0) {
        if (Bit(bits, 1) == 0) return {0, 2, MtSymbolKind::Value};
        return Signed(1, Bit(bits, 2), 3);
    }
    const int k = LeadingOnes(bits);
    if (k >= 7) return {0, 7, MtSymbolKind::Run};
    if (k == 6) return {0, 7, MtSymbolKind::Escape};
    return Signed(k + 1, Bit(bits, k + 1), k + 2);
}

constexpr std::array<std::array<MtSymbol, 256>, 2> MakeDecodeTable() {
    std::array<std::array<MtSymbol, 256>, 2> table{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        table[0][bits] = Code0(bits);
        table[1][bits] = Code1(bits);
    }
    return table;
}
}  // namespace MtTableDetail

// Reflection coefficients by 6-bit index; 5-bit indices read entries 16 to 47.
inline constexpr std::array<f32, 64> coeff_table = MtTableDetail::MakeCoefficients();
// The two excitation prefix codes, each looked up by the next eight bits (first bit least significant).
inline constexpr std::array<std::array<MtSymbol, 256>, 2> decode_table = MtTableDetail::MakeDecodeTable();

}  // namespace Snd
