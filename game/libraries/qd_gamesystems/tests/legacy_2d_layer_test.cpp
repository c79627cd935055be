// The legacy 2D layer: screens and flows (the table's bound, names given to several screens), the
// shared objects of both layers pumped and drawn in order around the current screen, the game-flow
// states it runs in, a double initialisation acting once, region mapping and the fade screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/PlatformTrace.h"
#include "framework/toolkits/time/Clocks.h"
#include "legacy_2d_fixture.h"
#include "modules/CLI/CLICallBackArg.h"
#include "presentation/frontend2D/InGamePrompts.h"
#include "presentation/frontend2D/Manager2D.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "presentation/frontend2D/shared/FadeScreen.h"
#include "presentation/frontend2D/shared/SharedOverlays.h"
#include "presentation/frontend_screen_implementation/ScreenImplementation.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

namespace {

using Legacy2D::Legacy2DTest;

std::vector<std::string> gLog;

struct Recorder : FE::ISharedObject {
    explicit Recorder(const char* name) : mName(name) {}
    void Initialise() override { gLog.push_back(mName + " init"); }
    void DeInitialise() override { gLog.push_back(mName + " deinit"); }
    bool Process(int layer) override {
        gLog.push_back(mName + " step " + std::to_string(layer));
        return mAnswer;
    }
    void Render(int layer) override { gLog.push_back(mName + " draw " + std::to_string(layer)); }
    std::string mName;
    bool mAnswer = true;
};

struct RecordingScreen : FE::IScreenImplementation {
    bool Initialise() override { return true; }
    bool DeInitialise() override { return true; }
    bool Activate(FE::Screen* screen) override {
        gLog.push_back("screen activate");
        return IScreenImplementation::Activate(screen);
    }
    bool Process(FE::Screen*) override {
        gLog.push_back("screen step");
        return true;
    }
    bool RenderLayer0(FE::Screen*) override {
        gLog.push_back("screen draw 0");
        return true;
    }
    bool RenderLayer1(FE::Screen*) override {
        gLog.push_back("screen draw 1");
        return true;
    }
};

// Swaps fakes into the two layer lists for one test.
struct LayerSwap {
    LayerSwap(std::vector<FE::ISharedObject*> layer0, std::vector<FE::ISharedObject*> layer1) {
        std::copy(std::begin(FE::SharedObjectListLayer0), std::end(FE::SharedObjectListLayer0), saved0);
        std::copy(std::begin(FE::SharedObjectListLayer1), std::end(FE::SharedObjectListLayer1), saved1);
        std::fill(std::begin(FE::SharedObjectListLayer0), std::end(FE::SharedObjectListLayer0), nullptr);
        std::fill(std::begin(FE::SharedObjectListLayer1), std::end(FE::SharedObjectListLayer1), nullptr);
        std::copy(layer0.begin(), layer0.end(), FE::SharedObjectListLayer0);
        std::copy(layer1.begin(), layer1.end(), FE::SharedObjectListLayer1);
    }
    ~LayerSwap() {
        std::copy(std::begin(saved0), std::end(saved0), FE::SharedObjectListLayer0);
        std::copy(std::begin(saved1), std::end(saved1), FE::SharedObjectListLayer1);
    }
    FE::ISharedObject* saved0[FE::kSharedObjectListSize];
    FE::ISharedObject* saved1[FE::kSharedObjectListSize];
};

class Legacy2DLayerTest : public Legacy2DTest {
protected:
    void SetUp() override {
        Legacy2DTest::SetUp();
        gLog.clear();
        FE::Manager2D::ForgetForTests();
        FE::gWiiHomeMenuController.DeInitialise();
        Morwel::SetPlatformTraceSink([](void* context, const char* text) { static_cast<std::vector<std::string>*>(context)->push_back(text); },
                                     &mTraces);
    }
    void TearDown() override {
        Morwel::SetPlatformTraceSink(nullptr, nullptr);
        mController.reset();
        FE::gSharedObjects.DeInitialise();
        FE::Manager2D::ForgetForTests();
        GameState::SetPausedONLYCallFromGameFlowStateController(false);
        Legacy2DTest::TearDown();
    }
    FE::ScreenFlowController& Controller(const FE::ScreenImplementationAssignment* rows, const FE::ScreenFlowData* flows,
                                         const FE::ScreenImplementation* list = nullptr) {
        mController = std::make_unique<FE::ScreenFlowController>();
        mController->Initialise(list, rows, flows);
        return *mController;
    }

