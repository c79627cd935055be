#pragma once
// Entity tests with the game's physics manager open, as start-up opens it: the tick messages
// registered, the logic step at 1/25 s and the world made for a 1500-unit extent.
#include <gtest/gtest.h>

#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_fixture.h"
#include "physics/KVPhysicsManager.h"

namespace PhysicsTest {

class ManagerFixture : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        KVS::ResetMessageSystem();
        KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningPreTick, "iMsgRunningPreTick", nullptr);
        KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningPostTick, "iMsgRunningPostTick", nullptr);
        Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 25.0f);
        manager = KVPhysicsManager_Open(1500.0f);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        KVPhysicsManager::ResetForTests();
        KVS::ResetMessageSystem();
        HybridFixture::TearDown();
    }

    KVPhysicsManager* manager = nullptr;
};

}  // namespace PhysicsTest
