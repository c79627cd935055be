/*
 * Shows an entity's model and moves it with the entity. SetMeshResource creates the prop and binds
 * it to two named values, a locator matrix and a hidden flag; from then on movement and visibility
 * are written to those values, while light, shadow and world index go to the prop manager
 * directly. Init applies a seed in that order, SimUpdate copies the entity's matrix each step and,
 * for the blob types, recasts the shadow when the position has changed. CastBlobShadow is a free
 * function that works out the shadow's matrix and strength without touching any plugin state.
 */
#include "plugins/render/PluginRender.h"

#include <cmath>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Models/cModelInstance.h"
#include "Vodez/Vodez.h"
#include "cLights.h"
#include "hybrid_system/HybridManager.h"
#include "physics/PhysicsHelper.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/shared/HybridNodeName.h"
#include "plugins/shared/ShadowTypes.h"

namespace {

using Seed = PluginSeedRender;

// The fourth field is the attribute number Tweak receives: 3 is "Hidden", for example, and ends in
// SetHiddenFlag. Numbers without a case there, such as 5, are ignored.
constexpr HybridAttributeEntry kPluginRenderMetaTags[] = {
    {16, 0, offsetof(Seed, mMeshName), 0, "MeshName"},
    {4, 0, offsetof(Seed, mLightType), 1, "LightType"},
    {4, 0, offsetof(Seed, mRGBA), 2, "Colour"},
    {4, 0, offsetof(Seed, mHidden), 3, "Hidden"},
    {4, 0, offsetof(Seed, mShadow), 4, "Shadow"},
    {4, 0, offsetof(Seed, mAttachType), 5, "AttachType"},
    {4, 0, offsetof(Seed, mWorldIndex), 6, "WorldIndex"},
    {4, 0, offsetof(Seed, mRecieveShadows), 7, "Recieve Shadow"},
    {},
};
constexpr HybridAttributeTable kPluginRenderAttributeTable(kPluginRenderMetaTags);

// SetShadow gives this name both to the writer and to the prop's shadow locator; they must stay
// equal or the prop would look for a matrix nobody writes.
constexpr const char* kShadowVariable = "shadowLoc";

bool CastsBlobRay(u32 type) { return type == kSeedShadowQuickBlob || type == kSeedShadowQuickSquare; }

// The axis without its height, made unit length; a vertical or zero axis stays zero.
cVector Horizontal(const cVector& axis) {
    // For example, (3, 7, 4) loses its height, has length 5 and becomes (0.6, 0, 0.8). The length
    // test below prevents a division by zero.
    cVector flat(axis.x, 0.0f, axis.z, 0.0f);
    const float length = std::sqrt(flat.x * flat.x + flat.z * flat.z);
    if (length > 0.0f) {
        flat.x /= length;
        flat.z /= length;
    }
    return flat;
}

// Copies the bytes, so the source need not be aligned. The value is taken in the machine's own
// byte order, unlike the big-endian seed fields.
u32 Word(const void* value) {
    u32 word = 0;
    std::memcpy(&word, value, sizeof word);
    return word;
}

}  // namespace

constinit HybridPluginInfo gPluginRenderInfo("PluginRender", &PluginRender::mBaseID, PluginRender::kKind,
                                             sizeof(PluginRender), sizeof(PluginSeedRender),
                                             &kPluginRenderAttributeTable, &PluginRender::SeedDefaults);

