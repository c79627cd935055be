/*
 * Keeps one model prop and, for the blob shadow types, a matrix writer that tells the prop where
 * its shadow lies. Init builds the mesh, places it and sets the shadow; after that SimUpdate only
 * recasts the shadow, and only when the entity has moved. Visibility is held in two flags, the
 * wanted state and the entity's off state, and the turn-on, turn-off and SetHiddenFlag methods
 * combine them before telling the mesh.
 */
#include "plugins/render/PluginMultiRender.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "Models/cModelInstance.h"
#include "Vodez/Vodez.h"
#include "cLights.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/shared/HybridNodeName.h"
#include "plugins/shared/ShadowTypes.h"

namespace {

using Seed = PluginSeedMultiRender;

// The fourth field is the number Tweak switches on; 2, 5 and 7 have no case there, so tweaking
// them changes nothing.
constexpr HybridAttributeEntry kPluginMultiRenderMetaTags[] = {
    {16, 0, offsetof(Seed, mMeshName), 0, "MeshName"},
    {4, 0, offsetof(Seed, mLightType), 1, "LightType"},
    {4, 0, offsetof(Seed, mRGBA), 2, "Colour"},
    {4, 0, offsetof(Seed, mHidden), 3, "Hidden"},
    {4, 0, offsetof(Seed, mShadow), 4, "Shadow"},
    {4, 0, offsetof(Seed, mAttachType), 5, "AttachType"},
    {4, 0, offsetof(Seed, mWorldIndex), 6, "WorldIndex"},
    {4, 0, offsetof(Seed, mThisIndex), 7, "ThisIndex"},
    {},
};
constexpr HybridAttributeTable kPluginMultiRenderAttributeTable(kPluginMultiRenderMetaTags);

// SetShadow and SimUpdate must both decide by this test: it guarantees that a writer was requested
// for the types that are ray cast each step.
bool CastsBlobRay(u32 type) { return type == kSeedShadowQuickBlob || type == kSeedShadowQuickSquare; }

u32 Word(const void* value) {
    u32 word = 0;
    std::memcpy(&word, value, sizeof word);
    return word;
}

}  // namespace

constinit HybridPluginInfo gPluginMultiRenderInfo("PluginMultiRender", &PluginMultiRender::mBaseID,
                                                  PluginMultiRender::kKind, sizeof(PluginMultiRender),
                                                  sizeof(PluginSeedMultiRender), &kPluginMultiRenderAttributeTable,
                                                  &PluginMultiRender::SeedDefaults);

void PluginMultiRender::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mLightType = 2;
    own->mRGBA = 0x80808080u;
}

// Covers a plugin destroyed without DeInit; DeInit clears the pointer, so the writer is not
// destroyed twice.
PluginMultiRender::~PluginMultiRender() {
    if (mpVodezWriter != nullptr) {
        VODEZ::WriterDestroy(mpVodezWriter, VodezWriterTime());
        mpVodezWriter = nullptr;
    }
}

void PluginMultiRender::Init(HybridPluginSeed* seed) {
    mpVodezWriter = nullptr;
    if (seed == nullptr || mpHybrid == nullptr) {
        return;
    }
    const auto* own = static_cast<const Seed*>(seed);
    mThisIndex = own->mThisIndex;
    const ResourceIdentifier mesh = own->mMeshName.Get();
    // SetMeshResource goes first because the calls after it act on the mesh it sets; a null
    // identifier skips the shadow along with them.
    if (!mesh.IsNull()) {
        SetMeshResource(&mesh, static_cast<s32>(static_cast<u32>(own->mAttachType)));
        mDynamicMesh.SetLightingType(static_cast<s32>(static_cast<u32>(own->mLightType)));
        mDynamicMesh.SetWorldFrame(mpHybrid->mPosition);
        mDynamicMesh.SetHidden(own->mHidden != 0u);
        SetShadow(own->mShadow);
    }
    mDynamicMesh.SetTimeline(static_cast<Morwel::Clocks::Timeline>(mpHybrid->mTimeline));
    mDynamicMesh.SetWorldIndex(own->mWorldIndex);
    mHybridOff = mpHybrid->IsOff();
    mHidden = own->mHidden != 0u;
    mOldPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    // Kept for CastBlobShadow, which takes the height of the entity's underside from it; null is
    // accepted there and leaves the entity's origin as the start.
    mpPhysics = static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_PHYSICS));
    char node[kHybridNodeNameSize];
    PlatformTrace("PluginMultiRender: Init \"%s\" model %u: mesh %08x %s, node %s\n",
                  mpHybrid->mpEntityName != nullptr ? mpHybrid->mpEntityName : "", mThisIndex, mesh.m_Data[0],
                  mDynamicMesh.IsValid() ? "as a prop" : "without a prop",
                  BuildHybridNodeName(node, sizeof node, mpHybrid, mThisIndex));
}

