#pragma once
// The engine's rigid body: nine four-word slots whose first three words are vectors and whose fourth
// words carry the scalars (id, list links, tag, inverse mass, state), followed by a small tail. The list
// links are pool slot indices; the owning simulation and the inertia are ordinary tail members.
#include <bit>
#include <cstddef>

#include "kv/core/resource/ResourceDescriptor.h"
#include "kv/math/fpu/Math.h"
#include "platform/types.h"

namespace kv::physics {

using math::fpu::Matrix33;
using math::fpu::Matrix44Affine;
using math::fpu::Quaternion;
using math::fpu::Vector3;

class Simulation;

enum BodyState : u32 {
    FREE_BODY = 0,
    STATIC_BODY = 1,
    FROZEN_BODY = 2,
    ACTIVE_BODY = 4,
    SPY_BODY = 8,
    KEYFRAMED_BODY = 16,
    STATE_FILTER = 23,
    BS_FORCE_ENUM_SIZE = 0x7FFFFFFF,
};

// An absent list link.
constexpr u32 kNoBody = 0xFFFFFFFFu;

namespace detail {

struct alignas(16) Vector3AndScalarUnion {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    u32 mU = 0;  // the fourth word, read as a float, unsigned or signed as the field says

    void SetVector3(const Vector3& v) {
        x = v.x;
        y = v.y;
        z = v.z;
    }
    void SetVector3Fpu(const Vector3& v) { SetVector3(v); }
    Vector3 GetVector3() const { return {x, y, z}; }
    Vector3 GetVector3Fpu() const { return GetVector3(); }
    void SetScalarFloat(float f) { mU = std::bit_cast<u32>(f); }
    float GetScalarFloat() const { return std::bit_cast<float>(mU); }
    s32 GetScalarInt() const { return std::bit_cast<s32>(mU); }
};

struct Vector3Union {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    void SetVector3(const Vector3& v) {
        x = v.x;
        y = v.y;
        z = v.z;
    }
    Vector3 GetVector3() const { return {x, y, z}; }
};

struct alignas(16) QuaternionUnion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    void SetQuaternion(const Quaternion& q) {
        x = q.x;
        y = q.y;
        z = q.z;
        w = q.w;
    }
    Quaternion GetQuaternion() const { return {x, y, z, w}; }
};

}  // namespace detail

// Mass properties shared by every body made from one part definition.
struct Inertia {
    detail::Vector3Union mInvTens;  // inverse principal moments, body frame
    float mInvMass = 1.0f;
    float mSpherical = 1.0f;
    float mMaxVelocity = 3.4028235e38f;
    float mMaxOmega = 3.4028235e38f;
    float mLinearDrag = 0.0f;
    float mAngularDrag = 0.0f;
};

struct Material {
    float GetStaticFriction() const { return m_mus; }
    float GetDynamicFriction() const { return m_mud; }
    float GetRestitution() const { return m_res; }
    void SetFriction(float staticFriction, float dynamicFriction) {
        m_mus = staticFriction;
        m_mud = dynamicFriction;
    }

    float m_mus = 0.5f;
    float m_mud = 0.3f;
    float m_res = 0.4f;
};

// Two surfaces in contact: the grippier friction of each kind and the softer bounce.
inline Material CombineMaterials(const Material& a, const Material& b) {
    Material m;
    m.m_mus = a.m_mus > b.m_mus ? a.m_mus : b.m_mus;
    m.m_mud = a.m_mud > b.m_mud ? a.m_mud : b.m_mud;
    m.m_res = a.m_res < b.m_res ? a.m_res : b.m_res;
    return m;
}

class alignas(16) RigidBody {
public:
    static ResourceDescriptor GetResourceDescriptor() { return {sizeof(RigidBody), 16}; }

    // Pose from a matrix: axes and position copied (fourth words kept), orientation derived, and the
    // world inverse inertia refreshed when the body has an Inertia.
    void SetTransform(const Matrix44Affine& m) {
        mRightAndSimulation.SetVector3(m.xAxis);
        mUpAndInertia.SetVector3(m.yAxis);
        mAtAndTag.SetVector3(m.zAxis);
        mPositionAndId.SetVector3(m.wAxis);
        mQuat.SetQuaternion(math::fpu::QuaternionFromMatrix44Affine(m, 0.0f));
        if (mInertia != nullptr) {
            InertiaUpdate(m.xAxis, m.yAxis, m.zAxis);
        }
    }
    void SetTransform(const Quaternion& q, const Vector3& position) {
        const Matrix44Affine m = math::fpu::Matrix44AffineFromQuatPos(q, position);
        mQuat.SetQuaternion(q);
        mPositionAndId.SetVector3(position);
        mRightAndSimulation.SetVector3(m.xAxis);
        mUpAndInertia.SetVector3(m.yAxis);
        mAtAndTag.SetVector3(m.zAxis);
        if (mInertia != nullptr) {
            InertiaUpdate(m.xAxis, m.yAxis, m.zAxis);
        }
    }
    void SetPosition(const Vector3& p) { mPositionAndId.SetVector3(p); }
    Matrix44Affine GetTransform() const {
        return {mRightAndSimulation.GetVector3(), mUpAndInertia.GetVector3(), mAtAndTag.GetVector3(),
                mPositionAndId.GetVector3()};
    }

