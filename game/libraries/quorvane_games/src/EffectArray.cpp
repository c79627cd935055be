/*
 * Builds, links and tears down effect clones in raw storage. The EffectClones functions work on a
 * bare pointer and a count, so the growing array and the fixed one share them; EffectArray adds
 * heap storage whose capacity outlives the clones in it. Create resolves the template before
 * touching storage, and Destroy must run before the storage is freed or reused.
 */
#include "EffectArray.h"

#include <new>

#include "Common/PlatformTrace.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "hybrid_system/HybridManager.h"

namespace EffectClones {

void Create(const cHybridBrisaEffect& effectTemplate, void* first, u32 count) {
    auto* slots = static_cast<unsigned char*>(first);
    for (u32 i = 0; i < count; ++i) {
        // Cloning starts from a constructed entity of the kind.
        auto* clone = new (static_cast<void*>(slots + i * sizeof(cHybridBrisaEffect))) cHybridBrisaEffect();
        effectTemplate.Clone(clone);
        gHybridManager.HybridLink(clone, &gHybridManager.mpHybridList[HybridManager::eLIST_ACTIVE]);
    }
}

// A count of 0 touches nothing, so an array that never allocated may pass its null pointer.
void Destroy(cHybridBrisaEffect* first, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        gHybridManager.HybridDestroy(&first[i]);
    }
}

// The clones stay linked and keep their slots; even with destroyEffects only the effect instance
// inside each one goes.
void TurnAllOff(cHybridBrisaEffect* first, u32 count, bool destroyEffects) {
    for (u32 i = 0; i < count; ++i) {
        first[i].mBrisa.TurnOff();
        if (destroyEffects) {
            first[i].mBrisa.mBrisaEffect.EffectDestroy();
        }
    }
}

const cHybridBrisaEffect* ResolveTemplate(const char* owner, HybridRef& base, const char* name) {
    base.Register(name);
    const Hybrid* entity = base.GetpHybrid();
    if (entity == nullptr) {
        return nullptr;
    }
    // The static_cast below has no check of its own, so the type id must match exactly first.
    if (entity->mTypeID != cHybridBrisaEffect::mBaseID) {
        PlatformTrace("%s::Create - WARNING \"%s\" is not an effect entity\n", owner, name != nullptr ? name : "");
        return nullptr;
    }
    return static_cast<const cHybridBrisaEffect*>(entity);
}

}  // namespace EffectClones

EffectArray::~EffectArray() {
    Destroy();
    // Free is given the size of the whole allocation, hence mCapacity and not mSize, which Destroy
    // has just set to 0.
    if (mData != nullptr) {
        Morwel::GlobalAllocator::GetSingleton()->Free(mData, mCapacity * static_cast<u32>(sizeof(cHybridBrisaEffect)));
    }
}

bool EffectArray::Create(const char* name, s32 count) {
    Destroy();
    const cHybridBrisaEffect* effect = EffectClones::ResolveTemplate("EffectArray", m_BaseEffect, name);
    if (effect == nullptr) {
        return false;
    }
    if (count < 0) {
        PlatformTrace("EffectArray::Create - WARNING %d copies of \"%s\" asked for\n", count, name);
        return false;
    }
    const u32 wanted = static_cast<u32>(count);
    // Capacity never shrinks: after 8 clones, a request for 3 reuses the block, and one for 10
    // frees it and allocates anew.
    if (wanted > mCapacity) {
        // No clone is alive here, so the storage may move.
        Morwel::GlobalAllocator* heap = Morwel::GlobalAllocator::GetSingleton();
        if (mData != nullptr) {
            heap->Free(mData, mCapacity * static_cast<u32>(sizeof(cHybridBrisaEffect)));
        }
        mData = static_cast<cHybridBrisaEffect*>(
            heap->Alloc(wanted * static_cast<u32>(sizeof(cHybridBrisaEffect)), "EffectArray", 0, 16, 0));
        mCapacity = wanted;
    }
    EffectClones::Create(*effect, mData, wanted);
    mSize = wanted;
    return true;
}

void EffectArray::Destroy() {
    EffectClones::Destroy(mData, mSize);
    mSize = 0;
    m_BaseEffect.UnRegister();
}

void EffectArray::TurnAllOff(bool destroyEffects) { EffectClones::TurnAllOff(mData, mSize, destroyEffects); }
