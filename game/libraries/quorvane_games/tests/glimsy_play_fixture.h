#pragma once
// A picture-search game for the play and mode tests: seats on their own remotes or one shared remote,
// with or without the Glimsy HUD writer's packages, a game clock the test moves, cards built in place
// from a deck writer's bytes and pictures registered on a tile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyHud_Base.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "Games/Glimsy/Glimsy.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "framework/toolkits/time/Clocks.h"
#include "hud_fixture.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "input/InputManager.h"
#include "random_number_manager/RandomNumberManager.h"
#include "testing/glimsy_hud_writer.h"
#include "testing/gmds_writer.h"

namespace GlimsyPlay {


using Base = GlimsyGameStateControllerBase;
using Card = GlimsyCard;

class GlimsyPlayTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        for (const auto& file : Testing::HudPackageWriter::WidgetPackages()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        InputManager::ResetForTests();
        SetClockMs(1000);
        // Entities earlier tests left linked are not this test's.
        for (u32 list = 0; list < 2; ++list) {
            gHybridManager.mpHybridList[list] = gHybridManager.mpHybridIterator[list] = nullptr;
            for (u32 band = 0; band < HybridManager::kBands; ++band) {
                gHybridManager.mpHybridByPriorityHead[list][band] = gHybridManager.mpHybridByPriorityTail[list][band] = nullptr;
            }
        }
    }
    void TearDown() override {
        if (mGame != nullptr) {
            mGame->DeInit();
            delete mGame;
        }
        // The pictures leave the entity lists before they go, so no later test links after them.
        for (const auto& picture : mPictures) gHybridManager.HybridUnlink(picture.get());
        mPictures.clear();
        gInGameFlow.Reset();
        gQuorvaneProfileManager.Reset();
        gQuorvaneGames.m_ActiveGame = nullptr;
        SetClockMs(0);
        HudTest::TearDown();
    }
    static void SetClockMs(s32 ms) {
        mNow = ms;
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(ms);
    }
    static void Advance(s32 ms) { SetClockMs(mNow + ms); }
    // `seats` seats, each on its own remote unless `shared`; the HUD's packages when `hud` is set.
    GlimsyGame& Start(u32 seats, GlimsyGame::GlimsyGameMode mode = GlimsyGame::eGlimsyClassic, bool hud = false,
                      bool shared = false) {
        if (hud) {
            for (const auto& file : Testing::GlimsyHudWriter::Files()) {
                AddPackage(Keep(file.name), file.bytes);
            }
        }
        mOptions.numLocalPlayers = seats;
        for (u32 i = 0; i < QuorvaneGameOptions::kSeats; ++i) mOptions.playerTypes[i] = i < seats ? (shared ? 4 : 4 + i) : 0;
        mOptions.gameMode = static_cast<u32>(mode);
        mGame = static_cast<Glimsy*>(Glimsy::Instance(true));
        mGame->Init(mOptions);
        GlimsyGame& game = mGame->mGlimsyGame;
        game.mFeInterface.PostLoadInit(seats, mOptions);
        game.mCurrentGameMode = mode;
        game.mpCurrentStateController = game.mpStateControllerInstances[mode];
        return game;
    }
    GlimsyGame& Game() { return mGame->mGlimsyGame; }
    Base& Mode() { return *Game().mpCurrentStateController; }
    void Step() { Mode().mpCurrentState->Update(&Game(), &Mode()); }
    // The hand-over and get-ready prompts, when up, answered.
    static void AnswerPrompts() {
        if (GlimsyFeInterface::ms_pUsePadScreen != nullptr) GlimsyFeInterface::ms_pUsePadScreen->m_Callback();
        if (GlimsyFeInterface::ms_pPlayerReadyScreen != nullptr) GlimsyFeInterface::ms_pPlayerReadyScreen->m_Callback();
    }
    // A card of the type whose acceptable and debateable pictures are given.
    GlimsyCard* MakeCard(Card::CardType type, std::vector<std::pair<std::uint16_t, std::uint16_t>> ok = {},
                         std::vector<std::pair<std::uint16_t, std::uint16_t>> doubtful = {}) {
        Testing::GmdsWriter deck(static_cast<std::uint32_t>(type));
        deck.Card({"C1", {}, std::move(ok), std::move(doubtful)});
        mDecks.push_back(std::make_unique<std::vector<std::uint8_t>>(deck.Build()));
        return reinterpret_cast<GlimsyCard*>(mDecks.back()->data() + Testing::GmdsWriter::kHeaderSize);
    }
    cHybridGlimsyPicture* Picture(u32 id, u32 tile = 0) {
        mPictures.push_back(std::make_unique<cHybridGlimsyPicture>());
        cHybridGlimsyPicture* picture = mPictures.back().get();
        picture->mIdentifier = id;
        picture->mTile = static_cast<EGlimsyTiles>(tile);
        picture->mPosition.BuildIdentity();
        picture->mCurrentState = &picture->mIdleState;
        mGame->mTiles[tile][0].RegisterPicture(picture);
        return picture;
    }
    // A search started with `left` ms to go: the clock jumps to that point of the state's countdown.
    void LeaveOnClock(const GameTimer& timer, u32 left) { Advance(static_cast<s32>(timer.m_Time) - static_cast<s32>(left)); }

    static inline s32 mNow = 0;
    RandomNumberManager mRandom;
    GlimsyOptions mOptions;
    Glimsy* mGame = nullptr;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> mDecks;
    std::vector<std::unique_ptr<cHybridGlimsyPicture>> mPictures;
};

}  // namespace GlimsyPlay