    // W = d.x r rT + d.y u uT + d.z a aT, packed as (xx, xy, xz) and (zz, yy, yz).
    void InertiaUpdate(const Vector3& r, const Vector3& u, const Vector3& a) {
        const Vector3 d = mInertia->mInvTens.GetVector3();
        auto w = [&](u32 i, u32 j) { return d.x * r[i] * r[j] + d.y * u[i] * u[j] + d.z * a[i] * a[j]; };
        mIfullAndInverseMass.SetVector3({w(0, 0), w(0, 1), w(0, 2)});
        mIspltAndBodyState.SetVector3({w(2, 2), w(1, 1), w(1, 2)});
        mIfullAndInverseMass.SetScalarFloat(mInertia->mInvMass);
    }
    void InertiaUpdate() {
        InertiaUpdate(mRightAndSimulation.GetVector3(), mUpAndInertia.GetVector3(), mAtAndTag.GetVector3());
    }

    Matrix33 GetWorldSpaceInverseInertia() const {
        const detail::Vector3AndScalarUnion& f = mIfullAndInverseMass;
        const detail::Vector3AndScalarUnion& s = mIspltAndBodyState;
        return {{f.x, f.y, f.z}, {f.y, s.y, s.z}, {f.z, s.z, s.x}};
    }

    // Velocity of the body's material at a world point.
    Vector3 GetLocalVelocity(const Vector3& point) const {
        return GetLinearVelocity() + math::fpu::Cross(GetAngularVelocity(), point - GetPosition());
    }

    // Makes the body dynamic with the given Inertia; gravity from the owning simulation.
    void SetDynamic(const Matrix44Affine& m, Inertia* inertia);
    // Unlinks the body from its list and links it at the tail of the list `anchor` heads.
    void Move(RigidBody* anchor);

    Vector3 GetPosition() const { return mPositionAndId.GetVector3(); }
    Vector3 GetLinearVelocity() const { return mVelocityAndRightBody.GetVector3(); }
    Vector3 GetAngularVelocity() const { return mAngularVelocityAndLeftBody.GetVector3(); }
    void SetLinearVelocity(const Vector3& v) { mVelocityAndRightBody.SetVector3(v); }
    void SetAngularVelocity(const Vector3& v) { mAngularVelocityAndLeftBody.SetVector3(v); }
    u32 GetId() const { return mPositionAndId.mU; }
    u32 GetTag() const { return mAtAndTag.mU; }
    void SetTag(u32 tag) { mAtAndTag.mU = tag; }
    float GetInverseMass() const { return mIfullAndInverseMass.GetScalarFloat(); }
    u32 GetStateWord() const { return mIspltAndBodyState.mU; }
    BodyState GetState() const { return static_cast<BodyState>(mIspltAndBodyState.mU & STATE_FILTER); }
    void SetStateWord(u32 word) { mIspltAndBodyState.mU = word; }
    // Pool slot indices of the neighbours in the circular list that holds the body.
    u32 GetNextIndex() const { return mVelocityAndRightBody.mU; }
    u32 GetPrevIndex() const { return mAngularVelocityAndLeftBody.mU; }
    Simulation* GetSimulation() const { return mSimulation; }
    Inertia* GetInertia() const { return mInertia; }

    detail::QuaternionUnion mQuat;
    detail::Vector3AndScalarUnion mPositionAndId;               // w: index in the pool of usable bodies
    detail::Vector3AndScalarUnion mVelocityAndRightBody;        // w: slot of the next body in the list
    detail::Vector3AndScalarUnion mAngularVelocityAndLeftBody;  // w: slot of the previous body
    detail::Vector3AndScalarUnion mRightAndSimulation;
    detail::Vector3AndScalarUnion mUpAndInertia;
    detail::Vector3AndScalarUnion mAtAndTag;                    // w: the user's tag
    detail::Vector3AndScalarUnion mIfullAndInverseMass;        // w: inverse mass (float)
    detail::Vector3AndScalarUnion mIspltAndBodyState;          // w: BodyState word
    detail::Vector3Union mForce;   // acceleration for the next step
    detail::Vector3Union mTorque;  // angular acceleration for the next step
    float mKineticEnergy = 0.0f;
    u32 mCooldown = 0;
    Inertia* mInertia = nullptr;        // null for static and keyframed bodies
    Simulation* mSimulation = nullptr;  // owner, for the life of the pool
};

static_assert(alignof(RigidBody) == 16);
static_assert(offsetof(RigidBody, mForce) == 9 * 16, "the nine vector slots come first");

}  // namespace kv::physics
