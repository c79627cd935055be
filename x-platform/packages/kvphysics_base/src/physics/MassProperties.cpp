/*
 * Turns a collision volume and a mass or density into the inverse mass, inverse inertia and
 * principal frame that a part definition stores. Spheres, capsules, boxes and cylinders have
 * closed formulas for volume and for moments per unit mass. Mapped arrays are summed through a 4x4
 * integral of second moments, first moments and volume, which is then shifted to its centroid and
 * diagonalised with Jacobi rotations; a type with neither route falls back to its bounding box.
 * ComputeMassProperties picks the route, scales the moments by the mass and writes the inverses.
 */
#include "kv/physics/MassProperties.h"

#include <numbers>

#include "kv/collision/Aggregate.h"

namespace kv::physics {

namespace {

using collision::Volume;
using math::fpu::Max;

constexpr float kPi = std::numbers::pi_v<float>;
// Reciprocals of floats below this can overflow: 1 / 1e-39 exceeds the float maximum of about
// 3.4e38.
constexpr float kSmallestNormal = 1.1754944e-38f;

Matrix44 Transposed(const Matrix44& m) {
    Matrix44 t;
    for (u32 i = 0; i < 4; ++i) {
        for (u32 j = 0; j < 4; ++j) {
            t[i][j] = m[j][i];
        }
    }
    return t;
}

Matrix33 Mult33(const Matrix33& a, const Matrix33& b) {
    Matrix33 r;
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 3; ++j) {
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        }
    }
    return r;
}

Matrix33 Transposed33(const Matrix33& m) {
    return {{m[0][0], m[1][0], m[2][0]}, {m[0][1], m[1][1], m[2][1]}, {m[0][2], m[1][2], m[2][2]}};
}

// Guards the static_cast to MappedArray in ComputeVolumeIntegral; a null aggregate or one without
// a type table counts as no match.
bool IsMappedArray(const collision::Aggregate* aggregate) {
    if (aggregate == nullptr || aggregate->m_vTable == nullptr) {
        return false;
    }
    const auto type = aggregate->m_vTable->m_type;
    return type == collision::KVCOBJECTTYPE_SIMPLEMAPPEDARRAY || type == collision::KVCOBJECTTYPE_KDTREEMAPPEDARRAY;
}

}  // namespace

// Writes moments per unit mass and returns the volume, as the other shape helpers do. The radius
// floor keeps the moments above zero so that they can be inverted later. Radius 1 gives 0.4 on
// each axis and a volume of about 4.19.
float ComputeSphereInertia(float r, Vector3& inertia) {
    r = Max(r, 1e-7f);
    const float moment = 0.4f * r * r;
    inertia = {moment, moment, moment};
    return 4.0f * (kPi * r * r * r) / 3.0f;
}

float ComputeCapsuleInertia(float r, float h, Vector3& inertia) {
    r = Max(r, 1e-7f);
    // A thin capsule is thickened to a twentieth of h, which bounds the ratio between its moments:
    // h = 2 with r = 0.01 is treated as r = 0.1.
    r = Max(r, 0.05f * h);
    const float side = (h * h * h + 4.0f * r * h * h + 0.75f * h * r * r + 1.6f * r * r * r) / (3.0f * h + 4.0f * r);
    inertia = {side, side, 0.4f * r * r};
    return kPi * r * r * (2.0f * h + 4.0f * r / 3.0f);
}

// Fatness is added to both the radius and the half height, so the solid is measured as a
// sharp-edged cylinder around z.
float ComputeCylinderInertia(float radius, float fatness, float halfHeight, Vector3& inertia) {
    const float R = radius + fatness;
    const float H = halfHeight + fatness;
    const float side = (3.0f * R * R + 4.0f * H * H) / 12.0f;
    inertia = {side, side, R * R / 2.0f};
    return 2.0f * kPi * R * R * H;
}

// Moment per unit mass about the axis perpendicular to half extents a and b, for a box padded by
// r. With r = 0 it is the plain box formula (a * a + b * b) / 3.
float FatBoxMoment(float a, float b, float r) { return (a * a + b * b + 2.0f * r * (a + b)) / 3.0f + r * r / 2.0f; }

