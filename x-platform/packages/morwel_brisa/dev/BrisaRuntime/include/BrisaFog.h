#pragma once
// Depth fog for effects: a 256-entry colour table spread evenly between mNearZ and mFarZ. The render
// framework's fog-map renderer fills it per view; particles and model materials read fogged colours.
// Colours are packed red bits 0-7 ... alpha 24-31; in a table entry the alpha byte is the fog amount,
// 128 meaning full fog.
#include "platform/types.h"

class cBrisaFog {
public:
    static constexpr u32 kPlaneMax = 256;

    void Enable() { mEnabledFlag = 1; }
    void Disable() { mEnabledFlag = 0; }
    // Indices of 256 or more are ignored.
    void SetPlaneZ(u32 index, float z);
    void SetPlaneRGBA(u32 index, u32 rgba);
    // Turns the first mPlaneCount plane colours into the fog table (in place) and sets mFogTableMul.
    void BuildTable();
    // The colour fogged for a depth `distance`; unchanged in front of mNearZ. Fogged colours also fade.
    u32 GetFoggedRGBA(float distance, u32 rgba) const;

    u32 mEnabledFlag = 0;
    u32 mPlaneCount = 0;      // at most 256
    float mFogTableMul = 0;   // table entries per unit of depth
    float mNearZ = 0;         // depth of entry 0
    float mFarZ = 0;          // depth of the last entry
    float mPlaneZs[kPlaneMax] = {};    // kept as set; the table spaces planes evenly
    u32 mPlaneRGBAs[kPlaneMax] = {};   // plane colours, then the fog table after BuildTable

    static cBrisaFog mSingleton;
};
