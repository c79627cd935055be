#pragma once
// Every collision shape is a Volume: a flat record (placement, type data, rounding radius, identity)
// that reaches its type's behaviour through a method table of plain function pointers. A null slot is
// empty and must not be called. Volumes are plain values: copying one copies its table pointer.
// InitializeVTables must run before the first volume is built (the physics manager's open calls it).
#include "kv/collision/AABBox.h"
#include "kv/math/fpu/Math.h"
#include "platform/types.h"

namespace kv::collision {

enum VolumeType : u32 {
    VOLUMETYPENULL = 0,
    VOLUMETYPESPHERE = 1,
    VOLUMETYPECAPSULE = 2,
    VOLUMETYPETRIANGLE = 3,
    VOLUMETYPEBOX = 4,
    VOLUMETYPECYLINDER = 5,
    VOLUMETYPEAGGREGATE = 6,
    VOLUMETYPECONVEXHULL = 8,  // reserved, no table
    VOLUMETYPECUSTOM = 15,     // reserved, no table
    VOLUMETYPENUMINTERNALTYPES = 16,
};

class Aggregate;
class Volume;
struct GPInstance;

// The extent of a shape projected on a direction; arrays keep the four-float stride.
struct Interval {
    float min;
    float max;
    float padding[2];
};

// One edge of a feature: unit direction and length from base; pn is the outward in-plane normal of a
// face polygon's edge. Points closer than sqrt(2^-23) make a degenerate edge (length 0, zero direction).
struct FeatureEdge {
    FeatureEdge() = default;
    FeatureEdge(const Vector3& a, const Vector3& b);

    Vector3 base;
    Vector3 dir;
    Vector3 pn;
    float length;
};

// The part of a shape furthest along a direction: a point (numedges 0, pt), an edge (1, edges[0]) or a
// face polygon (3 or more, edges[0..numedges), vertex k being edges[k].base).
struct Feature {
    static constexpr s32 kMaxEdges = 8;

    u32 region;
    FeatureEdge edges[kMaxEdges];
    Vector3 ownNormal;
    Vector3 pt;
    s32 numedges;
};

// A segment parameter num/den, compared without dividing (denominators positive).
struct Fraction {
    float num;
    float den;
};
inline bool FracLT(const Fraction& a, const Fraction& b) { return a.num * b.den < b.num * a.den; }

// A query's reference to one volume: the placement of its frame in the query's frame (tm points at the
// record's own copy, or is null), its box in that frame and the child path tag.
struct VolRef {
    VolRef() = default;
    VolRef(const VolRef& other) { *this = other; }
    VolRef& operator=(const VolRef& other) {
        volume = other.volume;
        tmContents = other.tmContents;
        tm = other.tm != nullptr ? &tmContents : nullptr;
        bBox = other.bBox;
        tag = other.tag;
        numTagBits = other.numTagBits;
        return *this;
    }

    const Volume* volume = nullptr;
    const Matrix44Affine* tm = nullptr;
    Matrix44Affine tmContents{};
    AABBox bBox;
    u32 tag = 0;  // the child path (1-based child indices, each in its aggregate's tag bits)
    u8 numTagBits = 0;
};

struct VolumeLineSegIntersectResult {
    const Volume* v;
    Vector3 position;  // on the volume's own surface, world space
    Vector3 normal;    // world unit normal
    Vector3 volParam;  // type-specific: capsule (cap code, last axial step, axial start); box region codes
    float lineParam;   // 0 at the segment's start, 1 at its end
    VolRef vRef;
};

class Volume {
public:
    // Slots take the volume as their first argument. An owner transform, when given, follows the
    // volume's own transform; null means the volume's transform is its world placement.
    struct VTable {
        VolumeType typeID;
        u32 (*getBBox)(const Volume*, const Matrix44Affine* tm, u32 options, AABBox& out);
        Vector3 (*getBBoxDiag)(const Volume*);
        u32 (*getInterval)(const Volume*, const Vector3& dir, Interval& out);
        u32 (*getMaximumFeature)(const Volume*, u32 index, const Vector3& dir, Feature& out);
        u32 (*createGPInstance)(const Volume*, GPInstance& out, const Matrix44Affine* tm);
        u32 (*lineSegIntersect)(const Volume*, const Vector3& start, const Vector3& end, const Matrix44Affine* tm,
                                VolumeLineSegIntersectResult& out, float fatness);
        void (*release)(Volume*);
        const char* name;
        u32 flags;
        u32 (*getMoments)(const Volume*, math::fpu::Matrix33Template<float>& out);
        u32 (*getAsTriangles)(const Volume*, const Matrix44Affine* tm, void* out);
    };

