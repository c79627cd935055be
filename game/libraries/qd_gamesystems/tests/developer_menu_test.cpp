// The developer menu, in the build that has its command walk: the walk over a registered command tree
// and the command line it writes, the held-button repeat, the SKU key that keeps it shut, and the later
// shared objects waiting while it takes input. Without the walk (the program) it never opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/InputManager.h"
#include "modules/CLI/CommandParser.h"
#include "modules/CLI/Console.h"
#include "modules/Locale/Locale.h"
#include "presentation/frontend2D/Manager2D.h"
#include "presentation/frontend2D/shared/CLIMenuObject.h"

#if QUORVANE_DEVELOPER_MENU
#include "presentation/frontend2D/shared/devmenu/DeveloperMenu.h"
#endif

namespace {

using Morwel::Modules::CLI::cCommandParser;
using Morwel::Modules::CLI::cConsole;

TEST(DeveloperMenuOutOfBuild, NeverOpensWithoutTheWalk) {
    FE::CLIMenuObject::InstallCommandWalk(nullptr);
    FE::CLIMenuObject menu;
    EXPECT_FALSE(menu.Activate());
    EXPECT_FALSE(menu.m_bActive);
    FE::CLIMenuObject::m_DelayedActivate = 0;
    EXPECT_TRUE(menu.Process(0));
    EXPECT_FALSE(menu.m_bActive) << "a pending activation does not open it either";
    EXPECT_EQ(FE::CLIMenuObject::m_DelayedActivate, -1);
}

#if QUORVANE_DEVELOPER_MENU

class HostAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair&) override { return std::malloc(size); }
    void Free(void* block, u32) override { std::free(block); }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
};

s32 Noop(u32, s32, const CCLICallBackArg*) { return 0; }

class DeveloperMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        InputManager::ResetForTests();
        InputManager::SetActiveControllerIndex(0);
        // The registry owns its storage and deletes it with the parser.
        ASSERT_TRUE(parser.InitRegistry(new HostAllocator(), nullptr));
        savedDeveloper = cCommandParser::s_bDeveloperCommands;
        cCommandParser::s_bDeveloperCommands = true;
        audio = parser.AddCommand("Audio", 0, Noop, nullptr, true);
        game = parser.AddCommand("Game", 0, Noop, nullptr, true);
        video = parser.AddCommand("Video", 0, Noop, nullptr, true);
        camera = parser.AddChildCommand(game, "Camera", 0xFFFFFFFFu, Noop, nullptr, true);
        zoom = parser.AddChildCommand(camera, "Zoom", 1, Noop, nullptr, true);
        ASSERT_NE(zoom, nullptr);
        FE::InstallDeveloperMenu();
        FE::pCurrentCommand = game;
        menu.m_bIsEnabled = true;
    }
    void TearDown() override {
        FE::RemoveDeveloperMenu();
        FE::pCurrentCommand = nullptr;
        cCommandParser::s_bDeveloperCommands = savedDeveloper;
        InputManager::ResetForTests();
    }
    static sLocalMenuInput& Input() { return *InputManager::MenuInput(0); }
    // One logic step with these buttons: each held, marked changed on the step it goes down.
    bool Step(bool up, bool down, bool left, bool right) {
        sLocalMenuInput& in = Input();
        in.SetUp(up, up && !in.UpState());
        in.SetDown(down, down && !in.DownState());
        in.SetLeft(left, left && !in.LeftState());
        in.SetRight(right, right && !in.RightState());
        return menu.Process(0);
    }
    std::string Line() const { return console.m_CurrentCommand; }

    cCommandParser parser{nullptr};
    bool savedDeveloper = false;
    cConsole console;
    FE::CLIMenuObject menu;
    CCLICommandRegInfo *audio = nullptr, *game = nullptr, *video = nullptr, *camera = nullptr, *zoom = nullptr;
};

// Right goes down the tree, left back up to a named parent; a command whose context is all ones is
// joined with a blank, others with a dot. The unnamed top is never selected.
TEST_F(DeveloperMenuTest, CommandLineOfATreeWalk) {
    ASSERT_TRUE(menu.Activate());
    EXPECT_TRUE(console.m_bMenuActive);
    EXPECT_EQ(Line(), "Game");
    const struct {
        bool left, right;
        const char* line;
    } moves[] = {{false, true, "Game Camera"}, {false, true, "Game Camera.Zoom"}, {false, true, "Game Camera.Zoom"},
                 {true, false, "Game Camera"}, {true, false, "Game"},             {true, false, "Game"}};
    for (const auto& m : moves) {
        EXPECT_FALSE(Step(false, false, m.left, m.right)) << "the menu takes the input: later objects wait";
        EXPECT_EQ(Line(), m.line);
        Step(false, false, false, false);
    }
    char text[8];
    FE::pCurrentCommand = zoom;
    FE::BuildCommandLine(text, sizeof text);
    EXPECT_STREQ(text, "Game Ca") << "cut to the buffer and terminated";
}