float ComputeFatBoxInertia(float x, float y, float z, float r, Vector3& inertia) {
    const float m = Max(x, y, z);
    // Each padded half extent must reach a twentieth of the largest one. Extents 1, 1, 0 with r =
    // 0 raise the last to 0.05; with r = 0.1 the floor is negative and changes nothing.
    const float floor = Max(0.05f * (r + m), 1e-7f) - r;
    x = Max(x, floor);
    y = Max(y, floor);
    z = Max(z, floor);
    inertia = {FatBoxMoment(y, z, r), FatBoxMoment(z, x, r), FatBoxMoment(x, y, r)};
    // Sum of the core box, six face slabs, twelve quarter cylinders along the edges and eight
    // corner pieces that form one sphere.
    return 8.0f * x * y * z + 8.0f * r * (x * y + y * z + z * x) + 2.0f * kPi * r * r * (x + y + z) +
           (4.0f / 3.0f) * kPi * r * r * r;
}

// Results are in the volume's own frame, so callers must account for volume.transform. On false
// neither output has been written, which lets ComputeMassProperties keep its defaults.
bool ComputeSimpleInertia(const Volume& volume, Vector3& inertia, float& volumeOut) {
    switch (volume.GetType()) {
        case collision::VOLUMETYPESPHERE:
            volumeOut = ComputeSphereInertia(volume.radius, inertia);
            return true;
        case collision::VOLUMETYPECAPSULE:
            volumeOut = ComputeCapsuleInertia(volume.radius, volume.capsuleData.hh, inertia);
            return true;
        case collision::VOLUMETYPEBOX:
            volumeOut =
                ComputeFatBoxInertia(volume.boxData.hx, volume.boxData.hy, volume.boxData.hz, volume.radius, inertia);
            return true;
        case collision::VOLUMETYPECYLINDER:
            volumeOut = ComputeCylinderInertia(volume.cylinderData.innerRadius, volume.radius, volume.cylinderData.hh,
                                               inertia);
            return true;
        default:
            return false;
    }
}

// Converts moments back to second moments: d.x is the mean of y*y + z*z, so (d.y + d.z - d.x) / 2
// is the mean of x*x. A box with half extents 1 has d = 2/3 and V = 8, giving 8/3 on the diagonal.
// The body must be centred with its principal axes on x, y and z, because no other terms are
// filled in.
void ConstructIntegral(Matrix44& J, const Vector3& d, float V) {
    J = Matrix44();
    J[0][0] = V * (d.y + d.z - d.x) / 2.0f;
    J[1][1] = V * (d.z + d.x - d.y) / 2.0f;
    J[2][2] = V * (d.x + d.y - d.z) / 2.0f;
    J[3][3] = V;
}

// Points are row vectors, so the integral changes as AT * J * A, with the translation in the last
// row of A. Moving a centred body by 2 along x sets J[3][0] to 2V and adds 4V to J[0][0].
void TransformIntegral(Matrix44& J, const Matrix44Affine* T) {
    if (T == nullptr) {
        return;
    }
    const Matrix44 A(T->xAxis.x, T->xAxis.y, T->xAxis.z, 0.0f, T->yAxis.x, T->yAxis.y, T->yAxis.z, 0.0f, T->zAxis.x,
                     T->zAxis.y, T->zAxis.z, 0.0f, T->wAxis.x, T->wAxis.y, T->wAxis.z, 1.0f);
    J = math::fpu::Mult(math::fpu::Mult(Transposed(A), J), A);
}

