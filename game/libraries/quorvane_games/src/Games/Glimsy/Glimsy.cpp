/*
 * Runs the card game from launch to return and keeps the class-wide lists of pictures and
 * placeholders that world entities join and leave. Init prepares options and tiles; once the
 * stream is in, PostLoadInit starts the intro and hands the listed entities to their tiles.
 * Control then passes through three states: the intro ends by hiding the hub's room behind the
 * doors, game play fills the boards and drives mGlimsyGame until its Update returns false, and the
 * outro brings the room back. The states hold little themselves and work on the Glimsy object
 * passed to them, sharing its doors, timer and options.
 */
#include "Games/Glimsy/Glimsy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "Games/GameReport.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "Krumple/KRP.h"
#include "QuorvaneGames.h"
#include "Wii/Pointer.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeWiiPointer.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "input/InputManager.h"
#include "plugins/rfw/PluginBrisa.h"
#include "random_number_manager/RandomNumberManager.h"

// The pair of nulls ends the list. GetAudioSamples hands out only the pointer, with no count, so
// new events go before that last entry.
QuorvaneAudio::Samples gGlimsySFXEvents[] = {
    {"glimsy", "select_picture"}, {"glimsy", "correct_selection"}, {"glimsy", "incorrect_selection"},
    {"glimsy", "penguin_enter"}, {"glimsy", "penguin_exit"}, {"glimsy", "select_penguin_arb"},
    {"glimsy", "penguin_yes"}, {"glimsy", "penguin_no"}, {"doors", "open"}, {"doors", "close"}, {"doors", "slam"},
    {"glimsy", "card_deal"}, {"glimsy", "card_dock"}, {"glimsy", "card_exit"}, {"glimsy", "card_expand"},
    {"glimsy", "card_shrink"}, {"glimsy", "round_win"}, {"glimsy", "round_lose"}, {"glimsy", "camera_pan_left"},
    {"glimsy", "camera_pan_right"}, {"glimsy", "start_round"}, {"glimsy", "card_win"}, {"glimsy", "bid_enter"},
    {"glimsy", "bid_exit"}, {"glimsy", "bid_increase"}, {"glimsy", "bid_win"}, {"glimsy", "bid_pass"},
    {"glimsy", "bid_confirm"}, {"glimsy", "picture_popin"}, {"glimsy", "cannon_enter"}, {"glimsy", "cannon_exit"},
    {"glimsy", "cannon_enter_fire"}, {"glimsy", "timer_penalty_whirl"}, {"glimsy", "egg_enter"},
    {"glimsy", "rooster_exit"}, {"glimsy", "dice_enter"}, {"glimsy", "dice_exit"}, {"glimsy", "spaceship_enter"},
    {"glimsy", "spaceship_exit"}, {"glimsy", "spaceship_loop"}, {"glimsy", "spaceship_number"},
    {"glimsy", "spaceship_tractor"}, {nullptr, nullptr},
};

namespace {

const char* const gpGlimsyStreamNames[2] = {"Glimsy", "Glimsy_2"};

// Both arguments are unsigned, so a negative value stored in an entity arrives as a huge number
// and fails the same test. Passing it is what allows the two values to index mTiles.
bool ValidPlace(u32 tile, u32 variation) { return tile < Glimsy::kTiles && variation < 2; }

// SetOff takes the opposite sense, so on becomes 0 and off becomes 1. A reference with no entity
// behind it is skipped, which lets callers switch whole arrays without checking each entry.
void SwitchEntity(HybridRef& ref, bool on) {
    if (Hybrid* entity = ref.GetpHybrid()) {
        entity->SetOff(on ? 0 : 1);
    }
}

u32 SeatCount(const QuorvaneGameOptions& options) {
    return options.numLocalPlayers + options.numAiPlayers + options.numNetworkPlayers;
}

}  // namespace

// [SECTION] Class-wide lists

const char* Glimsy::GetGameNameStatic() {
    // Each call draws again and may give a different name. mpGameName keeps the draw made when the
    // game object is created, so ask GetGameName for the stream of a live game. With no generator
    // the result is "Glimsy".
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    const s32 r = random != nullptr ? random->Rand(0, 2) : 0;
    return gpGlimsyStreamNames[r == 1 ? 1 : 0];
}

