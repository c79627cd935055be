/*
 * Turns animated skeleton poses into what a skinned model needs for a frame: bone matrices for the
 * camera and the shadow silhouette, blend weights, locator positions and a clip bound. A skin's
 * Update matches the model file's bones and blend shapes to the animation readers by name, once,
 * then reads the current pose; BuildBoneMatrices or BuildRigidMatrices then turns that pose into
 * matrices. Subordinate skins hang off a parent, own no readers and reuse the parent's, so they
 * update after it. The manager keeps visible and hidden skins in two linked lists and wraps the
 * per-skin settings, which loading a model can partly overrule through ValidateModelSettings.
 */
#include "Models/cModelSkinManager.h"
#include "Models/BoundOrder.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <new>

#include "Allocator/ITaggedAllocator.h"
#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "LayerManager.h"
#include "Maths/cTime.h"
#include "Models/FileGeom.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "ShadowRender.h"
#include "Vodez/Vodez.h"

cModelSkinManager cModelSkinManager::mSingleton;

namespace {

// Skins created together refresh their lights on different frames.
constexpr s32 kLightStaggerWrap = 100;
// Advances on each cModelSkin::Init and wraps to 0 after 100. The negated value becomes the skin's
// light counter, so successive skins start at -1, -2, up to -100, then 0.
s32 sLightUpdateStagger = 0;
// Prepass textures are named from a per-process counter, so every skin gets its own.
u32 sPrepassTextureSerial = 0;

// Shared working memory for BuildBoneMatrices. Each call overwrites it, so two palettes can't be
// built at the same time and nothing in it outlives a call.
sSkinPaletteScratch gPaletteScratch;

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

// An inside-out box: the first point passed to update becomes both its min and its max. Until then
// it fails IsOrdered, which cModelSkin::Update uses to spot a pose that gave no points.
cBound EmptyBound() {
    cBound b;
    b.min = cVector(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f);
    b.max = cVector(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f);
    return b;
}


// Moves each face outward by the same distance, so a box 2 wide grown by 1 becomes 4 wide.
void Grow(cBound& b, float by) {
    b.min.x -= by;
    b.min.y -= by;
    b.min.z -= by;
    b.max.x += by;
    b.max.y += by;
    b.max.z += by;
}

// The matrix's position row and axes as an affine map, inverted (any invertible 3 x 3 part).
cMatrix AffineInverse(const cMatrix& m) {
    // Inverts by cofactors over the determinant, so scale and shear are handled as well as
    // rotation. The input's w column is ignored: the matrix must be affine. For example, scale 2
    // at position (4, 0, 0) has determinant 8 and gives axes of 0.5 and position (-2, 0, 0).
    const float a = m.xa.x, b = m.xa.y, c = m.xa.z;
    const float d = m.ya.x, e = m.ya.y, f = m.ya.z;
    const float g = m.za.x, h = m.za.y, i = m.za.z;
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // With no inverse, the result sends every point to the origin instead of dividing by zero. The
    // test is exact, so a nearly flat matrix still gets an inverse, with very large values.
    if (det == 0.0f) {
        return cMatrix(cVector(0, 0, 0, 0), cVector(0, 0, 0, 0), cVector(0, 0, 0, 0), cVector(0, 0, 0, 1));
    }
    const float k = 1.0f / det;
    cMatrix r(cVector(A * k, -(b * i - c * h) * k, (b * f - c * e) * k, 0.0f),
              cVector(B * k, (a * i - c * g) * k, -(a * f - c * d) * k, 0.0f),
              cVector(C * k, -(a * h - b * g) * k, (a * e - b * d) * k, 0.0f), cVector(0, 0, 0, 1));
    // With row vectors p' = p * A + t, so p = p' * inverse(A) - t * inverse(A). The new position
    // is therefore the old one put through the inverted axes and negated.
    const cVector p = r.ApplyAxes(m.wa);
    r.wa = cVector(-p.x, -p.y, -p.z, 1.0f);
    return r;
}

// The GPU form of a palette entry: stored row k is column k of m, row 2 negated, big-endian.
void StoreEntry(u8* slot, const cMatrix& m) {
    // Transposing puts the position in the fourth value of each stored row: wa.x lands at byte 12
    // and the negated wa.z at byte 44. A slot takes 64 bytes.
    const float rows[4][4] = {{m.xa.x, m.ya.x, m.za.x, m.wa.x},
                              {m.xa.y, m.ya.y, m.za.y, m.wa.y},
                              {-m.xa.z, -m.ya.z, -m.za.z, -m.wa.z},
                              {m.xa.w, m.ya.w, m.za.w, m.wa.w}};
    for (u32 i = 0; i < 16; ++i) {
        Zeph::Endian::big_put(slot + 4 * i, __builtin_bit_cast(u32, rows[i / 4][i % 4]), 4);
    }
}

// Adds w times m to out, all sixteen values, so out must start at zero. Weights are used as given
// and are not normalised; if they sum to less than 1, the result is scaled down with them.
void Accumulate(cMatrix& out, const cMatrix& m, float w) {
    for (cVector cMatrix::*row : {&cMatrix::xa, &cMatrix::ya, &cMatrix::za, &cMatrix::wa}) {
        (out.*row).x += w * (m.*row).x;
        (out.*row).y += w * (m.*row).y;
        (out.*row).z += w * (m.*row).z;
        (out.*row).w += w * (m.*row).w;
    }
}

// The count comes from whoever wrote the pose, so it is capped at the size of the bone array
// before any loop relies on it.
u32 PoseCount(const cSkinBones* bones) {
    return bones->mCount < cSkinBones::kMaxBones ? bones->mCount : cSkinBones::kMaxBones;
}

// Skeleton bone `b` of a pose's `count` bones. A bone past the count follows bone 0, as a bone missing by
// name does, instead of whatever the writer left there; a pose of no bones gives its origin.
const cMatrix& PoseBone(const cMatrix* poseBones, u32 count, const cMatrix& origin, u32 b) {
    return b < count ? poseBones[b] : (count > 0 ? poseBones[0] : origin);
}

// Gives back both materials before the texture they were registered with, and resets each handle
// so that a second call releases nothing. Clearing mShadowPrepass lets SetShadowType create the
// set again later.
void ReleasePrepass(cModelSkin* skin) {
    for (s16* material : {&skin->mShadowPrepassResolveMaterial, &skin->mShadowPrepassMaterial}) {
        if (*material != EngineMaterialManager::INVALID_MATERIAL_HANDLE) {
            LayerManager::UnRegister_Material(*material);
            *material = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
        }
    }
    // Neither 0, the unset value, nor -1 is passed on to be unregistered.
    if (skin->mShadowPrepassTexture != 0 && skin->mShadowPrepassTexture != -1) {
        EngineTextureManager::UnRegister_Texture(skin->mShadowPrepassTexture);
    }
    skin->mShadowPrepassTexture = 0;
    skin->mShadowPrepass = false;
}

// The prepass image's copy and its receivers keep their place among the silhouettes drawn before them,
// so both its materials draw in submission order.
void CreatePrepass(cModelSkin* skin) {
    // The longest name is 13 letters, "0x" and 8 hex digits, 23 characters in all, so it fits
    // without being cut. A cut name could match another skin's texture.
    char name[32];
    std::snprintf(name, sizeof name, "ShadowPrepass0x%x", ++sPrepassTextureSerial);
    skin->mShadowPrepassTexture = EngineTextureManager::Register_Texture(name, ShadowRender::SHADOW_XSIZE, ShadowRender::SHADOW_YSIZE,
                                                                         nullptr, nullptr, 2, 0, 0x40000, 1);
    skin->mShadowPrepassMaterial = LayerManager::_Register_Material(skin->mShadowPrepassTexture, LayerManager::GROUP_DEFAULT_SHADOW, 8,
                                                                    0, EngineMaterialManager::kDrawInSubmissionOrder, LayerManager::LT_OPAQUE, nullptr);
    // This material draws with the finished prepass image. Its render state is changed only if
    // registration gave a valid handle and the material can be found.
    if (skin->mShadowPrepassMaterial != EngineMaterialManager::INVALID_MATERIAL_HANDLE) {
        if (EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(skin->mShadowPrepassMaterial)) {
            m->texture_list[0].set_not_wrapping_u(1);
            m->texture_list[0].set_not_wrapping_v(1);
            m->rstate.set_zwrite_enable(0);
            // Stage 0 gets the texture mode even when the used mask leaves it out; later stages
            // get it only when their bit is set.
            for (u32 stage = 0; stage < EngineMaterial::kPasses; ++stage) {
                if (((m->texturesUsedMask() >> stage) & 1u) != 0 || stage == 0) {
                    m->texture_list[stage].set_texture_mode(1);
                }
            }
            m->rstate.set_tcc(1);
            m->rstate.set_alpha_mode(BLENDMODE_SRCALPHA_KEEP);
            m->rstate.set_frame_mask(0xFF000000u);
        }
    }
    skin->mShadowPrepassResolveMaterial = LayerManager::_Register_Material(
        skin->mShadowPrepassTexture, LayerManager::GROUP_DEFAULT_SHADOWMAP, 8, 0, EngineMaterialManager::kDrawInSubmissionOrder, LayerManager::LT_OPAQUE, nullptr);
    // Set even if a registration above failed, so that ReleasePrepass still runs and returns
    // whatever was obtained. It skips the handles that are invalid.
    skin->mShadowPrepass = true;
}

// Empties both models but leaves the fade model allocated; its memory is given back in
// SetFadeEnable(false).
void CleanModels(cModelSkinBase* skin) {
    skin->mModel.Clean();
    if (skin->mpFadeModel != nullptr) {
        skin->mpFadeModel->Clean();
    }
}

// Slot 0 is the in-game clock, and any other active timeline reads slot 1. The reference follows
// the live clock, so it is not a snapshot of the time.
const cTime& RenderTimeOfActiveTimeline() {
    return Morwel::Clocks::m_GameRenderClock[Morwel::Clocks::m_ActiveTimeline == Morwel::Clocks::eTIMELINE_INGAME ? 0 : 1];
}

}  // namespace

