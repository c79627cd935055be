#pragma once
// The verlet plugin (kind 128): up to two verlet sets (body and head), each an instance of a verlet bank
// whose particles hang on bones of the entity's skeleton, made as soon as the entity's animation view and
// the bank are both there. Game code pins up to two bones to given model-space matrices (particle
// overrides) and asks where a bone's particle is.
//  - The instances are simulated by the skeleton callback of the animation plugin's character
//    variables. No entity of the program has such variables, so in the program nothing simulates them:
//    the particles keep the places they were given when their instance was made.
//  - Bone numbers from a bank and from callers are checked against the skeleton: a particle on a bone
//    the skeleton lacks belongs to no bone, and a bone outside the skeleton is never pinned or found.
// Main thread only.
#include "Common/Endian.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/shared/ResourceIdentifier.h"
#include "verlet/VerletData.h"

class PluginAnimate;

struct PluginSeedVerlet : HybridPluginSeed {
    ResourceIdentifierBE mVerletFileName;      // "VerletFileName": the body set's bank; word 0 is its name hash
    ResourceIdentifierBE mVerletHeadFileName;  // "VerletHeadFileName": the head set's bank
};
static_assert(sizeof(PluginSeedVerlet) == 48 && offsetof(PluginSeedVerlet, mVerletHeadFileName) == 32);

class PluginVerlet : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_VERLET;
    static constexpr u32 kSetCount = 2;
    static constexpr u32 kOverrideCount = 2;

    struct VerletSet {
        bool m_IsDirty = true;  // the particles go back on their bones before the next simulation
        u32 m_VerletFileNameHash = 0;
        VerletInstance* m_pVerlet = nullptr;
    };

    // A bone pinned to a matrix in the entity's model space.
    struct ParticleOverride {
        cMatrix m_BonePositionMS = cMatrix(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f),
                                           cVector(0.0f, 0.0f, 1.0f, 0.0f), cVector(0.0f, 0.0f, 0.0f, 1.0f));
        s32 m_BoneIdx = -1;       // -1: a free slot
        f32 m_Sticky = -1.0f;     // 0 free to 1 fixed to the matrix
    };

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // Frees the entity's instances and marks both sets dirty without one, so that both banks are looked
    // up again (the hashes stay). Returns 1.
    bool ResetPlugin();

    // Pins the bone: a slot already pinning it is updated, else the first free slot takes it; with both
    // slots pinning other bones, or a bone outside the skeleton, nothing happens.
    void SetParticleOverride(s32 bone, const cMatrix& boneMS, f32 sticky);
    void RemoveParicleOverride(s32 bone);
    // The slot pinning the bone, or -1.
    s32 GetParticleOverride(s32 bone) const;
    // The world position of the first particle on the bone (body set first); the entity's position when
    // no made set has a particle on it or the bone is outside the skeleton.
    const cVector& GetCurrentPositionWS(s32 bone) const;

    // The skeleton callback's step for each set with an instance: the pinned bones' particles take
    // their overrides (the others are released), then the set simulates when dt > 0, and every particle
    // with a non-finite coordinate goes back on its bone's translation.
    void SimulateSets(const cMatrix& entityWorld, f32 dt);
    // As above for one instance, without overrides.
    static void SimulateInstance(VerletInstance& instance, const cMatrix& entityWorld, f32 dt);

    static void SeedDefaults(HybridPluginSeed* seed);

    PluginAnimate* m_pAnimate = nullptr;  // whose skeleton the sets belong to; null until adopted
    VerletSet m_VerletSet[kSetCount];    // body, head
    ParticleOverride m_ParticleOverrides[kOverrideCount];
    u32 mResetCount = 0;  // ResetPlugin calls, for the owner's diagnostics

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    // The skeleton's bone count, 0 without an animation view.
    s32 BoneCount() const;
    bool IsSkeletonBone(s32 bone) const { return bone >= 0 && bone < BoneCount(); }
    // Puts each particle on its bone as the view poses it, or on the entity's origin when its bone is not
    // one of the skeleton's.
    void PlaceParticles(VerletInstance& instance) const;
    void ApplyOverrides(VerletInstance& instance, const cMatrix& entityWorld) const;
};

extern constinit HybridPluginInfo gPluginVerletInfo;
