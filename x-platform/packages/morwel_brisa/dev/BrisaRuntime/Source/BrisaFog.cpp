#include "BrisaFog.h"

#include <algorithm>

constinit cBrisaFog cBrisaFog::mSingleton;

namespace {

struct FogColour {
    float c[4];  // red, green, blue, alpha, 0-255
};

FogColour Unpack(u32 rgba) {
    return {{static_cast<float>(rgba & 0xFF), static_cast<float>((rgba >> 8) & 0xFF),
             static_cast<float>((rgba >> 16) & 0xFF), static_cast<float>(rgba >> 24)}};
}

// The table's values stay within about +-510, so the int conversion is defined.
u32 PackTruncated(const float c[4]) {
    u32 out = 0;
    for (int k = 0; k < 4; ++k) {
        out |= (static_cast<u32>(static_cast<s32>(c[k])) & 0xFFu) << (8 * k);
    }
    return out;
}

}  // namespace

void cBrisaFog::SetPlaneZ(u32 index, float z) {
    if (index < kPlaneMax) {
        mPlaneZs[index] = z;
    }
}

void cBrisaFog::SetPlaneRGBA(u32 index, u32 rgba) {
    if (index < kPlaneMax) {
        mPlaneRGBAs[index] = rgba;
    }
}

void cBrisaFog::BuildTable() {
    const u32 count = std::min(mPlaneCount, kPlaneMax);
    if (count == 0) {
        return;
    }
    // Each plane blends over the ones before it by its own alpha; the fog amounts add up to full.
    FogColour planes[kPlaneMax];
    planes[0] = Unpack(mPlaneRGBAs[0]);
    for (u32 i = 1; i < count; ++i) {
        const FogColour own = Unpack(mPlaneRGBAs[i]);
        const float s = own.c[3] / 128.0f;
        for (int k = 0; k < 3; ++k) {
            planes[i].c[k] = planes[i - 1].c[k] + s * (own.c[k] - planes[i - 1].c[k]);
        }
        planes[i].c[3] = std::min(planes[i - 1].c[3] + own.c[3], 128.0f);
    }
    const float step = static_cast<float>(count - 1) / 256.0f;
    float position = 0.0f;
    for (u32 entry = 0; entry < kPlaneMax; ++entry, position += step) {
        const u32 i0 = static_cast<u32>(position);
        // With one plane the blend weight is 0 and no second plane exists.
        const u32 i1 = std::min(i0 + 1, count - 1);
        const float f = position - static_cast<float>(i0);
        float e[4];
        for (int k = 0; k < 4; ++k) {
            e[k] = planes[i0].c[k] + f * (planes[i1].c[k] - planes[i0].c[k]);
        }
        mPlaneRGBAs[entry] = PackTruncated(e);
    }
    mFogTableMul = 256.0f / (mFarZ - mNearZ);
}

u32 cBrisaFog::GetFoggedRGBA(float distance, u32 rgba) const {
    const float depth = distance - mNearZ;
    if (!(depth >= 0.0f)) {
        return rgba;
    }
    // Compared as a float first: a far depth or an empty range must not overflow the conversion.
    const float scaled = depth * mFogTableMul;
    u32 index = 0;
    if (scaled >= 255.0f) {
        index = 255;
    } else if (scaled > 0.0f) {
        index = static_cast<u32>(scaled);
    }
    const FogColour entry = Unpack(mPlaneRGBAs[index]);
    const FogColour colour = Unpack(rgba);
    const float t = entry.c[3] / 128.0f;
    float out[4];
    for (int k = 0; k < 3; ++k) {
        out[k] = colour.c[k] + t * (entry.c[k] - colour.c[k]);
    }
    out[3] = colour.c[3] + t * (0.0f - colour.c[3]);
    return PackTruncated(out);
}
