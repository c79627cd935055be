#pragma once
// The shadow module ("ShadowRender"): the shadows model instances and skinned models cast.
// - Quad shadows: one textured quad (a soft blob or a square image) laid flat under the object.
// - Projected texture shadows: between Create and Close the object's silhouette is drawn into the
//   128 x 128 region "shadow", bound as the texture "DynamicShadow"; the caller draws the receivers
//   with that texture projected along the light. One is open at a time.
// - Projected geometry shadows: the object's geometry flattened onto the ground along the light.
// It draws nothing in its own Render: the model managers call it from theirs, once per view. The clear
// lists are rebuilt in the frame's memory by BeginFrame. Main thread only.
#include "Maths/cBound.h"
#include "ScreenPass.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "NGC/Scene.h"
#include "platform/types.h"

class cModelRender;
class cModelInstance;

// Depth range of a texture shadow's projection, in world units; also read by the model managers.
extern float g_ShadowReach;
// Whether the model managers may take the prepass path.
extern bool g_EnableShadowPrepass;
// Distance beyond which the model managers cast no shadow, in world units.
extern float g_ShadowCullDistance;
// Depth the silhouette pixel matrix adds.
extern float g_ShadowMapBias;
// Lift of projected geometry and projected quad shadows along the light.
extern float geometry_zbias;

class ShadowRender : public iModule {
public:
    static constexpr s32 SHADOW_XSIZE = 128;
    static constexpr s32 SHADOW_YSIZE = 128;
    static constexpr u32 kShadowPrimFlags = Morwel::RFW::kScreenQuadFlags;
    static constexpr u32 kQuadPrimFlags = 0x8028;
    static constexpr u32 kGeometryPrimFlags = 0x8000;

