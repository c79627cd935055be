// The hosted-game fixture on a stand-in game launched from a world stream of the game stream writer: the
// stream's named parts are made where the writer placed them and work (the shot registered, the effects
// wanted on or off, the box's model loaded, the physics box falling), and the scripted remote's A
// reaches the game's input record while it is held, pressed at the first step, and only on its own
// remote's record.
#include <gtest/gtest.h>

#include <cmath>

#include "hosted_game_fixture.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/render/PluginRender.h"
#include "plugins/rfw/PluginBrisa.h"
#include "presentation/camera_system/CameraManager.h"
#include "testing/game_stream_writer.h"

namespace {

const cVector& At(const Hybrid& entity) { return entity.mPosition.GetAxisW(); }

TEST_F(HostedGameTest, AStandInGameOnAWrittenStreamHasItsPartsAndReadsTheScriptedA) {
    Testing::GameStreamWriter stream = Testing::TestDisc::GameStream("Surjo");
    stream.Locator("Surjo_Start", {1.0f, 2.0f, 3.0f, 0.5f})
        .CameraShot("Surjo_Shot", {0.0f, 5.0f, 10.0f})
        .Effect("Surjo_Sparkle", {4.0f, 0.0f, 0.0f}, true)
        .Effect("Surjo_Idle", {-4.0f, 0.0f, 0.0f}, false)
        .Box("Surjo_Table", 0x808080FFu, {2.0f, 1.0f, 1.0f}, {0.0f, 0.5f, -2.0f})
        .PhysicsBox("Surjo_Crate", {0.5f, 0.5f, 0.5f}, 5.0f, {0.0f, 30.0f, -2.0f});
    discOptions.replaced[stream.Path()] = stream.Build();
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eSURJO));

    Hybrid* start = gHybridManager.GetpHybridFromEntityName("Surjo_Start", 0);
    ASSERT_NE(start, nullptr);
    EXPECT_FLOAT_EQ(At(*start).x, 1.0f);
    EXPECT_FLOAT_EQ(At(*start).z, 3.0f);
    // Turned by 0.5 about y: its x axis is (cos 0.5, 0, sin 0.5).
    EXPECT_NEAR(start->mPosition.GetAxisX().x, std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(start->mPosition.GetAxisX().z, std::sin(0.5f), 1e-6f);
    ASSERT_NE(CameraManager::GetInstance(), nullptr);
    EXPECT_NE(CameraManager::GetInstance()->GetShotByName("Surjo_Shot"), nullptr);
    const auto effect = [](const char* name) {
        Hybrid* entity = gHybridManager.GetpHybridFromEntityName(name, 0);
        return entity != nullptr ? static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, ePLUGIN_BRISA)) : nullptr;
    };
    ASSERT_NE(effect("Surjo_Sparkle"), nullptr);
    ASSERT_NE(effect("Surjo_Idle"), nullptr);
    EXPECT_TRUE(effect("Surjo_Sparkle")->mDesiredActive);
    EXPECT_FALSE(effect("Surjo_Idle")->mDesiredActive);
    Hybrid* table = gHybridManager.GetpHybridFromEntityName("Surjo_Table", 0);
    ASSERT_NE(table, nullptr);
    const auto* render = static_cast<PluginRender*>(gHybridManager.GetpPlugin(table, ePLUGIN_RENDER));
    ASSERT_NE(render, nullptr);
    EXPECT_NE(render->GetModelProp(), nullptr) << "the box's model is loaded";
    Hybrid* crate = gHybridManager.GetpHybridFromEntityName("Surjo_Crate", 0);
    ASSERT_NE(crate, nullptr);
    const float top = At(*crate).y;

    StepLogic(2);
    EXPECT_FALSE(Input(0).aButtons[eButton1].State());
    Press(0, WPAD_BUTTON_A, 3);
    for (u32 step = 0; step < 3 && !Input(0).aButtons[eButton1].State(); ++step) {
        StepLogic(1);
    }
    ASSERT_TRUE(Input(0).aButtons[eButton1].State()) << "the scripted A reached the game's record";
    EXPECT_TRUE(Input(0).aButtons[eButton1].Changed()) << "pressed at the first step it is held";
    EXPECT_FALSE(Input(1).aButtons[eButton1].State()) << "another remote's record holds nothing";
    StepLogic(1);
    EXPECT_TRUE(Input(0).aButtons[eButton1].State()) << "held through its steps";
    EXPECT_FALSE(Input(0).aButtons[eButton1].Changed());
    StepLogic(4);
    EXPECT_FALSE(Input(0).aButtons[eButton1].State()) << "released";
    EXPECT_EQ(GameState(), "GamePlay");
    EXPECT_LT(At(*crate).y, top) << "the physics box falls";
}

}  // namespace