void Glimsy::RegisterPicture(cHybridGlimsyPicture* picture) {
    if (picture == nullptr) {
        return;
    }
    if (!ValidPlace(picture->mTile, picture->mTileVariation)) {
        PlatformTrace("Glimsy: picture \"%s\" on tile %u, variation %u, is not registered\n",
                      picture->mpEntityName != nullptr ? picture->mpEntityName : "", static_cast<unsigned>(picture->mTile),
                      static_cast<unsigned>(picture->mTileVariation));
        return;
    }
    // A picture that registers twice is kept once; otherwise RegisterPictureHybrids would hand it
    // to its tile twice, and one UnRegisterPicture would leave a stale pointer behind.
    if (std::find(sPictureHybrids.begin(), sPictureHybrids.end(), picture) != sPictureHybrids.end()) {
        return;
    }
    // Only the first picture after the list was empty really allocates; for later ones the
    // capacity is already there and the call does nothing.
    sPictureHybrids.reserve(kReservedPictures);
    sPictureHybrids.push_back(picture);
}

void Glimsy::UnRegisterPicture(cHybridGlimsyPicture* picture) {
    auto at = std::find(sPictureHybrids.begin(), sPictureHybrids.end(), picture);
    if (at == sPictureHybrids.end()) {
        return;
    }
    *at = sPictureHybrids.back();
    // The last entry has just been copied over the removed one, so removal moves no other entries
    // but does not keep the order. An index used with GetPicture may name another picture
    // afterwards.
    sPictureHybrids.pop_back();
    if (sPictureHybrids.empty()) {
        // pop_back keeps the capacity, so swapping with an empty temporary is what gives the
        // memory back once the last picture has gone.
        std::vector<cHybridGlimsyPicture*>().swap(sPictureHybrids);
    }
    if (Glimsy* game = ms_pInstance) {
        // The place is read from the picture again, so mTile and mTileVariation must still hold
        // the values checked at registration; a change in between would address another tile.
        game->mTiles[picture->mTile][picture->mTileVariation].UnRegisterPicture(picture);
    }
}

void Glimsy::RegisterPlaceholder(cHybridGlimsyPlaceholder* placeholder) {
    if (placeholder == nullptr) {
        return;
    }
    // A placeholder has no variation of its own. The 0 only satisfies the second half of the
    // check, and Tile() later picks the variation in use.
    if (!ValidPlace(placeholder->mTile, 0)) {
        PlatformTrace("Glimsy: placeholder \"%s\" on tile %u is not registered\n",
                      placeholder->mpEntityName != nullptr ? placeholder->mpEntityName : "", static_cast<unsigned>(placeholder->mTile));
        return;
    }
    if (std::find(sPlaceholderHybrids.begin(), sPlaceholderHybrids.end(), placeholder) == sPlaceholderHybrids.end()) {
        sPlaceholderHybrids.push_back(placeholder);
    }
    // This step also runs for a placeholder that is already listed. With no game yet, the list
    // alone remembers it until RegisterPictureHybrids.
    if (Glimsy* game = ms_pInstance) {
        game->Tile(placeholder->mTile).RegisterPlaceholder(placeholder);
    }
}

void Glimsy::UnRegisterPlaceholder(cHybridGlimsyPlaceholder* placeholder) {
    auto at = std::find(sPlaceholderHybrids.begin(), sPlaceholderHybrids.end(), placeholder);
    if (at == sPlaceholderHybrids.end()) {
        return;
    }
    *at = sPlaceholderHybrids.back();
    sPlaceholderHybrids.pop_back();
    if (Glimsy* game = ms_pInstance) {
        game->Tile(placeholder->mTile).UnRegisterPlaceholder(placeholder);
    }
}

// [SECTION] The game object

void Glimsy::Init(const QuorvaneGameOptions& options) {
    QuorvaneGameBase::Init(options);
    mSettings.Init();
    // The options are copied before mGlimsyGame.Init, which is given m_Options itself and not the
    // caller's object.
    SetGameOptions(&options);
    mGlimsyGame.Init(*this, mSettings, m_Options);
    // Both variations of a place get the same tile index. Starting each place on TileVariation_01
    // makes Tile() return entry 0 until the variation is changed.
    for (u32 i = 0; i < kTiles; ++i) {
        mTiles[i][0].Init(i);
        mTiles[i][1].Init(i);
        mSortedTileList[i] = i;
        mCurrentTileVariations[i] = TileVariation_01;
    }
}

