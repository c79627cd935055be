/*
 * Draws shadows in three ways: as a silhouette rendered into a small region and used as a texture,
 * as model geometry flattened by a matrix, and as a textured quad. For a silhouette, BeginFrame
 * makes the region and its clear lists, Create opens it, a Render call fills it, and Close blanks
 * its border and returns to the earlier region. The last part finds which box face best carries
 * the shadow and builds the matrix from world space to that face's unit square. The open shadow,
 * its region and the prepass choice are kept in the one module object.
 */
#include "ShadowRender.h"

#include <cmath>

#include "LayerManager.h"
#include "Maths/qtrig.h"
#include "Memory/PlatformResource.h"
#include "Models/cModelRender.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "cRenderFrameWork.h"

// Depth, behind the chosen box face, that the projection scales to 0..1; it becomes the y size of
// every fitted face.
float g_ShadowReach = 50.0f;
// When false, TakePrepassMemory gives null and ShadowImage falls back to the shared shadow
// texture.
bool g_EnableShadowPrepass = true;
float g_ShadowCullDistance = 500.0f;
// Added to the depth of each silhouette point by SilhouettePixelMatrix.
float g_ShadowMapBias = 0.005f;
// How far flattened geometry is moved back along the light, which lifts it off the plane y = 0.
float geometry_zbias = 0.4f;

ShadowRender ShadowRender::mSingleton;
ShadowRender* gpModule_ShadowRender = &ShadowRender::mSingleton;
// Both lists belong to the current frame: BeginFrame rebuilds them, and null makes Create or Close
// skip that clear.
const u32* ShadowRender::pprim_silhouette_clear = nullptr;
const u32* ShadowRender::pprim_silhouette_clear_edge = nullptr;

namespace {

constexpr u32 kClearFormat = PRIM_FORMAT_POS32 | PRIM_FORMAT_COL32;  // 10
constexpr u32 kQuadFormat = PRIM_FORMAT_POS32 | PRIM_FORMAT_UV16;     // 0x12
constexpr s16 kLayerOffset = 8;

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

EngineMaterial* Material(s16 handle) { return EngineMaterialManager::MaterialGetFromId(handle); }

s16 RegisterOn(const char* group, LayerManager::LayerType type, s32 texture, u32 flags = 0) {
    return LayerManager::_Register_Material(texture, group, kLayerOffset, 0, flags, type, nullptr);
}

// The silhouette materials copy colour only, with no depth, texture or frame mask.
void SilhouetteState(s16 handle, bool tcc) {
    // A handle without a material is passed over, so a failed registration does no harm here.
    if (EngineMaterial* m = Material(handle)) {
        m->rstate.set_alpha_mode(BLENDMODE_COPYRGB);
        m->rstate.set_frame_mask(0);
        m->rstate.set_zdepthtest_enable(0);
        m->rstate.set_zwrite_enable(0);
        m->rstate.set_texturing_enabled(0);
        // The flag is only ever cleared; passing true keeps whatever value registration gave it.
        if (!tcc) m->rstate.set_tcc(0);
    }
}

void GeometryState(s16 handle, bool depthWrite) {
    if (EngineMaterial* m = Material(handle)) {
        m->rstate.set_texturing_enabled(0);
        m->rstate.set_zdepthtest_method(ZDEPTHTEST_GREATER);
        // Only the switch-off is written: with depthWrite true the material keeps its registered
        // setting.
        if (!depthWrite) m->rstate.set_zwrite_enable(0);
        m->rstate.set_alpha_mode(BLENDMODE_DESTALPHA);
        m->rstate.set_frame_mask(0);
        m->rstate.set_dstalpha(1);
        m->rstate.set_alphatest_enable(1);
        m->rstate.set_alphatest_method(5);
        m->rstate.set_alphatest_value(0);
    }
}

void QuadState(s16 handle) {
    if (EngineMaterial* m = Material(handle)) {
        m->rstate.set_zwrite_enable(0);
        m->texture_list[0].set_texture_mode(1);
    }
}

// Zero in all colour channels is what makes a list drawn with this a clear; the static silhouette
// fill uses 0x80808080.
PRIM_VERTEX ClearVertex(f32 x, f32 y) {
    PRIM_VERTEX v{};
    v.pos.xyz32[0] = x;
    v.pos.xyz32[1] = y;
    v.pos.xyz32[2] = 1.0f;
    v.colour.rgba32 = 0;
    return v;
}

// The null test has to come first. A model in any prepare state but -1 casts no shadow this time,
// and the Render calls then return without drawing.
bool Drawable(const cModelRender* model) {
    return model != nullptr && model->mDrawEnableFlag && model->mPrepareState == -1;
}

// A zero vector comes back as zero instead of being divided by zero; FindShadowFace relies on that
// to notice a vertical light.
cVector Normalised(const cVector& v) {
    const float length = v.Length();
    return length > 0.0f ? v / length : cVector(0.0f, 0.0f, 0.0f);
}

// Bits 0, 1 and 2 of k choose max over min for x, y and z, so k = 5 is (max x, min y, max z).
// Flipping one bit gives the neighbour along that axis, which the fitting code depends on.
cVector Corner(const cBound& box, u32 k) {
    return cVector((k & 1) != 0 ? box.max.x : box.min.x, (k & 2) != 0 ? box.max.y : box.min.y, (k & 4) != 0 ? box.max.z : box.min.z,
                   1.0f);
}

// Length across the light only: in light space z is depth and does not change the size of the
// shadow.
float Flat(const cVector& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Steps 7.1 to 7.5 of the box fitting for one axis bit: the quad from `points`, the area from `L`.
float FitFace(const cVector* L, u32 a, u32 lit_face, const cVector* points, cVector* quad) {
    // s1 and s2 are the two axis bits that span the face across a: a = 1 gives 4 and 2, a = 2
    // gives 1 and 4, a = 4 gives 1 and 2.
    const u32 s1 = a == 1 ? 4u : 1u;
    const u32 s2 = 7u ^ a ^ s1;
    float scale1 = 0.0f;
    float scale2 = 0.0f;
    u32 corner1 = 0;
    u32 corner2 = 0;
    // Each call measures at right angles to its own side's edge, so scale1 is the stretch needed
    // along s2, and scale2 the one along s1. That is why the scales look crossed below.
    ShadowRender::FindSideScale(L, a, s1, s2, lit_face, scale1, corner1);
    ShadowRender::FindSideScale(L, a, s2, s1, lit_face, scale2, corner2);
    // Each corner always has its own side's bit set, so the AND takes the s1 bit from corner2 and
    // the s2 bit from corner1. With s1 = 1 and s2 = 4, corners 5 and 4 give base 4.
    const u32 base = corner1 & corner2;
    const cVector e1 = (points[base ^ s1] - points[base]) * scale2;
    const cVector e2 = (points[base ^ s2] - points[base]) * scale1;
    for (u32 i = 0; i < 4; ++i) {
        // The base corner stays in place and the opposite sides move outwards. Starting u and v
        // from the base's bits makes quad[0] the low corner on both axes, with bit 0 of i stepping
        // up s1 and bit 1 stepping up s2, whichever corner is the base.
        float u = (base & s1) != 0 ? 1.0f : 0.0f;
        float v = (base & s2) != 0 ? 1.0f : 0.0f;
        if ((i & 1) != 0) u = 1.0f - u;
        if ((i & 2) != 0) v = 1.0f - v;
        quad[i] = points[base] + e1 * u + e2 * v;
        quad[i].w = 1.0f;
    }
    // The same two stretched edges seen along the light, with depth dropped, give the area of the
    // shadow itself.
    cVector l1 = (L[base ^ s1] - L[base]) * scale2;
    cVector l2 = (L[base ^ s2] - L[base]) * scale1;
    l1.z = 0.0f;
    l2.z = 0.0f;
    const float n1 = Flat(l1);
    const float n2 = Flat(l2);
    // An edge seen end on, or a scale of 0 from FindSideScale, has no area. Zero tells
    // FindShadowFace to pass over this face, and it also keeps the division below valid.
    if (n1 == 0.0f || n2 == 0.0f) {
        return 0.0f;
    }
    float c = (l1.x * l2.x + l1.y * l2.y) / (n1 * n2);
    // Rounding can push the cosine of nearly parallel edges just past 1, outside the range of the
    // arc cosine.
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    // Area of a parallelogram: edges 3 and 2 at a right angle give 6, and less as they lean
    // together.
    return n1 * n2 * qsinf(qacosf(c));
}

}  // namespace

// [SECTION] Module

int ShadowRender::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    active = false;
    // No region exists until the first BeginFrame creates one.
    silhouette_region = RenderRegionManager::INVALID_RENDERREGION_HANDLE;
    mpAllocator = allocator;
    return MODULE_DONE;
}

