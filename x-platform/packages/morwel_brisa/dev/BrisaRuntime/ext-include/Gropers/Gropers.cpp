// The animated-material runtime: definitions, the material table and instances.
#include "Gropers/Gropers.h"

#include <cstring>

#include "../../Source/BrisaTaggedAlloc.h"
#include "BrisaSmallAlloc.h"
#include "Common/ELFHASH.h"
#include "Common/PlatformTrace.h"

// Ties animation definitions to model materials: gropers and bind groups sit on two intrusive
// lists, and a fixed table holds one slot per registered material. A slot whose texture hash
// matches a bind group gets an instance, with one control per binding and one array of renderer
// handles per state. Attach and detach calls patch the existing instances, so definitions and
// materials may arrive in either order. All state is static and unlocked; AppInit must run first,
// then the renderer must be set before materials can register. Teardown runs from the instances
// down to the definitions, because freeing an instance reads the counts in its bind group and
// gropers.
Zeph::Allocator::ITaggedAllocator* GROPERS::mpAllocator = nullptr;
iGroper* GROPERS::mpRenderer = nullptr;
cGroper* GROPERS::mpGropers = nullptr;
cGroperBindGroup* GROPERS::mpBindGroups = nullptr;
u32 GROPERS::mDisabledFlag = 0;
cGroperMaterial GROPERS::mMaterials[GROPERS::kMaterialCount];
u32 GROPERS::mMaterialActiveFlags[GROPERS::kMaterialWords];
u32 GROPERS::mMaterialIndexLast = 0;
u32 GROPERS::mSeedNext = 0;

namespace {

constexpr u32 kFirstSeed = 0x54321;
constexpr u32 kSeedStep = 43;

// The table packs 32 slots per word: index 67 is bit 3 of word 2. The index must be below
// kMaterialCount, since no range check is made here.
bool SlotInUse(u32 index) { return (GROPERS::mMaterialActiveFlags[index >> 5] >> (index & 31)) & 1u; }

// A global group is registered with a null id, so its channel readers are not tied to one model's
// instance id.
cVodezReader* InstanceIdFor(const cGroperBindGroup* group, const cGroperMaterial& material) {
    return (group->mFlags & GROPER_GROUP_GLOBAL) != 0 ? nullptr : material.mpInstanceID;
}

// The handle array of one groper for one material; `ok` false only when memory failed.
u32* MaterialsLoad(cGroper* groper, const cGroperMaterial& material, bool& ok) {
    ok = true;
    // Nothing to load is not a failure: a state whose groper is absent gets a null array and ok
    // stays true, so InstanceCreate carries on and GroperAttach can fill the array later.
    if (groper == nullptr || groper->GetTextureCount() == 0) {
        return nullptr;
    }
    u32* handles = GROPERS::GroperMaterialsLoad(groper, material.mpGroupName, material.mLayer, material.mType, material.mFlags,
                                                material.mBaseTextureHandle, material.mMipMapBias);
    ok = handles != nullptr;
    return handles;
}

// Walks the addresses of the links, so removing the head needs no special case. An instance that
// is not on the list leaves it unchanged; InstanceDestroy relies on this for instances that failed
// before they were linked.
void UnlinkInstance(cGroperInstance* instance) {
    cGroperBindGroup* group = instance->mpBindGroup;
    if (group == nullptr) {
        return;
    }
    for (cGroperInstance** link = &group->mpInstances; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == instance) {
            *link = instance->mpNext;
            return;
        }
    }
}

}  // namespace

// [SECTION] Records

void cGroperMaterialSettings::Init() {
    *this = {};
    mFlags = GROPER_MATERIAL_ZWRITE;
    mBlendMode = 1;
    mBindWidth = 256;
    mBindHeight = 256;
    mTextureMode = 4;
    mAlphaTestMode = 1;
    mZTestMode = 2;
}

void cGroperUV::Init() {
    *this = {};
    mMatrix.BuildIdentity();
    mSpeedU = 1.0f;
    mSpeedV = 1.0f;
}

