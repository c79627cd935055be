#pragma once
// One drawable model built from a relocated model file (Models/FileGeom.h). BuildModel computes the
// bounds and level-of-detail figures and registers the model's textures at once; the materials are then
// prepared one per ContinuePrepare, spread over frames through a global list that Update works through for
// about 2 ms per main-loop poll. A model draws only once every material is prepared.
//
// The draw variants walk the LOD groups, pick a level, cull groups and primitives, add the matrices, light
// blocks and fog matrices the primitives need to the frame, and hand each visible primitive with its
// animated-material handle to the shower (or, for silhouettes and shadows, straight to the scene under one
// material). Every variant answers false, adding nothing, while the model is not drawable.
// Matrices compose in application order (row vectors): A * B applies A first. R is object to clip space
// for the view, W object to world, V world to clip.
// Main thread only.
#include "Maths/cBound.h"
#include "Maths/cMatrix.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}
class cCamera;
class cSceneLights;
struct Fogmap;
struct FileGeomModelHeader;
struct FileGeomModelGroup;
struct FilePrim;

class cModelRender {
public:
    enum eTYPE : s32 {
        eTYPE_NORMAL = 0,
        eTYPE_FADE = 1,  // a fade copy: drawn through the fade variants
    };

    static constexpr u32 kSmallHandleMaterials = 62;  // handle tables up to this many materials are small
    static constexpr u32 kPrepareMsPerPoll = 2;
    static constexpr u32 kMaxBatchInstances = 256;
    static constexpr float kBlendshapeFactorTol = 0.01f;

    // [SECTION] Framework hooks

    // Application start and end: the allocator models take their tables from (the render heap).
    static void AppInit(Zeph::Allocator::ITaggedAllocator* allocator) { pAllocator = allocator; }
    static void AppDeInit() { pAllocator = nullptr; }
    // Game start and end: the two shared materials, untex_image and xray_image.
    static void GameInit();
    static void GameDeInit();
    // Prepares waiting materials, oldest model first, for about 2 ms (at least one material while any
    // waits); called at the start of every clock update.
    static void Update();
    // True when no model waits for preparation.
    static bool IsPrepareComplete() { return first_preparing_model == nullptr; }
    // Tests only: forgets the preparing list (the models' memory went with their heap).
    static void ResetForTests();

    // [SECTION] Building

    // Resets the object for a new model (the fifth argument is not read); layerGroupName may be null.
    void Init(const char* name, const char* layerGroupName, s32 baseLayer, eTYPE type, bool, bool unsorted);
    // Builds from a relocated model file; a block that is not one leaves the model never drawable.
    void BuildModel(void* data, u32 length, void* instanceId);
    // Prepares the next material; true when preparation is finished (or was not running).
    bool ContinuePrepare();
    // Releases everything building and preparing took and leaves the preparing list.
    void Clean();
    void SetLODMax(float f) {
        lod_max = f;
        lod_max2 = f * f;
    }
    void SetMaterialTexture(s32, u32) {}

    bool IsDrawable() const { return mDrawEnableFlag && mPrepareState == -1; }
    const FileGeomModelGroup* Group() const;
    u32 MaterialCount() const;
    u32 TextureCount() const;
    // The level of `lods` levels a camera picks for a group bound placed by W (for tests and the owners).
    u32 ChooseLevel(const cBound& groupBound, u32 lods, const cMatrix& W, const cCamera& camera) const;

    // [SECTION] Static variants (one object matrix). `cell` and `shadowMap` may be null.
    bool Render(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights* lights, const Fogmap* fog,
                u32 flags, const cMatrix* cell = nullptr, const cMatrix* shadowMap = nullptr);
    bool RenderLit(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights& lights, u32 flags,
                   const cMatrix* cell = nullptr, const cMatrix* shadowMap = nullptr);
    bool RenderFogLit(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights& lights, const Fogmap& fog,
                      u32 flags, const cMatrix* cell = nullptr, const cMatrix* shadowMap = nullptr);
    bool RenderFade(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights* lights, u32 fadeColour,
                    u32 flags, const cMatrix* cell = nullptr, const cMatrix* shadowMap = nullptr);
    bool RenderFadeFog(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights* lights, u32 fadeColour,
                       const Fogmap& fog, u32 flags, const cMatrix* cell = nullptr, const cMatrix* shadowMap = nullptr);
    bool RenderLitFade(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights& lights, u32 fadeColour,
                       u32 flags, const cMatrix* cell = nullptr, const cMatrix* shadowMap = nullptr);
    bool RenderFogLitFade(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights& lights,
                          u32 fadeColour, const Fogmap& fog, u32 flags, const cMatrix* cell = nullptr,
                          const cMatrix* shadowMap = nullptr);
    bool RenderFlat(const cMatrix& R, const cMatrix& W, const cCamera& camera, u32 flatColour, u32 flags,
                    const cMatrix* cell = nullptr, const cMatrix* shadowMap = nullptr);

    // [SECTION] Rigid animation variants: one object-to-world matrix per LOD group (Ws[group]).
    bool RenderRigidAnimation(const cMatrix& V, const cCamera& camera, const cMatrix* Ws, const cSceneLights* lights,
                              u32 flags, const cMatrix* cell = nullptr, const cMatrix* shadowMap = nullptr);
    bool RenderLitRigidAnimation(const cMatrix& V, const cCamera& camera, const cMatrix* Ws, const cSceneLights& lights,
                                 u32 flags, const cMatrix* cell = nullptr, const cMatrix* shadowMap = nullptr);
    bool RenderFogRigidAnimation(const cMatrix& V, const cCamera& camera, const cMatrix* Ws, const cSceneLights* lights,
                                 const Fogmap& fog, u32 flags, const cMatrix* cell = nullptr, const cMatrix* shadowMap = nullptr);
    bool RenderFogLitRigidAnimation(const cMatrix& V, const cCamera& camera, const cMatrix* Ws, const cSceneLights& lights,
                                    const Fogmap& fog, u32 flags, const cMatrix* cell = nullptr,
                                    const cMatrix* shadowMap = nullptr);

