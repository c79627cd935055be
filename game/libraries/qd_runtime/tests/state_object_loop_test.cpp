// A state-managed, flammable object in the booted program's loop. No entity kind of the game holds a
// state manager or a flammable plugin, so the test's own kind does: a state manager, two states and a
// flammable plugin with two fire effects. Prods carry it from state to state through the loop's logic
// steps, and a fire lit on it grows, dies down and goes out on the game clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Memory/PlatformResource.h"
#include "Stream/Stream.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridLoader.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/flammable/PluginFlammable.h"
#include "plugins/rfw/PluginBrisa.h"
#include "plugins/state_manager/PluginState.h"
#include "plugins/state_manager/PluginStateManager.h"
#include "shell_loop_fixture.h"
#include "test_entity_type.h"

namespace {

using PossibleStates::STATE_A;
using PossibleStates::STATE_B;

class StateObject : public TestEntityType<StateObject> {
public:
    PluginStateManager mStates;
    PluginState mState[2];
    PluginFlammable mFlammable;
    PluginBrisa mFire[2];  // the fire's levels, added to the flammable plugin

    static constexpr const char* kTypeName = "HybridTestLoopStateObject";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(StateObject, mStates), ePLUGIN_STATE_MANAGER),
            HybridPluginEntry(offsetof(StateObject, mState[0]), ePLUGIN_STATE),
            HybridPluginEntry(offsetof(StateObject, mState[1]), ePLUGIN_STATE),
            HybridPluginEntry(offsetof(StateObject, mFlammable), ePLUGIN_FLAMMABLE),
        };
    }
};

class StateObjectLoop : public ShellLoop::ShellLoopTest {
protected:
    void TearDown() override {
        if (mObject != nullptr) {
            gHybridManager.HybridDestroy(mObject);
        }
        PluginStateManager::ResetCallbacksForTests();
        ShellLoopTest::TearDown();
    }
    // Boots; the test's kind joins the program's and the object gets a free tail of the current stream
    // buffer, as the entities of a parsed file do.
    StateObject* BootWithObject() {
        Boot();
        StateObject::sInfo.Register();
        gHybridManager.PreInit(gHybridManager.mpAllocator);
        SAS::StreamBuffer* buffer = SAS::Stream::msSingleton.GetStreamBuffer(
            SAS::StreamBufferId(static_cast<s32>(PlatformResource::GetCurrentContext())));
        if (buffer == nullptr) {
            ADD_FAILURE() << "no stream buffer";
            return nullptr;
        }
        constexpr u32 kTail = 64 * 1024;
        auto* tail = static_cast<u8*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(kTail, "StateObjectLoop::Tail", 0, 16, 0));
        buffer->mBufferBSS = tail;
        buffer->mBufferBSS_AllocCurr = tail;
        buffer->mLengthBSS = kTail;
        buffer->mBufferBSS_AllocBytes = 0;
        alignas(16) static u8 seedBuffer[kHybridSeedBufferSize];
        auto* seed = reinterpret_cast<HybridSeed*>(seedBuffer);
        if (CreateHybridSeed(StateObject::sInfo.mNameHash, seed) == nullptr) {
            ADD_FAILURE() << "no seed";
            return nullptr;
        }
        static constexpr char kName[] = "Loop_Chest";
        auto* name = static_cast<char*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(sizeof kName, "StateObjectLoop::Name", 0));
        std::memcpy(name, kName, sizeof kName);
        seed->mpEntityName = name;
        mObject = static_cast<StateObject*>(gHybridManager.HybridCreate(seed));
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(static_cast<s32>(PlatformResource::GetCurrentContext())));
        return mObject;
    }
    static s32 GameMs() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline].Milliseconds(); }

    StateObject* mObject = nullptr;
};

TEST_F(StateObjectLoop, ProdsMoveItBetweenStatesAndAFireBurnsItsCycle) {
    StateObject* chest = BootWithObject();
    ASSERT_NE(chest, nullptr);
    PluginState& a = chest->mState[0];
    PluginState& b = chest->mState[1];
    a.m_ReactionData[0].m_ProdTypes = ProdTypes::KNOCKED;
    a.m_ReactionData[0].m_ProdResponse = TO_STATE_B;
    b.m_ReactionData[0].m_ProdTypes = ProdTypes::INTERACTION;
    b.m_ReactionData[0].m_ProdResponse = TO_STATE_A;
    PluginStateManager& states = chest->mStates;
    ASSERT_TRUE(PollShellUntil([&] { return !states.m_FirstUpdate && states.m_TransitionState == PluginStateManager::IDLE; }))
        << "the loop's steps reach the object";
    ASSERT_EQ(states.m_CurrentState, STATE_A);

    // A knock takes it to B (no animation plugin: the transition fails and puts it there at once); B
    // does not answer a knock; an interaction takes it back to A.
    EXPECT_TRUE(states.ProdAny(ProdTypes::KNOCKED));
    ASSERT_TRUE(PollShellUntil([&] { return states.m_CurrentState == STATE_B; }));
    EXPECT_EQ(states.m_PrevState, STATE_A);
    EXPECT_FALSE(states.ProdAny(ProdTypes::KNOCKED));
    EXPECT_TRUE(states.ProdAny(ProdTypes::INTERACTION));
    ASSERT_TRUE(PollShellUntil([&] { return states.m_CurrentState == STATE_A; }));
    EXPECT_EQ(states.m_PrevState, STATE_B);

    // Two levels over the default 20 s cycle: the first for the first quarter, the second in the middle
    // half, the first again in the last quarter, then out.
    chest->mFlammable.AddFlammableEffect(&chest->mFire[0]);
    chest->mFlammable.AddFlammableEffect(&chest->mFire[1]);
    chest->mFlammable.m_NumFireEffects = 2;
    chest->mFlammable.Ignite();
    ASSERT_TRUE(chest->mFlammable.m_Burning);
    const s32 lit = chest->mFlammable.m_TimeBurnStarted.Milliseconds();
    bool sawSecond = false;
    ASSERT_TRUE(PollShellUntil([&] {
        const s32 t = GameMs() - lit;
        if (chest->mFlammable.m_Burning && t > 0 && t < 5000) {
            EXPECT_EQ(chest->mFlammable.m_CurrentEffect, 0) << t;
        }
        if (chest->mFlammable.m_Burning && t > 5100 && t < 14900) {
            EXPECT_EQ(chest->mFlammable.m_CurrentEffect, 1) << t;
            sawSecond = true;
        }
        return GameMs() - lit > 10000;
    }));
    EXPECT_TRUE(sawSecond);
    EXPECT_TRUE(chest->mFire[1].mDesiredActive) << "the middle half shows the second effect";
    ASSERT_TRUE(PollShellUntil([&] { return !chest->mFlammable.m_Burning; }));
    EXPECT_GT(GameMs() - lit, 20000) << "out only after its 20 s";
    EXPECT_LT(GameMs() - lit, 20200);
}

}  // namespace
