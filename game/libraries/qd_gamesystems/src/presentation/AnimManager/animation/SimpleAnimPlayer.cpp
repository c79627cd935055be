/*
 * Samples the curves of one loaded animation into values the caller owns: a matrix, a packed
 * colour word and a set of floats. A client has to be attached first, because attaching clears the
 * channels; the Add calls then look up curves by name hash, capture the driven value as the
 * channel's base and widen a time range shared by all channels. Evaluate shifts its time by the
 * start of that range, samples the bound curves and writes through the stored pointers. The
 * captured bases feed the APPEND mode, fill colour bytes without a curve and are what
 * ResetAnimation writes back.
 */
#include "presentation/AnimManager/animation/SimpleAnimPlayer.h"

#include <cmath>
#include <cstdio>

#include "Common/ELFHASH.h"

animCurve* SimpleAnimPlayer::TransformChannel::Curve(u32 index) const {
    animCurve* const curves[6] = {m_translateXCurve, m_translateYCurve, m_translateZCurve,
                                  m_rotateXCurve,    m_rotateYCurve,    m_rotateZCurve};
    return index < 6 ? curves[index] : nullptr;
}

// The time range starts inverted, so the first bound curve with ordinary key times replaces both
// ends. Only the count of the float channels is cleared: old entries stay in the array, but the
// loops stop at the count and do not reach them.
void SimpleAnimPlayer::Reset() {
    m_myAssetClient = nullptr;
    m_haveValidClient = false;
    m_haveTransformChannel = false;
    m_TransformChannel = TransformChannel();
    m_haveABGRChannel = false;
    m_ABGRChannel = RGBAChannel();
    m_FloatChannelCount = 0;
    m_animStartTime = 100000.0f;
    m_animEndTime = -100000.0f;
    m_animDuration = 0.0f;
    m_lastEvaluateTime = 0.0f;
}

bool SimpleAnimPlayer::AttachAnimation(AnimAssetClient* client) {
    if (m_haveValidClient || client == nullptr || !client->IsLoaded()) {
        return false;
    }
    // Has to run before the two assignments below, since it clears both the client and its flag.
    Reset();
    m_myAssetClient = client;
    m_haveValidClient = true;
    return true;
}

// The two tests are independent because the first curve has to move both ends. A first curve with
// keys from 0.5 to 2.0 gives a duration of 1.5; a second from 0.0 to 1.0 moves only the start, and
// the duration becomes 2.0. A curve without keys reports 0 for both ends, so it pulls time 0 into
// the range.
void SimpleAnimPlayer::Widen(const animCurve* curve) {
    if (curve->GetStartTime() < m_animStartTime) {
        m_animStartTime = curve->GetStartTime();
        m_animDuration = m_animEndTime - m_animStartTime;
    }
    if (curve->GetEndTime() > m_animEndTime) {
        m_animEndTime = curve->GetEndTime();
        m_animDuration = m_animEndTime - m_animStartTime;
    }
}

bool SimpleAnimPlayer::AddTransformAnimation(cMatrix* transform, EChannelAnimationType type) {
    if (!m_haveValidClient || transform == nullptr || m_haveTransformChannel) {
        return false;
    }
    // Collected locally first, so that a missing curve leaves the channel unbound and the time
    // range as it was.
    animCurve* curves[6];
    for (u32 i = 0; i < 6; ++i) {
        curves[i] = m_myAssetClient->FindCurve(ELFHASH::BuildHash(kTransformCurveNames[i]));
        if (curves[i] == nullptr) {
            return false;
        }
    }
    m_TransformChannel.m_translateXCurve = curves[0];
    m_TransformChannel.m_translateYCurve = curves[1];
    m_TransformChannel.m_translateZCurve = curves[2];
    m_TransformChannel.m_rotateXCurve = curves[3];
    m_TransformChannel.m_rotateYCurve = curves[4];
    m_TransformChannel.m_rotateZCurve = curves[5];
    m_TransformChannel.m_myTransform = transform;
    m_TransformChannel.m_baseTransform = *transform;
    m_TransformChannel.m_animationType = type;
    m_haveTransformChannel = true;
    for (const animCurve* curve : curves) {
        Widen(curve);
    }
    return true;
}