// Casts a ray straight down from just above the entity's underside and puts the shadow where it
// hits. With the underside at y = 2 the ray runs from 2.1 to -5.9; a hit at fraction 0.75 puts the
// shadow at 2.1 - 6 = -3.9 with strength 0.5.
BlobShadowCast CastBlobShadow(const Hybrid& entity, const PluginPhysics* physics) {
    cVector start = entity.mPosition.GetAxisW();
    // Only the height comes from the physics box; x and z stay those of the entity's origin.
    // Without a physics entity the origin's height is used as well.
    if (physics != nullptr && physics->m_pEntity != nullptr) {
        cVector min;
        cVector max;
        physics->GetObjectWorldAABB(min, max);
        start.y = min.y;
    }
    // Starting slightly higher keeps ground that touches the underside in front of the ray's
    // start.
    start.y += 0.1f;
    cVector end = start;
    end.y -= 8.0f;
    float t = 1.0f;
    cVector normal;
    // A miss counts as a hit at the far end: the fraction goes back to 1, whatever the call left
    // in it, and the strength below becomes 0.
    if (!PhysicsHelper::CastRay(start, end, false, PhysicsHelper::GetCollisionFilter(3, 0, 0, 0), t, normal, nullptr,
                                nullptr)) {
        t = 1.0f;
    }
    BlobShadowCast cast;
    cast.mFraction = t;
    // The shadow turns with the entity but stays level: pitch and roll are dropped, and the ground
    // normal is not used.
    cast.mMatrix.SetAxisX(Horizontal(entity.mPosition.GetAxisX()));
    cast.mMatrix.SetAxisY(cVector(0.0f, 1.0f, 0.0f, 0.0f));
    cast.mMatrix.SetAxisZ(Horizontal(entity.mPosition.GetAxisZ()));
    cast.mMatrix.SetAxisW(cVector(start.x + t * (end.x - start.x), start.y + t * (end.y - start.y),
                                  start.z + t * (end.z - start.z), 1.0f));
    // Full strength holds for the first half of the ray, then fades evenly: fraction 0.25 gives
    // 1.5, cut to 1, and fraction 0.9 gives 0.2.
    const float level = 2.0f * (1.0f - t);
    cast.mLevel = level > 1.0f ? 1.0f : level;
    return cast;
}

// Writes just these two fields, so the caller must have initialised the rest of the seed; Clone
// passes a zeroed buffer.
void PluginRender::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mLightType = 2;
    own->mRGBA = 0x80808080u;
}

PluginRender::~PluginRender() {
    if (mpVodezWriter != nullptr) {
        VODEZ::WriterDestroy(mpVodezWriter, VodezWriterTime());
        mpVodezWriter = nullptr;
    }
}

void PluginRender::Init(HybridPluginSeed* seed) {
    mpVodezWriter = nullptr;
    if (seed == nullptr || mpHybrid == nullptr) {
        return;
    }
    const auto* own = static_cast<const Seed*>(seed);
    const ResourceIdentifier mesh = own->mMeshName.Get();
    // The prop must exist before its light, matrix, hidden flag and shadow are set, so
    // SetMeshResource comes first. A null identifier skips them all.
    if (!mesh.IsNull()) {
        SetMeshResource(&mesh, static_cast<s32>(static_cast<u32>(own->mAttachType)));
        cModelPropManager::SetLightingType(mDynamicMesh.m_pModel, static_cast<eLightingType>(static_cast<u32>(own->mLightType)));
        mDynamicMesh.m_Locator.Update(mpHybrid->mPosition);
        mDynamicMesh.m_Hidden.Update(own->mHidden != 0u ? 1u : 0u);
        SetShadow(own->mShadow);
    }
    if (mDynamicMesh.m_pModel != nullptr) {
        cModelPropManager::SetTimeline(mDynamicMesh.m_pModel, static_cast<Morwel::Clocks::Timeline>(mpHybrid->mTimeline));
        cModelPropManager::SetWorldIndex(mDynamicMesh.m_pModel, own->mWorldIndex);
    }
    cModelInstanceManager::SetShadowReceive(cModelPropManager::GetModelInstance(mDynamicMesh.m_pModel),
                                            own->mRecieveShadows != 0u);
    mHybridOff = mpHybrid->IsOff();
    mHidden = own->mHidden != 0u;
    mOldPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    mDisableUpdateWorldFrame = false;
    mpPhysics = static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_PHYSICS));
    // The hidden value written above came from the seed alone, so an entity that starts off must
    // have its model hidden here.
    if (mHybridOff) {
        HybridTurnedOff();
    }
    char node[kHybridNodeNameSize];
    PlatformTrace("PluginRender: Init \"%s\": mesh %08x %s, node %s\n",
                  mpHybrid->mpEntityName != nullptr ? mpHybrid->mpEntityName : "", mLoadedResource.m_Data[0],
                  mDynamicMesh.IsValid() ? "as a prop" : "without a prop", BuildHybridNodeName(node, sizeof node, mpHybrid));
}

// Both pointers are cleared after release, so the destructor finds no writer to destroy again and
// later updates skip the missing model.
void PluginRender::DeInit() {
    cModelPropManager::Destroy(mDynamicMesh.m_pModel);
    mDynamicMesh.m_pModel = nullptr;
    if (mpVodezWriter != nullptr) {
        VODEZ::WriterDestroy(mpVodezWriter, VodezWriterTime());
        mpVodezWriter = nullptr;
    }
}

