#pragma once
// The processor's matrix helpers (3x4 row-major matrices: three rows of x, y, z, translation) and the
// paired-single quantisation register 7, as plain functions.
#include "platform/types.h"

using Mtx = f32[3][4];
using Mtx44 = f32[4][4];
using MtxPtr = f32 (*)[4];

struct Vec {
    f32 x, y, z;
};

extern "C" {

void PSMTXIdentity(Mtx m);
void PSMTXCopy(const Mtx src, Mtx dst);
// ab = a x b (b applied first); ab may be a or b.
void PSMTXConcat(const Mtx a, const Mtx b, Mtx ab);
void PSMTXTrans(Mtx m, f32 x, f32 y, f32 z);
void PSMTXScale(Mtx m, f32 x, f32 y, f32 z);
void PSMTXMultVec(const Mtx m, const Vec* src, Vec* dst);

// Quantisation register 7: each half is (scale << 8) | type, the upper half for loads and the lower
// for stores; types 0 float, 4 u8, 5 u16, 6 s8, 7 s16; a value is scaled by 2^-scale on load and 2^scale
// on store (scale is a signed 6-bit number).
void OSSetGQR7(u32 value);
u32 OSGetGQR7();
// One value loaded from / stored to memory through register 7 (stores saturate to the type's range).
f32 PSQLoadGQR7(const void* source);
void PSQStoreGQR7(void* destination, f32 value);

}  // extern "C"
