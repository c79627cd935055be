// Option records and players: seats from the signed-in players, controller sharing, the connect
// game's computer seats, and the player objects' input records.
#include <gtest/gtest.h>

#include <array>

#include "Games/Quadrel/Quadrel.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameOptions.h"
#include "QuorvanePlayer.h"
#include "input/InputManager.h"

namespace {

using Seats = std::array<u32, 6>;

// Copies the six seat types into one array, so that a single EXPECT_EQ compares the whole row and
// a failure prints all the seats together.
Seats SeatsOf(const QuorvaneGameOptions& options) {
    Seats seats{};
    for (u32 i = 0; i < 6; ++i) {
        seats[i] = options.playerTypes[i];
    }
    return seats;
}

// The option records, the profile manager and Quadrel::m_cliGameShowType are globals, so a value
// left behind would reach the next test. TearDown puts back all three; SetUp leaves the option
// records alone.
class GameOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gQuorvaneProfileManager.Reset();
        Quadrel::m_cliGameShowType = 0;
    }
    void TearDown() override {
        gQuorvaneProfileManager.Reset();
        ResetGameOptionsForTests();
        Quadrel::m_cliGameShowType = 0;
    }

    // Signs players in on the given controllers, in order.
    static void SignIn(std::initializer_list<u32> controllers) {
        // Profile slots count from 0 in each call, but players are added to those already signed
        // in. The new player is therefore addressed as m_PlayerCount - 1, not by slot.
        u32 slot = 0;
        for (u32 controller : controllers) {
            gQuorvaneProfileManager.AddPlayer(slot);
            gQuorvaneProfileManager.AssignPlayerToController(gQuorvaneProfileManager.m_PlayerCount - 1, controller);
            ++slot;
        }
    }
};