// Registers textures before materials, because each material is registered with its texture's
// handle.
int ShadowRender::Init() {
    active_instance = nullptr;
    shadow_count = 0;
    PlatformResource::SetCurrentContext(0);
    // Registered without an image: BeginFrame binds it to that frame's silhouette region.
    dynamic_shadow_tex = EngineTextureManager::Register_TextureUnBound("DynamicShadow", 1);
    const s32 blob = EngineTextureManager::Register_Texture("shadow_blob", 0xC0000);
    const s32 square = EngineTextureManager::Register_Texture("shadow_square", 0xC0000);
    const s32 none = EngineTextureManager::NOTEXTURE_HANDLE;
    using LM = LayerManager;

    dynamic_shadow_image = RegisterOn(LM::GROUP_DEFAULT_SHADOW, LM::LT_OPAQUE, dynamic_shadow_tex);
    if (EngineMaterial* m = Material(dynamic_shadow_image)) {
        // Without this, coordinates beyond the projected box would repeat the silhouette next to
        // the real shadow.
        m->texture_list[0].set_not_wrapping_u(1);
        m->texture_list[0].set_not_wrapping_v(1);
        m->rstate.set_zwrite_enable(0);
        m->texture_list[0].set_texture_mode(1);
        m->rstate.set_tcc(1);
        m->rstate.set_alpha_mode(BLENDMODE_SRCALPHA_KEEP);
        m->rstate.set_frame_mask(0xFF000000u);
    }
    // A quad material only when its texture could be registered; callers must not use an unset one.
    if (blob != 0) {
        blob_shadow_image = RegisterOn(LM::GROUP_DEFAULT_SHADOW, LM::LT_OPAQUE, blob);
        QuadState(blob_shadow_image);
    }
    if (square != 0) {
        square_shadow_image = RegisterOn(LM::GROUP_DEFAULT_SHADOW, LM::LT_OPAQUE, square);
        QuadState(square_shadow_image);
    }
    silhouette_fill = RegisterOn(LM::GROUP_DEFAULT_SHADOW, LM::LT_OPAQUE, none);
    SilhouetteState(silhouette_fill, true);
    silhouette_clear = RegisterOn(LM::GROUP_DEFAULT_SHADOW, LM::LT_OPAQUE, none);
    SilhouetteState(silhouette_clear, false);
    silhouette_clear_edge = RegisterOn(LM::GROUP_DEFAULT_SHADOW, LM::LT_OPAQUE, none);
    SilhouetteState(silhouette_clear_edge, true);
    // Two fills for flattened geometry: the main one does not write depth, the preview one keeps
    // depth writing and sits in another group.
    geom_shadow_fill_main = RegisterOn(LM::GROUP_DEFAULT_SHADOW, LM::LT_OPAQUE, none);
    GeometryState(geom_shadow_fill_main, false);
    geom_shadow_fill_preview = RegisterOn(LM::GROUP_DEFAULT_FX2, LM::LT_PRIORITY, none);
    GeometryState(geom_shadow_fill_preview, true);
    // Each prepass shadow clears, fills and copies out the one silhouette region in turn: drawn sorted,
    // every caster's silhouette would be in the region before the first copy.
    silhouette_clear_edge_prepass = RegisterOn(LM::GROUP_DEFAULT_SHADOWMAP, LM::LT_OPAQUE, none, EngineMaterialManager::kDrawInSubmissionOrder);
    SilhouetteState(silhouette_clear_edge_prepass, true);
    silhouette_fill_prepass = RegisterOn(LM::GROUP_DEFAULT_SHADOWMAP, LM::LT_OPAQUE, none, EngineMaterialManager::kDrawInSubmissionOrder);
    SilhouetteState(silhouette_fill_prepass, false);
    silhouette_clear_prepass = RegisterOn(LM::GROUP_DEFAULT_SHADOWMAP, LM::LT_OPAQUE, none, EngineMaterialManager::kDrawInSubmissionOrder);
    SilhouetteState(silhouette_clear_prepass, true);

    // An alias, not a registration of its own. The geometry draws read this handle, so changing it
    // switches them between the main and preview fills.
    geom_shadow_fill = geom_shadow_fill_main;
    // Height added to a quad shadow's centre so that it does not lie in the same plane as the
    // ground below it.
    qblob_yshift = 0.01f;
    // Nothing to resolve with until ShadowImage names a material.
    dynamic_shadowprepass_image = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    shadow_prepass_alloc_count = 0;
    shadow_prepass_fail_count = 0;
    mCurrentShadowIsPrepass = false;
    return MODULE_DONE;
}

