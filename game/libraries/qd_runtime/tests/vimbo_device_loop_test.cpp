// The toy device in the program's loop on the test disc's Vimbo stream: device 0 on its model with the
// four basic components, the game's first player on the scripted remote 0, its input read as the
// program reads it and its motion through the program's motion module. Turns are started by the test
// as the sequencer would: the A button at the Vimbo call is an Ace, a roll of the remote answers a
// TwistIt call, A during a TwistIt call fails in play and is let pass head to head, a first go only
// tries again; the HUD's component scores and message follow. Two runs alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboHud.h"
#include "Games/Vimbo/Vimbo.h"
#include "Games/Vimbo/VimboEntities.h"
#include "Games/Vimbo/VimboIntensity.h"
#include "hosted_game_fixture.h"
#include "Gropers/cGroperModule.h"
#include "ModuleSystem/cModuleManager.h"
#include "Vodez/VodezModule.h"
#include "testing/test_disc.h"

namespace {

using CT = VimboComponent::ComponentType;
using Device = VimboDevice;

constexpr s32 kRemote = 0;
// A press held for two logic steps, as a person's lasts at least. The program reads a remote's newest
// sample in its render pass (30 a second) and a logic step (25 a second) takes what the last render
// read, so one render in six falls between two logic steps: a press of one logic step that ends just
// before it is overwritten by the release before any logic step sees it.
constexpr u32 kPressSteps = 2;

class ScriptedActions : public ActionGenerator {
public:
    void GenerateActionList(const std::vector<ComponentType>&, s32, s32, bool) override { mActionsToRead.assign(1, next); }
    ComponentType next = VimboComponent::eCompTypeVimbo;
};

struct TurnOutcome {
    std::vector<s32> qualities;  // of the successes
    u32 fails = 0;
    bool stillReceiving = false;  // the device still in its receiving state after the response
    bool operator==(const TurnOutcome&) const = default;
};

class VimboDeviceLoopTest : public HostedGameTest {
protected:
    static void OnAction(VimboDeviceLoopTest* t, const Device::ResponsePayload& p) { t->mOutcome.qualities.push_back(p.responseQuality); }
    static void OnFail(VimboDeviceLoopTest* t) { ++t->mOutcome.fails; }

    void Step() {
        StepLogic(1);
        mPlayer->UpdateInput();
        mDevice->Update();
    }
    bool Receiving() const {
        return mDevice->IsCurrent(mDevice->mStateReceivingInput) || mDevice->IsCurrent(mDevice->mStateReceivingInputHeadToHead);
    }
    // Waits for the device to be free, then calls one action in the mode as the sequencer would.
    void Call(Device::Mode mode, CT type) {
        mDevice->SetMode(mode, MakeCallback(&VimboDeviceLoopTest::OnFail, this));
        for (int i = 0; i < 200 && !mDevice->IsCurrent(mDevice->mStateWaitingForSequencer); ++i) {
            Step();
        }
        Step();  // the mode's flow takes over while waiting
        mOutcome = TurnOutcome{};
        mActions.next = type;
        mDevice->NotifyOfEvent();
        mDevice->NotifyOfBeat();
        Step();
        ASSERT_TRUE(Receiving()) << "the call is out";
    }
    // Steps until the turn is judged (or `steps` run out).
    void Respond(u32 steps) {
        const u32 failsBefore = mOutcome.fails;
        for (u32 i = 0; i < steps && mOutcome.qualities.empty() && mOutcome.fails == failsBefore; ++i) {
            Step();
        }
        mOutcome.stillReceiving = Receiving();
        if (!mDevice->mActionsToBePerformed.empty() || !Receiving()) {
            return;
        }
        mDevice->SoftReset();  // the mode starts the next turn
    }
    // One press of A on the player's remote, stepped until the turn is judged.
    void PressA() {
        Press(kRemote, WPAD_BUTTON_A, kPressSteps);
        Respond(2 * kPressSteps + 2);
        Rest();
    }
    void Rest() {
        while (remote.FramesLeft(kRemote) > 0) {
            Step();
        }
    }

