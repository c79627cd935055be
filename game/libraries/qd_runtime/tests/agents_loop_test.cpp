// An agent in the booted program's loop: the test disc's hub streams in its seated clone, controller 0
// is handed to it through the script layer, the input script's nunchuk stick leaves it at rest (the pad
// layer clears that stick), a stick in the controller's game record moves it relative to the camera the
// hub shows, and a walk asked for by name starts on its next step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ModuleSystem/iModule.h"
#include "Revolution/PlatformPadManager.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridSittingClone.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "input/InputManager.h"
#include "platform/input_script.h"
#include "plugins/agent_manager/AgentManager.h"
#include "plugins/agent_manager/PluginAgentAnimPlayer.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/camera_system/CameraDirector.h"
#include "hub_loop_fixture.h"

namespace {

// The nunchuk stick the script holds, in raw counts: 40 right, 30 up.
constexpr const char* kStickScript = "0-29 0 connect=nunchuk stick=40,30\n";
// The movement the input manager makes of record stick bytes (68, -51), which is what the layer's clamp
// and scale would make of that stick: its length, sqrt(0.409252^2 + 0.317586^2) = 0.518023, is the speed.
constexpr float kMoveLeftRight = 0.409252f;
constexpr float kMoveUpDown = -0.317586f;
constexpr float kMoveSpeed = 0.518023f;

// Puts the stick into controller 0's game record while held, after the input manager's update of each
// logic step and before any entity steps: made after boot it heads the module list, and it takes the
// first of the two passes.
class GameRecordStick final : public iModule {
public:
    GameRecordStick() { mTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS; }
    const char* GetpModuleName() const override { return "AgentsLoopGameRecordStick"; }
    int SimUpdate(const cTime&) override {
        if (held) {
            InputManager::mGameStruct[0].MoveUpDown = kMoveUpDown;
            InputManager::mGameStruct[0].MoveLeftRight = kMoveLeftRight;
        }
        return MODULE_DONE;
    }
    bool held = false;
};

class AgentsLoopTest : public ShellLoop::HubLoopTest {
protected:
    // Steps the loop until the agent's next step has read its controller (the logic runs at its own rate,
    // not once per loop step): the speed, which no step leaves negative, is marked until then.
    bool AgentStep(AgentInputData& input) {
        input.MoveSpeed = -1.0f;
        return PollShellUntil([&] { return input.MoveSpeed >= 0.0f; });
    }