void Glimsy::DeInit() {
    FeInterface().DeInit();
    QuorvaneGameBase::DeInit();
    mSettings.DeInit();
}

void Glimsy::SetGameOptions(const QuorvaneGameOptions* options) {
    if (options == nullptr) {
        return;
    }
    // Options of the game's own type are copied whole. For plain shell options only the shared
    // base part is overwritten, so the fields that GlimsyOptions adds keep their present values.
    // Null changes nothing.
    if (const auto* own = dynamic_cast<const GlimsyOptions*>(options)) {
        m_Options = *own;
    } else {
        static_cast<QuorvaneGameOptions&>(m_Options) = *options;
    }
}

QuorvaneAudio::Samples* Glimsy::GetAudioSamples() { return gGlimsySFXEvents; }

s32 Glimsy::GetMaxLocalPlayers() {
    // With no controller reported the game still offers one local seat, and the count is capped by
    // GetMaxPlayers: 0 gives 1, 3 gives 3 and 6 gives 4.
    s32 n = InputManager::PlayerCount();
    if (n == 0) {
        n = 1;
    }
    return std::min(n, GetMaxPlayers());
}

QuorvanePlayer* Glimsy::GetPlayer(s32 seat) {
    return seat >= 0 && seat < static_cast<s32>(GlimsyGame::kSeats) ? &mGlimsyGame.mPlayers[seat] : nullptr;
}

s32 Glimsy::GetScore(s32 seat) {
    GlimsyGameStateControllerBase* controller = mGlimsyGame.mpCurrentStateController;
    return controller != nullptr && seat >= 0 ? static_cast<s32>(controller->GetPlayerScore(static_cast<u32>(seat))) : 0;
}

// Folds each value byte by byte, lowest byte first, xor before multiply as in FNV-1a. The result
// depends on the order of the folds, so reordering or adding one changes the hash of an unchanged
// game.
u32 Glimsy::StateHash(const void* context) {
    const auto* game = static_cast<const Glimsy*>(context);
    u32 hash = 2166136261u;
    const auto fold = [&hash](u32 value) {
        for (int byte = 0; byte < 4; ++byte) {
            hash = (hash ^ ((value >> (8 * byte)) & 0xFFu)) * 16777619u;
        }
    };
    const GlimsyGame& core = game->mGlimsyGame;
    fold(static_cast<u32>(core.mCurrentGameMode));
    fold(static_cast<u32>(core.mCurrentCamera));
    fold(core.mbZoom ? 1u : 0u);
    for (const GlimsyPlayer& player : core.mPlayers) {
        fold(player.m_Score);
    }
    for (const auto& place : game->mTiles) {
        for (const GlimsyTile& tile : place) {
            for (const cHybridGlimsyPlaceholder* placeholder : tile.mPlaceholders) {
                // An empty placeholder folds 0 instead of being skipped, so the same picture in
                // the first or the second placeholder of a tile gives different hashes.
                fold(placeholder != nullptr && placeholder->mpPicture != nullptr ? placeholder->mpPicture->mIdentifier : 0u);
            }
        }
    }
    return hash;
}

void Glimsy::TraceBoards() {
    char line[160] = "Glimsy: pictures and filled placeholders by tile";
    for (u32 i = 0; i < kTiles; ++i) {
        const GlimsyTile& tile = Tile(i);
        u32 filled = 0;
        for (const cHybridGlimsyPlaceholder* placeholder : tile.mPlaceholders) {
            filled += placeholder != nullptr && placeholder->mpPicture != nullptr ? 1 : 0;
        }
        // Each append starts at the current terminator and is bounded by the room left, so a text
        // that outgrows the 160 bytes is cut short instead of running over.
        const std::size_t used = std::strlen(line);
        std::snprintf(line + used, sizeof line - used, " %u/%u", static_cast<unsigned>(tile.mPictureCount),
                      static_cast<unsigned>(filled));
    }
    PlatformTrace("%s\n", line);
    // A deck left over from an earlier world stream would show here as a second one of its type.
    std::snprintf(line, sizeof line, "Glimsy: decks by card type");
    for (s32 type = GlimsyCard::ePersonal; type < GlimsyCard::eCardTypeMax; ++type) {
        const std::size_t used = std::strlen(line);
        std::snprintf(line + used, sizeof line - used, " %u",
                      static_cast<unsigned>(gGlimsyDatasetManager.CountLoaded(static_cast<GlimsyCard::CardType>(type))));
    }
    PlatformTrace("%s\n", line);
}