    std::vector<TurnOutcome> PlayTurns() {
        std::vector<TurnOutcome> outcomes;
        // The Vimbo call: A at once.
        Call(Device::eDeviceModePlaying, VimboComponent::eCompTypeVimbo);
        PressA();
        outcomes.push_back(mOutcome);
        Rest();
        // A TwistIt call answered by rolling the remote onto its side and holding it there.
        Call(Device::eDeviceModePlaying, VimboComponent::eCompTypeTwistIt);
        remote.Add(kRemote, Testing::RemoteFrame().Accel(512, 0, 0), 60).Add(kRemote, Testing::RemoteFrame(), 2);
        Respond(25);
        outcomes.push_back(mOutcome);
        Rest();
        // A during a TwistIt call: a failure in play ...
        Call(Device::eDeviceModePlaying, VimboComponent::eCompTypeTwistIt);
        PressA();
        outcomes.push_back(mOutcome);
        Rest();
        // ... and let pass head to head, where the roll still answers the call.
        Call(Device::eDeviceModeConcurrentPlay, VimboComponent::eCompTypeTwistIt);
        PressA();
        const bool wentOn = Receiving();
        remote.Add(kRemote, Testing::RemoteFrame().Accel(512, 0, 0), 60).Add(kRemote, Testing::RemoteFrame(), 2);
        Respond(25);
        mOutcome.stillReceiving = wentOn;
        outcomes.push_back(mOutcome);
        Rest();
        // A first go: the wrong action only shows the try-again message.
        mDevice->mFirstGoTryAgain = true;
        Call(Device::eDeviceModePlaying, VimboComponent::eCompTypeTwistIt);
        PressA();
        outcomes.push_back(mOutcome);
        Rest();
        return outcomes;
    }

