#pragma once
// Live copies of an effect or a model placed once in the world data: a row of sparks, one glow per
// button. The copies are clones of a named template entity, kept in storage owned here, linked into
// the entity manager's active list and destroyed through it. Clones are never moved while they live:
// an array only grows while it holds none. Main thread only.
#include <cstddef>

#include "hybrid_reference/HybridRef.h"
#include "Common/PlatformTrace.h"
#include "hybrids/rfw/HybridBrisaEffect.h"
#include "platform/types.h"

namespace EffectClones {
// Builds `count` clones of the template in the raw slots from `first` and links them.
void Create(const cHybridBrisaEffect& effectTemplate, void* first, u32 count);
// Destroys the clones through the entity manager (which ends their lifetime); the slots are raw again.
void Destroy(cHybridBrisaEffect* first, u32 count);
void TurnAllOff(cHybridBrisaEffect* first, u32 count, bool destroyEffects);
// The registered template as an effect entity: null when the name resolves to nothing, and, with a
// diagnostic, when it resolves to an entity of another kind.
const cHybridBrisaEffect* ResolveTemplate(const char* owner, HybridRef& base, const char* name);
}  // namespace EffectClones

class EffectArray {
public:
    EffectArray() = default;
    ~EffectArray();
    EffectArray(const EffectArray&) = delete;
    EffectArray& operator=(const EffectArray&) = delete;

    // Destroys what it held, then clones the named effect `count` times; false (and nothing held) when
    // the name resolves to no effect entity or the count is negative.
    bool Create(const char* name, s32 count);
    // Safe to call again.
    void Destroy();
    // Every clone's effect off; with destroyEffects their effect instances go as well.
    void TurnAllOff(bool destroyEffects);

    u32 Size() const { return mSize; }
    cHybridBrisaEffect& operator[](u32 index) { return mData[index]; }

    HybridRef m_BaseEffect;

private:
    cHybridBrisaEffect* mData = nullptr;  // raw storage of mCapacity slots; the first mSize hold clones
    u32 mSize = 0;
    u32 mCapacity = 0;
};

// The same with room for N clones held in place.
template <u32 N>
class FixedEffectArray {
public:
    FixedEffectArray() = default;
    ~FixedEffectArray() { Destroy(); }
    FixedEffectArray(const FixedEffectArray&) = delete;
    FixedEffectArray& operator=(const FixedEffectArray&) = delete;

    // As EffectArray::Create; a count above N is refused with a diagnostic.
    bool Create(const char* name, s32 count) {
        Destroy();
        const cHybridBrisaEffect* effect = EffectClones::ResolveTemplate("FixedEffectArray", m_BaseEffect, name);
        if (effect == nullptr) {
            return false;
        }
        if (count < 0 || static_cast<u32>(count) > N) {
            PlatformTrace("FixedEffectArray::Create - WARNING %d copies of \"%s\" do not fit in %u\n", count, name, N);
            return false;
        }
        EffectClones::Create(*effect, mStorage, static_cast<u32>(count));
        mSize = static_cast<u32>(count);
        return true;
    }
    void Destroy() {
        EffectClones::Destroy(Data(), mSize);
        mSize = 0;
        m_BaseEffect.UnRegister();
    }
    void TurnAllOff(bool destroyEffects) { EffectClones::TurnAllOff(Data(), mSize, destroyEffects); }

    u32 Size() const { return mSize; }
    cHybridBrisaEffect& operator[](u32 index) { return Data()[index]; }

    HybridRef m_BaseEffect;

private:
    cHybridBrisaEffect* Data() { return reinterpret_cast<cHybridBrisaEffect*>(mStorage); }

    alignas(cHybridBrisaEffect) unsigned char mStorage[sizeof(cHybridBrisaEffect) * N];
    u32 mSize = 0;
};