// [SECTION] Shared skin state

void cModelSkinBase::InitBase() {
    // Clearing mResolvedFlag makes the next Update build the name tables. Until then the zeroed
    // remap sends every bone to skeleton bone 0.
    mpFadeModel = nullptr;
    mHiddenFlag = 0;
    std::memset(mIdxRemap, 0, sizeof mIdxRemap);
    mResolvedFlag = 0;
    mMismatchFlag = 0;
}

void cModelSkinBase::DeInitBase() { CleanModels(this); }

// Needs both a built model and a loaded asset, since the group lies in the asset's data. Callers
// treat null as "nothing to draw yet".
const FileGeomModelGroup* cModelSkinBase::Group() const {
    return mModel.header != nullptr && mAsset.IsLoaded() ? mModel.Group() : nullptr;
}

// Refuses a model with more bones or morph targets than the fixed tables hold. The Update methods
// rely on this: they loop over group->morphTargets without a cap of their own, so they must keep
// calling this first.
const SBoneMapping* cModelSkinBase::BoneMap() const {
    const FileGeomModelGroup* group = Group();
    if (group == nullptr || !group->pBoneMap) {
        return nullptr;
    }
    const SBoneMapping* map = group->pBoneMap.Get();
    if (map->realBones > kMaxBones || group->morphTargets > kMaxMorphTargets) {
        return nullptr;
    }
    return map;
}

