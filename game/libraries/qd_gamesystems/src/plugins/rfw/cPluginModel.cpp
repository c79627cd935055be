/*
 * Gives an entity a model instance and keeps that instance in step with it. Init creates the
 * instance through SetMeshResource, pushes the seed's settings into cModelInstanceManager and
 * opens a VODEZ reader whose pointer serves as the instance ID. After that SimUpdate passes on the
 * entity's placement, the on and off calls switch visibility, and Tweak sends single settings
 * straight to the instance, keeping no copy in the plugin. mpIns is null for an entity without a
 * mesh, and the manager calls are made even then, so they have to accept a null instance. DeInit
 * releases both the instance and the reader.
 */
#include "plugins/rfw/cPluginModel.h"

#include <cstring>

#include "LayerManager.h"
#include "Models/cModelInstance.h"
#include "Models/cModelInstanceManager.h"
#include "Visibility/Visibility.h"
#include "Vodez/Vodez.h"
#include "plugins/shared/HybridNodeName.h"
#include "plugins/shared/ShadowTypes.h"
#include "plugins/shared/VodezWriters.h"

namespace {

using Seed = cPluginSeedModel;

// The fourth column holds the numbers that Tweak switches on. MeshName spans 16 bytes, a whole
// ResourceIdentifier, which Tweak copies out in one piece.
constexpr HybridAttributeEntry kPluginModelMetaTags[] = {
    {16, 0, offsetof(Seed, mMeshName), 0, "MeshName"},
    {4, 0, offsetof(Seed, mHiddenFlag), 1, "HiddenFlag"},
    {4, 0, offsetof(Seed, mLightingType), 2, "Lighting"},
    {4, 0, offsetof(Seed, mShadowType), 3, "Shadow"},
    {4, 0, offsetof(Seed, mColour), 4, "Colour"},
    {4, 0, offsetof(Seed, mRenderLayer), 5, "RenderLayer"},
    {4, 0, offsetof(Seed, mShadowReceive), 6, "ShadowReceive"},
    {4, 0, offsetof(Seed, mWorldIndex), 7, "WorldIndex"},
    {4, 0, offsetof(Seed, mCameraAttach), 8, "CameraAttach"},
    {4, 0, offsetof(Seed, mFadeFlag), 9, "FadeFlag"},
    {4, 0, offsetof(Seed, mFadeLevel), 10, "FadeLevel"},
    {4, 0, offsetof(Seed, mRimLight), 11, "RimLight"},
    {4, 1, offsetof(Seed, mVizCellName), 12, "VizCellName"},
    {4, 0, offsetof(Seed, mCustomLightSet), 13, "CustomLightSet"},
    {},
};
constexpr HybridAttributeTable kPluginModelAttributeTable(kPluginModelMetaTags);

// memcpy avoids relying on the pointer's alignment. The bytes are not swapped, so a tweak value is
// in machine order while the seed is big-endian.
u32 Word(const void* value) {
    u32 word = 0;
    std::memcpy(&word, value, sizeof word);
    return word;
}

float Float(const void* value) {
    float f = 0.0f;
    std::memcpy(&f, value, sizeof f);
    return f;
}

// Every negative value means unattached, so a seed word of 0xFFFFFFFF, read as -1, attaches to
// nothing. Zero is a real attach value.
eAttachType Attach(s32 attach) { return attach < 0 ? eUNATTACHED : static_cast<eAttachType>(attach); }

}  // namespace

constinit HybridPluginInfo gcPluginModelInfo("cPluginModel", &cPluginModel::mBaseID, cPluginModel::kKind,
                                             sizeof(cPluginModel), sizeof(cPluginSeedModel), &kPluginModelAttributeTable,
                                             &cPluginModel::SeedDefaults);

void cPluginModel::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    // Only these two defaults are written; other fields keep what the block holds. The colour has
    // four equal bytes, so reversing them does not alter it.
    own->mLightingType = 2u;
    own->mColour = 0x80808080u;
}

