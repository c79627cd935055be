#include "FEngModule/Interfaces/FEInterfacePlatform.h"

#include <cctype>

#include "Common/ELFHASH.h"
#include "FEngModule/FEng/FEPackage.h"
#include "NGC/Texture.h"
#include "Rill/RillAssetManager.h"

namespace {

constexpr u32 kResourceImage = 1;
constexpr u32 kResourceEffect = 5;
constexpr u32 kResourcePackage = 9;

// The ending of the first n characters of name, compared without regard to case.
bool EndsWith(const char* name, std::size_t n, const char* ending) {
    const std::size_t length = FEngStrLen(ending);
    if (n < length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(name[n - length + i])) != static_cast<unsigned char>(ending[i])) {
            return false;
        }
    }
    return true;
}

const char* LastDot(const char* name) {
    const char* dot = nullptr;
    for (const char* c = name; *c != 0; ++c) {
        dot = *c == '.' ? c : dot;
    }
    return dot;
}

const cRillAsset* FindAsset(const char* name) {
    if (name == nullptr || gRillAssetManager.mpAssets == nullptr) {
        return nullptr;
    }
    cRillFileIdentifier id;
    id.SetFileName(FEngStripPath(name), cFEInterfacePlatform::kAssetType);
    const cRillAsset* asset = gRillAssetManager.mpAssets->Find(id);
    return asset != nullptr && asset->IsSetUp() && asset->mpData != nullptr ? asset : nullptr;
}

}  // namespace

const char* FEngStripPath(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    const char* base = name;
    for (const char* c = name; *c != 0; ++c) {
        base = *c == '/' ? c + 1 : base;
    }
    for (const char* c = base; *c != 0; ++c) {
        base = *c == '\\' ? c + 1 : base;
    }
    return base;
}

// [SECTION] Package data

const unsigned char* cFEInterfacePlatform::FindPackageData(const char* name, u32* size) {
    const cRillAsset* asset = FindAsset(name);
    if (size != nullptr) {
        *size = asset != nullptr ? asset->mSize : 0;
    }
    return asset != nullptr ? static_cast<const unsigned char*>(asset->mpData) : nullptr;
}

u32 cFEInterfacePlatform::PackageDataSize(const void* data) {
    const cRillAssetList* list = gRillAssetManager.mpAssets;
    if (data == nullptr || list == nullptr) {
        return 0;
    }
    const u32 type = ELFHASH::BuildHash(kAssetType);
    for (const cRillAsset& asset : list->mArray) {
        if (asset.mpData == data && asset.mFileID.mNameHash != 0 && asset.mFileID.mExtHash == type) {
            return asset.mSize;
        }
    }
    for (const cRillAsset& asset : list->mDuplicates) {
        if (asset.mpData == data && asset.mFileID.mExtHash == type) {
            return asset.mSize;
        }
    }
    return 0;
}

// [SECTION] Resources

bool cFEInterfacePlatform::LoadResources(FEPackage* package, s32 count, FEResourceRequest* requests) {
    char name[256];
    for (s32 i = 0; i < count && requests != nullptr; ++i) {
        FEResourceRequest& request = requests[i];
        const char* stripped = FEngStripPath(request.pFilename);
        if (stripped == nullptr) {
            continue;
        }
        if (request.Type == kResourcePackage) {
            const char* dot = LastDot(stripped);
            const bool placeholder = dot != nullptr && static_cast<std::size_t>(dot - stripped) > 11 &&
                                     EndsWith(stripped, static_cast<std::size_t>(dot - stripped), ".placeholder");
            request.Handle = placeholder ? 0 : reinterpret_cast<std::uintptr_t>(FindPackageData(stripped));
        } else if (request.Type == kResourceImage) {
            // An image named x.fng.ext draws the package x.fng inside the requesting package.
            const char* dot = LastDot(stripped);
            const std::size_t before = dot != nullptr ? static_cast<std::size_t>(dot - stripped) : 0;
            if (dot != nullptr && before < sizeof name && EndsWith(stripped, before, ".fng")) {
                FEngMemCpy(name, stripped, before);
                name[before] = 0;
                request.Handle = reinterpret_cast<std::uintptr_t>(FindPackageData(name));
                request.UserParam = reinterpret_cast<std::uintptr_t>(package);
            }
        } else if (request.Type == kResourceEffect) {
            request.Handle = ELFHASH::BuildHash(request.pFilename, '.');
        }
    }
    return true;
}

bool cFEInterfacePlatform::UnloadResources(FEPackage*, s32, FEResourceRequest*) { return true; }

// [SECTION] Objects

void cFEInterfacePlatform::ConstructPackageObjects(FEPackage* package) {
    struct Construct : FEObjectCallback {
        bool Callback(FEObject* o) override {
            if (o->Type == FE_Effect) {
                o->Handle |= kEffectSwitchedOn;
            }
            return true;
        }
    } construct;
    package->ForAllObjects(construct);
}

void cFEInterfacePlatform::SetEffectOn(FEObject* effect, bool on) {
    if (effect != nullptr && effect->Type == FE_Effect) {
        effect->Handle = on ? (effect->Handle | kEffectSwitchedOn) : (effect->Handle & ~kEffectSwitchedOn);
    }
}

// [SECTION] Deferred texture release

void cFEInterfacePlatform::DeferTextureRelease(s32 texture) {
    BusyTextureHandles& busy = mBusyTextureHandles;
    if (busy.mpHandle == busy.mHandles + kBusyTextures) {
        s32 handle = static_cast<s32>(texture);
        EngineTextureManager::UnRegister_Texture(handle);
        return;
    }
    *busy.mpHandle++ = texture;
    busy.mDeferFrames = kDeferFrames;
}

void cFEInterfacePlatform::RenderUpdate() {
    BusyTextureHandles& busy = mBusyTextureHandles;
    if (busy.mDeferFrames != 0) {
        --busy.mDeferFrames;
        return;
    }
    for (s32* h = busy.mHandles; h != busy.mpHandle; ++h) {
        s32 handle = static_cast<s32>(*h);
        EngineTextureManager::UnRegister_Texture(handle);
    }
    busy.mpHandle = busy.mHandles;
}
