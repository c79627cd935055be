#pragma once
// The abstract particle renderer and the forwarding of particle-material registration to it. The
// platform renderer implements iParticleRender; the particle system hands it to
// cParticleRenderMaterial at start-up. Drawing itself belongs to the particle renderer.
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "platform/types.h"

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
    virtual bool IsVisible(const cVector&, float, u32, const cParticleLocator*) { return true; }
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
