#pragma once
// Props ("ModelPropManager", priority 0): model instances whose placement, shadow placement, hidden word
// and colour come from the render data channel. Once per render update each prop reads its channel
// values at the render time of its instance's timeline and hands them to the instance; the instance
// manager draws them. Props come from a 460-slot pool (then the heap). Every call ignores a null prop.
// Main thread only.
#include "Maths/cMatrix.h"
#include "Memory/cSlotAllocator.h"
#include "Models/cModelFade.h"
#include "Models/cModelInstanceManager.h"
#include "ModuleSystem/iModule.h"
#include "framework/toolkits/time/Clocks.h"
#include "platform/types.h"

class cVodezReader;
class cModelInstance;
class cTime;

class cModelProp {
public:
    void Init();
    // Destroys the instance and the readers.
    void DeInit();
    // Reads the channel at `time` and updates the instance (nothing without an instance).
    void Update(const cTime& time);

    void SetTimeline(Morwel::Clocks::Timeline timeline);
    void SetWorldIndex(u32 index);
    void SetShadowLevel(float level);
    void SetFadeEnable(bool enable);
    void SetFadeLevel(float level);
    // A new placement reader; it also becomes the instance's identity, so the model is rebuilt.
    void SetLocator(const char* path, const char* name, const cTime& time);
    void SetShadowLocator(const char* path, const char* name, const cTime& time);
    void SetHidden(const char* path, const char* name, const cTime& time);
    void SetBaseLayer(const char* groupName, s32 offset);
    // Depth test of every material of a drawable model; not remembered for a model not drawable yet.
    void SetZCompare(bool enable, u32 method);

    const char* mpGroupName = nullptr;
    s32 mBaseLayer = 0;
    cVodezReader* mpLocatorReader = nullptr;
    cVodezReader* mpShadowLocatorReader = nullptr;
    cVodezReader* mpHiddenReader = nullptr;
    cVodezReader* mpColourReader = nullptr;
    cModelInstance* mpInstance = nullptr;
    cModelProp* mpNext = nullptr;
    cModelProp* mpPrev = nullptr;
    cModelFade mFade;
};

class cModelPropManager : public iModule {
public:
    static constexpr u32 kSlots = 460;

    const char* GetpModuleName() const override { return "ModelPropManager"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int PostDeInit() override;
    int RenderUpdate(sRenderScene& scene, const cTime& time) override;
    int Render(sRenderView&, const cTime&) override { return MODULE_DONE; }

    // pNameHash points at the model file's name hash. Null when no memory is left.
    static cModelProp* Create(const u32* pNameHash, eAttachType attach);
    static void Destroy(cModelProp* prop);
    static void SetTimeline(cModelProp* prop, Morwel::Clocks::Timeline timeline);
    static void SetLocator(cModelProp* prop, const char* path, const char* name, const cTime& time);
    static void SetShadowLocator(cModelProp* prop, const char* path, const char* name, const cTime& time);
    static void SetHidden(cModelProp* prop, const char* path, const char* name, const cTime& time);
    static void SetBaseLayer(cModelProp* prop, const char* groupName, s32 offset);
    static void SetColour(cModelProp* prop, u32 rgba);
    static void SetLightingType(cModelProp* prop, eLightingType type);
    static eLightingType GetLightingType(const cModelProp* prop);
    static u32 GetLightSet(const cModelProp* prop);
    static void SetLightSet(cModelProp* prop, u32 set);
    static void SetWorldIndex(cModelProp* prop, u32 index);
    static void SetShadowLevel(cModelProp* prop, float level);
    static void SetFadeEnable(cModelProp* prop, bool enable);
    static void SetFadeLevel(cModelProp* prop, float level);
    static void SetZCompare(cModelProp* prop, bool enable, u32 method);
    static cModelInstance* GetModelInstance(const cModelProp* prop) { return prop != nullptr ? prop->mpInstance : nullptr; }
    static void SetShadowType(cModelProp* prop, eShadowType type);

    cModelProp* mpProps = nullptr;
    Zeph::Allocator::ITaggedAllocator* mpBaseAllocator = nullptr;
    cSlotAllocator mPropAllocator;

    static cModelPropManager mSingleton;
};