// Gives the integral in the space that holds the volume, recursing for array members. J is not
// written when the result is false.
bool ComputeVolumeIntegral(const Volume& volume, Matrix44& J) {
    if (volume.GetType() == collision::VOLUMETYPENULL) {
        return false;
    }
    Vector3 inertia;
    float v = 0.0f;
    if (ComputeSimpleInertia(volume, inertia, v)) {
        ConstructIntegral(J, inertia, v);
        TransformIntegral(J, &volume.transform);
        return true;
    }
    // The volume types' tables carry no volume-integral method on this platform.
    if (volume.GetType() == collision::VOLUMETYPEAGGREGATE && IsMappedArray(volume.aggregateData.agg)) {
        const auto* array = static_cast<const collision::MappedArray*>(volume.aggregateData.agg);
        // Accumulation starts from the default-constructed matrix, so that default has to be all
        // zeros. Each member arrives with its own transform applied; overlapping members count
        // twice.
        Matrix44 sum;
        bool any = false;
        for (u32 i = 0; i < array->m_numVolumes; ++i) {
            Matrix44 member;
            if (ComputeVolumeIntegral(array->m_volumes[i], member)) {
                for (u32 r = 0; r < 4; ++r) {
                    for (u32 c = 0; c < 4; ++c) {
                        sum[r][c] += member[r][c];
                    }
                }
                any = true;
            }
        }
        // Members without integrals add nothing: an array of only such members has none either.
        if (!any || !(sum[3][3] > 0.0f)) {
            return false;
        }
        J = sum;
        TransformIntegral(J, &volume.transform);
        return true;
    }
    collision::AABBox box;
    if (volume.vTable == nullptr || volume.vTable->getBBox == nullptr || volume.GetBBox(nullptr, 0, box) == 0) {
        return false;
    }
    // ComputeFatBoxInertia may thicken its own copies of a flat box's extents, while the centre
    // below still uses the measured half size.
    const Vector3 half = (box.Max() - box.Min()) * 0.5f;
    const float v2 = ComputeFatBoxInertia(half.x, half.y, half.z, 0.0f, inertia);
    ConstructIntegral(J, inertia, v2);
    Matrix44Affine placement = math::fpu::GetMatrix44Affine_Identity();
    placement.wAxis = box.Min() + half;
    TransformIntegral(J, &placement);
    return true;
}

// Finds the rotation that zeroes the off-diagonal c of a symmetric 2x2 block, taking the smaller
// of the two possible angles. For a = b = 2 and c = 1, theta is 0 and t is 1, so s and co are both
// about 0.707 and the diagonal becomes 3 and 1.
void DiagonalizeSymmetric22(float a, float b, float c, float& s, float& co) {
    float t = 0.0f;
    // Skipping a negligible c also covers a == b with c == 0, which would divide zero by zero.
    // Otherwise theta stays below about 5e18, so its square fits in a float.
    if (!(math::fpu::Abs(c) <= 1e-19f * math::fpu::Abs(a - b))) {
        const float theta = (a - b) / (2.0f * c);
        const float sigma = theta >= 0.0f ? 1.0f : -1.0f;
        t = sigma / (math::fpu::Abs(theta) + std::sqrt(theta * theta + 1.0f));
    }
    co = 1.0f / std::sqrt(t * t + 1.0f);
    s = t * co;
}

