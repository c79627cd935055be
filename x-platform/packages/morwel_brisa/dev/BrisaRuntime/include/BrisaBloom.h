#pragma once
// The bloom's texture-coordinate and screen-position insets (fractions of the texture or screen), read by
// the gloom drawing and the render framework's bloom render. They start at 0 and nothing changes them.
class BrisaBloom {
public:
    static float GetOffU0() { return mU0; }
    static float GetOffU1() { return mU1; }
    static float GetOffV0() { return mV0; }
    static float GetOffV1() { return mV1; }
    static float GetOffX0() { return mX0; }
    static float GetOffX1() { return mX1; }
    static float GetOffY0() { return mY0; }
    static float GetOffY1() { return mY1; }

    static constinit inline float mU0 = 0.0f;
    static constinit inline float mU1 = 0.0f;
    static constinit inline float mV0 = 0.0f;
    static constinit inline float mV1 = 0.0f;
    static constinit inline float mX0 = 0.0f;
    static constinit inline float mX1 = 0.0f;
    static constinit inline float mY0 = 0.0f;
    static constinit inline float mY1 = 0.0f;
};
