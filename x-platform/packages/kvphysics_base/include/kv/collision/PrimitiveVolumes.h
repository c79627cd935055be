#pragma once
// The four primitive volumes, built in caller memory. Capsule and cylinder axes are local z; a box's
// axes are its rotation rows. Box, cylinder and capsule keep their core dimensions in the type data and
// their rounding in radius (the capsule's radius, the fatness of box and cylinder). Initialize builds
// nothing and returns null for a resource without memory.
#include "kv/collision/Volume.h"
#include "kv/core/resource/ResourceDescriptor.h"

namespace kv::collision {

class SphereVolume : public Volume {
public:
    explicit SphereVolume(float r) : Volume(VOLUMETYPESPHERE, r) {}

    static ResourceDescriptor GetResourceDescriptor(float) { return {sizeof(SphereVolume), alignof(SphereVolume)}; }
    static SphereVolume* Initialize(const Resource& resource, float r);
};

class CapsuleVolume : public Volume {
public:
    CapsuleVolume(float r, float halfHeight) : Volume(VOLUMETYPECAPSULE, r) { capsuleData.hh = halfHeight; }

    static ResourceDescriptor GetResourceDescriptor(float, float) {
        return {sizeof(CapsuleVolume), alignof(CapsuleVolume)};
    }
    static CapsuleVolume* Initialize(const Resource& resource, float r, float halfHeight);
};

class CylinderVolume : public Volume {
public:
    CylinderVolume(float r, float halfHeight, float fatness) : Volume(VOLUMETYPECYLINDER, fatness) {
        cylinderData.hh = halfHeight;
        cylinderData.innerRadius = r;
    }

    static ResourceDescriptor GetResourceDescriptor(float, float, float) {
        return {sizeof(CylinderVolume), alignof(CylinderVolume)};
    }
    static CylinderVolume* Initialize(const Resource& resource, float r, float halfHeight, float fatness);

    // The line test runs the thin form (flat caps) when radius plus fatness is 0, else the fat form
    // (rims rounded by radius plus fatness).
    static u32 ThinLineSegIntersect(const Volume* volume, const Vector3& start, const Vector3& end,
                                    const Matrix44Affine* tm, VolumeLineSegIntersectResult& out);
    static u32 FatLineSegIntersect(const Volume* volume, const Vector3& start, const Vector3& end,
                                   const Matrix44Affine* tm, VolumeLineSegIntersectResult& out, float fatness);
};

class BoxVolume : public Volume {
public:
    BoxVolume(const Vector3& halfExtents, float fatness) : Volume(VOLUMETYPEBOX, fatness) {
        boxData.hx = halfExtents.x;
        boxData.hy = halfExtents.y;
        boxData.hz = halfExtents.z;
    }

    static ResourceDescriptor GetResourceDescriptor(const Vector3&, float) {
        return {sizeof(BoxVolume), alignof(BoxVolume)};
    }
    static BoxVolume* Initialize(const Resource& resource, const Vector3& halfExtents, float fatness);
};

static_assert(sizeof(SphereVolume) == sizeof(Volume) && sizeof(BoxVolume) == sizeof(Volume) &&
              sizeof(CapsuleVolume) == sizeof(Volume) && sizeof(CylinderVolume) == sizeof(Volume));

}  // namespace kv::collision