int ShadowRender::DeInit() {
    // The materials go first (they name the textures); the fill material doubles as the main one.
    for (s16* material : {&dynamic_shadow_image, &blob_shadow_image, &square_shadow_image, &silhouette_fill, &silhouette_clear,
                          &silhouette_clear_edge, &geom_shadow_fill_main, &geom_shadow_fill_preview,
                          &silhouette_clear_edge_prepass, &silhouette_fill_prepass, &silhouette_clear_prepass}) {
        // The lookup leaves out handles that never got a material, such as a quad material whose
        // texture failed to register.
        if (EngineMaterialManager::MaterialGetFromId(*material) != nullptr) {
            LayerManager::UnRegister_Material(*material);
        }
        *material = -1;
    }
    geom_shadow_fill = -1;
    // The quad textures' handles were not kept: they are found by name.
    for (const char* name : {"shadow_blob", "shadow_square"}) {
        if (const EngineTexture* texture = EngineTextureManager::Hash_FindEntry(name, false)) {
            s32 handle = EngineTextureManager::HandleOf(texture);
            EngineTextureManager::UnRegister_Texture(handle);
        }
    }
    // Zero is also what this function leaves behind, so a second call does not release the texture
    // again.
    if (dynamic_shadow_tex != 0 && dynamic_shadow_tex != EngineTextureManager::INVALID_TEXTURE_HANDLE) {
        EngineTextureManager::UnRegister_Texture(dynamic_shadow_tex);
    }
    dynamic_shadow_tex = 0;
    return MODULE_DONE;
}

// Only forgets handles and counters; it releases nothing, so materials and textures that are still
// registered stay so.
void ShadowRender::ResetForTests() {
    dynamic_shadow_tex = 0;
    for (s16* material : {&dynamic_shadow_image, &dynamic_shadow_image_debug, &silhouette_fill, &silhouette_clear,
                          &silhouette_clear_edge, &silhouette_fill_prepass, &silhouette_clear_prepass,
                          &silhouette_clear_edge_prepass, &dynamic_shadowprepass_image, &blob_shadow_image,
                          &square_shadow_image, &geom_shadow_fill, &geom_shadow_fill_main, &geom_shadow_fill_preview,
                          &geom_shadow_prepass}) {
        *material = -1;
    }
    mpAllocator = nullptr;
    silhouette_region = original_region = -1;
    pprim_silhouette_clear = pprim_silhouette_clear_edge = nullptr;
    active_instance = nullptr;
    active = false;
    mCurrentShadowIsPrepass = false;
    qblob_yshift = 0.01f;
    shadow_prepass_alloc_count = shadow_prepass_fail_count = 0;
    shadow_count = 0;
    frames_begun = 0;
    for (u32& drawn : shadows_drawn) drawn = 0;
    ForgetCallsForTests();
}

