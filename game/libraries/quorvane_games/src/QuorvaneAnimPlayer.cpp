/*
 * Generates two-key animations that lead a camera view onto the authored path or away from its
 * end, and plays them into one shared matrix. SetSource picks a joining key, derives a duration
 * from the path's speed there and has CustomAnim::Create build the curves; SetDestination does the
 * same in reverse at the path's last key. Both read the path through m_AnimPlayer, so the authored
 * animation and its transform channel must be attached first; otherwise they detach their own
 * player and stop.
 */
#include "QuorvaneAnimPlayer.h"

#include <cmath>
#include <cstring>

#include "Common/ELFHASH.h"
#include "qd_maths/maths_extension.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 2.0f * kPi;
// The step by which path speeds are measured, in seconds.
constexpr float kSpeedStep = 0.01f;
// The half-width of the window that tells whether the path moves away across a key.
constexpr float kKeyWindow = 0.1f;
constexpr float kMinimumSpeed = 0.001f;

// Moves v by whole turns while that brings it closer to target: first down, then up.
float NearestTurn(float v, float target) {
    // The comparison is strict, so a tie stays put and the two loops cannot undo each other. With
    // v = 7 and target = 0, one turn down gives about 0.717, and a further turn would be farther
    // away.
    while (std::fabs(v - kTwoPi - target) < std::fabs(v - target)) {
        v -= kTwoPi;
    }
    while (std::fabs(v + kTwoPi - target) < std::fabs(v - target)) {
        v += kTwoPi;
    }
    return v;
}

cVector NearestTurns(const cVector& v, const cVector& target) {
    return cVector(NearestTurn(v.x, target.x), NearestTurn(v.y, target.y), NearestTurn(v.z, target.z));
}

}  // namespace

// [SECTION] Generated curves

animKey CustomAnimCurve::CreateKey(float value, float time, const animKey& next, bool reverse) {
    const float dt = next.time - time;
    const float dv = next.value - value;
    // Scales the direction to length 1: dt = 3 and dv = 4 give the tangent (0.6, 0.8). Both
    // tangent pairs of the key get the same values.
    const float length = std::sqrt(dt * dt + dv * dv);
    // Two coinciding keys have no direction between them.
    const float x = length > 0.0f ? dt / length : 0.0f;
    const float y = length > 0.0f ? dv / length : 0.0f;
    const float sign = reverse ? -1.0f : 1.0f;
    return {time, value, sign * x, sign * y, sign * x, sign * y};
}

// The value-initialised members start as zeros, which Create relies on to keep the copied channel
// names terminated. The header holds one channel record itself, so records 1 to 5 land in
// m_Channels, and that works only while the two members are adjacent.
CustomAnim::CustomAnim() : m_NewHeader(), m_Channels(), m_Curves(), m_ChannelNames() {
    static_assert(offsetof(CustomAnim, m_Channels) == offsetof(CustomAnim, m_NewHeader) + sizeof(animDataHeader),
                  "the channel records follow the header's first one");
}

// Stores offsets from the header instead of pointers, the form in which the curves are looked up.
// The name must already be in m_ChannelNames, because the hash is built from it.
void CustomAnim::CreateChannel(u32 index) {
    auto* base = reinterpret_cast<u8*>(&m_NewHeader);
    animChannel& channel = m_NewHeader.Channels()[index];
    channel.channel = static_cast<u32>(reinterpret_cast<u8*>(m_ChannelNames[index]) - base);
    channel.channelHash = ELFHASH::BuildHash(m_ChannelNames[index]);
    channel.curve = static_cast<u32>(reinterpret_cast<u8*>(&m_Curves[index]) - base);
}

void CustomAnim::GetTransposedEulerAngles(const cMatrix& m, cVector& angles) {
    cMatrix r;
    // Two rows are negated, not one, so the result stays a rotation and does not become a
    // reflection. Normalising removes scale, which would otherwise distort the angles.
    r.xa = -Normalised(m.xa);
    r.ya = Normalised(m.ya);
    r.za = -Normalised(m.za);
    r.xa.w = r.ya.w = r.za.w = 0.0f;
    r.wa = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    EulerFromMatrix(r, angles);
}

cVector CustomAnim::MinimizeEuler(const cVector& target, const cVector& angles) {
    const cVector a = NearestTurns(angles, target);
    // Adding half a turn to x and z and mirroring y gives the same rotation. For angles (0, 0, 0)
    // and target (3, 3, 3), the plain triple is a squared distance of 27 away, while the mirrored
    // one at about 3.14 each is only 0.06 away and wins.
    const cVector b = NearestTurns(cVector(kPi + angles.x, kPi - angles.y, kPi + angles.z), target);
    return (target - b).SquaredLength() <= (target - a).SquaredLength() ? b : a;
}