    // Inline: the meshes build a volume for every triangle a query reports.
    Volume(VolumeType type, float r)
        : transform(math::fpu::GetMatrix44Affine_Identity()),
          vTable(vTableArray[type]),
          boxData{0.0f, 0.0f, 0.0f},
          radius(r),
          groupID(0),
          surfaceID(0),
          m_flags(kFlagEnabled) {}

    // Fills vTableArray: entry 0 null, 1 to 6 the built-in tables, the reserved types null.
    static void InitializeVTable();

    u32 GetBBox(const Matrix44Affine* tm, u32 options, AABBox& out) const { return vTable->getBBox(this, tm, options, out); }
    Vector3 GetBBoxDiag() const { return vTable->getBBoxDiag(this); }
    u32 GetInterval(const Vector3& dir, Interval& out) const { return vTable->getInterval(this, dir, out); }
    u32 GetMaximumFeature(u32 index, const Vector3& dir, Feature& out) const {
        return vTable->getMaximumFeature(this, index, dir, out);
    }
    u32 CreateGPInstance(GPInstance& out, const Matrix44Affine* tm) const { return vTable->createGPInstance(this, out, tm); }
    u32 LineSegIntersect(const Vector3& start, const Vector3& end, const Matrix44Affine* tm,
                         VolumeLineSegIntersectResult& out, float fatness) const {
        return vTable->lineSegIntersect(this, start, end, tm, out, fatness);
    }
    void Release() { vTable->release(this); }
    VolumeType GetType() const { return vTable != nullptr ? vTable->typeID : VOLUMETYPENULL; }
    u32 GetSurface() const { return surfaceID; }

    // The world placement: the volume's transform followed by the owner's, when there is one.
    Matrix44Affine WorldTransform(const Matrix44Affine* tm) const {
        return tm != nullptr ? math::fpu::Mult(transform, *tm) : transform;
    }

    static const VTable* vTableArray[VOLUMETYPENUMINTERNALTYPES];

    Matrix44Affine transform;
    const VTable* vTable;
    union {
        struct {
            Aggregate* agg;
        } aggregateData;
        struct {
            float hh;
        } capsuleData;
        struct {
            float edgeCos0, edgeCos1, edgeCos2;
        } triangleData;
        struct {
            float hx, hy, hz;
        } boxData;
        struct {
            float hh, innerRadius;
        } cylinderData;
        struct {
            void* data;
            u32 type;
        } customData;
    };
    float radius;   // sphere and capsule radius; fatness of box, cylinder and triangle; 0 for an aggregate
    u32 groupID;    // collision group: row and column of the culling table
    u32 surfaceID;  // surface (material) id
    u32 m_flags;    // bit 0: enabled; bits 1 and 4 to 11: triangle volumes only

    static constexpr u32 kFlagEnabled = 0x1;
};

// Always 1; the physics manager's open calls it before the first volume is built.
u32 InitializeVTables();

// The built-in tables. The triangle and aggregate types fill their slots where those types are built.
extern constinit const Volume::VTable globalSphereVTable;
extern constinit const Volume::VTable globalCapsuleVTable;
extern constinit const Volume::VTable globalTriangleVTable;
extern constinit const Volume::VTable globalBoxVTable;
extern constinit const Volume::VTable globalCylinderVTable;
extern constinit const Volume::VTable globalAggregateVolumeVTable;

// Normalises the three vectors in place and returns their former lengths (x, y, z); callers pass non-zero
// vectors.
Vector3 NormalizeReturnMagnitude3Fast(Vector3& a, Vector3& b, Vector3& c);

}  // namespace kv::collision
