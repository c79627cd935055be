#pragma once
// Plugin kind 9: a box size and centre for an entity without a rigid body, so that code asking an
// entity for its extent (through ObjectSize) has an answer. No entity type of the game holds one; the
// kind is registered all the same. Sizes are returned as given, zero or negative included.
#include "Common/Endian.h"
#include "plugins/physics/PluginPhysics.h"

struct PluginSeedPhysicsFake : HybridPluginSeed {
    Zeph::Endian::BigF32 mSize[4];    // "Size"
    Zeph::Endian::BigF32 mOffset[4];  // "Offset": entity origin to box centre
    Zeph::Endian::BigU32 mMoving;     // "Moving": the offset turns with the entity
};
static_assert(sizeof(PluginSeedPhysicsFake) == 52 && offsetof(PluginSeedPhysicsFake, mOffset) == 32 &&
              offsetof(PluginSeedPhysicsFake, mMoving) == 48);

class PluginPhysicsFake : public HybridPlugin, public ObjectSize {
public:
    static constexpr u32 kKind = ePLUGIN_PHYSICS_FAKE;

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override {}
    // 0 "Size", 1 "Offset" (a cVector each); anything else changes nothing.
    void Tweak(u32 attribute, const void* value) override;
    void SimUpdate(const cTime&) override {}
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }
    void GetObjectSize(cVector& size, cVector& centre) override;
    static void SeedDefaults(HybridPluginSeed* seed);

    cVector m_Size = cVector(1.0f, 1.0f, 1.0f, 0.0f);
    cVector m_Offset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    bool m_Moving = false;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginPhysicsFakeInfo;
