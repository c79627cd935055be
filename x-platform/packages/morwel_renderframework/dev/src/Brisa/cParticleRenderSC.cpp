/*
 * Turns particle batches into scene primitives for the view in mpView and keeps the materials,
 * textures and effect lights they need. DistortUpdate must come before a view's distorting
 * batches, because it binds the distortion texture and rearms the pixel-format switches.
 * RenderGroupBegin then saves the camera and resets the ribbon state, and Render picks the view
 * for the batch's cell and dispatches on the particle shape. The camera matrices, the ribbon state
 * and mpView are shared between these calls, so Render puts back the view and matrices it swaps.
 */
#include "Brisa/cParticleRenderSC.h"
#include "ScreenPass.h"

#include <cmath>
#include <cstring>

#include "BrisaFX.h"
#include "BrisaRecords.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "ParticleLocator.h"
#include "ParticleSystem.h"
#include "Visibility/Visibility.h"
#include "cCamera.h"
#include "cLights.h"
#include "cRenderFrameWork.h"

cParticleRenderSC gParticleRenderSC;

namespace ParticleRenderSC {

u32 BlendModeToAlphaMode(u32 blendMode) { return blendMode <= 25 ? blendMode + 1 : 0; }
u32 AlphaTestModeToMethod(u32 alphaTestMode) { return alphaTestMode <= 7 ? alphaTestMode : 0; }
// Particle GEQUAL (2) becomes the shader core's 2 as well: the GPU matrix negates depth, so the numbers
// carry over unchanged.
u32 ZTestModeToMethod(u32 zTestMode) { return zTestMode <= 5 ? zTestMode : 0; }

// Reverses the byte order and doubles alpha, capped at 255: 0x80402010 becomes 0x102040FF, as 2 x
// 128 = 256 is cut to 255.
u32 VertexColour(u32 rgba) {
    const u32 r = rgba & 0xFF;
    const u32 g = (rgba >> 8) & 0xFF;
    const u32 b = (rgba >> 16) & 0xFF;
    const u32 a2 = 2 * (rgba >> 24);
    return r << 24 | g << 16 | b << 8 | (a2 > 255 ? 255 : a2);
}

}  // namespace ParticleRenderSC

namespace {

constexpr const char* kFxGroup = LayerManager::GROUP_DEFAULT_FX;
constexpr u32 kUnsortedFlag = 1;

// The owner's address is cut to 32 bits, so on a 64-bit build it is only a key and must not be
// cast back to a pointer.
s16 FxMaterial(s32 texture, s16 offset, const void* owner, u32 flags, LayerManager::LayerType type, const char* group = kFxGroup) {
    return LayerManager::_Register_Material(texture, group, offset, static_cast<u32>(reinterpret_cast<uintptr_t>(owner)), flags,
                                            type, nullptr);
}

// Depth test and depth write are both off, so the quads neither depend on the depth buffer nor
// change it. The frame mask is the complement of the alpha clear's in Init: this material changes
// colour and leaves the frame's alpha alone.
void SetDistortStates(s16 handle, u32 alphaMode) {
    EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(handle);
    if (m == nullptr) {
        return;
    }
    m->rstate.set_zdepthtest_enable(0);
    m->rstate.set_alpha_mode(alphaMode);
    m->rstate.set_zdepthtest_method(1);
    m->rstate.set_zwrite_enable(0);
    m->rstate.set_frame_mask(0xFF000000u);
    m->texture_list[0].set_not_wrapping_u(1);
    m->texture_list[0].set_not_wrapping_v(1);
}

}  // namespace

// [SECTION] Set-up

