// The cloth step. Lengths use the exact square root; a zero-length vector that a constraint divides by
// may leave a non-finite position, which the plugin replaces by the particle's anchor after the step.
#include <algorithm>
#include <cmath>

#include "framework/toolkits/time/Clocks.h"
#include "qd_maths/maths_extension.h"
#include "random_number_manager/RandomNumberManager.h"
#include "verlet/VerletData.h"

namespace {

// Moves a cloth instance one step. Simulate places each pinned particle on its anchor and carries
// the others forward from their last two positions, gravity and wind, then calls ApplyConstraints.
// That makes repeated passes over the bank's edges, angles and collision shapes, each correcting
// current positions in place, so a later correction can partly undo an earlier one. No velocity is
// stored: it is the gap between current and previous position, so whatever a constraint moves also
// changes the motion of the next step.
constexpr u32 kNoCollision = 0xFFFFFFFFu;
constexpr u32 kMaxIterations = 16;
constexpr f32 kDegreesToRadians = 0.017453292f;

// Leaves w alone, so an edge correction keeps whatever the stored position holds there.
void Add(cVector& to, const cVector& v) {
    to.x += v.x;
    to.y += v.y;
    to.z += v.z;
}

f32 Length(const cVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A zero vector stays zero.
cVector NormaliseOrZero(const cVector& v) {
    const f32 length = Length(v);
    return length > 0.0f ? v / length : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

// Clears w, so that the value a stored position carries there cannot reach the frame transforms.
cVector Point(const cVector& v) { return cVector(v.x, v.y, v.z, 0.0f); }

f32 Noise(f32 x, f32 y, f32 z) {
    // Uses the shared manager's noise while there is one, otherwise a local generator built on the
    // first call that needs it, so wind also works without the manager.
    if (const RandomNumberManager* random = RandomNumberManager::GetInstance()) {
        return random->Perlin3D(x, y, z);
    }
    static const PerlinNoise noise;
    return noise.Perlin3D(x, y, z);
}

// An ellipsoid's or cylinder's frame: the unit shape seen through W.
struct ShapeFrame {
    cMatrix W;
    cMatrix inverse;
};

// Scales by m_Data, rotates, offsets, then applies the bone, so W takes the unit shape to world
// space and the inverse brings a world position back. All inside tests and pushes can then work on
// a shape of radius 1, however the real one is stretched or turned.
ShapeFrame MakeShapeFrame(const VerletCollisionData& data, const cMatrix& bone) {
    cMatrix rotation;
    rotation.BuildRotate(cVector(data.m_Rotate.x * kDegreesToRadians, data.m_Rotate.y * kDegreesToRadians,
                                 data.m_Rotate.z * kDegreesToRadians, 0.0f));
    cMatrix local;
    MatrixFromSRT(data.m_Data, rotation, data.m_Offset, local);
    ShapeFrame frame;
    frame.W.Mul(local, bone);
    frame.inverse = frame.W.Invert4x4();
    return frame;
}

// The comparison is strict: a point exactly on the surface, where a push leaves it, counts as
// outside.
bool InsideEllipsoid(const cVector& q) { return q.SquaredLength() < 1.0f; }
// The axis runs along x from -0.5 to 0.5 with radius 1, so a scale of (2, 3, 3) gives a cylinder 2
// long with radius 3. For example (0.4, 0.6, 0.6) is inside, as 0.36 + 0.36 = 0.72, while (0.6, 0,
// 0) is past the end.
bool InsideCylinder(const cVector& q) { return std::fabs(q.x) < 0.5f && q.y * q.y + q.z * q.z < 1.0f; }

}  // namespace

// An override of 0 counts too: it frees a particle whose record pins it. Only a negative one, the
// default, falls back to the record.
f32 VerletInstance::Stickiness(const VerletParticleInstance& particle) const {
    return particle.m_StickyOverride >= 0.0f ? particle.m_StickyOverride : particle.m_pData->m_JointStickyness;
}

cVector VerletInstance::GetGravityForce(const cMatrix& m) const { return m.ApplyAxes(m_pData->m_Gravity); }

// Sums octaves of absolute noise. With amplitude 1, gain 0.5, lacunarity 2 and three octaves, the
// noise at q, 2q and 4q is weighted 1, 0.5 and 0.25. Taking absolute values means the noise cannot
// flip the wind's direction, and with 0 octaves the sum, and so the wind, is zero.
f32 VerletInstance::GetTurbulence(const cVector& position, f32 amplitude) const {
    cVector q = Point(position);
    f32 sum = 0.0f;
    for (u32 octave = 0; octave < m_pData->m_TurbulenceOctaves; ++octave) {
        sum += amplitude * std::fabs(Noise(q.x, q.y, q.z));
        q = q * m_pData->m_TurbulenceLacunarity;
        amplitude *= m_pData->m_TurbulenceGain;
    }
    return sum;
}

cVector VerletInstance::GetWindForce(const cMatrix& m, const VerletParticleInstance& particle) const {
    const VerletDataBank& bank = *m_pData;
    const cVector& p = particle.m_CurrentPositionWS;
    f32 amplitude = bank.m_WindStrength * particle.m_pData->m_WindMultiplier;
    const cVector& v = bank.m_WindDirectionVariance;
    // The noise coordinates are rotated for each axis, so that x, y and z vary differently at the
    // same spot instead of rising and falling together.
    const cVector direction = NormaliseOrZero(
        m.ApplyAxes(bank.m_WindDirection) +
        cVector(v.x * Noise(p.x, p.y, p.z), v.y * Noise(p.y, p.z, p.x), v.z * Noise(p.z, p.x, p.y), 0.0f));
    // Only the line of motion matters, since the sign is dropped by the absolute value below. A
    // particle that has not moved gives a zero vector, hence c = 0.
    const cVector motion = NormaliseOrZero(particle.m_PreviousPositionWS - p);
    const f32 c = std::fabs(motion % direction);
    const f32 b = bank.m_WindNormalBias;
    // Blends between full strength and strength scaled by c. With b = 0.5, a particle moving
    // across the wind gets half the amplitude and one moving along it gets all of it.
    amplitude *= (1.0f - b) + b * c;
    const f32 t = Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline].Seconds();
    // Scrolls the turbulence field with game time, so that a particle at rest still feels changing
    // wind. At 2 seconds and a scale of 0.5 the sample point has moved by 1 on each axis.
    const f32 shift = t * bank.m_WindNoiseScale;
    return direction * GetTurbulence(p + cVector(shift, shift, shift, 0.0f), amplitude);
}

cVector VerletInstance::GetNetForce(const cMatrix& m, const VerletParticleInstance& particle) const {
    return (GetGravityForce(m) + GetWindForce(m, particle)) * (1.0f - Stickiness(particle));
}

void VerletInstance::Simulate(const cMatrix& worldMatrix, f32 dt) {
    if (m_pData == nullptr) {
        return;
    }
    for (u32 i = 0; i < m_pData->m_ParticleCount; ++i) {
        VerletParticleInstance& particle = m_pParticles[i];
        const cVector& anchor = particle.m_BonePositionWS.wa;
        // Both positions are set, so a particle that is later released starts with no leftover
        // velocity.
        if (IsPinned(particle)) {
            particle.m_CurrentPositionWS = anchor;
            particle.m_PreviousPositionWS = anchor;
            continue;
        }
        const cVector force = GetNetForce(worldMatrix, particle);
        // Copied by value because it becomes the previous position after the move. x0 is a
        // reference to that same field, so moved has to be computed before the field is
        // overwritten.
        const cVector x = particle.m_CurrentPositionWS;
        const cVector& x0 = particle.m_PreviousPositionWS;
        // m_VerletDrag is the share of the last displacement that is kept: 1 keeps it all, 0 stops
        // the particle. With x0 = 0, x = 1, a factor of 0.9 and no force, moved is 1.9; stickiness
        // 0.5 with the anchor at 1 then pulls it to 1.45.
        const cVector moved = x + (x - x0) * m_pData->m_VerletDrag + force * (dt * dt);
        particle.m_PreviousPositionWS = x;
        particle.m_CurrentPositionWS = moved + (anchor - moved) * Stickiness(particle);
    }
    ApplyConstraints();
}

void VerletInstance::ApplyConstraints() {
    const VerletDataBank& bank = *m_pData;
    const u32 edges = std::min<u32>(bank.m_MaxConstraintEdgeIterations, kMaxIterations);
    const u32 angles = std::min<u32>(bank.m_MaxConstraintAngleIterations, kMaxIterations);
    const u32 collisions = std::min<u32>(bank.m_MaxConstraintCollisionIterations, kMaxIterations);
    // Each kind stops after its own count, capped at 16. With 4 edge, 2 angle and 1 collision
    // iterations, pass 0 runs all three, pass 1 edges and angles, passes 2 and 3 edges only.
    // Collisions come last within a pass, so in that pass nothing pushes particles back into a
    // shape after them.
    const u32 passes = std::max({edges, angles, collisions});
    for (u32 i = 0; i < passes; ++i) {
        if (i < edges) {
            for (u32 e = 0; e < bank.m_EdgeCount; ++e) {
                ApplyEdgeConstraint(bank.m_pEdges[e]);
            }
        }
        if (i < angles) {
            for (u32 a = 0; a < bank.m_AngleCount; ++a) {
                ApplyAngleConstraint(bank.m_pAngles[a]);
            }
        }
        if (i < collisions) {
            for (u32 c = 0; c < bank.m_CollisionCount; ++c) {
                ApplyCollisionConstraint(m_pCollisions[c], c, false);
            }
            if (m_pDynamicCollision != nullptr) {
                // Its index is one past the bank's shapes, so a contact with it is not mistaken
                // for a contact with one of them.
                ApplyCollisionConstraint(*m_pDynamicCollision, bank.m_CollisionCount, true);
            }
        }
    }
}

void VerletInstance::ApplyEdgeConstraint(const VerletEdgeData& edge) {
    const u32 count = m_pData->m_ParticleCount;
    if (edge.m_ParticleId[0] >= count || edge.m_ParticleId[1] >= count) {
        return;
    }
    VerletParticleInstance& a = m_pParticles[edge.m_ParticleId[0]];
    VerletParticleInstance& b = m_pParticles[edge.m_ParticleId[1]];
    const cVector d = b.m_CurrentPositionWS - a.m_CurrentPositionWS;
    const f32 length = Length(d);
    // The signed part of d to remove: positive pulls the ends together, negative pushes them
    // apart. Length 12 with a maximum of 10 gives 1/6; length 4 with a minimum of 5 gives -0.25.
    // Between the two limits the edge is slack and nothing moves.
    f32 k;
    if (length > edge.m_MaxRestLength) {
        k = (length - edge.m_MaxRestLength) / length;
    } else if (length < edge.m_MinRestLength) {
        k = (length - edge.m_MinRestLength) / length;
    } else {
        return;
    }
    const bool aPinned = IsPinned(a), bPinned = IsPinned(b);
    if (aPinned && bPinned) {
        return;
    }
    // When one end is pinned the other takes the whole correction, and the share in m_Flags is not
    // consulted.
    if (aPinned) {
        Add(b.m_CurrentPositionWS, d * -k);
        return;
    }
    if (bPinned) {
        Add(a.m_CurrentPositionWS, d * k);
        return;
    }
    static constexpr f32 kShare[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    if (edge.m_Flags >= std::size(kShare)) {
        return;
    }
    // With flag 1, length 12 and maximum 10, a moves 0.5 and b moves 1.5, which together remove
    // the excess of 2.
    const f32 w = kShare[edge.m_Flags];
    Add(a.m_CurrentPositionWS, d * (w * k));
    Add(b.m_CurrentPositionWS, d * -((1.0f - w) * k));
}

// Measures the bend at b as the deviation from a straight line a-b-c, where the cosine is 1. If it
// is too large, only c is moved, within the same plane and at the same distance from b. For a
// limit of 30 degrees, c at distance 2 and bent by 90 lands 1.732 along u and 1 along n.
void VerletInstance::ApplyAngleConstraint(const VerletAngleData& angle) {
    const u32 count = m_pData->m_ParticleCount;
    if (angle.m_ParticleId[0] >= count || angle.m_ParticleId[1] >= count || angle.m_ParticleId[2] >= count) {
        return;
    }
    const cVector& a = m_pParticles[angle.m_ParticleId[0]].m_CurrentPositionWS;
    const cVector& b = m_pParticles[angle.m_ParticleId[1]].m_CurrentPositionWS;
    cVector& c = m_pParticles[angle.m_ParticleId[2]].m_CurrentPositionWS;
    const cVector u = NormaliseOrZero(b - a);
    const cVector v = c - b;
    const f32 l = Length(v);
    const cVector vHat = v / l;
    const f32 cosine = vHat % u;
    if (cosine >= angle.m_CosAngle) {
        return;
    }
    const cVector n = NormaliseOrZero(vHat - u * cosine);
    const cVector placed = b + (n * angle.m_SinAngle + u * angle.m_CosAngle) * l;
    c = cVector(placed.x, placed.y, placed.z, c.w);
}

void VerletInstance::ApplyCollisionConstraint(const VerletCollisionInstance& shape, u32 index, bool all) {
    if (shape.m_pData == nullptr) {
        return;
    }
    const VerletCollisionData& data = *shape.m_pData;
    const u32 type = data.m_Flags & 0xFu;
    if (type > VerletCollisionData::eTYPE_CYLINDER) {
        return;
    }
    // The masks have 32 bits, so a shape with a higher index gets no bit and acts only when all is
    // set. The test also keeps the shift within the width of the type.
    const u32 bit = index < 32 ? 1u << index : 0u;
    const VerletDataBank& bank = *m_pData;
    const f32 keep = 1.0f - data.m_Resistance;

    if (type == VerletCollisionData::eTYPE_PLANE) {
        const cVector P = shape.m_BonePositionWS.Apply(data.m_Offset);
        const cVector N = NormaliseOrZero(shape.m_BonePositionWS.ApplyAxes(data.m_Data));
        for (u32 i = 0; i < bank.m_ParticleCount; ++i) {
            VerletParticleInstance& particle = m_pParticles[i];
            if ((!all && (particle.m_pData->m_ActiveCollisions & bit) == 0) || IsPinned(particle)) {
                continue;
            }
            cVector& position = particle.m_CurrentPositionWS;
            const f32 e = (position - P) % N;
            if (e >= 0.0f) {
                particle.m_LastCollisionIdx = kNoCollision;
                continue;
            }
            const cVector projected = position - N * e;
            position = cVector(projected.x, projected.y, projected.z, position.w);
            // Friction applies only if the particle's last recorded contact was this same shape; a
            // first contact is just projected. With resistance 0.25, a slide from 0 to 4 ends at
            // 3.
            if (particle.m_LastCollisionIdx == index) {
                const cVector fallback = position;
                const cVector& previous = particle.m_PreviousPositionWS;
                const cVector slid = previous + (position - previous) * keep;
                // The previous position may lie behind the plane, for instance when the bone has
                // moved, and blending towards it could pull the particle back through. The plain
                // projection is used then.
                position = ((slid - P) % N < 0.0f) ? fallback : cVector(slid.x, slid.y, slid.z, position.w);
            }
            particle.m_LastCollisionIdx = index;
        }
        // Edges need no test here: a segment with both ends in front of a plane lies wholly in
        // front of it.
        return;
    }

    const bool ellipsoid = type == VerletCollisionData::eTYPE_ELLIPSOID;
    const ShapeFrame frame = MakeShapeFrame(data, shape.m_BonePositionWS);
    for (u32 i = 0; i < bank.m_ParticleCount; ++i) {
        VerletParticleInstance& particle = m_pParticles[i];
        if ((!all && (particle.m_pData->m_ActiveCollisions & bit) == 0) || IsPinned(particle)) {
            continue;
        }
        cVector q = frame.inverse.Apply(Point(particle.m_CurrentPositionWS));
        if (ellipsoid ? !InsideEllipsoid(q) : !InsideCylinder(q)) {
            particle.m_LastCollisionIdx = kNoCollision;
            continue;
        }
        // The blend runs in the shape's current frame and before the projection, so the particle
        // still ends at radius 1 whatever the blend gave.
        if (particle.m_LastCollisionIdx == index) {
            const cVector q0 = frame.inverse.Apply(Point(particle.m_PreviousPositionWS));
            q = q0 + (q - q0) * keep;
        }
        if (ellipsoid) {
            q = q / Length(q);
        } else {
            // Pushes away from the axis only; x stays, so nothing leaves through an end cap. (0.3,
            // 0.3, 0.4) has radial 0.5 and becomes (0.3, 0.6, 0.8).
            const f32 radial = std::sqrt(q.y * q.y + q.z * q.z);
            q = cVector(q.x, q.y / radial, q.z / radial, 0.0f);
        }
        particle.m_CurrentPositionWS = Point(frame.W.Apply(Point(q)));
        particle.m_LastCollisionIdx = index;
    }

    // Catches an edge that crosses the shape while both its particles are outside. It runs after
    // the particle loop so that it sees the positions already pushed out.
    for (u32 e = 0; e < bank.m_EdgeCount; ++e) {
        const VerletEdgeData& edge = bank.m_pEdges[e];
        if ((!all && (edge.m_ActiveCollisions & bit) == 0) || edge.m_ParticleId[0] >= bank.m_ParticleCount ||
            edge.m_ParticleId[1] >= bank.m_ParticleCount) {
            continue;
        }
        VerletParticleInstance& pa = m_pParticles[edge.m_ParticleId[0]];
        VerletParticleInstance& pb = m_pParticles[edge.m_ParticleId[1]];
        const cVector A = frame.inverse.Apply(Point(pa.m_CurrentPositionWS));
        const cVector B = frame.inverse.Apply(Point(pb.m_CurrentPositionWS));
        const cVector d = B - A;
        // The point nearest the shape's centre on the infinite line through A and B. For A = (-2,
        // 0.5, 0) and B = (2, 0.5, 0) it is (0, 0.5, 0).
        const cVector c = A - d * ((A % d) / (d % d));
        // The dot product is negative only when c lies strictly between the ends. In the example
        // it is 2 * -2 = -4, so the edge is handled.
        if ((ellipsoid ? !InsideEllipsoid(c) : !InsideCylinder(c)) || (c - A) % (c - B) >= 0.0f) {
            continue;
        }
        cVector push;
        if (ellipsoid) {
            const f32 length = Length(c);
            push = length > 0.0f ? c / length - c : cVector(0.0f, 0.0f, 0.0f, 0.0f);
        } else {
            const f32 radial = std::sqrt(c.y * c.y + c.z * c.z);
            push = cVector(0.0f, c.y / radial - c.y, c.z / radial - c.z, 0.0f);
        }
        // Both ends get the same push, which moves the edge without turning it: in the ellipsoid
        // example 0.5 along y, leaving the edge touching the surface. A pinned end stays, so the
        // edge then swings about it.
        if (!IsPinned(pa)) {
            pa.m_CurrentPositionWS = Point(frame.W.Apply(A + push));
        }
        if (!IsPinned(pb)) {
            pb.m_CurrentPositionWS = Point(frame.W.Apply(B + push));
        }
    }
}
