#pragma once
// The effects module ("BrisaModule", priority 0): PreInit brings the effects runtime up (512 instances,
// 9600 particles, 2048 particle matrices) with the shader-core particle renderer, Init registers the
// effect-file handlers ("BEB", then "BEF"), RenderUpdate steps every instance once per view and clock
// timeline, Render draws them per view. An instance is tagged with a timeline (0 game, 1 front end) and
// a world index: it lives in views of that world only, on that timeline's clock.
#include "BrisaFX.h"
#include "Brisa/cParticleRenderSC.h"
#include "ParticleRender.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"

struct sRenderScene;
struct sRenderView;

// The asset side lies above the render framework: start-up installs the calls that add and remove the
// effect-file handlers ("BEB", then "BEF"; removed BEB first). Without them no effect file loads.
struct sBrisaAssetLink {
    void (*AddHandlers)();
    void (*RemoveHandlers)();
};

class cBrisaModule : public iModule {
public:
    static void SetAssetLink(const sBrisaAssetLink* link) { mpAssetLink = link; }
    static inline const sBrisaAssetLink* mpAssetLink = nullptr;

    // (user data, segment start, segment end, hit point out, hit normal out) -> hit.
    using CollisionCallBack = bool (*)(void*, const cVector&, const cVector&, cVector&, cVector&);

    const char* GetpModuleName() const override { return "BrisaModule"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int PostDeInit() override;
    int Init() override;
    int DeInit() override;
    int RenderUpdate(sRenderScene& scene, const cTime& time) override;
    int Render(sRenderView& view, const cTime& time) override;
    // Tests: takes the runtime down; its pools live in heaps about to be rebuilt.
    void ResetForTests();

    // An 8-bit filter tag: second in the high four bits, first in the low four.
    static constexpr u32 ConstructFilterTag(u8 first, u8 second) { return static_cast<u32>(((second & 15) << 4) | (first & 15)); }
    // Reaches the particle effects' collision query.
    static void RegisterCollisionCallBack(void* userData, CollisionCallBack callback) {
        cBrisaParticleEffectManager::mSingleton.RegisterCollisionCallBack(userData, callback);
    }
    // The clock a view of `worldIndex` uses for timeline `slot`.
    cTime TimeFor(u32 worldIndex, u32 slot) const;

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    sRenderScene* mpScene = nullptr;
    sRenderView* mpView = nullptr;  // the view being rendered
    cTime mTime{0};
    u32 mTimeOverrideFlag = 0;  // bit per world index: views of that world use mTime

    static cBrisaModule mSingleton;
};


// Render data channel glue: definitions whose locators, scalers and triggers the channel feeds.
class cBrisaVodezInstance {
public:
    void Update(const cTime& time);

    cBrisaEffectInstance* mpEff = nullptr;
    class cVodezNode* mpNode = nullptr;
    class cVodezReader* mpLocatorReader = nullptr;
    class cVodezReader* mpScalerReader = nullptr;
    class cVodezReader* mpTriggerReader = nullptr;
    cParticleLocator* mpLocator = nullptr;
    cParticleScaler* mpScaler = nullptr;
    cParticleTrigger* mpTrigger = nullptr;
    cBrisaVodezInstance* mpNext = nullptr;
};

class cBrisaVodezDefinition {
public:
    void Update(const cTime& time);

    u32 mFlags = 0;
    const char* mpNames[6] = {};
    cTime mTime{0};
    class cVodezNodeWatcher* mpWatcher = nullptr;
    cBrisaEffectDefinition* mpEffDef = nullptr;
    cBrisaVodezInstance* mpInstances = nullptr;
    cBrisaVodezDefinition* mpDefNext = nullptr;
};

class cBrisaVodezDefinitionManager {
public:
    void Init(Zeph::Allocator::ITaggedAllocator* allocator) { mpAllocator = allocator; }
    void DeInit() {}
    void Update(const cTime& time);

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    cBrisaVodezDefinition* mpDefs = nullptr;

    static cBrisaVodezDefinitionManager mSingleton;
};