bool SimpleAnimPlayer::AddABGRAnimation(u32* abgr, EChannelAnimationType type) {
    if (!m_haveValidClient || abgr == nullptr || m_haveABGRChannel) {
        return false;
    }
    animCurve* curves[4];
    bool any = false;
    for (u32 i = 0; i < 4; ++i) {
        curves[i] = m_myAssetClient->FindCurve(ELFHASH::BuildHash(kColourCurveNames[i]));
        any = any || curves[i] != nullptr;
    }
    // One curve is enough; the missing ones are stored as null, and EvaluateABGR takes their bytes
    // from the base.
    if (!any) {
        return false;
    }
    m_ABGRChannel.m_RCurve = curves[0];
    m_ABGRChannel.m_GCurve = curves[1];
    m_ABGRChannel.m_BCurve = curves[2];
    m_ABGRChannel.m_ACurve = curves[3];
    m_ABGRChannel.m_myABGR = abgr;
    m_ABGRChannel.m_baseABGR = *abgr;
    m_ABGRChannel.m_animationType = type;
    m_haveABGRChannel = true;
    for (const animCurve* curve : curves) {
        if (curve != nullptr) {
            Widen(curve);
        }
    }
    return true;
}

bool SimpleAnimPlayer::AddFloatAnimation(const char* name, float* value, EChannelAnimationType type) {
    if (!m_haveValidClient || value == nullptr || name == nullptr || m_FloatChannelCount >= kMaxFloatChannels) {
        return false;
    }
    const u32 hash = ELFHASH::BuildHash(name);
    animCurve* curve = m_myAssetClient->FindCurve(hash);
    if (curve == nullptr) {
        return false;
    }
    // The value is read here, before any evaluation overwrites it, and becomes the base for APPEND
    // and ResetAnimation.
    m_FloatChannels[m_FloatChannelCount++] = {hash, curve, value, *value, type};
    Widen(curve);
    return true;
}

u32 SimpleAnimPlayer::BaseNameHash(const char* name) const {
    char full[kBaseNameCapacity + 64];
    // snprintf cuts text that does not fit and still terminates it, so an overlong name is hashed
    // in its shortened form.
    std::snprintf(full, sizeof full, "%s.%s", m_animationChannelBaseName, name);
    return ELFHASH::BuildHash(full);
}

SimpleAnimPlayer::FloatChannel* SimpleAnimPlayer::FindFloatChannel(u32 hash) {
    for (u32 i = 0; i < m_FloatChannelCount; ++i) {
        if (m_FloatChannels[i].m_nameHash == hash) {
            return &m_FloatChannels[i];
        }
    }
    return nullptr;
}

const SimpleAnimPlayer::FloatChannel* SimpleAnimPlayer::FindFloatChannel(u32 hash) const {
    return const_cast<SimpleAnimPlayer*>(this)->FindFloatChannel(hash);
}

// Changes only the stored base. The driven matrix follows at the next Evaluate in APPEND mode, or
// at ResetAnimation.
void SimpleAnimPlayer::RebaseTransformAnimation(const cMatrix& base) {
    if (m_haveValidClient && m_haveTransformChannel) {
        m_TransformChannel.m_baseTransform = base;
    }
}

void SimpleAnimPlayer::RebaseABGRAnimation(u32 base) {
    if (m_haveValidClient && m_haveABGRChannel) {
        m_ABGRChannel.m_baseABGR = base;
    }
}

void SimpleAnimPlayer::RebaseFloatAnimation(const char* name, float base) {
    if (!m_haveValidClient || name == nullptr) {
        return;
    }
    if (FloatChannel* channel = FindFloatChannel(BaseNameHash(name))) {
        channel->m_baseFloat = base;
    }
}

cMatrix SimpleAnimPlayer::GetTransformAnimationBase() const {
    if (m_haveValidClient && m_haveTransformChannel) {
        return m_TransformChannel.m_baseTransform;
    }
    return TransformChannel().m_baseTransform;
}

u32 SimpleAnimPlayer::GetABGRAnimationBase() const {
    return m_haveValidClient && m_haveABGRChannel ? m_ABGRChannel.m_baseABGR : 0u;
}

float SimpleAnimPlayer::GetFloatAnimationBase(const char* name) const {
    if (!m_haveValidClient || name == nullptr) {
        return 0.0f;
    }
    const FloatChannel* channel = FindFloatChannel(BaseNameHash(name));
    return channel != nullptr ? channel->m_baseFloat : 0.0f;
}