// Fills mIdxRemap, from model bone to skeleton bone, by looking each name up in the reader's BONES
// array. A missing bone follows bone 0 and does not fail the call; false means there was nothing
// to map or no reader, and Update tries again next time. With handleMismatchedBones set, missing
// bones are accepted without raising mMismatchFlag.
bool cModelSkinBase::BuildBoneMappingTable(const SBoneMapping* map, cVodezReader* boneReader, bool handleMismatchedBones) {
    const u32 bones = map != nullptr ? u32{map->realBones} : 0u;
    if (bones == 0 || bones > kMaxBones || boneReader == nullptr) {
        return false;
    }
    mMismatchFlag = 0;
    const BigPtr32<const char>* names = map->ppBoneNames.Get();
    for (u32 i = 0; i < bones; ++i) {
        char name[kNameLength + 1];
        u32 length = 0;
        // Names are brought to one form before the lookup: letters go to upper case, and anything
        // but letters, digits and underscores is dropped. "Left-Arm 01" becomes "LEFTARM01". The
        // limit counts kept characters, which leaves room for the terminator.
        for (const char* c = names != nullptr ? names[i].Get() : nullptr; c != nullptr && *c != 0 && length < kNameLength; ++c) {
            if (*c >= 'a' && *c <= 'z') {
                name[length++] = static_cast<char>(*c - 'a' + 'A');
            } else if ((*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_') {
                name[length++] = *c;
            }
        }
        name[length] = 0;
        u32 index = 0;
        // A skeleton bone past the pose's 128 cannot drive anything: it counts as missing.
        if (VODEZ::ReaderGetArrayIndex(boneReader, "BONES", name, index) && index < cSkinBones::kMaxBones) {
            mIdxRemap[i] = static_cast<u8>(index);
        } else {
            mIdxRemap[i] = 0;
            if (!handleMismatchedBones) {
                mMismatchFlag = 1;
            }
        }
    }
    return true;
}

// Fills mIdxBlendRemap, from morph target to animation weight. A target whose name isn't found, or
// whose index is too large, points at the last weight slot. A model with no targets, or a skin
// with no blend reader, counts as success, because a failure here would keep Update from ever
// finishing its setup.
bool cModelSkinBase::BuildBlendShapeMappingTable(const FileGeomModelGroup* group, cVodezReader* blendShapeReader) {
    if (group == nullptr || group->morphTargets == 0 || blendShapeReader == nullptr || !group->morphTargetName) {
        return true;
    }
    const u32 targets = group->morphTargets < kMaxMorphTargets ? u32{group->morphTargets} : kMaxMorphTargets;
    const BigPtr32<const char>* names = group->morphTargetName.Get();
    for (u32 i = 0; i < targets; ++i) {
        u32 index = 0;
        const char* name = names[i].Get();
        const bool found = name != nullptr && VODEZ::ReaderGetArrayIndex(blendShapeReader, "WEIGHTS", name, index) &&
                           index < cSkinBlendShapes::kMaxWeights;
        mIdxBlendRemap[i] = static_cast<u8>(found ? index : cSkinBlendShapes::kMaxWeights - 1);
    }
    return true;
}

// Writes two palettes in one block: n entries for the camera, then the same n for the shadow
// silhouette. With n = 40 the block holds 80 matrices; entry 3 is at byte 192 for the camera and
// at byte 64 * 43 = 2752 for the silhouette. Every early return leaves out as the caller set it,
// so the caller must clear it beforehand.
void cModelSkinBase::BuildBoneMatrices(const cSkinBones* bones, const SBoneMapping* map, const cMatrix& xform, u32 lod,
                                       Scene::BonePalettes* out, const cMatrix& view, const cMatrix& shadowRender) const {
    if (bones == nullptr || map == nullptr || out == nullptr) {
        return;
    }
    const u32 r = map->realBones;
    // The file has four palette sizes; levels past 3 share the last one.
    const u32 n = map->BonePaletteSizeForLOD[lod < 3 ? lod : 3];
    if (n == 0 || r > kMaxBones) {
        return;
    }
    const u32 multi = map->multiBones;
    const Zeph::Endian::BigU16* index = map->pBonePaletteIndex.Get();
    const u8* multiIndex = map->pMultiBoneIndex.Get();
    const Zeph::Endian::BigF32* multiWeight = map->pMultiBoneWeight.Get();
    // Checked before the frame's matrix array is asked for, so a map without an index takes no
    // frame memory.
    if (index == nullptr) {
        return;
    }
    u8* palette = reinterpret_cast<u8*>(Scene::Add_MatrixArray(2 * n));
    if (palette == nullptr) {
        return;
    }
    out->mBonePaletteRef = reinterpret_cast<cMatrix*>(palette);
    out->mPaletteSize = static_cast<s32>(n);

    sSkinPaletteScratch& scratch = gPaletteScratch;
    const FileMatrix* model2Bone = map->aModel2Bone();
    // Converts the file matrices to native form first. The next loop but one overwrites each mSkin
    // entry with its finished matrix, reading the old value on the way.
    for (u32 i = 0; i < r; ++i) {
        scratch.mSkin[i] = model2Bone[i].Get();
    }
    // Takes a matrix that already ends in view back out of it and on into silhouette pixels. Each
    // silhouette entry then costs one multiplication instead of a second pass over the bones.
    const cMatrix T = AffineInverse(view) * shadowRender * ShadowRender::SilhouettePixelMatrix();

    const u32 count = PoseCount(bones);
    for (u32 i = 0; i < count; ++i) {
        scratch.mBones[i] = bones->mBones[i];
    }
    for (u32 i = 0; i < r; ++i) {
        // Applied left to right: the caller's transform, model space to bone space, the bone's
        // pose, then the view. Changing the order would rotate vertices about the wrong origin.
        scratch.mSkin[i] = xform * scratch.mSkin[i] * PoseBone(scratch.mBones, count, bones->mOrigin, mIdxRemap[i]) * view;
    }
    const cMatrix zero(cVector(0, 0, 0, 0), cVector(0, 0, 0, 0), cVector(0, 0, 0, 0), cVector(0, 0, 0, 0));
    for (u32 j = 0; j < n; ++j) {
        // A palette number below r names a single bone. Numbers from r up name a blend of four
        // bones: with r = 50, p = 53 is blend 3, whose bones and weights are at positions 12 to
        // 15. A number outside both ranges leaves a zero matrix.
        const u32 p = index[j];
        cMatrix X = zero;
        if (p < r) {
            X = scratch.mSkin[p];
        } else if (p - r < multi && multiIndex != nullptr && multiWeight != nullptr) {
            const u32 k = p - r;
            for (u32 q = 0; q < 4; ++q) {
                const u32 b = multiIndex[4 * k + q];
                // A blend may name a bone the model doesn't have. That share is left out, and the
                // other weights are not raised to make up for it.
                if (b < r) {
                    Accumulate(X, scratch.mSkin[b], multiWeight[4 * k + q]);
                }
            }
        }
        StoreEntry(palette + 64 * j, X);
        // T is applied after blending. Matrix products are linear, so this gives the same result
        // as blending four bones already taken to shadow space.
        StoreEntry(palette + 64 * (n + j), X * T);
    }
}

// Gives one object-to-world matrix per sub-model, for models whose parts move whole. Unlike
// BuildBoneMatrices it applies neither a view nor a caller transform. The out array needs room for
// the sub-model count, capped at kMaxRigid.
bool cModelSkinBase::BuildRigidMatrices(const cSkinBones* bones, const SBoneMapping* map, cMatrix* out) const {
    const FileGeomModelGroup* group = Group();
    if (group == nullptr || bones == nullptr || map == nullptr || out == nullptr) {
        return false;
    }
    // The number of posed sub-models is the smallest of the sub-model count, the bone count and
    // kMaxRigid. With 6 sub-models and 4 bones, four follow bones and the last two are filled in
    // below.
    u32 m = group->submodels;
    m = m < map->realBones ? m : u32{map->realBones};
    m = m < kMaxRigid ? m : kMaxRigid;
    const FileMatrix* model2Bone = map->aModel2Bone();
    for (u32 i = 0; i < m; ++i) {
        out[i] = model2Bone[i].Get() * PoseBone(bones->mBones, PoseCount(bones), bones->mOrigin, mIdxRemap[i]);
    }
    // Sub-models without a bone of their own stay at the pose's origin rather than another skin's place.
    const u32 placed = group->submodels < kMaxRigid ? u32{group->submodels} : kMaxRigid;
    for (u32 i = m; i < placed; ++i) {
        out[i] = bones->mOrigin;
    }
    // False when no sub-model has a bone, even though out may have been filled with the origin.
    return m > 0;
}

// [SECTION] Skins

void cModelSkin::Init() {
    // Overwrites handles and pointers without releasing them, so a skin that has been used must go
    // through DeInit first. The asset receives the skin's address and that of its bone reader
    // pointer, so the skin must stay where it is in memory while the asset refers to it.
    InitBase();
    mpNext = mpPrev = nullptr;
    mAsset.mpSkinBase = this;
    mAsset.mpSkin = this;
    mAsset.mppVodezBoneReader = &mpVodezBoneReader;
    mBaseLayer = 0;
    mpNodeName = nullptr;
    mpGroupName = nullptr;
    mTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    mLightingType = cModelSkinManager::eLIT;
    mRGBA = 0x80808080u;
    mShadowType = cModelSkinManager::eNOSHADOW;
    mpVodezBoneReader = mpVodezBlendShapeReader = mpClipLocatorReader = mpLightLocatorReader = mpShadowLocatorReader = nullptr;
    mRigidAnimationFlag = 0;
    mWorldIndex = 0;
    mFadeLevel = 0.0f;
    mShadowLevel = 1.0f;
    mLightSet = cLight::LIGHTSET_GLOBAL;
    mCustomLightSet = 0;
    // No cell is known yet, while the light mask starts with every bit set and so excludes no
    // cell.
    mLastKnownCellMask.v[0] = mLastKnownCellMask.v[1] = 0;
    mLightCellMask.v[0] = mLightCellMask.v[1] = ~u64{0};
    mpSubordinates = nullptr;
    mShadowPrepass = false;
    mShadowPrepassMaterial = mShadowPrepassResolveMaterial = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    mShadowPrepassTexture = 0;
    mCellIndex = kNoCell;
    mpCurrBones = nullptr;
    mCurrClipLocation = Identity();
    mCurrLightLocation = Identity();
    mCurrShadowLocation = Identity();
    mCurrShadowProj = Identity();
    mCurrClipBounds = EmptyBound();
    if (++sLightUpdateStagger > kLightStaggerWrap) {
        sLightUpdateStagger = 0;
    }
    mLightUpdateCounter = -sLightUpdateStagger;
}

void cModelSkin::DeInit() {
    // The models go first: the fade model is built with the bone reader as its instance id, so it
    // is cleaned while that reader still exists.
    CleanModels(this);
    const cTime zero(0);
    for (cVodezReader** reader :
         {&mpVodezBoneReader, &mpVodezBlendShapeReader, &mpClipLocatorReader, &mpLightLocatorReader, &mpShadowLocatorReader}) {
        VODEZ::ReaderDestroy(*reader, zero);
        *reader = nullptr;
    }
    if (mShadowPrepass) {
        ReleasePrepass(this);
    }
}

// Keeps one rule: the prepass texture and materials exist exactly while the type is ePROJECTED.
// Setting the same type again neither creates nor releases anything.
void cModelSkin::SetShadowType(cModelSkinManager::eShadowType type) {
    if (mShadowPrepass && type != cModelSkinManager::ePROJECTED) {
        ReleasePrepass(this);
    } else if (!mShadowPrepass && type == cModelSkinManager::ePROJECTED) {
        CreatePrepass(this);
    }
    mShadowType = type;
}

namespace {

// "BONESTACK.BONES." and the element name; false (reader left null) when the name does not fit.
void LocatorReader(cVodezReader*& reader, const char* nodeName, const char* elementName, const char* fileName, const cTime& time) {
    // The old reader is dropped before the names are checked, so a call with an empty name clears
    // the locator. Update then uses its fallback position.
    VODEZ::ReaderDestroy(reader, time);
    reader = nullptr;
    if (nodeName == nullptr || *nodeName == 0 || elementName == nullptr || *elementName == 0) {
        return;
    }
    // A node name stored in the model file wins over the caller's, but the caller's must still be
    // non-empty to get this far.
    const char* element = fileName != nullptr ? fileName : elementName;
    char full[64];
    const int written = std::snprintf(full, sizeof full, "BONESTACK.BONES.%s", element);
    // snprintf returns the length it needed, so 64 or more means the text was cut. The prefix
    // takes 16 characters, which leaves 47 for the element name.
    if (written < 0 || static_cast<u32>(written) >= sizeof full) {
        PlatformTrace("ModelSkinManager: the locator name %s is too long\n", element);
        return;
    }
    reader = VODEZ::ReaderCreate(nullptr, nodeName, full, "cMatrix", time, 0);
}

}  // namespace

// Before the model is loaded the caller's element name is used. ValidateModelSettings calls this
// again with the file's own node, replacing the reader.
void cModelSkin::SetClipLocator(const char* nodeName, const char* elementName, const cTime& time) {
    const FileGeomModelGroup* group = Group();
    LocatorReader(mpClipLocatorReader, nodeName, elementName, group != nullptr && group->clipnode ? group->clipnode.Get() : nullptr, time);
}

void cModelSkin::SetLightLocator(const char* nodeName, const char* elementName, const cTime& time) {
    const FileGeomModelGroup* group = Group();
    LocatorReader(mpLightLocatorReader, nodeName, elementName, group != nullptr && group->litnode ? group->litnode.Get() : nullptr, time);
}

// Unlike the clip and light locators, the element name is used as given: no prefix is added, and
// the model file has no say.
void cModelSkin::SetShadowLocator(const char* nodeName, const char* elementName, const cTime& time) {
    VODEZ::ReaderDestroy(mpShadowLocatorReader, time);
    mpShadowLocatorReader = nullptr;
    if (nodeName != nullptr && *nodeName != 0 && elementName != nullptr && *elementName != 0) {
        mpShadowLocatorReader = VODEZ::ReaderCreate(nullptr, nodeName, elementName, "cMatrix", time, 0);
    }
}

void cModelSkin::ValidateModelSettings() {
    // Asks only for a built model, where Group() also needs the asset to be loaded. The locator
    // names are passed explicitly below because the setters might get null from Group().
    const FileGeomModelGroup* group = mModel.header != nullptr ? mModel.Group() : nullptr;
    if (group == nullptr) {
        return;
    }
    // A caller's eFLAT survives loading. Otherwise bit 0 of the file's flags decides between lit
    // and unlit.
    if (mLightingType != cModelSkinManager::eFLAT) {
        mLightingType = (group->flags & 1u) != 0 ? cModelSkinManager::eLIT : cModelSkinManager::eNONE;
    }
    // A custom set replaces the whole light set and adds the target bit. Without one, types 2, 3
    // and 4 keep just the target bit of the old set and add their own groups; other types leave
    // the set alone.
    if (mCustomLightSet != 0) {
        mLightSet = mCustomLightSet | cLight::LIGHTSET_TARGET;
    } else {
        switch (group->type) {
            case 2:
            case 3: mLightSet = (mLightSet & cLight::LIGHTSET_TARGET) | cLight::LIGHTSET_PROP; break;
            case 4: mLightSet = (mLightSet & cLight::LIGHTSET_TARGET) | cLight::LIGHTSET_PEOPLE | cLight::LIGHTSET_CREATURE; break;
            default: break;
        }
    }
    // Overwrites whatever SetRigidAnimationFlag stored, so a manual value lasts until the next
    // validation.
    mRigidAnimationFlag = group->type == 3 ? 1u : 0u;
    if (mpNodeName != nullptr) {
        const cTime& now = RenderTimeOfActiveTimeline();
        if (group->clipnode) SetClipLocator(mpNodeName, group->clipnode.Get(), now);
        if (group->litnode) SetLightLocator(mpNodeName, group->litnode.Get(), now);
    }
}

// Brings the skin up to the given time: name tables if still needed, pose, blend weights,
// locators, then the clip bound, which depends on the pose and clip locator before it. A false
// return before the pose is read leaves blends untouched; a false at the end means the reader had
// no pose, though the weights and fallback locations have been set.
bool cModelSkin::Update(cSkinBlendShapes* blends, cSkinBlendShapes* animBlends, bool lit, bool shadow, const cTime& time) {
    const FileGeomModelGroup* group = Group();
    const SBoneMapping* map = BoneMap();
    if (group == nullptr || map == nullptr) {
        return false;
    }
    // Both tables must succeed before the flag stays set. On failure the work is repeated on the
    // next call, so a reader that appears late is still picked up.
    if (mResolvedFlag == 0) {
        mResolvedFlag = BuildBoneMappingTable(map, mpVodezBoneReader, false) ? 1 : 0;
        if (mResolvedFlag != 0) {
            mResolvedFlag = BuildBlendShapeMappingTable(group, mpVodezBlendShapeReader) ? 1 : 0;
        }
        if (mResolvedFlag == 0) {
            return false;
        }
    }
    // Keeps the pointer the reader returns, not a copy, so the pose is the reader's data. It may
    // be null, which each use below allows for.
    mpCurrBones = static_cast<cSkinBones*>(VODEZ::ReaderUpdateGetpIdata(mpVodezBoneReader, time));

    std::memset(blends->mWeights, 0, sizeof blends->mWeights);
    if (mpVodezBlendShapeReader != nullptr && VODEZ::ReaderUpdate(mpVodezBlendShapeReader, animBlends, time)) {
        const u32 targets = group->morphTargets;
        // Reorders the weights from the animation's order to the model's. If model target 2 maps
        // to animation weight 7, blends gets weight 7 in place 2.
        blends->mCount = targets;
        for (u32 i = 0; i < targets; ++i) {
            blends->mWeights[i] = animBlends->mWeights[mIdxBlendRemap[i]];
        }
    } else {
        blends->mCount = 0;
    }
    // The last output weight is forced to 0 whatever the loop copied there.
    blends->mWeights[cSkinBlendShapes::kMaxWeights - 1] = 0.0f;

    // Without a working clip locator the skin's clip space is the pose's origin, or identity when
    // there is no pose.
    if (mpClipLocatorReader == nullptr || !VODEZ::ReaderUpdate(mpClipLocatorReader, &mCurrClipLocation, time)) {
        mCurrClipLocation = mpCurrBones != nullptr ? mpCurrBones->mOrigin : Identity();
    }
    // Forces an affine matrix, which AffineInverse below assumes because it doesn't look at the w
    // column.
    mCurrClipLocation.xa.w = mCurrClipLocation.ya.w = mCurrClipLocation.za.w = 0.0f;
    mCurrClipLocation.wa.w = 1.0f;
    // The light and shadow locations are refreshed on request only. When the argument is false,
    // the value from an earlier update stays.
    if (lit) {
        if (mpLightLocatorReader == nullptr || !VODEZ::ReaderUpdate(mpLightLocatorReader, &mCurrLightLocation, time)) {
            mCurrLightLocation = mCurrClipLocation;
        }
        mCurrLightLocation.wa.w = 1.0f;
    }
    if (shadow) {
        if (mpShadowLocatorReader == nullptr || !VODEZ::ReaderUpdate(mpShadowLocatorReader, &mCurrShadowLocation, time)) {
            mCurrShadowLocation = mCurrClipLocation;
        }
    }

    // The bound is kept in the clip locator's space, so world bone positions go through its
    // inverse. The model's own bound is the starting value and remains when there is no pose.
    mCurrClipBounds = mModel.bounds;
    if (mpCurrBones != nullptr) {
        const cMatrix inverse = AffineInverse(mCurrClipLocation);
        const u32 count = PoseCount(mpCurrBones);
        // A skinned model gets a box round its bone positions instead of its file bound, since a
        // pose can carry it far from where it was built. Vertices reach beyond the bones, hence
        // the added margin.
        if (mRigidAnimationFlag == 0) {
            cBound box = EmptyBound();
            for (u32 i = 0; i < count; ++i) {
                box.update(inverse.Apply(mpCurrBones->mBones[i].wa));
            }
            // A box with no size on any axis, such as from a single bone, says nothing about the
            // model's extent, so the file's bound is kept. A box that is thin on just one or two
            // axes is still used.
            const bool flat = IsOrdered(box) && box.min.x == box.max.x && box.min.y == box.max.y && box.min.z == box.max.z;
            if (IsOrdered(box) && !flat) {
                Grow(box, kClipBoundsExpansion);
                mCurrClipBounds = box;
            }
        } else {
            // Rigid models widen the file's bound by each sub-model's position instead of
            // replacing it.
            const u32 submodels = group->submodels < count ? u32{group->submodels} : count;
            for (u32 i = 0; i < submodels; ++i) {
                mCurrClipBounds.update(inverse.Apply(mpCurrBones->mBones[i].wa));
            }
            // Worked out once, when the first rigid skin gets here, and then kept. A reach of 50
            // would give a margin of 5 on each side.
            static const float sRigidGrowth = g_ShadowReach / 10.0f;
            Grow(mCurrClipBounds, sRigidGrowth);
        }
    }
    return mpCurrBones != nullptr;
}

// [SECTION] Subordinates

void cModelSkinSubordinate::AttachParent(cModelSkin* parent) {
    // Puts this at the head of the parent's list. It must not be attached already, because the old
    // links are overwritten. The asset is given the address of the parent's bone reader pointer,
    // so it sees a reader the parent creates later.
    mpPrev = nullptr;
    mpNext = parent->mpSubordinates;
    if (parent->mpSubordinates != nullptr) {
        parent->mpSubordinates->mpPrev = this;
    }
    parent->mpSubordinates = this;
    mpParent = parent;
    mAsset.mpSkinBase = this;
    mAsset.mpSkin = nullptr;
    mAsset.mppVodezBoneReader = &parent->mpVodezBoneReader;
}

void cModelSkinSubordinate::DetachParent() {
    // Without a parent there is nothing to undo, so a repeated call does nothing.
    if (mpParent == nullptr) {
        return;
    }
    if (mpPrev != nullptr) {
        mpPrev->mpNext = mpNext;
    } else {
        // Having no previous entry means this is the head, so the parent's list pointer has to
        // move on.
        mpParent->mpSubordinates = mpNext;
    }
    if (mpNext != nullptr) {
        mpNext->mpPrev = mpPrev;
    }
    mpNext = mpPrev = nullptr;
    mAsset.mppVodezBoneReader = nullptr;
    DeInitBase();
    mpParent = nullptr;
}

// Takes the animation weights the parent's Update has just read, so the parent must be updated
// first. The first argument is not used. A hidden or undrawable subordinate returns false without
// touching blends.
bool cModelSkinSubordinate::Update(const cSkinBones*, cSkinBlendShapes* blends, const cSkinBlendShapes* animBlends) {
    const FileGeomModelGroup* group = Group();
    const SBoneMapping* map = BoneMap();
    if (mpParent == nullptr || !mModel.IsDrawable() || mHiddenFlag != 0 || group == nullptr || map == nullptr) {
        return false;
    }
    if (mResolvedFlag == 0) {
        // Passes true because a subordinate may use bones the parent's skeleton lacks; those
        // follow bone 0 without marking a mismatch.
        mResolvedFlag = BuildBoneMappingTable(map, mpParent->mpVodezBoneReader, true) ? 1 : 0;
        if (mResolvedFlag != 0) {
            mResolvedFlag = BuildBlendShapeMappingTable(group, mpParent->mpVodezBlendShapeReader) ? 1 : 0;
        }
        if (mResolvedFlag == 0) {
            return false;
        }
    }
    const u32 targets = group->morphTargets;
    blends->mCount = targets;
    for (u32 i = 0; i < targets; ++i) {
        blends->mWeights[i] = animBlends->mWeights[mIdxBlendRemap[i]];
    }
    blends->mWeights[cSkinBlendShapes::kMaxWeights - 1] = 0.0f;
    return true;
}

// [SECTION] Module

int cModelSkinManager::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    if (!mAllocator.Init("ModelSkinManager", sizeof(cModelSkin), kSlots, allocator, cSlotAllocator::SFB_HEAPALLOC)) {
        PlatformTrace("ModelSkinManager: no memory for the skin pool\n");
    }
    // Kept because SetFadeEnable allocates and frees fade models from it directly, outside the
    // skin pool.
    mpBaseAllocator = allocator;
    mpSkins = mpHiddenSkins = nullptr;
    mBlobColour = 0x80808080u;
    mSilhouetteColour = 0x40000000u;
    mMipmapBias = 0.0f;
    mpDebugTarget = nullptr;
    return MODULE_DONE;
}

