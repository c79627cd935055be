/*
 * Tests points against a box, cylinder or ellipsoid derived from an entity's matrix. BuildFrame
 * splits the matrix into unit axes, full extents and reciprocal squared half extents; both
 * Contains overloads read only these cached values and the type. SimUpdate rebuilds them when the
 * matrix differs from the copy kept at the last build, so the answers depend on Init and SimUpdate
 * having run.
 */
#include "plugins/region/PluginRegion.h"

#include <cmath>

namespace {

constexpr HybridAttributeEntry kPluginRegionMetaTags[] = {
    {4, 0, offsetof(PluginSeedRegion, mRegionType), 0, "RegionType"},
    {},
};
constexpr HybridAttributeTable kPluginRegionAttributeTable(kPluginRegionMetaTags);

bool SameXYZ(const cVector& a, const cVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

constinit HybridPluginInfo gPluginRegionInfo("PluginRegion", &PluginRegion::mBaseID, PluginRegion::kKind,
                                             sizeof(PluginRegion), sizeof(PluginSeedRegion),
                                             &kPluginRegionAttributeTable, &PluginRegion::SeedDefaults);

void PluginRegion::SeedDefaults(HybridPluginSeed* seed) { static_cast<PluginSeedRegion*>(seed)->mRegionType = Box; }

void PluginRegion::Init(HybridPluginSeed* seed) { InitRegion(static_cast<const PluginSeedRegion*>(seed)); }

// Builds the frame at once, so Contains can answer before the first SimUpdate. A null seed gives a
// Box.
void PluginRegion::InitRegion(const PluginSeedRegion* seed) {
    if (mpHybrid != nullptr) {
        mpHybrid->mbDontSleep = 1;
    }
    BuildFrame();
    m_RegionType = seed != nullptr ? static_cast<ERegionType>(static_cast<u32>(seed->mRegionType)) : Box;
}

void PluginRegion::BuildFrame() {
    if (mpHybrid == nullptr) {
        return;
    }
    const cMatrix& m = mpHybrid->mPosition;
    m_WorldFrame = m;
    cVector* rows[3] = {&m_WorldFrame.xa, &m_WorldFrame.ya, &m_WorldFrame.za};
    float extent[3] = {};
    float recip[3] = {};
    for (u32 i = 0; i < 3; ++i) {
        cVector& row = *rows[i];
        const float sum = row.x * row.x + row.y * row.y + row.z * row.z;
        extent[i] = sum > 0.0f ? std::sqrt(sum) : 0.0f;
        if (extent[i] > 0.0f) {
            // An axis row of length 4 gives half 2 and reciprocal 0.25; a local coordinate of 2
            // then yields 2 * 2 * 0.25 = 1, exactly on the surface.
            const float half = 0.5f * extent[i];
            recip[i] = 1.0f / (half * half);
            row = cVector(row.x / extent[i], row.y / extent[i], row.z / extent[i], 0.0f);
        } else {
            row = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    m_LocalScale = cVector(extent[0], extent[1], extent[2], 0.0f);
    m_RecipHalfLocalScaleSq = cVector(recip[0], recip[1], recip[2], 0.0f);
    m_LastPosition = m;
}

void PluginRegion::SimUpdate(const cTime&) {
    if (mpHybrid == nullptr) {
        return;
    }
    const cMatrix& m = mpHybrid->mPosition;
    // Compares with the raw matrix, not m_WorldFrame, whose rows are normalised and would differ
    // for any scaled entity.
    if (!SameXYZ(m.xa, m_LastPosition.xa) || !SameXYZ(m.ya, m_LastPosition.ya) || !SameXYZ(m.za, m_LastPosition.za) ||
        !SameXYZ(m.wa, m_LastPosition.wa)) {
        BuildFrame();
    }
}

bool PluginRegion::Contains(const cVector& point) const {
    // A flat or collapsed frame has no inside (and no half extent to divide by).
    if (!(m_LocalScale.x > 0.0f && m_LocalScale.y > 0.0f && m_LocalScale.z > 0.0f)) {
        return false;
    }
    const cVector& origin = m_WorldFrame.wa;
    const cVector d(point.x - origin.x, point.y - origin.y, point.z - origin.z);
    const cVector h(0.5f * m_LocalScale.x, 0.5f * m_LocalScale.y, 0.5f * m_LocalScale.z);
    // Cheap rejection by the sphere through the box corners, which encloses all three shapes. With
    // extents of 2 the limit is 3, so a point 2 away along an axis (4 > 3) is rejected without
    // projecting it.
    if (d % d > h % h) {
        return false;
    }
    const float lx = d % m_WorldFrame.xa;
    const float ly = d % m_WorldFrame.ya;
    const float lz = d % m_WorldFrame.za;
    const cVector& r = m_RecipHalfLocalScaleSq;
    switch (m_RegionType) {
        case Box:
            return -h.x <= lx && lx <= h.x && -h.y <= ly && ly <= h.y && -h.z <= lz && lz <= h.z;
        case Cylinder:
            return -h.y <= ly && ly <= h.y && lx * lx * r.x + lz * lz * r.z <= 1.0f;
        case Sphere:
            return lx * lx * r.x + ly * ly * r.y + lz * lz * r.z <= 1.0f;
        // InitRegion stores the seed's type unchecked; a value outside the enum ends here and
        // contains nothing.
        default:
            return false;
    }
}

// Only the entity's origin is tested, so one that overlaps the region with its origin outside
// counts as outside.
bool PluginRegion::Contains(const HybridRef& entity) const {
    const Hybrid* other = entity.GetpHybrid();
    return other != nullptr && Contains(other->mPosition.GetAxisW());
}
