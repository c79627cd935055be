#pragma once
// Plays one curve animation into values: six curves ("translateX" ... "rotateZ", radians) into a
// matrix, the colour curves ("R", "G", "B", "Alpha", each 0.0-1.0) into a packed colour word (R in bits
// 0-7, G 8-15, B 16-23, alpha 24-31) and named curves into floats. Channels are bound by name once;
// evaluation goes straight to the curves. Times are seconds from the animation's start (the earliest
// key of the bound curves).
// The player keeps raw pointers to the animation and the driven values: detach it before either goes.
// Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "platform/types.h"
#include "presentation/AnimManager/AnimManager.h"

class SimpleAnimPlayer {
public:
    enum EChannelAnimationType : u32 {
        OVERWRITE = 0,  // the curve value replaces the value
        APPEND = 1,     // the curve value is combined with the value captured at binding
    };

    static constexpr u32 kMaxFloatChannels = 16;
    static constexpr u32 kBaseNameCapacity = 64;
    static constexpr const char* kTransformCurveNames[6] = {"translateX", "translateY", "translateZ",
                                                            "rotateX",    "rotateY",    "rotateZ"};
    static constexpr const char* kColourCurveNames[4] = {"R", "G", "B", "Alpha"};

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

    struct RGBAChannel {
        animCurve* m_RCurve = nullptr;  // each may be null: that byte keeps the base's
        animCurve* m_GCurve = nullptr;
        animCurve* m_BCurve = nullptr;
        animCurve* m_ACurve = nullptr;
        u32* m_myABGR = nullptr;
        u32 m_baseABGR = 0;
        EChannelAnimationType m_animationType = OVERWRITE;  // no effect on colours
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
    // False without a client, with a null pointer, when bound already or when none of the four colour
    // curves exists.
    bool AddABGRAnimation(u32* abgr, EChannelAnimationType type);
    // False without a client, with a null pointer or name, when the animation has no such curve or
    // when every float channel is taken. A name may be bound more than once.
    bool AddFloatAnimation(const char* name, float* value, EChannelAnimationType type);

    // Replace a channel's captured value (no effect without a client or channel).
    void RebaseTransformAnimation(const cMatrix& base);
    void RebaseABGRAnimation(u32 base);
    // Looks the channel up by the base name, "." and `name` (see BaseNameHash).
    void RebaseFloatAnimation(const char* name, float base);
    // The captured values: the identity, 0 or 0.0 without a client or channel.
    cMatrix GetTransformAnimationBase() const;
    u32 GetABGRAnimationBase() const;
    float GetFloatAnimationBase(const char* name) const;

    // Writes every channel at `seconds` from the animation's start; false (nothing written) without a
    // client or with a duration of 0.
    bool Evaluate(float seconds);
    // As Evaluate, from clock ticks of 1/3000 s.
    bool Evaluate(cTime time);
    // Writes every channel's captured value back.
    void ResetAnimation();

    float GetAnimDuration() const { return m_animDuration; }
    float GetLastEvaluateTime() const { return m_lastEvaluateTime; }
    AnimAssetClient* GetAssetClient() const { return m_haveValidClient ? m_myAssetClient : nullptr; }
    bool HasTransformChannel() const { return m_haveTransformChannel; }
    TransformChannel& GetTransformChannel() { return m_TransformChannel; }

    // The matrix of a transform channel's curves at an absolute curve time.
    static cMatrix EvaluateTransform(const TransformChannel& channel, float time);
    // The colour word of a colour channel's curves at an absolute curve time.
    static u32 EvaluateABGR(const RGBAChannel& channel, float time);

    // Float channels added by bare curve name are keyed by that name's hash, while the base look-ups
    // hash the base name, "." and the name; nothing sets the base name, so they find no channel.
    u32 BaseNameHash(const char* name) const;

private:
    void Widen(const animCurve* curve);
    FloatChannel* FindFloatChannel(u32 hash);
    const FloatChannel* FindFloatChannel(u32 hash) const;

    AnimAssetClient* m_myAssetClient = nullptr;
    char m_animationChannelBaseName[kBaseNameCapacity] = {};
    bool m_haveValidClient = false;
    float m_animStartTime = 100000.0f;
    float m_animEndTime = -100000.0f;
    float m_animDuration = 0.0f;
    float m_lastEvaluateTime = 0.0f;
    TransformChannel m_TransformChannel;
    bool m_haveTransformChannel = false;
    RGBAChannel m_ABGRChannel;
    bool m_haveABGRChannel = false;
    FloatChannel m_FloatChannels[kMaxFloatChannels];
    u32 m_FloatChannelCount = 0;
};