void cGroperPass::Init() {
    *this = {};
    mRGBAVec0 = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    mRGBAVar = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    mDuration = 1.0f;
    mRGBA0 = 0x80808080u;
    mRGBA1 = 0x80808080u;
    // The nested settings need their own Init, which supplies non-zero defaults such as the 256 by
    // 256 bind size after the clear above.
    mMaterialSettings.Init();
}

// Splits both packed colours into a start vector and a signed difference, lowest byte first, on a
// 0 to 255 scale. With mRGBA0 0x80402010 and mRGBA1 0x80808080 the start is 16, 32, 64, 128 and
// the difference 112, 96, 64, 0. Run it again after either colour changes, as the vectors are not
// updated otherwise.
void cGroperPass::Build() {
    auto byte = [](u32 word, u32 i) { return static_cast<float>((word >> (8 * i)) & 0xFFu); };
    mRGBAVec0 = cVector(byte(mRGBA0, 0), byte(mRGBA0, 1), byte(mRGBA0, 2), byte(mRGBA0, 3));
    mRGBAVar = cVector(byte(mRGBA1, 0) - byte(mRGBA0, 0), byte(mRGBA1, 1) - byte(mRGBA0, 1), byte(mRGBA1, 2) - byte(mRGBA0, 2),
                       byte(mRGBA1, 3) - byte(mRGBA0, 3));
}

// This sum is the length of every handle array made for the groper. Loading, post-registering and
// unloading each compute it or step through it again, so the pass and texture counts must not
// change while such arrays exist.
u32 cGroper::GetTextureCount() const {
    u32 count = 0;
    for (u32 i = 0; i < mPassCount; ++i) {
        count += mpPasses[i].mTextureCount;
    }
    return count;
}

void cGroperControl::Init() {
    *this = {};
    mValueChangeTime = cTime(0);
    mValueOldTime = cTime(0);
    // Each control takes the next seed in order of creation: the first after AppInit gets 0x54321,
    // the second 0x5434C, which is 43 more. The same order of creation therefore gives the same
    // seeds on every run.
    mSeed.mSeed = GROPERS::mSeedNext;
    GROPERS::mSeedNext += kSeedStep;
}

void cGroperMaterial::Init() { *this = {}; }

// [SECTION] Memory

void* GROPERS::SmallAlloc(u32 size) {
    if (void* block = BrisaSmallAlloc::AlignedAlloc(size, alignof(void*)); block != nullptr) {
        return block;
    }
    return ArrayAlloc(size, "GROPERS::SmallAlloc::", __LINE__);
}

// Asks the small allocator whether it owns the block instead of judging by size, because
// SmallAlloc falls back to the module allocator whenever the small one returns null. The size is
// used only on that second path and must match the one allocated.
void GROPERS::SmallFree(void* block, u32 size) {
    if (block == nullptr) {
        return;
    }
    if (BrisaSmallAlloc::Owns(block)) {
        BrisaSmallAlloc::AlignedDeAlloc(block);
    } else {
        ArrayFree(block, size);
    }
}

void* GROPERS::ArrayAlloc(u32 size, const char* tag, s32 line) {
    // A size of zero also gives null, so a caller that treats null as out of memory has to test
    // for an empty array first, as InstanceCreate does with its binding and state counts.
    if (mpAllocator == nullptr || size == 0) {
        return nullptr;
    }
    return BrisaTaggedAlloc(mpAllocator, size, __FILE__, line, tag);
}

void GROPERS::ArrayFree(void* block, u32 size) {
    if (block != nullptr && mpAllocator != nullptr) {
        mpAllocator->Free(block, size);
    }
}

// [SECTION] Set-up

void GROPERS::AppInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    mpAllocator = allocator;
    // SetpRenderer has to come after this call, since any earlier renderer is dropped here. Until
    // it is set, TextureRegister answers 0 and InstanceCreate answers null.
    mpRenderer = nullptr;
    mpGropers = nullptr;
    mpBindGroups = nullptr;
    mDisabledFlag = 0;
    mMaterialIndexLast = 0;
    mSeedNext = kFirstSeed;
    for (u32 i = 0; i < kMaterialCount; ++i) {
        mMaterials[i].Init();
    }
    std::memset(mMaterialActiveFlags, 0, sizeof mMaterialActiveFlags);
    // Rotations read the effects' sine table; building it again gives the same entries.
    cParticleWaveFormTable::mSingleton.Init();
    GroperPrepareTables();
}