int cModelSkinManager::PostDeInit() {
    mAllocator.ReleaseTables();
    return MODULE_DONE;
}

// [SECTION] Creation and destruction

// [SECTION] Settings

void cModelSkinManager::SetRigidAnimationFlag(cModelSkin* skin, u32 flag) {
    if (skin != nullptr) skin->mRigidAnimationFlag = flag;
}

u32 cModelSkinManager::GetRigidAnimationFlag(const cModelSkin* skin) { return skin != nullptr ? skin->mRigidAnimationFlag : 0; }

void cModelSkinManager::SetHiddenFlag(cModelSkin* skin, u32 flag) {
    // The flag decides which list ListOf returns, so the skin must be unlinked before the flag
    // changes and linked after. The other order would take it out of the wrong list and could
    // damage both.
    if (skin == nullptr || skin->mHiddenFlag == flag) {
        return;
    }
    Unlink(ListOf(skin), skin);
    skin->mHiddenFlag = flag;
    LinkHead(ListOf(skin), skin);
}

void cModelSkinManager::SetHiddenFlag(cModelSkinSubordinate* subordinate, u32 flag) {
    // Subordinates stay in their parent's list whether hidden or not; their Update tests the flag.
    if (subordinate != nullptr) subordinate->mHiddenFlag = flag;
}