void cPluginModel::Init(HybridPluginSeed* seed) {
    // Clearing the pointer makes SetMeshResource skip its Destroy, so an instance from an earlier
    // Init must already have gone through DeInit.
    mpIns = nullptr;
    if (seed == nullptr || mpHybrid == nullptr) {
        return;
    }
    const auto* own = static_cast<const Seed*>(seed);
    const ResourceIdentifier mesh = own->mMeshName.Get();
    // Read as an unsigned big-endian word first, then reinterpreted as signed so that Attach can
    // see a negative value.
    const s32 attach = static_cast<s32>(u32(own->mCameraAttach));
    SetMeshResource(&mesh, attach);
    cModelInstanceManager::SetTimeline(mpIns, static_cast<Morwel::Clocks::Timeline>(mpHybrid->mTimeline));
    cModelInstanceManager::SetHiddenFlag(mpIns, own->mHiddenFlag);
    cModelInstanceManager::SetLightingType(mpIns, static_cast<eLightingType>(u32(own->mLightingType)));
    cModelInstanceManager::SetShadowType(mpIns, GetModelManagerShadowType<eShadowType>(own->mShadowType));
    cModelInstanceManager::SetRGBA(mpIns, ReverseColourBytes(own->mColour));
    cModelInstanceManager::SetBaseLayer(mpIns, nullptr, static_cast<s32>(u32(own->mRenderLayer)));
    cModelInstanceManager::SetShadowReceive(mpIns, own->mShadowReceive != 0u);
    cModelInstanceManager::SetWorldIndex(mpIns, own->mWorldIndex);
    cModelInstanceManager::SetAttachMode(mpIns, Attach(attach));
    cModelInstanceManager::SetFadeEnable(mpIns, own->mFadeFlag != 0u);
    cModelInstanceManager::SetFadeLevel(mpIns, own->mFadeLevel);
    cModelInstanceManager::SetLocator(mpIns, mpHybrid->mPosition);
    // The reader is created even when there is no mesh, so DeInit has to test and release it
    // separately from the instance.
    mpLocator = VODEZ::ReaderCreate(nullptr, GetNodeName_Static(), "Groper", "FP32", VodezWriterTime(), 0);
    cModelInstanceManager::SetInstanceID(mpIns, mpLocator);
    // Placed after SetLocator because the cell search starts from the zone that contains the
    // instance.
    ApplyVizCell(own->mVizCellName.Get());
    cModelInstanceManager::SetRimLight(mpIns, own->mRimLight != 0u);
    // These lines touch the instance directly, not through the manager, and so need their own null
    // test.
    if (mpIns != nullptr) {
        mpIns->mCustomLightSet = own->mCustomLightSet;
        mpIns->ValidateModelSettings();
    }
}

// Limits the instance to one named cell. Without a name, a level, a containing zone or a matching
// cell, the cell mask is left as it was.
void cPluginModel::ApplyVizCell(const char* cellName) {
    const Visibility::Level* level = Visibility::VisibilityModule::msSingleton.mLevel;
    if (cellName == nullptr || level == nullptr) {
        return;
    }
    const Visibility::Zone* zone = cModelInstanceManager::ContainingZone(mpIns);
    if (zone == nullptr) {
        return;
    }
    for (u32 i = 0; i < zone->mNumCells; ++i) {
        const Visibility::Cell* cell = zone->GetCell(i);
        // The first cell with the name wins, and cells without a name are passed over before
        // strcmp can see a null.
        if (cell == nullptr || cell->mName.Get() == nullptr || std::strcmp(cell->mName.Get(), cellName) != 0) {
            continue;
        }
        // The mask is indexed by the cell's number in the level, not by its place in the zone: a
        // match at i = 2 may have level index 17, and then bit 17 is set.
        const u32 index = level->GetCellIndex(cell);
        if (index == Visibility::kNoCell) {
            return;
        }
        Visibility::CellMask mask;
        mask.Set(index);
        cModelInstanceManager::SetCellMask(mpIns, mask);
        return;
    }
}

