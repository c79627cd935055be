#include "Models/cModelInstanceManager.h"

#include <cstring>

#include "Common/ELFHASH.h"

cModelInstanceManager cModelInstanceManager::mSingleton;
u32 cModelInstanceManager::sLive = 0;

bool cModelInstance::UpdateLighting(const sRenderView&, const cMatrix&, const cVector& light, float intensity) {
    mLightVector = light;
    mLightIntensity = intensity;
    return mLightingType == eLIT;
}

cModelInstance* cModelInstanceManager::Create(u32 nameHash, s32, eAttachType attach, const char* baseLayer, bool) {
    if (nameHash == 0) {
        return nullptr;
    }
    auto* instance = new cModelInstance;
    instance->mNameHash = nameHash;
    instance->mAttach = attach;
    instance->mpBaseLayer = baseLayer;
    ++sLive;
    return instance;
}

cModelInstance* cModelInstanceManager::CreateFromFileName(const char* fileName, s32 flags, eAttachType attach,
                                                          const char* baseLayer, bool cull) {
    const std::size_t length = fileName != nullptr ? std::strlen(fileName) : 0;
    if (length == 0 || length > cModelInstance::kMaxFileName) {
        return nullptr;
    }
    cModelInstance* instance = Create(ELFHASH::BuildHash(fileName, '.'), flags, attach, baseLayer, cull);
    if (instance != nullptr) {
        std::memcpy(instance->mFileName, fileName, length + 1);
    }
    return instance;
}

void cModelInstanceManager::Destroy(cModelInstance* instance) {
    if (instance != nullptr) {
        delete instance;
        --sLive;
    }
}

void cModelInstanceManager::SetHiddenFlag(cModelInstance* instance, u32 hidden) {
    if (instance != nullptr) {
        instance->mHidden = hidden;
    }
}

void cModelInstanceManager::SetLightingType(cModelInstance* instance, s32 type) {
    if (instance != nullptr) {
        instance->mLightingType = type;
    }
}

void cModelInstanceManager::SetWorldIndex(cModelInstance* instance, s32 index) {
    if (instance != nullptr) {
        instance->mWorldIndex = index;
    }
}
