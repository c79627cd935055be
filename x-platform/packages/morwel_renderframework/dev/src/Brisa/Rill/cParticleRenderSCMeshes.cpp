// Particle meshes: one faded, lit model instance per mesh of a particle material, placed per particle
// (scaled, rotated, at the particle; mesh sprites also turned with the camera) and drawn through the
// model renderer's fade paths with the particle's colour.
#include <cmath>

#include "Brisa/cParticleRenderSC.h"
#include "BrisaRecords.h"
#include "Brisa/cBrisaAssetHandlers.h"
#include "Models/cModelInstance.h"
#include "Models/cModelInstanceManager.h"
#include "NGC/SceneLights.h"
#include "ParticleSystem.h"
#include "Visibility/Visibility.h"
#include "cRenderFrameWork.h"

namespace {

// Fills one mesh slot of the material. If the model can't be created the slot is left as it was,
// and Render skips slots that are null.
void Register(cParticleMaterial* material, char* meshName, u32 index) {
    cModelInstance* instance = cModelInstanceManager::CreateFromFileName(meshName, 0, eUNATTACHED, 0, 0);
    if (instance == nullptr) {
        return;
    }
    cModelInstanceManager::SetFadeEnable(instance, true);
    cModelInstanceManager::SetFadeLevel(instance, 0.8f);
    // Hidden as a placed model, because Render draws its fade model directly, once per particle.
    cModelInstanceManager::SetHiddenFlag(instance, 1);
    cModelInstanceManager::SetLightingType(instance, eLIT);
    material->mMeshHandles[index] = instance;
}

void UnRegister(cParticleMaterial* material, u32 index) {
    if (material->mMeshHandles[index] != nullptr) {
        cModelInstanceManager::Destroy(material->mMeshHandles[index]);
    }
}

// Draws each particle with the mesh its frame number selects and returns how many were drawn;
// skipped particles don't count. Particles with the same frame share one model instance, so
// placement, lighting and colour are worked out anew for each.
u32 Render(cParticleRenderSC& renderer, sParticle* particles, cMatrix** matrices, u32 count, cParticleEmitter* emitter) {
    const cParticleDescriptor* d = emitter->mpDescriptor;
    const cParticleMaterial* material = d->mpMaterial;
    sRenderView& view = *renderer.mpView;
    cMatrix camMat = renderer.mBackMat;
    // Dropping the translation leaves only the camera's turn, so mesh sprites face with the camera
    // without being moved by its position.
    camMat.wa = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    const bool useCells = Visibility::CVisibilityCull::bcullenable && !Visibility::CVisibilityCull::mvisiblecells.IsEmpty() &&
                          (static_cast<u32>(view.mViewType) & 1u) != 0;
    u32 drawn = 0;
    for (u32 i = 0; i < count; ++i) {
        const sParticle& p = particles[i];
        // The fraction is cut off, so frame 2.7 picks mesh 2. Written as a negated range test, the
        // check also rejects NaN, which must not reach the cast to an index.
        if (!(p.mFrame >= 0.0f && p.mFrame < static_cast<float>(cParticleMaterial::kMeshes))) {
            continue;
        }
        cModelInstance* instance = material->mMeshHandles[static_cast<u32>(p.mFrame)];
        if (instance == nullptr || !instance->IsRenderReady() || instance->mpFadeModel == nullptr) {
            continue;
        }
        cMatrix place;
        place.BuildIdentity();
        if (matrices != nullptr && matrices[i] != nullptr) {
            place = *matrices[i];
        }
        // The optional matrix moves only the particle's position; the mesh's own turn comes from
        // the particle's angles alone.
        const cVector p0 = place.Apply(p.mPos);
        cMatrix r;
        r.BuildRotate(cVector(p.mRotX, p.mRotY, p.mRotZ, 0.0f));
        r.wa = cVector(p0.x, p0.y, p0.z, 1.0f);
        cMatrix scale;
        scale.BuildScale(cVector(p.mSizeX, p.mSizeY, p.mSizeZ, 0.0f));
        // Scaling comes before rotation, so the sizes apply along the mesh's own axes.
        cMatrix world = scale * r;
        if (d->mShape == PARTICLE_SHAPE_MESH_SPRITES) {
            world = camMat * world;
        }
        cMatrix worldView;
        worldView.Mul(world, view.mRenderMat);
        // The scene's lights at the particle, as for any placed model.
        cVector shadowDir(0.0f, -1.0f, 0.0f, 1.0f);
        float shadowLevel = 1.0f;
        const cSceneLights* found = instance->UpdateLighting(view, world, instance->mModel.bounds, shadowDir, shadowLevel, useCells, false);
        // Red sits in the lowest byte, and 128 means unchanged: 64 halves a light, while 192 gives
        // 1.5.
        const float cr = static_cast<float>(p.mRGBA & 0xFF) / 128.0f;
        const float cg = static_cast<float>((p.mRGBA >> 8) & 0xFF) / 128.0f;
        const float cb = static_cast<float>((p.mRGBA >> 16) & 0xFF) / 128.0f;
        const u32 a8 = p.mRGBA >> 24;
        if (found != nullptr) {
            // Tinting works on a copy, so one particle's colour doesn't carry over into the lights
            // found for the next.
            cSceneLights lights = *found;
            const auto tint = [&](cVector& v) {
                // Brightening stops at full: a light of 0.8 times 1.5 would be 1.2 and becomes 1.
                v.x = std::fmin(v.x * cr, 1.0f);
                v.y = std::fmin(v.y * cg, 1.0f);
                v.z = std::fmin(v.z * cb, 1.0f);
            };
            tint(lights.m_AmbientColour);
            for (u32 k = 0; k < lights.m_NumDirectionalLights && k < cSceneLights::kMaxDirectionalLights; ++k) {
                tint(lights.m_DirectionalLight[k].diffuse_colour);
            }
            // The lit path takes the particle's opacity in the ambient colour's w, with 255 as
            // 1.0.
            lights.m_AmbientColour.w = static_cast<float>(a8) / 255.0f;
            instance->mpFadeModel->RenderLitFade(worldView, world, view.mCam, lights, 0, 0);
        } else {
            // Without lights the colour goes in packed, its alpha rescaled from 0-255 to 0-128:
            // 255 becomes 128 and 127 becomes 63.
            const u32 colour = (p.mRGBA & 0x00FFFFFFu) | (128u * a8 / 255u) << 24;
            instance->mpFadeModel->RenderFade(worldView, world, view.mCam, nullptr, colour, 0);
        }
        ++drawn;
    }
    return drawn;
}

}  // namespace

const sParticleMeshLink gParticleMeshLink = {&Register, &UnRegister, &Render};
