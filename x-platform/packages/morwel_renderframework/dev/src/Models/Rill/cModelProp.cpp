/*
 * Manages props, each a wrapper around one model instance with readers for its animated values.
 * The prop manager allocates props and keeps them in a doubly linked list; its setters accept a
 * null prop and forward to the prop or to cModelInstanceManager. The prop remembers its own
 * settings, while the instance does the loading and drawing work.
 */
#include <new>

#include "Allocator/ITaggedAllocator.h"
#include "Maths/cTime.h"
#include "Models/cModelInstance.h"
#include "Models/cModelPropManager.h"
#include "Vodez/Vodez.h"
#include "cLights.h"

// Props' calls that create, destroy or reload their instance (above the streamed-asset system).

void cModelProp::DeInit() {
    // The instance goes first because SetLocator gave it the locator reader as its ID, and it must
    // not outlive that reader.
    cModelInstanceManager::Destroy(mpInstance);
    mpInstance = nullptr;
    const cTime zero(0);
    for (cVodezReader** reader : {&mpLocatorReader, &mpShadowLocatorReader, &mpHiddenReader, &mpColourReader}) {
        VODEZ::ReaderDestroy(*reader, zero);
        *reader = nullptr;
    }
}

void cModelProp::SetFadeEnable(bool enable) {
    mFade.SetEnable(enable);
    cModelInstanceManager::SetFadeEnable(mpInstance, enable);
}

void cModelProp::SetLocator(const char* path, const char* name, const cTime& time) {
    VODEZ::ReaderDestroy(mpLocatorReader, time);
    mpLocatorReader = VODEZ::ReaderCreate(nullptr, path, name, "cMatrix", time, 0);
    if (mpInstance != nullptr) {
        // The instance may still hold the destroyed reader as its ID, so the new one is handed
        // over at once; this also reloads the model.
        cModelInstanceManager::SetInstanceID(mpInstance, mpLocatorReader);
    }
}

void cModelProp::SetBaseLayer(const char* groupName, s32 offset) {
    mpGroupName = groupName;
    mBaseLayer = offset;
    cModelInstanceManager::SetBaseLayer(mpInstance, groupName, offset);
}

// Returns null only when the prop itself cannot be allocated. If the instance fails, the prop is
// still linked and returned with a null mpInstance.
cModelProp* cModelPropManager::Create(const u32* pNameHash, eAttachType attach) {
    cModelPropManager& m = mSingleton;
    void* memory = m.mPropAllocator.Alloc(sizeof(cModelProp), "ModelPropManager::Create", 0);
    if (memory == nullptr) {
        return nullptr;
    }
    auto* prop = new (memory) cModelProp;
    prop->Init();
    prop->mpInstance = cModelInstanceManager::Create(pNameHash, 0, attach, nullptr, false);
    if (prop->mpInstance != nullptr) {
        // Starting value only: loading a file of type 2, 3 or 4 replaces these bits in
        // ValidateModelSettings.
        prop->mpInstance->mLightSet = cLight::LIGHTSET_GLOBAL | cLight::LIGHTSET_PROP;
    }
    prop->mpNext = m.mpProps;
    if (m.mpProps != nullptr) {
        m.mpProps->mpPrev = prop;
    }
    m.mpProps = prop;
    return prop;
}

void cModelPropManager::Destroy(cModelProp* prop) {
    if (prop == nullptr) {
        return;
    }
    cModelPropManager& m = mSingleton;
    if (prop->mpPrev != nullptr) {
        prop->mpPrev->mpNext = prop->mpNext;
    } else if (m.mpProps == prop) {
        m.mpProps = prop->mpNext;
    }
    if (prop->mpNext != nullptr) {
        prop->mpNext->mpPrev = prop->mpPrev;
    }
    prop->DeInit();
    prop->~cModelProp();
    m.mPropAllocator.Free(prop, sizeof(cModelProp));
}

void cModelPropManager::SetFadeEnable(cModelProp* prop, bool enable) {
    if (prop != nullptr) prop->SetFadeEnable(enable);
}

void cModelPropManager::SetShadowType(cModelProp* prop, eShadowType type) {
    if (prop != nullptr) cModelInstanceManager::SetShadowType(prop->mpInstance, type);
}

void cModelPropManager::SetLocator(cModelProp* prop, const char* path, const char* name, const cTime& time) {
    if (prop != nullptr) prop->SetLocator(path, name, time);
}

void cModelPropManager::SetBaseLayer(cModelProp* prop, const char* groupName, s32 offset) {
    if (prop != nullptr) prop->SetBaseLayer(groupName, offset);
}