// Must run each frame before the first Create: the region and both clear lists are made anew here.
void ShadowRender::BeginFrame() {
    ShadowRender& self = mSingleton;
    ++self.frames_begun;
    self.silhouette_region = RenderRegionManager::Create("shadow", 0, 0, SHADOW_XSIZE, SHADOW_YSIZE, 0, 0, 2, 0, 0, 0);
    self.shadow_count = 0;
    self.shadow_prepass_alloc_count = 0;
    self.shadow_prepass_fail_count = 0;
    // Cleared before the early return below, so a frame without a region cannot draw the lists of
    // the frame before.
    pprim_silhouette_clear = nullptr;
    pprim_silhouette_clear_edge = nullptr;
    if (self.silhouette_region == RenderRegionManager::INVALID_RENDERREGION_HANDLE) {
        return;
    }
    EngineTextureManager::Bind_Texture(self.dynamic_shadow_tex, self.silhouette_region, 0);
    RenderRegionManager::SetOrthographicProjection(self.silhouette_region, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    const RenderRegion& region = RenderRegionManager::RenderRegionList[self.silhouette_region];
    const f32 w = static_cast<f32>(region.VirtualWidth);
    const f32 h = static_cast<f32>(region.VirtualHeight);

    // Reaches one unit past the right and bottom edges so that the last column and row are covered
    // too.
    PRIM_VERTEX full[4];
    for (u32 i = 0; i < 4; ++i) {
        full[i] = ClearVertex((i & 1) != 0 ? w + 1.0f : 0.0f, (i & 2) != 0 ? h + 1.0f : 0.0f);
    }
    PRIMITIVE_BUILDER clear;
    clear.Begin(kClearFormat, 0, PBT_DYNAMIC);
    clear.AddStrip(4, full);
    pprim_silhouette_clear = clear.End();

    // Outer corners at 0 and W + 1, inner at 2 and W - 2: a band two pixels wide along every edge.
    const PRIM_VERTEX o00 = ClearVertex(0.0f, 0.0f), o10 = ClearVertex(w + 1.0f, 0.0f);
    const PRIM_VERTEX o01 = ClearVertex(0.0f, h + 1.0f), o11 = ClearVertex(w + 1.0f, h + 1.0f);
    const PRIM_VERTEX i00 = ClearVertex(2.0f, 2.0f), i10 = ClearVertex(w - 2.0f, 2.0f);
    const PRIM_VERTEX i01 = ClearVertex(2.0f, h - 2.0f), i11 = ClearVertex(w - 2.0f, h - 2.0f);
    // Close draws this band after the silhouette, so a shape that touches the edge still ends in a
    // cleared border.
    PRIMITIVE_BUILDER edge;
    edge.Begin(kClearFormat, 0, PBT_DYNAMIC);
    edge.AddQuad(o00, o10, i10, i00);  // top
    edge.AddQuad(i01, i11, o11, o01);  // bottom
    edge.AddQuad(o00, i00, i01, o01);  // left
    edge.AddQuad(i10, o10, o11, i11);  // right
    pprim_silhouette_clear_edge = edge.End();
}

// Opens a shadow; the first argument is ignored. There is one silhouette region, so a second
// Create before Close answers false, and the caller must then not draw or call Close for it.
bool ShadowRender::Create(u32, bool shadowprepass) {
    if (mIsModuleDisabled || active) {
        return false;
    }
    active = true;
    // Kept for Close, which puts it back; until then whatever is added to the active region goes
    // into the silhouette.
    original_region = RenderRegionManager::active_RenderRegion;
    RenderRegionManager::SetActiveRenderRegion(silhouette_region);
    mCurrentShadowIsPrepass = shadowprepass;
    // Added before any fill, to wipe what the previous shadow left in the shared region.
    if (pprim_silhouette_clear != nullptr) {
        Scene::Add2DPrimitive(shadowprepass ? silhouette_clear_prepass : silhouette_clear, pprim_silhouette_clear, kShadowPrimFlags);
    }
    return true;
}

// Ends the shadow opened by Create. Without an open one it does nothing, so shadow_count grows
// only for shadows that were really opened.
void ShadowRender::Close() {
    if (mIsModuleDisabled || !active) {
        return;
    }
    if (pprim_silhouette_clear_edge != nullptr) {
        Scene::Add2DPrimitive(mCurrentShadowIsPrepass ? silhouette_clear_edge_prepass : silhouette_clear_edge,
                              pprim_silhouette_clear_edge, kShadowPrimFlags);
    }
    // Copies the finished silhouette out before the next shadow reuses the region. The material is
    // the one ShadowImage stored, so ShadowImage has to be called for this shadow before Close.
    if (mCurrentShadowIsPrepass) {
        Scene::AddTextureResolvePrimitive(dynamic_shadowprepass_image);
    }
    RenderRegionManager::SetActiveRenderRegion(original_region);
    active = false;
    ++shadow_count;
}

// [SECTION] Silhouette and geometry shadows

cMatrix ShadowRender::SilhouettePixelMatrix() {
    // With no region in range, the fixed shadow size stands in, so the matrix can be built before
    // the first BeginFrame.
    const RenderRegion* region = mSingleton.silhouette_region >= 0 && mSingleton.silhouette_region < static_cast<s32>(RenderRegionManager::kMaxRegions)
                                     ? &RenderRegionManager::RenderRegionList[mSingleton.silhouette_region]
                                     : nullptr;
    const f32 w = region != nullptr ? static_cast<f32>(region->Width) : static_cast<f32>(SHADOW_XSIZE);
    const f32 h = region != nullptr ? static_cast<f32>(region->Height) : static_cast<f32>(SHADOW_YSIZE);
    // Takes the unit square of a shadow projection to pixels around the region's centre: with a
    // width of 128, x = 0.25 becomes 32 - 64 = -32. Vectors are rows, so the last row is the
    // translation.
    return cMatrix(cVector(w, 0, 0, 0), cVector(0, h, 0, 0), cVector(0, 0, 1, 0), cVector(-w / 2, -h / 2, g_ShadowMapBias, 1));
}

// Slides each point along the light L to one common height. With bias b, (x, y, z) goes to (x - (y
// + b)L.x, bL.y, z - (y + b)L.z): for L = (0.5, 1, 0) and b = 0.4, the point (0, 2, 0) lands at
// (-1.2, 0.4, 0).
cMatrix ShadowRender::GeometryProjection(const cVector& L) {
    return cMatrix(cVector(1, 0, 0, 0), cVector(-L.x, 0, -L.z, 0), cVector(0, 0, 1, 0),
                   cVector(-geometry_zbias * L.x, geometry_zbias * L.y, -geometry_zbias * L.z, 1));
}

// Fits a projection to the box and draws the model's silhouette with it, between Create and Close.
// shadowRender receives the projection without the pixel step, since SilhouettePixelMatrix serves
// only drawing into the region; it is left untouched when nothing is drawn.
void ShadowRender::RenderStaticShadow(const sRenderView& view, const cVector& light, cModelRender* model, const cMatrix& obj_to_world,
                                      const cBound& box, const cVector*, cMatrix& shadowRender) {
    if (mIsModuleDisabled || !Drawable(model)) {
        return;
    }
    cMatrix projection;
    u32 axis = 0;
    // Mask 7 lets the fit choose among all three box axes.
    FindBoxShadow(&view, light, box, obj_to_world, 7, projection, axis);
    // Products apply left to right: object to world, world to unit square, then unit square to
    // pixels.
    const cMatrix toPixels = projection * SilhouettePixelMatrix();
    const cMatrix matrix = obj_to_world * toPixels;
    model->RenderSilhouette(matrix, obj_to_world, mCurrentShadowIsPrepass ? silhouette_fill_prepass : silhouette_fill, 0x80808080u, 0,
                            kShadowPrimFlags);
    shadowRender = projection;
}

// Draws straight into the active region with the geometry fill, so it needs neither Create nor
// Close. The flattening is done in world space, before the view matrix.
void ShadowRender::RenderProjectedGeometryShadow(const sRenderView& view, const cVector& light, cModelRender* model,
                                                 const cMatrix& obj_to_world, const cBound&, const cVector*, u32 shadow_colour) {
    if (mIsModuleDisabled || !Drawable(model)) {
        return;
    }
    const cMatrix flattened = obj_to_world * GeometryProjection(light);
    const cMatrix product = flattened * view.mRenderMat;
    model->RenderSilhouette(product, flattened, geom_shadow_fill, shadow_colour, 0, kGeometryPrimFlags);
}

namespace {

// The shadow entries of a palette: the second half, after its skinning entries.
cMatrix* ShadowEntries(const Scene::BonePalettes& palettes) {
    // A palette of 40 bones has its shadow entries from index 40 on; without a palette the result
    // is null.
    return palettes.mBonePaletteRef != nullptr ? palettes.mBonePaletteRef + palettes.mPaletteSize : nullptr;
}

}  // namespace

// Silhouette of an animated model. Nothing is fitted here: shadowRender must already be a
// projection to the unit square, as FindBoxShadow makes, and the pixel step is added to it.
void ShadowRender::RenderObjectShadow(const sRenderView& view, cModelRender* model, const cMatrix& obj_to_world, const cBound& clipBounds,
                                      const cMatrix* aRigidStack, const Scene::BonePalettes& aSkinnedPalettes, const float* aWeights,
                                      u32 aLod, const cMatrix& shadowRender, u32 rigidAnimationFlag) {
    if (mIsModuleDisabled || !Drawable(model)) {
        return;
    }
    const cMatrix matrix = shadowRender * SilhouettePixelMatrix();
    const s16 material = mCurrentShadowIsPrepass ? silhouette_fill_prepass : silhouette_fill;
    // Zero means a skinned model, drawn from the palette and weights; any other value means rigid
    // parts, drawn from the matrix stack.
    if (rigidAnimationFlag == 0) {
        model->RenderSilhouetteSkin(matrix, obj_to_world, material, aLod, ShadowEntries(aSkinnedPalettes), aWeights, &clipBounds, 0);
    } else {
        model->RenderSilhouetteRigidAnimation(matrix, &view.mCam, material, aRigidStack, 0);
    }
}

// The animated counterpart of RenderProjectedGeometryShadow. The unnamed number before the flag is
// ignored.
void ShadowRender::RenderProjectedSkinnedGeometryShadow(const sRenderView& view, const cVector& light, cModelRender* model,
                                                        const cMatrix& obj_to_world, const cBound& clipBounds, const cMatrix* aRigidStack,
                                                        const Scene::BonePalettes& aSkinnedPalettes, const float* aWeights, u32 aLod,
                                                        u32, u32 rigidAnimationFlag) {
    if (mIsModuleDisabled || !Drawable(model)) {
        return;
    }
    const cMatrix flattened = obj_to_world * GeometryProjection(light);
    const cMatrix product = flattened * view.mRenderMat;
    if (rigidAnimationFlag == 0) {
        model->RenderSilhouetteSkin(product, flattened, geom_shadow_fill, aLod, ShadowEntries(aSkinnedPalettes), aWeights, &clipBounds,
                                    0);
    } else {
        model->RenderSilhouetteRigidAnimation(product, &view.mCam, geom_shadow_fill, aRigidStack, 0);
    }
}

// Takes one byte a texel from the frame's temporary memory for a prepass shadow's own picture. The
// fail counter also rises when the prepass is switched off or the module is disabled, not just
// when memory runs out.
u8* ShadowRender::TakePrepassMemory() {
    u8* memory = g_EnableShadowPrepass && !mIsModuleDisabled ? Scene::TempAlloc(SHADOW_XSIZE * SHADOW_YSIZE) : nullptr;
    if (memory == nullptr) {
        ++shadow_prepass_fail_count;
        return nullptr;
    }
    ++shadow_prepass_alloc_count;
    return memory;
}

// Chooses the material that will show the shadow. With null memory it is the shared texture's
// material; otherwise the caller's own texture is bound to the region, and the resolve material is
// stored for Close.
s16 ShadowRender::ShadowImage(u8* prepassMemory, s32 prepassTexture, s16 prepassMaterial, s16 resolveMaterial) {
    if (prepassMemory == nullptr) {
        return dynamic_shadow_image;
    }
    EngineTextureManager::Bind_Texture(prepassTexture, silhouette_region, 0);
    // Fresh memory holds no silhouette yet: the region is copied into it this frame, the first one too.
    if (EngineTexture* texture = EngineTextureManager::TextureGetFromId(prepassTexture)) {
        // Written after the bind call, so these values are the ones the entry is left with.
        texture->memory_address = prepassMemory;
        texture->bind_state = 1;
    }
    dynamic_shadowprepass_image = resolveMaterial;
    return prepassMaterial;
}

// [SECTION] Quad shadows

void ShadowRender::RenderQShadow(const sRenderView& view, const cMatrix& matrix, const cVector& size, s16 shadow_image, u32 shadow_colour) {
    if (mIsModuleDisabled) {
        return;
    }
    const cVector axes[3] = {matrix.GetAxisX(), matrix.GetAxisY(), matrix.GetAxisZ()};
    const float s[3] = {size.x, size.y, size.z};
    cVector centre = matrix.GetAxisW();
    centre.y += qblob_yshift;
    // The face across the axis that points up most, weighted by its area; ties keep the earlier.
    u32 b = 1;
    float best = 0.0f;
    for (u32 i = 0; i < 3; ++i) {
        // For an upright box of 2 by 1 by 4, only the y axis has a vertical part, and its face
        // scores 1 * 4 * 2 = 8.
        const float value = std::fabs(axes[i].y) * s[(i + 1) % 3] * s[(i + 2) % 3];
        if (value > best) {
            best = value;
            b = i;
        }
    }
    // Half edges of the chosen face, then laid level by dropping their height, so the quad is
    // horizontal however the box is tilted.
    cVector a = axes[(b + 1) % 3] * (s[(b + 1) % 3] / 2.0f);
    cVector c = axes[(b + 2) % 3] * (s[(b + 2) % 3] / 2.0f);
    a.y = 0.0f;
    c.y = 0.0f;
    const float la = a.Length();
    const float lc = c.Length();
    // Flattening can leave the half edges at a slant. The longer keeps its direction, and the
    // shorter is rebuilt at a right angle with its own length: a = (3, 0, 0) and c = (1, 0, 2)
    // turn c into about (0, 0, 2.24).
    if (la > lc) {
        const cVector n = a / la;
        // Equal lengths come here too; the test avoids dividing when both are zero.
        c = cVector(-n.z * lc, 0.0f, n.x * lc);
    } else if (lc > 0.0f) {
        const cVector n = c / lc;
        a = cVector(-n.z * la, 0.0f, n.x * la);
    }
    PRIM_VERTEX strip[4] = {};
    for (u32 i = 0; i < 4; ++i) {
        // Bit 0 of i picks the side along a and bit 1 the side along c. The texture coordinates
        // use the same bits, so the image covers the quad exactly once.
        const cVector p = centre + ((i & 1) != 0 ? a : -a) + ((i & 2) != 0 ? c : -c);
        strip[i].pos.xyz32[0] = p.x;
        strip[i].pos.xyz32[1] = p.y;
        strip[i].pos.xyz32[2] = p.z;
        strip[i].Set_UV_16(static_cast<s16>((i & 1) != 0 ? 0x1000 : 0), static_cast<s16>((i & 2) != 0 ? 0x1000 : 0), 0);
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(kQuadFormat, 0, PBT_DYNAMIC);
    builder.AddStrip(4, strip);
    const u32* list = builder.End();
    if (list == nullptr) {
        return;
    }
    Scene::PrimitiveParameters params;
    // The corners are already in world space, so the view's matrix is the only one needed.
    params.matref1 = view.mRenderMatRef;
    params.flags = kQuadPrimFlags;
    params.prim = list;
    params.rgba = shadow_colour;
    Scene::AddPrimitive(shadow_image, params);
}

// Moves the box centre along the light with GeometryProjection and draws a quad there. Only the
// position is kept: the axes are the world's, so the quad measures size.x by size.z.
void ShadowRender::RenderQProjectedShadow(const sRenderView& view, const cVector& position, const cVector& light, const cVector& size,
                                          s16 shadow_image, u32 shadow_colour) {
    if (mIsModuleDisabled) {
        return;
    }
    cMatrix placed = Identity();
    placed.SetTrans(GeometryProjection(light).Apply(cVector(position.x, position.y, position.z, 1.0f)));
    // The box's own lift is already in the projection.
    const float lift = qblob_yshift;
    // RenderQShadow reads the lift from this member, so it is zeroed for one call and must be
    // restored for later quads.
    qblob_yshift = 0.0f;
    RenderQShadow(view, placed, size, shadow_image, shadow_colour);
    qblob_yshift = lift;
}

// [SECTION] Shadow plane search

void ShadowRender::FindSideScale(const cVector* L, u32 a, u32 s, u32 o, u32 lit_face, float& scale, u32& corner) {
    // Direction across the edge s as seen along the light. Parallel box edges stay parallel in
    // that view, so the four corners without the s bit are enough. The distances are not
    // normalised, because only their ratios are used.
    const cVector edge = L[s] - L[0];
    const float mx = -edge.y;
    const float my = edge.x;
    const float k = -(mx * L[0].x + my * L[0].y);
    u32 idx[4];
    float dist[4];
    for (u32 j = 0; j < 4; ++j) {
        // Bit 0 of j moves along o and bit 1 along a, so j ^ 1 is the neighbour on the same face.
        idx[j] = ((j & 1) != 0 ? o : 0u) | ((j & 2) != 0 ? a : 0u);
        dist[j] = mx * L[idx[j]].x + my * L[idx[j]].y + k;
    }
    // Finds the larger corner of each face, then the overall largest and smallest; first ^ 1 and
    // second ^ 1 are the smaller ones.
    const u32 first = dist[0] > dist[1] ? 0u : 1u;
    const u32 second = dist[2] > dist[3] ? 2u : 3u;
    const u32 jmax = dist[first] > dist[second] ? first : second;
    const u32 jmin = dist[first ^ 1u] < dist[second ^ 1u] ? (first ^ 1u) : (second ^ 1u);
    // The width of one face. The scale stretches it over the whole box: distances 0, 2 on one face
    // and 1, 3 on the other give a width of 2 and a scale of 1 + (3 - 2) / 2 = 1.5. A face seen
    // edge on has width 0 and gets scale 0, which FitFace turns into no area.
    const float range = dist[jmin ^ 1u] - dist[jmin];
    scale = range != 0.0f ? 1.0f + (dist[jmax] - dist[jmin ^ 1u]) / range : 0.0f;
    // The quad has to start from the lit face: when the smallest corner is on the other one, the
    // largest is used.
    const u32 chosen = ((idx[jmin] ^ lit_face) & a) != 0 ? jmax : jmin;
    corner = idx[chosen] | s;
}

// a is an axis bit (1, 2 or 4), not an index. Returns the shadow's area, or zero when this face
// cannot carry it.
float ShadowRender::FindShadowPlane(const cVector* L, u32 a, u32 lit_face, const cVector* P, cVector* quad) {
    return FitFace(L, a, lit_face, P, quad);
}

// Picks the lit box face with the smallest shadow and gives its world frame: x and z along the
// edges, y out towards the light, the origin at a corner. light points towards the light. On
// false, none of the outputs is written.
bool ShadowRender::FindShadowFace(const cVector& light, const cBound& box, const cMatrix& obj_to_world, u32 axis_mask, cMatrix& face,
                                  cVector& size, u32& axis) {
    const cVector d = -light;
    const cVector centre = box.center();
    // Between vectors, * is the cross product and % the dot product.
    cVector right = Normalised(cVector(0, 1, 0) * d);
    cVector up = Normalised(d * right);
    // A vertical light makes the cross product zero. Usable axes have a squared length near 1, so
    // 0.5 separates the cases and fixed horizontal axes take over.
    if (right.SquaredLength() < 0.5f || up.SquaredLength() < 0.5f) {
        right = cVector(1, 0, 0);
        up = cVector(0, 0, 1);
    }
    const cVector c = obj_to_world.Apply(cVector(centre.x, centre.y, centre.z, 1.0f));
    // Puts the box centre at the origin, with z growing in the direction the light travels.
    const cMatrix worldToLight(cVector(right.x, up.x, d.x, 0), cVector(right.y, up.y, d.y, 0), cVector(right.z, up.z, d.z, 0),
                               cVector(-(right % c), -(up % c), -(d % c), 1));
    const cMatrix objToLight = obj_to_world * worldToLight;
    cVector C[8];
    cVector L[8];
    for (u32 k = 0; k < 8; ++k) {
        C[k] = Corner(box, k);
        L[k] = objToLight.Apply(C[k]);
    }
    u32 lit_mask = 0;
    u32 lit_face = 0;
    // Even f is the low side of an axis and odd f the high side. With the light straight above an
    // upright box only f = 3 is lit, so lit_mask and lit_face both become 2.
    for (u32 f = 0; f < 6; ++f) {
        const u32 bit = 1u << (f / 2);
        cVector normal(0, 0, 0);
        (&normal.x)[f / 2] = (f % 2) == 0 ? -1.0f : 1.0f;
        const cVector turned = Normalised(objToLight.ApplyAxes(normal));
        // The small margin leaves out faces that the light only grazes, whose projection would
        // stretch without limit.
        if (turned.z < -0.001f) {
            if ((lit_mask & bit) != 0) {
                // Both sides of an axis cannot truly face the light, so that axis is dropped.
                lit_mask &= ~bit;
            } else {
                lit_mask |= bit;
                if ((f % 2) != 0) lit_face |= bit;
            }
        }
    }
    lit_mask &= axis_mask;
    float bestArea = 0.0f;
    s32 best = -1;
    cVector quads[3][4];
    for (u32 a = 0; a < 3; ++a) {
        const u32 bit = 1u << a;
        if ((lit_mask & bit) == 0) continue;
        const float area = FindShadowPlane(L, bit, lit_face, C, quads[a]);
        // The smallest shadow wins, so the fitted square has the least empty space; on a tie the
        // lower axis stays.
        if (area != 0.0f && (best < 0 || area < bestArea)) {
            best = static_cast<s32>(a);
            bestArea = area;
        }
    }
    if (best < 0) {
        return false;
    }
    axis = static_cast<u32>(best);
    const cVector* Q = quads[best];
    cVector ex = obj_to_world.ApplyAxes(Q[1] - Q[0]);
    const cVector ez = obj_to_world.ApplyAxes(Q[2] - Q[0]);
    cVector n = ez * ex;
    cVector origin = Q[0];
    // The frame's y axis must point towards the light. Turning the normal and ex together keeps
    // the frame's handedness, and starting from Q[1] makes the reversed edge cover the same quad.
    if ((n % light) < 0.0f) {
        n = -n;
        ex = -ex;
        origin = Q[1];
    }
    const float lx = ex.Length();
    const float lz = ez.Length();
    // The axes are stored at unit length and the real lengths go to size. Neither is zero, because
    // a face without area was never chosen.
    face = cMatrix(ex / lx, n / n.Length(), ez / lz, obj_to_world.Apply(cVector(origin.x, origin.y, origin.z, 1.0f)));
    size = cVector(lx, g_ShadowReach, lz, 0.0f);
    return true;
}

// Builds the matrix from world space to the shadow's unit square, with depth in z. The view is not
// used, and shadow_axis is an index from 0 to 2, unlike the axis bits inside the fit.
bool ShadowRender::FindBoxShadow(const sRenderView*, const cVector& light, const cBound& box, const cMatrix& obj_to_world, u32 axis_mask,
                                 cMatrix& shadow_proj, u32& shadow_axis) {
    if (mSingleton.mIsModuleDisabled) {
        return false;
    }
    cMatrix xform;
    cVector size;
    u32 axis = 0;
    if (!FindShadowFace(light, box, obj_to_world, axis_mask, xform, size, axis)) {
        // Without a usable face the outputs still get defined values: axis 0 and an identity
        // projection.
        shadow_axis = 0;
        shadow_proj = Identity();
        return false;
    }
    shadow_axis = axis;
    const cVector d = -light;
    const cMatrix inverse = xform.Invert4x3();
    const cVector l = inverse.ApplyAxes(d);
    // Slides points along the light onto the face and turns depth positive behind it. For l = (1,
    // -2, 0), the point (0, -4, 0) lands at x = -2 with depth 4, which a reach of 50 scales to
    // 0.08.
    const cMatrix shear(cVector(1, 0, 0, 0), cVector(-l.x / l.y, -1, -l.z / l.y, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1));
    const cMatrix scale(cVector(1 / size.x, 0, 0, 0), cVector(0, 1 / g_ShadowReach, 0, 0), cVector(0, 0, 1 / size.z, 0),
                        cVector(0, 0, 0, 1));
    // Exchanges y and z, so the face's two edges become the image coordinates and the depth ends
    // in z.
    const cMatrix swap(cVector(1, 0, 0, 0), cVector(0, 0, 1, 0), cVector(0, 1, 0, 0), cVector(0, 0, 0, 1));
    shadow_proj = inverse * shear * scale * swap;  // the offset translation is (0, 0, 0)
    return true;
}

// Like FindBoxShadow, but with the face's origin and size given by the caller instead of fitted.
// The instance axes must be perpendicular, or the inverse built here is not one.
void ShadowRender::CalcShadowProj(const cMatrix& inst_mat, const cVector& shadow_origin, const cVector& shadow_size,
                                  const cVector& shadow_dir, cMatrix& shadow_proj) {
    // The inverse of perpendicular axes of any length: the transposed axes, each column scaled by 1 / length².
    const cVector* axes[3] = {&inst_mat.xa, &inst_mat.ya, &inst_mat.za};
    float s2[3];
    for (u32 i = 0; i < 3; ++i) {
        const float l2 = axes[i]->x * axes[i]->x + axes[i]->y * axes[i]->y + axes[i]->z * axes[i]->z;
        // An axis of length 2 gives 0.25, so a point 2 units along it gets 2 * 2 * 0.25 = 1. An
        // axis without length maps everything to 0.
        s2[i] = l2 > 0.0f ? 1.0f / l2 : 0.0f;
    }
    const cVector& p = inst_mat.wa;
    const cMatrix inverse(cVector(axes[0]->x * s2[0], axes[1]->x * s2[1], axes[2]->x * s2[2], 0.0f),
                          cVector(axes[0]->y * s2[0], axes[1]->y * s2[1], axes[2]->y * s2[2], 0.0f),
                          cVector(axes[0]->z * s2[0], axes[1]->z * s2[1], axes[2]->z * s2[2], 0.0f),
                          cVector(-(p % *axes[0]) * s2[0], -(p % *axes[1]) * s2[1], -(p % *axes[2]) * s2[2], 1.0f));
    shadow_proj = FaceProjection(inverse, shadow_origin, shadow_size, shadow_dir);
}

cMatrix ShadowRender::FaceProjection(const cMatrix& inverse, const cVector& origin, const cVector& size, const cVector& dir) {
    const cVector toLight = inverse.ApplyAxes(dir);
    cMatrix translate = Identity();
    // The origin is added to the local position: origin 5 and size 10 take local x from -5..5 to
    // 0..1.
    translate.wa = cVector(origin.x, origin.y, origin.z, 1.0f);
    cMatrix shear = Identity();
    // Only ratios of the direction are used, so it may point to or from the light. A direction
    // lying in the face has no crossing point with it, and the shear stays out.
    if (toLight.y != 0.0f) {
        shear.ya = cVector(-toLight.x / toLight.y, -1.0f, -toLight.z / toLight.y, 0.0f);
    }
    cMatrix scale = Identity();
    // A zero size flattens that axis to 0 instead of dividing by zero.
    scale.xa.x = size.x != 0.0f ? 1.0f / size.x : 0.0f;
    scale.ya.y = size.y != 0.0f ? 1.0f / size.y : 0.0f;
    scale.za.z = size.z != 0.0f ? 1.0f / size.z : 0.0f;
    const cMatrix swap(cVector(1, 0, 0, 0), cVector(0, 0, 1, 0), cVector(0, 1, 0, 0), cVector(0, 0, 0, 1));
    // The order matters: the shear has to act in the face's own space, before the sizes scale its
    // axes differently.
    return inverse * translate * shear * scale * swap;
}