void PluginRender::SimUpdate(const cTime&) {
    // mDisableUpdateWorldFrame stops only this copy, leaving a matrix set by hand in place; the
    // blob shadow below still follows the entity.
    if (!mDisableUpdateWorldFrame && mDynamicMesh.m_pModel != nullptr && mpHybrid != nullptr) {
        mDynamicMesh.m_Locator.Update(mpHybrid->mPosition);
    }
    if (CastsBlobRay(mShadowType)) {
        ProcessFastBlobRayCast(false);
    }
}

void PluginRender::HybridTurnedOn() {
    mHybridOff = false;
    if (mDynamicMesh.m_pModel != nullptr) {
        mDynamicMesh.m_Hidden.Update(mHidden ? 1u : 0u);
    }
}

void PluginRender::HybridTurnedOff() {
    if (mDynamicMesh.m_pModel != nullptr) {
        mDynamicMesh.m_Hidden.Update(1u);
    }
    mHybridOff = true;
}

// The wish is remembered even while the entity is off or has no model; HybridTurnedOn applies it
// later.
void PluginRender::SetHiddenFlag(bool hidden) {
    mHidden = hidden;
    if (!mHybridOff && mDynamicMesh.m_pModel != nullptr) {
        mDynamicMesh.m_Hidden.Update(hidden ? 1u : 0u);
    }
}

void PluginRender::UpdateWorldFrame() {
    if (mDynamicMesh.m_pModel != nullptr && mpHybrid != nullptr) {
        mDynamicMesh.m_Locator.Update(mpHybrid->mPosition);
    }
}

// The next SimUpdate replaces this matrix with the entity's own unless mDisableUpdateWorldFrame is
// set.
void PluginRender::UpdateWorldFrame(const cMatrix& matrix) {
    if (mDynamicMesh.m_pModel != nullptr) {
        mDynamicMesh.m_Locator.Update(matrix);
    }
}

// Model and shadow both take the teleport form of the update, so the jump is handled alike for the
// two. The disable flag is not consulted here.
void PluginRender::TeleportWithCut() {
    if (mDynamicMesh.m_pModel != nullptr && mpHybrid != nullptr) {
        mDynamicMesh.m_Locator.UpdateForTeleport(mpHybrid->mPosition);
    }
    if (CastsBlobRay(mShadowType)) {
        ProcessFastBlobRayCast(true);
    }
}

void PluginRender::SetMeshResource(const ResourceIdentifier* mesh, s32 attachType) {
    char node[kHybridNodeNameSize];
    BuildHybridNodeName(node, sizeof node, mpHybrid);
    cModelPropManager::Destroy(mDynamicMesh.m_pModel);
    mDynamicMesh.m_pModel = nullptr;
    const ResourceIdentifier id = mesh != nullptr ? *mesh : ResourceIdentifier{};
    mDynamicMesh.m_pModel = cModelPropManager::Create(id.m_Data, static_cast<eAttachType>(attachType));
    mDynamicMesh.m_Locator.Create(node, DYNAMIC_MESH_LOCATOR_ELEMENT_NAME);
    mDynamicMesh.m_Hidden.Create(node, DYNAMIC_MESH_HIDDEN_ELEMENT_NAME);
    // From here on the prop reads its matrix and hidden flag by node and element name, so these
    // must match the names given to Create above.
    cModelPropManager::SetLocator(mDynamicMesh.m_pModel, node, DYNAMIC_MESH_LOCATOR_ELEMENT_NAME, VodezWriterTime());
    cModelPropManager::SetHidden(mDynamicMesh.m_pModel, node, DYNAMIC_MESH_HIDDEN_ELEMENT_NAME, VodezWriterTime());
    // SetMesh compares against this to skip a needless rebuild, and Clone copies it.
    mLoadedResource = id;
}

void PluginRender::SetMesh(const ResourceIdentifier& mesh) {
    if (mesh == mLoadedResource) {
        return;
    }
    SetMeshResource(&mesh, eUNATTACHED);
    // The shadow type and locator belong to the prop just replaced, so they are set again on the
    // new one.
    SetShadow(mShadowType);
}