    // One run from power-on: the clone takes controller 0, the script holds the nunchuk's stick, then the
    // game record holds a stick and a walk is asked for. Answers a digest of the agent's record and its
    // player's state after the script's step, at the walk's request and after every agent step until the
    // record's stick is let go.
    std::uint64_t RunTheCloneByTheGameRecord() {
        std::uint64_t digest = 14695981039346656037ull;
        const auto mix = [&digest](const void* bytes, std::size_t size) {
            for (std::size_t i = 0; i < size; ++i) {
                digest = (digest ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
            }
        };
        if (!BootToTheHub()) {
            ADD_FAILURE() << "the hub never came";
            return 0;
        }
        const auto clone = [] {
            return cHybridSittingClone::GetSittingClone(gHybridManager.GetpHybridFromEntityName(Testing::TestDisc::kHubClone, 0));
        };
        if (!PollShellUntil([&] { return clone() != nullptr && clone()->m_Animate.GetView() != nullptr; })) {
            ADD_FAILURE() << "the clone and its character came with the hub";
            return 0;
        }
        // The rest of the boot script first, so that every run starts the stick on the same footing.
        PollShellUntil([&] { return remote.FramesLeft(0) == 0; });
        cHybridSittingClone& agent = *clone();
        AgentInterface* interface = agent.m_Agent.m_pAgentInterface;
        EXPECT_NE(interface, nullptr) << "listed with the level's agent manager";
        if (interface == nullptr) {
            return 0;
        }
        EXPECT_FALSE(interface->m_PlayerControlled);
        HybridRef ref;
        ref.Register(&agent);
        cHybridScriptBase::SwitchPlayerControlTo(ref, 0);
        EXPECT_TRUE(interface->m_PlayerControlled);
        EXPECT_EQ(interface->m_JoypadId, 0);
        EXPECT_EQ(AgentManager::GetInstance()->GetAgentFromContoller(0), interface);
        PluginAgentAnimPlayer& player = agent.m_AgentAnimPlayer;
        AgentInputData& input = interface->m_InputData;
        const auto record = [&] {
            mix(&input.MoveUpDown, sizeof(input.MoveUpDown));
            mix(&input.MoveLeftRight, sizeof(input.MoveLeftRight));
            mix(&input.MoveSpeed, sizeof(input.MoveSpeed));
            mix(&input.MoveDirection, sizeof(input.MoveDirection));
            mix(&player.m_AnimID, sizeof(player.m_AnimID));
            mix(&player.m_PlayingAnim, sizeof(player.m_PlayingAnim));
            mix(&agent.m_Animate.m_CurrentAnimation, sizeof(agent.m_Animate.m_CurrentAnimation));
        };

        // The script's stick reaches the remote library's processed sample (40 / 72 right, 30 / 72 up),
        // but the pad layer clears it in the samples it stores: the record's stick bytes, the game record
        // and the clone's own step stay at rest.
        Platform::RemoteScript script;
        std::string error;
        EXPECT_TRUE(Platform::ParseRemoteScript(kStickScript, script, error)) << error;
        remote.Add(script);
        EXPECT_TRUE(AgentStep(input)) << "the agent steps";
        record();
        EXPECT_GT(remote.FramesLeft(0), 0u) << "the stick still held";
        const u8* pad = PlatformPadManager::GetPadData(0);
        EXPECT_NE(pad, nullptr);
        if (pad == nullptr) {
            return 0;
        }
        EXPECT_EQ(pad[PlatformPadManager::kDev], WPAD_DEV_FREESTYLE);
        EXPECT_NEAR(PlatformPadManager::mKPadData[0][0].ex_status.fs.stick.x, 40.0f / 72.0f, 1e-6f);
        EXPECT_NEAR(PlatformPadManager::mKPadData[0][0].ex_status.fs.stick.y, 30.0f / 72.0f, 1e-6f);
        EXPECT_EQ(pad[PlatformPadManager::kFsStickX], 0);
        EXPECT_EQ(pad[PlatformPadManager::kFsStickY], 0);
        EXPECT_EQ(InputManager::mGameStruct[0].MoveLeftRight, 0.0f);
        EXPECT_EQ(InputManager::mGameStruct[0].MoveUpDown, 0.0f);
        EXPECT_EQ(input.MoveSpeed, 0.0f) << "the script's stick moved the clone";
        EXPECT_EQ(input.MoveLeftRight, 0.0f);
        EXPECT_EQ(input.MoveUpDown, 0.0f);

        // A stick in the game record, as the input manager builds it, is read by the agent's own step.
        GameRecordStick stick;
        stick.held = true;
        EXPECT_TRUE(AgentStep(input)) << "the agent steps";
        EXPECT_EQ(input.MoveLeftRight, kMoveLeftRight);
        EXPECT_EQ(input.MoveUpDown, kMoveUpDown);
        EXPECT_NEAR(input.MoveSpeed, kMoveSpeed, 1e-6f);
        // Straight up is the camera's forward, flattened (the view's forward row, turned to point up):
        // the stick's own turn from straight up, rightwards, is taken off the camera's yaw.
        const CameraManager* cameras = CameraManager::GetInstance();
        EXPECT_NE(cameras, nullptr);
        if (cameras == nullptr) {
            return 0;
        }
        EXPECT_GT(cameras->m_NumActiveShots, 0);
        EXPECT_FALSE(cameras->m_pDirector != nullptr && cameras->m_pDirector->GetCurrentShot() != nullptr &&
                     cameras->m_pDirector->GetCurrentShot()->IsFollowCam())
            << "no follow camera, so the stick is not bent towards straight up";
        cVector look = cameras->m_ViewMatrix.za;
        EXPECT_LE(std::fabs(look.y), 0.9f);
        if (look.y < 0.0f) {
            look = -look;
        }
        const float yaw = std::atan2(look.x, look.z);
        const float stickTurn = std::atan2(kMoveLeftRight, -kMoveUpDown);
        EXPECT_NEAR(input.MoveDirection.x, std::sin(yaw - stickTurn), 1e-4f);
        EXPECT_NEAR(input.MoveDirection.z, std::cos(yaw - stickTurn), 1e-4f);
        EXPECT_EQ(input.MoveDirection.y, 0.0f);

        // A walk asked for by name waits for the agent's next step, which starts it.
        const s32 walk = agent.m_Animate.GetAnimationIdFromName(Testing::TestDisc::kHubCloneWalkState);
        EXPECT_NE(walk, -1);
        EXPECT_TRUE(player.PlayAnimByName(Testing::TestDisc::kHubCloneWalkState, true, false, false, nullptr));
        EXPECT_EQ(player.m_AnimID, walk);
        EXPECT_FALSE(player.m_PlayingAnim);
        EXPECT_NE(agent.m_Animate.m_CurrentAnimation, walk);
        record();
        EXPECT_TRUE(AgentStep(input)) << "the agent steps";
        record();
        EXPECT_TRUE(player.m_PlayingAnim) << "started on the agent's next step";
        EXPECT_EQ(agent.m_Animate.m_CurrentAnimation, walk);
        EXPECT_TRUE(agent.m_Animate.m_UseRotationData);
        EXPECT_NEAR(input.MoveSpeed, kMoveSpeed, 1e-6f) << "the stick still held";
        // Let go, the input manager's next update rests the record, and the agent's next step reads it.
        stick.held = false;
        EXPECT_TRUE(AgentStep(input)) << "the agent steps";
        record();
        EXPECT_EQ(input.MoveSpeed, 0.0f);
        EXPECT_EQ(input.MoveUpDown, 0.0f);
        EXPECT_TRUE(player.m_PlayingAnim) << "the walk loops on";

        // Handing the controller on lets the clone go.
        cHybridScriptBase::SwitchPlayerControlTo(HybridRef(), 0);
        EXPECT_TRUE(interface->m_PlayerControlled) << "an empty reference takes nothing";
        EXPECT_TRUE(interface->DeAttachPlayerController());
        EXPECT_EQ(AgentManager::GetInstance()->GetAgentFromContoller(0), nullptr);
        return digest;
    }
};

TEST_F(AgentsLoopTest, TheScriptsStickLeavesTheCloneAtRestAndTheGameRecordsStickWalksIt) {
    const std::uint64_t digest = RunTheCloneByTheGameRecord();
    std::printf("agents loop digest: %016llx\n", static_cast<unsigned long long>(digest));
    std::fflush(stdout);
}

// Two runs from power-on give one digest. Each is a process of its own: this binary running the test
// above, as a second boot in one process is not what the program ever does.
TEST(AgentsLoopRuns, TwoRunsGiveOneDigest) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self + "' --gtest_filter=AgentsLoopTest.TheScriptsStickLeavesTheCloneAtRestAndTheGameRecordsStickWalksIt 2>&1";
    std::string digests[2];
    for (std::string& digest : digests) {
        FILE* run = popen(command.c_str(), "r");
        ASSERT_NE(run, nullptr);
        std::string output;
        char chunk[4096];
        while (std::fgets(chunk, sizeof chunk, run) != nullptr) {
            output += chunk;
        }
        ASSERT_EQ(pclose(run), 0) << output;
        const std::size_t at = output.find("agents loop digest: ");
        ASSERT_NE(at, std::string::npos) << output;
        digest = output.substr(at + 20, 16);
    }
    EXPECT_EQ(digests[0], digests[1]);
}

}  // namespace
