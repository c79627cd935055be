#include "PlaceHolders/RuntimeRandom.h"

namespace audio::VorskRT {

namespace {

// The additive feedback generator r[i] = r[i - 31] + r[i - 3] over a table seeded by the minimal
// standard generator, its first 310 outputs passed over, each output the sum shifted right by one.
struct Additive {
    u32 r[34];
    u32 next = 0;  // index of the oldest entry

    explicit Additive(u32 seed) {
        if (seed == 0) seed = 1;
        s32 word = static_cast<s32>(seed);
        r[0] = seed;
        for (int i = 1; i < 31; ++i) {
            // 16807 × word mod (2^31 − 1) without overflow (Schrage).
            const s32 hi = word / 127773;
            const s32 lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            if (word < 0) word += 2147483647;
            r[i] = static_cast<u32>(word);
        }
        for (int i = 31; i < 34; ++i) r[i] = r[i - 31];
        next = 0;
        for (int i = 34; i < 344; ++i) Step();
    }
    // The next sum; the table holds the last 34 values, r[next] the oldest.
    u32 Step() {
        const u32 value = r[(next + 34 - 31) % 34] + r[(next + 34 - 3) % 34];
        r[next] = value;
        next = (next + 1) % 34;
        return value;
    }
};

Additive& Generator() {
    static Additive generator(1);
    return generator;
}

}  // namespace

s32 RuntimeRand() { return static_cast<s32>(Generator().Step() >> 1); }

void RuntimeSrand(u32 seed) { Generator() = Additive(seed); }

}  // namespace audio::VorskRT
