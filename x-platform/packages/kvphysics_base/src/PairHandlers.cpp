/*
 * Turns lists of part pairs into contacts. Each ProcessPairs walks m_pairList, skips pairs whose
 * volumes it cannot handle, gets a padding distance from the bodies' motion and computes contact
 * points within it. The primitive and mapped-array handlers queue points with AddContact in a
 * scratch pad, which AddAllContacts empties into m_contactCreator; the capsule handler reports
 * through BeginContact, AddPoint and EndContact. For queued contacts, SetScratchPad has to come
 * before ProcessPairs, and AddAllContacts after it to deliver what is still in the buffer.
 */
#include "kv/collision/PairHandlers.h"

#include <algorithm>
#include <cmath>

#include "kv/collision/Aggregate.h"
#include "kv/collision/PrimitivePairIntersect.h"
#include "kv/physics/Assembly.h"
#include "kv/physics/RigidBody.h"

// While this is false, ComputePadding ignores the character flags and pads characters by their
// motion like other parts.
bool KVPHYSICS_USEFIXEDCHARACTERPADDING = false;
float CollisionPaddingCalculator::s_PaddingModifier = 1.0f;

namespace {

using kv::collision::Vector3;

// Never less than the vector's length, so it serves as a cheap upper bound: (3, 4, 0) gives 7
// where the length is 5.
float SumAbs(const Vector3& v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }

// What the body can move in one step: linear and angular reach (0 for a body that does not move).
struct MotionTerms {
    float linear = 0.0f;
    float angular = 0.0f;
};

// Both terms stay zero unless the body is active, has inertia and its volume yields a box, so such
// a body adds nothing to the padding.
MotionTerms Motion(const kv::physics::RigidBody* body, const kv::collision::Volume* volume, float dt) {
    MotionTerms terms;
    kv::collision::AABBox box;
    if (body == nullptr || (body->GetStateWord() & 0x17u) != kv::physics::ACTIVE_BODY || body->GetInertia() == nullptr ||
        volume == nullptr || volume->GetBBox(nullptr, 0, box) == 0) {
        return terms;
    }
    const kv::physics::Inertia& inertia = *body->GetInertia();
    // Force is added to velocity as an acceleration over the step, and the result is capped by the
    // body's own speed limit.
    terms.linear = std::min(SumAbs((body->GetLinearVelocity() + body->mForce.GetVector3() * dt) * dt), dt * inertia.mMaxVelocity);
    const float angle =
        std::min(std::min(SumAbs((body->GetAngularVelocity() + body->mTorque.GetVector3() * dt) * dt), dt * inertia.mMaxOmega),
                 1.0f);
    // Angle times half the summed box sides bounds how far a surface point swings. A 2 x 2 x 2 box
    // turning 0.1 radians gives 0.1 * 6 * 0.5 = 0.3. The angle was capped at one radian above.
    terms.angular = angle * SumAbs(box.m_max - box.m_min) * 0.5f;
    return terms;
}

}  // namespace

// Linear and angular motion are each summed over both bodies and the larger sum wins, with
// m_minPadding as the floor. Linear 0.1 and 0.05 with angular 0.02 and 0.03 give 0.15 before the
// modifier.
float CollisionPaddingCalculator::ComputePadding(const kv::physics::RigidBody* bodyA, const kv::physics::RigidBody* bodyB,
                                                 const kv::collision::Volume* volumeA,
                                                 const kv::collision::Volume* volumeB, u32 flagsA, u32 flagsB) const {
    const float dt = kv::physics::gDefaultSimulationTimeStep;
    const MotionTerms a = Motion(bodyA, volumeA, dt), b = Motion(bodyB, volumeB, dt);
    const bool characterA = (flagsA & 1u) != 0, characterB = (flagsB & 1u) != 0;
    if (KVPHYSICS_USEFIXEDCHARACTERPADDING && (characterA || characterB)) {
        if (characterA && characterB) {
            // Two characters get a constant: neither their motion nor s_PaddingModifier enters.
            return 2.0f * m_characterPadding;
        }
        // Only the other body's motion counts here; the character's own is covered by
        // m_characterPadding.
        const MotionTerms& other = characterA ? b : a;
        return s_PaddingModifier * (m_characterPadding + std::max(std::max(other.linear, other.angular), m_minPadding));
    }
    return s_PaddingModifier * std::max(std::max(a.linear + b.linear, a.angular + b.angular), m_minPadding);
}