// Replaces the instance, destroying the old one first so that the plugin never holds two. A null
// or empty mesh therefore just removes the model.
void cPluginModel::SetMeshResource(const ResourceIdentifier* mesh, s32 attach) {
    if (mpIns != nullptr) {
        cModelInstanceManager::Destroy(mpIns);
        mpIns = nullptr;
    }
    // An entity without a mesh (the world entity of a level without geometry) holds no instance rather
    // than one waiting for ever on a file named by hash 0.
    if (mesh == nullptr || mesh->IsNull()) {
        return;
    }
    mpIns = cModelInstanceManager::Create(&mesh->m_Data[0], 0, Attach(attach), nullptr, false);
}

void cPluginModel::SimUpdate(const cTime&) {
    if (mpHybrid != nullptr) {
        cModelInstanceManager::SetLocator(mpIns, mpHybrid->mPosition);
    }
}

// Writes the same flag as the seed's HiddenFlag and attribute 1, and the last writer wins: turning
// the entity on shows a model that the seed had hidden.
void cPluginModel::HybridTurnedOn() { cModelInstanceManager::SetHiddenFlag(mpIns, 0); }

void cPluginModel::HybridTurnedOff() { cModelInstanceManager::SetHiddenFlag(mpIns, 1); }

const char* cPluginModel::GetNodeName_Static() const {
    // One buffer serves all model plugins, so the returned text holds only until the next call on
    // any of them.
    static char sNodeName[kHybridNodeNameSize];
    return BuildHybridNodeName(sNodeName, sizeof sNodeName, mpHybrid);
}

// Values go to the current instance and are not remembered, so a later mesh change does not bring
// them back.
void cPluginModel::Tweak(u32 attribute, const void* value) {
    if (value == nullptr) {
        return;
    }
    switch (attribute) {
        case 0: {
            ResourceIdentifier mesh;
            std::memcpy(&mesh, value, sizeof mesh);
            // A live mesh change passes -1, so the new instance starts unattached whatever the
            // seed's CameraAttach was.
            SetMeshResource(&mesh, -1);
            break;
        }
        case 1: cModelInstanceManager::SetHiddenFlag(mpIns, Word(value)); break;
        case 2: cModelInstanceManager::SetLightingType(mpIns, static_cast<eLightingType>(Word(value))); break;
        case 3: cModelInstanceManager::SetShadowType(mpIns, GetModelManagerShadowType<eShadowType>(Word(value))); break;
        case 4: cModelInstanceManager::SetRGBA(mpIns, ReverseColourBytes(Word(value))); break;
        case 5:
            cModelInstanceManager::SetBaseLayer(mpIns, LayerManager::GROUP_DEFAULT_WORLD, static_cast<s32>(Word(value)));
            break;
        case 6: cModelInstanceManager::SetShadowReceive(mpIns, Word(value) != 0u); break;
        case 7: cModelInstanceManager::SetWorldIndex(mpIns, Word(value)); break;
        case 8: cModelInstanceManager::SetAttachMode(mpIns, Attach(static_cast<s32>(Word(value)))); break;
        case 9: cModelInstanceManager::SetFadeEnable(mpIns, Word(value) != 0u); break;
        case 10: cModelInstanceManager::SetFadeLevel(mpIns, Float(value)); break;
        case 11: cModelInstanceManager::SetRimLight(mpIns, Word(value) != 0u); break;
        case 13:
            if (mpIns != nullptr) {
                mpIns->mCustomLightSet = Word(value);
                // The light set is written straight into the instance, so the validation that Init
                // runs after the same write is repeated here.
                mpIns->ValidateModelSettings();
            }
            break;
        default: break;  // 12, the cell name, is not tuned live
    }
}

void cPluginModel::DeInit() {
    // The instance goes first because it was given the reader's pointer as its ID. Both pointers
    // are cleared, so a second call finds nothing to release.
    if (mpIns != nullptr) {
        cModelInstanceManager::Destroy(mpIns);
        mpIns = nullptr;
    }
    if (mpLocator != nullptr) {
        VODEZ::ReaderDestroy(mpLocator, VodezWriterTime());
        mpLocator = nullptr;
    }
}