void cModelSkinManager::SetLightingType(cModelSkin* skin, eLightingType type) {
    // Accepts eFLAT and ignores the other types, which ValidateModelSettings takes from the model
    // file.
    if (skin != nullptr && type == eFLAT) skin->mLightingType = eFLAT;
}

cModelSkinManager::eLightingType cModelSkinManager::GetLightingType(const cModelSkin* skin) {
    return skin != nullptr ? skin->mLightingType : eNONE;
}

void cModelSkinManager::SetShadowType(cModelSkin* skin, eShadowType type) {
    if (skin != nullptr) skin->SetShadowType(type);
}

void cModelSkinManager::SetClipLocator(cModelSkin* skin, const char* nodeName, const char* elementName, const cTime& time) {
    if (skin != nullptr) skin->SetClipLocator(nodeName, elementName, time);
}

void cModelSkinManager::SetLightLocator(cModelSkin* skin, const char* nodeName, const char* elementName, const cTime& time) {
    if (skin != nullptr) skin->SetLightLocator(nodeName, elementName, time);
}

void cModelSkinManager::SetShadowLocator(cModelSkin* skin, const char* nodeName, const char* elementName, const cTime& time) {
    if (skin != nullptr) skin->SetShadowLocator(nodeName, elementName, time);
}