u32 SimpleAnimPlayer::EvaluateABGR(const RGBAChannel& channel, float time) {
    u32 word = channel.m_baseABGR;
    animCurve* const curves[4] = {channel.m_RCurve, channel.m_GCurve, channel.m_BCurve, channel.m_ACurve};
    for (u32 i = 0; i < 4; ++i) {
        if (curves[i] == nullptr) {
            continue;
        }
        // The unsigned conversion keeps the low 8 bits, so values past 1.0 wrap; through 64 bits, with
        // values no integer holds taken as 0.
        const float scaled = 255.0f * curves[i]->Evaluate(time);
        // The cast truncates: 0.5 gives 127.5 and stores 127, while 1.5 gives 382 and wraps to
        // 126. The range test comes first because casting a float that does not fit the integer is
        // undefined; NaN fails the test too and becomes 0.
        const s64 whole = std::fabs(scaled) < 9.0e18f ? static_cast<s64>(scaled) : 0;
        const u32 shift = 8u * i;
        word = (word & ~(0xFFu << shift)) | ((static_cast<u32>(whole) & 0xFFu) << shift);
    }
    return word;
}

// Reads all six curves without a null test, so the channel must be fully bound, as
// AddTransformAnimation ensures.
cMatrix SimpleAnimPlayer::EvaluateTransform(const TransformChannel& channel, float time) {
    const float tx = channel.m_translateXCurve->Evaluate(time);
    const float ty = channel.m_translateYCurve->Evaluate(time);
    const float tz = channel.m_translateZCurve->Evaluate(time);
    const float rx = channel.m_rotateXCurve->Evaluate(time);
    const float ry = channel.m_rotateYCurve->Evaluate(time);
    const float rz = channel.m_rotateZCurve->Evaluate(time);
    cMatrix r;
    r.BuildIdentity();
    cMatrix turn;
    turn.BuildRotateX(rx);
    // The result is also an operand, so Mul must cope with its output aliasing an input.
    r.Mul(turn, r);
    turn.BuildRotateY(ry);
    r.Mul(turn, r);
    turn.BuildRotateZ(rz);
    r.Mul(turn, r);
    // Transposing a product reverses the order of its factors and inverts each turn. The
    // translation is written afterwards, so neither the turns nor the transposition affect it.
    r = r.Transpose3x3();
    r.wa = cVector(tx, ty, tz, 1.0f);
    return r;
}

bool SimpleAnimPlayer::Evaluate(float seconds) {
    // The duration is also 0 while no channel is bound, and when all bound keys lie at one single
    // time.
    if (!m_haveValidClient || m_animDuration == 0.0f) {
        return false;
    }
    m_lastEvaluateTime = seconds;
    // With a range starting at 0.5, a request for 1.0 samples the curves at 1.5. Nothing is
    // clamped: a time outside a curve's keys is left to that curve's own infinity behaviour.
    const float time = seconds + m_animStartTime;
    if (m_haveTransformChannel) {
        cMatrix r = EvaluateTransform(m_TransformChannel, time);
        // Combines with the base captured at binding, not with the matrix's present content, so
        // repeated evaluations do not accumulate.
        if (m_TransformChannel.m_animationType == APPEND) {
            r.Mul(r, m_TransformChannel.m_baseTransform);
        }
        *m_TransformChannel.m_myTransform = r;
    }
    if (m_haveABGRChannel) {
        *m_ABGRChannel.m_myABGR = EvaluateABGR(m_ABGRChannel, time);
    }
    for (u32 i = 0; i < m_FloatChannelCount; ++i) {
        FloatChannel& channel = m_FloatChannels[i];
        *channel.m_myFloat = channel.m_curve->Evaluate(time);
        // The curve value was assigned just above, so this adds the base once per call: base 2.0
        // and curve 0.5 give 2.5 however often it runs. If two channels drive the same float, the
        // later one wins.
        if (channel.m_animationType == APPEND) {
            *channel.m_myFloat += channel.m_baseFloat;
        }
    }
    return true;
}

bool SimpleAnimPlayer::Evaluate(cTime time) {
    // 1500 ticks become 0.5 s.
    return Evaluate(static_cast<float>(time.mTicks) * (1.0f / 3000.0f));
}

// Channels, time range and last evaluated time stay as they are, so Evaluate can carry on
// afterwards. Unlike Evaluate, this also writes when the duration is 0.
void SimpleAnimPlayer::ResetAnimation() {
    if (!m_haveValidClient) {
        return;
    }
    if (m_haveTransformChannel) {
        *m_TransformChannel.m_myTransform = m_TransformChannel.m_baseTransform;
    }
    if (m_haveABGRChannel) {
        *m_ABGRChannel.m_myABGR = m_ABGRChannel.m_baseABGR;
    }
    for (u32 i = 0; i < m_FloatChannelCount; ++i) {
        *m_FloatChannels[i].m_myFloat = m_FloatChannels[i].m_baseFloat;
    }
}