void CustomAnim::Create(const cMatrix& from, const SimpleAnimPlayer::TransformChannel& to, float duration,
                        s32 keyIndex, bool reverse) {
    m_NewHeader.Magic = kAnimMagic;
    m_NewHeader.Version = 1.0f;
    m_NewHeader.StartTime = 0.0f;
    m_NewHeader.EndTime = duration;
    m_NewHeader.numChannels = kCurveCount;
    m_AssetClient.mpData = &m_NewHeader;
    m_AssetClient.mSize = sizeof(*this);
    for (u32 i = 0; i < kCurveCount; ++i) {
        // Copies at most 63 characters, so the last byte stays zero.
        std::strncpy(m_ChannelNames[i], SimpleAnimPlayer::kTransformCurveNames[i], kMaxChannelName - 1);
        CreateChannel(i);
    }

    cVector euler(0.0f, 0.0f, 0.0f);
    GetTransposedEulerAngles(from, euler);
    const animCurve* rotations[3] = {to.m_rotateXCurve, to.m_rotateYCurve, to.m_rotateZCurve};
    float firstRotation[3] = {};
    for (u32 i = 0; i < 3; ++i) {
        firstRotation[i] = rotations[i]->numKeys > 0 ? rotations[i]->Keys()[0].value : 0.0f;
    }
    // Each angle is interpolated on its own, so a start value a whole turn off would make the
    // camera spin on its way. An empty rotation curve counts as 0.
    euler = MinimizeEuler(cVector(firstRotation[0], firstRotation[1], firstRotation[2]), euler);
    const float start[kCurveCount] = {from.wa.x, from.wa.y, from.wa.z, euler.x, euler.y, euler.z};

    for (u32 i = 0; i < kCurveCount; ++i) {
        const animCurve& authored = *to.Curve(i);
        CustomAnimCurve& curve = m_Curves[i];
        // Copying the authored head keeps its other settings; the cache, key count and static flag
        // are then reset, since they describe the authored keys and not the two written below.
        curve.m_Curve = authored;
        curve.m_Curve.ClearCache();
        curve.m_Curve.numKeys = 2;
        curve.m_Curve.isStatic = 0;
        // The joining key comes from the first curve; a curve with fewer keys joins at its own last one.
        animKey source = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        if (authored.numKeys > 0) {
            const s32 index = keyIndex < 0 ? 0 : (keyIndex < authored.numKeys ? keyIndex : authored.numKeys - 1);
            source = authored.Keys()[index];
        }
        animKey* keys = curve.m_Curve.Keys();
        if (reverse) {
            keys[0] = source;
            keys[0].time = 0.0f;
            // The joining key is placed and retimed first because CreateKey reads it. Here it lies
            // earlier in time, so the direction is negated to point forward: from value 1 at time
            // 0 to value 5 at duration 2, the raw (-0.447, -0.894) becomes (0.447, 0.894), a slope
            // of 2.
            keys[1] = CustomAnimCurve::CreateKey(start[i], duration, keys[0], true);
        } else {
            keys[1] = source;
            keys[1].time = duration;
            keys[0] = CustomAnimCurve::CreateKey(start[i], 0.0f, keys[1], false);
        }
    }
}

// [SECTION] Player

QuorvaneAnimPlayer::QuorvaneAnimPlayer() {
    m_AnimatedMatrix.BuildIdentity();
    m_AnimPlayer.Reset();
    m_LinkingAnimPlayer.Reset();
    m_OutroAnimPlayer.Reset();
}

cVector QuorvaneAnimPlayer::AuthoredPosition(float time) {
    const SimpleAnimPlayer::TransformChannel& channel = m_AnimPlayer.GetTransformChannel();
    return cVector(channel.m_translateXCurve->Evaluate(time), channel.m_translateYCurve->Evaluate(time),
                   channel.m_translateZCurve->Evaluate(time));
}

// The old animation is detached before the generated one is attached, and the transform channel is
// added last because it needs the attached curves.
void QuorvaneAnimPlayer::Play(SimpleAnimPlayer& player, CustomAnim& anim, cMatrix* target) {
    player.DetachAnimation();
    player.AttachAnimation(anim.GetAssetClient());
    player.AddTransformAnimation(target, SimpleAnimPlayer::OVERWRITE);
}

