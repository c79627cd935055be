#pragma once
// Plays one curve animation into values: six curves ("translateX" ... "rotateZ") into a matrix and
// named curves into floats. Channels are bound by name once; evaluation goes straight to the curves.
// The player keeps raw pointers to the animation and the driven values: detach it before either goes.
// Main thread only.
#include "Maths/cMatrix.h"
#include "platform/types.h"
#include "presentation/AnimManager/AnimManager.h"

class SimpleAnimPlayer {
public:
    enum EChannelAnimationType : u32 {
        OVERWRITE = 0,  // the curve value replaces the value
        APPEND = 1,     // the curve value is combined with the value captured at binding
    };

    static constexpr u32 kMaxFloatChannels = 8;
    static constexpr const char* kTransformCurveNames[6] = {"translateX", "translateY", "translateZ",
                                                            "rotateX",    "rotateY",    "rotateZ"};

    struct TransformChannel {
        animCurve* m_translateXCurve = nullptr;
        animCurve* m_translateYCurve = nullptr;
        animCurve* m_translateZCurve = nullptr;
        animCurve* m_rotateXCurve = nullptr;
        animCurve* m_rotateYCurve = nullptr;
        animCurve* m_rotateZCurve = nullptr;
        cMatrix* m_myTransform = nullptr;
        cMatrix m_baseTransform = cMatrix(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0),
                                          cVector(0, 0, 0, 1));
        EChannelAnimationType m_animationType = OVERWRITE;

        // The six curves in the order of kTransformCurveNames.
        animCurve* Curve(u32 index) const;
    };

    struct FloatChannel {
        u32 m_nameHash = 0;
        animCurve* m_curve = nullptr;
        float* m_myFloat = nullptr;
        float m_baseFloat = 0.0f;
        EChannelAnimationType m_animationType = OVERWRITE;
    };

    SimpleAnimPlayer() { Reset(); }
    virtual ~SimpleAnimPlayer() = default;

    // False when a client is bound, the pointer is null or the animation is not loaded.
    bool AttachAnimation(AnimAssetClient* client);
    void DetachAnimation() { Reset(); }
    void Reset();

    // False, binding nothing, without a client, with a null matrix, when bound already or when any of
    // the six curves is missing.
    bool AddTransformAnimation(cMatrix* transform, EChannelAnimationType type);
    // False without a client, with a null pointer or name, when the animation has no such curve or
    // when every float channel is taken.
    bool AddFloatAnimation(const char* name, float* value, EChannelAnimationType type);

    // Writes every channel at `seconds` from the animation's start; false (nothing written) without a
    // client or with a duration of 0.
    bool Evaluate(float seconds);
    // Writes every channel's captured value back.
    void ResetAnimation();

    float GetAnimDuration() const { return m_animDuration; }
    float GetLastEvaluateTime() const { return m_lastEvaluateTime; }
    AnimAssetClient* GetAssetClient() const { return m_haveValidClient ? m_myAssetClient : nullptr; }
    bool HasTransformChannel() const { return m_haveTransformChannel; }
    TransformChannel& GetTransformChannel() { return m_TransformChannel; }

    // The matrix of a transform channel's curves at an absolute curve time.
    static cMatrix EvaluateTransform(const TransformChannel& channel, float time);

private:
    void Widen(const animCurve* curve);

    AnimAssetClient* m_myAssetClient = nullptr;
    bool m_haveValidClient = false;
    float m_animStartTime = 100000.0f;
    float m_animEndTime = -100000.0f;
    float m_animDuration = 0.0f;
    float m_lastEvaluateTime = 0.0f;
    TransformChannel m_TransformChannel;
    bool m_haveTransformChannel = false;
    FloatChannel m_FloatChannels[kMaxFloatChannels];
    u32 m_FloatChannelCount = 0;
};