    std::unique_ptr<FE::ScreenFlowController> mController;
    std::vector<std::string> mTraces;
};

// Flows are stored for the first screen of each name; the table holds 25 and refuses the 26th with one
// diagnostic. Rows naming a missing screen add nothing; lookups of unknown names answer null.
TEST_F(Legacy2DLayerTest, FlowTableIsBounded) {
    RecordingScreen screen;
    const FE::ScreenImplementationAssignment rows[] = {
        {"A", &screen, "T"}, {"A", &screen, "T"}, {"B", &screen, "TooLongType"}, {nullptr, nullptr, nullptr}};
    const FE::ScreenFlowData flows[] = {{"AtoB", "A", "B"}, {"ToNowhere", "A", "C"}, {nullptr, nullptr, nullptr}};
    FE::ScreenFlowController& controller = Controller(rows, flows);
    EXPECT_EQ(controller.m_ScreenCount, 3);
    EXPECT_EQ(controller.m_ScreenFlowCount, 1) << "two screens named A make one pair";
    FE::Screen* a = controller.GetScreen("A");
    FE::Screen* b = controller.GetScreen("B");
    ASSERT_EQ(a, &controller.m_Screen[0]);
    EXPECT_STREQ(b->ImplTypeName(), "") << "a type name of 8 characters or more is not copied";
    EXPECT_STREQ(a->ImplTypeName(), "T");
    EXPECT_EQ(FE::Screen::m_spCurrentScreen, a);
    EXPECT_EQ(controller.GetFlow(a, "AtoB")->m_pDestScreen, b);
    EXPECT_EQ(controller.GetFlow(a, 0), controller.GetFlow(a, "AtoB"));
    EXPECT_EQ(controller.GetFlow(a, 1), nullptr);
    EXPECT_EQ(controller.GetFlow(b, "AtoB"), nullptr);
    EXPECT_EQ(controller.GetScreen("C"), nullptr);
    EXPECT_EQ(controller.GetScreen(""), nullptr) << "unused screens have no name to match";

    mTraces.clear();
    for (int i = 1; i < 25; ++i) {
        controller.AddFlow(("F" + std::to_string(i)).c_str(), "B", "A");
    }
    EXPECT_EQ(controller.m_ScreenFlowCount, 25);
    EXPECT_TRUE(mTraces.empty());
    EXPECT_STREQ(controller.m_ScreenFlow[24].m_Name, "F24");
    EXPECT_EQ(controller.GetFlow(b, 23)->m_pDestScreen, a);
    controller.AddFlow("F25", "B", "A");
    EXPECT_EQ(controller.m_ScreenFlowCount, 25);
    EXPECT_EQ(controller.GetFlow(b, "F25"), nullptr) << "the 26th flow is refused";
    ASSERT_EQ(mTraces.size(), 1u);
    EXPECT_NE(mTraces[0].find("AddFlow"), std::string::npos) << mTraces[0];
    controller.AddFlow("G", "B", "A");
    EXPECT_EQ(mTraces.size(), 2u) << "one line for each refusal";

    // Flowing: the source deactivates, the destination activates and becomes current.
    a->Activate();
    a->ApplyFlow(controller.GetFlow(a, "AtoB"));
    EXPECT_EQ(FE::Screen::m_spCurrentScreen, b);
    EXPECT_EQ(FE::Screen::m_spPreviousScreen, a);
    EXPECT_FALSE(a->m_bActive);
    EXPECT_TRUE(b->m_bActive);
    const CCLICallBackArg name("A");
    EXPECT_EQ(FE::CLI_ActivateScreenNoFocus(0, 1, &name), 0);
    EXPECT_EQ(FE::Screen::m_spCurrentScreen, a);
    const CCLICallBackArg missing("Nowhere");
    EXPECT_EQ(FE::CLI_ActivateScreenNoFocus(0, 1, &missing), -1);
    EXPECT_EQ(FE::CLI_ActivateScreenNoFocus(0, 0, nullptr), -1);
}

TEST_F(Legacy2DLayerTest, ConsoleFlowNeedsAnEarlierFlow) {
    RecordingScreen screen;
    const FE::ScreenImplementationAssignment rows[] = {{"A", &screen, ""}, {"B", &screen, ""}, {nullptr, nullptr, nullptr}};
    const FE::ScreenFlowData flows[] = {{nullptr, nullptr, nullptr}};
    Controller(rows, flows);
    const CCLICallBackArg name("B");
    EXPECT_EQ(FE::CLI_ActivateScreenNoFocus(0, 1, &name), -1);
    EXPECT_EQ(FE::Screen::m_spCurrentScreen, mController->GetScreen("A"));
}

// Each logic step: layer 0 (all of it), layer 1, the screen's activation and step. A layer-0 object
// answering false stops layer 1 and the screen. Each frame: the screen's layer 0, the layer-0 objects,
// its layer 1, the layer-1 objects. Nothing while the game flow is in its null state.
TEST_F(Legacy2DLayerTest, BothLayersArePumpedInOrder) {
    Recorder debug("d"), menu("m"), notices("n");
    LayerSwap swap({&debug, &menu}, {&notices});
    RecordingScreen screen;
    const FE::ScreenImplementationAssignment rows[] = {{"9.0_Game", &screen, ""}, {nullptr, nullptr, nullptr}};
    const FE::ScreenFlowData flows[] = {{nullptr, nullptr, nullptr}};
    FE::ScreenFlowController& controller = Controller(rows, flows);
    EXPECT_EQ(gLog, (std::vector<std::string>{"d init", "m init", "n init"}));

    GameFlowStateController flow;
    gLog.clear();
    controller.Process();
    controller.Render();
    EXPECT_TRUE(gLog.empty()) << "the game flow is in its null state";

    ASSERT_TRUE(flow.SetState(GAMESTATE_IDLE));
    controller.Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"d step 0", "m step 0", "n step 1", "screen activate", "screen step"}));
    gLog.clear();
    controller.Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"d step 0", "m step 0", "n step 1", "screen step"})) << "activated once";
    gLog.clear();
    controller.Render();
    EXPECT_EQ(gLog, (std::vector<std::string>{"screen draw 0", "d draw 0", "m draw 0", "screen draw 1", "n draw 1"}));

    debug.mAnswer = false;
    gLog.clear();
    controller.Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"d step 0", "m step 0"}));
    debug.mAnswer = true;

    FE::gSharedObjects.m_bOSDRenderable = false;
    gLog.clear();
    controller.Render();
    EXPECT_EQ(gLog, (std::vector<std::string>{"screen draw 0", "screen draw 1"}));
    FE::gSharedObjects.m_bOSDRenderable = true;

    EXPECT_EQ(FE::SharedObjects::Count(0), 2u);
    EXPECT_EQ(FE::SharedObjects::Count(1), 1u);
}

