#pragma once
// Plugin kind 123: keeps its entity at another entity, found by name hash. It copies the followed
// entity's position plus an offset, and optionally its axes, into its own entity's world matrix, every
// step or each time its entity is switched on. Only the matrix is written. A followed entity that does
// not exist (yet) leaves the follower where it is.
#include "Common/Endian.h"
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/shared/ResourceIdentifier.h"

enum EFollowerUpdateBehaviour : u32 {
    NEVER = 0,
    UPDATE_WHEN_TURNED_ON = 1,
    UPDATE_ALWAYS = 2,
    eFollowerUpdateBehaviour_LIMIT = 3,
};

enum EFollowerOrientBehaviour : u32 {
    POSITION_AND_ORIENTATION = 0,  // the followed matrix; the offset lies in its axes
    POSITION_ONLY = 1,             // own axes; the offset in world axes
    POSITION_XZ_ONLY = 2,          // own axes and height
    eFollowerOrientBehaviour_LIMIT = 3,
};

struct PluginSeedFollower : HybridPluginSeed {
    ResourceIdentifierBE mFollow;             // "Follow": word 0 is the followed entity's name hash
    Zeph::Endian::BigU32 mUpdateBehaviour;    // "UpdateBehaviour"
    Zeph::Endian::BigU32 mOrientBehaviour;    // "OrientBehaviour"
    Zeph::Endian::BigU32 mUnused[2];          // keeps the offset on its 16-byte place
    Zeph::Endian::BigF32 mOffset[4];          // "Offset"
};
static_assert(sizeof(PluginSeedFollower) == 64 && offsetof(PluginSeedFollower, mUpdateBehaviour) == 32 &&
              offsetof(PluginSeedFollower, mOffset) == 48);

class PluginFollower : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_FOLLOWER;

    void Init(HybridPluginSeed* seed) override;
    void SimUpdate(const cTime& time) override;
    void HybridTurnedOn() override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    void UpdatePosition();

    static void SeedDefaults(HybridPluginSeed* seed);

    HybridRef mFollow;
    EFollowerUpdateBehaviour mUpdateBehaviour = UPDATE_ALWAYS;
    EFollowerOrientBehaviour mOrientBehaviour = POSITION_AND_ORIENTATION;
    cVector mOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginFollowerInfo;
