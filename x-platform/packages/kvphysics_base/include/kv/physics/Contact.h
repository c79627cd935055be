#pragma once
// One contact between two bodies as the solver reads it. The inverse inertias are packed as the body
// packs its own: (xx, xy, xz) and (zz, yy, yz).
#include <cfloat>

#include "kv/physics/RigidBody.h"

namespace kv::physics {

struct Contact {
    void SetBodyA(RigidBody* body) { mBodyA = body; }
    void SetBodyB(RigidBody* body) { mBodyB = body; }
    void SetPositionOnA(const Vector3& p) { mPositionOnA = p; }
    void SetPositionOnB(const Vector3& p) { mPositionOnB = p; }
    void SetNormal(const Vector3& n) { mNormal = n; }
    void SetVelocity(const Vector3& v) { mVelocity = v; }
    void SetInverseMassBodyA(float m) { mBodyAInvm = m; }
    void SetInverseMassBodyB(float m) { mBodyBInvm = m; }
    void SetInverseInertiaBodyA(const Matrix33& m) { Pack(m, mBodyAIfull, mBodyAIsplt); }
    void SetInverseInertiaBodyB(const Matrix33& m) { Pack(m, mBodyBIfull, mBodyBIsplt); }
    void SetFriction(float staticFriction, float dynamicFriction) {
        mMus = staticFriction;
        mMud = dynamicFriction;
    }

    // Scales each body's mass and inertia for this contact only; a body with no inverse mass (static
    // or keyframed) keeps its zeros whatever is asked.
    void SetContactInverseMasses(float inverseMassA, float inverseMassB) {
        Rescale(inverseMassA, mBodyAInvm, mBodyAIfull, mBodyAIsplt);
        Rescale(inverseMassB, mBodyBInvm, mBodyBIfull, mBodyBIsplt);
    }

    // Kept scalar: GCC's straight-line vectoriser reads a point's y and z as one 8-byte load across the
    // narrower stores that wrote the point just before, which the processor cannot forward, and each
    // contact then waits for those stores to reach the cache (about a tenth of the step).
    [[gnu::optimize("no-tree-slp-vectorize")]] void GenerateFromCollision(RigidBody* bodyA, RigidBody* bodyB, const Vector3& positionOnA, const Vector3& positionOnB,
                               const Vector3& normal, float staticFriction, float dynamicFriction, float restitution,
                               u32 tag, u32 tagA, u32 tagB) {
        SetPoints(bodyA, bodyB, positionOnA, positionOnB, normal);
        mBodyAInvm = bodyA->GetInverseMass();
        SetInverseInertiaBodyA(bodyA->GetWorldSpaceInverseInertia());
        mBodyBInvm = bodyB->GetInverseMass();
        SetInverseInertiaBodyB(bodyB->GetWorldSpaceInverseInertia());
        mMus = staticFriction;
        mMud = dynamicFriction;
        mRes = restitution;
        mTag = tag;
        mTagA = tagA;
        mTagB = tagB;
    }

    // What a contact of two bodies takes from the bodies, their materials and their pair's ratio alone:
    // every contact of the pair shares it, so a pair's points work it out once.
    struct PairTerms {
        RigidBody* bodyA;
        RigidBody* bodyB;
        Vector3 fullA, splitA, fullB, splitB;
        float invmA, invmB;
        float mus, mud, res;
    };

    // GenerateBiased's body and material terms: A's inverse mass and inertia scaled to ratio times its
    // own, B's as they are, both frictions times inverseRatio. A scale known to be exactly 1 (B's own
    // mass, a ratio of 1) is taken without dividing.
    static PairTerms BiasedTerms(RigidBody* bodyA, RigidBody* bodyB, float staticFriction, float dynamicFriction,
                                 float restitution, float ratio, float inverseRatio) {
        PairTerms t;
        t.bodyA = bodyA;
        t.bodyB = bodyB;
        const float massA = bodyA->GetInverseMass();
        Pack(bodyA->GetWorldSpaceInverseInertia(), t.fullA, t.splitA);
        if (massA > 0.0f) {
            const float wanted = ratio * massA;
            const float s = ratio == 1.0f && massA <= FLT_MAX ? 1.0f : wanted / massA;
            t.fullA *= s;
            t.splitA *= s;
            t.invmA = wanted;
        } else {
            t.invmA = massA;
        }
        const float massB = bodyB->GetInverseMass();
        Pack(bodyB->GetWorldSpaceInverseInertia(), t.fullB, t.splitB);
        if (massB > 0.0f && !(massB <= FLT_MAX)) {
            const float s = massB / massB;  // an infinite mass makes the inertia NaN, as the rescale does
            t.fullB *= s;
            t.splitB *= s;
        }
        t.invmB = massB;
        t.mus = staticFriction * inverseRatio;
        t.mud = dynamicFriction * inverseRatio;
        t.res = restitution;
        return t;
    }