// Only the slot flags are cleared; no handle, instance or definition is released.
// TextureUnRegister ignores every index from here on, so materials have to be unregistered before
// this call.
void GROPERS::AppDeInit() { std::memset(mMaterialActiveFlags, 0, sizeof mMaterialActiveFlags); }

// [SECTION] Loads

cGroper* GROPERS::GroperBinLoad(const void* data, u32 size) {
    cGroper* groper = GroperFile::DecodeGroper(data, size);
    if (groper != nullptr) {
        GroperAttach(groper);
    }
    return groper;
}

void GROPERS::GroperBinUnLoad(cGroper* groper) {
    // A groper whose version field does not match is left alone, neither detached nor freed.
    if (groper == nullptr || groper->mVersion != kGroperVersion) {
        return;
    }
    // Detaching must come before the free: the states of bind groups, the handle arrays of
    // instances and the groper list all still refer to this record.
    GroperDetach(groper);
    GroperFile::FreeGroper(groper);
}

cGroperBindGroup* GROPERS::BindGroupBinLoad(const void* data, u32 size) {
    cGroperBindGroup* group = GroperFile::DecodeBindGroup(data, size);
    if (group == nullptr) {
        return nullptr;
    }
    // The template is registered before the attach, so it is already in place when BindGroupAttach
    // creates instances of this group. Unloading runs the other way round: instances go first,
    // then the template, then the memory.
    if (mpRenderer != nullptr) {
        group->mpInstanceTemplate = mpRenderer->InstanceTemplateRegister(group);
    }
    BindGroupAttach(group);
    return group;
}

void GROPERS::BindGroupBinUnLoad(cGroperBindGroup* group) {
    if (group == nullptr) {
        return;
    }
    BindGroupDetach(group);
    if (mpRenderer != nullptr) {
        mpRenderer->InstanceTemplateUnRegister(group->mpInstanceTemplate);
        group->mpInstanceTemplate = nullptr;
    }
    GroperFile::FreeBindGroup(group);
}

cGroper* GROPERS::GroperFindByBlock(const void* block) {
    for (cGroper* groper = mpGropers; groper != nullptr; groper = groper->mpNext) {
        // Matches the address of the source block, not its contents, so a copy of the same data
        // elsewhere is not found.
        if (groper->mpBlock == block) {
            return groper;
        }
    }
    return nullptr;
}

cGroperBindGroup* GROPERS::BindGroupFindByBlock(const void* block) {
    for (cGroperBindGroup* group = mpBindGroups; group != nullptr; group = group->mpNext) {
        if (group->mpBlock == block) {
            return group;
        }
    }
    return nullptr;
}

// [SECTION] Definitions

void GROPERS::GroperAttach(cGroper* groper) {
    // New gropers go to the head of the list, so with duplicate name hashes GroperFind returns the
    // one attached last. States that are already bound keep their earlier groper.
    groper->mpNext = mpGropers;
    mpGropers = groper;
    // Textures must be registered before the loop below, because GroperMaterialsLoad copies their
    // handles into the material registrations.
    GroperTexturesLoad(groper);
    for (cGroperBindGroup* group = mpBindGroups; group != nullptr; group = group->mpNext) {
        for (u32 i = 0; i < group->mBindingCount; ++i) {
            cGroperBinding& binding = group->mpBindings[i];
            for (u32 j = 0; j < binding.mStateCount; ++j) {
                cGroperState& state = binding.mpStates[j];
                if (state.mpGroper != nullptr || state.mGroperHash != groper->mNameHash) {
                    continue;
                }
                state.mpGroper = groper;
                // Instances made while this groper was absent hold a null array for the state;
                // each one gets its array now, built from its own material's group, layer and base
                // texture.
                for (cGroperInstance* instance = group->mpInstances; instance != nullptr; instance = instance->mpNext) {
                    cGroperControl& control = instance->mpControls[i];
                    if (control.mppMaterialHandles == nullptr) {
                        continue;
                    }
                    bool ok = true;
                    control.mppMaterialHandles[j] = MaterialsLoad(groper, *instance->mpMaterial, ok);
                    if (!ok) {
                        PlatformTrace("GROPERS::GroperAttach - WARNING no memory for the materials of a state\n");
                    }
                    // The base material of a linked instance is already registered, so the new
                    // handles can be post-registered at once. After a failed load the array is
                    // null and this call does nothing.
                    GroperMaterialsPostRegister(groper, control.mppMaterialHandles[j], instance->mpMaterial->mBaseMaterialHandle);
                }
            }
        }
    }
}

