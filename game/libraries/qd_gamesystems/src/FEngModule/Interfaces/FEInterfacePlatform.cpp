/*
 * Turns the resource requests of a UI package into handles, and gives those handles up again when
 * the package goes. LoadResources writes a Handle (and for images a UserParam) into each request
 * it serves, and UnloadResources reads the same two fields to decide what to free. Between the
 * two, ConstructPackageObjects takes model references and swaps effect hashes for live effects,
 * and DestroyPackageObjects undoes both. Texture references that must outlast the current frame
 * collect in a busy list, which DeferTextureRelease fills and RenderUpdate empties after a
 * countdown.
 */
#include "FEngModule/Interfaces/FEInterfacePlatform.h"

#include <cctype>
#include <new>

#include "Brisa/cBrisaModule.h"
#include "Common/ELFHASH.h"
#include "Common/PlatformTrace.h"
#include "FEngModule/FEng/FEPackage.h"
#include "LayerManager.h"
#include "Models/cModelInstance.h"
#include "Models/cModelInstanceManager.h"
#include "NGC/Texture.h"
#include "Rill/RillAssetManager.h"

namespace {

constexpr u32 kResourceImage = 1;
constexpr u32 kResourceFont = 2;
constexpr u32 kResourceModel = 3;
constexpr u32 kResourceEffect = 5;
constexpr u32 kResourcePackage = 9;
constexpr std::size_t kPlaceholderLength = 12;  // ".placeholder"
// Names longer than this are cut before their extension is looked at.
constexpr std::size_t kNameBytes = 256;

// The ending of the first n characters of name, compared without regard to case.
bool EndsWith(const char* name, std::size_t n, const char* ending) {
    const std::size_t length = FEngStrLen(ending);
    if (n < length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        // Just the name is folded to lower case, so the ending has to be passed in lower case:
        // "HUD.FNG" matches ".fng", but no name matches ".FNG".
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
    // Null when the name has no dot; for "hud.fng.tga" it points at ".tga".
    return dot;
}

// Copies name into a kNameBytes buffer, cut to fit.
void CopyName(char* out, const char* name) {
    std::size_t n = 0;
    // Stops at 255 characters, which leaves the last byte of the buffer for the terminator.
    for (; name[n] != 0 && n + 1 < kNameBytes; ++n) {
        out[n] = name[n];
    }
    out[n] = 0;
}

const cRillAsset* FindAsset(const char* name) {
    if (name == nullptr || gRillAssetManager.mpAssets == nullptr) {
        return nullptr;
    }
    cRillFileIdentifier id;
    id.SetFileName(FEngStripPath(name), cFEInterfacePlatform::kAssetType);
    const cRillAsset* asset = gRillAssetManager.mpAssets->Find(id);
    // An asset that is listed but not yet set up, or has no data, counts as not found, so callers
    // may use mpData without testing it.
    return asset != nullptr && asset->IsSetUp() && asset->mpData != nullptr ? asset : nullptr;
}

}  // namespace

const char* FEngStripPath(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    const char* base = name;
    // Two passes: the first settles behind the last '/', the second starts there and settles
    // behind the last '\'. "ui/menu\hud.fng" becomes "menu\hud.fng" and then "hud.fng". The result
    // points into the name passed in, so it lives as long as that does; a name ending in a
    // separator gives an empty string, not null.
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
    // A search by address, the reverse of FindPackageData: the pointer has to be the very start of
    // an asset's data. Comparing the type hash as well keeps assets of other types from answering.
    // Entries with a name hash of 0 are passed over in the main array, and the duplicates are
    // searched after it.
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
    char name[kNameBytes];
    // Null requests or a count of 0 or less skip the loop. The result is true in every case; a
    // resource that could not be had shows as a Handle of 0 in its own request.
    for (s32 i = 0; i < count && requests != nullptr; ++i) {
        FEResourceRequest& request = requests[i];
        const char* stripped = FEngStripPath(request.pFilename);
        if (stripped == nullptr) {
            continue;
        }
        const char* dot = LastDot(stripped);
        // 0 without a dot, so no ending matches; a matching ending is never longer than `before`.
        const std::size_t before = dot != nullptr ? static_cast<std::size_t>(dot - stripped) : 0;
        switch (request.Type) {
            case kResourcePackage: {
                // For "x.placeholder.fng" the part before the last dot ends in ".placeholder", so
                // the request gets a Handle of 0 without a search.
                const bool placeholder = EndsWith(stripped, before, ".placeholder");
                request.Handle = placeholder ? 0 : reinterpret_cast<std::uintptr_t>(FindPackageData(stripped));
                break;
            }
            case kResourceImage:
                // A UserParam of 0 marks the Handle as an image handle; the package branch below
                // overwrites it with the requesting package. UnloadResources and RenderImage both
                // rely on this to tell an FEngImageHandle from package data.
                request.UserParam = 0;
                // The length test leaves room for the terminator at name[before]. For
                // "hud.fng.tga", before is 7 and the package looked up is "hud.fng".
                if (before < sizeof name && EndsWith(stripped, before, ".fng")) {
                    // An image named x.fng.ext draws the package x.fng inside the requesting package.
                    FEngMemCpy(name, stripped, before);
                    name[before] = 0;
                    request.Handle = reinterpret_cast<std::uintptr_t>(FindPackageData(name));
                    request.UserParam = reinterpret_cast<std::uintptr_t>(package);
                    break;
                }
                CopyName(name, stripped);
                if (before < sizeof name && EndsWith(stripped, before, ".placeholder")) {
                    // Cuts the marker and the extension in one go: for "logo.placeholder.tga",
                    // before is 16, and 16 - 12 = 4 leaves "logo".
                    name[before - kPlaceholderLength] = 0;
                }
                request.Handle = reinterpret_cast<std::uintptr_t>(NewImageHandle(name));
                break;
            case kResourceFont:
                // The font pair is copied into a block of its own that the request owns. The block
                // is made even if FindFont gives no main font; BuildStringPasses tests for that.
                if (void* block = FEngMalloc(sizeof(FEngFontHandle))) {
                    request.Handle = reinterpret_cast<std::uintptr_t>(new (block) FEngFontHandle(FindFont(stripped)));
                } else {
                    request.Handle = 0;
                }
                break;
            case kResourceModel:
                request.Handle = reinterpret_cast<std::uintptr_t>(RegisterModel(stripped));
                break;
            case kResourceEffect:
                // The hash is built from the name as requested, directories included, unlike the
                // other types. No effect is made here: ConstructPackageObjects makes one per
                // object from such a hash.
                request.Handle = ELFHASH::BuildHash(request.pFilename, '.');
                break;
            default:
                break;
        }
    }
    return true;
}

bool cFEInterfacePlatform::UnloadResources(FEPackage*, s32 count, FEResourceRequest* requests) {
    for (s32 i = 0; i < count && requests != nullptr; ++i) {
        FEResourceRequest& request = requests[i];
        // A Handle of 0 means there is nothing to give back, and handles freed below are set to 0,
        // so unloading the same requests twice is harmless. Package data and effect hashes fall
        // through untouched, because the request owns neither.
        if (request.Handle == 0) {
            continue;
        }
        if (request.Type == kResourceImage && request.UserParam == 0) {
            auto* image = reinterpret_cast<FEngImageHandle*>(request.Handle);
            // The texture and material have to go first, since their ids are read from the block
            // freed on the next line.
            UnregisterImage(*image);
            FEngFree(image);
            request.Handle = 0;
        } else if (request.Type == kResourceFont) {
            FEngFree(reinterpret_cast<void*>(request.Handle));
            request.Handle = 0;
        } else if (request.Type == kResourceModel) {
            // Drops the resource's own reference. Objects that still hold theirs keep the handle
            // and its instance alive.
            UnregisterModel(*reinterpret_cast<FEngModelHandle*>(request.Handle));
            request.Handle = 0;
        }
    }
    return true;
}

FEngImageHandle* cFEInterfacePlatform::NewImageHandle(const char* textureName) {
    void* block = FEngMalloc(sizeof(FEngImageHandle));
    // The block is had before the image is registered, so a failure here leaves no texture or
    // material behind.
    if (block == nullptr) {
        return nullptr;
    }
    return new (block) FEngImageHandle(RegisterImage(textureName));
}

// [SECTION] Objects

FEngEffectHandle* FEngGetEffectHandle(const FEObject* object) {
    // ELF hashes fit in 28 bits; a built effect holds a pointer to its handle, which lies above them.
    return object != nullptr && object->Type == FE_Effect && object->Handle >= 0x10000000u
               ? reinterpret_cast<FEngEffectHandle*>(object->Handle)
               : nullptr;
}

void cFEInterfacePlatform::ConstructPackageObjects(FEPackage* package) {
    struct Construct : FEObjectCallback {
        bool Callback(FEObject* o) override {
            // Each call adds a reference per model object, so every call needs its
            // DestroyPackageObjects. Effects that are already built are recognised by their
            // pointer and left alone.
            if (o->Type == FE_Model && o->Handle != 0) {
                ReferenceModel(*reinterpret_cast<FEngModelHandle*>(o->Handle));
            } else if (o->Type == FE_Effect && o->Handle != 0 && FEngGetEffectHandle(o) == nullptr) {
                // When no handle can be allocated the object keeps its hash: it draws nothing, and
                // the next construction tries again.
                if (FEngEffectHandle* effect = RegisterEffect(static_cast<u32>(o->Handle))) {
                    o->Handle = reinterpret_cast<std::uintptr_t>(effect);
                }
            }
            return true;
        }
    } construct;
    package->ForAllObjects(construct);
}

void cFEInterfacePlatform::DestroyPackageObjects(FEPackage* package) {
    struct Destroy : FEObjectCallback {
        bool Callback(FEObject* o) override {
            if (o->Type == FE_Model && o->Handle != 0) {
                // The object keeps the pointer in its Handle, so building it again relies on the
                // resource's own reference still holding the model.
                UnregisterModel(*reinterpret_cast<FEngModelHandle*>(o->Handle));
            } else if (FEngEffectHandle* effect = FEngGetEffectHandle(o)) {
                // The hash again, so that the object can be built once more (a package back from idle).
                o->Handle = effect->nameHash;
                // Has to follow the line that reads nameHash, because this call frees the handle
                // holding it.
                UnregisterEffect(*effect);
            }
            return true;
        }
    } destroy;
    package->ForAllObjects(destroy);
}

void cFEInterfacePlatform::SetEffectOn(FEObject* effect, bool on) {
    if (FEngEffectHandle* handle = FEngGetEffectHandle(effect)) {
        SetEffectOn(*handle, on);
    }
}

// [SECTION] Models

FEngModelHandle* cFEInterfacePlatform::RegisterModel(u32 nameHash) {
    if (nameHash == 0) {
        return nullptr;
    }
    return NewModelHandle(cModelInstanceManager::Create(&nameHash, 0, eUNATTACHED, LayerManager::GROUP_DEFAULT_FE, false));
}

FEngModelHandle* cFEInterfacePlatform::RegisterModel(const char* fileName) {
    return NewModelHandle(cModelInstanceManager::CreateFromFileName(fileName, 0, eUNATTACHED, LayerManager::GROUP_DEFAULT_FE, false));
}

FEngModelHandle* cFEInterfacePlatform::NewModelHandle(cModelInstance* instance) {
    // Takes over the instance: it ends up in the new handle, or is destroyed when there is no
    // memory for one, so callers have nothing to clean up.
    if (instance == nullptr) {
        return nullptr;
    }
    void* block = FEngMalloc(sizeof(FEngModelHandle));
    if (block == nullptr) {
        cModelInstanceManager::Destroy(instance);
        return nullptr;
    }
    // The UI draws the model itself: the 3-D renderer must not.
    cModelInstanceManager::SetHiddenFlag(instance, 1);
    cModelInstanceManager::SetLightingType(instance, eLIT);
    cModelInstanceManager::SetWorldIndex(instance, 1);
    auto* handle = new (block) FEngModelHandle;
    handle->refcount = 1;
    handle->model = instance;
    return handle;
}

void cFEInterfacePlatform::UnregisterModel(FEngModelHandle& model) {
    // A resource drawn by two objects counts 3. Destroying the objects brings it to 1, and
    // unloading the resource then takes the path below that destroys the instance.
    if (model.refcount > 1) {
        --model.refcount;
        return;
    }
    cModelInstanceManager::Destroy(model.model);
    FEngDelete(&model);
}

// [SECTION] Effects

FEngEffectHandle* cFEInterfacePlatform::RegisterEffect(u32 nameHash) {
    void* block = FEngMalloc(sizeof(FEngEffectHandle));
    if (block == nullptr) {
        return nullptr;
    }
    auto* handle = new (block) FEngEffectHandle;
    cBrisaInstance& effect = handle->effect;
    effect.Init();
    handle->nameHash = nameHash;
    // The hash is handed over before the effect is switched on, because SetEffectOn instantiates
    // it only if mpDef is set by then.
    effect.SetBef(nameHash);
    SetEffectOn(*handle, true);
    cBrisaFX::ScalerUpdate(effect.mpScaler, 1.0f, Morwel::Clocks::m_GameRenderClock[1]);
    effect.SetFilterTag(cBrisaModule::ConstructFilterTag(1, 1));
    return handle;
}

FEngEffectHandle* cFEInterfacePlatform::RegisterEffect(const char* name) {
    // A null name becomes hash 0 and still yields a handle, unlike RegisterModel, which returns
    // null for hash 0.
    return RegisterEffect(name != nullptr ? ELFHASH::BuildHash(name) : 0u);
}

void cFEInterfacePlatform::UnregisterEffect(FEngEffectHandle& effect) {
    effect.effect.DeInit();
    FEngDelete(&effect);
}

void cFEInterfacePlatform::SetEffectOn(FEngEffectHandle& effect, bool on) {
    cBrisaInstance& instance = effect.effect;
    instance.mFlags = on ? (instance.mFlags | cBrisaInstance::kFlagWantedOn) : (instance.mFlags & ~cBrisaInstance::kFlagWantedOn);
    // Instantiated at the first switch-on that finds a definition; later ones find mpEff set.
    // Switching off clears the flag and the trigger but leaves mpEff in place.
    if (on && instance.mpDef != nullptr && instance.mpEff == nullptr) {
        instance.EffectInstantiate();
    }
    cBrisaFX::TriggerUpdate(instance.mpTrigger, on ? 1 : 0, Morwel::Clocks::m_GameRenderClock[1]);
}

// [SECTION] Deferred texture release

cFEInterfacePlatform::~cFEInterfacePlatform() {
    BusyTextureHandles& busy = mBusyTextureHandles;
    // mHandles is part of this object, so only a block that replaced it may be freed.
    if (busy.mpBegin != busy.mHandles) {
        FEngFree(busy.mpBegin);
    }
}

void cFEInterfacePlatform::DeferTextureRelease(s32 texture) {
    BusyTextureHandles& busy = mBusyTextureHandles;
    const u32 used = BusyTextureCount();
    // A full list doubles: 256, then 512, then 1024. The waiting entries are copied before the old
    // block is freed, and mpHandle is set anew because it pointed into that block.
    if (used == busy.mCapacity) {
        const u32 capacity = busy.mCapacity * 2;
        auto* grown = static_cast<s32*>(FEngMalloc(sizeof(s32) * capacity));
        if (grown == nullptr) {
            PlatformTrace("cFEInterfacePlatform::DeferTextureRelease - no room to wait for texture %d: released at once", texture);
            EngineTextureManager::UnRegister_Texture(texture);
            return;
        }
        FEngMemCpy(grown, busy.mpBegin, sizeof(s32) * used);
        if (busy.mpBegin != busy.mHandles) {
            FEngFree(busy.mpBegin);
        }
        busy.mpBegin = grown;
        busy.mpHandle = grown + used;
        busy.mCapacity = capacity;
    }
    *busy.mpHandle++ = texture;
    busy.mDeferFrames = kDeferFrames;
}

void cFEInterfacePlatform::RenderUpdate() {
    BusyTextureHandles& busy = mBusyTextureHandles;
    // With a countdown of 2, the next two calls count it down to 0 and the third releases the
    // list.
    if (busy.mDeferFrames != 0) {
        --busy.mDeferFrames;
        return;
    }
    for (s32* h = busy.mpBegin; h != busy.mpHandle; ++h) {
        EngineTextureManager::UnRegister_Texture(*h);
    }
    if (busy.mpBegin != busy.mHandles) {
        FEngFree(busy.mpBegin);
        busy.mpBegin = busy.mHandles;
        busy.mCapacity = kBusyTextures;
    }
    // Set after mpBegin may have gone back to mHandles, so that both ends of the empty list lie in
    // the same block.
    busy.mpHandle = busy.mpBegin;
}
