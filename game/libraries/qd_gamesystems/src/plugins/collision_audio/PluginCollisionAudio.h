#pragma once
// Plugin kind 24: the sounds an entity makes when it hits things. It reports each collision to the
// collision-sound manager with the entity's material, size and type, its position, and the time since
// its last collision; collisions in the first 6 s after its first step are ignored, so that objects
// settling at start make no sound.
#include "audio/AudioCollisionManager.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

struct PluginSeedCollisionAudio : HybridPluginSeed {
    Ptr32<const char> mObjectMaterial;  // "ObjectMaterial"
    Ptr32<const char> mObjectSize;      // "ObjectSize"
    Ptr32<const char> mObjectType;      // "ObjectType"
};
static_assert(sizeof(PluginSeedCollisionAudio) == 28);

class PluginCollisionAudio : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_COLLISION_AUDIO;
    static constexpr u32 kGuardMs = 6000;

    void Init(HybridPluginSeed* seed) override;
    // 0 material, 1 size, 2 type: the value is the name; a null name gives 0.
    void Tweak(u32 attribute, const void* value) override;
    void SimUpdate(const cTime& time) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // A collision with another entity or, when the reference names none, with the world.
    void Send(const HybridRef& other, const cVector& normal, f32 speed, CollisionFilterInfo filterInfo, bool flag);
    // A sound of the given kind at once, without the guard.
    void Send(u32 otherId, bool flag);
    // The first word of the collision information: the material.
    u32 GetCollisionType() const { return mCollisionInfo.mObjectMaterial; }

    AudioCollisionInfo mCollisionInfo;
    cTime mCurrentTime = cTime(0);
    cTime mStartTime = cTime(0);
    bool mFirstTime = true;
    bool mElapsed = false;
    u32 mLastCollisionTime = 0;  // ms

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void RefreshPosition();
};

extern constinit HybridPluginInfo gPluginCollisionAudioInfo;