// A held button moves on the step it goes down and again from the tenth step of the hold on, every step;
// down wraps from the last sibling to the first, up from the first to the last.
TEST_F(DeveloperMenuTest, HeldButtonsRepeat) {
    ASSERT_TRUE(menu.Activate());
    FE::pCurrentCommand = audio;
    std::vector<const char*> seen;
    for (int step = 1; step <= 12; ++step) {
        Step(false, true, false, false);
        seen.push_back(FE::pCurrentCommand->GetName());
    }
    EXPECT_EQ(seen, (std::vector<const char*>{"Game", "Game", "Game", "Game", "Game", "Game", "Game", "Game", "Game",
                                              "Video", "Audio", "Game"}));
    EXPECT_EQ(Line(), "Game");
    Step(false, false, false, false);
    Step(true, false, false, false);
    EXPECT_STREQ(FE::pCurrentCommand->GetName(), "Audio");
    Step(false, false, false, false);
    Step(true, false, false, false);
    EXPECT_STREQ(FE::pCurrentCommand->GetName(), "Video") << "up from the first goes to the last";
}

// Both debug shoulders held with one of them pressed toggles the menu, unless the SKU key contains
// "KXSUB". With the menu open and input on controller 0, the layer-1 objects wait.
TEST_F(DeveloperMenuTest, ToggleAndTheSkuKey) {
    Morwel::Modules::Locale locale;
    const auto toggle = [&] {
        Input().SetDebugL2(true, true);
        Input().SetDebugR2(true, false);
        const bool answer = menu.Process(0);
        Input().SetDebugL2(false, false);
        Input().SetDebugR2(false, false);
        return answer;
    };
    std::snprintf(locale.m_SKU.sSKUKey, sizeof locale.m_SKU.sSKUKey, "RVL-KXSUB-EU");
    toggle();
    EXPECT_FALSE(menu.m_bActive) << "KXSUB keeps it shut";
    std::snprintf(locale.m_SKU.sSKUKey, sizeof locale.m_SKU.sSKUKey, "RVL-QVNE-EU");
    menu.m_bIsEnabled = false;
    toggle();
    EXPECT_FALSE(menu.m_bActive) << "not enabled";
    menu.m_bIsEnabled = true;
    EXPECT_FALSE(toggle()) << "open, with the toggle's input still there";
    EXPECT_TRUE(menu.m_bActive);
    EXPECT_TRUE(console.GetActiveFlag());
    toggle();
    EXPECT_FALSE(menu.m_bActive);
    EXPECT_FALSE(console.m_bMenuActive);

    // The menu among the shared objects: its input stops the layer-1 objects and the screen.
    ASSERT_TRUE(menu.Activate());
    struct Counter : FE::ISharedObject {
        void Initialise() override {}
        void DeInitialise() override {}
        bool Process(int) override { return ++steps, true; }
        void Render(int) override {}
        int steps = 0;
    } after, layer1;
    FE::ISharedObject* saved0[FE::kSharedObjectListSize];
    FE::ISharedObject* saved1[FE::kSharedObjectListSize];
    std::copy(std::begin(FE::SharedObjectListLayer0), std::end(FE::SharedObjectListLayer0), saved0);
    std::copy(std::begin(FE::SharedObjectListLayer1), std::end(FE::SharedObjectListLayer1), saved1);
    FE::ISharedObject* layer0List[] = {&menu, &after, nullptr};
    std::copy(std::begin(layer0List), std::end(layer0List), FE::SharedObjectListLayer0);
    FE::SharedObjectListLayer1[0] = &layer1;
    FE::SharedObjectListLayer1[1] = nullptr;
    FE::Screen screen;
    Input().SetDown(true, true);
    screen.Process();
    EXPECT_EQ(after.steps, 1) << "the other layer-0 objects still step";
    EXPECT_EQ(layer1.steps, 0);
    Input().SetDown(false, false);
    screen.Process();
    EXPECT_EQ(layer1.steps, 1);
    std::copy(std::begin(saved0), std::end(saved0), FE::SharedObjectListLayer0);
    std::copy(std::begin(saved1), std::end(saved1), FE::SharedObjectListLayer1);
}

#endif  // QUORVANE_DEVELOPER_MENU

}  // namespace
