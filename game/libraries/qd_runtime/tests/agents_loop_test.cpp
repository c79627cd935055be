// An agent in the booted program's loop: the test disc's hub streams in its seated clone, controller 0
// is handed to it through the script layer, the controller's stick moves it relative to the camera the
// hub shows, and a walk asked for by name starts on its next step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DPR/GamePod.h"
#include "ModuleSystem/cModuleManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "Vodez/VodezModule.h"
#include "Wii_pointer/WiiPointer.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridSittingClone.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "input/InputManager.h"
#include "modules/MoviePlayer/SMPlayer.h"
#include "platform/input_script.h"
#include "plugins/agent_manager/AgentManager.h"
#include "plugins/agent_manager/PluginAgentAnimPlayer.h"
#include "presentation/camera_system/CameraManager.h"
#include "hub_loop_fixture.h"
#include "testing/scripted_remote.h"

namespace {

class AgentsLoopTest : public ShellLoop::HubLoopTest {};

TEST_F(AgentsLoopTest, TheHubsCloneTakesControllerZeroAndWalks) {
    ASSERT_TRUE(BootToTheHub());
    const auto clone = [] {
        return cHybridSittingClone::GetSittingClone(gHybridManager.GetpHybridFromEntityName(Testing::TestDisc::kHubClone, 0));
    };
    ASSERT_TRUE(PollShellUntil([&] { return clone() != nullptr && clone()->m_Animate.GetView() != nullptr; }))
        << "the clone and its character came with the hub";
    cHybridSittingClone& agent = *clone();
    AgentInterface* interface = agent.m_Agent.m_pAgentInterface;
    ASSERT_NE(interface, nullptr) << "listed with the level's agent manager";
    EXPECT_FALSE(interface->m_PlayerControlled);

    HybridRef ref;
    ref.Register(&agent);
    cHybridScriptBase::SwitchPlayerControlTo(ref, 0);
    ASSERT_TRUE(interface->m_PlayerControlled);
    EXPECT_EQ(interface->m_JoypadId, 0);
    EXPECT_EQ(AgentManager::GetInstance()->GetAgentFromContoller(0), interface);

    // The pad layer clears the nunchuk stick bytes of a scripted remote, so the stick is put into the
    // controller's game record as the input manager would build it, and read as the agent's step reads it.
    StepShell();
    InputManager::mGameStruct[0].MoveUpDown = -0.8f;
    InputManager::mGameStruct[0].MoveLeftRight = 0.3f;
    interface->PollForAgentInput();

    // Straight up is the camera's forward, flattened: the camera's yaw from its view matrix.
    const CameraManager* cameras = CameraManager::GetInstance();
    ASSERT_NE(cameras, nullptr);
    ASSERT_GT(cameras->m_NumActiveShots, 0);
    const cVector look = cameras->m_ViewMatrix.za;
    const float flat = std::sqrt(look.x * look.x + look.z * look.z);
    ASSERT_GT(flat, 0.1f);
    const AgentInputData& input = interface->m_InputData;
    const float speed = std::fmin(std::sqrt(input.MoveUpDown * input.MoveUpDown + input.MoveLeftRight * input.MoveLeftRight), 1.0f);
    EXPECT_NEAR(speed, std::sqrt(0.73f), 1e-5f);
    EXPECT_NEAR(input.MoveSpeed, speed, 1e-5f);
    // A stick with some sideways part turns by its own angle from the camera's forward.
    const float stickAngle = std::atan2(input.MoveLeftRight, -input.MoveUpDown);
    const float yaw = std::atan2(look.x, look.z);
    // Right of the camera is L x up = (-L.z, 0, L.x): turning right subtracts from the yaw.
    EXPECT_NEAR(input.MoveDirection.x, std::sin(yaw - stickAngle), 1e-4f);
    EXPECT_NEAR(input.MoveDirection.z, std::cos(yaw - stickAngle), 1e-4f);
    EXPECT_EQ(input.MoveDirection.y, 0.0f);

    // A walk asked for by name waits for the agent's next step, which starts it.
    PluginAgentAnimPlayer& player = agent.m_AgentAnimPlayer;
    const s32 walk = agent.m_Animate.GetAnimationIdFromName(Testing::TestDisc::kHubCloneWalkState);
    ASSERT_NE(walk, -1);
    ASSERT_TRUE(player.PlayAnimByName(Testing::TestDisc::kHubCloneWalkState, true, false, false, nullptr));
    EXPECT_EQ(player.m_AnimID, walk);
    EXPECT_FALSE(player.m_PlayingAnim);
    EXPECT_NE(agent.m_Animate.m_CurrentAnimation, walk);
    ASSERT_TRUE(PollShellUntil([&] { return player.m_PlayingAnim; }));
    EXPECT_EQ(agent.m_Animate.m_CurrentAnimation, walk);
    EXPECT_TRUE(agent.m_Animate.m_UseRotationData);
    EXPECT_GE(PluginAgent::ms_NumClonesProcessing, 0);

    // Handing the controller on lets the clone go.
    cHybridScriptBase::SwitchPlayerControlTo(HybridRef(), 0);
    EXPECT_TRUE(interface->m_PlayerControlled) << "an empty reference takes nothing";
    ASSERT_TRUE(interface->DeAttachPlayerController());
    EXPECT_EQ(AgentManager::GetInstance()->GetAgentFromContoller(0), nullptr);
}

}  // namespace
