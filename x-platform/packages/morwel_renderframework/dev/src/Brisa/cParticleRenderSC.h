#pragma once
// The shader-core particle renderer: it owns the particle effects' shader-core resources (the screen
// distortion texture and its materials, the pixel-format switches, one material per particle texture,
// one model instance per particle mesh), turns each particle batch into GX quads through the primitive
// builder and submits them to the scene, answers visibility and camera questions with the view being
// drawn, keeps effect lights in the render framework's fx_lights and hands camera shake to CameraMan.
//
// Layers, all in the "FX" group: 50 switches to the RGBA pixel format and clears the frame's alpha,
// 51 draws distorting particles' own pass, 64 the distortion pass, 65 switches back to RGB.
// Vertices are format 0x1A (float position, colour word red << 24 .. min(2 x alpha, 255), 16-bit texture
// coordinates with 4096 = 1.0), written big-endian. Main thread only; the ribbon state is shared.
#include "ParticleRender.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "NGC/Primitive.h"
#include "platform/types.h"

struct sRenderView;
class cCamera;
class cParticleMaterial;
class cParticleEmitter;
struct sParticle;

class cParticleRenderSC;

// Particle meshes are model instances, which live above the render framework: start-up installs the
// calls that create, destroy and draw them. Without them mesh particles draw nothing.
struct sParticleMeshLink {
    void (*Register)(cParticleMaterial* material, char* meshName, u32 index);
    void (*UnRegister)(cParticleMaterial* material, u32 index);
    // Draws a batch of mesh particles; the number of meshes drawn.
    u32 (*Render)(cParticleRenderSC& renderer, sParticle* particles, cMatrix** matrices, u32 count, cParticleEmitter* emitter);
};

class cParticleRenderSC : public iParticleRender {
public:
    static void SetMeshLink(const sParticleMeshLink* link) { msMeshLink = link; }
    static inline const sParticleMeshLink* msMeshLink = nullptr;

    static constexpr u32 kShapes = 11;

    void Init();
    void DeInit();
    void DistortUpdate();

    void Render(sParticle* particles, cMatrix** matrices, u32 count, u32 emitNumber, cParticleEmitter* emitter) override;
    void RenderUpdate() override { DistortUpdate(); }
    void MeshRegister(cParticleMaterial* material, char* meshName, u32 index) override;
    void MeshUnRegister(cParticleMaterial* material, u32 index) override;
    void TextureRegister(cParticleMaterial* material, char* textureName) override;
    void TextureUnRegister(cParticleMaterial* material) override;
    void RenderGroupBegin(u32 group, cParticleEmitter* emitter) override;
    void RenderGroupEnd(u32, cParticleEmitter*) override {}
    bool IsVisible(const cVector& position, float radius, u32 lodGroup, const cParticleLocator* locator) override;
    void OnUpdateLocator(cParticleLocator* locator) override;
    void Flush() override {}
    cMatrix GetCameraMatrix() override;
    u32 GetLightingValue(const cMatrix& where) override;
    u32 LightRegister(u32 type, const cBrisaLightDescriptor* descriptor) override;
    void LightUnRegister(u32 handle, u32 type) override;
    void LightUpdate(u32 handle, u32 type, cBrisaLightBehaviour* behaviour, const cMatrix& matrix, bool flag) override;
    void CameraShakeUpdate(cVector& position, cVector& rotation) override;

