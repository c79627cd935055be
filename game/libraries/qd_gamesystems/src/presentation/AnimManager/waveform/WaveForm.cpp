/*
 * Computes each waveform's output from the time elapsed since its start stamp rather than by
 * adding up steps, so uneven or skipped updates cause no drift. Update stores the result that
 * OutputValue hands out, so a reader sees the value of the last Update. Each Reset clears the
 * type, takes a new start stamp and ends in Update, which writes 0 for an untyped waveform.
 */
#include "presentation/AnimManager/waveform/WaveForm.h"

#include "ParticleWaveForm.h"
#include "qd_maths/maths_extension.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// Seconds since the start: ticks divided by 3000, so whole seconds come out exact.
float SecondsSince(const cTime& now, const cTime& start) {
    // The subtraction is done in ticks before the conversion to float, so precision depends on the
    // waveform's age, not on how long the clock has run: 4500 ticks of difference give 1.5.
    return static_cast<float>((now - start).mTicks) / static_cast<float>(cTime::kTicksPerSecond);
}

}  // namespace

// [SECTION] Cycle

void WaveFormCycle::Reset(const cTime& now) {
    m_Type = NONE;
    m_FrequencyHz = 0.0f;
    m_PosAmp = 0.0f;
    m_NegAmp = 0.0f;
    m_Output = 0.0f;
    m_StartTime = now;
    Update(now);
}

void WaveFormCycle::Update(const cTime& now) {
    const float t = SecondsSince(now, m_StartTime);
    const float* table = nullptr;
    if (m_Type == SINUSOIDAL) {
        table = cParticleWaveFormTable::mSingleton.mSinTable;
    } else if (m_Type == SQUARE) {
        table = cParticleWaveFormTable::mSingleton.mSquareTable;
    }
    // NONE and any value outside the two wave types leave the table null and give a flat 0.
    if (table == nullptr) {
        m_Output = 0.0f;
        return;
    }
    // Through 64 bits so that any product wraps into the table instead of overflowing.
    const float position = m_FrequencyHz * t * 511.0f;
    // Casting a float beyond the s64 range is undefined, so such positions, and NaN, which fails
    // both comparisons, read entry 0. For 2 Hz at 0.25 s the position is 255.5 and entry 255 is
    // read; a whole value of -1 wraps to entry 511.
    const s64 whole = position > -9.0e18f && position < 9.0e18f ? static_cast<s64>(position) : 0;
    // Recentres the table value around zero: 0.75 becomes 0.5 and 0.25 becomes -0.5.
    const float s = 2.0f * (table[static_cast<u64>(whole) & 511u] - 0.5f);
    // The sign of s is kept, so a positive m_NegAmp leaves the lower half negative: s = -0.5 with
    // m_NegAmp 2 gives -1.
    m_Output = s >= 0.0f ? m_PosAmp * s : m_NegAmp * s;
}

// [SECTION] Impulse

void WaveFormImpulse::Init(const cTime& now, Type type, float rise, float hold, float fall, float amplitude) {
    // Written as "greater than 0" so that NaN also becomes 0.
    rise = rise > 0.0f ? rise : 0.0f;
    hold = hold > 0.0f ? hold : 0.0f;
    fall = fall > 0.0f ? fall : 0.0f;
    // The hold is not stored; it is what the total leaves between the two ramps.
    m_TotalTimeSecs = rise + hold + fall;
    m_RiseTimeSecs = rise;
    m_FallTimeSecs = fall;
    m_Amplitude = amplitude;
    m_StartTime = now;
    m_Output = 0.0f;
    m_IsFalling = false;
    m_Type = type;
    // Must come last, because it reads the fields set above. A pulse of zero total length ends
    // right here and is back at NONE.
    Update(now);
}

void WaveFormImpulse::Reset(const cTime& now) {
    m_Type = NONE;
    m_IsFalling = false;
    m_TotalTimeSecs = 0.0f;
    m_RiseTimeSecs = 0.0f;
    m_FallTimeSecs = 0.0f;
    m_Amplitude = 0.0f;
    m_Output = 0.0f;
    m_StartTime = now;
    Update(now);
}

void WaveFormImpulse::Update(const cTime& now) {
    const float t = SecondsSince(now, m_StartTime);
    const float total = m_TotalTimeSecs;
    const float amplitude = m_Amplitude;
    switch (m_Type) {
        case STEP:
            m_Output = amplitude;
            m_IsFalling = false;
            if (t >= total) {
                // Reset calls Update again, but with the type now NONE, so the nesting stops after
                // one level and the output ends at 0, not at the amplitude set above.
                Reset(now);
            }
            return;
        case LINEAR:
        case BELLCURVE: {
            if (t >= total) {
                Reset(now);
                return;
            }
            const bool bell = m_Type == BELLCURVE;
            // The hold value stands unless a ramp below replaces it. LINEAR with rise 1, hold 2,
            // fall 1 and amplitude 10 gives 5 at 0.5 s, 10 at 2 s and 5 again at 3.5 s, where (4 -
            // 3.5) / 1 = 0.5.
            m_Output = amplitude;
            m_IsFalling = false;
            // A ramp is only entered with t inside it, so neither ratio divides by a zero ramp.
            if (t < m_RiseTimeSecs) {
                const float ratio = t / m_RiseTimeSecs;
                m_Output = amplitude * (bell ? SCurve(ratio) : ratio);
            } else if (t > total - m_FallTimeSecs) {
                m_IsFalling = true;
                const float ratio = (total - t) / m_FallTimeSecs;
                m_Output = amplitude * (bell ? SCurve(ratio) : ratio);
            }
            return;
        }
        default:
            m_Output = 0.0f;
            m_IsFalling = false;
            return;
    }
}

// [SECTION] Noise

void WaveFormNoise::Reset(const cTime& now) {
    m_Type = NONE;
    m_Amplitude = 0.0f;
    m_Output = 0.0f;
    m_StartTime = now;
    Update(now);
}

void WaveFormNoise::Update(const cTime& now) {
    const float t = SecondsSince(now, m_StartTime);
    // The noise has no state of its own: without the manager the same table answers.
    static const PerlinNoise sNoise;
    const RandomNumberManager* manager = RandomNumberManager::GetInstance();
    // The elapsed seconds are the noise coordinate, so the waveform advances one noise unit per
    // second.
    if (m_Type == PERLIN) {
        m_Output = manager != nullptr ? manager->Perlin1D(t) : sNoise.Perlin1D(t);
    } else if (m_Type == SIMPLEX) {
        m_Output = manager != nullptr ? manager->Simplex1D(t) : sNoise.Simplex1D(t);
    } else {
        m_Output = 0.0f;
    }
}