    // One point pair of the terms' bodies. Kept scalar, as GenerateFromCollision.
    [[gnu::optimize("no-tree-slp-vectorize")]] void GenerateFromTerms(const PairTerms& t, const Vector3& positionOnA,
                                                                    const Vector3& positionOnB, const Vector3& normal,
                                                                    u32 tag) {
        SetPoints(t.bodyA, t.bodyB, positionOnA, positionOnB, normal);
        mBodyAInvm = t.invmA;
        mBodyAIfull = t.fullA;
        mBodyAIsplt = t.splitA;
        mBodyBInvm = t.invmB;
        mBodyBIfull = t.fullB;
        mBodyBIsplt = t.splitB;
        mMus = t.mus;
        mMud = t.mud;
        mRes = t.res;
        mTag = tag;
        mTagA = 0;
        mTagB = 0;
    }

    // GenerateFromCollision, then SetContactInverseMasses(ratio * A's inverse mass, B's inverse mass) and
    // SetFriction(static * inverseRatio, dynamic * inverseRatio), to the same bits, each field written
    // once: the inertias read back just after their stores cannot be forwarded, a stall on every
    // contact.
    void GenerateBiased(RigidBody* bodyA, RigidBody* bodyB, const Vector3& positionOnA, const Vector3& positionOnB,
                        const Vector3& normal, float staticFriction, float dynamicFriction, float restitution, u32 tag,
                        float ratio, float inverseRatio) {
        GenerateFromTerms(BiasedTerms(bodyA, bodyB, staticFriction, dynamicFriction, restitution, ratio, inverseRatio),
                          positionOnA, positionOnB, normal, tag);
    }

    Vector3 mPositionOnA;
    Vector3 mPositionOnB;
    Vector3 mNormal;
    Vector3 mVelocity;  // of B at its point minus of A at its point
    RigidBody* mBodyA = nullptr;
    RigidBody* mBodyB = nullptr;
    float mRes = 0.0f;
    float mMus = 0.0f;
    float mMud = 0.0f;
    u32 mTag = 0;  // contact-cache entry, 0xFFFF when the cache was full
    u32 mTagA = 0;
    u32 mTagB = 0;
    Vector3 mBodyAIfull;
    Vector3 mBodyAIsplt;
    Vector3 mBodyBIfull;
    Vector3 mBodyBIsplt;
    float mBodyAInvm = 0.0f;
    float mBodyBInvm = 0.0f;

private:
    // The pair, its two points, the normal and the points' relative velocity, as both fills begin.
    [[gnu::always_inline, gnu::optimize("no-tree-slp-vectorize")]] void SetPoints(RigidBody* bodyA, RigidBody* bodyB,
                                                                                   const Vector3& positionOnA,
                                                                                   const Vector3& positionOnB,
                                                                                   const Vector3& normal) {
        mBodyA = bodyA;
        mBodyB = bodyB;
        mPositionOnA = positionOnA;
        mPositionOnB = positionOnB;
        mNormal = normal;
        mVelocity = bodyB->GetLocalVelocity(positionOnB) - bodyA->GetLocalVelocity(positionOnA);
    }

    static void Pack(const Matrix33& m, Vector3& full, Vector3& split) {
        full = {m[0][0], m[0][1], m[0][2]};
        split = {m[2][2], m[1][1], m[1][2]};
    }
    static void Rescale(float wanted, float& inverseMass, Vector3& full, Vector3& split) {
        if (inverseMass > 0.0f) {
            const float s = wanted / inverseMass;
            full *= s;
            split *= s;
            inverseMass = wanted;
        }
    }
};

}  // namespace kv::physics