void cModelSkinManager::SetWorldIndex(cModelSkin* skin, u32 index) {
    if (skin != nullptr) skin->mWorldIndex = index;
}

u32 cModelSkinManager::GetWorldIndex(const cModelSkin* skin) { return skin != nullptr ? skin->mWorldIndex : 0; }

void cModelSkinManager::SetCustomLightSet(cModelSkin* skin, u32 set) {
    if (skin == nullptr) {
        return;
    }
    // A set of 0 ends the override. Validation does more than the light set: it also resets the
    // rigid flag and recreates the clip and light readers the file names.
    skin->mCustomLightSet = set;
    skin->ValidateModelSettings();
}

void cModelSkinManager::SetLightSet(cModelSkin* skin, u32 set) {
    // Takes effect at once, but a later ValidateModelSettings can replace it with a custom set or
    // the file type's groups.
    if (skin != nullptr) skin->mLightSet = set;
}

u32 cModelSkinManager::GetLightSet(const cModelSkin* skin) { return skin != nullptr ? skin->mLightSet : cLight::LIGHTSET_GLOBAL; }

void cModelSkinManager::SetTimeline(cModelSkin* skin, Morwel::Clocks::Timeline timeline) {
    if (skin != nullptr) skin->mTimeline = timeline;
}

void cModelSkinManager::SetFadeEnable(cModelSkin* skin, bool enable) {
    if (skin == nullptr) {
        return;
    }
    skin->mFade.SetEnable(enable);
    cModelSkinManager& m = mSingleton;
    if (enable) {
        // Enabling twice keeps the existing fade model.
        if (skin->mpFadeModel != nullptr || m.mpBaseAllocator == nullptr) {
            return;
        }
        void* memory = m.mpBaseAllocator->Alloc(sizeof(cModelRender), "ModelSkinManager::FadeEnable", 0);
        // Fading is already enabled in mFade at this point, so mpFadeModel can be null while
        // fading is on, and users of the pointer must test it.
        if (memory == nullptr) {
            return;
        }
        skin->mpFadeModel = new (memory) cModelRender;
        skin->mpFadeModel->Init(skin->mModel.name, LayerManager::GROUP_DEFAULT_FADE, 0, cModelRender::eTYPE_FADE, false, false);
        // The fade model is built from the same data block as the main model, so that block must
        // outlive both. If the asset isn't loaded yet, the model is only initialised here.
        if (skin->mAsset.IsLoaded() && skin->mAsset.mpData != nullptr && skin->mAsset.mSize != 0) {
            skin->mpFadeModel->BuildModel(skin->mAsset.mpData, skin->mAsset.mSize, skin->mpVodezBoneReader);
        }
        return;
    }
    if (skin->mpFadeModel != nullptr) {
        // Undoes creation in reverse: release what the model took, run the destructor that matches
        // the placement new, then free with the size used to allocate.
        skin->mpFadeModel->Clean();
        skin->mpFadeModel->~cModelRender();
        m.mpBaseAllocator->Free(skin->mpFadeModel, sizeof(cModelRender));
        skin->mpFadeModel = nullptr;
    }
}