void cParticleRenderSC::Init() {
    // Precondition: not already initialised. The handles below are overwritten without being
    // released, so a second Init needs a DeInit in between.
    mpView = nullptr;
    mAlphaClearMaterial = FxMaterial(EngineTextureManager::NOTEXTURE_HANDLE, 50, this, kUnsortedFlag, LayerManager::LT_TRANSPARENT);
    mDistortTexture = EngineTextureManager::Register_TextureUnBound("Brisa_DistortTexture", 1);
    mDistortMaterial = FxMaterial(mDistortTexture, 64, this, kUnsortedFlag, LayerManager::LT_TRANSPARENT);
    mDistortDebugTexture = EngineTextureManager::Register_TextureUnBound("Brisa_DistortDebugTexture", 1);
    mDistortDebugMaterial = FxMaterial(mDistortDebugTexture, 64, this, kUnsortedFlag, LayerManager::LT_TRANSPARENT);
    SetDistortStates(mDistortMaterial, 2);
    SetDistortStates(mDistortDebugMaterial, 1);
    if (EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(mAlphaClearMaterial)) {
        m->rstate.set_zdepthtest_enable(0);
        m->rstate.set_alpha_mode(4);
        m->rstate.set_zdepthtest_method(1);
        m->rstate.set_zwrite_enable(0);
        // Set mask bits are protected: colour stays as it is and only the frame's alpha is
        // written.
        m->rstate.set_frame_mask(0x00FFFFFFu);
        // The clear quad takes its value from the vertex colour alone, so texturing is switched
        // off for each pass as well as for the material.
        for (u32 pass = 0; pass < EngineMaterial::kPasses; ++pass) {
            m->texture_list[pass].set_texture_mode(0);
        }
        m->texture_list[0].set_not_wrapping_u(1);
        m->texture_list[0].set_not_wrapping_v(1);
        m->rstate.set_texturing_enabled(0);
    }
    // Shares offset 50 with the alpha clear, while the switch back sits at 65, just after the
    // distortion pass at 64. These offsets bracket the distortion work, so they have to move
    // together.
    mPSMSwapToRGBA = FxMaterial(EngineTextureManager::PSMCHANGE_TEXTURE_HANDLE, 50, this, kUnsortedFlag, LayerManager::LT_TRANSPARENT);
    mPSMSwapToRGB = FxMaterial(EngineTextureManager::PSMCHANGE_TEXTURE_HANDLE, 65, this, kUnsortedFlag, LayerManager::LT_TRANSPARENT);
    mbDistortionReady = false;
    mInit = true;
}

// A handle that finds no material, such as one Init never filled, is skipped. The handle goes by
// reference, so callers keeping it in a wider field must write it back.
void cParticleRenderSC::ReleaseMaterial(s16& handle) {
    if (EngineMaterialManager::MaterialGetFromId(handle) != nullptr) {
        LayerManager::UnRegister_Material(handle);
    }
}

void cParticleRenderSC::DeInit() {
    // Makes a repeated call, or one before Init, do nothing.
    if (!mInit) {
        return;
    }
    ReleaseMaterial(mAlphaClearMaterial);
    ReleaseMaterial(mDistortMaterial);
    ReleaseMaterial(mDistortDebugMaterial);
    EngineTextureManager::UnRegister_Texture(mDistortTexture);
    EngineTextureManager::UnRegister_Texture(mDistortDebugTexture);
    ReleaseMaterial(mPSMSwapToRGBA);
    ReleaseMaterial(mPSMSwapToRGB);
    mInit = false;
}