void GROPERS::GroperDetach(cGroper* groper) {
    for (cGroperBindGroup* group = mpBindGroups; group != nullptr; group = group->mpNext) {
        for (u32 i = 0; i < group->mBindingCount; ++i) {
            cGroperBinding& binding = group->mpBindings[i];
            for (u32 j = 0; j < binding.mStateCount; ++j) {
                cGroperState& state = binding.mpStates[j];
                if (state.mpGroper != groper) {
                    continue;
                }
                // Arrays are released while the groper's passes are still readable, because the
                // number of handles and the size to free come from its texture count. Leaving them
                // null lets a later attach fill them again.
                for (cGroperInstance* instance = group->mpInstances; instance != nullptr; instance = instance->mpNext) {
                    cGroperControl& control = instance->mpControls[i];
                    if (control.mppMaterialHandles != nullptr) {
                        GroperMaterialsUnLoad(groper, control.mppMaterialHandles[j]);
                        control.mppMaterialHandles[j] = nullptr;
                    }
                }
                state.mpGroper = nullptr;
            }
        }
    }
    // Textures go last, after the materials that were registered with them.
    GroperTexturesUnLoad(groper);
    for (cGroper** link = &mpGropers; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == groper) {
            *link = groper->mpNext;
            break;
        }
    }
    groper->mpNext = nullptr;
}

cGroper* GROPERS::GroperFind(u32 nameHash) {
    for (cGroper* groper = mpGropers; groper != nullptr; groper = groper->mpNext) {
        if (groper->mNameHash == nameHash) {
            return groper;
        }
    }
    return nullptr;
}

void GROPERS::BindGroupAttach(cGroperBindGroup* group) {
    // States are bound to their gropers first, since InstanceCreate below loads handles only for
    // states that have one. A hash that is not found leaves null, to be filled by GroperAttach.
    for (u32 i = 0; i < group->mBindingCount; ++i) {
        cGroperBinding& binding = group->mpBindings[i];
        for (u32 j = 0; j < binding.mStateCount; ++j) {
            binding.mpStates[j].mpGroper = GroperFind(binding.mpStates[j].mGroperHash);
        }
    }
    for (u32 index = 1; index < kMaterialCount; ++index) {
        cGroperMaterial& material = mMaterials[index];
        // The in-use test matters because an unregistered slot keeps its old texture hash until it
        // is reused. A slot that already has an instance is skipped, so a material follows one
        // bind group at a time.
        if (!SlotInUse(index) || material.mpGroperInstance != nullptr || material.mTextureNameHash != group->mBaseTextureHash) {
            continue;
        }
        material.mpGroperInstance = InstanceCreate(&material, group, InstanceIdFor(group, material), true);
    }
    group->mpNext = mpBindGroups;
    mpBindGroups = group;
}

void GROPERS::BindGroupDetach(cGroperBindGroup* group) {
    // Every instance of the group is destroyed before the caller frees it, as InstanceDestroy
    // still reads its binding and state counts.
    for (u32 index = 1; index < kMaterialCount; ++index) {
        cGroperMaterial& material = mMaterials[index];
        if (material.mpGroperInstance != nullptr && material.mpGroperInstance->mpBindGroup == group) {
            InstanceDestroy(material.mpGroperInstance);
            material.mpGroperInstance = nullptr;
        }
    }
    for (cGroperBindGroup** link = &mpBindGroups; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == group) {
            *link = group->mpNext;
            break;
        }
    }
    group->mpNext = nullptr;
}

