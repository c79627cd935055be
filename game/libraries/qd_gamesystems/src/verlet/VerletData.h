#pragma once
// Verlet cloth banks (asset type "VLT") and their runtime instances. A bank is a big-endian file: a
// 92-byte header, then arrays of particle (20 bytes), edge (16), angle (16) and collision-shape (48)
// records at the offsets the header gives. Each bank is decoded once, when its asset initialises, into a
// bank this manager owns; the loaded block is only read, so a bank set up twice reads the same. The
// manager also owns the instances (one per entity and bank) and removes them with their bank, resetting
// their entity's verlet plugin. Main thread only.
#include <memory>
#include <vector>

#include "Maths/cMatrix.h"
#include "Maths/cQuatTrans.h"
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "Rill/RillAssetManager.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class Hybrid;

struct VerletParticleData {
    u16 m_Flags = 0;
    u32 m_ActiveCollisions = 0;  // bit i: collision shape i acts on this particle
    u32 m_CCTBoneId = 0;
    f32 m_JointStickyness = 0.0f;  // 0 free, 1 fixed to its bone; 0.99 and above counts as fixed
    f32 m_WindMultiplier = 0.0f;
};

struct VerletEdgeData {
    u16 m_Flags = 0;  // a's share of a correction: 0, 1/4, 1/2, 3/4 or 1 for 0 to 4
    u8 m_ParticleId[2] = {};
    u32 m_ActiveCollisions = 0;  // shapes that act on the edge as a segment
    f32 m_MinRestLength = 0.0f;
    f32 m_MaxRestLength = 0.0f;
};

struct VerletAngleData {
    u16 m_Flags = 0;
    u8 m_ParticleId[3] = {};  // a, b (the vertex), c
    f32 m_CosAngle = 0.0f;    // of the largest allowed bend
    f32 m_SinAngle = 0.0f;
};

struct VerletCollisionData {
    enum eType : u32 { eTYPE_PLANE = 0, eTYPE_ELLIPSOID = 1, eTYPE_CYLINDER = 2 };
    u16 m_Flags = 0;  // the low 4 bits are the shape type
    u32 m_CCTBoneId = 0;
    f32 m_Resistance = 0.0f;
    cVector m_Offset = cVector(0.0f, 0.0f, 0.0f, 0.0f);  // in the bone's frame; the point on a plane
    cVector m_Rotate = cVector(0.0f, 0.0f, 0.0f, 0.0f);  // degrees
    cVector m_Data = cVector(0.0f, 0.0f, 0.0f, 0.0f);    // the shape's scale, or a plane's normal
};

struct VerletDataBank {
    static constexpr u32 kMagic = 0x544C5256u;  // "TLRV"
    static constexpr u16 kVersion = 1;
    static constexpr u32 kHeaderSize = 92;
    static constexpr u32 kParticleSize = 20;
    static constexpr u32 kEdgeSize = 16;
    static constexpr u32 kAngleSize = 16;
    static constexpr u32 kCollisionSize = 48;

    u32 m_Magic = 0;
    u16 m_Version = 0;
    u16 m_Flags = 0;
    cVector m_Gravity = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 m_VerletDrag = 0.0f;
    cVector m_WindDirection = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_WindDirectionVariance = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 m_WindStrength = 0.0f;
    f32 m_WindNoiseScale = 0.0f;
    f32 m_WindNormalBias = 0.0f;
    f32 m_TurbulenceLacunarity = 0.0f;
    f32 m_TurbulenceGain = 0.0f;
    u8 m_TurbulenceOctaves = 0;
    u8 m_MaxConstraintEdgeIterations = 0;
    u8 m_MaxConstraintAngleIterations = 0;
    u8 m_MaxConstraintCollisionIterations = 0;
    u8 m_ParticleCount = 0;
    u8 m_EdgeCount = 0;
    u8 m_AngleCount = 0;
    u8 m_CollisionCount = 0;
    // Null when the count is 0.
    const VerletParticleData* m_pParticles = nullptr;
    const VerletEdgeData* m_pEdges = nullptr;
    const VerletAngleData* m_pAngles = nullptr;
    const VerletCollisionData* m_pCollisions = nullptr;

    std::vector<VerletParticleData> mParticles;
    std::vector<VerletEdgeData> mEdges;
    std::vector<VerletAngleData> mAngles;
    std::vector<VerletCollisionData> mCollisions;
};

// Decodes a bank, checking every array against the block's size and every edge's and angle's particle
// ids against the particle count. On a fault writes one diagnostic line and returns false.
bool VerletDecodeBank(const void* block, u32 size, VerletDataBank& out);

class VerletDataFile {
public:
    bool Init(const void* block, u32 size, const cRillFileIdentifier* identifier);
    void Deinit();
    const VerletDataBank* GetVerletData() const { return m_pData; }

    VerletDataFile* mpNext = nullptr;
    VerletDataFile* mpPrev = nullptr;
    u32 m_NameHash = 0;
    const VerletDataBank* m_pData = nullptr;
    const void* m_pBlock = nullptr;  // the loaded asset block the bank was decoded from (not owned)

private:
    VerletDataBank mBank;
};