void PluginMultiRender::DeInit() {
    if (mDynamicMesh.IsValid()) {
        mDynamicMesh.RemoveResource();
    }
    if (mpVodezWriter != nullptr) {
        VODEZ::WriterDestroy(mpVodezWriter, VodezWriterTime());
        mpVodezWriter = nullptr;
    }
}

void PluginMultiRender::SimUpdate(const cTime&) {
    if (CastsBlobRay(mShadowType)) {
        ProcessFastBlobRayCast();
    }
}

// Restores the wanted state, including a change SetHiddenFlag stored while the entity was off.
void PluginMultiRender::HybridTurnedOn() {
    mHybridOff = false;
    mDynamicMesh.SetHidden(mHidden);
}

void PluginMultiRender::HybridTurnedOff() {
    mDynamicMesh.SetHidden(true);
    mHybridOff = true;
}

// While the entity is off only the wish is stored, so SetHiddenFlag(false) does not reveal the
// mesh before HybridTurnedOn.
void PluginMultiRender::SetHiddenFlag(bool hidden) {
    mHidden = hidden;
    if (!mHybridOff) {
        mDynamicMesh.SetHidden(hidden);
    }
}

void PluginMultiRender::SetMeshResource(const ResourceIdentifier* mesh, s32 attachType) {
    char node[kHybridNodeNameSize];
    // The instance number is part of the node name, so Init must read mThisIndex before it sets
    // the mesh.
    BuildHybridNodeName(node, sizeof node, mpHybrid, mThisIndex);
    mDynamicMesh.SetResource(mesh != nullptr ? *mesh : ResourceIdentifier{}, node, attachType);
}

void PluginMultiRender::SetShadow(u32 type) {
    mShadowType = type;
    cModelPropManager::SetShadowType(mDynamicMesh.m_pModel, GetModelManagerShadowType<eShadowType>(type));
    if (!CastsBlobRay(type)) {
        return;
    }
    char node[kHybridNodeNameSize];
    BuildHybridNodeName(node, sizeof node, mpHybrid);
    // Tweak can bring a second call, so an existing writer is destroyed before its pointer is
    // overwritten.
    if (mpVodezWriter != nullptr) {
        VODEZ::WriterDestroy(mpVodezWriter, VodezWriterTime());
    }
    // Writer and prop meet through the node and element names, so both calls must pass the same
    // pair. This node name leaves out mThisIndex, unlike the mesh's.
    mpVodezWriter = VODEZ::WriterCreate(nullptr, node, "shadowLoc", "cMatrix", VodezWriterTime(), 64, 1, 0);
    cModelPropManager::SetShadowLocator(mDynamicMesh.m_pModel, node, "shadowLoc", VodezWriterTime());
}

void PluginMultiRender::SetAsTargetForLighting(bool target) {
    const u32 set = mDynamicMesh.GetLightSet();
    mDynamicMesh.SetLightSet(target ? (set | cLight::LIGHTSET_TARGET) : (set & ~static_cast<u32>(cLight::LIGHTSET_TARGET)));
}

void PluginMultiRender::Tweak(u32 attribute, const void* value) {
    if (value == nullptr) {
        return;
    }
    switch (attribute) {
        case 0: {
            ResourceIdentifier mesh;
            std::memcpy(&mesh, value, sizeof mesh);
            // The old resource is released before the new one is set. The swap uses eUNATTACHED,
            // whatever attach type the seed gave.
            mDynamicMesh.RemoveResource();
            SetMeshResource(&mesh, eUNATTACHED);
            break;
        }
        case 1: mDynamicMesh.SetLightingType(static_cast<s32>(Word(value))); break;
        case 3: SetHiddenFlag(Word(value) != 0u); break;
        case 4: SetShadow(Word(value)); break;
        case 6: mDynamicMesh.SetWorldIndex(Word(value)); break;
        default: break;
    }
}

void PluginMultiRender::ProcessFastBlobRayCast() {
    if (mpHybrid == nullptr) {
        return;
    }
    const cVector& p = mpHybrid->mPosition.GetAxisW();
    // An unmoved entity costs no ray; exact comparison works because the old value is a plain copy
    // of the same position.
    if (p.x == mOldPosition.x && p.y == mOldPosition.y && p.z == mOldPosition.z) {
        return;
    }
    mOldPosition = p;
    const BlobShadowCast cast = CastBlobShadow(*mpHybrid, mpPhysics);
    VODEZ::WriterUpdate(mpVodezWriter, &cast.mMatrix, VodezWriterTime());
    cModelPropManager::SetShadowLevel(mDynamicMesh.m_pModel, cast.mLevel);
}