// At start-up both the 2D manager and the screens' post-initialisation initialise the shared objects:
// the second time changes nothing (a prompt set in between stays, materials are registered once).
TEST_F(Legacy2DLayerTest, DoubleInitialiseActsOnce) {
    EXPECT_EQ(FE::SharedObjects::Count(0), 4u);
    FE::Manager2D manager;
    manager.Initialise();
    const s16 fontMaterial = FE::gDebugFontImage;
    const s16 fadeMaterial = FE::gWiiHomeMenuController.m_FadeScreen.m_Material;
    ASSERT_NE(EngineMaterialManager::MaterialGetFromId(fontMaterial), nullptr);
    ASSERT_NE(EngineMaterialManager::MaterialGetFromId(fadeMaterial), nullptr);
    EXPECT_TRUE(FE::gDebugFont.loaded);
    const HybridRef none;
    const s32 prompt = FE::gInGamePrompts.SetPrompt(1, none, 0.0f, FE::InGamePrompts::kUnlinkedMissionForScripts, none);
    ASSERT_EQ(prompt, 0);
    FE::gMissionStatus.ShowScriptText("M", true);
    const cTime banStart = FE::gWiiHomeMenuController.m_ManualBanStartTime;
    Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime(9000);

    {
        const FE::ScreenImplementationAssignment rows[] = {{FE::gpScreenName_Play, &FE::gPlayScreenImp, ""},
                                                           {nullptr, nullptr, nullptr}};
        const FE::ScreenFlowData flows[] = {{FE::gpScreenFlowName_Pause, FE::gpScreenName_Play, FE::gpScreenName_Paused},
                                            {nullptr, nullptr, nullptr}};
        const FE::ScreenImplementation list[] = {{&FE::gPlayScreenImp}, {nullptr}};
        Controller(rows, flows, list);
    }
    EXPECT_EQ(FE::gDebugFontImage, fontMaterial);
    EXPECT_EQ(FE::gWiiHomeMenuController.m_FadeScreen.m_Material, fadeMaterial);
    EXPECT_TRUE(FE::gInGamePrompts.IsPromptActive(prompt)) << "the prompts were not reset";
    EXPECT_EQ(FE::gMissionStatus.m_ScriptTextMilliseconds, 3000);
    EXPECT_EQ(FE::gWiiHomeMenuController.m_ManualBanStartTime, banStart) << "the HOME host's start ban is not renewed";
    EXPECT_EQ(mController->m_ScreenFlowCount, 0) << "no screen is named \"10.0_Paused\"";
    EXPECT_STREQ(FE::Screen::m_spCurrentScreen->Name(), "9.0_Game");
    Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime(0);
    FE::gInGamePrompts.Reset();
}

