#pragma once
// The hub room's entities (Testing::HubFixture) loaded into a fresh entity world as the hub stream
// loads them, with each box's "Box" bone and model bounds installed, and the in-game clock stepped by
// hand.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Audio/QuorvaneAudio.h"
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
        SetClock(1000);
        gAudioInterface.ClearPlayed();
    }
    void TearDown() override {
        gPodModelBounds = mSavedBounds;
        SetClock(0);
        HybridFixture::TearDown();
    }

    // Loads the hub's entity files and makes them live; every box gets its "Box" bone.
    void LoadHub(bool liftDoors = true) {
        for (const Testing::HubEntityFile& file : Testing::HubFixture::Entities(liftDoors)) {
            auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(file.bytes.size()), 4));
            std::memcpy(data, file.bytes.data(), file.bytes.size());
            ASSERT_TRUE(gHybridAssetHandler.Init(data, static_cast<u32>(file.bytes.size()), nullptr)) << file.name;
        }
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        const auto& bone = Testing::HubFixture::kBoxBone;
        cMatrix rootToBone;
        rootToBone.BuildTranslation(cVector(bone[0], bone[1], bone[2], 1.0f));
        for (const auto* boxes : {&Testing::HubFixture::DefaultBoxes(), &Testing::HubFixture::MyStuffBoxes(),
                                  &Testing::HubFixture::ThemeBoxes(), &Testing::HubFixture::PartyBoxes()}) {
            for (const std::string& box : *boxes) {
                PluginAnimate* animate = Animate(box.c_str());
                ASSERT_NE(animate, nullptr) << box;
                animate->AddBone("Box", rootToBone);
            }
        }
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
        return animate != nullptr && animate->mpAnimationName != nullptr ? animate->mpAnimationName : "";
    }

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
};

}  // namespace HubWorld
