#pragma once
// Plays the authored camera animations of the shared rail camera and joins them to wherever the camera
// is: a short linking animation from the current view onto the authored path, and an outro animation
// from the path's end to a destination view. Both are generated in the same in-memory curve form as a
// loaded animation, so the same player plays them. Views use the camera convention (x and z rows
// negated against the authored animations). Main thread only.
#include "Maths/cMatrix.h"
#include "platform/types.h"
#include "presentation/AnimManager/AnimManager.h"
#include "presentation/AnimManager/animation/SimpleAnimPlayer.h"

// A curve of exactly two keys: the head with its first key, then the second.
struct CustomAnimCurve {
    // A key at (time, value) whose tangents are the unit direction towards `next` in (time, value)
    // space, negated when `reverse`; zero when the two keys coincide.
    static animKey CreateKey(float value, float time, const animKey& next, bool reverse);

    animCurve m_Curve;
    animKey m_SecondKey;
};
static_assert(offsetof(CustomAnimCurve, m_SecondKey) == sizeof(animCurve));

// A generated animation of six two-key curves, readable through its asset client like a loaded one.
class CustomAnim {
public:
    static constexpr u32 kCurveCount = 6;
    static constexpr u32 kMaxChannelName = 64;

    CustomAnim();
    CustomAnim(const CustomAnim&) = delete;
    CustomAnim& operator=(const CustomAnim&) = delete;

    // Builds the curves from `from` at time 0 to the authored key `keyIndex` at `duration` (or, with
    // `reverse`, from that key at 0 to `from` at `duration`).
    void Create(const cMatrix& from, const SimpleAnimPlayer::TransformChannel& to, float duration, s32 keyIndex,
                bool reverse);

    // Euler angles of the view's rotation in the authored convention.
    static void GetTransposedEulerAngles(const cMatrix& m, cVector& angles);
    // The Euler triple describing the same rotation as `angles` that lies nearest to `target`; ties go
    // to the mirrored triple.
    static cVector MinimizeEuler(const cVector& target, const cVector& angles);

    AnimAssetClient* GetAssetClient() { return &m_AssetClient; }
    const CustomAnimCurve& GetCurve(u32 index) const { return m_Curves[index]; }

private:
    void CreateChannel(u32 index);

    AnimAssetClient m_AssetClient;
    animDataHeader m_NewHeader;
    animChannel m_Channels[kCurveCount - 1];
    CustomAnimCurve m_Curves[kCurveCount];
    char m_ChannelNames[kCurveCount][kMaxChannelName];
};

class QuorvaneAnimPlayer {
public:
    QuorvaneAnimPlayer();

    // Builds the linking animation from `from` onto the authored path and plays it into m_AnimatedMatrix.
    void SetSource(const cMatrix& from);
    // Builds the outro animation from the authored path's end to `to`; m_AnimatedMatrix is kept.
    void SetDestination(const cMatrix& to);
    // The index of the key where a link from `position` joins the authored path (the first key the
    // path moves away from `position` across, else the last); its time goes to `time`.
    s32 ClosestForwardKeyFrame(const cVector& position, float* time);

    SimpleAnimPlayer m_AnimPlayer;
    SimpleAnimPlayer m_LinkingAnimPlayer;
    SimpleAnimPlayer m_OutroAnimPlayer;
    AnimAssetClient* m_AnimationAsset = nullptr;
    cMatrix m_AnimatedMatrix;
    float m_FocalLength = 35.0f;
    float m_StartLinkTime = 0.0f;
    CustomAnim m_LinkingAnim;
    CustomAnim m_OutroAnim;

private:
    // The authored camera position at an absolute curve time.
    cVector AuthoredPosition(float time);
    static void Play(SimpleAnimPlayer& player, CustomAnim& anim, cMatrix* target);
};