TEST_F(GameOptionsTest, DefaultsOfTheRecords) {
    const QuorvaneGameOptions common;
    EXPECT_EQ(SeatsOf(common), (Seats{4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(common.numLocalPlayers, 1u);
    EXPECT_EQ(common.scoreType, EScoreType_Highest);
    EXPECT_EQ(SeatsOf(gTorrelOptions), (Seats{4, 4, 0, 0, 0, 0}));
    EXPECT_EQ(gTorrelOptions.numLocalPlayers, 2u);
    EXPECT_EQ(gTorrelOptions.optionTimeAndScoreLimit, 3u);
    EXPECT_EQ(gQuadrelOptions.optionScoreAndTimeLimit, 1u);
    EXPECT_TRUE(gQuadrelOptions.optionPowerSquares);
    EXPECT_EQ(gVimboOptions.optionActionMode, 3u);
    EXPECT_EQ(gWrindleOptions.roundTime, 120u);
    EXPECT_EQ(gGameShowOptions.mGameShowLength, eGameShowLength_Medium);
    // Built while nobody is signed in: no local players, so no computer opponent either.
    EXPECT_EQ(gLintuOptions.numLocalPlayers, 0u);
    EXPECT_EQ(gBroadsyOptions.numAiPlayers, 0u);
    EXPECT_EQ(SeatsOf(gBroadsyOptions), (Seats{0, 0, 0, 0, 0, 0}));
}

TEST_F(GameOptionsTest, SeatsFromSignedInPlayersThenComputers) {
    SignIn({2, 0, 3});
    QuorvaneGameOptions options;
    options.aiDifficulty = 2;
    options.numAiPlayers = 1;
    options.numNetworkPlayers = 5;
    options.FillInPlayers();
    // A local seat is 4 plus the controller, in sign-in order: controllers 2, 0 and 3 give 6, 4
    // and 7. The computer follows as 3, for difficulty 2, and the network count of 5 is dropped to
    // 0.
    EXPECT_EQ(SeatsOf(options), (Seats{6, 4, 7, 3, 0, 0}));
    EXPECT_EQ(options.numLocalPlayers, 3u);
    EXPECT_EQ(options.numNetworkPlayers, 0u);

    // The computer type follows the difficulty; unknown difficulties are easy.
    const std::array<std::pair<u32, u32>, 4> difficulties{{{0, 1}, {1, 2}, {2, 3}, {7, 1}}};
    // FillInPlayers rebuilds the seats on each call, so the same record serves every row. With
    // three local players the computer stays at index 3.
    for (const auto& [difficulty, type] : difficulties) {
        options.aiDifficulty = difficulty;
        options.FillInPlayers();
        EXPECT_EQ(options.playerTypes[3], type) << difficulty;
    }

    // More players than seats fill six seats only.
    options.numAiPlayers = 9;
    // Three local players and nine computers would need twelve seats. The difficulty is still 7
    // from the last row above, hence type 1 in the last three.
    options.FillInPlayers();
    EXPECT_EQ(SeatsOf(options), (Seats{6, 4, 7, 1, 1, 1}));
}

TEST_F(GameOptionsTest, ControllerSharing) {
    QuorvaneGameOptions options;
    // The seat types are written by hand, without FillInPlayers, so this part doesn't depend on
    // who is signed in.
    options.numLocalPlayers = 3;
    options.playerTypes[0] = 4;
    options.playerTypes[1] = 5;
    options.playerTypes[2] = 4;
    EXPECT_TRUE(options.ControllerSharing());
    options.playerTypes[2] = 6;
    EXPECT_FALSE(options.ControllerSharing());
    // Computer seats of the same type never count as sharing.
    options.playerTypes[1] = 2;
    options.playerTypes[2] = 2;
    EXPECT_FALSE(options.ControllerSharing());
    // The seat past numLocalPlayers is not looked at.
    options.playerTypes[3] = 4;
    EXPECT_FALSE(options.ControllerSharing());

    // The form with an argument asks about one controller and looks at the signed-in players
    // instead of the seat types. Controller 1 has two players here and controller 2 has one.
    SignIn({1, 1, 2});
    options.numLocalPlayers = 3;
    EXPECT_TRUE(options.ControllerSharing(1));
    EXPECT_FALSE(options.ControllerSharing(2));
    options.numLocalPlayers = 1;
    EXPECT_FALSE(options.ControllerSharing(1)) << "only the first numLocalPlayers players count";
}

TEST_F(GameOptionsTest, ConnectGameComputerSeats) {
    struct Case {
        u32 gameMode;
        u32 miniGameId;
        s32 cliGameShowType;
        u32 players;
        u32 computers;
    };
    // Mode 1 has two seats and the other modes four, and computers take what the players leave: 4
    // - 1 = 3, 4 - 3 = 1. Three players in mode 1 must give 0, not the unsigned result of 2 - 3.
    const Case cases[] = {
        {1, 0, 0, 1, 1}, {1, 0, 0, 2, 0}, {1, 0, 0, 3, 0}, {1, 0, 0, 4, 0},  // the two-seat mode never wraps
        {0, 0, 0, 1, 3}, {5, 0, 0, 3, 1}, {0, 0, 0, 4, 0},
        {0, 2, 0, 1, 0}, {0, 0, 1, 1, 0},  // a game-show round: no computers
    };
    for (const Case& c : cases) {
        // AddPlayer appends, so without a reset the players of earlier rows would be counted too.
        gQuorvaneProfileManager.Reset();
        for (u32 i = 0; i < c.players; ++i) {
            gQuorvaneProfileManager.AddPlayer(i);
        }
        Quadrel::m_cliGameShowType = c.cliGameShowType;
        QuadrelOptions options;
        options.gameMode = c.gameMode;
        options.gameShowMiniGameID = c.miniGameId;
        options.FillInPlayers();
        EXPECT_EQ(options.numAiPlayers, c.computers) << "mode " << c.gameMode << " players " << c.players;
        EXPECT_EQ(options.numLocalPlayers, c.players);
    }
}

TEST_F(GameOptionsTest, SignedInRecordsGiveALonePlayerOneComputer) {
    SignIn({0});
    gLintuOptions.FillInPlayers();
    EXPECT_EQ(SeatsOf(gLintuOptions), (Seats{4, 1, 0, 0, 0, 0}));
    // This adds a second player to the one from above, so the record sees controllers 0 and 1 and
    // needs no computer.
    SignIn({1});
    gBroadsyOptions.FillInPlayers();
    EXPECT_EQ(gBroadsyOptions.numAiPlayers, 0u);
    EXPECT_EQ(SeatsOf(gBroadsyOptions), (Seats{4, 5, 0, 0, 0, 0}));
}

TEST_F(GameOptionsTest, PlayerInputRecords) {
    // The index into mQuorvaneStruct is the controller number given to Init.
    InputManager::mQuorvaneStruct[2].LeftStickX = 0.5f;
    QuorvanePlayer local;
    local.Init(e_LOCAL_PLAYER, 2, nullptr);
    local.UpdateInput();
    EXPECT_EQ(local.GetInput().LeftStickX, 0.5f);

    QuorvanePlayer nobody;
    nobody.Init(e_NO_TYPE, 2, nullptr);
    // A value other than zero is set first; otherwise the check couldn't tell clearing from doing
    // nothing.
    nobody.m_Input.LeftStickX = 1.0f;
    nobody.UpdateInput();
    EXPECT_EQ(nobody.GetInput().LeftStickX, 0.0f) << "a player of no type is cleared every step";

    QuorvanePlayer unplugged;
    // Controller -1 has no input record, so the stick has to read as centred.
    unplugged.Init(e_LOCAL_PLAYER, -1, nullptr);
    unplugged.UpdateInput();
    EXPECT_EQ(unplugged.GetInput().LeftStickX, 0.0f);
    // The fixture doesn't reset the input records, so the test puts back the one it changed.
    InputManager::mQuorvaneStruct[2] = sQuorvaneGameInput{};
}

TEST_F(GameOptionsTest, PlayerManagerMirrorsTheSignedInPlayersOnRequest) {
    // The name is longer than the player manager keeps: the copy checked below stops after 31
    // characters.
    gQuorvaneProfileManager.AddPlayer(gQuorvaneProfileManager.CreateGuestProfile(u"A name far longer than thirty-one characters", 5));
    gQuorvaneProfileManager.AssignPlayerToController(0, 3);
    cQuorvanePlayerManager& players = gQuorvanePlayerManager;
    players.Init();
    players.SimUpdate(cTime{});
    EXPECT_EQ(players.m_PlayerCount, 0u) << "nothing copied without a request";
    players.RequestRefresh();
    players.SimUpdate(cTime{});
    EXPECT_FALSE(players.m_RefreshRequired);
    ASSERT_EQ(players.m_PlayerCount, 1u);
    EXPECT_EQ(players.GetPlayer(0).profileSlot, 100u);
    EXPECT_EQ(players.GetPlayer(0).controller, 3u);
    EXPECT_EQ(std::u16string(players.GetPlayerName(0)), u"A name far longer than thirty-o");
    // The player manager is global and not part of the fixture's reset, so it is started afresh
    // here.
    players.Init();
}

}  // namespace