    ~ShadowRender() override = default;
    const char* GetpModuleName() const override { return "ShadowRender"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int Init() override;
    // Releases the materials and textures Init registered; a frame after it binds no texture.
    int DeInit() override;
    // Draws nothing: the model managers draw shadows from their own Render.
    int Render(sRenderView&, const cTime&) override { return MODULE_DONE; }

    // Once per frame, before any view renders: the region and its texture, the clear lists.
    static void BeginFrame();
    // Tests only: forgets the texture and materials (their registries are reset with the heaps) and the
    // frame's lists, and lets start-up run again. A boot that does not start the module then binds no
    // texture of its own registry to the shadow region.
    void ResetForTests();
    // Opens a projected texture shadow (clears the shadow texture and makes its region active); false
    // while disabled or while one is open already. `flag` is not read.
    bool Create(u32 flag, bool shadowprepass);
    // Closes the open shadow: the clear border, the region the shadow found active, the count.
    void Close();
    // Frame memory for an object's prepass image (SHADOW_XSIZE x SHADOW_YSIZE bytes), counted either way;
    // null while the prepass is switched off, the module is disabled or the frame has no room.
    u8* TakePrepassMemory();
    // The image receivers of the open shadow are drawn with. With prepass memory the object's own texture
    // takes the silhouette region with that memory as its image (so each object's silhouette stays its
    // own until the frame is drawn), and its resolve material becomes the prepass image.
    s16 ShadowImage(u8* prepassMemory, s32 prepassTexture, s16 prepassMaterial, s16 resolveMaterial);

    // Fits a projection to the model's box, draws its silhouette into the open shadow and gives the
    // projection back. `points` is not read.
    void RenderStaticShadow(const sRenderView& view, const cVector& light, cModelRender* model, const cMatrix& obj_to_world,
                            const cBound& box, const cVector* points, cMatrix& shadowRender);
    // A skinned model's silhouette (the palette's shadow entries) or a rigid-animated one's (one world
    // matrix per sub-model) into the open shadow, through the skin's own projection `shadowRender`.
    void RenderObjectShadow(const sRenderView& view, cModelRender* model, const cMatrix& obj_to_world, const cBound& clipBounds,
                            const cMatrix* aRigidStack, const Scene::BonePalettes& aSkinnedPalettes, const float* aWeights,
                            u32 aLod, const cMatrix& shadowRender, u32 rigidAnimationFlag);
    // The model flattened onto the ground along the light, in `shadow_colour` (0xAABBGGRR).
    void RenderProjectedGeometryShadow(const sRenderView& view, const cVector& light, cModelRender* model,
                                       const cMatrix& obj_to_world, const cBound& box, const cVector* points, u32 shadow_colour);
    // A skinned or rigid-animated model flattened onto the ground along the light; `colour` is not read
    // (the skin's silhouette has its own).
    void RenderProjectedSkinnedGeometryShadow(const sRenderView& view, const cVector& light, cModelRender* model,
                                              const cMatrix& obj_to_world, const cBound& clipBounds, const cMatrix* aRigidStack,
                                              const Scene::BonePalettes& aSkinnedPalettes, const float* aWeights, u32 aLod,
                                              u32 colour, u32 rigidAnimationFlag);
    // A quad shadow under a box of `size` placed by `matrix` (rows: its axes, then its position).
    void RenderQShadow(const sRenderView& view, const cMatrix& matrix, const cVector& size, s16 shadow_image, u32 shadow_colour);
    // An axis-aligned quad shadow at `position` carried along the light onto the ground.
    void RenderQProjectedShadow(const sRenderView& view, const cVector& position, const cVector& light, const cVector& size,
                                s16 shadow_image, u32 shadow_colour);

    // The projection of a texture shadow for a box (object space) and a light: false, outputs untouched,
    // while disabled; false with the identity and axis 0 when no face turns to the light.
    static bool FindBoxShadow(const sRenderView* view, const cVector& light, const cBound& box, const cMatrix& obj_to_world,
                              u32 axis_mask, cMatrix& shadow_proj, u32& shadow_axis);
    // The face fitting shared by FindBoxShadow and the skins: the frame of the chosen face (x across it,
    // y its normal on the light's side, z along it, at its origin in the world) and its extent
    // (|x edge|, g_ShadowReach, |z edge|); false, outputs untouched, when no allowed face turns to the
    // light with an area.
    static bool FindShadowFace(const cVector& light, const cBound& box, const cMatrix& obj_to_world, u32 axis_mask, cMatrix& face,
                               cVector& size, u32& axis);
    // Maps world points into a texture shadow laid out on the face frame `inst_mat` (perpendicular axes of
    // any length): slid along `shadow_dir` onto the face, u and v from 0 to 1 across `shadow_size`, depth
    // -height / shadow_size.y.
    static void CalcShadowProj(const cMatrix& inst_mat, const cVector& shadow_origin, const cVector& shadow_size,
                               const cVector& shadow_dir, cMatrix& shadow_proj);
    // `inverse` (world to face frame), then a move by `origin`, a shear sliding points along `dir` onto the
    // frame's y = 0 plane, a scale by 1 / `size` and a swap of y and z.
    static cMatrix FaceProjection(const cMatrix& inverse, const cVector& origin, const cVector& size, const cVector& dir);
    // One step of the face fitting: the stretch of face `a` along side `s` and a corner index.
    static void FindSideScale(const cVector* corners, u32 a, u32 s, u32 o, u32 lit_face, float& scale, u32& corner);
    // The stretched quad of face `a` taken from `points` (four written) and its area in the light plane.
    static float FindShadowPlane(const cVector* corners, u32 a, u32 lit_face, const cVector* points, cVector* quad);
    // Slides a world point along the light onto the plane y = 0.4 ly (the light is not normalised).
    static cMatrix GeometryProjection(const cVector& light);
    // The silhouette's projection into the region's pixels.
    static cMatrix SilhouettePixelMatrix();

    u32 shadow_prepass_alloc_count = 0;
    u32 shadow_prepass_fail_count = 0;
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    s32 dynamic_shadow_tex = 0;
    s32 silhouette_region = -1;
    s32 original_region = -1;
    s16 dynamic_shadow_image = -1;
    s16 dynamic_shadow_image_debug = -1;
    s16 silhouette_fill = -1;
    s16 silhouette_clear = -1;
    s16 silhouette_clear_edge = -1;
    s16 silhouette_fill_prepass = -1;
    s16 silhouette_clear_prepass = -1;
    s16 silhouette_clear_edge_prepass = -1;
    s16 dynamic_shadowprepass_image = -1;
    bool mCurrentShadowIsPrepass = false;
    s16 blob_shadow_image = -1;
    s16 square_shadow_image = -1;
    s16 geom_shadow_fill = -1;
    s16 geom_shadow_fill_main = -1;
    s16 geom_shadow_fill_preview = -1;
    s16 geom_shadow_prepass = -1;
    float qblob_yshift = 0.01f;
    cModelInstance* active_instance = nullptr;
    bool active = false;
    u32 shadow_count = 0;  // projected texture shadows closed since the frame began
    u32 frames_begun = 0;  // BeginFrame calls since start-up
    // Shadows drawn onto their receivers since start-up, by kind (the run's report shows which kinds a
    // level uses).
    enum eDrawnKind : u32 { eDRAWN_BLOB, eDRAWN_SQUARE, eDRAWN_PROJECTED_TEXTURE, eDRAWN_PROJECTED_GEOMETRY, eDRAWN_KINDS };
    u32 shadows_drawn[eDRAWN_KINDS] = {};

    static const u32* pprim_silhouette_clear;
    static const u32* pprim_silhouette_clear_edge;
    static ShadowRender mSingleton;
};

extern ShadowRender* gpModule_ShadowRender;
