// Effect file blocks of any shape: decoded, built, unbuilt and freed; then, as the effect-file handler
// does, loaded into the running effects runtime (BinLoad), an instance of what loads created, switched
// on and stepped and drawn for frames (its lights registered, updated and released), then once an hour and
// once a day later, destroyed, and the definition unloaded. Each input gets its own
// copy in a block of exactly its size, so a read past the block's end is caught; every record comes
// from the host heap through a counting allocator, which must be back at its start after each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Allocator/ITaggedAllocator.h"
#include "BrisaEffectFile.h"
#include "BrisaFX.h"
#include "BrisaPlugins.h"
#include "BrisaRecords.h"
#include "BrisaTokenTables.h"
#include "Common/PlatformTrace.h"
#include "ParticleRender.h"

namespace {

class HostHeap final : public Zeph::Allocator::ITaggedAllocator {
public:
    void* Alloc(u32 size, const char*, u32) override { return Alloc(size, nullptr, 0, 16, 0); }
    void* Alloc(u32 size, const char*, u32, u32, u32) override {
        ++live;
        return std::aligned_alloc(16, (size + 15) / 16 * 16 + 16);
    }
    void* Alloc(u32 size, const Zeph::TagValuePair&) override { return Alloc(size, nullptr, 0, 16, 0); }
    void Free(void* block, u32) override {
        if (block != nullptr) {
            --live;
            std::free(block);
        }
    }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
    int live = 0;
};

// Reads every particle and light behaviour it is handed, so a bad one shows, and keeps the light
// registrations honest: every update and release names a live handle of its type.
class TouchingRender final : public iParticleRender {
public:
    void Render(sParticle* particles, cMatrix** matrices, u32 count, u32, cParticleEmitter*) override {
        for (u32 i = 0; i < count; ++i) {
            sum += particles[i].mPos.x + matrices[i]->wa.x + static_cast<float>(particles[i].mRGBA & 1);
        }
    }
    void TextureRegister(cParticleMaterial*, char*) override {}
    void TextureUnRegister(cParticleMaterial*) override {}
    u32 LightRegister(u32 type, const cBrisaLightDescriptor* descriptor) override {
        if (descriptor == nullptr || next >= kHandles) {
            std::abort();
        }
        sum += static_cast<float>(descriptor->mSet & 1);
        types[next] = type + 1;
        ++live;
        return next++;
    }
    void LightUpdate(u32 handle, u32 type, cBrisaLightBehaviour* b, const cMatrix& m, bool) override {
        if (handle >= kHandles || types[handle] != type + 1 || b == nullptr) {
            std::abort();
        }
        sum += b->mPos.x + b->mDir.y + b->mSize + static_cast<float>(b->mRGBA.m_RGBA & 1) + m.wa.x;
    }
    void LightUnRegister(u32 handle, u32 type) override {
        if (handle >= kHandles || types[handle] != type + 1) {
            std::abort();
        }
        types[handle] = 0;
        --live;
    }
    // Handles are never reused within an input; the table starts over for each.
    void Reset() {
        std::memset(types, 0, sizeof types);
        next = 0;
    }
    static constexpr u32 kHandles = 4096;
    u32 types[kHandles] = {};
    u32 next = 0;
    int live = 0;
    float sum = 0.0f;
};

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static HostHeap heap;
    static TouchingRender render;
    static int baseline = 0;
    static const bool started = [] {
        Morwel::SetPlatformTraceSink(Quiet, nullptr);
        if (!cBrisaFX::Init(&heap, &render, 64, 2048, 256)) {
            std::abort();
        }
        baseline = heap.live;
        return true;
    }();
    (void)started;
    if (size > 1u << 20) {
        return 0;
    }
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size != 0 ? size : 1));
    if (size != 0) {
        std::memcpy(copy, data, size);
    }
    cBrisaEffectDefinition* definition = BrisaEffectFile::Decode(copy, static_cast<u32>(size), &heap);
    if (definition != nullptr) {
        BrisaEffectFile::Build(definition);
        BrisaEffectFile::UnBuild(definition);
        BrisaEffectFile::Free(definition, &heap);
    }
    if (heap.live != baseline) {
        std::abort();
    }
    render.Reset();
    cBrisaEffectDefinition* loaded = cBrisaFX::BinLoad(copy, static_cast<u32>(size));
    if (loaded != nullptr) {
        cParticleLocator* locator = cBrisaFX::LocatorRegister(nullptr);
        cParticleScaler* scaler = cBrisaFX::ScalerRegister(nullptr);
        cParticleTrigger* trigger = cBrisaFX::TriggerRegister(nullptr);
        cBrisaEffectInstance* instance = cBrisaFX::EffectCreate(loaded, locator, scaler, trigger, 0);
        cBrisaFX::ScalerUpdate(scaler, size > 0 ? static_cast<float>(data[0] % 5) * 0.5f : 0.0f, cTime(0));
        cBrisaFX::TriggerUpdate(trigger, 1, cTime(3000));
        cMatrix at;
        at.BuildIdentity();
        for (s32 frame = 0; frame < 24; ++frame) {
            const cTime now(3000 + 50 * frame);
            at.wa.x = static_cast<float>(frame);
            locator->Update(at, now);
            if (frame == 16) {
                cBrisaFX::TriggerUpdate(trigger, 0, now);
            }
            cBrisaFX::Update(now, 0);
            cBrisaFX::Render(now, 0, 0, 63);
        }
        // Long after the start, where timelines have looped many times over and ages are large.
        for (const s32 late : {3000 * 3600, 3000 * 3600 * 24}) {
            cBrisaFX::Update(cTime(late), 0);
            cBrisaFX::Render(cTime(late), 0, 0, 63);
        }
        cBrisaFX::EffectDestroy(instance);
        cBrisaFX::LocatorUnRegister(locator);
        cBrisaFX::ScalerUnRegister(scaler);
        cBrisaFX::TriggerUnRegister(trigger);
        cBrisaFX::BinUnLoad(loaded);
    }
    std::free(copy);
    // Destroying the instance released every light it registered.
    if (render.live != 0) {
        std::abort();
    }
    if (heap.live != baseline || cParticleEmitterManager::mSingleton.mUsedCount != 0 ||
        cParticleBucketManager::Singleton.mpUsed != nullptr) {
        std::abort();
    }
    return 0;
}
