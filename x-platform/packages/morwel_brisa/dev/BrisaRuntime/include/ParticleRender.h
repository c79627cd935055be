#pragma once
// The abstract particle renderer, the platform-independent driver that turns live particles into batches
// for it (cParticleRender), and the forwarding of particle-material registration. The platform renderer
// implements iParticleRender; the facade hands it to cParticleRender at start-up. Render allocates
// nothing: particles are gathered per bucket into local arrays of 32.
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "Maths/cTime.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

class cParticleMaterial;
class cParticleEmitter;
class cParticleLocator;
struct cBrisaLightDescriptor;
struct cBrisaLightBehaviour;
struct sParticle;

class iParticleRender {
public:
    virtual void Render(sParticle* particles, cMatrix** matrices, u32 count, u32 emitNumber, cParticleEmitter* emitter) = 0;
    virtual void RenderUpdate() {}
    virtual void MeshRegister(cParticleMaterial*, char*, u32) {}
    virtual void MeshUnRegister(cParticleMaterial*, u32) {}
    virtual void TextureRegister(cParticleMaterial* material, char* textureName) = 0;
    virtual void TextureUnRegister(cParticleMaterial* material) = 0;
    virtual void RenderGroupBegin(u32, cParticleEmitter*) {}
    virtual void RenderGroupEnd(u32, cParticleEmitter*) {}
    // Visible when the distance from the camera less radius is below the LOD group's distance.
    virtual bool IsVisible(const cVector& position, float radius, u32 lodGroup, const cParticleLocator* locator);
    virtual void OnUpdateLocator(cParticleLocator*) {}
    virtual void Flush() {}
    virtual cMatrix GetCameraMatrix() {
        cMatrix identity;
        identity.BuildIdentity();
        return identity;
    }
    virtual u32 GetLightingValue(const cMatrix&) { return 0x80808080u; }
    virtual u32 LightRegister(u32, const cBrisaLightDescriptor*) { return 0; }
    virtual void LightUnRegister(u32, u32) {}
    virtual void LightUpdate(u32, u32, cBrisaLightBehaviour*, const cMatrix&, bool) {}
    virtual void CameraShakeUpdate(cVector&, cVector&) {}

protected:
    ~iParticleRender() = default;
};

class cParticleRenderMaterial {
public:
    // The material's texture and its enabled meshes go to the renderer; nothing without a renderer.
    void Register(cParticleMaterial* material);
    void UnRegister(cParticleMaterial* material);

    iParticleRender* mpRenderer = nullptr;

    static cParticleRenderMaterial mSingleton;
};

class cParticleRender {
public:
    static constexpr u32 kLodGroups = 8;

    virtual ~cParticleRender() = default;

    void AppInit(Zeph::Allocator::ITaggedAllocator* allocator, iParticleRender* renderer);
    void AppDeInit() {}
    void GameInit() {}
    void GameDeInit() {}
    // Once per frame and filter tag: marks visible emitters, then steps every emitter of the tag.
    void Update(const cTime& time, u32 filterTag);
    // Once per view and filter tag: hands every drawn emitter's particles to the renderer.
    void Render(const cTime& time, u32 filterTag);
    void EmitterRender(cParticleEmitter* emitter, const cTime& time);
    void EmitterCubeRender(cParticleEmitter* emitter, const cTime& time);
    void FogApply(sParticle* particles, cMatrix** matrices, u32 count);
    // A LOD distance; groups outside 0-7 read group 7.
    float LodDistance(u32 lodGroup) const { return mLodDistances[lodGroup < kLodGroups ? lodGroup : kLodGroups - 1]; }

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    iParticleRender* mpRenderer = nullptr;
    u32 mParticlesRenderedCount = 0;  // handed over by the current Render call (clone copies not counted)
    cVector mCamPos;
    cVector mCamDir;
    float mLodDistances[kLodGroups] = {1000, 900, 800, 700, 600, 500, 400, 300};
    // Totals since start-up for the program's report: batches and particles handed over, update and
    // render passes.
    u32 mBatchesTotal = 0;
    u32 mParticlesTotal = 0;
    u32 mUpdatePasses = 0;
    u32 mRenderPasses = 0;

    static cParticleRender mSingleton;
};