// Percent of the active region's virtual size and back; no active region maps to 0.
TEST_F(Legacy2DLayerTest, RegionMapping) {
    EXPECT_FLOAT_EQ(FE::MapToScreenX(50.0f), 320.0f);
    EXPECT_FLOAT_EQ(FE::MapFromScreenX(320.0f), 50.0f);
    EXPECT_FLOAT_EQ(FE::MapToScreenY(25.0f), 112.0f);
    EXPECT_FLOAT_EQ(FE::MapFromScreenY(448.0f), 100.0f);
    RenderRegionManager::active_RenderRegion = RenderRegionManager::INVALID_RENDERREGION_HANDLE;
    EXPECT_EQ(FE::MapToScreenX(50.0f), 0.0f);
    EXPECT_EQ(FE::MapFromScreenX(50.0f), 0.0f);
}

// [SECTION] Fade screen

class FadeScreenTest : public Legacy2DTest {
protected:
    void At(u32 ms) { Morwel::Clocks::m_Clocks[0] = cTime::FromMilliseconds(static_cast<s32>(ms)); }
    void TearDown() override {
        At(0);
        fade.DeInitialise();
        Legacy2DTest::TearDown();
    }
    FE::FadeScreen fade;
};

// The duration scales with the alpha distance: 0 to 1 over 1000 takes 1000 ms, 1 to 0.5 takes 500 ms.
TEST_F(FadeScreenTest, DurationScalesWithDistance) {
    At(2000);
    fade.Fade(1.0f, 1000);
    EXPECT_EQ(fade.m_TargetTime - fade.m_SourceTime, 1000u);
    EXPECT_TRUE(fade.IsFading());
    At(2500);
    fade.Render(0);
    EXPECT_FLOAT_EQ(fade.m_CurrentAlpha, 0.5f);
    At(3000);
    EXPECT_FALSE(fade.IsFading());
    fade.Render(0);
    EXPECT_FLOAT_EQ(fade.m_CurrentAlpha, 1.0f);
    fade.Fade(0.5f, 1000);
    EXPECT_EQ(fade.m_TargetTime - fade.m_SourceTime, 500u);
    EXPECT_FLOAT_EQ(fade.m_SourceAlpha, 1.0f);
    At(3250);
    fade.Render(0);
    EXPECT_FLOAT_EQ(fade.m_CurrentAlpha, 0.75f);
    fade.Fade(0.5f, 1000);
    At(3500);
    fade.Render(0);
    fade.Fade(0.5f, 1000);
    EXPECT_EQ(fade.m_TargetTime, fade.m_SourceTime) << "a fade to the alpha it has ends at once";
}

// The quad's alpha byte eases out: min(255, 2 x int(128 x (1 - (1 - a)^2))); values outside 0..1 and NaN
// give a byte in range, never an undefined conversion.
TEST(FadeScreenAlpha, EaseOutByte) {
    struct Case {
        f32 alpha;
        u32 byte;
    } cases[] = {
        {0.5f, 192}, {1.0f, 255}, {0.0f, 0}, {0.25f, 112}, {-1.0f, 0}, {3.0f, 0}, {1.0e30f, 0}, {std::nanf(""), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FE::FadeScreen::QuadAlpha(c.alpha), c.byte) << c.alpha;
    }
}

// One quad over the region at depth -1 in black with that alpha; nothing at alpha 0.
TEST_F(FadeScreenTest, QuadOverTheRegion) {
    fade.Initialise(2);
    ASSERT_NE(EngineMaterialManager::MaterialGetFromId(fade.m_Material), nullptr);
    struct Case {
        f32 alpha;
        std::size_t draws;
        u32 colour;
    } cases[] = {{0.5f, 1, 0x000000C0u}, {1.0f, 1, 0x000000FFu}, {0.0f, 0, 0}};
    for (const Case& c : cases) {
        fade.m_TargetAlpha = c.alpha;
        BeginFrame();
        f32 w, h;
        FE::ActiveRegionSize(w, h);
        fade.Render(0);
        const std::vector<Testing::Submission> drawn = Drawn(fade.m_Material);
        ASSERT_EQ(drawn.size(), c.draws) << c.alpha;
        if (c.draws == 1) {
            const std::vector<GxVertex>& v = drawn[0].draws.at(0).vertices;
            ASSERT_EQ(v.size(), 4u);
            EXPECT_FLOAT_EQ(v[2].pos[0], w);
            EXPECT_FLOAT_EQ(v[2].pos[1], h);
            EXPECT_FLOAT_EQ(v[0].pos[2], -1.0f);
            EXPECT_EQ(v[0].colour[0], c.colour);
        }
        Scene::End(false);
    }
}

}  // namespace
