#pragma once
// Value modifiers: each drives one value (float, vector, quaternion, packed colour or matrix) towards a
// target its owner writes into m_TargetValue.
//  - NullModifier kinds copy the target straight into the value on every tick.
//  - SimpleSmoother kinds follow it with a damped step: the float one per tick (fixed 25 Hz logic step),
//    the vector and matrix ones per second of the tick's time step.
// Tick returns how far the value still is from the target (0 for a detached modifier). Times are clock
// ticks of 1/3000 s. Nothing here allocates. Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cQuat.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "platform/types.h"

namespace AnimPlayer {

namespace NullModifier {

template <typename T>
class Modifier {
public:
    Modifier() = default;
    virtual ~Modifier() { m_ModifiedValue = nullptr; }

    void Attach(const cTime&, T* value) {
        m_ModifiedValue = value;
        if (value != nullptr) {
            m_TargetValue = *value;
        }
    }
    void Detach() { m_ModifiedValue = nullptr; }
    // Copies the target into the value; always 0.
    float Tick(const cTime& time) {
        m_LastTick = time;
        if (m_ModifiedValue != nullptr) {
            *m_ModifiedValue = m_TargetValue;
        }
        return 0.0f;
    }

    T m_TargetValue{};
    T* m_ModifiedValue = nullptr;
    cTime m_LastTick{0};
};

using FloatModifier = Modifier<float>;
using VectorModifier = Modifier<cVector>;
using QuatModifier = Modifier<cQuat>;
using RgbaModifier = Modifier<u32>;  // R in bits 0-7, G 8-15, B 16-23, alpha 24-31
using TransformModifier = Modifier<cMatrix>;

}  // namespace NullModifier

namespace SimpleSmoother {

class FloatModifier {
public:
    FloatModifier() = default;
    virtual ~FloatModifier() { m_ModifiedValue = nullptr; }

    void Attach(const cTime& time, float* value);
    // One damped step per distinct time; returns |value - target| relative to the target, or the
    // absolute distance when the target is (nearly) 0.
    float Tick(const cTime& time);
    void Snap(const cTime& time);

    float m_TargetValue = 0.0f;
    float* m_ModifiedValue = nullptr;
    cTime m_LastTick{0};
    float m_Velocity = 0.0f;  // change per tick
};

class VectorModifier {
public:
    VectorModifier() = default;
    virtual ~VectorModifier() { m_ModifiedValue = nullptr; }

    void Attach(const cTime& time, cVector* value);
    void Detach() { m_ModifiedValue = nullptr; }
    // Moves x, y, z (w kept); returns the summed absolute distance to the target.
    float Tick(const cTime& time);
    void Snap(const cTime& time);
    // Zero velocity from now on; the value stays.
    void Stop(const cTime& time);

    cVector m_TargetValue{0.0f, 0.0f, 0.0f, 0.0f};
    cVector* m_ModifiedValue = nullptr;
    cTime m_LastTick{0};
    cVector m_Velocity{0.0f, 0.0f, 0.0f, 0.0f};  // per second
};

class TransformModifier {
public:
    TransformModifier() = default;
    virtual ~TransformModifier() { m_ModifiedValue = nullptr; }

    void Attach(const cTime& time, cMatrix* value);
    // Moves the translation and turns the rotation; returns the summed absolute distance of the
    // translation and of the rotation quaternion to the target's.
    float Tick(const cTime& time);
    void Snap(const cTime& time);

    cMatrix m_TargetValue{cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1)};
    cMatrix* m_ModifiedValue = nullptr;
    cTime m_LastTick{0};
    cVector m_TranslationVelocity{0.0f, 0.0f, 0.0f, 0.0f};  // per second
    cQuat m_RotationVelocity{0.0f, 0.0f, 0.0f, 0.0f};       // per second, component by component
};

class QuatModifier {
public:
    QuatModifier() = default;
    virtual ~QuatModifier() { m_ModifiedValue = nullptr; }

    cQuat m_TargetValue{0.0f, 0.0f, 0.0f, 1.0f};
    cQuat* m_ModifiedValue = nullptr;
    cTime m_LastTick{0};
    cQuat m_Velocity{0.0f, 0.0f, 0.0f, 0.0f};
};

class RgbaModifier {
public:
    RgbaModifier() = default;
    virtual ~RgbaModifier() { m_ModifiedValue = nullptr; }

    u32 m_TargetValue = 0;
    u32* m_ModifiedValue = nullptr;
    cTime m_LastTick{0};
    float m_VelocityR = 0.0f;
    float m_VelocityG = 0.0f;
    float m_VelocityB = 0.0f;
    float m_VelocityA = 0.0f;
};

}  // namespace SimpleSmoother

}  // namespace AnimPlayer