    // [SECTION] Geometry of the particle kinds
    void RenderSprites(sParticle* p, cMatrix** m, u32 count, cParticleEmitter* emitter, u32 pass);
    void RenderQuads(sParticle* p, cMatrix** m, u32 count, cParticleEmitter* emitter, u32 pass);
    void RenderBoxes(sParticle*, cMatrix**, u32, cParticleEmitter*, u32) {}
    void RenderTilts(sParticle* p, cMatrix** m, u32 count, cParticleEmitter* emitter, u32 pass);
    void RenderTilt2s(sParticle* p, cMatrix** m, u32 count, cParticleEmitter* emitter, u32 pass);
    void RenderMeshes(sParticle* p, cMatrix** m, u32 count, cParticleEmitter* emitter, u32 pass);
    void RenderRibbonTilts(sParticle* p, cMatrix** m, u32 count, u32 emitNumber, cParticleEmitter* emitter, u32 pass);
    void RenderRibbonQuads(sParticle* p, cMatrix** m, u32 count, u32 emitNumber, cParticleEmitter* emitter, u32 pass);
    // One particle's quad (two with inter-frame blending) into the open builder; corners are (left,
    // bottom), (left, top), (right, bottom), (right, top). In the distortion pass the quad is clipped to
    // one unit in front of the near plane first: under 3 points draw nothing, 3 a triangle, 5 the quad of
    // the first four and the triangle closing the fifth.
    void QuadDraw(const cParticleMaterial* material, const sParticle& particle, cVector* corners, PRIM_VERTEX* verts,
                  PRIMITIVE_BUILDER* builder, u32 pass);
    void RibbonDraw(const cParticleMaterial* material, const sParticle& particle, cVector* points, u32 index, u32 count,
                    PRIM_VERTEX* cache, PRIMITIVE_BUILDER* builder, u32 pass);
    void BuildCameraOrientatedLocator(cMatrix& out, cParticleEmitter* emitter);
    // Clips a four-point polygon to d(p) >= 1 against the camera's front plane; `out` takes up to 5.
    static u32 ClipPoints(const cVector* in, cVector* out, const cCamera& camera);

    cMatrix mBackMat;
    cMatrix mViewMat;
    sRenderView* mpView = nullptr;  // the view being updated or drawn
    float mPrevUCoord = 0.0f;
    u32 mPrevEmitNumber = 0;
    u8 mFirstRibbonPointFlag = 1;
    s16 mAlphaClearMaterial = -1;
    s32 mDistortTexture = 0;
    s32 mDistortDebugTexture = 0;
    s16 mDistortMaterial = -1;
    s16 mDistortDebugMaterial = -1;
    float mDistortScaleU = 0.0f;
    float mDistortScaleV = 0.0f;
    s16 mPSMSwapToRGBA = -1;
    s16 mPSMSwapToRGB = -1;
    bool mbDistortionReady = false;
    bool mInit = false;

    // For the program's report: batches and particles handed over, batches per shape, display lists and
    // mesh draws submitted; frames of the frame driver in which a batch was drawn, the first and last.
    u32 mBatches = 0;
    u32 mParticles = 0;
    u32 mShapeBatches[kShapes] = {};
    u32 mDisplayLists = 0;
    u32 mMeshDraws = 0;
    u32 mFramesDrawn = 0;
    u32 mFirstFrameDrawn = 0;
    u32 mLastFrameDrawn = 0;

    // The previous ribbon point's edge kept between calls (positions, colours, texture coordinates).
    struct RibbonEdge {
        PRIM_VERTEX v[2];
    };
    static RibbonEdge SaveRibbonEdge();
    static void RestoreRibbonEdge(const RibbonEdge& edge);

private:
    struct FogQuery;
    void SaveCamera(const sRenderView* view);
    FogQuery QueryFog(const cParticleMaterial* material) const;
    void Submit(u32* list, const cParticleMaterial* material, u32 pass, bool sprites, const FogQuery& fog);
    void Submit2D(u32* list);
    void ReleaseMaterial(s16& handle);
};
extern cParticleRenderSC gParticleRenderSC;

namespace ParticleRenderSC {
// The shader-core values of the particle material's enumerations; 0 for a key outside the table.
u32 BlendModeToAlphaMode(u32 blendMode);      // 0..25 -> 1..26
u32 AlphaTestModeToMethod(u32 alphaTestMode);  // 0..7, the same numbers
u32 ZTestModeToMethod(u32 zTestMode);          // 0..5, the same numbers
// The stream's colour word of a packed particle colour (red in bits 0-7, alpha 128 opaque).
u32 VertexColour(u32 rgba);
}  // namespace ParticleRenderSC