struct VerletParticleInstance {
    const VerletParticleData* m_pData = nullptr;
    s32 m_BoneIdx = -1;
    s32 m_FirstChildIdx = -1;
    u32 m_LastCollisionIdx = 0xFFFFFFFFu;
    f32 m_StickyOverride = -1.0f;  // 0 or more replaces the record's stickiness
    cVector m_BoneUpWS = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_CurrentPositionWS = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_PreviousPositionWS = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cQuatTrans m_BoneBindPoseLS;
    cMatrix m_BonePositionWS;  // its translation row is the particle's anchor
};

struct VerletCollisionInstance {
    const VerletCollisionData* m_pData = nullptr;
    s32 m_WholeBodyIdx = -1;
    cMatrix m_BonePositionWS;
};

class VerletInstance {
public:
    VerletInstance() = default;
    ~VerletInstance() { Deinit(); }
    VerletInstance(const VerletInstance&) = delete;
    VerletInstance& operator=(const VerletInstance&) = delete;

    bool Init(Hybrid* hybrid, const VerletDataBank* bank);
    void Deinit();

    // One animation update: integration, stickiness and wind, then the constraints.
    void Simulate(const cMatrix& worldMatrix, f32 dt);
    void ApplyConstraints();
    void ApplyEdgeConstraint(const VerletEdgeData& edge);
    void ApplyAngleConstraint(const VerletAngleData& angle);
    void ApplyCollisionConstraint(const VerletCollisionInstance& shape, u32 index, bool all);
    cVector GetNetForce(const cMatrix& m, const VerletParticleInstance& particle) const;
    cVector GetGravityForce(const cMatrix& m) const;
    cVector GetWindForce(const cMatrix& m, const VerletParticleInstance& particle) const;
    f32 GetTurbulence(const cVector& position, f32 amplitude) const;
    f32 Stickiness(const VerletParticleInstance& particle) const;

    VerletInstance* mpNext = nullptr;
    VerletInstance* mpPrev = nullptr;
    const VerletDataBank* m_pData = nullptr;
    HybridRef m_Hybrid;
    VerletParticleInstance* m_pParticles = nullptr;
    VerletCollisionInstance* m_pCollisions = nullptr;
    VerletCollisionInstance* m_pDynamicCollision = nullptr;  // the plugin's, acting on everything

private:
    bool IsPinned(const VerletParticleInstance& particle) const { return Stickiness(particle) >= 0.99f; }
};

template <class T>
struct VerletList {
    T* mpHead = nullptr;
    T* mpTail = nullptr;
    void Append(T* item) {
        item->mpNext = nullptr;
        item->mpPrev = mpTail;
        (mpTail != nullptr ? mpTail->mpNext : mpHead) = item;
        mpTail = item;
    }
    void Unlink(T* item) {
        (item->mpPrev != nullptr ? item->mpPrev->mpNext : mpHead) = item->mpNext;
        (item->mpNext != nullptr ? item->mpNext->mpPrev : mpTail) = item->mpPrev;
        item->mpNext = item->mpPrev = nullptr;
    }
};

class VerletDataManager final : public iModule {
public:
    const char* GetpModuleName() const override { return "VerletDataManager"; }
    // Registers the "VLT" handler; returns 0.
    int Init() override;
    // Removes the handler, then drops every bank and instance as an unload would; returns 0.
    int DeInit() override;

    bool LoadVerletData(const void* block, u32 size, const cRillFileIdentifier* identifier);
    // The bank of the most recently loaded file with that name hash, or null.
    const VerletDataBank* GetVerletData(u32 nameHash) const;
    // 0 when no file holds the block; otherwise drops the file and every instance on its bank, resetting
    // each owner's verlet plugin, and returns 1.
    bool UnloadVerletData(const void* block);

    VerletInstance* AllocVerletInstance(Hybrid* hybrid, const VerletDataBank* bank);
    void FreeVerletInstances(Hybrid* hybrid);
    VerletInstance* FindMatchingInstance(const VerletDataBank* bank) const;

    // Drops every file and instance (without resetting plugins): start-up state for tests.
    void Clear();
    // Tests only: forgets the files and the instances (whose entities went with their heap) and lets
    // start-up run again, so that the next boot registers the handler in its own asset manager.
    void ResetForTests();

    VerletList<VerletDataFile> m_VerletDataFiles;
    VerletList<VerletInstance> m_VerletInstances;

private:
    // Drops the file and every instance on its bank.
    void DropFile(VerletDataFile* file);
    // Resets its owner's verlet plugin, then frees it.
    void DropInstance(VerletInstance* instance);
    void ForgetFiles();
};

class cVerletHandler final : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* block, u32 size, const cRillFileIdentifier* identifier) override;
    bool DeInit(void* block, u32 size, const cRillFileIdentifier* identifier) override;
};

extern VerletDataManager gVerletDataManager;
extern cVerletHandler gVerletHandler;

void VerletAssetHandlers_Init();
void VerletAssetHandlers_DeInit();