    // [SECTION] Skin variants: the caller's level, a bone palette (null draws nothing), blend weights (64, or
    // null for none) and a clip bound tested once.
    bool RenderSkin(const cMatrix& R, const cMatrix& W, u32 level, const cSceneLights* lights, cMatrix* palette,
                    const float* weights, const cBound& clip, u32 flags, const cMatrix* cell = nullptr,
                    const cMatrix* shadowMap = nullptr);
    bool RenderLitSkin(const cMatrix& R, const cMatrix& W, u32 level, const cSceneLights& lights, cMatrix* palette,
                       const float* weights, const cBound& clip, u32 flags, const cMatrix* cell = nullptr,
                       const cMatrix* shadowMap = nullptr);
    bool RenderLitFadeSkin(const cMatrix& R, const cMatrix& W, u32 level, const cSceneLights& lights, u32 fadeColour,
                           cMatrix* palette, const float* weights, const cBound& clip, u32 flags,
                           const cMatrix* cell = nullptr, const cMatrix* shadowMap = nullptr);
    bool RenderFogLitSkin(const cMatrix& R, const cMatrix& W, u32 level, const cSceneLights& lights, const Fogmap& fog,
                          cMatrix* palette, const float* weights, const cBound& clip, u32 flags,
                          const cMatrix* cell = nullptr, const cMatrix* shadowMap = nullptr);
    bool RenderFlatSkin(const cMatrix& R, const cMatrix& W, u32 level, u32 flatColour, cMatrix* palette,
                        const float* weights, const cBound& clip, u32 flags, const cMatrix* cell = nullptr,
                        const cMatrix* shadowMap = nullptr);

    // [SECTION] Silhouettes (the coarsest level of every group, unculled, under one material)
    bool RenderSilhouette(const cMatrix& R, const cMatrix& W, s16 material, u32 colour, u32 unused, u32 flags);
    bool RenderSilhouetteSkin(const cMatrix& R, const cMatrix& W, s16 material, u32 level, cMatrix* palette,
                              const float* weights, const cBound* clip, u32 flags);
    bool RenderSilhouetteRigidAnimation(const cMatrix& V, const cCamera* camera, s16 material, const cMatrix* Ws, u32 flags);

    // [SECTION] Shadow receivers (level 0's base primitives under one material)
    bool RenderShadow(const cMatrix& R, const cMatrix& W, const cMatrix& shadowTexture, s16& material,
                      const cBound& shadowBound, u32 colour);
    bool RenderWorldVerticalShadow(const cMatrix& R, const cMatrix& shadowTexture, const cBound& shadowBound, s16& material,
                                   u32 colour);
    // The same on a receiver placed by W (R already holds W): bounds placed by W, texture matrix W · shadowTexture.
    bool RenderWorldVerticalShadow(const cMatrix& R, const cMatrix& W, const cMatrix& shadowTexture, const cBound& shadowBound,
                                   s16& material, u32 colour);

    // The block to draw for a primitive with blend shapes: a frame copy with every shape whose weight
    // exceeds 0.01 applied, or the primitive's own block. Indices outside the morph targets or the 64
    // weights are skipped.
    const u32* ApplyBlendshapePrimitive(const FilePrim* prim, const float* weights, const u8* morphTargetIndex) const;
    // Primitives drawn with at least one blend shape applied, since start-up.
    static inline u32 msBlendshapeDraws = 0;

    // [SECTION] Fields
    cBound bounds;
    cVector center;
    cMatrix* xform = nullptr;
    bool loaded = false;
    bool loaded_ok = false;
    bool mDrawEnableFlag = false;
    bool mHasSoftDiffuse = false;
    bool mShadowMappable = false;
    bool mUnsorted = false;
    s32 base_layer = 0;  // 26 bits, signed
    float scale = 1.0f;
    float radius = 0.0f;
    float lod_radius = 0.0f;
    float lod_max = 0.5f;
    float lod_max2 = 0.25f;
    u32 lods = 0;
    FileGeomModelHeader* header = nullptr;
    s32 filesize = 0;
    const char* name = nullptr;
    const char* texpath = "";
    const char* pContextName = nullptr;
    u32 mSceneID = 0;
    u16* groper = nullptr;
    s32* texture = nullptr;
    eTYPE type = eTYPE_NORMAL;
    const cBound* bounds_xyz16 = nullptr;
    s32 mPrepareState = -1;
    cModelRender* mNextPreparing = nullptr;
    u32 mContext = 0;
    void* mapInstanceID = nullptr;
    u16 shaderVariantSet = 0xFFFF;
    u16 shaderVariantNext = 0;

    static inline Zeph::Allocator::ITaggedAllocator* pAllocator = nullptr;
    static inline s16 untex_image = -1;
    static inline s16 xray_image = -1;
    static inline cModelRender* first_preparing_model = nullptr;
    static constexpr bool modeltex_usecontext = true;
    static constexpr bool gbShouldPrepareAsync = true;

private:
    struct Variant;
    bool DrawStatic(const Variant& v, const cMatrix& R, const cMatrix& W, const cCamera& camera);
    bool DrawRigid(const Variant& v, const cMatrix& V, const cCamera& camera, const cMatrix* Ws);
    bool DrawSkin(const Variant& v, const cMatrix& R, const cMatrix& W, u32 level);
    void Unlink();
};