    ScriptedActions mActions;
    VimboStandardIntensityProgression mIntensity;
    TurnOutcome mOutcome;
    Device* mDevice = nullptr;
    VimboPlayer* mPlayer = nullptr;
};

TEST_F(VimboDeviceLoopTest, TurnsOnTheScriptedRemoteAreJudgedByTheirRules) {
    // A game mode without a mode object: the test alone drives device 0.
    VimboOptions options = gVimboOptions;
    options.gameMode = 10;
    // The program's channel and groper modules, which the loop fixture leaves out: without the channels
    // the toy's skin is never built, so its character never poses it and every bone reads as the root.
    gVodezModule.ResetForTests();
    cModuleManager::GetMe()->Register(&gVodezModule);
    CallAgainAtBoot({&gGroperModule});
    cModuleManager::GetMe()->Register(&gGroperModule);
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eVIMBO, &options));
    Vimbo* game = Vimbo::ms_pInstance;
    ASSERT_NE(game, nullptr);
    ASSERT_NE(Vimbo::m_HudScreen, nullptr) << "the game's VimboHUDMain.fng on the Vimbo stream";
    Vimbo::m_HudScreen->SetNumPlayers(1);

    mDevice = &game->mDevices[0];
    mPlayer = &game->mPlayers[0];
    // The remote that drove the menus: in play the shell leaves its presses to the game.
    mPlayer->Init(0, e_LOCAL_PLAYER, EScoreType_Highest, 0, kRemote, nullptr);
    Hybrid* model = mDevice->Model();
    ASSERT_NE(model, nullptr) << "VimboDevice0 on the Vimbo stream";
    EXPECT_TRUE(VimboEntities::HasSkinnedModel(model));
    EXPECT_FLOAT_EQ(mDevice->mRestPosition.GetAxisW().z, Testing::TestDisc::kVimboDeviceZ) << "at the single-player locator";
    ASSERT_NE(game->GetPtrToComponentHybrid(VimboComponent::eCompTypeFlickIt, 0), nullptr);
    ASSERT_NE(game->GetPtrToComponentEffectBrisa(VimboComponent::eCompTypePullIt, 0), nullptr);
    for (s32 t = VimboComponent::eCompTypeTwistIt; t <= VimboComponent::eCompTypeShoutIt; ++t) {
        const CT type = static_cast<CT>(t);
        mDevice->AddComponent(type, model, game->GetPtrToComponentHybrid(type, 0), game->GetPtrToComponentEffectBrisa(type, 0));
    }
    mDevice->SetControllingPlayer(mPlayer);
    mDevice->mActionGenerator = &mActions;
    mDevice->mIntensityController = &mIntensity;
    mDevice->mActionPerformedCallback = MakeCallback(&VimboDeviceLoopTest::OnAction, static_cast<VimboDeviceLoopTest*>(this));

    const std::vector<TurnOutcome> first = PlayTurns();
    const std::vector<TurnOutcome> expected = {
        {{VimboComponent::eResponseAce}, 0, true},   // A within 500 ms of the Vimbo call (the mode ends the turn)
        {{VimboComponent::eResponseAce}, 0, true},   // the roll answers the TwistIt call
        {{}, 1, false},                              // A at a TwistIt call fails the turn
        {{VimboComponent::eResponseAce}, 1, true},   // head to head the turn goes on (the mode's fail call is a no-op) and the roll answers it
        {{}, 0, false},                              // a first go: no fail call
    };
    const auto check = [&](const std::vector<TurnOutcome>& run, const char* which) {
        ASSERT_EQ(run.size(), expected.size());
        for (size_t i = 0; i < run.size(); ++i) {
            EXPECT_EQ(run[i].qualities, expected[i].qualities) << which << " run, turn " << i;
            EXPECT_EQ(run[i].fails, expected[i].fails) << which << " run, turn " << i;
            EXPECT_EQ(run[i].stillReceiving, expected[i].stillReceiving) << which << " run, turn " << i;
        }
    };
    check(first, "first");
    // Each component sits at its bone of the disc's toy as posed in play, moved by its offset.
    struct Placed {
        CT type;
        f32 x, y, z;
    };
    for (const Placed& placed : {Placed{VimboComponent::eCompTypeTwistIt, -0.75f - 2.4f, 0.25f + 0.5f, 0.5f},
                                 Placed{VimboComponent::eCompTypePullIt, 0.5f + 1.8f, -1.0f - 0.25f, 0.25f},
                                 Placed{VimboComponent::eCompTypeShoutIt, 1.8f, 0.5f - 0.25f, 0.0f}}) {
        const VimboComponent* component = mDevice->GetComponent(placed.type);
        ASSERT_NE(component, nullptr);
        cMatrix bone;
        bone.BuildIdentity();
        component->GetBonePosition(bone);
        const cVector& at = bone.GetAxisW();
        EXPECT_NEAR(at.x, placed.x, 1e-4f) << placed.type;
        EXPECT_NEAR(at.y, placed.y, 1e-4f) << placed.type;
        EXPECT_NEAR(at.z, placed.z, 1e-4f) << placed.type;
    }
    cFeVimboHud_Base* hud = Vimbo::m_HudScreen;
    for (s32 t = 0; t < 4; ++t) {
        EXPECT_TRUE(hud->m_ComponentScores[t].m_InUse) << "component score " << t;
    }
    EXPECT_FALSE(hud->m_ComponentScores[4].m_InUse);
    const FEString* message = hud->m_ScoreVisuals.m_Message.GetFEString();
    ASSERT_NE(message, nullptr);
    const char16_t* text = message->string.GetString();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"$VimboHUDMessageTryAgain") << "the first go's message";

    mDevice->RemoveAllComponents(true);
    mDevice->SoftReset();
    ASSERT_TRUE(mDevice->mActiveComponentList.empty());
    for (s32 t = VimboComponent::eCompTypeTwistIt; t <= VimboComponent::eCompTypeShoutIt; ++t) {
        const CT type = static_cast<CT>(t);
        mDevice->AddComponent(type, model, game->GetPtrToComponentHybrid(type, 0), game->GetPtrToComponentEffectBrisa(type, 0));
    }
    check(PlayTurns(), "second");
    mDevice->RemoveAllComponents(true);
    EXPECT_EQ(GameState(), "GamePlay") << "without a mode object play never ends by itself";
}

}  // namespace