// Runs after the world stream has loaded, because the lookups by name need its entities. Hiding
// the world comes last: before the two Register calls the references and tiles would have nothing
// to switch off.
void Glimsy::PostLoadInit() {
    Games::SetStateHash(&Glimsy::StateHash, this);
    SetGravity(cVector(0.0f, -98.0f, 0.0f, 0.0f));
    m_AnimationTimer.CountDownSeconds(0.0f);
    SetStateToIntro();
    RegisterTileHybrids();
    RegisterPictureHybrids();
    ShowGlimsyWorld(false);
}

void Glimsy::RegisterTileHybrids() {
    for (u32 i = 1; i <= kTiles; ++i) {
        char name[32];
        // Entity names count from 1 and the arrays from 0, so "GlimsyTile_01" lands in
        // mClassicTiles[0]. The 0 before the number is fixed text, which suits one-digit numbers
        // only.
        std::snprintf(name, sizeof name, "GlimsyTile_0%u", i);
        mClassicTiles[i - 1].Register(gHybridManager.GetpHybridFromEntityName(name, 0));
        std::snprintf(name, sizeof name, "GlimsyScreen_0%u", i);
        mGameShowTiles[i - 1].Register(gHybridManager.GetpHybridFromEntityName(name, 0));
    }
    mClassicTileFloor.Register(gHybridManager.GetpHybridFromEntityName("Floor", 0));
}

void Glimsy::RegisterPictureHybrids() {
    // Pictures go to the variation they name, whichever one is in use, while placeholders below go
    // to the variation that Tile() selects at this moment.
    for (cHybridGlimsyPicture* picture : sPictureHybrids) {
        mTiles[picture->mTile][picture->mTileVariation].RegisterPicture(picture);
    }
    // Placeholders may have loaded before this game existed (a show round's world).
    for (cHybridGlimsyPlaceholder* placeholder : sPlaceholderHybrids) {
        Tile(placeholder->mTile).RegisterPlaceholder(placeholder);
    }
}

void Glimsy::ShowClassicTiles(bool show) {
    for (HybridRef& tile : mClassicTiles) {
        SwitchEntity(tile, show);
    }
    // These effects are looked up by name on each call and not kept as members, so a call affects
    // those present at that time.
    for (const char* name : {"Rocket_Steam", "Steam_Jet", "Steam_Jet1", "Steam_Jet2", "Water_Droplets"}) {
        HybridRef effect;
        effect.Register(gHybridManager.GetpHybridFromEntityName(name, 0));
        SwitchEntity(effect, show);
    }
    SwitchEntity(mClassicTileFloor, show);
}

void Glimsy::ShowGlimsyWorld(bool show) {
    if (show) {
        // Showing turns on only the tile the camera looks at, and none when mCurrentCamera lies
        // outside 0-7. Hiding covers both variations of all places, since the camera may have
        // moved since the last show.
        const s32 camera = mGlimsyGame.mCurrentCamera;
        if (camera >= 0 && camera < static_cast<s32>(kTiles)) {
            Tile(static_cast<u32>(camera)).Show(true);
            PlatformTrace("Glimsy: the picture world shown, tile %d in view with %u pictures\n", static_cast<int>(camera) + 1,
                          static_cast<unsigned>(Tile(static_cast<u32>(camera)).mPictureCount));
        }
    } else {
        for (auto& place : mTiles) {
            place[0].Show(false);
            place[1].Show(false);
        }
    }
    ShowClassicTiles(show && !m_Options.isGameShowMiniGame);
    // The screens do not follow the show argument. In a game show round they stay on even when the
    // picture world is hidden, and go off only when this is called during the outro.
    const bool screens = m_Options.isGameShowMiniGame && m_CurrentBaseState != &m_OutroState;
    for (HybridRef& screen : mGameShowTiles) {
        SwitchEntity(screen, screens);
    }
}

void Glimsy::SetWorldVisibility(bool visible) {
    // Only showing is held back during a restart; a request to hide the room still goes through.
    if (visible && gQuorvaneGames.m_RestartingGame) {
        return;
    }
    if (Hybrid* theme = gHybridManager.GetpHybridFromEntityName("Theme", 0)) {
        theme->SetOff(visible ? 0 : 1);
        PlatformTrace("Glimsy: the hub's room %s\n", visible ? "shown" : "hidden");
    }
}

