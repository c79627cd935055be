#pragma once
// Entities for the script manager and script layer tests: a faded model (render and skinned render
// plugins), a trigger box, an effect, a posed character (animation plugin), and the script entities.
#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "hybrid_fixture.h"
#include "hybrids/scripts/HybridScriptGlobal.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/character_ai/PluginCharacterAI.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/noncombat/PluginNonCombat.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/region/PluginRegion.h"
#include "plugins/region/PluginTrigger.h"
#include "plugins/render/PluginRender.h"
#include "plugins/rfw/PluginBrisa.h"
#include "plugins/state_manager/PluginStateManager.h"
#include "presentation/frontend2D/InGamePrompts.h"
#include "presentation/frontend2D/shared/SharedOverlays.h"
#include "script_manager/ScriptManager.h"
#include "test_entity_type.h"

namespace ScriptTest {

class FadedModel : public TestEntityType<FadedModel> {
public:
    PluginRender mRender;
    PluginRenderSkinned mSkinned;

    static constexpr const char* kTypeName = "HybridTestFadedModel";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(FadedModel, mRender), ePLUGIN_RENDER),
            HybridPluginEntry(offsetof(FadedModel, mSkinned), ePLUGIN_RENDER_SKINNED),
        };
    }
};

// Seed matrices of the region test types: the axis rows' lengths are the region's extents.
inline void ScaledBy2At(HybridSeed* seed, float x, float y, float z) {
    seed->SetPosition(cMatrix(cVector(2.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 2.0f, 0.0f, 0.0f),
                              cVector(0.0f, 0.0f, 2.0f, 0.0f), cVector(x, y, z, 1.0f)));
}

// A trigger box from (-1, -1, -1) to (1, 1, 1): a region on an entity scaled by 2 at the origin.
class TriggerBox : public TestEntityType<TriggerBox> {
public:
    PluginRegion mRegion;

    static constexpr const char* kTypeName = "HybridTestTriggerBox";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(TriggerBox, mRegion), ePLUGIN_REGION),
        };
    }
    static void SeedDefaults(HybridSeed* seed) { ScaledBy2At(seed, 0.0f, 0.0f, 0.0f); }
};

class Effect : public TestEntityType<Effect> {
public:
    PluginBrisa mEffect;

    static constexpr const char* kTypeName = "HybridTestEffect";
    static constexpr auto Plugins() { return std::array{HybridPluginEntry(offsetof(Effect, mEffect), ePLUGIN_BRISA)}; }
};

class Posed : public TestEntityType<Posed> {
public:
    PluginRenderSkinned mSkinned;
    PluginAnimate mAnimate;

    static constexpr const char* kTypeName = "HybridTestPosed";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Posed, mSkinned), ePLUGIN_RENDER_SKINNED),
            HybridPluginEntry(offsetof(Posed, mAnimate), ePLUGIN_ANIMATE),
        };
    }
};

// An object with the plugins the script layer forwards settings to, and a trigger plugin (no region)
// from (0, 0, 0) to (2, 2, 2).
class Gadget : public TestEntityType<Gadget> {
public:
    PluginGroper mGroper;
    PluginPhysics mPhysics;
    PluginNonCombat mNonCombat;
    PluginTrigger mTrigger;
    PluginCharacterAI mAI;
    PluginStateManager mStates;

    static constexpr const char* kTypeName = "HybridTestGadget";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Gadget, mGroper), ePLUGIN_GROPER),
            // The trigger builds its frame from the seed's scaled matrix before the physics plugin makes its body.
            HybridPluginEntry(offsetof(Gadget, mTrigger), ePLUGIN_TRIGGER),
            HybridPluginEntry(offsetof(Gadget, mPhysics), ePLUGIN_PHYSICS),
            HybridPluginEntry(offsetof(Gadget, mNonCombat), ePLUGIN_NON_COMBAT),
            HybridPluginEntry(offsetof(Gadget, mAI), ePLUGIN_CHARACTER_AI),
            HybridPluginEntry(offsetof(Gadget, mStates), ePLUGIN_STATE_MANAGER),
        };
    }
    static void SeedDefaults(HybridSeed* seed) { ScaledBy2At(seed, 1.0f, 1.0f, 1.0f); }
};

class ScriptFixture : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        audio::helper::ResetForTests();
        FE::gInGamePrompts.Reset();
        FE::gMissionStatus.m_ShownCount = 0;
        FE::gMissionStatus.m_LastStarted = false;
    }
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        FadedModel::sInfo.Register();
        TriggerBox::sInfo.Register();
        Effect::sInfo.Register();
        Posed::sInfo.Register();
        Gadget::sInfo.Register();
    }

    // A step of the script manager at `ms` milliseconds.
    static void StepAt(s32 ms) { gScriptManager.SimUpdate(cTime::FromMilliseconds(ms)); }
    static void PlaceAt(Hybrid* entity, float x, float y, float z) { entity->mPosition.SetAxisW(cVector(x, y, z, 1.0f)); }
    static HybridRef RefTo(const char* name) {
        HybridRef reference;
        reference.Register(name);
        return reference;
    }
    static cHybridScriptGlobal* MakeGlobalScript() {
        return HybridTest::MakeLiveEntity<cHybridScriptGlobal>("Global", gHybridScriptGlobalInfo);
    }
};

}  // namespace ScriptTest
