/*
 * Feeds model instances from channel readers and passes settings on to them. RenderUpdate walks
 * the list at mpProps, picks a clock from the timeline stored in each prop's instance, and calls
 * Update, which polls the readers and writes the results into the instance. Timeline, world index,
 * shadow level and light set live in the instance, so setting them while mpInstance is null has no
 * effect; the readers and mFade belong to the prop and are kept. The manager's static calls add a
 * null check, then forward to the prop or touch its instance directly.
 */
#include "Models/cModelPropManager.h"

#include <new>

#include "Allocator/ITaggedAllocator.h"
#include "Gropers/Gropers.h"
#include "LayerManager.h"
#include "Maths/cTime.h"
#include "Models/FileGeom.h"
#include "Models/cModelInstance.h"
#include "NGC/Material.h"
#include "Vodez/Vodez.h"
#include "cLights.h"

cModelPropManager cModelPropManager::mSingleton;

namespace {

constexpr u32 kDefaultColour = 0x80808080u;

// The reader is taken by reference, so the prop's own field changes from the old reader to the new
// one and cannot be left pointing at a destroyed reader.
void ReplaceReader(cVodezReader*& reader, const char* path, const char* name, const char* type, const cTime& time) {
    VODEZ::ReaderDestroy(reader, time);
    reader = VODEZ::ReaderCreate(nullptr, path, name, type, time, 0);
}

}  // namespace

// [SECTION] Props

void cModelProp::Init() {
    // A null reader means the value has no channel. Update tests for that before each read, so
    // these fields must be cleared before the first update.
    mpLocatorReader = mpShadowLocatorReader = mpHiddenReader = mpColourReader = nullptr;
    mpGroupName = LayerManager::GROUP_DEFAULT_PROPS;
    mBaseLayer = 0;
    mpNext = mpPrev = nullptr;
    mpInstance = nullptr;
    mFade = cModelFade{};
}

void cModelProp::Update(const cTime& time) {
    if (mpInstance == nullptr) {
        return;
    }
    u32 hidden = 0;
    cMatrix locator;
    // Without a placement read the instance keeps its last placement rather than taking an unset one.
    const bool placed = mpLocatorReader != nullptr && VODEZ::ReaderUpdate(mpLocatorReader, &locator, time);
    // The shadow placement falls back to the main placement when it has no reader or its read
    // fails, so the shadow follows the model. If neither was read, mShadowLocator keeps its last
    // value.
    cMatrix shadow;
    bool shadowRead = mpShadowLocatorReader != nullptr && VODEZ::ReaderUpdate(mpShadowLocatorReader, &shadow, time);
    if (!shadowRead && placed) {
        shadow = locator;
        shadowRead = true;
    }
    // A failed read counts as 0. The word is handed on at each update even without a reader, so a
    // hidden flag put on the instance by other means is replaced at the next update.
    if (mpHiddenReader != nullptr && !VODEZ::ReaderUpdate(mpHiddenReader, &hidden, time)) {
        hidden = 0;
    }
    if (placed) {
        cModelInstanceManager::SetLocator(mpInstance, locator);
    }
    if (shadowRead) {
        mpInstance->mShadowLocator = shadow;
    }
    cModelInstanceManager::SetHiddenFlag(mpInstance, hidden);
    // With a colour reader, this overwrites whatever SetColour stored, using the default when the
    // read fails. Without one, the instance's colour is left alone.
    if (mpColourReader != nullptr) {
        u32 colour = kDefaultColour;
        if (!VODEZ::ReaderUpdate(mpColourReader, &colour, time)) {
            colour = kDefaultColour;
        }
        mpInstance->mRGBA = colour;
    }
}

void cModelProp::SetTimeline(Morwel::Clocks::Timeline timeline) {
    if (mpInstance != nullptr) mpInstance->mTimeline = timeline;
}

void cModelProp::SetWorldIndex(u32 index) {
    if (mpInstance != nullptr) mpInstance->mWorldIndex = index;
}

void cModelProp::SetShadowLevel(float level) {
    if (mpInstance != nullptr) mpInstance->mShadowLevel = level;
}

void cModelProp::SetFadeLevel(float level) {
    // The prop keeps the level in mFade even when there is no instance to receive it yet.
    mFade.SetLevel(level);
    if (mpInstance != nullptr) mpInstance->mFadeLevel = level;
}

void cModelProp::SetShadowLocator(const char* path, const char* name, const cTime& time) {
    ReplaceReader(mpShadowLocatorReader, path, name, "cMatrix", time);
}

void cModelProp::SetHidden(const char* path, const char* name, const cTime& time) {
    ReplaceReader(mpHiddenReader, path, name, "U32", time);
}