void PluginRender::SetShadow(u32 type) {
    mShadowType = type;
    cModelPropManager::SetShadowType(mDynamicMesh.m_pModel, GetModelManagerShadowType<eShadowType>(type));
    if (!CastsBlobRay(type)) {
        return;
    }
    char node[kHybridNodeNameSize];
    BuildHybridNodeName(node, sizeof node, mpHybrid);
    // A repeated call, from SetMesh or Tweak, would otherwise lose the pointer to the earlier
    // writer.
    if (mpVodezWriter != nullptr) {
        VODEZ::WriterDestroy(mpVodezWriter, VodezWriterTime());
    }
    mpVodezWriter = VODEZ::WriterCreate(nullptr, node, kShadowVariable, "cMatrix", VodezWriterTime(), 64, 1, 0);
    cModelPropManager::SetShadowLocator(mDynamicMesh.m_pModel, node, kShadowVariable, VodezWriterTime());
}

void PluginRender::SetAsTargetForLighting(bool target) {
    // Reads the current set first so that only the target bit changes and the prop's other light
    // sets survive.
    u32 set = cModelPropManager::GetLightSet(mDynamicMesh.m_pModel);
    set = target ? (set | cLight::LIGHTSET_TARGET) : (set & ~static_cast<u32>(cLight::LIGHTSET_TARGET));
    cModelPropManager::SetLightSet(mDynamicMesh.m_pModel, set);
}

void PluginRender::SetColour(u32 rgba) { cModelPropManager::SetColour(mDynamicMesh.m_pModel, rgba); }

u32 PluginRender::GetLightingType() const {
    return static_cast<u32>(cModelPropManager::GetLightingType(mDynamicMesh.m_pModel));
}

void PluginRender::Tweak(u32 attribute, const void* value) {
    if (value == nullptr) {
        return;
    }
    switch (attribute) {
        case 0: {
            ResourceIdentifier mesh;
            std::memcpy(&mesh, value, sizeof mesh);
            SetMeshResource(&mesh, eUNATTACHED);
            break;
        }
        case 1:
            cModelPropManager::SetLightingType(mDynamicMesh.m_pModel, static_cast<eLightingType>(Word(value)));
            break;
        case 3: SetHiddenFlag(Word(value) != 0u); break;
        case 4: SetShadow(Word(value)); break;
        case 6: cModelPropManager::SetWorldIndex(mDynamicMesh.m_pModel, Word(value)); break;
        default: break;
    }
}

// Rebuilds this plugin's present state as a seed and runs the destination's Init on it. Light type
// and shadow reception are read back from the live prop, so tweaks made since Init carry over.
void PluginRender::Clone(PluginRender* destination, Hybrid* owner) const {
    if (destination == nullptr) {
        return;
    }
    alignas(16) u8 buffer[HybridSeedRound(sizeof(Seed))] = {};
    auto* seed = reinterpret_cast<Seed*>(buffer);
    SeedDefaults(seed);
    seed->mMeshName.Set(mLoadedResource);
    seed->mLightType = GetLightingType();
    // The copy is asked to be visible even if this model is hidden; Init still hides it when its
    // owner is off.
    seed->mHidden = 0u;
    seed->mShadow = mShadowType;
    const cModelInstance* instance = cModelPropManager::GetModelInstance(mDynamicMesh.m_pModel);
    seed->mRecieveShadows = instance != nullptr && instance->mShadowReceive ? 1u : 0u;
    // The owner must be set before Init, which returns at once without one and takes the matrix,
    // timeline and node name from it.
    destination->mpHybrid = owner;
    destination->Init(seed);
}

void PluginRender::ProcessFastBlobRayCast(bool teleport) {
    if (mpHybrid == nullptr) {
        return;
    }
    const cVector& p = mpHybrid->mPosition.GetAxisW();
    // A position equal to the last one cast returns before the ray, for teleports too.
    if (p.x == mOldPosition.x && p.y == mOldPosition.y && p.z == mOldPosition.z) {
        return;
    }
    mOldPosition = p;
    const BlobShadowCast cast = CastBlobShadow(*mpHybrid, mpPhysics);
    if (teleport) {
        VODEZ::WriterUpdateForTeleport(mpVodezWriter, &cast.mMatrix, VodezWriterTime());
    } else {
        VODEZ::WriterUpdate(mpVodezWriter, &cast.mMatrix, VodezWriterTime());
    }
    cModelPropManager::SetShadowLevel(mDynamicMesh.m_pModel, cast.mLevel);
}