void cParticleRenderSC::TextureRegister(cParticleMaterial* material, char* textureName) {
    if (material == nullptr) {
        return;
    }
    s16 offset = static_cast<s16>(material->mLayer);
    u32 alphaMode = ParticleRenderSC::BlendModeToAlphaMode(material->mBlendMode);
    const char* group = kFxGroup;
    if ((material->mFlags & PARTICLE_MAT_FLAG_DISTORTION) != 0) {
        // Distortion wins over a named layer group: the material stays in the default group, where
        // 51 falls between the alpha clear at 50 and the distortion pass at 64. A group name that
        // is not known also falls back to the default group.
        offset = 51;
        alphaMode = 4;
    } else if ((material->mFlags & PARTICLE_MAT_FLAG_LAYERGROUP) != 0 && material->mpLayerGroupName != nullptr &&
               LayerManager::GetGroupIndex(material->mpLayerGroupName) >= 0) {
        group = material->mpLayerGroupName;
    }
    const s32 texture = EngineTextureManager::Register_Texture(textureName, 0xC0000);
    s16 handle = FxMaterial(texture, offset, material, 0, LayerManager::LT_PRIORITY, group);
    EngineMaterialManager::SetTest(handle, (material->mFlags & PARTICLE_MAT_ALPHA_TEST_ENABLE) != 0 ? 1 : 0,
                                   static_cast<s8>(ParticleRenderSC::AlphaTestModeToMethod(material->mAlphaTestMode)),
                                   static_cast<s8>(material->mAlphaTestValue), 0, 0, 0,
                                   (material->mFlags & PARTICLE_MAT_Z_TEST_ENABLE) != 0 ? 1 : 0,
                                   static_cast<s8>(ParticleRenderSC::ZTestModeToMethod(material->mZTestMode)));
    if (EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(handle)) {
        m->rstate.set_zwrite_enable((material->mFlags & PARTICLE_MAT_Z_WRITE_ENABLE) != 0 ? 1 : 0);
        m->rstate.set_alpha_mode(alphaMode);
        // BlendModeToAlphaMode gives at most 26 and distortion uses 4, so the fallback to entry 0
        // matters only if that mapping grows.
        m->rstate.set_frame_mask(alphamode_framemask_default[alphaMode < 29 ? alphaMode : 0]);
        // A ribbon stretch other than 1 forces wrapping in U even without the flag, because a
        // clamped texture cannot repeat along the ribbon.
        const bool wrapU = (material->mFlags & PARTICLE_MAT_FLAG_WRAP_U) != 0 || material->mRibbonStretch != 1.0f;
        const bool wrapV = (material->mFlags & PARTICLE_MAT_FLAG_WRAP_V) != 0;
        m->texture_list[0].set_not_wrapping_u(wrapU ? 0 : 1);
        m->texture_list[0].set_not_wrapping_v(wrapV ? 0 : 1);
        // Reduction comes last, when the states are complete, and the handle it returns replaces
        // the registered one. Storing the earlier handle would bypass the reduction.
        handle = EngineMaterialManager::Reduce_Material(handle);
    }
    // Widened through s32 so that the sign survives: -1 is stored as 0xFFFFFFFF, and the s16 cast
    // in TextureUnRegister turns it back into -1.
    material->mMaterialHandle = static_cast<u32>(static_cast<s32>(handle));
    material->mTextureHandle = texture;
}

void cParticleRenderSC::TextureUnRegister(cParticleMaterial* material) {
    if (material == nullptr) {
        return;
    }
    // The field is 32 bits wide but ReleaseMaterial takes an s16 by reference, hence the narrowed
    // local that is written back afterwards.
    s16 handle = static_cast<s16>(material->mMaterialHandle);
    ReleaseMaterial(handle);
    material->mMaterialHandle = static_cast<u32>(static_cast<s32>(handle));
    s32 texture = material->mTextureHandle;
    EngineTextureManager::UnRegister_Texture(texture);
    material->mTextureHandle = texture;
}

void cParticleRenderSC::MeshRegister(cParticleMaterial* material, char* meshName, u32 index) {
    // The index is checked here, so the installed link receives only 0 to kMeshes - 1. With no
    // link the request is dropped silently.
    if (msMeshLink != nullptr && material != nullptr && meshName != nullptr && index < cParticleMaterial::kMeshes) {
        msMeshLink->Register(material, meshName, index);
    }
}

void cParticleRenderSC::MeshUnRegister(cParticleMaterial* material, u32 index) {
    if (msMeshLink != nullptr && material != nullptr && index < cParticleMaterial::kMeshes) {
        msMeshLink->UnRegister(material, index);
    }
}

