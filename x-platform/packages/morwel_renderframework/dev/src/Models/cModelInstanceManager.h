#pragma once
// The placed-model module ("ModelInstanceManager") and its model instances. Model files are not loaded
// yet: an instance keeps what it was created from and the settings it is given, and its render data
// counts as ready from creation, so owners that draw it themselves (the UI) can. The module takes no
// broadcast; the movie player disables it while a full-screen movie plays.
#include "Maths/cMatrix.h"
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

struct sRenderView;

enum eAttachType : s32 {
    eUNATTACHED = 0,
    eATTACH_XZ = 1,
    eATTACH_XYZ = 2,
    eATTACH_MATRIX = 3,
    eATTACH_SPRITE = 4,
    eATTACH_ROTATING_SPRITE = 5,
};

enum eLightingType : s32 {
    eUNLIT = 0,
    ePRELIT = 1,
    eLIT = 2,
};

class cModelInstance {
public:
    static constexpr u32 kMaxFileName = 64;

    // True once the model's render data can be drawn.
    bool IsRenderReady() const { return true; }
    // Places the instance's lighting for a view: the world matrix, the light direction and its
    // intensity. True when the instance is to be drawn lit.
    bool UpdateLighting(const sRenderView& view, const cMatrix& world, const cVector& light, float intensity);

    u32 mNameHash = 0;
    char mFileName[kMaxFileName + 1] = {};
    eAttachType mAttach = eUNATTACHED;
    const char* mpBaseLayer = nullptr;
    u32 mHidden = 0;
    s32 mLightingType = eUNLIT;
    s32 mWorldIndex = 0;
    cVector mLightVector;
    float mLightIntensity = 0.0f;
    // Where the last draw placed the model (it has no geometry to submit yet), and how many draws.
    cMatrix mDrawnWorld;
    cMatrix mDrawnCameraSpace;
    bool mDrawnLit = false;
    u32 mDrawCount = 0;
};

class cModelInstanceManager : public iModule {
public:
    const char* GetpModuleName() const override { return "ModelInstanceManager"; }

    // A new instance of the model of that name hash (or file name), or null when the hash is 0, the
    // name empty or longer than a file name holds.
    static cModelInstance* Create(u32 nameHash, s32 flags, eAttachType attach, const char* baseLayer, bool cull);
    static cModelInstance* CreateFromFileName(const char* fileName, s32 flags, eAttachType attach, const char* baseLayer,
                                              bool cull);
    static void Destroy(cModelInstance* instance);
    // Setters ignore a null instance.
    static void SetHiddenFlag(cModelInstance* instance, u32 hidden);
    static void SetLightingType(cModelInstance* instance, s32 type);
    static void SetWorldIndex(cModelInstance* instance, s32 index);
    // Instances created and not yet destroyed.
    static u32 LiveInstances() { return sLive; }

    static cModelInstanceManager mSingleton;

private:
    static u32 sLive;
};