// [SECTION] Textures and materials of gropers

void GROPERS::GroperTexturesLoad(cGroper* groper) {
    for (u32 i = 0; i < groper->mPassCount; ++i) {
        cGroperPass& pass = groper->mpPasses[i];
        for (u32 k = 0; k < pass.mTextureCount && k < kGroperMaxTextureCount; ++k) {
            // A set bit means the texture is supplied by the material being animated. With flags
            // 0x2, texture 1 keeps handle 0 here and GroperMaterialsLoad puts the slot's base
            // texture in its place; handle 0 is also what the unload skips.
            if ((pass.mBaseTextureFlags >> k) & 1u) {
                pass.mTextureHandles[k] = 0;
            } else if (mpRenderer != nullptr) {
                pass.mTextureHandles[k] = mpRenderer->TextureRegister(pass.mpTextureNames[k], &pass.mMaterialSettings, false);
            }
        }
    }
}

void GROPERS::GroperTexturesUnLoad(cGroper* groper) {
    for (u32 i = 0; i < groper->mPassCount; ++i) {
        cGroperPass& pass = groper->mpPasses[i];
        for (u32 k = 0; k < kGroperMaxTextureCount; ++k) {
            if (k < pass.mTextureCount && ((pass.mBaseTextureFlags >> k) & 1u) == 0 && pass.mTextureHandles[k] != 0 &&
                mpRenderer != nullptr) {
                mpRenderer->TextureUnRegister(pass.mTextureHandles[k]);
            }
            pass.mTextureHandles[k] = 0;
        }
    }
}

u32* GROPERS::GroperMaterialsLoad(cGroper* groper, const char* groupName, s32 layer, s32 type, u32, s32 baseTexture,
                                  float mipMapBias) {
    const u32 count = groper != nullptr ? groper->GetTextureCount() : 0;
    if (count == 0 || mpRenderer == nullptr) {
        return nullptr;
    }
    // One flat array covers all passes in order: with passes of two and one textures, handles 0
    // and 1 belong to the first and handle 2 to the second. The caller owns it and returns it
    // through GroperMaterialsUnLoad.
    u32* handles = static_cast<u32*>(SmallAlloc(count * sizeof(u32)));
    if (handles == nullptr) {
        return nullptr;
    }
    const bool shadowMap = groupName != nullptr && std::strcmp(groupName, "SHADOWMAP") == 0;
    u32 next = 0;
    for (u32 i = 0; i < groper->mPassCount; ++i) {
        cGroperPass& pass = groper->mpPasses[i];
        // Interframe-blended passes register with flag 2, and so does every pass when the group is
        // named SHADOWMAP. The material's own flags arrive as the unnamed parameter and play no
        // part.
        const u32 flags = ((pass.mFlags & GROPER_PASS_INTERFRAMEBLEND) != 0 || shadowMap) ? 2u : 0u;
        for (u32 k = 0; k < pass.mTextureCount; ++k, ++next) {
            const s32 texture = ((pass.mBaseTextureFlags >> k) & 1u) ? baseTexture : pass.mTextureHandles[k];
            // The address of the handle itself goes along as the user value, so the array must
            // stay where it is while the materials are registered.
            handles[next] = mpRenderer->MaterialRegister(texture, &pass.mMaterialSettings, groupName, layer, type, flags, mipMapBias,
                                                         reinterpret_cast<std::uintptr_t>(&handles[next]), nullptr);
        }
    }
    return handles;
}