void cModelSkinManager::SetFadeLevel(cModelSkin* skin, float level) {
    if (skin == nullptr) {
        return;
    }
    // The level is stored both in mFade and in the skin's own field; setting one alone would let
    // them disagree.
    skin->mFade.SetLevel(level);
    skin->mFadeLevel = level;
}

void cModelSkinManager::SetShadowLevel(cModelSkin* skin, float level) {
    if (skin != nullptr) skin->mShadowLevel = level;
}

// Returns the name as written in the file, not the upper-case form used for lookup. It points into
// the asset's data, so it must not be kept past an unload.
const char* cModelSkinManager::GetBoneName(const cModelSkinBase* skin, u32 index) {
    if (skin == nullptr) {
        return nullptr;
    }
    const FileGeomModelGroup* group = skin->Group();
    if (group == nullptr || !group->pBoneMap || index >= group->pBoneMap->realBones) {
        return nullptr;
    }
    return group->pBoneMap->ppBoneNames.Get()[index].Get();
}

const Visibility::CellMask* cModelSkinManager::GetCellMask(const cModelSkin* skin) {
    // Points at the skin's own field, so the contents change as the skin is updated.
    return skin != nullptr ? &skin->mLastKnownCellMask : nullptr;
}

u32 cModelSkinManager::GetMorphTargets(const cModelSkin* skin) {
    const FileGeomModelGroup* group = skin != nullptr ? skin->Group() : nullptr;
    return group != nullptr ? u32{group->morphTargets} : 0u;
}

