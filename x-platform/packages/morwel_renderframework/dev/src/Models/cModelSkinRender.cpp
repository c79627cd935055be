// The skin module's per-view drawing: selection, lights, palettes and draws of skins and their
// subordinates.
#include <cmath>
#include "Models/BoundOrder.h"

#include "Gropers/GroperShower.h"
#include "Gropers/Gropers.h"
#include "NGC/Material.h"
#include "Gropers/cGroperModule.h"
#include "Models/FileGeom.h"
#include "Models/cModelSkinManager.h"
#include "NGC/RenderRegion.h"
#include "ShadowRender.h"
#include "Visibility/Visibility.h"
#include "Wii/Culling.h"
#include "cFogMapRender.h"
#include "cLights.h"
#include "cRenderFrameWork.h"
#include "platform/cache.h"
#include "Models/LockedCache.h"
#include "Models/cModelInstanceManager.h"

namespace {

// A still skin without a shadow searches its lights once in this many calls of UpdateLighting. A
// search sets the counter to 100, the next 99 calls count it down to 1 and reuse the stored
// lights, and the call that reaches 0 searches again.
constexpr s32 sModelSkinLightUpdateInterval = 100;
// With an interval of 1 the counter falls to 0 on the next call, so that call searches again.
constexpr s32 sModelSkinFXLightUpdateInterval = 1;
// Squared like the distance it is compared with: a move of more than about 0.0032 units since the
// last search forces a new one.
constexpr float sModelSkinLightUpdateThresholdDistanceSquared = 0.00001f;

// The w components are left out, so a point and the translation of a matrix compare by position
// alone.
float DistanceSquared(const cVector& a, const cVector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}


// One common bit in either word is enough, and an empty mask shares a cell with nothing.
bool Shares(const Visibility::CellMask& a, const Visibility::CellMask& b) { return (a.v[0] & b.v[0]) != 0 || (a.v[1] & b.v[1]) != 0; }

// The view a skin is drawn through: a full view of the main view's world maps the skin's cell to the
// teleportal view it is seen through.
sRenderView* DrawingView(sRenderView& view, const sRenderView* main, s32 cell) {
    // Other view types, other worlds and a missing main view need no mapping: the skin is drawn
    // through the view that was passed in.
    if (view.mViewType != RENDERVIEW_FULL || main == nullptr || view.mWorldIndex != main->mWorldIndex) {
        return &view;
    }
    const Visibility::Level* level = Visibility::CVisibilityCull::mLevel;
    if (level == nullptr) {
        return &view;
    }
    // The sign is tested before the cast, since a negative cell would turn into a huge unsigned
    // number. The other two tests keep the cell inside both the level and the index table.
    if (cell >= 0 && static_cast<u32>(cell) < level->GetNumCells() && static_cast<u32>(cell) < 128) {
        const u32 index = Visibility::CVisibilityCull::mCellToTeleportalViewIndex[cell];
        // The table entry is used only if it names a view that is visible now and lies inside the
        // view array.
        if (index < Visibility::CVisibilityCull::mNumVisibleTeleportalViews && index < Visibility::CVisibilityCull::kMaxViews) {
            return &Visibility::CVisibilityCull::mTeleportalView[index];
        }
    }
    // A skin whose cell has no visible teleportal view of its own falls back to view 0, which
    // Render uses as the main view.
    return &Visibility::CVisibilityCull::mTeleportalView[0];
}

// Views are compared by address, so consecutive skins seen through the same view set the culling
// parameters once. The caller keeps last and starts it at null, which makes the first call set
// them.
void SetCulling(const sRenderView*& last, const sRenderView* v) {
    if (last == v) {
        return;
    }
    RenderRegionManager::SetCulling_Params(v->mRegionHandle, v->mRenderMat, v->mCullMat, v->mCullScisMat, v->mCullTileMatrices);
    last = v;
}

// The fade alpha of a fading skin, 0 for one faded out; -1 when it is not fading.
s32 FadeAlpha(const cModelSkin& skin) {
    if (skin.mpFadeModel == nullptr || skin.mFadeLevel == 0.0f) {
        return -1;
    }
    // Full opacity is 128, not 255. A fade level of 0.25 gives 96. The fraction is cut off, so a
    // level just below 1, such as 0.995, already gives 0 and counts as faded out.
    return static_cast<s32>(128.0f * (1.0f - skin.mFadeLevel)) & 0xFF;
}

// Picks a level of detail from the squared distance to the camera, where 0 is the nearest level
// and lods - 1 the farthest.
u32 ChooseLod(const cModelRender& model, const cCamera& camera, const cMatrix& clip) {
    if (model.lods <= 1) {
        return 0;
    }
    const float d2 = DistanceSquared(camera.mPos, clip.wa);
    // Both values end up in the divisor below, so a zero in either one returns the camera's
    // minimum level instead.
    if (d2 == 0.0f || model.lod_max2 == 0.0f) {
        return static_cast<u32>(camera.mLodIndexMin > 0 ? camera.mLodIndexMin : 0);
    }
    // The fraction falls as the distance grows, so f climbs from 0 towards lods. With 4 levels and
    // lod_scale2 * radius / lod_max2 equal to 100, a d2 of 100 gives 0, 200 gives 2 and 400 gives
    // 3.
    float f = static_cast<float>(model.lods) * (1.0f - (camera.mLodScale2 * model.lod_radius) / (model.lod_max2 * d2));
    f = f < 0.0f ? 0.0f : f;
    s32 lod = static_cast<s32>(camera.mLodOffset + f);
    lod = lod < camera.mLodIndexMin ? camera.mLodIndexMin : lod;
    // The upper limit is applied after the camera's minimum, so a minimum beyond the model's last
    // level still gives an existing one.
    lod = lod > static_cast<s32>(model.lods) - 1 ? static_cast<s32>(model.lods) - 1 : lod;
    return static_cast<u32>(lod < 0 ? 0 : lod);
}

// A box that IsOrdered turns down counts as having no size, so no negative extents reach the
// shadow sizes.
cVector Size(const cBound& b) {
    return IsOrdered(b) ? cVector(b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z, 0.0f)
                                                                       : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

// Packs the strength into the top byte, with 128 as full: L and level of 0.5 each give 32, or
// 0x20. The top byte of rgb is dropped, so the configured colour cannot alter the strength.
u32 ShadowColour(float L, float level, u32 rgb) {
    return (static_cast<u32>(static_cast<s32>(128.0f * L * level)) << 24) | (rgb & 0xFFFFFFu);
}

// A subordinate may have fewer levels than its parent, so the parent's level is limited to its
// last one: level 3 on a model with 2 levels gives 1. Zero levels are handled first because lods -
// 1 would wrap around.
u32 SubLod(u32 lod, const cModelSkinSubordinate& sub) {
    const u32 lods = sub.mModel.lods;
    return lods == 0 ? 0 : (lod < lods - 1 ? lod : lods - 1);
}

// Skins of another world keep the base materials of their animated materials out of the frame buffer.
void MaskAnimatedMaterials(const cModelRender& model) {
    if (model.groper == nullptr || !model.IsDrawable()) {
        return;
    }
    for (u32 i = 0; i < model.MaterialCount(); ++i) {
        const u16 index = model.groper[i];
        // Index 0 and indices past the material table name no animated material and are skipped
        // before the table is read.
        if (index == 0 || index >= GROPERS::kMaterialCount) {
            continue;
        }
        // The mask is written into the shared base material found by its id, not into this one
        // draw.
        if (EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(static_cast<s16>(GROPERS::mMaterials[index].mBaseMaterialHandle))) {
            m->rstate.set_frame_mask(0);
        }
    }
}

// The projection of a skin's texture shadow, fitted to its clip box as seen from the light.
void FitShadow(cModelSkin& skin) {
    // The matrix is reset first, so that each early return, and a light for which no face is
    // found, leaves the identity and not the fit of an earlier frame. The palettes of pass 4 are
    // built with it too.
    skin.mCurrShadowProj.BuildIdentity();
    const ShadowRender& sr = ShadowRender::mSingleton;
    // The level read here is the one pass 2 has already faded by distance, so a skin beyond the
    // shadow distance is not fitted.
    if (skin.mShadowType != cModelSkinManager::ePROJECTED || skin.mLastShadowLevel == 0.0f || sr.IsDisabled()) {
        return;
    }
    const cVector& light = skin.mLastShadowDir;
    cMatrix face;
    cVector size;
    u32 axis = 0;
    if (ShadowRender::FindShadowFace(light, skin.mCurrClipBounds, skin.mCurrClipLocation, 7, face, size, axis)) {
        ShadowRender::CalcShadowProj(face, cVector(0.0f, 0.0f, 0.0f, 0.0f), size, -light, skin.mCurrShadowProj);
    }
}

// What one skin draw hands on to its shadow.
struct SkinDraw {
    // The fields point into Render's own locals and shared arrays, so a SkinDraw holds only for
    // the DrawShadow call it is made for.
    const sRenderView* view;
    u32 lod;
    const Scene::BonePalettes* palettes;
    // Null when no rigid matrices were built for the skin.
    const cMatrix* rigid;
};

// Subordinates share the parent's shadow with their own palettes, never weights or rigid matrices.
constexpr float kNoWeights[cSkinBlendShapes::kMaxWeights] = {};
cMatrix sNoRigid[cModelSkinBase::kMaxRigid];

// Draws the skin and its subordinates into a shadow image, closes that image and then draws it
// onto the receivers. The image has to be finished before RenderShadow uses it, so the order of
// these steps matters.
void ProjectedShadow(cModelSkin& skin, const SkinDraw& d, const cVector& shadowDir, float L) {
    ShadowRender& sr = ShadowRender::mSingleton;
    // A skin that asks for the prepass gets it only if memory is left; with a null pointer the
    // shadow is made without the prepass.
    u8* const prepassMemory = skin.mShadowPrepass ? sr.TakePrepassMemory() : nullptr;
    const bool prepass = prepassMemory != nullptr;
    if (!sr.Create(0, prepass)) {
        return;
    }
    const cMatrix& clip = skin.mCurrClipLocation;
    sr.RenderObjectShadow(*d.view, &skin.mModel, clip, skin.mCurrClipBounds, d.rigid, *d.palettes, skin.mCurrBlends.mWeights, d.lod,
                          skin.mCurrShadowProj, skin.mRigidAnimationFlag);
    for (cModelSkinSubordinate* sub = skin.mpSubordinates; sub != nullptr; sub = sub->mpNext) {
        // Render clears these palettes before each skin and fills them as it draws the
        // subordinates, so a null one means that this subordinate was not drawn and casts no
        // shadow.
        if (sub->mBonePalettes.mBonePaletteRef != nullptr) {
            sr.RenderObjectShadow(*d.view, &sub->mModel, clip, skin.mCurrClipBounds, sNoRigid, sub->mBonePalettes, kNoWeights,
                                  SubLod(d.lod, *sub), skin.mCurrShadowProj, skin.mRigidAnimationFlag);
        }
    }
    const u32 colour = ShadowColour(L, skin.mShadowLevel, cModelSkinManager::mSingleton.mSilhouetteColour);
    const s16 image = sr.ShadowImage(prepassMemory, skin.mShadowPrepassTexture, skin.mShadowPrepassMaterial, skin.mShadowPrepassResolveMaterial);
    if (!sr.IsDisabled()) {
        sr.Close();
    }
    cModelInstanceManager::RenderShadow(*d.view, skin.mCurrShadowProj, image, skin.mCellIndex,
                                        ShadowReceiverBox(skin.mCurrClipBounds, clip, shadowDir), colour);
    ++sr.shadows_drawn[ShadowRender::eDRAWN_PROJECTED_TEXTURE];
    // Needed only for a shadow made outside the prepass, the case in which dynamic_shadow_image is
    // the image concerned.
    if (!sr.IsDisabled() && !sr.mCurrentShadowIsPrepass) {
        Scene::AddTextureBindingResetPrimitive(sr.dynamic_shadow_image);
    }
}

// Chooses the drawing by shadow type. L is the level found by the light search and faded by
// distance, while the skin's mShadowLevel is its own strength; the colour used by the blob and
// square shapes multiplies the two.
void DrawShadow(cModelSkin& skin, const SkinDraw& d, const cVector& shadowDir, float L) {
    ShadowRender& sr = ShadowRender::mSingleton;
    const cMatrix& clip = skin.mCurrClipLocation;
    const cVector s = Size(skin.mModel.bounds);
    // The mean of the model's width and depth: 0.6 by 1.0 gives 0.8. It serves as the full side of
    // the square footprint, hence the further halving below.
    const float r = 0.5f * (s.x + s.z);
    const u32 colour = ShadowColour(L, skin.mShadowLevel, cModelSkinManager::mSingleton.mBlobColour);
    switch (skin.mShadowType) {
        case cModelSkinManager::eQBLOB:
        case cModelSkinManager::eQSQUARE:
            if (skin.mShadowLevel != 0.0f) {
                sr.RenderQShadow(*d.view, skin.mCurrShadowLocation, cVector(r, 0.0f, r, 0.0f),
                                 skin.mShadowType == cModelSkinManager::eQBLOB ? sr.blob_shadow_image : sr.square_shadow_image, colour);
                ++sr.shadows_drawn[skin.mShadowType == cModelSkinManager::eQBLOB ? ShadowRender::eDRAWN_BLOB : ShadowRender::eDRAWN_SQUARE];
            }
            break;
        case cModelSkinManager::eBLOB:
        case cModelSkinManager::eSQUARE:
            if (skin.mShadowLevel != 0.0f) {
                const cVector size(r, g_ShadowReach, r, 0.0f);
                // FitShadow left the identity for these types, so the projection is made here,
                // just before its use. It replaces mCurrShadowProj after the palettes have been
                // built.
                skin.mCurrShadowProj = GroundProjection(clip, cVector(0.5f * r, 0.5f * g_ShadowReach, 0.5f * r, 0.0f), size);
                cModelInstanceManager::RenderVerticalShadow(*d.view, clip, size, skin.mCurrShadowProj,
                                                            skin.mShadowType == cModelSkinManager::eBLOB ? sr.blob_shadow_image
                                                                                                          : sr.square_shadow_image,
                                                            colour);
                ++sr.shadows_drawn[skin.mShadowType == cModelSkinManager::eBLOB ? ShadowRender::eDRAWN_BLOB : ShadowRender::eDRAWN_SQUARE];
            }
            break;
        case cModelSkinManager::ePROJECTED:
            if (L != 0.0f) {
                ProjectedShadow(skin, d, shadowDir, L);
            }
            break;
        case cModelSkinManager::ePROJECTEDGEOM:
            // L only switches this shadow on or off: the colour passed below is fixed and does not
            // weaken as L falls.
            if (L == 0.0f) {
                break;
            }
            sr.RenderProjectedSkinnedGeometryShadow(*d.view, shadowDir, &skin.mModel, clip, skin.mCurrClipBounds, d.rigid, *d.palettes,
                                                    skin.mCurrBlends.mWeights, d.lod, 0x40000000u, skin.mRigidAnimationFlag);
            for (cModelSkinSubordinate* sub = skin.mpSubordinates; sub != nullptr; sub = sub->mpNext) {
                if (sub->mBonePalettes.mBonePaletteRef != nullptr) {
                    sr.RenderProjectedSkinnedGeometryShadow(*d.view, shadowDir, &sub->mModel, clip, skin.mCurrClipBounds, sNoRigid,
                                                            sub->mBonePalettes, kNoWeights, SubLod(d.lod, *sub), 0x40000000u,
                                                            skin.mRigidAnimationFlag);
                }
            }
            // Counted once for the skin, however many subordinates were drawn with it.
            ++sr.shadows_drawn[ShadowRender::eDRAWN_PROJECTED_GEOMETRY];
            break;
        default: break;
    }
}

}  // namespace

// Finds the lights for one skin, or reuses those of the last search, and hands back the shadow
// direction and level. The results are also stored in the skin, where FitShadow and DrawShadow get
// them from.
cSceneLights* cModelSkin::UpdateLighting(const sRenderView& view, const cMatrix& clipLocation, const cBound& clipBounds,
                                         const cMatrix& lightLocation, cVector& shadowDir, float& shadowLevel, bool cullActive,
                                         bool debugLighting) {
    // Null means that the skin has no lights at all. Render passes that null on to the unlit
    // draws.
    if (mLightingType == cModelSkinManager::eNONE && (mLightSet & cLight::LIGHTSET_TARGET) == 0) {
        return nullptr;
    }
    --mLightUpdateCounter;
    const cVector P = lightLocation.wa;
    // Reuse needs all four: no shadow, a counter not yet run out, no LIGHTSET_TARGET and no
    // movement. A skin with a shadow therefore searches on each call and gets a fresh shadow
    // level.
    if (mShadowType == cModelSkinManager::eNOSHADOW && mLightUpdateCounter >= 1 && (mLightSet & cLight::LIGHTSET_TARGET) == 0 &&
        DistanceSquared(P, mLastLightUpdatePosition) <= sModelSkinLightUpdateThresholdDistanceSquared) {
        shadowDir = mLastShadowDir;
        shadowLevel = mLastShadowLevel;
        return &mSceneLights;
    }
    // The search for the light's cells starts from mLastKnownCellMask, which pass 1 of Render has
    // just updated while culling is active.
    if (cullActive) {
        mLightCellMask = Visibility::VisibilityModule::msSingleton.CellMaskFromPoint(mLastKnownCellMask, P);
    }
    // Rigid models take their lights in world space and skinned ones in camera space, so changing
    // the rigid flag calls for a new search.
    const bool fx = cLights::Singleton.FindLocalLights(
        view, mSceneLights, shadowDir, shadowLevel, clipBounds, clipLocation,
        mRigidAnimationFlag != 0 ? cLights::eLIGHTSPACE_WORLD : cLights::eLIGHTSPACE_CAMERA, &mLightCellMask, &P,
        static_cast<cLight::LightSet>(mLightSet), mLightingType != cModelSkinManager::eNONE ? cLights::LOCALLIGHT_DYNAMIC : cLights::LOCALLIGHT_PRELIT,
        mShadowType != cModelSkinManager::eNOSHADOW ? cLight::eMASK_ALL : static_cast<cLight::TypeMask>(14), nullptr, debugLighting);
    const s32 interval = fx || mShadowType == cModelSkinManager::ePROJECTED ? sModelSkinFXLightUpdateInterval : sModelSkinLightUpdateInterval;
    // A negative counter is carried over instead of being reset, which keeps skins from falling
    // into step after a light change. A counter of 60 is lowered to -40 by Render and to -41 here,
    // and ends at 59, just where it would have been without the change.
    mLightUpdateCounter = mLightUpdateCounter < 0 ? mLightUpdateCounter + interval : interval;
    mLastLightUpdatePosition = P;
    mLastShadowDir = shadowDir;
    mLastShadowLevel = shadowLevel;
    return &mSceneLights;
}

// Works in four passes over one array of visible skins: selection, lights, shadow fitting, and
// palettes with draws. Each pass reads what the earlier ones stored in the skins, so their order
// is fixed.
int cModelSkinManager::Render(sRenderView& aView, const cTime&) {
    // The draws below ask cFogMapRender about fog, so this module goes to the end of the list
    // until the fog module has been called in the current round.
    if (!CheckPrerequisite("FogMapRender")) {
        return MODULE_MOVE_TO_END;
    }
    using Visibility::CVisibilityCull;
    // With an empty set of visible cells culling is switched off, since testing against it would
    // reject each skin.
    const bool cullActive = gDoVisibilityCull && CVisibilityCull::bcullenable && !CVisibilityCull::mvisiblecells.IsEmpty();
    const bool lightsChanged = cLights::Singleton.has_changed;
    // The visibility module's views exist only while a level is loaded.
    const sRenderView* main = CVisibilityCull::mLevel != nullptr ? &CVisibilityCull::mTeleportalView[0] : nullptr;
    // The view whose culling may stay in place at the end; after any other, the parameters of
    // aView are set again.
    const sRenderView* base = main != nullptr && aView.mWorldIndex == main->mWorldIndex ? main : &aView;
    const sRenderView* lastCulled = nullptr;

    // Pass 1: the skins to draw in this view.
    cModelSkin* visible[kMaxVisible];
    u32 count = 0;
    for (cModelSkin* skin = mpSkins; skin != nullptr; skin = skin->mpNext) {
        if (lightsChanged && skin->mLightUpdateCounter > 0) {
            // Drops the counter to 0 or below, so the skin's next UpdateLighting searches again.
            // Counters that have already run out are left alone.
            skin->mLightUpdateCounter -= sModelSkinLightUpdateInterval;
        }
        if (!skin->mAsset.IsLoaded() || skin->mWorldIndex != aView.mWorldIndex || !skin->mModel.loaded_ok ||
            skin->mModel.mPrepareState != -1 || skin->Group() == nullptr) {
            continue;
        }
        const u32 type = skin->Group()->type;
        if (type == 1 || type == 2) {
            continue;
        }
        const cTime& skinTime = Morwel::Clocks::m_GameRenderClock[skin->mTimeline == Morwel::Clocks::eTIMELINE_INGAME ? 0 : 1];
        const bool lit = skin->mLightingType == eLIT;
        const bool quick = skin->mShadowType == eQBLOB || skin->mShadowType == eQSQUARE;
        // Cleared before the first test that can drop the skin, so no matrix from an earlier view
        // is left behind.
        skin->mpCurrCullMat = nullptr;
        // Update comes before culling, so a skin outside the view is still updated. A false result
        // leaves it out of this view.
        if (!skin->Update(&skin->mCurrBlends, &skin->mCurrAnimBlends, lit, lit && quick, skinTime)) {
            continue;
        }
        if (cullActive) {
            const cBound& b = skin->mCurrClipBounds;
            const cVector h((b.max.x - b.min.x) * 0.5f, (b.max.y - b.min.y) * 0.5f, (b.max.z - b.min.z) * 0.5f, 0.0f);
            cMatrix C = skin->mCurrClipLocation;
            // The box becomes a centre and half extents for the cell test. A box from (0,0,0) to
            // (2,4,2) has the half extents (1,2,1); moved by (10,0,0) without rotation, its centre
            // is (11,2,1). C keeps the rotation and takes this centre as its origin.
            const cVector c = C.Apply(cVector(b.min.x + h.x, b.min.y + h.y, b.min.z + h.z, 1.0f));
            C.wa = cVector(c.x, c.y, c.z, 1.0f);
            Visibility::CellMask mask;
            Visibility::VisibilityModule::msSingleton.CellMaskFromOBBox(C, h, skin->mLastKnownCellMask, mask);
            // Stored even if the skin is rejected next, because the following search starts from
            // it.
            skin->mLastKnownCellMask = mask;
            if (!Shares(mask, CVisibilityCull::mvisiblecells)) {
                continue;
            }
            skin->mCellIndex = static_cast<s32>(Visibility::VisibilityModule::msSingleton.CellFromCellMaskContainingPoint(mask, C.wa));
            const sRenderView* V = DrawingView(aView, main, skin->mCellIndex);
            // The culling view and the object matrix must both be set before the visibility test,
            // which is given only the box.
            SetCulling(lastCulled, V);
            Object_CalcVisibility_SetMat(skin->mCurrClipLocation);
            u32 flags = 0;
            float nearZ = 0.0f, farZ = 0.0f;
            if (!Object_CalcVisibility_FromSetMat(&skin->mCurrClipBounds, flags, nearZ, farZ)) {
                continue;
            }
        }
        if (FadeAlpha(*skin) == 0) {
            continue;
        }
        skin->mpCurrCullMat = cullActive ? CVisibilityCull::GetMatrixForCell(skin->mLastKnownCellMask) : nullptr;
        // With the array full, the next visible skin ends the walk, and skins later in the list
        // are neither updated nor drawn in this view.
        if (count == kMaxVisible) {
            break;
        }
        visible[count++] = skin;
    }

    // Pass 2: lights, with the shadow faded out towards the cull distance.
    for (u32 i = 0; i < count; ++i) {
        cModelSkin* skin = visible[i];
        // Flat skins take a plain colour, so they need no light search.
        if (skin->mLightingType != eLIT && skin->mLightingType != eNONE) {
            continue;
        }
        const sRenderView* V = DrawingView(aView, main, skin->mCellIndex);
        cVector shadowDir(0.0f, -1.0f, 0.0f, 1.0f);
        float shadowLevel = 1.0f;
        skin->mpSceneLights = skin->UpdateLighting(*V, skin->mCurrClipLocation, skin->mCurrClipBounds, skin->mCurrLightLocation,
                                                   shadowDir, shadowLevel, cullActive, skin == mpDebugTarget);
        const float D2 = g_ShadowCullDistance * g_ShadowCullDistance;
        const float near2 = 0.81f * D2;
        const float d2 = DistanceSquared(V->mCam.mPos, skin->mCurrClipLocation.wa);
        if (d2 >= D2) {
            skin->mLastShadowLevel = 0.0f;
        } else if (d2 > near2) {
            // The shadow fades over the last tenth of the distance, linearly in the squared
            // distance. For a cull distance of 10 the fade starts at 9, and at 9.5 the factor is 1
            // - (90.25 - 81) / 19, about 0.51.
            skin->mLastShadowLevel *= 1.0f - (d2 - near2) / (D2 - near2);
        }
    }

    // Pass 3: projected shadows fitted to the skins' boxes.
    for (u32 i = 0; i < count; ++i) {
        // Has to follow pass 2, which sets the direction and level, and precede pass 4, which
        // passes the projection to the palette builders.
        FitShadow(*visible[i]);
    }

    // Pass 4: palettes and draws.
    // The de-packer may hold the locked cache: then it is neither taken nor given back here.
    const bool takeCache = !LockedCache::msLCEnabled;
    if (takeCache) {
        LCEnable();
        LockedCache::msLCEnabled = true;
    }
    // One array shared by the skins in turn: its matrices belong to the skin being drawn and are
    // overwritten by the next rigid one.
    static cMatrix sRigid[cModelSkinBase::kMaxRigid];
    cSkinBlendShapes subordinateBlends;
    for (u32 i = 0; i < count; ++i) {
        cModelSkin* skin = visible[i];
        sRenderView* V = DrawingView(aView, main, skin->mCellIndex);
        SetCulling(lastCulled, V);
        if (skin->mpCurrCullMat != nullptr) {
            Object_CalcVisibility_SetMat(skin->mCurrClipLocation, *skin->mpCurrCullMat);
        } else {
            Object_CalcVisibility_SetMat(skin->mCurrClipLocation);
        }
        cModelRender& model = skin->mModel;
        const FileGeomModelGroup* group = skin->Group();
        const SBoneMapping* map = skin->BoneMap();
        const bool rigid = skin->mRigidAnimationFlag != 0;
        // The distance is measured from the camera of the view the skin is drawn through, which
        // may be a teleportal view and not aView.
        const u32 lod = ChooseLod(model, V->mCam, skin->mCurrClipLocation);
        Scene::BonePalettes palettes;
        bool haveRigid = false;
        if (!rigid) {
            skin->BuildBoneMatrices(skin->mpCurrBones, map, group->model_xform.Get(), lod, &palettes, V->mRenderMat, skin->mCurrShadowProj);
        } else {
            // The draws take one matrix per sub-model: a model of more than the array holds is not drawn.
            haveRigid = group->submodels <= cModelSkinBase::kMaxRigid && skin->BuildRigidMatrices(skin->mpCurrBones, map, sRigid);
        }
        const s32 alpha = FadeAlpha(*skin);
        // Pass 1 has dropped skins with an alpha of 0, so what is left is -1 for no fade or a
        // positive value. An alpha of 96 gives the colour 0x60808080.
        const bool fading = alpha > 0;
        const u32 fadeColour = fading ? (static_cast<u32>(alpha) << 24) | 0x808080u : 0u;
        if (skin->mWorldIndex != 0) {
            MaskAnimatedMaterials(model);
        }
        Fogmap fog{};
        // A skin with a fade model is never drawn fogged, whatever its fade level.
        const bool fogged = skin->mpFadeModel == nullptr &&
                            cFogMapRender::mSingleton.InFog(V->mCam, skin->mCurrClipLocation, skin->mCurrClipBounds, model.pContextName, fog, !rigid);
        const cTime& skinTime = Morwel::Clocks::m_GameRenderClock[skin->mTimeline == Morwel::Clocks::eTIMELINE_INGAME ? 0 : 1];
        // Both clocks are set for each skin before its draws, because neighbours in the array may
        // run on different timelines.
        gGroperSC_Time = skinTime;
        GROPERSHOWER::SetTime(skinTime);
        const cMatrix& R = V->mRenderMat;
        const cMatrix& W = skin->mCurrClipLocation;
        const float* weights = skin->mCurrBlends.mWeights;
        cMatrix* palette = palettes.mBonePaletteRef;
        cSceneLights* lights = skin->mpSceneLights;
        // Subordinates' palettes live for this draw only: one not built in it has none.
        for (cModelSkinSubordinate* sub = skin->mpSubordinates; sub != nullptr; sub = sub->mpNext) {
            sub->mBonePalettes = Scene::BonePalettes{};
        }
        // Set only by the two skinned, lit draws without a fade. Subordinates are drawn only after
        // one of these, so a fading or rigid skin shows none.
        bool drewLit = false;
        switch (skin->mLightingType) {
            case eNONE:
                if (!rigid) {
                    model.RenderSkin(R, W, lod, lights, palette, weights, skin->mCurrClipBounds, 0);
                } else if (haveRigid) {
                    if (fogged) {
                        model.RenderFogRigidAnimation(R, V->mCam, sRigid, lights, fog, 0);
                    } else {
                        model.RenderRigidAnimation(R, V->mCam, sRigid, lights, 0);
                    }
                }
                break;
            case eFLAT:
                if (!rigid) {
                    model.RenderFlatSkin(R, W, lod, skin->mRGBA, palette, weights, skin->mCurrClipBounds, 0);
                }
                break;
            case eLIT:
                if (lights == nullptr) {
                    break;
                }
                if (!rigid) {
                    if (fading) {
                        // The fade also goes into the w of the ambient colour: a level of 0.25
                        // gives 0.75 there and 96 in fadeColour.
                        lights->m_AmbientColour.w = 1.0f - skin->mFadeLevel;
                        skin->mpFadeModel->RenderLitFadeSkin(R, W, lod, *lights, fadeColour, palette, weights, skin->mCurrClipBounds, 0,
                                                             skin->mpCurrCullMat);
                    } else if (fogged) {
                        model.RenderFogLitSkin(R, W, lod, *lights, fog, palette, weights, skin->mCurrClipBounds, 0);
                        drewLit = true;
                    } else {
                        model.RenderLitSkin(R, W, lod, *lights, palette, weights, skin->mCurrClipBounds, 0, skin->mpCurrCullMat);
                        drewLit = true;
                    }
                } else if (haveRigid) {
                    if (fogged) {
                        model.RenderFogLitRigidAnimation(R, V->mCam, sRigid, *lights, fog, 0);
                    } else {
                        model.RenderLitRigidAnimation(R, V->mCam, sRigid, *lights, 0);
                    }
                }
                break;
        }
        // Unlit and flat skins end here, without subordinates or a shadow.
        if (skin->mLightingType != eLIT) {
            continue;
        }
        for (cModelSkinSubordinate* sub = drewLit ? skin->mpSubordinates : nullptr; sub != nullptr; sub = sub->mpNext) {
            // Emptied for each subordinate, so the weights of the one before do not carry over.
            subordinateBlends = cSkinBlendShapes{};
            if (!sub->Update(skin->mpCurrBones, &subordinateBlends, &skin->mCurrAnimBlends)) {
                continue;
            }
            const u32 sublod = SubLod(lod, *sub);
            // Built from the parent's bones and kept in the subordinate, where the shadow code
            // finds the palette afterwards.
            sub->BuildBoneMatrices(skin->mpCurrBones, sub->BoneMap(), sub->Group()->model_xform.Get(), sublod, &sub->mBonePalettes,
                                   V->mRenderMat, skin->mCurrShadowProj);
            if (sub->mBonePalettes.mBonePaletteRef == nullptr) {
                continue;
            }
            if (fogged) {
                sub->mModel.RenderFogLitSkin(R, W, sublod, *lights, fog, sub->mBonePalettes.mBonePaletteRef, subordinateBlends.mWeights,
                                             skin->mCurrClipBounds, 0);
            } else {
                sub->mModel.RenderLitSkin(R, W, sublod, *lights, sub->mBonePalettes.mBonePaletteRef, subordinateBlends.mWeights,
                                          skin->mCurrClipBounds, 0);
            }
        }
        // Comes after the subordinates, since their shadows need the palettes built in the loop
        // above.
        const SkinDraw draw{V, lod, &palettes, haveRigid ? sRigid : nullptr};
        DrawShadow(*skin, draw, skin->mLastShadowDir, skin->mLastShadowLevel);
    }
    if (takeCache) {
        LCDisable();
        LockedCache::msLCEnabled = false;
    }
    // Leaves the culling of aView behind if the last skin was culled through a view other than
    // base. Null means that nothing was changed.
    if (lastCulled != nullptr && lastCulled != base) {
        SetCulling(lastCulled, &aView);
    }
    return MODULE_DONE;
}