// [SECTION] Intro

void Glimsy::IntroState::Enter(QuorvaneGameBase* base) {
    auto* game = static_cast<Glimsy*>(base);
    mIntroSFXStreamed = false;
    mIntroEffect.Register("GlimsyIntro");
    // In a game show round neither the music nor the swirl is started. Otherwise the streamed
    // sound plays only if the effect entity and its plugin were found, and mIntroSFXStreamed
    // records whether it started.
    if (!game->m_Options.isGameShowMiniGame) {
        if (QuorvaneMusic::cQuorvaneMusicPlayer* music = QuorvaneMusic::cQuorvaneMusicPlayer::Instance()) {
            music->PlayEventThenContinue("Glimsy_Start");
        }
        if (Hybrid* entity = mIntroEffect.GetpHybrid()) {
            if (auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, ePLUGIN_BRISA))) {
                effect->TurnOn();
                mIntroSFXStreamed = gAudioInterface.PlayStreamedSoundEffect("glimsy_intro", "glimsy_swirl_intro") != nullptr;
            }
        }
    }
    gKrumple.SetOn(false);
    mIntroState = 0;
}

// Takes one step per update: wait for the camera blend, set up the display and close the doors,
// wait one second, then finish. The room is therefore hidden a second after the doors begin to
// close.
void Glimsy::IntroState::Update(QuorvaneGameBase* base) {
    auto* game = static_cast<Glimsy*>(base);
    mTimer.Update();
    switch (mIntroState) {
        case 0:
            if (!game->mGlimsyGame.IsCameraBlending()) {
                mIntroState = 1;
            }
            break;
        case 1:
            // The display is set up before the doors are used. The outro asks IsPostLoadInitDone
            // to learn whether the intro got this far.
            game->FeInterface().PostLoadInit(SeatCount(game->m_InitialOptions), game->m_Options);
            game->FeInterface().CloseDoors();
            mTimer.CountDownSeconds(1.0f);
            mIntroState = 2;
            break;
        case 2:
            if (mTimer.m_State == GameTimer::STATE_STOPPED) {
                mIntroState = 3;
            }
            break;
        default:
            // The swirl is still running when the wait ends, so it is turned off here, after a
            // check that it is on.
            if (Hybrid* entity = mIntroEffect.GetpHybrid()) {
                if (auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, ePLUGIN_BRISA))) {
                    if (effect->IsOn()) {
                        effect->TurnOff();
                    }
                }
            }
            mIntroSFXStreamed = false;
            if (!game->m_Options.isGameShowMiniGame) {
                game->SetWorldVisibility(false);
            }
            game->FinishedStateIntro();
            break;
    }
}

void Glimsy::IntroState::Exit(QuorvaneGameBase*) { gGamePod.PlayBoxOpenAnimation(gGamePod.GetSelectedPod()); }

// [SECTION] Game play

void Glimsy::GamePlayState::Enter(QuorvaneGameBase* base) {
    auto* game = static_cast<Glimsy*>(base);
    GlimsyGame& core = game->mGlimsyGame;
    // Reset comes before the boards are filled, and the trace after, so it reports this round's
    // pictures. StartGame follows once the boards are ready.
    core.Reset();
    core.PopulateBoards();
    game->TraceBoards();
    const u32 mode = game->m_Options.isGameShowMiniGame ? game->m_Options.gameShowMiniGameID : game->m_Options.gameMode;
    core.StartGame(static_cast<GlimsyGame::GlimsyGameMode>(mode));
}

void Glimsy::GamePlayState::Update(QuorvaneGameBase* base) {
    auto* game = static_cast<Glimsy*>(base);
    if (!game->mGlimsyGame.Update()) {
        game->FinishedStateGamePlay();
    }
}

void Glimsy::GamePlayState::Exit(QuorvaneGameBase* base) {
    auto* game = static_cast<Glimsy*>(base);
    // With the doors closed the world can go at once. With them open it is still in view, so it
    // stays until the outro has closed them and hides it there.
    if (!game->FeInterface().AreDoorsOpen()) {
        game->ShowGlimsyWorld(false);
    }
    for (HybridRef& tile : game->mClassicTiles) {
        SwitchEntity(tile, false);
    }
    // Gives the pointer of seat 0's controller back to player 0; a negative number means the seat
    // has no controller.
    const s32 controller = game->mGlimsyGame.ControllerOf(0);
    if (controller >= 0) {
        Wii::gPointer.SetPadPlayer(static_cast<u32>(controller), 0);
    }
}

