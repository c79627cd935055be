#pragma once
// Mass properties of a part from its collision volume: closed forms for the primitives, volume
// integral matrices J = integral of [p 1]T[p 1] dV for everything else (summed over aggregates, moved
// between frames, diagonalised by Jacobi rotations). Inertia triples are per unit mass.
#include "kv/collision/Volume.h"
#include "kv/math/fpu/Math.h"
#include "kv/physics/Assembly.h"

namespace kv::physics {

using math::fpu::Matrix44;

float ComputeSphereInertia(float radius, Vector3& inertia);
float ComputeCapsuleInertia(float radius, float halfHeight, Vector3& inertia);
float ComputeCylinderInertia(float radius, float fatness, float halfHeight, Vector3& inertia);
float ComputeFatBoxInertia(float halfX, float halfY, float halfZ, float fatness, Vector3& inertia);
float FatBoxMoment(float a, float b, float r);

// Sphere, capsule, box and cylinder; false (outputs untouched) for any other type.
bool ComputeSimpleInertia(const collision::Volume& volume, Vector3& inertia, float& volumeOut);

// The integral of a solid centred at the origin with the frame axes as principal axes.
void ConstructIntegral(Matrix44& J, const Vector3& inertia, float volume);
// Into the frame the matrix maps to (J becomes AT J A); null leaves J as it is.
void TransformIntegral(Matrix44& J, const Matrix44Affine* matrix);
// False when no integral can be given, including an aggregate none of whose members has one.
bool ComputeVolumeIntegral(const collision::Volume& volume, Matrix44& J);
// Principal frame (rows the principal axes, position the centroid), inertia triple and volume. The
// integral must have a positive volume.
void DiagonaliseVolumeIntegral(const Matrix44& J, Matrix44Affine& frame, Vector3& inertia, float& volume);

// Jacobi sweeps: on return M is close to diagonal, D = R M0 RT, and the rows of R are the principal
// directions matching the diagonal in order. Returns the sweeps carried out.
u32 DiagonalizeSymmetric33(Matrix33& M, Matrix33& R, u32 maxSweeps, float tolerance);
void DiagonalizeSymmetric22(float a, float b, float c, float& sine, float& cosine);

// Fills the definition's inertia and inverse body matrix; true when its volume gave mass properties.
// Without a usable volume the unit cube stands in; without a usable mass or density the mass is 1.
bool ComputeMassProperties(PartDefinition& definition, float mass, float density, float* volumeOut);

}  // namespace kv::physics