void GROPERS::GroperMaterialsPostRegister(cGroper* groper, u32* handles, u32& baseMaterial) {
    if (groper == nullptr || handles == nullptr || mpRenderer == nullptr) {
        return;
    }
    // By pass position: the array holds every pass's textures, "COPYALPHA" passes included.
    u32 first = 0;
    for (u32 i = 0; i < groper->mPassCount; ++i) {
        const cGroperPass& pass = groper->mpPasses[i];
        if (pass.mMaterialSettings.mBlendMode != kGroperBlendCopyAlpha) {
            for (u32 k = 0; k < pass.mTextureCount; ++k) {
                mpRenderer->MaterialPostRegister(baseMaterial, handles[first + k], pass.mShaderType);
            }
        }
        // Advances for skipped passes too. With passes of 2, 1 and 1 textures where the second is
        // copy-alpha, the third still reads handle 3.
        first += pass.mTextureCount;
    }
}

void GROPERS::GroperMaterialsUnLoad(cGroper* groper, u32* handles) {
    if (groper == nullptr || handles == nullptr || mpRenderer == nullptr) {
        return;
    }
    const u32 count = groper->GetTextureCount();
    for (u32 k = 0; k < count; ++k) {
        mpRenderer->MaterialUnRegister(handles[k]);
        handles[k] = 0;
    }
    // The size is rebuilt from the same count that GroperMaterialsLoad used. The pointer is dead
    // after this, so callers clear their copy.
    SmallFree(handles, count * sizeof(u32));
}

// [SECTION] Material table

u16 GROPERS::TextureGetFree() {
    // The search starts at the word used or freed last and wraps once through all 176 words. If
    // word 2 holds 0x7, the first clear bit is 3 and the answer is slot 67; in an empty table it
    // is slot 1. The slot is not marked here, so a second call before TextureRegister sets the
    // flag would give the same index.
    u32 word = mMaterialIndexLast < kMaterialWords ? mMaterialIndexLast : 0;
    for (u32 visited = 0; visited < kMaterialWords; ++visited, word = (word + 1) % kMaterialWords) {
        // Slot 0 never goes out: 0 means "no slot".
        const u32 bits = mMaterialActiveFlags[word] | (word == 0 ? 1u : 0u);
        if (bits == 0xFFFFFFFFu) {
            continue;
        }
        mMaterialIndexLast = word;
        u32 bit = 0;
        while ((bits >> bit) & 1u) {
            ++bit;
        }
        return static_cast<u16>(word * 32 + bit);
    }
    return 0;
}

u16 GROPERS::TextureRegister(const char* textureName, const char* groupName, s32 layer, s32 type, u32 flags,
                             cVodezReader* instanceId, float mipMapBias, bool textureFlag, const char* materialName) {
    const u32 hash = ELFHASH::BuildHash(textureName, 0);
    const u16 index = mpRenderer != nullptr ? TextureGetFree() : 0;
    // With no renderer or a full table, 0 is returned and no slot is touched. Otherwise each call
    // takes a new slot, even for a name that is already registered.
    if (index == 0) {
        return 0;
    }
    cGroperMaterial& slot = mMaterials[index];
    slot.Init();
    slot.mTextureNameHash = hash;
    slot.mpGroupName = groupName;
    slot.mpInstanceID = instanceId;
    slot.mFlags = flags;
    slot.mLayer = layer;
    slot.mType = type;
    slot.mMipMapBias = mipMapBias;
    slot.mRefCount = 1;
    slot.mBaseTextureHandle = mpRenderer->TextureRegister(textureName, nullptr, textureFlag);
    slot.mBaseMaterialHandle =
        mpRenderer->MaterialRegister(slot.mBaseTextureHandle, nullptr, groupName, layer, type, flags & 2u, mipMapBias,
                                     reinterpret_cast<std::uintptr_t>(&slot.mBaseMaterialHandle), materialName);
    // Flag 1 adds a depth prepass material one layer below the base: layer 10 registers its
    // prepass on layer 9. Without the flag the handle stays 0, which tells TextureUnRegister to
    // skip it.
    if ((flags & 1u) != 0) {
        slot.mPrePassMaterialHandle =
            mpRenderer->MaterialRegister(slot.mBaseTextureHandle, nullptr, groupName, layer - 1, type, 1, mipMapBias,
                                         reinterpret_cast<std::uintptr_t>(&slot.mPrePassMaterialHandle), nullptr);
    }
    mMaterialActiveFlags[index >> 5] |= 1u << (index & 31);
    for (cGroperBindGroup* group = mpBindGroups; group != nullptr; group = group->mpNext) {
        if (group->mBaseTextureHash == hash) {
            // Post-registration is left out here; the caller follows up with TexturePostRegister
            // on the returned index. The first match on the list is used, which is the group
            // attached last. If creation fails, the slot remains valid without animation.
            slot.mpGroperInstance = InstanceCreate(&slot, group, InstanceIdFor(group, slot), false);
            break;
        }
    }
    return index;
}

