#include "presentation/AnimManager/animation/SimpleAnimPlayer.h"

#include "Common/ELFHASH.h"

animCurve* SimpleAnimPlayer::TransformChannel::Curve(u32 index) const {
    animCurve* const curves[6] = {m_translateXCurve, m_translateYCurve, m_translateZCurve,
                                  m_rotateXCurve,    m_rotateYCurve,    m_rotateZCurve};
    return index < 6 ? curves[index] : nullptr;
}

void SimpleAnimPlayer::Reset() {
    m_myAssetClient = nullptr;
    m_haveValidClient = false;
    m_haveTransformChannel = false;
    m_TransformChannel = TransformChannel();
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
    Reset();
    m_myAssetClient = client;
    m_haveValidClient = true;
    return true;
}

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

bool SimpleAnimPlayer::AddFloatAnimation(const char* name, float* value, EChannelAnimationType type) {
    if (!m_haveValidClient || value == nullptr || name == nullptr || m_FloatChannelCount >= kMaxFloatChannels) {
        return false;
    }
    const u32 hash = ELFHASH::BuildHash(name);
    animCurve* curve = m_myAssetClient->FindCurve(hash);
    if (curve == nullptr) {
        return false;
    }
    m_FloatChannels[m_FloatChannelCount++] = {hash, curve, value, *value, type};
    Widen(curve);
    return true;
}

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
    r.Mul(turn, r);
    turn.BuildRotateY(ry);
    r.Mul(turn, r);
    turn.BuildRotateZ(rz);
    r.Mul(turn, r);
    r = r.Transpose3x3();
    r.wa = cVector(tx, ty, tz, 1.0f);
    return r;
}

bool SimpleAnimPlayer::Evaluate(float seconds) {
    if (!m_haveValidClient || m_animDuration == 0.0f) {
        return false;
    }
    m_lastEvaluateTime = seconds;
    const float time = seconds + m_animStartTime;
    if (m_haveTransformChannel) {
        cMatrix r = EvaluateTransform(m_TransformChannel, time);
        if (m_TransformChannel.m_animationType == APPEND) {
            r.Mul(r, m_TransformChannel.m_baseTransform);
        }
        *m_TransformChannel.m_myTransform = r;
    }
    for (u32 i = 0; i < m_FloatChannelCount; ++i) {
        FloatChannel& channel = m_FloatChannels[i];
        *channel.m_myFloat = channel.m_curve->Evaluate(time);
        if (channel.m_animationType == APPEND) {
            *channel.m_myFloat += channel.m_baseFloat;
        }
    }
    return true;
}

void SimpleAnimPlayer::ResetAnimation() {
    if (!m_haveValidClient) {
        return;
    }
    if (m_haveTransformChannel) {
        *m_TransformChannel.m_myTransform = m_TransformChannel.m_baseTransform;
    }
    for (u32 i = 0; i < m_FloatChannelCount; ++i) {
        *m_FloatChannels[i].m_myFloat = m_FloatChannels[i].m_baseFloat;
    }
}
