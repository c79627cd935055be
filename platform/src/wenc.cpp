// The remote-speaker ADPCM encoder.
#include "platform/wenc.h"

#include <algorithm>
#include <cstring>

namespace {

// The step sizes of IMA ADPCM, smallest to largest; State::index selects one and must stay within
// 0 to 88.
constexpr s16 kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Magnitudes 0 to 3 lower the index by one, 4 to 7 raise it by 2 to 8, so the step follows the
// signal.
constexpr s8 kIndexMove[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct State {
    s32 predicted;
    s32 index;
};
static_assert(sizeof(State) <= sizeof(WENCInfo));

// Quantizes the gap to the prediction into a sign bit and three magnitude bits. From a zeroed
// state, sample 10 meets step 7: code 6, prediction 10, index 6.
u8 EncodeOne(State& st, s32 sample) {
    const s32 step = kSteps[st.index];
    s32 diff = sample - st.predicted;
    u8 code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    s32 delta = step >> 3;
    if (diff >= step) {
        code |= 4;
        diff -= step;
        delta += step;
    }
    if (diff >= step >> 1) {
        code |= 2;
        diff -= step >> 1;
        delta += step >> 1;
    }
    if (diff >= step >> 2) {
        code |= 1;
        delta += step >> 2;
    }
    // The prediction moves by the quantized delta, as a decoder's does; using the sample itself
    // would let the two drift apart.
    st.predicted = std::clamp(st.predicted + ((code & 8) ? -delta : delta), -32768, 32767);
    st.index = std::clamp(st.index + kIndexMove[code & 7], 0, 88);
    return code;
}

}  // namespace

extern "C" s32 WENCGetEncodeData(WENCInfo* info, u32 flag, const s16* pcm, s32 samples, u8* out) {
    State st{};
    if (flag != WENC_FLAG_FIRST) std::memcpy(&st, info->data, sizeof st);
    // An odd last sample is dropped; of each pair, the earlier sample takes the high nibble.
    const s32 pairs = samples / 2;
    for (s32 i = 0; i < pairs; ++i) {
        const u8 high = EncodeOne(st, pcm[i * 2]);
        const u8 low = EncodeOne(st, pcm[i * 2 + 1]);
        out[i] = static_cast<u8>((high << 4) | low);
    }
    std::memset(info->data, 0, sizeof info->data);
    std::memcpy(info->data, &st, sizeof st);
    return pairs;
}