void GROPERS::TexturePostRegister(u16 index) {
    if (mpRenderer == nullptr || index >= kMaterialCount) {
        return;
    }
    cGroperMaterial& slot = mMaterials[index];
    cGroperInstance* instance = slot.mpGroperInstance;
    if (instance == nullptr) {
        return;
    }
    // Completes what TextureRegister left open, for every state of every control. States without a
    // groper pass null and are ignored; GroperAttach post-registers those when their groper
    // arrives.
    for (u32 i = 0; i < instance->mpBindGroup->mBindingCount; ++i) {
        cGroperControl& control = instance->mpControls[i];
        if (control.mppMaterialHandles == nullptr || control.mpBinding == nullptr) {
            continue;
        }
        for (u32 j = 0; j < control.mpBinding->mStateCount; ++j) {
            GroperMaterialsPostRegister(control.mpBinding->mpStates[j].mpGroper, control.mppMaterialHandles[j],
                                        slot.mBaseMaterialHandle);
        }
    }
}

void GROPERS::TextureUnRegister(u16 index) {
    if (index >= kMaterialCount || !SlotInUse(index) || mpRenderer == nullptr) {
        return;
    }
    cGroperMaterial& slot = mMaterials[index];
    // Only the last reference releases the slot.
    if (--slot.mRefCount > 0) {
        return;
    }
    // Points the next search at the word that now has a free bit.
    mMaterialIndexLast = index >> 5;
    mMaterialActiveFlags[index >> 5] &= ~(1u << (index & 31));
    // The instance goes first, so the pass materials are unregistered before the base material and
    // the base texture they may use.
    InstanceDestroy(slot.mpGroperInstance);
    slot.mpGroperInstance = nullptr;
    mpRenderer->MaterialUnRegister(slot.mBaseMaterialHandle);
    if (slot.mPrePassMaterialHandle != 0) {
        mpRenderer->MaterialUnRegister(slot.mPrePassMaterialHandle);
    }
    mpRenderer->TextureUnRegister(slot.mBaseTextureHandle);
    slot.mBaseMaterialHandle = 0;
    slot.mPrePassMaterialHandle = 0;
    slot.mBaseTextureHandle = 0;
}

// [SECTION] Instances

