// The property editor's calls: arrays of a definition grow by one record or shrink by one, copied into a
// new array of the module allocator. Text the editor wrote comes from the small allocator; text inside a
// loaded block is never freed.
#include <cstring>

#include "BrisaSmallAlloc.h"
#include "Common/ELFHASH.h"
#include "Gropers/Gropers.h"

namespace {

// The pointer is cleared whether or not the text was freed, so releasing the same record again
// does nothing.
void FreeText(const char*& text) {
    if (text != nullptr && BrisaSmallAlloc::Owns(text)) {
        BrisaSmallAlloc::DeAlloc(const_cast<char*>(text));
    }
    text = nullptr;
}

// Null marks the slot as empty, which is what the WaveFormAdd methods test before they allocate.
void FreeWave(cParticleWaveForm*& wave) {
    GROPERS::ArrayFree(wave, sizeof(cParticleWaveForm));
    wave = nullptr;
}

cParticleWaveForm* NewWave() {
    auto* wave = static_cast<cParticleWaveForm*>(GROPERS::ArrayAlloc(sizeof(cParticleWaveForm), "Groper::WaveForm::", __LINE__));
    if (wave != nullptr) {
        wave->Init();
        wave->mID = 0;
    }
    return wave;
}

// What a record owns besides itself.
void Release(cGroperUV& uv) { FreeWave(uv.mpWaveForm); }
// The waves of the steps are reached through mpUVs, so they go before the array, and the count is
// cleared last because the freed size is worked out from it.
void Release(cGroperPass& pass) {
    for (cParticleWaveForm*& wave : pass.mpWaveForms) {
        FreeWave(wave);
    }
    for (u32 j = 0; j < pass.mUVCount; ++j) {
        Release(pass.mpUVs[j]);
    }
    GROPERS::ArrayFree(pass.mpUVs, pass.mUVCount * static_cast<u32>(sizeof(cGroperUV)));
    pass.mpUVs = nullptr;
    pass.mUVCount = 0;
}
void Release(cGroperState& state) { FreeText(state.mpGroperName); }
void Release(cGroperBinding& binding) {
    for (u32 j = 0; j < binding.mStateCount; ++j) {
        Release(binding.mpStates[j]);
    }
    GROPERS::ArrayFree(binding.mpStates, binding.mStateCount * static_cast<u32>(sizeof(cGroperState)));
    binding.mpStates = nullptr;
    binding.mStateCount = 0;
    FreeText(binding.mpVodezVarName);
}

// Builds the longer array beside the old one and switches over at the end; if the allocation
// fails, array and count stay as they were. Pointers to records handed out earlier are stale after
// a successful add.
template <typename T, typename Count>
T* ArrayAdd(T*& array, Count& count, void (*init)(T&)) {
    const u32 n = count;
    auto* grown = static_cast<T*>(GROPERS::ArrayAlloc((n + 1) * static_cast<u32>(sizeof(T)), "CT_ARRAY_ADD::", __LINE__));
    if (grown == nullptr) {
        return nullptr;
    }
    // An empty array may be null, which memcpy does not accept even for zero bytes.
    if (n != 0) {
        std::memcpy(static_cast<void*>(grown), array, n * sizeof(T));
    }
    init(grown[n]);
    // The byte copy has carried the owned pointers over, so the old storage is freed without
    // releasing its records.
    GROPERS::ArrayFree(array, n * static_cast<u32>(sizeof(T)));
    array = grown;
    count = static_cast<Count>(n + 1);
    return &grown[n];
}

// Keeps the order of the records left and ignores a pointer outside the array. Removing record 1
// of 3 puts records 0 and 2 at 0 and 1. Earlier record pointers are stale afterwards.
template <typename T, typename Count>
void ArrayRemove(T*& array, Count& count, T* removed, void (*clear)(T&)) {
    const u32 n = count;
    if (n == 0 || array == nullptr || removed < array || removed >= array + n) {
        return;
    }
    // The last record needs no new array: null and a count of 0 stand for empty, and clear
    // releases what the record owns.
    if (n == 1) {
        clear(array[0]);
        GROPERS::ArrayFree(array, static_cast<u32>(sizeof(T)));
        array = nullptr;
        count = 0;
        return;
    }
    auto* shrunk = static_cast<T*>(GROPERS::ArrayAlloc((n - 1) * static_cast<u32>(sizeof(T)), "CT_ARRAY_REMOVE::", __LINE__));
    if (shrunk == nullptr) {
        return;
    }
    // Released only once the new array exists, so a failed allocation leaves the record whole and
    // still listed.
    Release(*removed);
    u32 out = 0;
    for (u32 i = 0; i < n; ++i) {
        if (&array[i] != removed) {
            std::memcpy(static_cast<void*>(&shrunk[out++]), &array[i], sizeof(T));
        }
    }
    GROPERS::ArrayFree(array, n * static_cast<u32>(sizeof(T)));
    array = shrunk;
    count = static_cast<Count>(n - 1);
}

}  // namespace

