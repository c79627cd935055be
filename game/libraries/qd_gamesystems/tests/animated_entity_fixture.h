#pragma once
// Animated entities on a fixture of entities (`Base`, a HybridFixture or one made from it): a render
// channel for their published values, the model managers, the in-game clock at 3000 ticks and the logic
// rate of 1/25 s, characters streamed in through `mAssets`, and entities loaded from their files as a
// stream's parse does. At the end the entities go first, then the characters, the channel and the
// skins; the logic rate is given back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Models/cModelInstanceManager.h"
#include "Models/cModelPropManager.h"
#include "Models/cModelSkinManager.h"
#include "animated_character.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_fixture.h"
#include "plugins/animate/PluginAnimate.h"
#include "render_channel.h"

namespace AnimTest {

template <typename Base>
class AnimatedEntityTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        mChannel = std::make_unique<HybridTest::RenderChannel>();
        cModelInstanceManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
        cModelPropManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
        cModelSkinManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
        Now() = cTime(3000);
        mSimRate = Morwel::Clocks::Dispatcher::GetSimRate();
        Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 25.0f);
        mAssets = std::make_unique<CharacterAssets>();
    }
    void TearDown() override {
        for (Hybrid* entity : mLive) {
            gHybridManager.HybridDestroy(entity);
        }
        mLive.clear();
        mAssets.reset();
        mChannel.reset();
        cModelSkinManager::mSingleton.PostDeInit();
        Morwel::Clocks::Dispatcher::SetSimRate(mSimRate);
        Base::TearDown();
    }

    static cTime& Now() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }
    // The game time of the next logic step (120 ticks on, 1/25 s).
    static const cTime& NextStep() { return Now() += cTime(120); }
    // One logic step of the plugin at the next game time.
    static void Step(PluginAnimate& animate) { animate.SimUpdate(NextStep()); }

    // Loads an entity file as a stream's parse does and makes its entities live: the one named `name`,
    // destroyed at the test's end, or null when the file was refused or names no such entity.
    template <typename T>
    T* LoadEntity(const std::vector<u8>& bytes, const char* name) {
        auto* entity = static_cast<T*>(HybridTest::LoadLiveEntity(bytes, name));
        if (entity != nullptr) {
            mLive.push_back(entity);
        }
        return entity;
    }

    std::unique_ptr<HybridTest::RenderChannel> mChannel;
    std::unique_ptr<CharacterAssets> mAssets;
    std::vector<Hybrid*> mLive;

private:
    f32 mSimRate = 0.0f;
};

}  // namespace AnimTest