s32 QuorvaneAnimPlayer::ClosestForwardKeyFrame(const cVector& position, float* time) {
    AnimAssetClient* asset = m_AnimPlayer.GetAssetClient();
    animCurve* curve = asset != nullptr ? asset->FindCurve(ELFHASH::BuildHash("translateX")) : nullptr;
    // Without a path to follow the link joins at the first key, at once.
    if (curve == nullptr || curve->numKeys <= 0 || !m_AnimPlayer.HasTransformChannel()) {
        if (time != nullptr) {
            *time = 0.0f;
        }
        m_StartLinkTime = 0.0f;
        return 0;
    }
    // The last key is the fallback when the path keeps approaching. With keys at 0, 1, 2 and 3
    // seconds, x equal to the time and a position at x = 1.5, key 1 still approaches (0.6 to 0.4)
    // and key 2 moves away (0.4 to 0.6), so 2 is chosen.
    s32 chosen = curve->numKeys - 1;
    for (s32 i = 0; i < curve->numKeys; ++i) {
        const float keyTime = curve->Keys()[i].time;
        const float before = (AuthoredPosition(keyTime - kKeyWindow) - position).SquaredLength();
        const float after = (AuthoredPosition(keyTime + kKeyWindow) - position).SquaredLength();
        if (after > before) {
            chosen = i;
            break;
        }
    }
    const float keyTime = curve->Keys()[chosen].time;
    if (time != nullptr) {
        *time = keyTime;
    }
    // Kept relative to the curve's start, unlike the absolute time returned: a key at 2.0 on a
    // curve starting at 0.5 gives 1.5.
    m_StartLinkTime = keyTime - curve->GetStartTime();
    return chosen;
}

void QuorvaneAnimPlayer::SetSource(const cMatrix& from) {
    const cVector origin(from.wa.x, from.wa.y, from.wa.z);
    float t = 0.0f;
    const s32 key = ClosestForwardKeyFrame(origin, &t);
    if (!m_AnimPlayer.HasTransformChannel()) {
        m_LinkingAnimPlayer.DetachAnimation();
        return;
    }
    const float start = m_AnimPlayer.GetTransformChannel().m_translateXCurve->GetStartTime();
    const cVector p1 = AuthoredPosition(t);
    const bool atEnd = t - start >= m_AnimPlayer.GetAnimDuration();
    // At the end of the path the speed is measured backwards, since a step forward would leave the
    // authored range.
    const cVector p2 = AuthoredPosition(atEnd ? t - kSpeedStep : t + kSpeedStep);
    const float speed = (p1 - p2).Length() / kSpeedStep;
    // The link moves at the path's own speed: 0.02 units per step is 2 units a second, so a gap of
    // 3 units takes 1.5 seconds. A nearly still path gives duration 0 and avoids dividing by
    // almost nothing.
    const float duration = speed > kMinimumSpeed ? (p1 - origin).Length() / speed : 0.0f;
    m_LinkingAnim.Create(from, m_AnimPlayer.GetTransformChannel(), duration, key, false);
    Play(m_LinkingAnimPlayer, m_LinkingAnim, &m_AnimatedMatrix);
}

void QuorvaneAnimPlayer::SetDestination(const cMatrix& to) {
    // Setting up the outro targets the same matrix the current view is in, so the view is saved
    // here and put back at the end.
    const cMatrix saved = m_AnimatedMatrix;
    AnimAssetClient* asset = m_AnimPlayer.GetAssetClient();
    const animCurve* first = asset != nullptr ? asset->GetCurveAt(0) : nullptr;
    if (first == nullptr || first->numKeys <= 0 || !m_AnimPlayer.HasTransformChannel()) {
        m_OutroAnimPlayer.DetachAnimation();
        return;
    }
    const s32 last = first->numKeys - 1;
    const float end = first->Keys()[last].time;
    const cVector p1 = AuthoredPosition(end - kSpeedStep);
    const cVector p2 = AuthoredPosition(end);
    const float speed = (p1 - p2).Length() / kSpeedStep;
    const cVector destination(to.wa.x, to.wa.y, to.wa.z);
    const float duration = speed > kMinimumSpeed ? (p1 - destination).Length() / speed : 0.0f;
    m_OutroAnim.Create(to, m_AnimPlayer.GetTransformChannel(), duration, last, true);
    Play(m_OutroAnimPlayer, m_OutroAnim, &m_AnimatedMatrix);
    m_AnimatedMatrix = saved;
}
