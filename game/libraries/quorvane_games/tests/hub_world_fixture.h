#pragma once
// The hub room's entities (Testing::HubFixture) loaded into a fresh entity world as the hub stream
// loads them, with each box's "Box" bone and model bounds installed, and the in-game clock stepped by
// hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <deque>
#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "animated_character.h"
#include "DPR/PodSets.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_fixture.h"
#include "hybrid_system/HybridLoader.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRenderSkinned.h"
#include "plugins/rfw/PluginBrisa.h"
#include "testing/hub_fixture.h"

namespace HubWorld {

inline bool FixtureBounds(const Hybrid*, cVector& min, cVector& max) {
    const auto& lo = Testing::HubFixture::kBoxBoundsMin;
    const auto& hi = Testing::HubFixture::kBoxBoundsMax;
    min = cVector(lo[0], lo[1], lo[2], 0.0f);
    max = cVector(hi[0], hi[1], hi[2], 0.0f);
    return true;
}

class HubWorldFixture : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        mSavedBounds = gPodModelBounds;
        gPodModelBounds = &FixtureBounds;
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 25.0f);
        SetClock(1000);
        gAudioInterface.ClearPlayed();
    }
    void TearDown() override {
        mCharacters.reset();
        gPodModelBounds = mSavedBounds;
        SetClock(0);
        HybridFixture::TearDown();
    }

    // Loads the hub's entity files and makes them live; every animated entity gets the hub's character:
    // a "root" and a "Box" bone and every state the hub plays, each of kFrames frames.
    static constexpr int kFrames = 3;
    void LoadHub(bool liftDoors = true) {
        for (const Testing::HubEntityFile& file : Testing::HubFixture::Entities(liftDoors)) {
            auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(file.bytes.size()), 4));
            std::memcpy(data, file.bytes.data(), file.bytes.size());
            ASSERT_TRUE(gHybridAssetHandler.Init(data, static_cast<u32>(file.bytes.size()), nullptr)) << file.name;
        }
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        std::vector<AnimTest::StateDesc> states;
        for (const char* name : HubStateNames()) {
            // The mascot's entry is long enough to be watched past three quarters.
            states.push_back({name, std::strcmp(name, "gs_krp_enter_02") == 0 ? 12 : kFrames, 0.0f});
            mStateNames[static_cast<s32>(PluginAnimate::HashName(name))] = name;
        }
        mCharacters = std::make_unique<AnimTest::CharacterAssets>();
        ASSERT_NE(mCharacters->Load("hub", {"root", "Box"}, states, {}, {{0.0f, 0.0f, 0.0f}, Testing::HubFixture::kBoxBone}),
                  nullptr);
        for (const Testing::HubEntityFile& file : Testing::HubFixture::Entities(liftDoors)) {
            if (PluginAnimate* animate = Animate(file.name.c_str())) {
                animate->SetRcbResource(mCharacters->Rcb("hub"));
                ChrCntl_AnimViewInfo_s* view = animate->GetView();
                ASSERT_NE(view, nullptr) << file.name;
                // Before its first animation the view shows the "Box" bone where every pose keeps it.
                for (int axis = 0; axis < 3; ++axis) {
                    view->boneMatrices[1][3][axis] = Testing::HubFixture::kBoxBone[axis];
                }
            }
        }
    }
    static std::vector<const char*> HubStateNames() {
        std::vector<const char*> names = {"Forward", "Backward", "Close", "Open", "first", "second", "gs_krp_enter_02"};
        for (const auto& list : {std::vector<const char*>(std::begin(PodBoxAnimations::kSelect), std::end(PodBoxAnimations::kSelect)),
                                 std::vector<const char*>(std::begin(PodBoxAnimations::kOpen), std::end(PodBoxAnimations::kOpen)),
                                 std::vector<const char*>(std::begin(PodBoxAnimations::kUnpack), std::end(PodBoxAnimations::kUnpack)),
                                 std::vector<const char*>(std::begin(PodBoxAnimations::kHighlight), std::end(PodBoxAnimations::kHighlight)),
                                 std::vector<const char*>(std::begin(PodBoxAnimations::kUnhighlight), std::end(PodBoxAnimations::kUnhighlight))}) {
            for (const char* name : list) {
                if (std::find_if(names.begin(), names.end(), [&](const char* n) { return std::strcmp(n, name) == 0; }) == names.end()) {
                    names.push_back(name);
                }
            }
        }
        return names;
    }
    // Steps the entity's animation until the running one ends and its completion has fired.
    static void FinishAnimation(const char* name) {
        PluginAnimate* animate = Animate(name);
        ASSERT_NE(animate, nullptr) << name;
        for (int step = 0; step < 4 * kFrames; ++step) {
            const bool ending = animate->IsAnimationComplete();
            Advance(40);
            animate->SimUpdate(Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]);
            if (ending) {
                return;
            }
        }
        ADD_FAILURE() << name << "'s animation does not end";
    }

    static Hybrid* Entity(const char* name) { return gHybridManager.GetpHybridFromEntityName(name, 0); }
    static PluginAnimate* Animate(const char* name) {
        return static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(Entity(name), PluginAnimate::kKind));
    }
    static PluginBrisa* Effect(const char* name) {
        return static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(Entity(name), PluginBrisa::kKind));
    }
    // The effect entity is on and its effect wanted on.
    static bool EffectOn(const char* name) {
        const Hybrid* entity = Entity(name);
        const PluginBrisa* effect = Effect(name);
        return entity != nullptr && !entity->IsOff() && effect != nullptr && effect->mDesiredActive;
    }
    // The name of the animation the entity plays, "" for none.
    static std::string Playing(const char* name) {
        const PluginAnimate* animate = Animate(name);
        if (animate == nullptr || !animate->m_Running) {
            return "";
        }
        const auto found = mStateNames.find(animate->m_CurrentAnimation);
        return found != mStateNames.end() ? found->second : "";
    }

    static u32 Started() { return PluginAnimate::ms_Counters.mAnimationsStarted; }

    static void SetClock(s32 ms) {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
    }
    static void Advance(s32 ms) {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] += cTime::FromMilliseconds(ms);
    }

    // The sounds played since the last call.
    static std::vector<std::string> TakeSounds() {
        std::vector<std::string> sounds;
        for (u32 i = 0; i < gAudioInterface.GetPlayedCount(); ++i) {
            sounds.emplace_back(gAudioInterface.GetPlayed(i));
        }
        gAudioInterface.ClearPlayed();
        return sounds;
    }

    PodModelBoundsFunc mSavedBounds = nullptr;
    std::unique_ptr<AnimTest::CharacterAssets> mCharacters;
    static inline std::map<s32, std::string> mStateNames;
};

}  // namespace HubWorld