cGroperInstance* GROPERS::InstanceCreate(cGroperMaterial* material, cGroperBindGroup* group, cVodezReader* instanceId,
                                         bool postRegister) {
    if (material == nullptr || group == nullptr || mpRenderer == nullptr) {
        return nullptr;
    }
    auto* instance = static_cast<cGroperInstance*>(SmallAlloc(sizeof(cGroperInstance)));
    if (instance == nullptr) {
        PlatformTrace("GROPERS::InstanceCreate - WARNING no memory for an instance\n");
        return nullptr;
    }
    *instance = {};
    instance->mpBindGroup = group;
    instance->mpMaterial = material;
    const u32 bindings = group->mBindingCount;
    if (bindings != 0) {
        instance->mpControls = static_cast<cGroperControl*>(SmallAlloc(bindings * sizeof(cGroperControl)));
        if (instance->mpControls == nullptr) {
            PlatformTrace("GROPERS::InstanceCreate - WARNING no memory for the controls of an instance\n");
            InstanceDestroy(instance);
            return nullptr;
        }
        // Zeroed controls have a null binding, which is how InstanceDestroy recognises the ones a
        // failed build never reached.
        std::memset(static_cast<void*>(instance->mpControls), 0, bindings * sizeof(cGroperControl));
    }
    bool ok = true;
    for (u32 i = 0; ok && i < bindings; ++i) {
        cGroperControl& control = instance->mpControls[i];
        cGroperBinding& binding = group->mpBindings[i];
        control.Init();
        // Must follow Init, which clears the whole control. From here on InstanceDestroy treats
        // the control as built, so its remaining pointers have to be either null or valid.
        control.mpBinding = &binding;
        if (binding.mStateCount != 0) {
            control.mppMaterialHandles = static_cast<u32**>(SmallAlloc(binding.mStateCount * sizeof(u32*)));
            if (control.mppMaterialHandles == nullptr) {
                ok = false;
                break;
            }
            // Null entries let a build that stops halfway be undone: unloading skips the states
            // that were not reached.
            std::memset(static_cast<void*>(control.mppMaterialHandles), 0, binding.mStateCount * sizeof(u32*));
        }
        for (u32 j = 0; ok && j < binding.mStateCount; ++j) {
            cGroper* groper = binding.mpStates[j].mpGroper;
            control.mppMaterialHandles[j] = MaterialsLoad(groper, *material, ok);
            if (ok && postRegister) {
                GroperMaterialsPostRegister(groper, control.mppMaterialHandles[j], material->mBaseMaterialHandle);
            }
        }
        if (ok) {
            control.mpInstanceHandle = mpRenderer->InstanceRegister(instanceId, group, &binding);
            control.mpLocatorHandle = mpRenderer->LocatorRegister(instanceId, group, &binding);
            control.mpUVMatrixHandle = mpRenderer->UVMatrixRegister(instanceId, group, &binding);
        }
    }
    if (!ok) {
        PlatformTrace("GROPERS::InstanceCreate - WARNING no memory for the materials of an instance\n");
        // Undoes whatever was built, including the readers of earlier controls. The instance is
        // linked to its group only after full success, so attach and detach calls never meet a
        // partial one.
        InstanceDestroy(instance);
        return nullptr;
    }
    instance->mpNext = group->mpInstances;
    group->mpInstances = instance;
    return instance;
}

void GROPERS::InstanceDestroy(cGroperInstance* instance) {
    if (instance == nullptr) {
        return;
    }
    cGroperBindGroup* group = instance->mpBindGroup;
    // Without a controls array, as after a failed allocation, there is nothing to walk and only
    // the instance itself is freed.
    const u32 bindings = instance->mpControls != nullptr ? group->mBindingCount : 0;
    for (u32 i = 0; i < bindings; ++i) {
        cGroperControl& control = instance->mpControls[i];
        const cGroperBinding* binding = control.mpBinding;
        if (binding == nullptr) {
            continue;  // never built
        }
        if (control.mppMaterialHandles != nullptr) {
            for (u32 j = 0; j < binding->mStateCount; ++j) {
                // A state with no groper has a null array already, because GroperDetach released
                // it before clearing the pointer.
                if (binding->mpStates[j].mpGroper != nullptr) {
                    GroperMaterialsUnLoad(binding->mpStates[j].mpGroper, control.mppMaterialHandles[j]);
                }
                control.mppMaterialHandles[j] = nullptr;
            }
            SmallFree(control.mppMaterialHandles, binding->mStateCount * sizeof(u32*));
            control.mppMaterialHandles = nullptr;
        }
        if (control.mpInstanceHandle != nullptr) {
            mpRenderer->InstanceUnRegister(control.mpInstanceHandle);
        }
        if (control.mpLocatorHandle != nullptr) {
            mpRenderer->LocatorUnRegister(control.mpLocatorHandle);
        }
        if (control.mpUVMatrixHandle != nullptr) {
            mpRenderer->UVMatrixUnRegister(control.mpUVMatrixHandle);
        }
    }
    // Unlinking needs the instance's group and next pointers, so it comes before the memory is
    // returned. The slot's own pointer is not touched; callers clear mpGroperInstance themselves.
    UnlinkInstance(instance);
    SmallFree(instance->mpControls, group->mBindingCount * sizeof(cGroperControl));
    SmallFree(instance, sizeof(cGroperInstance));
}