// Unlike most getters here, this one and GetpModel need a non-null skin.
const ResourceIdentifier* cModelSkinManager::GetModelName(const cModelSkin* skin) { return skin->mpModelName; }

cModelRender* cModelSkinManager::GetpModel(cModelSkinBase* skin) { return &skin->mModel; }

// A result of 0 can mean skeleton bone 0, a bone missing by name, an index out of range or a table
// not built yet; IsBoneRemapValid tells the last case apart.
u8 cModelSkinManager::GetBoneRemap(const cModelSkinBase* skin, u32 index) {
    return index < cModelSkinBase::kMaxBones ? skin->mIdxRemap[index] : 0;
}

bool cModelSkinManager::IsBoneRemapValid(const cModelSkinBase* skin) { return skin->mResolvedFlag != 0; }

// This is the file's own count and can exceed kMaxBones, in which case BoneMap refuses the model.
u32 cModelSkinManager::GetNumBones(const cModelSkinBase* skin) {
    const FileGeomModelGroup* group = skin != nullptr ? skin->Group() : nullptr;
    return group != nullptr && group->pBoneMap ? u32{group->pBoneMap->realBones} : 0u;
}

// The skin must be in no list, as both its links are overwritten.
void cModelSkinManager::LinkHead(cModelSkin*& head, cModelSkin* skin) {
    skin->mpPrev = nullptr;
    skin->mpNext = head;
    if (head != nullptr) {
        head->mpPrev = skin;
    }
    head = skin;
}

// The test against head means a skin that is in no list, with both links null, leaves the list
// unchanged. Clearing the links at the end keeps a second call harmless.
void cModelSkinManager::Unlink(cModelSkin*& head, cModelSkin* skin) {
    if (skin->mpPrev != nullptr) {
        skin->mpPrev->mpNext = skin->mpNext;
    } else if (head == skin) {
        head = skin->mpNext;
    }
    if (skin->mpNext != nullptr) {
        skin->mpNext->mpPrev = skin->mpPrev;
    }
    skin->mpNext = skin->mpPrev = nullptr;
}

// Returns a reference to the list head itself, so LinkHead and Unlink can change it. The answer
// follows the flag's value at the moment of the call.
cModelSkin*& cModelSkinManager::ListOf(cModelSkin* skin) {
    return skin->mHiddenFlag != 0 ? cModelSkinManager::mSingleton.mpHiddenSkins : cModelSkinManager::mSingleton.mpSkins;
}
