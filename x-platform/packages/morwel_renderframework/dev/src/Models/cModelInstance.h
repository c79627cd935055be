#pragma once
// One placed model: a locator, its model built from the model file it is an asset client of (registered
// under "Zeph3"), an optional fade copy, and the settings that say how it is lit, shadowed, faded, culled
// and in which views it is drawn. Created and configured through cModelInstanceManager. Main thread only.
#include "Maths/cMatrix.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelRender.h"
#include "NGC/SceneLights.h"
#include "Rill/RillAssetManager.h"
#include "Visibility/Visibility.h"
#include "cLights.h"
#include "framework/toolkits/time/Clocks.h"

class cModelInstance : public cRillAssetClient {
public:
    static constexpr u32 kMaxFileName = 64;

    ~cModelInstance() override = default;
    // Builds the model (and the fade copy) from the file, derives the lighting and finds level geometry's zone.
    void OnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    // Waits for the frame that last drew the model, then cleans both models.
    void OnUnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    // Rebuilds at the new address (the old build is cleaned first).
    void OnRelocate(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool IsLoaded() const override { return mpData != nullptr; }

    // The defaults of a new instance.
    void Init();
    // The lighting type and light set from the model file (drawable models only).
    void ValidateModelSettings();
    // Level geometry learns the zone of the stream whose buffer `context` names.
    void ZoneFromContext(u32 context);
    // The world matrix of the instance for a view, finished by the attach mode.
    cMatrix UpdateInstanceTransform(const sRenderView& view);
    // Recomputes the cell mask when flagged; centre is the world matrix moved to the bound's centre.
    void UpdateCellMask(const cMatrix& centre, const cVector& halfExtents);
    // The lights to draw with in the model's space (shared by all instances until the next call), or null
    // for an unlit instance outside the target light set; also the key light's direction and level.
    cSceneLights* UpdateLighting(const sRenderView& view, const cMatrix& world, const cBound& bound, cVector& shadowDir,
                                 float& shadowLevel, bool cullActive, bool flag);
    // Loaded and fully prepared.
    bool IsRenderReady() const { return mModel.IsDrawable(); }

    cMatrix mLocator;
    cMatrix mShadowLocator;
    void* mpInstanceID = nullptr;
    cModelRender mModel;
    cModelRender* mpFadeModel = nullptr;
    eLightingType mLightingType = eNONE;
    eShadowType mShadowType = eNOSHADOW;
    Morwel::Clocks::Timeline mTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    u32 mRGBA = 0x80808080u;
    u32 mWorldIndex = 0;
    s32 mCellIndex = -1;
    eAttachType mAttachMode = eUNATTACHED;
    float mFadeLevel = 0.0f;
    float mShadowLevel = 1.0f;
    u32 mLightSet = cLight::LIGHTSET_GLOBAL;
    u32 mCustomLightSet = 0;
    bool mRimLight = false;
    cSceneLights mSceneLights;
    cVector mLastLightUpdatePosition;
    cVector mLastShadowDir;
    float mLastShadowLevel = 0.0f;
    s32 mLightUpdateCounter = 0;
    bool mShadowReceive = false;
    bool mCellMaskUpdateRequired = true;
    Visibility::CellMask mLastKnownCellMask;
    Visibility::CellMask mLightCellMask;
    cModelInstance* mpNext = nullptr;
    cModelInstance* mpPrev = nullptr;
    u16 mHiddenFlag = 0;
    u16 mDisableCullingFlag = 0;
    Visibility::Zone* mpContainingZone = nullptr;
    bool mShadowPrepass = false;
    s16 mShadowPrepassMaterial = -1;
    s16 mShadowPrepassResolveMaterial = -1;
    void* mShadowPrepassTextureMem = nullptr;
    s32 mShadowPrepassTexture = 0;

    // What the instance was created from: the name hash (terminated, as the model's name) or the file name.
    u32 mNameHash[2] = {0, 0};
    char mFileName[kMaxFileName + 1] = {};
    cRillFileIdentifier mFileID;
};
