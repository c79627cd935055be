/*
 * Answers an entity's box size and centre from seeded values instead of from a physics body. Init
 * copies the seed, Tweak can overwrite size or offset later, and GetObjectSize works the centre
 * out from the entity's current matrix at each call, so nothing needs refreshing when the entity
 * moves. Both Init and GetObjectSize need mpHybrid to be set.
 */
#include "plugins/physics/PluginPhysicsFake.h"

#include <cstddef>
#include <cstring>

namespace {

using Seed = PluginSeedPhysicsFake;

constexpr HybridAttributeEntry kPluginPhysicsFakeMetaTags[] = {
    {16, 0, offsetof(Seed, mSize), 0, "Size"},
    {16, 0, offsetof(Seed, mOffset), 1, "Offset"},
    {4, 0, offsetof(Seed, mMoving), 2, "Moving"},
    {},
};
constexpr HybridAttributeTable kPluginPhysicsFakeAttributeTable(kPluginPhysicsFakeMetaTags);

cVector VectorOf(const Zeph::Endian::BigF32 (&words)[4]) { return cVector(words[0], words[1], words[2], words[3]); }

}  // namespace

constinit HybridPluginInfo gPluginPhysicsFakeInfo("PluginPhysicsFake", &PluginPhysicsFake::mBaseID, PluginPhysicsFake::kKind,
                                                  sizeof(PluginPhysicsFake), sizeof(PluginSeedPhysicsFake),
                                                  &kPluginPhysicsFakeAttributeTable, &PluginPhysicsFake::SeedDefaults);

void PluginPhysicsFake::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    const float size[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    for (u32 i = 0; i < 4; ++i) {
        own->mSize[i] = size[i];
        own->mOffset[i] = 0.0f;
    }
    own->mMoving = 0u;
}

void PluginPhysicsFake::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    mpHybrid->SetCharacterInterest();
    m_Size = VectorOf(own->mSize);
    m_Offset = VectorOf(own->mOffset);
    m_Moving = own->mMoving != 0u;
}

void PluginPhysicsFake::Tweak(u32 attribute, const void* value) {
    // Moving (attribute 2) is fixed by the seed and cannot be tweaked.
    if (value == nullptr || attribute > 1) {
        return;
    }
    cVector v;
    std::memcpy(&v, value, sizeof v);
    (attribute == 0 ? m_Size : m_Offset) = v;
}

void PluginPhysicsFake::GetObjectSize(cVector& size, cVector& centre) {
    size = m_Size;
    const cMatrix& m = mpHybrid->mPosition;
    // The offset goes through the entity's axes: offset (1, 0, 0) with x axis (0, 0, 1) puts the
    // centre at the entity's position plus (0, 0, 1). Otherwise it is added along world axes,
    // however the entity is turned.
    if (m_Moving) {
        cMatrix offset;
        offset.BuildTranslation(m_Offset);
        cMatrix product;
        product.Mul(offset, m);
        centre = product.wa;
        return;
    }
    centre = cVector(m.wa.x + m_Offset.x, m.wa.y + m_Offset.y, m.wa.z + m_Offset.z, 0.0f);
}