// [SECTION] Per frame and per batch

void cParticleRenderSC::DistortUpdate() {
    // Without a valid active region the previous texture binding, scales and mbDistortionReady all
    // stay as they were.
    const s32 active = RenderRegionManager::active_RenderRegion;
    if (active < 0 || active >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return;
    }
    const RenderRegion& r = RenderRegionManager::RenderRegionList[active];
    const S_RECT rect{0, 0, static_cast<s16>(r.Width), static_cast<s16>(r.Height)};
    // The texture gets half the region's size while the rectangle spans all of it: a 640 x 448
    // region gives a 320 x 224 texture.
    EngineTextureManager::Bind_Texture(mDistortTexture, active, static_cast<u16>(r.Width / 2), static_cast<u16>(r.Height / 2), 6,
                                       &rect, 0);
    const float vw = static_cast<float>(r.VirtualWidth);
    const float vh = static_cast<float>(r.VirtualHeight);
    // Texture units per virtual pixel, with 4096 as the full width. For a virtual width of 640 the
    // scale is 6.4, so x = 320 maps to 2048, the middle. A zero size gives scale 0 instead of a
    // division by zero.
    mDistortScaleU = vw != 0.0f ? 4096.0f / vw : 0.0f;
    mDistortScaleV = vh != 0.0f ? 4096.0f / vh : 0.0f;
    PRIM_VERTEX v[4] = {};
    // The quad covers the whole virtual screen with colour 0. Through the material's frame mask
    // this zeroes the alpha and leaves the picture intact.
    const float pos[4][2] = {{0, 0}, {0, vh}, {vw, vh}, {vw, 0}};
    const s16 uv[4][2] = {{0, 0}, {0, 4096}, {4096, 4096}, {4096, 0}};
    for (int i = 0; i < 4; ++i) {
        v[i].pos.xyz32[0] = pos[i][0];
        v[i].pos.xyz32[1] = pos[i][1];
        v[i].pos.xyz32[2] = -1.0f;
        v[i].Set_UV_16(uv[i][0], uv[i][1], 0);
        v[i].colour.rgba32 = 0;
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(0x1A, 0, PBT_DYNAMIC);
    builder.AddQuad(v);
    if (u32* list = builder.End()) {
        Scene::Add2DPrimitive(mAlphaClearMaterial, list, Morwel::RFW::kScreenQuadFlags);
    }
    // Makes the next distorting batch in Render submit the pixel-format switches again, once per
    // DistortUpdate however many batches follow.
    mbDistortionReady = false;
}

void cParticleRenderSC::SaveCamera(const sRenderView* view) {
    mBackMat.BuildIdentity();
    mViewMat.BuildIdentity();
    // Without a view both matrices stay identity.
    if (view == nullptr) {
        return;
    }
    const cMatrix& v = view->mCam.mView;
    cMatrix t = v;
    // Transposes the 3x3 part, which inverts it as long as the view matrix holds a pure rotation:
    // v.xa.y ends up in t.ya.x. mBackMat still carries the view matrix's own wa row; only mViewMat
    // gets the camera position there.
    t.xa = cVector(v.xa.x, v.ya.x, v.za.x, v.xa.w);
    t.ya = cVector(v.xa.y, v.ya.y, v.za.y, v.ya.w);
    t.za = cVector(v.xa.z, v.ya.z, v.za.z, v.za.w);
    mBackMat = t;
    mViewMat = t;
    const cVector& p = view->mCam.mPos;
    mViewMat.wa = cVector(p.x, p.y, p.z, 1.0f);
}

void cParticleRenderSC::RenderGroupBegin(u32, cParticleEmitter*) {
    SaveCamera(mpView);
    // Forgets the last ribbon point, so that a ribbon in this group does not continue from the
    // group before.
    mPrevUCoord = 0.0f;
    mPrevEmitNumber = 0;
    mFirstRibbonPointFlag = 1;
}

cMatrix cParticleRenderSC::GetCameraMatrix() {
    if (mpView == nullptr) {
        cMatrix identity;
        identity.BuildIdentity();
        return identity;
    }
    // SaveCamera writes its result into the members, so they are kept and restored around the
    // call. A query in the middle of a batch then leaves the matrices of the view being drawn
    // alone.
    const cMatrix back = mBackMat;
    const cMatrix view = mViewMat;
    SaveCamera(mpView);
    const cMatrix camera = mViewMat;
    mBackMat = back;
    mViewMat = view;
    return camera;
}

namespace {

const Visibility::CellMask* VisibleCells() {
    // A null mask stands for culling switched off: CellOf then skips the search and CellPasses
    // lets everything through.
    return Visibility::CVisibilityCull::bcullenable ? &Visibility::CVisibilityCull::mvisiblecells : nullptr;
}

u32 CellOf(const cVector& point, const Visibility::CellMask* cells) {
    return cells != nullptr ? Visibility::VisibilityModule::msSingleton.CellFromCellMaskContainingPoint(*cells, point)
                            : Visibility::kNoCell;
}

// False when the cell is known, below 128 and not in the visible mask.
bool CellPasses(u32 cell, const Visibility::CellMask* cells) {
    if (cells == nullptr || cell == Visibility::kNoCell || cell >= 128) {
        return true;
    }
    return cells->Test(cell);
}

// The teleportal view a cell of the main world was seen through. Without a level the walk has not run
// and teleportal view 0 would be a stale copy of the main view, so the view itself is used.
sRenderView* ViewFor(sRenderView* current, u32 cell) {
    using Visibility::CVisibilityCull;
    if (current == nullptr || CVisibilityCull::mLevel == nullptr ||
        current->mWorldIndex != CVisibilityCull::mTeleportalView[0].mWorldIndex) {
        return current;
    }
    u32 index = 0;
    // A cell outside the level, one from 128 up, or one mapped to a view beyond the visible count
    // keeps index 0.
    if (CVisibilityCull::mLevel != nullptr && cell < CVisibilityCull::mLevel->GetNumCells() && cell < 128 &&
        CVisibilityCull::mCellToTeleportalViewIndex[cell] < CVisibilityCull::mNumVisibleTeleportalViews) {
        index = CVisibilityCull::mCellToTeleportalViewIndex[cell];
    }
    return &CVisibilityCull::mTeleportalView[index < CVisibilityCull::kMaxViews ? index : 0];
}

}  // namespace

void cParticleRenderSC::Render(sParticle* particles, cMatrix** matrices, u32 count, u32 emitNumber, cParticleEmitter* emitter) {
    if (count == 0 || emitter == nullptr || emitter->mpDescriptor == nullptr) {
        return;
    }
    // Counted before the view and visibility checks, so these totals include batches that end up
    // not being drawn.
    ++mBatches;
    mParticles += count;
    const u32 frame = cRenderFrameWork::GetMe()->mFramesRun;
    // Counts distinct frames: further batches in the same frame change nothing. The zero test is
    // needed because mLastFrameDrawn starts at 0 and would hide a first batch drawn in frame 0.
    if (mFramesDrawn == 0 || frame != mLastFrameDrawn) {
        mFirstFrameDrawn = mFramesDrawn == 0 ? frame : mFirstFrameDrawn;
        mLastFrameDrawn = frame;
        ++mFramesDrawn;
    }
    if (mpView == nullptr) {
        return;
    }
    const cParticleDescriptor* d = emitter->mpDescriptor;
    const bool distort = d->mpMaterial != nullptr && (d->mpMaterial->mFlags & PARTICLE_MAT_FLAG_DISTORTION) != 0;
    const u32 passes = distort ? 2 : 1;
    // The first distorting batch after DistortUpdate submits both switches together; their layers,
    // not the order of submission, put them before and after the distortion draws.
    if (distort && !mbDistortionReady) {
        const s32 active = RenderRegionManager::active_RenderRegion;
        Scene::AddChangeRegionPSMPrimitive(mPSMSwapToRGBA, active, 6, 3);
        Scene::AddChangeRegionPSMPrimitive(mPSMSwapToRGB, active, 7, 3);
        mbDistortionReady = true;
    }
    const Visibility::CellMask* cells = VisibleCells();
    u32 cell;
    const cParticleLocator* locator = emitter->mpBindings != nullptr ? emitter->mpBindings->mpLocator : nullptr;
    // A batch with static placement uses the cell OnUpdateLocator stored in its locator. Otherwise
    // the first particle's position decides for the whole batch, so particles spread over several
    // cells are culled or kept together.
    if ((d->mFlags & PARTICLE_DES_DYNAMIC_PLACEMENT) == 0 && locator != nullptr) {
        cell = locator->mRenderInfo;
    } else {
        cell = matrices != nullptr && matrices[0] != nullptr ? CellOf(matrices[0]->wa, cells) : Visibility::kNoCell;
    }
    // Cell culling applies to world 0 only, and the cell-render flag exempts a batch from it.
    if (mpView->mWorldIndex == 0 && (d->mFlags & PARTICLE_DES_CELL_RENDER) == 0 && !CellPasses(cell, cells)) {
        return;
    }
    sRenderView* chosen = ViewFor(mpView, cell);
    sRenderView* const savedView = mpView;
    const cMatrix savedBack = mBackMat;
    const cMatrix savedViewMat = mViewMat;
    // The shape functions read mpView and the two matrices, so all three must change together when
    // the cell was seen through another view.
    if (chosen != mpView) {
        mpView = chosen;
        SaveCamera(chosen);
    }
    if (d->mShape < kShapes) {
        ++mShapeBatches[d->mShape];
    }
    // Both passes of a distorting ribbon start from the ribbon's state before the batch, so that the own
    // pass draws the same segments as the distortion pass.
    const float prevU = mPrevUCoord;
    const u32 prevEmit = mPrevEmitNumber;
    const u8 firstPoint = mFirstRibbonPointFlag;
    const RibbonEdge edge = SaveRibbonEdge();
    // Counts down: a distorting batch draws pass 1, the distortion, and then pass 0, its own. The
    // restore is skipped on the first round and never happens with a single pass, so the ribbon
    // state left by pass 0 carries into the next batch.
    for (u32 pass = passes; pass-- > 0;) {
        if (pass + 1 < passes) {
            mPrevUCoord = prevU;
            mPrevEmitNumber = prevEmit;
            mFirstRibbonPointFlag = firstPoint;
            RestoreRibbonEdge(edge);
        }
        switch (d->mShape) {
            case PARTICLE_SHAPE_SPRITE: RenderSprites(particles, matrices, count, emitter, pass); break;
            case PARTICLE_SHAPE_QUAD: RenderQuads(particles, matrices, count, emitter, pass); break;
            case PARTICLE_SHAPE_BOX: RenderBoxes(particles, matrices, count, emitter, pass); break;
            case PARTICLE_SHAPE_TILT:
            case PARTICLE_SHAPE_AXIS: RenderTilts(particles, matrices, count, emitter, pass); break;
            case PARTICLE_SHAPE_RIBBON_QUAD: RenderRibbonQuads(particles, matrices, count, emitNumber, emitter, pass); break;
            case PARTICLE_SHAPE_RIBBON_TILT:
            case PARTICLE_SHAPE_RIBBON_AXIS: RenderRibbonTilts(particles, matrices, count, emitNumber, emitter, pass); break;
            case PARTICLE_SHAPE_MESH:
            case PARTICLE_SHAPE_MESH_SPRITES: RenderMeshes(particles, matrices, count, emitter, pass); break;
            case PARTICLE_SHAPE_TILT2: RenderTilt2s(particles, matrices, count, emitter, pass); break;
            default: break;
        }
    }
    // The matrices go back along with the view, since later batches of the group rely on what
    // RenderGroupBegin saved.
    if (chosen != savedView) {
        mpView = savedView;
        mBackMat = savedBack;
        mViewMat = savedViewMat;
    }
}

bool cParticleRenderSC::IsVisible(const cVector& position, float radius, u32 lodGroup, const cParticleLocator* locator) {
    if (mpView == nullptr) {
        return false;
    }
    const Visibility::CellMask* cells = VisibleCells();
    // The locator's stored cell saves a search; it is only as fresh as the last OnUpdateLocator.
    const u32 cell = locator != nullptr ? locator->mRenderInfo : CellOf(position, cells);
    if (mpView->mWorldIndex == 0 && !CellPasses(cell, cells)) {
        return false;
    }
    const sRenderView* v = ViewFor(mpView, cell);
    const cCamera& cam = v->mCam;
    const float distance = (position - cam.mPos).Length();
    // Measures to the near side of the sphere: at distance 110 with radius 20 the value is 90,
    // which still passes a limit of 100.
    if (distance - radius >= cParticleRender::mSingleton.LodDistance(lodGroup)) {
        return false;
    }
    // There is no back plane here; the level-of-detail distance above is what limits the range. A
    // sphere is rejected only when wholly behind a plane: with radius 5, a distance of -6 fails
    // and -4 passes.
    const cPlane* planes[5] = {&cam.mLeft, &cam.mRight, &cam.mTop, &cam.mBottom, &cam.mFront};
    for (const cPlane* plane : planes) {
        if (plane->Distance(position) < -radius) {
            return false;
        }
    }
    return true;
}

void cParticleRenderSC::OnUpdateLocator(cParticleLocator* locator) {
    if (locator == nullptr) {
        return;
    }
    const Visibility::VisibilityModule& vis = Visibility::VisibilityModule::msSingleton;
    const cVector at = locator->GetMat().wa;
    // Looks in the resident cells first and searches more widely only if none contains the point.
    // If that fails too, kNoCell is stored, which CellPasses treats as visible.
    u32 cell = vis.CellFromCellMaskContainingPoint(vis.mResidentCells, at);
    if (cell == Visibility::kNoCell) {
        cell = vis.CellFromPoint(at);
    }
    locator->mRenderInfo = cell;
}

// [SECTION] Lights and camera shake

u32 cParticleRenderSC::GetLightingValue(const cMatrix& where) {
    // Without a view there is nothing to gather lights for, so the base class answers.
    if (mpView == nullptr) {
        return iParticleRender::GetLightingValue(where);
    }
    cSceneLights lights;
    cVector shadow;
    float level = 0.0f;
    cBound bound;
    bound.min = cVector(-1.0f, -1.0f, -1.0f, 0.0f);
    bound.max = cVector(1.0f, 1.0f, 1.0f, 0.0f);
    cLights::Singleton.FindLocalLights(*mpView, lights, shadow, level, bound, where, cLights::eLIGHTSPACE_WORLD, nullptr, nullptr,
                                       cLight::LIGHTSET_GLOBAL, cLights::LOCALLIGHT_DYNAMIC, static_cast<cLight::TypeMask>(0xE),
                                       nullptr, false);
    cVector sum = lights.m_AmbientColour;
    const u32 n = lights.m_NumDirectionalLights < cSceneLights::kMaxDirectionalLights ? lights.m_NumDirectionalLights
                                                                                      : cSceneLights::kMaxDirectionalLights;
    for (u32 i = 0; i < n; ++i) {
        // Weights each light by the y component of its direction, as for a surface facing straight
        // up. A negative y takes light away, which is why the channels are clamped at 0 below.
        sum = sum + lights.m_DirectionalLight[i].diffuse_colour * lights.m_DirectionalLight[i].direction.y;
    }
    const auto channel = [](float c) {
        // 128 stands for full brightness: 0.5 gives 64, and 2.0 gives 256, which is capped at 255.
        const float v = 128.0f * c;
        return v <= 0.0f ? 0u : v >= 255.0f ? 255u : static_cast<u32>(v);
    };
    return channel(sum.x) | channel(sum.y) << 8 | channel(sum.z) << 16 | 255u << 24;
}

u32 cParticleRenderSC::LightRegister(u32 type, const cBrisaLightDescriptor* descriptor) {
    cLight::Type kind;
    switch (type) {
        case 1: kind = cLight::eAMBIENT; break;
        case 2: kind = cLight::eDIRECTIONAL; break;
        case 3: kind = cLight::ePOINT; break;
        // Unsupported types create no light; the 0 returned is not a handle, and LightUnRegister's
        // type check keeps it from being used as one.
        default: return 0;
    }
    cLightSettings& fx = cLights::Singleton.fx_lights;
    const u32 handle = fx.CreateLight();
    cLight* light = fx.GetLight(handle);
    if (light == nullptr) {
        return handle;
    }
    light->type = kind;
    // Starts black, so the light adds nothing until LightUpdate gives it a colour.
    light->colour = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    if (kind == cLight::eDIRECTIONAL) {
        light->direction = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    } else if (kind == cLight::ePOINT) {
        light->position = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        light->size = 1.0f;
        light->falloff_start = 0.0f;
        light->flags = 0;
    }
    light->lightset = static_cast<cLight::LightSet>(descriptor != nullptr ? descriptor->mSet : 0);
    light->localmask_type = LOCALMASK_OFF;
    cLights::Singleton.SetChanged(true);
    return handle;
}

void cParticleRenderSC::LightUpdate(u32 handle, u32 type, cBrisaLightBehaviour* behaviour, const cMatrix& matrix, bool flag) {
    cLight* light = cLights::Singleton.fx_lights.GetLight(handle);
    if (behaviour == nullptr || light == nullptr || type < 1 || type > 3) {
        return;
    }
    const cColour8 c = behaviour->mRGBA;
    // Colour bytes count 128 as 1.0, so 255 gives about 1.99 and an effect light can be brighter
    // than full.
    const cVector colour(c.GetR() / 128.0f, c.GetG() / 128.0f, c.GetB() / 128.0f, c.GetA() / 128.0f);
    light->colour = colour;
    if (type == 2) {
        // The direction is used as it stands; unlike a point light's position it is not turned by
        // the matrix.
        light->direction = behaviour->mDir;
        light->flags = 0;
    } else if (type == 3) {
        const cVector& p = behaviour->mPos;
        // w = 1 makes the matrix's translation count; it is cleared afterwards, matching the w of
        // 0 set in LightRegister.
        light->position = matrix.Apply(cVector(p.x, p.y, p.z, 1.0f));
        light->position.w = 0.0f;
        light->size = behaviour->mSize;
        light->falloff_start = 0.0f;
        light->flags = flag ? 1u : 0u;
    }
    cLights::Singleton.SetChanged(true);
}

void cParticleRenderSC::LightUnRegister(u32 handle, u32 type) {
    // Accepts the same three types as LightRegister and skips kNone, so releasing a light that was
    // never created changes nothing.
    if (type >= 1 && type <= 3 && handle != cLight::kNone) {
        cLights::Singleton.fx_lights.DestroyLight(handle);
        cLights::Singleton.SetChanged(true);
    }
}

void cParticleRenderSC::CameraShakeUpdate(cVector& position, cVector& rotation) {
    // Replaces the shake instead of adding to it: with several calls the last one wins.
    CameraMan::mCameraShakePos = position;
    CameraMan::mCameraShakeRot = rotation;
}