// [SECTION] Outro

void Glimsy::OutroState::Enter(QuorvaneGameBase* base) {
    auto* game = static_cast<Glimsy*>(base);
    GlimsyFeInterface& hud = game->FeInterface();
    const bool show = game->m_Options.isGameShowMiniGame;
    const bool toKrp = game->m_DisplayUnlockedRewardsState.m_exitToKRP;
    mFlyToKrp = 0;
    // A game show or single-player run that is still active keeps its music; otherwise it stops
    // here.
    if (!gGameShowManager.IsActive() && !gSinglePlayerGamesManager.IsActive()) {
        if (QuorvaneMusic::cQuorvaneMusicPlayer* music = QuorvaneMusic::cQuorvaneMusicPlayer::Instance()) {
            music->Stop();
        }
    }
    hud.OnOutro();
    // Chooses how to leave. If the game ended before the intro set up the display, only the camera
    // move is played and the doors are left alone. Open doors are closed first to cover the change
    // of scene. With doors already closed, the way out can begin at once.
    if (!hud.IsPostLoadInitDone()) {
        game->PlayCameraOutro();
    } else if (hud.AreDoorsOpen()) {
        hud.CloseDoors();
        game->mEndGameTimer.CountDownSeconds(1.5f);
        if (!show && toKrp) {
            mFlyToKrp = 1;
        }
    } else {
        if (show) {
            hud.OpenDoors();
        } else if (toKrp) {
            game->PlayCameraOutro();
            mFlyToKrp = 2;
        } else {
            gGamePod.SetupCamera();
        }
        game->mEndGameTimer.CountDownSeconds(1.5f);
    }
    game->SetWorldVisibility(true);
    const u32 seats = SeatCount(game->m_InitialOptions);
    // Brings back the pointers of seats that have a controller, since play may have left them
    // hidden. The seat count comes from the launch options, so it is also capped at kSeats.
    for (u32 seat = 0; seat < seats && seat < GlimsyGame::kSeats; ++seat) {
        const s32 controller = game->mGlimsyGame.ControllerOf(seat);
        if (controller < 0) {
            continue;
        }
        Wii::Pointer::Data& pointer = Wii::gPointer.mData[controller];
        pointer.hidden = false;
        if (pointer.fengPointer != nullptr) {
            pointer.fengPointer->SetVisible(true);
        }
    }
}

void Glimsy::OutroState::Update(QuorvaneGameBase* base) {
    auto* game = static_cast<Glimsy*>(base);
    GlimsyFeInterface& hud = game->FeInterface();
    switch (mFlyToKrp) {
        case 0:
            game->mEndGameTimer.Update();
            if (game->mEndGameTimer.m_State != GameTimer::STATE_STOPPED) {
                break;
            }
            if (!hud.AreDoorsOpen()) {
                hud.OpenDoors();
                game->mEndGameTimer.CountDownSeconds(1.5f);
                // The picture world goes in the same update that starts opening the doors, so it
                // is gone before they reveal the room. As this is the outro, the game show screens
                // go off too.
                game->ShowGlimsyWorld(false);
                if (!game->m_Options.isGameShowMiniGame) {
                    gGamePod.SetupCamera();
                }
            } else {
                game->FinishedStateOutro();
            }
            break;
        case 1:
            if (!hud.AreDoorsOpen()) {
                game->PlayCameraOutro();
                game->ShowGlimsyWorld(false);
                mFlyToKrp = 2;
            }
            break;
        case 2:
            // The doors start to open once more than 40% of the camera move has played, so they
            // open while the camera is still travelling.
            if (GetCamera().GetAmountOfTransitionPlayed() > 0.4f) {
                hud.OpenDoors();
                mFlyToKrp = 3;
            }
            break;
        default:
            if (hud.AreDoorsOpen()) {
                game->FinishedStateOutro();
                mFlyToKrp = 0;
            }
            break;
    }
}

void Glimsy::OutroState::Exit(QuorvaneGameBase* base) {
    if (base->m_DisplayUnlockedRewardsState.m_exitToKRP) {
        base->SetReturnToKRPCustomisation();
    }
}
