// The placed models' per-view drawing: world matrix by attach mode, cell mask, portal and frustum culling,
// lights, fog, the draw variant by lighting and fade, and shadows, cast and received.
#include <cmath>
#include "Models/BoundOrder.h"
#include <cstdio>

#include "Gropers/GroperShower.h"
#include "Gropers/cGroperModule.h"
#include "Maths/cColour8.h"
#include "Models/FileGeom.h"
#include "Models/cModelInstance.h"
#include "Models/cModelInstanceManager.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "ShadowRender.h"
#include "Visibility/Visibility.h"
#include "Wii/Culling.h"
#include "cFogMapRender.h"
#include "cLights.h"
#include "cRenderFrameWork.h"

namespace {

// An interval of 1 makes UpdateLighting search for lights on each call. With 3, the counter would
// read 2 and 1 on the next two calls, which may reuse the last result, and 0 on the third, which
// searches again.
constexpr s32 sModelInstanceLightUpdateInterval = 1;
constexpr s32 sModelInstanceFXLightUpdateInterval = 1;
// A squared distance: the centre may drift about 0.003 units before the lights count as out of
// date.
constexpr float sModelInstanceLightUpdateThresholdDistanceSquared = 0.00001f;
constexpr float ksx = 1.0f, ksy = -1.0f, kdx = 1.0f, kdy = 1.0f;
constexpr bool static_blob = false;

// The lights handed out by UpdateLighting, shared by all instances.
cSceneLights lTransformedLights;

float DistanceSquared(const cVector& a, const cVector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A bound that is not ordered counts as zero size, which keeps negative extents out of the culling
// and the shadows.
cVector Size(const cBound& b) {
    return IsOrdered(b) ? cVector(b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z, 0.0f) : cVector(0, 0, 0, 0);
}

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

// The bound carried through `m`: the box of its eight corners.
cBound TransformBounds(const cBound& b, const cMatrix& m) {
    cBound r;
    // Starts inside out, so that the first corner sets both ends.
    r.min = cVector(1e30f, 1e30f, 1e30f, 0.0f);
    r.max = cVector(-1e30f, -1e30f, -1e30f, 0.0f);
    // The bits of i pick the corner: 5 is binary 101 and takes max x, min y and max z. All eight
    // are needed, since a rotation can make any of them the outermost.
    for (u32 i = 0; i < 8; ++i) {
        r.update(m.Apply(cVector((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z, 1.0f)));
    }
    return r;
}

}  // namespace

cBound ShadowReceiverBox(const cBound& bound, const cMatrix& W, const cVector& dir) {
    cBound box = TransformBounds(bound, W);
    // The box grows to hold both the caster and a copy of it moved by the reach. With a reach of 5
    // and dir (0, 1, 0), a box from y 0 to 1 ends up from y -5 to 1.
    const cVector reach(-g_ShadowReach * dir.x, -g_ShadowReach * dir.y, -g_ShadowReach * dir.z, 0.0f);
    box.update(cVector(box.min.x + reach.x, box.min.y + reach.y, box.min.z + reach.z, 0.0f));
    box.update(cVector(box.max.x + reach.x, box.max.y + reach.y, box.max.z + reach.z, 0.0f));
    return box;
}

cMatrix GroundProjection(const cMatrix& world, const cVector& half, const cVector& size) {
    return ShadowRender::FaceProjection(world.Invert4x3(), half, size, cVector(0.0f, -1.0f, 0.0f, 0.0f));
}

// [SECTION] One instance

cMatrix cModelInstance::UpdateInstanceTransform(const sRenderView& view) {
    // Works on a copy and leaves mLocator alone, but the modes that turn with the camera also flag
    // the cell mask, since their box turns whenever the camera does.
    cMatrix W = mLocator;
    const cCamera& cam = view.mCam;
    switch (mAttachMode) {
        // Follows the camera in x and z at its own height: a locator height of 10 under a camera
        // at (3, 5, 7) gives (3, 10, 7).
        case eATTACH_XZ: W.wa = cVector(cam.mPos.x, mLocator.wa.y, cam.mPos.z, 1.0f); break;
        case eATTACH_XYZ: W.wa = cVector(cam.mPos.x, cam.mPos.y, cam.mPos.z, 1.0f); break;
        case eATTACH_MATRIX: {
            const cMatrix& v = cam.mView;
            // The locator is taken as relative to the camera. The view's axes are a rotation, so
            // their transpose undoes them and brings the locator's axes into the world.
            const cMatrix axes = mLocator * v.Transpose3x3();
            W.xa = axes.xa;
            W.ya = axes.ya;
            W.za = axes.za;
            // The same inverse for the position: take off the view's translation, then project
            // onto its rows. With an unrotated view translated by (0, 0, -10), a locator at (0, 0,
            // -2) lands at (0, 0, 8).
            const cVector p(mLocator.wa.x - v.wa.x, mLocator.wa.y - v.wa.y, mLocator.wa.z - v.wa.z, 0.0f);
            W.wa = cVector(p.x * v.xa.x + p.y * v.xa.y + p.z * v.xa.z, p.x * v.ya.x + p.y * v.ya.y + p.z * v.ya.z,
                           p.x * v.za.x + p.y * v.za.y + p.z * v.za.z, 1.0f);
            mCellMaskUpdateRequired = true;
            break;
        }
        case eATTACH_SPRITE:
            // The camera's axes replace the locator's, so any rotation or scale in the locator is
            // dropped; the rotating sprite multiplies them in and keeps it.
            W = cam.mViewTransposed3x3;
            W.wa = mLocator.wa;
            mCellMaskUpdateRequired = true;
            break;
        case eATTACH_ROTATING_SPRITE:
            W = mLocator * cam.mViewTransposed3x3;
            // The product has turned the position as well, so the locator's own is put back.
            W.wa = mLocator.wa;
            mCellMaskUpdateRequired = true;
            break;
        default: break;
    }
    W.wa.w = 1.0f;
    return W;
}

void cModelInstance::UpdateCellMask(const cMatrix& centre, const cVector& halfExtents) {
    // Finding the cells is left out until a move or a camera-facing mode flags it.
    if (!mCellMaskUpdateRequired) {
        return;
    }
    // The old mask is an input to the search, so the new one is collected separately and copied
    // over afterwards.
    Visibility::CellMask result;
    Visibility::VisibilityModule::msSingleton.CellMaskFromOBBox(centre, halfExtents, mLastKnownCellMask, result);
    mLastKnownCellMask = result;
    mCellMaskUpdateRequired = false;
}

cSceneLights* cModelInstance::UpdateLighting(const sRenderView& view, const cMatrix& world, const cBound& bound, cVector& shadowDir,
                                             float& shadowLevel, bool cullActive, bool flag) {
    // An unlit instance in the target light set goes on and gets lights; other unlit ones are
    // drawn with none.
    if (mLightingType == eNONE && (mLightSet & cLight::LIGHTSET_TARGET) == 0) {
        return nullptr;
    }
    --mLightUpdateCounter;
    const cVector P = world.Apply(bound.center());
    const cMatrix modelXform = mModel.Group() != nullptr ? mModel.Group()->model_xform.Get() : Identity();
    const cMatrix* xform = mModel.bounds_xyz16 != nullptr ? &modelXform : nullptr;
    // The last result is reused only for an instance that casts no shadow, is outside the target
    // set, has calls left on its counter and has not moved. A shadow caster therefore searches on
    // each call.
    if (mShadowType == eNOSHADOW && mLightUpdateCounter >= 1 && (mLightSet & cLight::LIGHTSET_TARGET) == 0 &&
        DistanceSquared(P, mLastLightUpdatePosition) <= sModelInstanceLightUpdateThresholdDistanceSquared) {
        shadowDir = mLastShadowDir;
        shadowLevel = mLastShadowLevel;
    } else {
        // Narrows the lights to the cell that holds the centre; without culling the mask stays as
        // it was.
        if (cullActive) {
            mLightCellMask = Visibility::VisibilityModule::msSingleton.CellMaskFromPoint(mLastKnownCellMask, P);
        }
        const bool fx = cLights::Singleton.FindLocalLights(
            view, mSceneLights, shadowDir, shadowLevel, bound, world, cLights::eLIGHTSPACE_WORLD, &mLightCellMask, &P,
            static_cast<cLight::LightSet>(mLightSet), mLightingType != eNONE ? cLights::LOCALLIGHT_DYNAMIC : cLights::LOCALLIGHT_PRELIT,
            mRimLight ? cLight::eMASK_ALL : static_cast<cLight::TypeMask>(14), xform, flag);
        const s32 interval = fx || mShadowType == ePROJECTED ? sModelInstanceFXLightUpdateInterval : sModelInstanceLightUpdateInterval;
        // A negative counter has the interval added to it instead of being replaced: from 0 the
        // decrement gives -1 and the search brings it back to 0, while a counter that reaches
        // exactly 0 restarts at the full interval.
        mLightUpdateCounter = mLightUpdateCounter < 0 ? mLightUpdateCounter + interval : interval;
        mLastLightUpdatePosition = P;
        mLastShadowDir = shadowDir;
        mLastShadowLevel = shadowLevel;
    }
    cMatrix I = world.Invert4x3();
    const float lx = std::sqrt(world.xa.x * world.xa.x + world.xa.y * world.xa.y + world.xa.z * world.xa.z);
    // A scaled world matrix gives an inverse whose axes have the wrong length for turning
    // directions: a scale of 2 leaves them at 0.5, and they are brought back to 1. The length of
    // the x axis alone decides whether this is done.
    if (std::fabs(lx - 1.0f) > 0.00001f) {
        for (cVector* row : {&I.xa, &I.ya, &I.za}) {
            const float l = std::sqrt(row->x * row->x + row->y * row->y + row->z * row->z);
            // A collapsed axis is left as it is, to avoid dividing by zero.
            if (l != 0.0f) {
                *row = cVector(row->x / l, row->y / l, row->z / l, row->w);
            }
        }
        I.wa.w = 1.0f;
    }
    // The stored lights stay in world space, so a call that reused them still transforms them by
    // the present matrix.
    cLights::TransformLocalLights(lTransformedLights, I, xform, mSceneLights);
    return &lTransformedLights;
}

// [SECTION] Receivers

void cModelInstanceManager::RenderShadow(const sRenderView& view, const cMatrix& shadowMatrix, s16 image, s32, const cBound& box,
                                         u32 colour) {
    // Hidden instances are on the other list and so receive nothing. The caster is recognised by
    // active_instance, which Render sets around the shadow drawing.
    for (cModelInstance* r = mSingleton.mpInstances; r != nullptr; r = r->mpNext) {
        if (r == ShadowRender::mSingleton.active_instance || !r->mShadowReceive || !r->IsLoaded() || !r->mModel.IsDrawable()) {
            continue;
        }
        if (r->mAttachMode == eATTACH_XZ || r->mAttachMode == eATTACH_XYZ) {
            // The matrices below are built from the locator, so a receiver that follows the camera
            // has its position for this view written into it first.
            r->mLocator.wa = r->UpdateInstanceTransform(view).wa;
        }
        s16 material = image;
        r->mModel.RenderShadow(r->mLocator * view.mRenderMat, r->mLocator, r->mLocator * shadowMatrix, material, box, colour);
    }
}

void cModelInstanceManager::RenderVerticalShadow(const sRenderView& view, const cMatrix& world, const cVector& extent, const cMatrix& M,
                                                 s16 image, u32 colour) {
    // The box is centred on the world position: an extent of 4 reaches 2 to each side.
    cBound box;
    box.min = cVector(world.wa.x - 0.5f * extent.x, world.wa.y - 0.5f * extent.y, world.wa.z - 0.5f * extent.z, 0.0f);
    box.max = cVector(world.wa.x + 0.5f * extent.x, world.wa.y + 0.5f * extent.y, world.wa.z + 0.5f * extent.z, 0.0f);
    for (cModelInstance* r = mSingleton.mpInstances; r != nullptr; r = r->mpNext) {
        if (r == ShadowRender::mSingleton.active_instance || !r->IsLoaded() || r->mHiddenFlag != 0 || !r->mShadowReceive) {
            continue;
        }
        if (r->mAttachMode == eATTACH_XZ || r->mAttachMode == eATTACH_XYZ) {
            r->mLocator.wa = r->UpdateInstanceTransform(view).wa;
        }
        s16 material = image;
        r->mModel.RenderWorldVerticalShadow(r->mLocator * view.mRenderMat, r->mLocator, M, box, material, colour);
    }
}

namespace {

u32 ShadowColour(float L, float level, u32 rgb) {
    // 128 is the full alpha, so a light level of 0.5 at shadow level 1 gives 64, or 0x40 in the
    // top byte. The colour's own alpha is thrown away. L times level must stay below 2, or the
    // value no longer fits the byte.
    return (static_cast<u32>(static_cast<s32>(128.0f * L * level)) << 24) | (rgb & 0xFFFFFFu);
}

// L is the key light's level as UpdateLighting reported it. The caller must have made inst the
// active instance, or it would receive its own shadow.
void DrawShadow(cModelInstance& inst, sRenderView& V, const cMatrix& W, const cVector& shadowDir, float L) {
    cModelInstanceManager& m = cModelInstanceManager::mSingleton;
    ShadowRender& sr = ShadowRender::mSingleton;
    const cBound& bound = inst.mModel.bounds;
    const cVector size = Size(bound);
    const u32 colour = ShadowColour(L, inst.mShadowLevel, m.mBlobColour);
    const bool quad = inst.mShadowType != ePROJECTED;
    if (quad && inst.mShadowLevel == 0.0f) {
        return;
    }
    switch (inst.mShadowType) {
        case eQBLOB:
        case eQSQUARE:
            // These two kinds are drawn directly at the shadow locator, without going through the
            // receivers; eBLOB and eSQUARE are projected onto the receiving instances instead.
            sr.RenderQShadow(V, inst.mShadowLocator, size, inst.mShadowType == eQBLOB ? sr.blob_shadow_image : sr.square_shadow_image, colour);
            ++sr.shadows_drawn[inst.mShadowType == eQBLOB ? ShadowRender::eDRAWN_BLOB : ShadowRender::eDRAWN_SQUARE];
            break;
        case eBLOB:
        case eSQUARE: {
            // Half the size in x and z and nothing in y, which takes the instance's origin as the
            // middle of its floor.
            const cMatrix M = GroundProjection(W, cVector(0.5f * size.x, 0.0f, 0.5f * size.z, 0.0f), size);
            cModelInstanceManager::RenderVerticalShadow(V, W, size, M, inst.mShadowType == eBLOB ? sr.blob_shadow_image : sr.square_shadow_image,
                                                        colour);
            ++sr.shadows_drawn[inst.mShadowType == eBLOB ? ShadowRender::eDRAWN_BLOB : ShadowRender::eDRAWN_SQUARE];
            break;
        }
        case eQPROJECTEDBLOB:
            // Without light from the key light there is nothing to cast a shadow.
            if (L != 0.0f) {
                sr.RenderQProjectedShadow(V, inst.mLocator.wa, shadowDir, size, sr.blob_shadow_image, colour);
                ++sr.shadows_drawn[ShadowRender::eDRAWN_BLOB];
            }
            break;
        case ePROJECTEDGEOM:
            if (L != 0.0f) {
                // The colour is fixed here, so the shadow level acts only as a switch: 0 has
                // already returned above.
                sr.RenderProjectedGeometryShadow(V, shadowDir, &inst.mModel, W, bound, &inst.mLocator.wa, 0xFF303030u);
                ++sr.shadows_drawn[ShadowRender::eDRAWN_PROJECTED_GEOMETRY];
            }
            break;
        case ePROJECTED: {
            // The prepass needs memory of its own; when none is given the shadow takes the
            // ordinary path.
            u8* const prepassMemory = inst.mShadowPrepass ? sr.TakePrepassMemory() : nullptr;
            const bool prepass = prepassMemory != nullptr;
            const float D2 = g_ShadowCullDistance * g_ShadowCullDistance;
            // Distances are compared squared, and 0.81 is 0.9 squared, so the fade starts at nine
            // tenths of the cull distance. With a cull distance of 10, a caster 9.5 away has d2 =
            // 90.25 and keeps 1 - 9.25 / 19, about half, of its level.
            const float near2 = 0.81f * D2;
            const float d2 = DistanceSquared(V.mCam.mPos, W.Apply(bound.center()));
            if (d2 >= D2) {
                L = 0.0f;
            } else if (d2 > near2) {
                L *= 1.0f - (d2 - near2) / (D2 - near2);
            }
            // A shadow that could not be opened is neither closed nor drawn onto the receivers.
            if (L == 0.0f || !sr.Create(0, prepass)) {
                break;
            }
            cMatrix M = Identity();
            // The silhouette is drawn first and M is then used to project it; the shadow is closed
            // before its image goes onto the receivers.
            sr.RenderStaticShadow(V, shadowDir, &inst.mModel, W, bound, &inst.mLocator.wa, M);
            const s16 image = static_blob ? sr.blob_shadow_image
                                          : sr.ShadowImage(prepassMemory, inst.mShadowPrepassTexture, inst.mShadowPrepassMaterial,
                                                           inst.mShadowPrepassResolveMaterial);
            if (!sr.IsDisabled()) {
                sr.Close();
            }
            // Worked out again because L has been faded by distance since the colour above was
            // made.
            const u32 silhouette = ShadowColour(L, inst.mShadowLevel, static_blob ? m.mBlobColour : m.mSilhouetteColour);
            cModelInstanceManager::RenderShadow(V, M, image, inst.mCellIndex, ShadowReceiverBox(bound, W, shadowDir), silhouette);
            ++sr.shadows_drawn[ShadowRender::eDRAWN_PROJECTED_TEXTURE];
            if (!sr.IsDisabled() && !sr.mCurrentShadowIsPrepass) {
                Scene::AddTextureBindingResetPrimitive(sr.dynamic_shadow_image);
            }
            break;
        }
        default: break;
    }
}

// Treats the light as a sphere and draws the circle it cuts out of the plane at height 0. W is
// taken by value because it is raised below.
void LightPool(cModelInstance& inst, sRenderView& V, cMatrix W) {
    cVector size = Size(inst.mModel.bounds);
    cVector e = W.ApplyAxes(size);
    const float r = 0.5f * e.x;
    const float y = W.wa.y;
    // A sphere that does not reach the plane leaves no pool. This also turns away a radius of
    // zero, so the division below is sound.
    if (std::fabs(y) >= r) {
        return;
    }
    // The circle's radius as a share of the sphere's: radius 5 at height 3 gives 4 / 5 = 0.8.
    // Size, extent and colour all shrink by it, so the pool dims as the light moves away from the
    // plane.
    const float k = std::sqrt(r * r - y * y) / r;
    size = size * k;
    e = e * k;
    const cColour8 colour = cColour8(inst.mRGBA) * k;
    // Raised only now, because k needs the instance's own height.
    W.wa.y += r;
    const cMatrix M = GroundProjection(W, cVector(0.5f * size.x, 0.0f, 0.5f * size.z, 0.0f), size);
    cModelInstanceManager::RenderVerticalShadow(V, W, e, M, cModelInstanceManager::mSingleton.mFXLightImage, colour.m_RGBA);
}

}  // namespace

// [SECTION] One view

int cModelInstanceManager::Render(sRenderView& view, const cTime&) {
    // Fog is looked up per instance below, so the module asks to be run again later until the fog
    // maps are ready.
    if (!CheckPrerequisite("FogMapRender")) {
        return MODULE_MOVE_TO_END;
    }
    using Visibility::CVisibilityCull;
    const bool worldZero = view.mWorldIndex == 0;
    const s32 region = RenderRegionManager::active_RenderRegion;
    // The region index is checked before it is used on the region tables.
    const bool screen = region >= 0 && region < static_cast<s32>(RenderRegionManager::kMaxRegions) &&
                        RenderRegionManager::ProjectionMatrixType[region] == 0;
    cMatrix S = Identity();
    if (screen) {
        const RenderRegion& rr = RenderRegionManager::RenderRegionList[region];
        // Maps the unit square to pixels around the centre with y flipped: in a region of 640 by
        // 480, (0, 0) goes to (-320, 240) and (1, 1) to (320, -240). Depth is squeezed almost
        // flat.
        S.xa.x = ksx * static_cast<float>(rr.Width);
        S.ya.y = ksy * static_cast<float>(rr.Height);
        S.za.z = 0.0001f;
        S.wa = cVector(-0.5f * kdx * S.xa.x, -0.5f * kdy * S.ya.y, 0.0f, 1.0f);
    }
    // An empty set of visible cells turns culling off; otherwise it would hide every instance
    // whose cells are known.
    const bool cullActive = gDoVisibilityCull && CVisibilityCull::bcullenable && !CVisibilityCull::mvisiblecells.IsEmpty() &&
                            (static_cast<u32>(view.mViewType) & 1u) != 0;
    const bool lightsChanged = cLights::Singleton.has_changed;
    // The visibility module's views exist only while a level is loaded.
    const Visibility::Level* level = CVisibilityCull::mLevel;
    sRenderView* main = level != nullptr ? &CVisibilityCull::mTeleportalView[0] : &view;
    // The view that camera-attached instances are first placed by: the main one if it shows the
    // same world, else the caller's.
    sRenderView* base = view.mWorldIndex == main->mWorldIndex ? main : &view;
    const sRenderView* lastCulled = nullptr;

    for (cModelInstance* inst = mpInstances; inst != nullptr; inst = inst->mpNext) {
        // Runs before the skip tests, so that instances not drawn in this view also come nearer to
        // a new light search.
        if (lightsChanged && inst->mLightUpdateCounter > 0) {
            inst->mLightUpdateCounter -= sModelInstanceLightUpdateInterval;
        }
        cModelRender& model = inst->mModel;
        if (!inst->IsLoaded() || inst->mWorldIndex != view.mWorldIndex || !model.IsDrawable()) {
            continue;
        }
        const FileGeomModelGroup* group = model.Group();
        if (group->type == 4 && group->pBoneMap) {
            continue;
        }
        cMatrix W = inst->UpdateInstanceTransform(*base);
        const cBound& bound = model.bounds;
        const cVector h = Size(bound) * 0.5f;
        cMatrix centre = W;
        // The cell search wants a box given by its centre and half extents, so the matrix keeps
        // the instance's axes but moves to the middle of the bound.
        const cVector c = W.Apply(cVector(bound.min.x + h.x, bound.min.y + h.y, bound.min.z + h.z, 1.0f));
        centre.wa = cVector(c.x, c.y, c.z, 1.0f);
        inst->UpdateCellMask(centre, h);
        // An instance with no known cells is kept. Otherwise it is dropped only when it shares no
        // cell with the visible set in either word of the mask.
        if (cullActive && inst->mDisableCullingFlag == 0 && !inst->mLastKnownCellMask.IsEmpty() &&
            (inst->mLastKnownCellMask.v[0] & CVisibilityCull::mvisiblecells.v[0]) == 0 &&
            (inst->mLastKnownCellMask.v[1] & CVisibilityCull::mvisiblecells.v[1]) == 0) {
            continue;
        }
        if (inst->mpContainingZone != nullptr) {
            const Visibility::CellMask& mask = inst->mLastKnownCellMask;
            // Takes the highest cell in the mask: v[0] = 5 with v[1] = 0 gives cell 2, and v[1] =
            // 1 gives 64. The zero tests are needed because __builtin_clzll is undefined for 0.
            // With no cell the index is 0x7FFF, which the range test below refuses.
            inst->mCellIndex = mask.v[1] != 0 ? 64 + (63 - __builtin_clzll(mask.v[1]))
                                              : (mask.v[0] != 0 ? 63 - __builtin_clzll(mask.v[0]) : 0x7FFF);
        } else {
            inst->mCellIndex = static_cast<s32>(Visibility::VisibilityModule::msSingleton.CellFromCellMaskContainingPoint(inst->mLastKnownCellMask, centre.wa));
        }
        sRenderView* V = &view;
        if (level != nullptr && view.mViewType == RENDERVIEW_FULL && view.mWorldIndex == main->mWorldIndex) {
            V = main;
            if (level != nullptr && inst->mCellIndex >= 0 && static_cast<u32>(inst->mCellIndex) < level->GetNumCells() &&
                inst->mCellIndex < 128) {
                // The table leads from the instance's cell to the view it is seen through; an
                // index outside the visible views leaves the main view in place.
                const u32 index = CVisibilityCull::mCellToTeleportalViewIndex[inst->mCellIndex];
                if (index < CVisibilityCull::mNumVisibleTeleportalViews && index < CVisibilityCull::kMaxViews) {
                    V = &CVisibilityCull::mTeleportalView[index];
                }
            }
        }
        // The cell had to be found with the base view's matrix before V could be chosen, so an
        // attached instance is placed again for the view it is really drawn in.
        if (inst->mAttachMode != eUNATTACHED && V != base) {
            W = inst->UpdateInstanceTransform(*V);
        }
        // The culling parameters are global, so they are set only when the view differs from the
        // last instance's.
        if (lastCulled != V) {
            RenderRegionManager::SetCulling_Params(V->mRegionHandle, V->mRenderMat, V->mCullMat, V->mCullScisMat, V->mCullTileMatrices);
            lastCulled = V;
        }
        u32 flagWord = 0;
        cMatrix R;
        if (screen) {
            // In screen space W already holds the final placement, so R is the same matrix and the
            // view is left out.
            W = W * S;
            R = W;
            flagWord = 0x10;
        } else {
            R = W * V->mRenderMat;
        }
        Object_CalcVisibility_SetMat(W);
        if (!screen) {
            u32 f = 0;
            float nearZ = 0.0f, farZ = 0.0f;
            // Tests the bound against the matrix set just above, so the two calls must stay in
            // this order.
            if (!Object_CalcVisibility_FromSetMat(&bound, f, nearZ, farZ)) {
                continue;
            }
        }
        const bool fading = inst->mpFadeModel != nullptr && inst->mFadeLevel != 0.0f;
        u32 fadeColour = 0;
        if (fading) {
            // 128 is fully opaque: a fade level of 0.25 gives 96. At 0.995 the result is 0.64, cut
            // to 0, and the instance is skipped together with its shadow.
            const u32 a = static_cast<u32>(static_cast<s32>(128.0f * (1.0f - inst->mFadeLevel))) & 0xFFu;
            if (a == 0) {
                continue;
            }
            fadeColour = (a << 24) | 0x808080u;
        }
        cVector shadowDir(0.0f, -1.0f, 0.0f, 1.0f);
        float shadowLevel = 1.0f;
        // The time is global state for the drawing that follows, so it is set for each instance
        // from the clock of its own timeline.
        const cTime& t = Morwel::Clocks::m_GameRenderClock[inst->mTimeline == Morwel::Clocks::eTIMELINE_INGAME ? 0 : 1];
        gGroperSC_Time = t;
        GROPERSHOWER::SetTime(t);
        cModelRender& drawn = fading ? *inst->mpFadeModel : model;
        Fogmap fog{};
        // The model that will be drawn is the one tested, since the fade copy has its own bounds
        // and layer group. Fog applies only in world 0 and outside screen space.
        const bool fogged = worldZero && !screen && cFogMapRender::mSingleton.InFog(V->mCam, W, drawn.bounds, drawn.pContextName, fog, true);
        const cCamera& cam = V->mCam;
        switch (inst->mLightingType) {
            case eNONE: {
                // The lights may be null here, and are passed on as they are.
                cSceneLights* lights = inst->UpdateLighting(*V, W, bound, shadowDir, shadowLevel, cullActive, inst == mpDebugTarget);
                if (fading) {
                    if (fogged) inst->mpFadeModel->RenderFadeFog(R, W, cam, lights, fadeColour, fog, 0);
                    else inst->mpFadeModel->RenderFade(R, W, cam, lights, fadeColour, 0);
                } else if (fogged) {
                    model.Render(R, W, cam, lights, &fog, 0);
                } else {
                    model.Render(R, W, cam, lights, nullptr, flagWord);
                }
                break;
            }
            case eFLAT:
                if (fading) {
                    u32 colour = 0;
                    for (u32 shift = 0; shift < 32; shift += 8) {
                        const u32 v = (((inst->mRGBA >> shift) & 0xFFu) * ((fadeColour >> shift) & 0xFFu)) >> 8;
                        colour |= (v < 255u ? v : 255u) << shift;
                    }
                    inst->mpFadeModel->RenderFlat(R, W, cam, colour, 0);
                } else {
                    model.RenderFlat(R, W, cam, inst->mRGBA, 0);
                }
                break;
            case eLIT: {
                cSceneLights* lights = inst->UpdateLighting(*V, W, bound, shadowDir, shadowLevel, cullActive, inst == mpDebugTarget);
                if (lights == nullptr) {
                    break;
                }
                if (fading) {
                    // Written into the shared lights, which the next UpdateLighting fills again.
                    lights->m_AmbientColour.w = 1.0f - inst->mFadeLevel;
                    if (fogged) inst->mpFadeModel->RenderFogLitFade(R, W, cam, *lights, fadeColour, fog, 0);
                    else inst->mpFadeModel->RenderLitFade(R, W, cam, *lights, fadeColour, 0);
                } else if (fogged) {
                    model.RenderFogLit(R, W, cam, *lights, fog, 0);
                } else {
                    model.RenderLit(R, W, cam, *lights, flagWord);
                }
                // Marks the caster so that the receiver loops pass over it. It has to be cleared
                // afterwards, or later shadows would skip this instance too.
                ShadowRender::mSingleton.active_instance = inst;
                // Only this lighting type casts a shadow; the shadow type has no effect on the
                // others here.
                DrawShadow(*inst, *V, W, shadowDir, shadowLevel);
                ShadowRender::mSingleton.active_instance = nullptr;
                break;
            }
            case eFX_LIT:
                model.Render(R, W, cam, nullptr, nullptr, 0);
                // Like its shadow, an instance's light pool lands on the others only.
                ShadowRender::mSingleton.active_instance = inst;
                LightPool(*inst, *V, W);
                ShadowRender::mSingleton.active_instance = nullptr;
                break;
            default: break;
        }
    }
    // Puts the caller's culling parameters back if the last instance drawn used another view.
    if (lastCulled != nullptr && lastCulled != &view) {
        RenderRegionManager::SetCulling_Params(view.mRegionHandle, view.mRenderMat, view.mCullMat, view.mCullScisMat, view.mCullTileMatrices);
    }
    return MODULE_DONE;
}
