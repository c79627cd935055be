#pragma once
// Waveforms: a float that depends on the time since the waveform was started (clock ticks of 1/3000 s).
//  - WaveFormCycle: a sine or square wave read from the effects runtime's 512-entry tables, scaled by
//    one amplitude above zero and another below; its owner writes type, frequency and amplitudes.
//  - WaveFormImpulse: one rise-hold-fall pulse (step, linear or S-curve ramps) that returns to NONE by
//    itself once its total time has passed.
//  - WaveFormNoise: the random-number manager's one-dimensional Perlin or simplex noise, unscaled.
// Nothing here allocates. Main thread only.
#include "Maths/cTime.h"
#include "platform/types.h"

class WaveForm {
public:
    virtual void Reset(const cTime& now) = 0;
    virtual void Update(const cTime& now) = 0;
    virtual float OutputValue() const = 0;
    virtual ~WaveForm() = default;
};

class WaveFormCycle : public WaveForm {
public:
    enum Type : u32 { NONE = 0, SINUSOIDAL = 1, SQUARE = 2, NUM_CYCLETYPES = 3 };

    void Reset(const cTime& now) override;
    // Output from table entry (frequency x seconds x 511), wrapped to 0-511.
    void Update(const cTime& now) override;
    float OutputValue() const override { return m_Output; }

    Type m_Type = NONE;
    float m_FrequencyHz = 0.0f;
    float m_PosAmp = 0.0f;  // scales the wave where it is at or above 0
    float m_NegAmp = 0.0f;  // scales it below 0
    cTime m_StartTime{0};
    float m_Output = 0.0f;
};

class WaveFormImpulse : public WaveForm {
public:
    enum Type : u32 { NONE = 0, STEP = 1, LINEAR = 2, BELLCURVE = 3, NUM_IMPULSETYPES = 4 };

    // Starts a pulse at `now`: rise, hold and fall in seconds (negatives count as 0).
    void Init(const cTime& now, Type type, float rise, float hold, float fall, float amplitude);
    void Reset(const cTime& now) override;
    void Update(const cTime& now) override;
    float OutputValue() const override { return m_Output; }

    Type m_Type = NONE;
    bool m_IsFalling = false;
    float m_TotalTimeSecs = 0.0f;
    float m_RiseTimeSecs = 0.0f;
    float m_FallTimeSecs = 0.0f;
    float m_Amplitude = 0.0f;
    cTime m_StartTime{0};
    float m_Output = 0.0f;
};

class WaveFormNoise : public WaveForm {
public:
    enum Type : u32 { NONE = 0, PERLIN = 1, SIMPLEX = 2, NUM_NOISETYPES = 3 };

    void Reset(const cTime& now) override;
    // The amplitude is carried but not applied.
    void Update(const cTime& now) override;
    float OutputValue() const override { return m_Output; }

    Type m_Type = NONE;
    float m_Amplitude = 0.0f;
    cTime m_StartTime{0};
    float m_Output = 0.0f;
};
