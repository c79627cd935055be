/*
 * Finds the contacts between the two parts of a pair, widening the test by a padding drawn from
 * how far their bodies will move in the step. CollisionQuery works out poses and padding;
 * PaddedQuery consults the pair's cache slot, runs the test and leaves the results in the query's
 * m_intersectionBuffer, with their number in m_numIntersections. PairAggregatesCollisionQuery can
 * then step the bodies ahead to look for a later contact. SetWorkspace must come before any query,
 * and MarkStep opens a step within which a part's pose and motion are worked out once and reused.
 */
#include "kv/physics/ContactGenerator.h"

#include <cmath>
#include <new>

namespace kv::physics {

using collision::PrimitivePairIntersectResult;
using collision::Volume;
using math::fpu::Cross;
using math::fpu::Dot;
using math::fpu::InverseOfMatrixWithOrthonormal3x3;
using math::fpu::MagnitudeSquared;
using math::fpu::Max;
using math::fpu::Min;
using math::fpu::Mult;
using math::fpu::TransformPoint;
using Vector4 = math::fpu::Vector4Template<float>;

float gDefaultSimulationTimeStep = 1.0f / 60.0f;
u32 gContactRandom = kContactRandomSeed;

namespace {

constexpr float kEpsilon = 1.1920929e-07f;
constexpr float kSmallestNormal = 1.1754944e-38f;

u32 CacheRecordSize(ContactGenerator::CachingMode mode) {
    switch (mode) {
    case ContactGenerator::CACHING_CONTACTS:
        return sizeof(PairCachedContactData);
    case ContactGenerator::CACHING_FRAMES:
        return sizeof(PairCachedFrameData);
    default:
        return 0;
    }
}

u32 CacheOffset() { return SizeAlign(sizeof(ContactGenerator), 16); }

Vector3 PartOrigin(const Matrix44Affine& m) { return m.wAxis; }

}  // namespace

// Two diagonal entries are enough for a pure rotation: unit axes with x.x and y.y of 1 fix the
// third axis as well. A scaled or mirrored matrix could pass without being the identity, so m must
// be a rotation and a translation.
bool IsIdentity(const Matrix44Affine& m) {
    return math::fpu::Abs(m.xAxis.x - 1.0f) < kEpsilon && math::fpu::Abs(m.yAxis.y - 1.0f) < kEpsilon &&
           MagnitudeSquared(m.wAxis) < kSmallestNormal;
}

bool IsBodyMoving(const RigidBody* body) { return body != nullptr && body->GetState() == ACTIVE_BODY; }

// The velocity is advanced by the force before it is turned into a distance, and mForce enters as
// an acceleration, as no mass is applied. With velocity 3, force 60 and dt 1/60 this gives (3 + 1)
// / 60, about 0.067.
Vector3 GetBodyNewDisplacement(const RigidBody* body, float dt) {
    return (body->GetLinearVelocity() + body->mForce.GetVector3() * dt) * dt;
}

Vector3 GetBodyNewAngularDisplacement(const RigidBody* body, float dt) {
    return (body->GetAngularVelocity() + body->mTorque.GetVector3() * dt) * dt;
}

void GetBodyVelocityDataNew(const RigidBody* body, const Volume* volume, float& linear, float& angular, float dt) {
    linear = 0.0f;
    angular = 0.0f;
    if (!IsBodyMoving(body) || body->GetInertia() == nullptr) {
        return;
    }
    const Inertia* inertia = body->GetInertia();
    linear = Min(SumAbsVec(GetBodyNewDisplacement(body, dt)), dt * inertia->mMaxVelocity);
    angular = 0.5f * SumAbsVec(volume->GetBBoxDiag()) *
              Min(SumAbsVec(GetBodyNewAngularDisplacement(body, dt)), dt * inertia->mMaxOmega, 1.0f);
}

// The two bodies' motions add up, as they may approach each other, but linear and angular compete
// and the largest wins: linear 0.02 + 0.01, angular 0.05 + 0 and a minimum of 0.01 give 0.05.
float ComputePadding(const RigidBody* bodyA, const RigidBody* bodyB, const Volume* volumeA, const Volume* volumeB,
                     float minPadding, float dt) {
    float linearA = 0.0f, angularA = 0.0f, linearB = 0.0f, angularB = 0.0f;
    GetBodyVelocityDataNew(bodyA, volumeA, linearA, angularA, dt);
    GetBodyVelocityDataNew(bodyB, volumeB, linearB, angularB, dt);
    return Max(linearA + linearB, angularA + angularB, minPadding);
}

float ComputePaddingForPart(const Part* part, float minPadding, float dt) {
    float linear = 0.0f, angular = 0.0f;
    GetBodyVelocityDataNew(part->m_body, part->m_volume, linear, angular, dt);
    return Max(linear, angular, minPadding);
}

// The stack depth and result count do not matter here, since the query buffers live in the
// workspace and not in the generator's block.
ResourceDescriptor ContactGenerator::GetResourceDescriptor(u32 maxPairs, u32, u32, CachingMode mode) {
    const u32 record = CacheRecordSize(mode);
    if (record == 0) {
        return ResourceDescriptor(CacheOffset(), 16);
    }
    return ResourceDescriptor(CacheOffset() + record * maxPairs, 16);
}

ContactGenerator* ContactGenerator::Initialize(const Resource& resource, u32 maxPairs, u32 maxStackDepth, u32 maxResults,
                                               CachingMode mode) {
    u8* memory = static_cast<u8*>(resource.GetMemoryResource());
    if (memory == nullptr) {
        return nullptr;
    }
    ContactGenerator* generator = new (memory) ContactGenerator;
    generator->m_pairCachedContactData = nullptr;
    if (mode == CACHING_CONTACTS) {
        generator->m_pairCachedContactData = new (memory + CacheOffset()) PairCachedContactData[maxPairs];
        // Slots start out invalid so that the first query of a pair does not take unset bodies or
        // points for a stored contact.
        for (u32 k = 0; k < maxPairs; ++k) {
            generator->m_pairCachedContactData[k].valid = 0;
        }
    } else if (mode == CACHING_FRAMES) {
        generator->m_pairCachedFrameData = new (memory + CacheOffset()) PairCachedFrameData[maxPairs];
        for (u32 k = 0; k < maxPairs; ++k) {
            generator->m_pairCachedFrameData[k].valid = 0;
        }
    }
    generator->m_maxQueryStackDepth = maxStackDepth;
    generator->m_maxQueryResults = maxResults;
    generator->m_maxpairs = maxPairs;
    generator->m_cachingMode = mode;
    generator->m_initCachingMode = mode;
    return generator;
}

// The volume query is built at the start of the workspace and the pair list follows it. Both
// limits come from Initialize, so the workspace must have been sized with the same ones.
void ContactGenerator::SetWorkspace(const Resource& resource) {
    m_queryMemory = resource.GetMemoryResource();
    m_vvq = collision::VolumeVolumeQuery::Initialize(resource, m_maxQueryStackDepth, m_maxQueryResults);
    const u32 querySize = collision::VolumeVolumeQuery::GetResourceDescriptor(m_maxQueryStackDepth, m_maxQueryResults)
                              .GetMemoryResourceDescriptor()
                              .GetSize();
    m_pairs = reinterpret_cast<Pair*>(static_cast<u8*>(m_queryMemory) + SizeAlign(querySize, alignof(Pair)));
}

ResourceDescriptor ContactGeneratorWorkspace::GetResourceDescriptor(u32 maxPairs, u32 maxStackDepth, u32 maxResults) {
    const BaseResourceDescriptor query =
        collision::VolumeVolumeQuery::GetResourceDescriptor(maxStackDepth, maxResults).GetMemoryResourceDescriptor();
    const u32 size = SizeAlign(query.GetSize(), alignof(Pair)) + maxPairs * static_cast<u32>(sizeof(Pair)) +
                     SizeAlign(sizeof(ContactGenerator), query.GetAlignment());
    return ResourceDescriptor(size, query.GetAlignment());
}

void ContactGenerator::ResetPairList() {
    // The query's buffers keep their layout from one step to the next, and every question sets up the
    // state it reads: only the questions' state is cleared. A workspace that another generator has laid
    // out for its own sizes since is laid out afresh.
    collision::VolumeVolumeQuery* query = m_vvq;
    // The query object sits at the very start of the workspace, so its address equals
    // m_queryMemory. Equal limits mean equal offsets, which is why a layout made by another
    // generator with the same limits can be kept.
    const bool ours = query != nullptr && query == m_queryMemory &&
                      query->m_intersectionBufferMaxSize == static_cast<s32>(m_maxQueryResults) &&
                      query->m_volRefPairBufferSize == m_maxQueryResults &&
                      query->m_bBoxQueryAtoB->m_stackMax == m_maxQueryStackDepth &&
                      query->m_bBoxQueryAtoB->m_primBufferSize == m_maxQueryResults &&
                      query->m_bBoxQueryBtoA->m_stackMax == m_maxQueryStackDepth &&
                      query->m_bBoxQueryBtoA->m_primBufferSize == m_maxQueryResults;
    if (ours) {
        query->SetUp(nullptr, nullptr, 0, nullptr, nullptr, 0.0f, nullptr);
        query->m_bBoxQueryAtoB->InitQuery(nullptr, nullptr, 0, {});
        query->m_bBoxQueryBtoA->InitQuery(nullptr, nullptr, 0, {});
    } else if (m_queryMemory != nullptr) {
        m_vvq = collision::VolumeVolumeQuery::Initialize(Resource(m_queryMemory), m_maxQueryStackDepth, m_maxQueryResults);
    }
    m_paircount = 0;
}

float ContactGenerator::ComputePaddingForPart(const Part* part) const {
    return physics::ComputePaddingForPart(part, m_minPadding, gDefaultSimulationTimeStep);
}

// Valid only in a mode with a cache and for k below m_maxpairs. Neither is checked here, and any
// mode but contacts reads the frame slots.
bool ContactGenerator::SlotValid(u32 k) const {
    if (m_cachingMode == CACHING_CONTACTS) {
        return m_pairCachedContactData[k].valid != 0;
    }
    return m_pairCachedFrameData[k].valid != 0;
}

void ContactGenerator::Invalidate(u32 k) {
    if (m_cachingMode == CACHING_CONTACTS) {
        m_pairCachedContactData[k].valid = 0;
    } else {
        m_pairCachedFrameData[k].valid = 0;
    }
}

// A new step number makes the motion and pose stored on the parts stale at once, without visiting
// them. While m_step is 0 nothing is stored. A body moved after its part's first query in a step
// is not noticed until the next call.
void ContactGenerator::MarkStep(float dt) {
    ++m_step;
    m_stepDt = dt;
}

// A part in ten pairs is worked out once a step and then read from its own fields. The stored
// values hold for m_stepDt only, so another dt is computed afresh and not stored.
void ContactGenerator::PartVelocityData(const Part* part, float dt, float& linear, float& angular) const {
    if (m_step == 0 || dt != m_stepDt) {
        GetBodyVelocityDataNew(part->m_body, part->m_volume, linear, angular, dt);
        return;
    }
    if (part->m_paddingStep != m_step) {
        GetBodyVelocityDataNew(part->m_body, part->m_volume, part->m_paddingLinear, part->m_paddingAngular, dt);
        part->m_paddingStep = m_step;
    }
    linear = part->m_paddingLinear;
    angular = part->m_paddingAngular;
}

// Unlike the motion, the pose does not depend on dt, so the step number alone decides.
// m_stepVolumeWorld is left untouched for a part without a volume and must not be read for one.
[[gnu::always_inline]] inline const Matrix44Affine& ContactGenerator::MarkedTransform(const Part* part) const {
    if (part->m_transformStep != m_step) {
        part->m_stepTransform = part->GetTransform();
        if (part->m_volume != nullptr) {
            part->m_stepVolumeWorld = part->m_volume->WorldTransform(&part->m_stepTransform);
        }
        part->m_transformStep = m_step;
    }
    return part->m_stepTransform;
}

// The returned reference may be to fresh, so the caller must keep fresh alive as long as the
// result. world stays null outside a marked step or for a part without a volume.
const Matrix44Affine& ContactGenerator::PartTransform(const Part* part, Matrix44Affine& fresh,
                                                     const Matrix44Affine*& world) const {
    world = nullptr;
    if (m_step == 0) {
        fresh = part->GetTransform();
        return fresh;
    }
    const Matrix44Affine& marked = MarkedTransform(part);
    if (part->m_volume != nullptr) {
        world = &part->m_stepVolumeWorld;
    }
    return marked;
}

[[gnu::always_inline]] inline bool ContactGenerator::SlotHeld(u32 k) const {
    return (m_cachingMode == CACHING_CONTACTS || m_cachingMode == CACHING_FRAMES) && k < m_maxpairs && SlotValid(k);
}

// Must agree with the useSlot condition in PaddedQuery: CollisionQuery skips its early test when
// this is true, expecting the slot to be used. Call it only after SlotHeld has accepted k.
[[gnu::always_inline]] inline bool ContactGenerator::SlotTaken(const RigidBody* bodyA, const RigidBody* bodyB, u32 k,
                                                               u32 flags) const {
    const RigidBody* slotA =
        m_cachingMode == CACHING_CONTACTS ? m_pairCachedContactData[k].bodyA : m_pairCachedFrameData[k].bodyA;
    const RigidBody* slotB =
        m_cachingMode == CACHING_CONTACTS ? m_pairCachedContactData[k].bodyB : m_pairCachedFrameData[k].bodyB;
    return (flags & Pair::kNoCache) == 0 && slotA == bodyA && slotB == bodyB && bodyA != nullptr &&
           bodyB != nullptr && bodyA->mCooldown != 0 && bodyB->mCooldown != 0;
}

[[gnu::always_inline]] inline float ContactGenerator::PairPadding(const Pair& pair, float dt) const {
    float linearA = 0.0f, angularA = 0.0f, linearB = 0.0f, angularB = 0.0f;
    PartVelocityData(pair.m_partA, dt, linearA, angularA);
    PartVelocityData(pair.m_partB, dt, linearB, angularB);
    return Max(linearA + linearB, angularA + angularB, m_minPadding);
}

void ContactGenerator::CollisionQuery(const RigidBody* bodyA, const RigidBody* bodyB, const Volume* volumeA,
                                      const Volume* volumeB, const Matrix44Affine& matrixA,
                                      const Matrix44Affine& matrixB, u32 k, u32 flags, float dt) {
    PaddedQuery(bodyA, bodyB, volumeA, volumeB, matrixA, matrixB, k, flags,
                ComputePadding(bodyA, bodyB, volumeA, volumeB, m_minPadding, dt));
}

// Tests one pair at the given poses. A slot is used only while both bodies are cooling and are the
// ones it was filled for: contacts mode replays the stored points, and frames mode repeats the
// test at the stored poses and then moves the points. worldA and worldB may be null, and pretested
// says that the caller's box test has already kept the pair.
void ContactGenerator::PaddedQuery(const RigidBody* bodyA, const RigidBody* bodyB, const Volume* volumeA,
                                   const Volume* volumeB, const Matrix44Affine& matrixA, const Matrix44Affine& matrixB,
                                   u32 k, u32 flags, float padding, const Matrix44Affine* worldA,
                                   const Matrix44Affine* worldB, bool pretested) {
    const Matrix44Affine& A = matrixA;
    const Matrix44Affine& B = matrixB;
    // A slot past the cache (a pair set larger than the generator's) is simply not cached.
    const bool caching = (m_cachingMode == CACHING_CONTACTS || m_cachingMode == CACHING_FRAMES) && k < m_maxpairs;
    const bool bothCooling = bodyA != nullptr && bodyB != nullptr && bodyA->mCooldown != 0 && bodyB->mCooldown != 0;
    // At most one of the two is set: a slot is either read or, if it was invalid, filled. One that
    // is valid but does not fit is dropped in this call and can be refilled only by a later one.
    bool useSlot = false;
    bool fillSlot = false;
    if (caching) {
        const RigidBody* slotA = m_cachingMode == CACHING_CONTACTS ? m_pairCachedContactData[k].bodyA
                                                                   : m_pairCachedFrameData[k].bodyA;
        const RigidBody* slotB = m_cachingMode == CACHING_CONTACTS ? m_pairCachedContactData[k].bodyB
                                                                   : m_pairCachedFrameData[k].bodyB;
        if (SlotValid(k)) {
            useSlot = (flags & Pair::kNoCache) == 0 && slotA == bodyA && slotB == bodyB && bothCooling;
            if (!useSlot) {
                Invalidate(k);
            }
        } else {
            fillSlot = bothCooling;
        }
    }

    if (volumeA->GetType() == collision::VOLUMETYPEAGGREGATE || volumeB->GetType() == collision::VOLUMETYPEAGGREGATE) {
        // The volume-volume query puts its query volume's side first in every result. Asking with A as
        // the query keeps this path's results like the pair test's below: the first side, its points
        // and the normal's origin are part A's, as the look-ahead and the world's contacts take them.
        const Volume* const inputs[] = {volumeB};
        const Matrix44Affine* const inputMatrices[] = {IsIdentity(B) ? nullptr : &B};
        m_vvq->SetUp(inputs, inputMatrices, 1, volumeA, IsIdentity(A) ? nullptr : &A, padding, m_volumeCullingTable);
        m_numIntersections = m_vvq->GetPrimitiveIntersections();
        return;
    }

    // The volume query was handed the table and culls by primitive, so only this direct path looks
    // the pair up itself. A's group is the column and B's the row: groups 2 and 3 with 8 columns
    // give bit 2 + 3 * 8 = 26.
    if (m_volumeCullingTable != nullptr &&
        m_volumeCullingTable->IsSet(volumeA->groupID + volumeB->groupID * m_volumeCullingTable->m_columns)) {
        m_numIntersections = 0;
        return;
    }

    PrimitivePairIntersectResult& result = m_vvq->m_intersectionBuffer[0];
    bool intersecting = false;
    if (useSlot && m_cachingMode == CACHING_CONTACTS) {
        const PairCachedContactData& slot = m_pairCachedContactData[k];
        result.v1 = volumeA;
        result.v2 = volumeB;
        result.tag1 = 0;
        result.tag2 = 0;
        result.numPoints = slot.numPoints;
        result.normal = {slot.separatingNormal.x, slot.separatingNormal.y, slot.separatingNormal.z};
        result.sepDir = result.normal;
        result.sepDist = slot.separatingNormal.w;
        for (u32 i = 0; i < slot.numPoints; ++i) {
            // Points are stored in each part's own frame, so they follow the parts, while the
            // normal stays in world axes as it was found. The distance is measured anew along it:
            // points at x 1.00 and 1.02 with normal +x give 0.02, and a negative value means
            // overlap.
            result.pointsOn1[i] = TransformPoint(slot.points[i].onA, A);
            result.pointsOn2[i] = TransformPoint(slot.points[i].onB, B);
            result.distances[i] = Dot(result.pointsOn2[i] - result.pointsOn1[i], result.normal);
            if (m_addDebugLineHook != nullptr) {
                m_addDebugLineHook(result.pointsOn1[i], PartOrigin(A), RGBA(0, 255, 127, 255));
                m_addDebugLineHook(result.pointsOn2[i], PartOrigin(B), RGBA(255, 0, 127, 255));
            }
        }
        intersecting = true;
    } else if (useSlot && m_cachingMode == CACHING_FRAMES) {
        PairCachedFrameData& slot = m_pairCachedFrameData[k];
        intersecting = collision::PrimitivePairIntersect(result, *volumeA, &slot.frameA, *volumeB, &slot.frameB,
                                                         padding, &slot.separatingNormal) != 0;
        // With no contact or fewer than 3 points the slot is given up and the test is run again at
        // the present poses. Clearing useSlot keeps those points, already in place, from being
        // moved by the step at the end.
        if (!intersecting || result.numPoints < 3) {
            Invalidate(k);
            intersecting = collision::PrimitivePairIntersect(result, *volumeA, &A, worldA, *volumeB, &B, worldB,
                                                             padding, nullptr) != 0;
            useSlot = false;
        }
    } else {
        intersecting = collision::PrimitivePairIntersect(result, *volumeA, &A, worldA, *volumeB, &B, worldB, padding,
                                                         nullptr, pretested) != 0;
    }

    // Contacts with 1 or 2 points are not stored, which matches the limit below which the frame
    // path gives a slot up.
    if (fillSlot && intersecting && result.numPoints > 2) {
        const Vector4 separating{result.sepDir.x, result.sepDir.y, result.sepDir.z, result.sepDist};
        if (m_cachingMode == CACHING_CONTACTS) {
            PairCachedContactData& slot = m_pairCachedContactData[k];
            const Matrix44Affine inverseA = InverseOfMatrixWithOrthonormal3x3(A);
            const Matrix44Affine inverseB = InverseOfMatrixWithOrthonormal3x3(B);
            slot.separatingNormal = separating;
            slot.numPoints = result.numPoints;
            for (u32 i = 0; i < result.numPoints; ++i) {
                slot.points[i].onA = TransformPoint(result.pointsOn1[i], inverseA);
                slot.points[i].onB = TransformPoint(result.pointsOn2[i], inverseB);
            }
            slot.bodyA = bodyA;
            slot.bodyB = bodyB;
            slot.valid = 1;
        } else {
            PairCachedFrameData& slot = m_pairCachedFrameData[k];
            slot.frameA = A;
            slot.frameB = B;
            slot.separatingNormal = separating;
            slot.bodyA = bodyA;
            slot.bodyB = bodyB;
            slot.valid = 1;
        }
    }

    if (useSlot && m_cachingMode == CACHING_FRAMES && intersecting) {
        const PairCachedFrameData& slot = m_pairCachedFrameData[k];
        // Undoing the stored pose and then applying the present one carries a point along with its
        // part: a part saved at x 5 and now at x 5.1, without a turn, moves its points by 0.1.
        const Matrix44Affine toA = Mult(InverseOfMatrixWithOrthonormal3x3(slot.frameA), A);
        const Matrix44Affine toB = Mult(InverseOfMatrixWithOrthonormal3x3(slot.frameB), B);
        for (u32 i = 0; i < result.numPoints; ++i) {
            const Vector3 beforeA = result.pointsOn1[i];
            const Vector3 beforeB = result.pointsOn2[i];
            result.pointsOn1[i] = TransformPoint(beforeA, toA);
            result.pointsOn2[i] = TransformPoint(beforeB, toB);
            if (m_addDebugLineHook != nullptr) {
                m_addDebugLineHook(result.pointsOn1[i], beforeA, RGBA(0, 127, 127, 255));
                m_addDebugLineHook(result.pointsOn2[i], beforeB, RGBA(127, 0, 127, 255));
                m_addDebugLineHook(result.pointsOn1[i], PartOrigin(A), RGBA(0, 255, 255, 255));
                m_addDebugLineHook(result.pointsOn2[i], PartOrigin(B), RGBA(255, 0, 255, 255));
            }
        }
    }

    m_numIntersections = intersecting ? 1 : 0;
}

// Queries a pair at its parts' present poses. In a marked step with both volumes set, a quick box
// test can settle the pair before the full query; otherwise the poses are fetched through
// PartTransform and the full query runs directly.
void ContactGenerator::CollisionQuery(const Pair& pair, float dt) {
    // The pair list is walked in order and each pair's cache slot lies far from the last one's: the
    // slot of the pair two ahead is asked for now, so that its first read does not wait on memory.
    const uintptr_t at = reinterpret_cast<uintptr_t>(&pair) - reinterpret_cast<uintptr_t>(m_pairs);
    // The pair may come from outside m_pairs: an address below the list wraps to a huge value and
    // fails the count check. For the pair at index 3 and a count of 6, pair 5 is asked for; with a
    // count of 5 there is none.
    if (m_cachingMode == CACHING_CONTACTS && m_pairs != nullptr && at % sizeof(Pair) == 0 && at / sizeof(Pair) + 2 < m_paircount) {
        const u32 ahead = m_pairs[at / sizeof(Pair) + 2].m_index;
        if (ahead < m_maxpairs) {
            __builtin_prefetch(&m_pairCachedContactData[ahead]);
        }
    }
    const Part* a = pair.m_partA;
    const Part* b = pair.m_partB;
    if (m_step != 0 && a->m_volume != nullptr && b->m_volume != nullptr) {
        const Matrix44Affine& matrixA = MarkedTransform(a);
        const Matrix44Affine& matrixB = MarkedTransform(b);
        const float padding = PairPadding(pair, dt);
        const RigidBody* bodyA = a->m_body;
        const RigidBody* bodyB = b->m_body;
        const u32 k = pair.m_index;
        const bool held = SlotHeld(k);
        collision::PlainBoxPretest pretest = collision::kPretestNotPlainBoxes;
        // A pair whose slot will be used gets its answer from the cache, so the early test would
        // be wasted on it.
        if (!held || !SlotTaken(bodyA, bodyB, k, pair.m_flags)) {
            pretest = collision::PretestPlainBoxes(*a->m_volume, a->m_stepVolumeWorld, *b->m_volume,
                                                   b->m_stepVolumeWorld, padding);
            // Four in five box pairs a step end here, as the whole query would leave them: no contact,
            // and the slot it could not use given up.
            if (pretest == collision::kPretestApart) {
                if (held) {
                    Invalidate(k);
                }
                m_numIntersections = 0;
                return;
            }
        }
        PaddedQuery(bodyA, bodyB, a->m_volume, b->m_volume, matrixA, matrixB, pair.m_index, pair.m_flags, padding,
                    &a->m_stepVolumeWorld, &b->m_stepVolumeWorld, pretest == collision::kPretestKept);
        return;
    }
    Matrix44Affine freshA, freshB;
    const Matrix44Affine* worldA = nullptr;
    const Matrix44Affine* worldB = nullptr;
    const Matrix44Affine& matrixA = PartTransform(a, freshA, worldA);
    const Matrix44Affine& matrixB = PartTransform(b, freshB, worldB);
    PaddedQuery(a->m_body, b->m_body, a->m_volume, b->m_volume, matrixA, matrixB, pair.m_index, pair.m_flags,
                PairPadding(pair, dt), worldA, worldB);
}

float ContactGenerator::EstimateTimeOfImpact(const PrimitivePairIntersectResult& result, const RigidBody* bodyA,
                                             const RigidBody* bodyB, const Vector3& centreA, const Vector3& centreB,
                                             float dt) const {
    float best = 2.0f;
    const bool movingA = IsBodyMoving(bodyA);
    const bool movingB = IsBodyMoving(bodyB);
    for (u32 i = 0; i < result.numPoints; ++i) {
        Vector3 d{0.0f, 0.0f, 0.0f};
        if (movingA) {
            d = GetBodyNewDisplacement(bodyA, dt) +
                Cross(GetBodyNewAngularDisplacement(bodyA, dt), result.pointsOn1[i] - centreA);
        }
        if (movingB) {
            d -= GetBodyNewDisplacement(bodyB, dt) +
                 Cross(GetBodyNewAngularDisplacement(bodyB, dt), result.pointsOn2[i] - centreB);
        }
        // d is A's motion relative to B, so a positive value means that the points draw together.
        // Slower or parting points are skipped, which also keeps Dot(d, d) above zero.
        const float closing = Dot(d, result.normal);
        if (closing > 0.001f) {
            const float t = closing * result.distances[i] / Dot(d, d);
            if (t < best) {
                best = t;
            }
        }
    }
    return best;
}

// The body must not be null. It is moved from its current pose, not from an earlier look-ahead, so
// fraction is counted from the start of the step and may go past 1.
Matrix44Affine ContactGenerator::IntegrateBodyTransform(const RigidBody* body, float fraction, float dt) {
    if (!IsBodyMoving(body)) {
        return body->GetTransform();
    }
    const Matrix44Affine current = body->GetTransform();
    const Vector3 position = body->GetPosition() + GetBodyNewDisplacement(body, dt) * fraction;
    const Vector3 wWorld = GetBodyNewAngularDisplacement(body, dt) * (fraction * 0.5f);
    // Into the body frame: the conjugate rotation is the transposed matrix.
    const Vector3 w{Dot(wWorld, current.xAxis), Dot(wWorld, current.yAxis), Dot(wWorld, current.zAxis)};
    // A first-order turn: half the angle vector is multiplied onto the quaternion and added, and
    // the sum is scaled back to unit length. From the identity, a turn of 0.2 about z gives (0, 0,
    // 0.1, 1), which normalises to about (0, 0, 0.0995, 0.995), a turn of 0.199.
    const Quaternion q = body->mQuat.GetQuaternion();
    const Vector3 qv{q.x, q.y, q.z};
    const Vector3 productVector = w * q.w + Cross(qv, w);
    const float productScalar = -Dot(qv, w);
    Quaternion next{q.x + productVector.x, q.y + productVector.y, q.z + productVector.z, q.w + productScalar};
    const float length = std::sqrt(next.x * next.x + next.y * next.y + next.z * next.z + next.w * next.w);
    next = {next.x / length, next.y / length, next.z / length, next.w / length};
    return math::fpu::Matrix44AffineFromQuatPos(next, position);
}

// Takes back the linear part of the motion only. The turn stays in the points, and the normal and
// distances are left as found.
void ContactGenerator::RewindIntersection(PrimitivePairIntersectResult& result, float fraction, const RigidBody* bodyA,
                                          const RigidBody* bodyB, float dt) {
    if (IsBodyMoving(bodyA)) {
        const Vector3 back = GetBodyNewDisplacement(bodyA, dt) * fraction;
        for (u32 i = 0; i < result.numPoints; ++i) {
            result.pointsOn1[i] -= back;
        }
    }
    if (IsBodyMoving(bodyB)) {
        const Vector3 back = GetBodyNewDisplacement(bodyB, dt) * fraction;
        for (u32 i = 0; i < result.numPoints; ++i) {
            result.pointsOn2[i] -= back;
        }
    }
}

// Queries the pair at its present poses, then advances both bodies towards the estimated impact
// and queries again. It ends when the next advance would be below m_minimumLookAheadStep, the
// iterations run out or t passes 1.5. A pair without a contact at first, or whose bodies are both
// cooling, keeps the first result.
void ContactGenerator::PairAggregatesCollisionQuery(const Pair& pair, float dt) {
    CollisionQuery(pair, dt);
    const RigidBody* bodyA = pair.m_partA->m_body;
    const RigidBody* bodyB = pair.m_partB->m_body;
    if (m_maxLookAheadIterations == 0 || m_numIntersections == 0 ||
        (bodyA != nullptr && bodyB != nullptr && bodyA->mCooldown != 0 && bodyB->mCooldown != 0)) {
        return;
    }
    Matrix44Affine MA = bodyA != nullptr ? bodyA->GetTransform() : pair.m_partA->GetTransform();
    Matrix44Affine MB = bodyB != nullptr ? bodyB->GetTransform() : pair.m_partB->GetTransform();
    // The floor keeps limit2 above zero, so the division by sqrt(turn) below holds even when the
    // angular limit is 0.
    const float limit2 = Max(m_maxAngDispPerLookAhead * m_maxAngDispPerLookAhead, kSmallestNormal);
    const bool spinningA = IsBodyMoving(bodyA) && MagnitudeSquared(GetBodyNewAngularDisplacement(bodyA, dt)) > limit2;
    const bool spinningB = IsBodyMoving(bodyB) && MagnitudeSquared(GetBodyNewAngularDisplacement(bodyB, dt)) > limit2;

    float t = 0.0f;
    u32 iteration = 0;
    for (;;) {
        float toi = 2.0f;
        float turn = 0.0f;
        for (u32 r = 0; r < m_numIntersections; ++r) {
            const PrimitivePairIntersectResult& result = m_vvq->m_intersectionBuffer[r];
            toi = Min(toi, EstimateTimeOfImpact(result, bodyA, bodyB, MA.wAxis, MB.wAxis, dt));
            if (spinningA) {
                // The cross product drops the turn about the normal itself, so only the part that
                // tilts the contact plane counts.
                turn = Max(turn, MagnitudeSquared(Cross(GetBodyNewAngularDisplacement(bodyA, dt), result.normal)));
            }
            if (spinningB) {
                turn = Max(turn, MagnitudeSquared(Cross(GetBodyNewAngularDisplacement(bodyB, dt), result.normal)));
            }
        }
        // Leaving before the bodies move means that the buffer still matches t. It also keeps the
        // count of remaining iterations, a divisor below, at 1 or more.
        if (iteration >= m_maxLookAheadIterations || toi < m_minimumLookAheadStep) {
            break;
        }
        // A fast turn shortens the advance, but not below an even share of what is left of the
        // step. With a limit of 0.1, a turn of 0.2 and four iterations left at t 0, the cap is the
        // larger of 0.1 / 0.2 = 0.5 and 1.01 / 4 = 0.25, so 0.5.
        if (turn > limit2) {
            toi = Min(toi, Max(m_maxAngDispPerLookAhead / std::sqrt(turn),
                               (1.01f - t) / static_cast<float>(m_maxLookAheadIterations - iteration)));
        }
        if (t > 1.5f) {
            break;
        }
        // The clamp lies just above the 1.5 test, so an advance that reaches it is the last. With
        // no closing contact and no fast turn toi is 2.0, t becomes 1.51, and the next pass leaves
        // the loop.
        t = Min(t + toi, 1.51f);
        if (bodyA != nullptr) {
            MA = IntegrateBodyTransform(bodyA, t, dt);
        }
        if (bodyB != nullptr) {
            MB = IntegrateBodyTransform(bodyB, t, dt);
        }
        const Part* a = pair.m_partA;
        const Part* b = pair.m_partB;
        const Matrix44Affine partA = a->m_inverseBodyLTM != nullptr ? Mult(*a->m_inverseBodyLTM, MA) : MA;
        const Matrix44Affine partB = b->m_inverseBodyLTM != nullptr ? Mult(*b->m_inverseBodyLTM, MB) : MB;
        // No stored world transforms are passed, since those belong to the poses of the marked
        // step and not to these advanced ones.
        PaddedQuery(bodyA, bodyB, a->m_volume, b->m_volume, partA, partB, pair.m_index, pair.m_flags,
                    PairPadding(pair, dt));
        ++iteration;
    }
    // Without an advance the results are still those of the first query and need no rewinding.
    if (iteration > 0) {
        for (u32 r = 0; r < m_numIntersections; ++r) {
            RewindIntersection(m_vvq->m_intersectionBuffer[r], t, bodyA, bodyB, dt);
        }
    }
}

}  // namespace kv::physics