namespace kv::collision {

namespace {

using physics::Matrix44Affine;
using physics::Pair;
using physics::Part;

// The members of a mapped array, or none for any other aggregate.
const MappedArray* MappedArrayOf(const Volume& volume) {
    if (volume.GetType() != VOLUMETYPEAGGREGATE || volume.aggregateData.agg == nullptr) {
        return nullptr;
    }
    // The type check is what makes the downcast below valid, so a new kind may be added only if it
    // derives from MappedArray.
    const ObjectType type = volume.aggregateData.agg->m_vTable->m_type;
    return type == KVCOBJECTTYPE_SIMPLEMAPPEDARRAY || type == KVCOBJECTTYPE_KDTREEMAPPEDARRAY
               ? static_cast<const MappedArray*>(volume.aggregateData.agg)
               : nullptr;
}

// The closest points of two axis segments c + s * u (s in [-h, h], u unit): the parameters.
void ClosestAxisPoints(const Vector3& cA, const Vector3& uA, float hA, const Vector3& cB, const Vector3& uB, float hB,
                       float& s, float& t) {
    const Vector3 r = cA - cB;
    const float b = math::fpu::Dot(uA, uB), c = math::fpu::Dot(uA, r), f = math::fpu::Dot(uB, r);
    // For unit axes this is the squared sine of the angle between them. Near zero the division
    // would blow up, so s falls back to A's centre.
    const float denom = 1.0f - b * b;
    s = denom > 1e-7f ? std::clamp((b * f - c) / denom, -hA, hA) : 0.0f;
    t = b * s + f;
    // Clamping t moves the point on B, so the best s has to be worked out again for it. With t
    // already in range the first s stands.
    if (t < -hB || t > hB) {
        t = std::clamp(t, -hB, hB);
        s = std::clamp(b * t - c, -hA, hA);
    }
}

// A member without an instance of its own (an aggregate) is marked unused and tested against nothing.
void MakeInstance(const Volume& volume, const Matrix44Affine& transform, GPInstance& out) {
    if (volume.CreateGPInstance(out, &transform) == 0) {
        // The slot is kept, not dropped, so an instance's position in its block still matches the
        // member's index.
        out.mVolumeType = GPInstance::UNUSED;
    }
}

}  // namespace

// [SECTION] Base

u8* PairHandler::TakeContacts(u8* pad, u32 bytes) {
    m_contacts = reinterpret_cast<ScratchContact*>(pad);
    m_maxContacts = bytes / static_cast<u32>(sizeof(ScratchContact));
    m_numContacts = 0;
    return pad + m_maxContacts * sizeof(ScratchContact);
}

void PairHandler::SetScratchPad(void* address, u32 size) {
    TakeContacts(static_cast<u8*>(address), static_cast<u32>(static_cast<float>(size) * 1.0f));
    if (address == nullptr || m_maxContacts == 0) {
        InvalidateScratchPad();
    }
}

// Queued contacts are discarded, not delivered. With m_maxContacts at zero, AddContact drops
// whatever it is given.
void PairHandler::InvalidateScratchPad() {
    m_contacts = nullptr;
    m_maxContacts = 0;
    m_numContacts = 0;
}

// The pairs are dereferenced only now, so the pair list must outlive the queue. Without a creator
// the queue is still emptied.
void PairHandler::AddAllContacts() {
    for (u32 i = 0; i < m_numContacts && m_contactCreator != nullptr; ++i) {
        const ScratchContact& c = m_contacts[i];
        m_contactCreator->CreateContact(c.m_normal, c.m_point1, c.m_point2, *c.m_pair, c.m_volumeTagA, c.m_volumeTagB);
    }
    m_numContacts = 0;
}

void PairHandler::AddContact(const Vector3& normal, const Vector3& point1, const Vector3& point2, const Pair* pair,
                             u32 volumeTagA, u32 volumeTagB) {
    if (m_maxContacts == 0) {
        return;
    }
    // A full buffer is delivered first and then reused from slot 0. With room for four, the fifth
    // contact sends four and becomes the first of the next batch.
    if (m_numContacts == m_maxContacts) {
        AddAllContacts();
    }
    m_contacts[m_numContacts++] = {normal, point1, point2, pair, volumeTagA, volumeTagB};
}

float PairHandler::PairPadding(const Pair& pair) const {
    if (m_paddingCalculator == nullptr) {
        return 0.0f;
    }
    const Part& a = *pair.m_partA;
    const Part& b = *pair.m_partB;
    return m_paddingCalculator->ComputePadding(a.m_body, b.m_body, a.m_volume, b.m_volume, a.m_userFlags, b.m_userFlags);
}

// [SECTION] Primitive pairs

void PrimitivePairHandler::ProcessPairs() {
    if (!Ready()) {
        return;
    }
    for (u32 k = 0; k < m_pairList->m_numPairs; ++k) {
        const Pair& pair = m_pairList->m_pairs[k];
        const Volume* volumeA = pair.m_partA->m_volume;
        const Volume* volumeB = pair.m_partB->m_volume;
        if (volumeA == nullptr || volumeB == nullptr) {
            continue;
        }
        const Matrix44Affine ta = pair.m_partA->GetTransform(), tb = pair.m_partB->GetTransform();
        GPInstance a, b;
        // Instances are built with the parts' transforms, so the contact points need no further
        // mapping. A volume that cannot make one, such as an aggregate, drops the pair.
        if (volumeA->CreateGPInstance(a, &ta) == 0 || volumeB->CreateGPInstance(b, &tb) == 0) {
            continue;
        }
        const float padding = PairPadding(pair);
        GPInstance::ContactPoints points;
        if (ComputeContactPoints(a, b, padding, points, -1.0f, 0.0f) == 0) {
            continue;
        }
        // The computed normal is reversed for this handler, while the mapped-array handler passes
        // it on unchanged.
        const Vector3 n = -points.normal;
        // No more than 16 point pairs are read, whatever numPoints says.
        for (u32 i = 0; i < points.numPoints && i < 16; ++i) {
            AddContact(n, points.pointPairs[i].p1, points.pointPairs[i].p2, &pair, volumeA->surfaceID, volumeB->surfaceID);
        }
    }
}

// [SECTION] Primitive against a mapped array

void PrimSMAPairHandler::SetScratchPad(void* address, u32 size) {
    // One half of the pad holds contacts, the other instances. The instances start right after the
    // last whole contact, which may be short of the half mark, while their count is taken from the
    // half size.
    const u32 half = static_cast<u32>(static_cast<float>(size) * 0.5f);
    u8* instances = TakeContacts(static_cast<u8*>(address), half);
    m_gpInstanceBuffer = reinterpret_cast<GPInstance*>(instances);
    m_maxGPInstances = half / static_cast<u32>(sizeof(GPInstance));
    // One of A and one of B at least: batches go down to that.
    if (address == nullptr || m_maxContacts == 0 || m_maxGPInstances < 2) {
        InvalidateScratchPad();
    }
}

void PrimSMAPairHandler::InvalidateScratchPad() {
    PairHandler::InvalidateScratchPad();
    m_gpInstanceBuffer = nullptr;
    m_maxGPInstances = 0;
}

// B has to be a mapped array; A may be one too, or a single primitive treated as an array of one.
// The instance buffer is shared between blocks of A and B, so arrays larger than the buffer are
// worked through in pieces.
void PrimSMAPairHandler::ProcessPairs() {
    if (!Ready() || m_maxGPInstances < 2) {
        return;
    }
    for (u32 k = 0; k < m_pairList->m_numPairs; ++k) {
        const Pair& pair = m_pairList->m_pairs[k];
        const Volume* volumeA = pair.m_partA->m_volume;
        const Volume* volumeB = pair.m_partB->m_volume;
        const MappedArray* arrayB = volumeB != nullptr ? MappedArrayOf(*volumeB) : nullptr;
        if (volumeA == nullptr || arrayB == nullptr) {
            continue;
        }
        const Matrix44Affine ta = pair.m_partA->GetTransform(), tb = pair.m_partB->GetTransform();
        const float padding = PairPadding(pair);
        const MappedArray* arrayA = volumeA->GetType() == VOLUMETYPEAGGREGATE ? MappedArrayOf(*volumeA) : nullptr;
        // An aggregate that is not a mapped array has no member list to walk here.
        if (volumeA->GetType() == VOLUMETYPEAGGREGATE && arrayA == nullptr) {
            continue;
        }
        // Members are addressed with 16-bit indices.
        const u32 countA = arrayA != nullptr ? std::min<u32>(arrayA->m_numVolumes, 0x10000u) : 1u;
        const u32 countB = std::min<u32>(arrayB->m_numVolumes, 0x10000u);
        auto memberA = [&](u32 i) -> const Volume& { return arrayA != nullptr ? arrayA->m_volumes[i] : *volumeA; };
        // A's instances in blocks at the front, B's in blocks after them; with B whole beside a block
        // of A, B is made once. Either way every (A, B) pair is tested in A-major order.
        const u32 blockA = countB < m_maxGPInstances ? std::min(countA, m_maxGPInstances - countB) : 1u;
        const u32 blockB = m_maxGPInstances - blockA;
        GPInstance* instancesA = m_gpInstanceBuffer;
        GPInstance* instancesB = m_gpInstanceBuffer + blockA;
        // Reset for each pair, since the buffer still holds the previous pair's instances.
        bool bMade = false;
        for (u32 firstA = 0; firstA < countA; firstA += blockA) {
            const u32 endA = std::min(countA, firstA + blockA);
            for (u32 i = firstA; i < endA; ++i) {
                MakeInstance(memberA(i), ta, instancesA[i - firstA]);
            }
            for (u32 firstB = 0; firstB < countB; firstB += blockB) {
                const u32 endB = std::min(countB, firstB + blockB);
                // When B does not fit in one block, each block overwrites the last, so it must be
                // made again for the next block of A.
                if (!bMade || countB > blockB) {
                    for (u32 j = firstB; j < endB; ++j) {
                        MakeInstance(arrayB->m_volumes[j], tb, instancesB[j - firstB]);
                    }
                    bMade = true;
                }
                for (u32 i = firstA; i < endA; ++i) {
                    const GPInstance& a = instancesA[i - firstA];
                    // Slots marked by MakeInstance hold no usable shape and must not reach
                    // ComputeContactPoints.
                    if (a.mVolumeType == GPInstance::UNUSED) {
                        continue;
                    }
                    for (u32 j = firstB; j < endB; ++j) {
                        const GPInstance& b = instancesB[j - firstB];
                        if (b.mVolumeType == GPInstance::UNUSED) {
                            continue;
                        }
                        GPInstance::ContactPoints points;
                        if (ComputeContactPoints(a, b, padding, points, -1.0f, 0.0f) == 0) {
                            continue;
                        }
                        for (u32 p = 0; p < points.numPoints && p < 16; ++p) {
                            // The tags come from the instances, not from the volumes' surfaceID as
                            // in the primitive handler.
                            AddContact(points.normal, points.pointPairs[p].p1, points.pointPairs[p].p2, &pair,
                                       static_cast<u32>(a.mVolumeTag), static_cast<u32>(b.mVolumeTag));
                        }
                    }
                }
            }
        }
    }
}

// [SECTION] Capsule against capsule

void CapCapPairHandler::ProcessPairs() {
    if (!Ready()) {
        return;
    }
    for (u32 k = 0; k < m_pairList->m_numPairs; ++k) {
        const Pair& pair = m_pairList->m_pairs[k];
        m_currentPair = &pair;
        const Volume* volumeA = pair.m_partA->m_volume;
        const Volume* volumeB = pair.m_partB->m_volume;
        if (volumeA == nullptr || volumeB == nullptr || volumeA->GetType() != VOLUMETYPECAPSULE ||
            volumeB->GetType() != VOLUMETYPECAPSULE) {
            continue;
        }
        const Matrix44Affine ta = pair.m_partA->GetTransform(), tb = pair.m_partB->GetTransform();
        const float padding = PairPadding(pair);
        const Matrix44Affine frameA = volumeA->WorldTransform(&ta), frameB = volumeB->WorldTransform(&tb);
        const Vector3 cA = frameA.wAxis, cB = frameB.wAxis, uA = frameA.zAxis;
        Vector3 uB = frameB.zAxis;
        const float hA = volumeA->capsuleData.hh, hB = volumeB->capsuleData.hh;
        const float rA = volumeA->radius, rB = volumeB->radius;
        // Axis points this far apart have surfaces exactly the padding apart. Radii of 0.5 each
        // and padding 0.1 give 1.1, so points 1.05 apart still count, with a gap of 0.05.
        const float limit = padding + rA + rB;
        Vector3 qA[2], qB[2];
        u32 pairs = 1;
        const float dot = math::fpu::Dot(uA, uB);
        // True for axes within about 1.8 degrees of parallel, in either direction.
        if (dot * dot > 0.999f) {
            if (dot < 0.0f) {
                // Both axes must run the same way, because the overlap and across measure B along
                // A's direction.
                uB = -uB;
            }
            const float s = math::fpu::Dot(cB - cA, uA);
            // The stretch of A's axis that B's axis covers, with s as B's centre along A. For hA =
            // 2, hB = 1 and s = 2 it runs from 1 to 2; low above high means the capsules lie end
            // to end.
            const float low = std::max(-hA, s - hB), high = std::min(hA, s + hB);
            // B's axis point across from A's point at parameter x along A.
            auto across = [&](float x) { return cB + uB * std::clamp(x - s, -hB, hB); };
            if (low <= high) {
                qA[0] = cA + uA * low;
                qB[0] = across(low);
                qA[1] = cA + uA * high;
                qB[1] = across(high);
                pairs = 2;
            } else if (s > 0.0f) {
                qA[0] = cA + uA * hA;
                // B lies beyond A's positive end, so its nearest end is the one on the negative
                // side.
                qB[0] = cB - uB * hB;
            } else {
                qA[0] = cA - uA * hA;
                qB[0] = cB + uB * hB;
            }
        } else {
            float s = 0.0f, t = 0.0f;
            ClosestAxisPoints(cA, uA, hA, cB, uB, hB, s, t);
            qA[0] = cA + uA * s;
            qB[0] = cB + uB * t;
        }
        // Only the first point pair sets the distance and the normal; in the parallel case the
        // second reuses that normal.
        const Vector3 delta = qB[0] - qA[0];
        const float d2 = math::fpu::MagnitudeSquared(delta);
        // Axis points closer than about 0.03 give no dependable direction and are skipped. The
        // negated form also rejects a NaN distance, which would pass a plain out-of-range test.
        if (!(d2 >= 0.001f && d2 < limit * limit)) {
            continue;
        }
        const Vector3 n = delta * (1.0f / std::sqrt(d2));
        if (BeginContact(n)) {
            for (u32 i = 0; i < pairs; ++i) {
                // The normal points from A to B, so each axis point moves by its radius towards
                // the other capsule to reach the surface.
                AddPoint(n, qA[i] + n * rA, qB[i] - n * rB);
            }
            EndContact();
        }
    }
}

}  // namespace kv::collision