cGroperPass* cGroper::PassAdd() {
    return ArrayAdd<cGroperPass>(mpPasses, mPassCount, [](cGroperPass& pass) { pass.Init(); });
}

void cGroper::PassRemove(cGroperPass* pass) {
    ArrayRemove<cGroperPass>(mpPasses, mPassCount, pass, [](cGroperPass& only) {
        Release(only);
        only.Init();
    });
}

cGroperUV* cGroperPass::UVAdd() {
    return ArrayAdd<cGroperUV>(mpUVs, mUVCount, [](cGroperUV& uv) { uv.Init(); });
}

void cGroperPass::UVRemove(cGroperUV* uv) {
    ArrayRemove<cGroperUV>(mpUVs, mUVCount, uv, [](cGroperUV& only) { Release(only); });
}

cParticleWaveForm* cGroperPass::WaveFormAdd(u32 slot) {
    if (slot >= 4) {
        return nullptr;
    }
    // An existing wave is returned as it is, so adding twice does not replace it; a failed
    // allocation leaves the slot null and can be tried again.
    if (mpWaveForms[slot] == nullptr) {
        mpWaveForms[slot] = NewWave();
    }
    return mpWaveForms[slot];
}

void cGroperPass::WaveFormRemove(u32 slot) {
    if (slot < 4) {
        FreeWave(mpWaveForms[slot]);
    }
}

cParticleWaveForm* cGroperUV::WaveFormAdd() {
    if (mpWaveForm == nullptr) {
        mpWaveForm = NewWave();
    }
    return mpWaveForm;
}

void cGroperUV::WaveFormRemove() { FreeWave(mpWaveForm); }

cGroperState* cGroperBinding::StateAdd() {
    return ArrayAdd<cGroperState>(mpStates, mStateCount, [](cGroperState& state) { state = {}; });
}

void cGroperBinding::StateRemove(cGroperState* state) {
    ArrayRemove<cGroperState>(mpStates, mStateCount, state, [](cGroperState& only) {
        Release(only);
        only = {};
    });
}

cGroperBinding* cGroperBindGroup::BindAdd() {
    return ArrayAdd<cGroperBinding>(mpBindings, mBindingCount, [](cGroperBinding& binding) { binding = {}; });
}

void cGroperBindGroup::BindRemove(cGroperBinding* binding) {
    ArrayRemove<cGroperBinding>(mpBindings, mBindingCount, binding, [](cGroperBinding& only) {
        Release(only);
        only = {};
    });
}

// Brings the hashes in line with the names as they now stand. A missing name leaves its hash
// alone, since DecodeBindGroup may have read a hash without a name.
void cGroperBindGroup::Build() {
    if (mpBaseTextureName != nullptr) {
        mBaseTextureHash = ELFHASH::BuildHash(mpBaseTextureName, 0);
    }
    if (mpVodezNodeName != nullptr) {
        mVodezNodeHash = ELFHASH::BuildHash(mpVodezNodeName, 0);
    }
}