// Jacobi iteration: M is overwritten by its diagonal form and the rotations build up in R. Returns
// the sweeps performed; maxSweeps means the limit ended the loop, without a last convergence test.
u32 DiagonalizeSymmetric33(Matrix33& M, Matrix33& R, u32 maxSweeps, float tolerance) {
    R = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    static constexpr u32 kPairs[3][2] = {{0, 1}, {2, 0}, {1, 2}};
    u32 sweeps = 0;
    for (; sweeps < maxSweeps; ++sweeps) {
        const Vector3 off{M[2][1], M[0][2], M[0][1]};
        const Vector3 diag{M[0][0], M[1][1], M[2][2]};
        if (math::fpu::MagnitudeSquared(off) <= tolerance * tolerance * math::fpu::MagnitudeSquared(diag)) {
            break;
        }
        for (const auto& pq : kPairs) {
            const u32 p = pq[0], q = pq[1];
            float s = 0.0f, co = 1.0f;
            DiagonalizeSymmetric22(M[p][p], M[q][q], M[p][q], s, co);
            Matrix33 G{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            G[p][p] = co;
            G[q][q] = co;
            G[p][q] = s;
            G[q][p] = -s;
            // Each pair must read the M left by the previous one, and R has to collect the
            // rotations in the same order to stay matched with M.
            M = Mult33(Mult33(G, M), Transposed33(G));
            R = Mult33(G, R);
        }
    }
    return sweeps;
}

// V must be above zero, which the caller checks, because both the centroid and the final moments
// are divided by it.
void DiagonaliseVolumeIntegral(const Matrix44& J0, Matrix44Affine& frame, Vector3& d, float& V) {
    V = J0[3][3];
    const Vector3 c = Vector3{J0[3][0], J0[3][1], J0[3][2]} / V;
    Matrix44 J = J0;
    Matrix44Affine toCentroid = math::fpu::GetMatrix44Affine_Identity();
    toCentroid.wAxis = -c;
    TransformIntegral(J, &toCentroid);

    Matrix33 tensor;
    // A moment about one axis is the sum of the second moments along the other two. These entries
    // still contain the factor V until the last step.
    tensor[0][0] = J[1][1] + J[2][2];
    tensor[1][1] = J[2][2] + J[0][0];
    tensor[2][2] = J[0][0] + J[1][1];
    tensor[0][1] = tensor[1][0] = -(J[0][1] + J[1][0]) / 2.0f;
    tensor[0][2] = tensor[2][0] = -(J[0][2] + J[2][0]) / 2.0f;
    tensor[1][2] = tensor[2][1] = -(J[1][2] + J[2][1]) / 2.0f;
    Matrix33 R;
    DiagonalizeSymmetric33(tensor, R, 10, 1e-12f);

    // The sweeps leave D = R T RT: principal direction i is row i of R, paired with diagonal entry i.
    frame = {R[0], R[1], R[2], c};
    Vector3 e{tensor[0][0], tensor[1][1], tensor[2][2]};
    // Caps the spread of the moments at 200 to 1, so a needle-like body keeps a finite inverse:
    // 10, 10, 0.01 becomes 10, 10, 0.05.
    const float floor = 0.005f * Max(e.x, e.y, e.z);
    e = {Max(e.x, floor), Max(e.y, floor), Max(e.z, floor)};
    d = e / V;
}

bool ComputeMassProperties(PartDefinition& definition, float mass, float density, float* volumeOut) {
    // Defaults describe a box with unit sides: (0.25 + 0.25) / 3 = 1/6 per axis and volume 1. They
    // stay in use when no volume yields a result.
    Vector3 d{1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f};
    float V = 1.0f;
    Matrix44Affine frame = math::fpu::GetMatrix44Affine_Identity();
    bool found = false;
    if (definition.m_volume != nullptr) {
        const Volume& volume = *definition.m_volume;
        Matrix44 J;
        if (ComputeSimpleInertia(volume, d, V)) {
            frame = volume.transform;
            found = true;
        } else if (ComputeVolumeIntegral(volume, J) && J[3][3] > 0.0f) {
            found = true;
            DiagonaliseVolumeIntegral(J, frame, d, V);
        }
    }

    const Matrix44Affine identity = math::fpu::GetMatrix44Affine_Identity();
    // The sum of d is a squared length, so the offset is judged relative to body size. For unit
    // sides the sum is 0.5 and the limit is about 0.0007.
    const bool atOrigin = math::fpu::MagnitudeSquared(frame.wAxis) < 0.001f * 0.001f * (d.x + d.y + d.z);
    if (atOrigin && math::fpu::IsSimilar(frame.xAxis, identity.xAxis, 0.001f) &&
        math::fpu::IsSimilar(frame.yAxis, identity.yAxis, 0.001f) &&
        math::fpu::IsSimilar(frame.zAxis, identity.zAxis, 0.001f)) {
        definition.SetInverseBodyLTM(nullptr);
    } else {
        // This inverse requires orthonormal axes, so a volume transform that reaches it must hold
        // no scale.
        const Matrix44Affine inverse = math::fpu::InverseOfMatrixWithOrthonormal3x3(frame);
        definition.SetInverseBodyLTM(&inverse);
    }

    // The negated test also catches NaN, besides zero and negative masses, and then derives the
    // mass from the density.
    if (!(mass >= kSmallestNormal)) {
        mass = density * V;
    }
    // Neither a mass nor a density: a unit mass keeps the inverses finite.
    if (!(mass >= kSmallestNormal)) {
        mass = 1.0f;
        found = false;
    }
    const Vector3 moments = d * mass;
    Inertia& inertia = definition.m_inertia;
    inertia.mInvTens.SetVector3({1.0f / moments.x, 1.0f / moments.y, 1.0f / moments.z});
    inertia.mInvMass = 1.0f / mass;
    inertia.mSpherical = Max(moments.x, moments.y, moments.z);
    if (volumeOut != nullptr) {
        *volumeOut = V;
    }
    return found;
}

}  // namespace kv::physics