void cModelProp::SetZCompare(bool enable, u32 method) {
    if (mpInstance == nullptr || !mpInstance->mModel.IsDrawable() || mpInstance->mModel.groper == nullptr) {
        return;
    }
    const cModelRender& model = mpInstance->mModel;
    const u32 materials = model.MaterialCount();
    auto material = [&](u32 i) -> EngineMaterial* {
        // The model's table holds registry indices, not engine material ids. The id comes from the
        // registry entry, and an index past the table gives id 0 instead of reading beyond it.
        const u16 index = model.groper[i];
        const u32 handle = index < GROPERS::kMaterialCount ? GROPERS::mMaterials[index].mBaseMaterialHandle : 0;
        return EngineMaterialManager::MaterialGetFromId(static_cast<s16>(handle));
    };
    for (u32 i = 0; i < materials; ++i) {
        if (EngineMaterial* m = material(i)) m->rstate.set_zdepthtest_enable(enable ? 1 : 0);
    }
    for (u32 i = 0; i < materials; ++i) {
        // The mask keeps the low three bits of the method: 9 becomes 1.
        if (EngineMaterial* m = material(i)) m->rstate.set_zdepthtest_method(method & 7u);
    }
}

// [SECTION] Module

int cModelPropManager::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    mPropAllocator.Init("ModelPropManager", sizeof(cModelProp), kSlots, allocator, cSlotAllocator::SFB_HEAPALLOC);
    mpProps = nullptr;
    mpBaseAllocator = allocator;
    return MODULE_DONE;
}

int cModelPropManager::PostDeInit() {
    mPropAllocator.ReleaseTables();
    return MODULE_DONE;
}

int cModelPropManager::RenderUpdate(sRenderScene&, const cTime&) {
    for (cModelProp* prop = mpProps; prop != nullptr; prop = prop->mpNext) {
        // Masking keeps the clock index at 0 or 1. A prop without an instance takes clock 0, which
        // does not matter because Update returns at once for it.
        const u32 timeline = prop->mpInstance != nullptr ? static_cast<u32>(prop->mpInstance->mTimeline) : 0u;
        prop->Update(Morwel::Clocks::m_GameRenderClock[timeline & 1u]);
    }
    return MODULE_DONE;
}

// [SECTION] Props through the manager

void cModelPropManager::SetTimeline(cModelProp* prop, Morwel::Clocks::Timeline timeline) {
    if (prop != nullptr) prop->SetTimeline(timeline);
}

void cModelPropManager::SetShadowLocator(cModelProp* prop, const char* path, const char* name, const cTime& time) {
    if (prop != nullptr) prop->SetShadowLocator(path, name, time);
}

void cModelPropManager::SetHidden(cModelProp* prop, const char* path, const char* name, const cTime& time) {
    if (prop != nullptr) prop->SetHidden(path, name, time);
}

void cModelPropManager::SetLightingType(cModelProp* prop, eLightingType type) {
    // Only eFLAT is acted on; any other type leaves the instance as it was.
    if (prop != nullptr && prop->mpInstance != nullptr && type == eFLAT) prop->mpInstance->mLightingType = eFLAT;
}

void cModelPropManager::SetColour(cModelProp* prop, u32 rgba) {
    if (prop != nullptr && prop->mpInstance != nullptr) prop->mpInstance->mRGBA = rgba;
}

eLightingType cModelPropManager::GetLightingType(const cModelProp* prop) {
    return prop != nullptr && prop->mpInstance != nullptr ? prop->mpInstance->mLightingType : eNONE;
}

u32 cModelPropManager::GetLightSet(const cModelProp* prop) {
    // Without an instance the answer is the global set, so callers get a usable set number and
    // need no null test of their own.
    return prop != nullptr && prop->mpInstance != nullptr ? prop->mpInstance->mLightSet : cLight::LIGHTSET_GLOBAL;
}

void cModelPropManager::SetLightSet(cModelProp* prop, u32 set) {
    if (prop != nullptr && prop->mpInstance != nullptr) prop->mpInstance->mLightSet = set;
}

void cModelPropManager::SetWorldIndex(cModelProp* prop, u32 index) {
    if (prop != nullptr) prop->SetWorldIndex(index);
}

void cModelPropManager::SetShadowLevel(cModelProp* prop, float level) {
    if (prop != nullptr) prop->SetShadowLevel(level);
}

void cModelPropManager::SetFadeLevel(cModelProp* prop, float level) {
    if (prop != nullptr) prop->SetFadeLevel(level);
}

void cModelPropManager::SetZCompare(cModelProp* prop, bool enable, u32 method) {
    if (prop != nullptr) prop->SetZCompare(enable, method);
}

