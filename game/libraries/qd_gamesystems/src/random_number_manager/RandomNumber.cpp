/*
 * Draws numbers by unmasking the seed, advancing it and storing it masked again; the ranged draws
 * scale that result.
 */
#include "random_number_manager/RandomNumber.h"

namespace {

constexpr s32 kModulus = 2147483647;
constexpr s32 kQuotient = 127773;   // kModulus / 16807
constexpr s32 kRemainder = 2836;    // kModulus % 16807
constexpr float kScale = 1.0f / 2147483648.0f;  // 2^-31, so the largest state rounds to 1.0

}  // namespace

float RandomNumber::FRand() {
    for (;;) {
        // Schrage's factorisation keeps 16807 * s mod (2^31 - 1) inside 32 bits.
        s32 s = m_Seed ^ kMask;
        const s32 k = s / kQuotient;
        // From seed 0 the state is 123459876: k is 966 and the new state 520932930, giving about
        // 0.2426.
        s = 16807 * (s - k * kQuotient) - kRemainder * k;
        if (s < 0) {
            s += kModulus;
        }
        const float value = static_cast<float>(s) * kScale;
        m_Seed = s ^ kMask;
        // The new seed is already stored, so a rejected 1.0 goes on to the next state.
        if (value != 1.0f) {
            return value;
        }
    }
}

s32 RandomNumber::Rand(s32 lo, s32 hi) {
    const auto span = static_cast<s32>(static_cast<u32>(hi) - static_cast<u32>(lo));
    // Rand(3, 7) with a draw of 0.2426 truncates 0.97 to 0 and returns 3.
    const auto offset = static_cast<s32>(FRand() * static_cast<float>(span));
    return static_cast<s32>(static_cast<u32>(lo) + static_cast<u32>(offset));
}

float RandomNumber::FRand(float lo, float hi) { return lo + (hi - lo) * FRand(); }
