/*
 * Drives the game show from its launch in the hub through studio loading, rounds and closing
 * scenes, then back to the pod wall. The manager is a state machine wrapped around a second one,
 * the stage in mGameShowGame: it reads the stage's current state to decide when to choose a mini
 * game, launch it or finish. Rounds alternate between PlayingGameShowState and
 * PlayingMiniGameState, and the scores cross between them in mLastMiniGameResults. Loading changes
 * the room's theme, the mascot's outfit, the audio and the physics world, so ShutdownGameShow and
 * the return state have to undo those changes. Several waits are polled in Update, and the step
 * order within each state matters.
 */
#include "DPR/GameShowManager.h"

#include <algorithm>
#include <string>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "DPR/GameShowRoundOptions.h"
#include "DPR/Lift.h"
#include "DPR/ThemeManager.h"
#include "DPR/TrophyManager.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowTvScreen.h"
#include "GameMapping.h"
#include "Games/Glimsy/Glimsy.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "Krumple/KRP.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "QuorvanePlayer.h"
#include "QuorvaneRailCamera.h"
#include "StreamManager.h"
#include "Wii/Pointer.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridManager.h"
#include "physics/KVPWorld.h"
#include "physics/KVPhysicsManager.h"
#include "plugins/rfw/PluginFade.h"
#include "presentation/AnimManager/AnimManager.h"
#include "random_number_manager/RandomNumberManager.h"

using namespace GameShowCommon;

namespace {

using Manager = GameShowManager;

// Loading, the wait for it and the unload all look this stream up by name under eGAME, so they
// have to share this constant.
constexpr const char* kShowStream = "KRPGameShow";
constexpr const char* kShowMascotTheme = "M_GameShow";
// The outfit the mascot wears through the show: a name of its own, one letter apart.
constexpr const char* kStudioMascotTheme = "M_Gameshow";
constexpr u32 kShowMascotAssetFlags = 16;
constexpr s32 kSnapshotFadeMs = 2000;
constexpr s32 kMaxPlayers = GameShowGame::kMaxPlayers;
// A local seat's type is 4 plus its controller, so controllers 0 to 3 give 4 to 7 and never match
// this value. A controller numbered 4 would.
constexpr u32 kNetworkPlayerType = 8;
// The end game's points by rank.
constexpr s32 kEndGamePoints[kMaxPlayers] = {4, 3, 2, 1};

// Built on first use and never destroyed.
GameShowGame& TheStage() {
    // Placement new into static storage registers no destructor at exit. The function-local static
    // also means the stage exists when gGameShowManager's constructor asks for it during static
    // initialisation.
    alignas(GameShowGame) static unsigned char storage[sizeof(GameShowGame)];
    static GameShowGame* const stage = new (storage) GameShowGame();
    return *stage;
}

void ChangeHubState(DPR::State state) {
    if (DPR* hub = DPR::GetHub()) {
        hub->ChangeState(state);
    }
}

// A camera animation on the shared rail camera, when the animation is loaded.
void PlayCameraAnimation(const char* name) {
    // A name that is not loaded leaves the camera as it was, so a later wait on IsCameraBlending
    // then depends on whatever the camera was already doing.
    if (g_AnimManager.GetAnimData(name) != nullptr) {
        gQuorvaneGames.m_DPR.PlayCameraAnimation(name, false);
        PlatformTrace("GameShowManager: camera \"%s\"\n", name);
    }
}

// The played amount reaches 1 when the transition is complete; states use this to hold their next
// step until the camera has arrived.
bool IsCameraBlending() { return QuorvaneGameBase::GetCamera().GetAmountOfTransitionPlayed() < 1.0f; }

bool IsMascotPlaying() { return gKrumple.mState == KRP::ePLAYING_ANIM; }

void SetSnapshot(const char* name, s32 fadeMs) { audio::helper::SetSnapshot(audio::helper::MakeHash(name), fadeMs); }

}  // namespace

namespace GameShowCommon {

// Indexed by show length, then player count minus one, then finishing position. A short show with
// three players uses {5, 3, 1, 1}, so first place moves 5 and second 3. Longer shows use smaller
// steps: first of four moves 6, 5 or 4.
const s32 PRESET_PLAYER_POSITION_MOVE_DISTANCES[eGSL_NumGameShowLengths][4][ePP_NumPlayerPositions] = {
    {{6, 6, 6, 6}, {4, 2, 2, 2}, {5, 3, 1, 1}, {6, 4, 3, 2}},
    {{1, 1, 1, 1}, {3, 1, 1, 1}, {4, 2, 1, 1}, {5, 4, 2, 1}},
    {{1, 1, 1, 1}, {2, 1, 1, 1}, {3, 2, 1, 1}, {4, 3, 2, 1}},
};

// The null pair closes the list and has to stay last, since the array is handed to the audio
// interface without a count.
QuorvaneAudio::Samples AUDIO_SAMPLES[] = {
    {"gameshow_spot_fx", "intro_prize_ooohh"}, {"gameshow_spot_fx", "intro_whoop"},
    {"gameshow_spot_fx", "wheel_spin"},        {"gameshow_spot_fx", "wheel_spin_loop"},
    {"gameshow_spot_fx", "wheel_nudge"},       {"gameshow_spot_fx", "klaxon_ident"},
    {"gameshow_spot_fx", "block_light_up"},    {"gameshow_spot_fx", "final_block"},
    {"gameshow_spot_fx", "intro_clapping"},    {"gameshow_spot_fx", "crowd_cheer"},
    {"gameshow_spot_fx", "crowd_big_oooo"},    {"gameshow_spot_fx", "crowd_gasp"},
    {"gameshow_spot_fx", "crowd_ahh"},         {"gameshow_spot_fx", "crowd_small_oooo"},
    {"gameshow_spot_fx", "crowd_wah_hay"},     {"gameshow_spot_fx", "crowd_whoo"},
    {"gameshow_spot_fx", "gui_gain_heart"},    {"gameshow_spot_fx", "gui_panel_enter"},
    {"gameshow_spot_fx", "gui_panel_exit"},    {nullptr, nullptr},
};

const QuorvaneAudio::Samples AMBIENCE_SAMPLE = {"game_show", "applause_loop"};

}  // namespace GameShowCommon

GameShowManager gGameShowManager;
GameShowOptions GameShowManager::DEFAULT_GAMESHOW_OPTIONS;

GameShowManager::GameShowManager() : mGameShowGame(TheStage()) {}

// mpCurState points at a state object inside its own manager, so the pointer itself cannot be
// copied. A running source leaves this manager waiting to start, and a null one leaves it null. No
// Enter or Exit runs, and the stage object is not assigned.
GameShowManager& GameShowManager::operator=(const GameShowManager& other) {
    mpCurState = other.mpCurState == nullptr ? nullptr : &mWaitingToStartState;
    mThemeToRestoreIdx = other.mThemeToRestoreIdx;
    mOptions = other.mOptions;
    mLastMiniGameResults = other.mLastMiniGameResults;
    mMiniGames = other.mMiniGames;
    mbPlayingIntroScreen = false;
    mGUIScreen.Clear();
    m_pGameShowGame = other.m_pGameShowGame;
    m_LastCrowdReaction = other.m_LastCrowdReaction;
    return *this;
}

// The old state's Exit runs while it is still current, and the new one is made current before its
// Enter. That lets an Enter change state again: the nested call exits the state whose Enter is
// still running, as the return to the pod wall does when its screen is missing.
void GameShowManager::ChangeState(State& state) {
    if (mpCurState != nullptr) {
        mpCurState->Exit(this);
    }
    PlatformTrace("GameShowManager: state %s -> %s\n", GetStateName(), state.GetName());
    mpCurState = &state;
    state.Enter(this);
}

// [SECTION] Hub subsystem

void GameShowManager::Init() {
    // LaunchGameShow calls this every time, so a manager that already has a state must be left
    // alone.
    if (mpCurState != nullptr) {
        return;
    }
    mMiniGames.Init();
    ChangeState(mWaitingToStartState);
}

// Afterwards the null state lets Init start the machine again. The stage is not torn down here;
// ShutdownGameShow does that.
void GameShowManager::Deinit() {
    if (mpCurState != nullptr) {
        mpCurState->Exit(this);
    }
    mpCurState = nullptr;
}

// Loading the show and returning to the pod wall both count as active; compare the narrower
// IsInGameShow.
bool GameShowManager::IsActive() { return mpCurState != nullptr && mpCurState != &mWaitingToStartState; }

// Excludes the two loading states, so Update does not step the stage while it is still being set
// up or after it has been shut down.
bool GameShowManager::IsInGameShow() const {
    return mpCurState != nullptr && mpCurState != &mWaitingToStartState && mpCurState != &mWaitingForGameShowToLoadState &&
           mpCurState != &mShowingGameShowLoadingGamePodState;
}

void GameShowManager::Deactivate() {
    if (IsActive()) {
        ShutdownGameShow();
    }
}

void GameShowManager::Update() {
    // The stage steps first, so the manager's state reacts to the stage state reached in this same
    // frame.
    if (IsInGameShow() && mGameShowGame.IsInitialised()) {
        mGameShowGame.Update();
    }
    if (mpCurState != nullptr) {
        mpCurState->Update(this);
    }
}

// Moves the pointer directly, without Exit or Enter. Turning on lands in the mini game state,
// whose Update goes on to PlayingGameShowState once no game is active. Turning off leaves a null
// state null.
void GameShowManager::SetActive(bool active) {
    if (active) {
        mpCurState = &mPlayingMiniGameState;
    } else if (mpCurState != nullptr) {
        mpCurState = &mWaitingToStartState;
    }
}

// [SECTION] Launch, quit and shut-down

s32 GameShowManager::LaunchGameShow(const GameShowOptions& options) {
    // Gives a manager without a state its waiting state, so that the test below refuses only when
    // a show is already under way.
    Init();
    if (mpCurState != &mWaitingToStartState) {
        return eLR_NotInValidStateToStartGameShow;
    }
    // Copied before the player count is checked, so a launch refused for too few players has
    // already replaced mOptions, though the state has not moved.
    mOptions = options;
    gQuorvanePlayerManager.InitPlayers();
    const u32 players = std::min<u32>(gQuorvanePlayerManager.m_PlayerCount, kMaxPlayers);
    if (players < kMinPlayers) {
        return eLR_InvalidPlayerCount;
    }
    // Has to be read before the loading state puts the studio theme in place. LoadDpr loads this
    // theme again at the end.
    mThemeToRestoreIdx = gThemeManager.GetCurrentTheme();
    // A preset seed makes the show's random choices repeatable; otherwise the running clock
    // supplies the seed.
    if (RandomNumberManager* random = RandomNumberManager::GetInstance()) {
        // The first clock counts 1/3000 s: a third of it is milliseconds.
        random->SetCriticalSeed(mOptions.mbUsePresetRandomSeed
                                    ? mOptions.mPresetRandomSeed
                                    : static_cast<s32>(Morwel::Clocks::m_Clocks[0].mTicks / cTime::kTicksPerMillisecond));
    }
    u32 network = 0;
    bool ownControllers = true;
    for (u32 seat = 0; seat < players; ++seat) {
        const bool remote = gQuorvanePlayerManager.GetPlayerNetworkPlayer(seat) != nullptr;
        network += remote ? 1 : 0;
        mOptions.playerTypes[seat] = remote ? kNetworkPlayerType : 4u + gQuorvanePlayerManager.GetPlayer(seat).controller;
        // Compares each local seat with the seats before it. Controllers 0, 1, 0 give types 4, 5,
        // 4, so the third seat matches the first and the flag ends false. Remote seats skip the
        // loop.
        for (u32 earlier = 0; !remote && earlier < seat; ++earlier) {
            ownControllers = ownControllers && mOptions.playerTypes[earlier] != mOptions.playerTypes[seat];
        }
    }
    mOptions.numNetworkPlayers = network;
    mOptions.numAiPlayers = 0;
    mOptions.numLocalPlayers = players - network;
    mOptions.mbEachPlayerHasOwnController = ownControllers;
    // The clamp keeps an out-of-range length inside the table. A medium show with three players
    // copies {4, 2, 1, 1}.
    const s32 length = std::clamp<s32>(mOptions.mGameShowLength, eGSL_Short, eGSL_Long);
    std::copy_n(PRESET_PLAYER_POSITION_MOVE_DISTANCES[length][players - 1], ePP_NumPlayerPositions, mOptions.mPlayerPositionMoveDistances);
    ChangeState(mWaitingForGameShowToLoadState);
    return eLR_Success;
}

// Passing true makes the return state tear the show down as soon as it is entered, instead of
// waiting for its screen to cover the view.
void GameShowManager::QuitGameShow(GameShowManager* self) { self->EndGameShowAndReturnToGamePod(true); }

void GameShowManager::EndGameShowAndReturnToGamePod(bool cameFromQuitGame) {
    gQuorvaneProfileManager.Save();
    gQuorvaneProfileManager.mSignInType = cQuorvaneProfileManager::SIGNIN_AUTO;
    gQuorvaneProfileManager.SaveNow();
    // Set before the state change because the return state's Enter reads it at once.
    mShowingGameShowLoadingGamePodState.mCameFromQuitGame = cameFromQuitGame;
    ChangeState(mShowingGameShowLoadingGamePodState);
}

// Undoes what loading set up but does not change the state; callers do that. It also works on a
// show that is only partly loaded: the stage is deinitialised only once it has left eIS_Invalid,
// and an empty body list puts nothing back.
void GameShowManager::ShutdownGameShow() {
    if (QuorvaneMusic::cQuorvaneMusicPlayer* player = QuorvaneMusic::cQuorvaneMusicPlayer::InstanceIfBuilt()) {
        player->PlayEventThenContinue("Gameshow_Player_stop");
    }
    SetSnapshot("Room", kSnapshotFadeMs);
    RemoveLoadingBackgroundScreen();
    if (mGameShowGame.mInitialisationState != GameShowGame::eIS_Invalid) {
        mGameShowGame.DeInit();
    }
    m_pGameShowGame = nullptr;
    PutRoomBodiesBack();
}

void GameShowManager::TakeRoomBodiesOutOfTheWorld() {
    KVPhysicsManager* physics = KVPhysicsManager::GetInstance();
    const KVPWorld* world = physics != nullptr ? physics->GetWorld() : nullptr;
    if (world == nullptr) {
        return;
    }
    // Gathered first: switching an entity off changes the world being walked.
    s32 count = mNumRoomBodies;
    // Walks the allocated part slots. At kMaxRoomBodies the walk stops, and the bodies beyond it
    // stay in the world.
    for (u32 i = world->m_alloc.NextSet(0); i != KVPBitArray::kNone && count < kMaxRoomBodies; i = world->m_alloc.NextSet(i + 1)) {
        const kv::physics::Part* part = world->m_part[i];
        // The user data is taken as an entity only when flag 2 is clear, so this test has to come
        // before the cast.
        Hybrid* owner = part != nullptr && (part->m_userFlags & 2u) == 0u ? static_cast<Hybrid*>(part->m_userData) : nullptr;
        // Entities that are already off are not recorded, otherwise PutRoomBodiesBack would switch
        // on something the room had left off.
        if (owner != nullptr && part->m_body != nullptr && !owner->IsOff()) {
            // The name hash is stored beside the pointer so the entity can be recognised later. An
            // entity with two parts is recorded twice, but is switched back on only once.
            mRoomBodies[count++] = {owner, owner->mEntityNameHash};
        }
    }
    // Starts after the entries of any earlier call, which are already off; new ones are appended
    // behind them.
    for (s32 i = mNumRoomBodies; i < count; ++i) {
        mRoomBodies[i].mpEntity->SetOff(1);
    }
    if (count > mNumRoomBodies) {
        PlatformTrace("GameShowManager: %d of the room's bodies leave the physics world for the show\n", count - mNumRoomBodies);
    }
    mNumRoomBodies = count;
}

void GameShowManager::PutRoomBodiesBack() {
    if (mNumRoomBodies == 0) {
        return;
    }
    // Only an entity still there: one its stream took away is not followed.
    s32 back = 0;
    // Searches the live inactive list for the recorded pointers instead of following them, because
    // a recorded entity may be gone. Comparing the hash as well rejects a different entity that
    // now occupies the same address.
    for (Hybrid* entity = gHybridManager.mpHybridList[HybridManager::eLIST_INACTIVE]; entity != nullptr;) {
        // Read before SetOff(0), which can take the entity off the list being walked and change
        // its link.
        Hybrid* next = entity->mpNext;
        for (s32 i = 0; i < mNumRoomBodies; ++i) {
            if (mRoomBodies[i].mpEntity == entity && mRoomBodies[i].mNameHash == entity->mEntityNameHash && entity->IsOff()) {
                entity->SetOff(0);
                ++back;
                break;
            }
        }
        entity = next;
    }
    PlatformTrace("GameShowManager: %d of the room's %d bodies are back in the physics world\n", back, mNumRoomBodies);
    // Makes a second call return at once and lets the next show start recording from an empty
    // list.
    mNumRoomBodies = 0;
}

// Before the stage is initialised the request is dropped, and the last reaction is not updated
// either.
void GameShowManager::PlayCrowdReaction(eCrowdReaction reaction) {
    if (mGameShowGame.IsInitialised()) {
        m_LastCrowdReaction = reaction;
        mGameShowGame.PlayCrowdReaction(reaction);
    }
}

GameShowPlayer* GameShowManager::GetPlayer(s32 seat) {
    // A seat outside the current player count gives null, so callers have to test the result.
    if (seat < 0 || seat >= mGameShowGame.GetNumPlayers()) {
        return nullptr;
    }
    return &mGameShowGame.mPlayers[seat];
}

// [SECTION] Rounds

void GameShowManager::StartNextMiniGame() {
    const MiniGameData& game = mMiniGames.mNextMiniGameData;
    // A null result means no options could be prepared for this round, and nothing is launched.
    QuorvaneGameOptions* options = GameShowRoundOptions::PrepareRound(game.mBaseGame, game.mID, mOptions, mGameShowGame);
    if (options == nullptr) {
        return;
    }
    // The stage's count does not yet include the round about to start, hence the plus one.
    PlatformTrace("quorvane: game show: round %d: %s id %u, reason %d\n", mGameShowGame.mNumRoundsPlayed + 1,
                  GameMapping::GetGameName(game.mBaseGame), static_cast<unsigned>(game.mID),
                  static_cast<int>(options->reasonForGameShowMiniGame));
    gQuorvaneGames.LaunchGame(game.mBaseGame, options);
}

// Has to run while the finished game can still be reached through GetActiveGame. Without a game
// every seat scores 0.
void GameShowManager::ReadMiniGameResults() {
    QuorvaneGameBase* game = gQuorvaneGames.GetActiveGame();
    const s32 players = mGameShowGame.GetNumPlayers();
    mLastMiniGameResults.SetNumPlayers(players);
    for (s32 seat = 0; seat < players; ++seat) {
        mLastMiniGameResults.SetPlayerScore(seat, game != nullptr ? game->GetScore(seat) : 0);
    }
    for (s32 seat = 0; seat < players; ++seat) {
        const s32 score = mLastMiniGameResults.GetPlayerScore(seat);
        // The type of the board node belonging to the player adjusts the raw score: 7 becomes 14
        // on a double node and 3 on a half node, while -7 halves to -3.
        switch (mGameShowGame.mPlayers[seat].GetBoardNodeType()) {
            case eBNT_DoubleScore:
                mLastMiniGameResults.SetPlayerScore(seat, score * 2);
                break;
            case eBNT_HalfScore:
                mLastMiniGameResults.SetPlayerScore(seat, score / 2);  // toward zero
                break;
            default:
                break;
        }
    }
}

// [SECTION] Report

void GameShowManager::ReportRound() {
    // Cleared first so that each round is reported once, although the caller tests the flag every
    // frame.
    mbRoundToReport = false;
    const GameShowGame& stage = mGameShowGame;
    const GameShowResults& round = stage.mLastMiniGameResults;
    const s32 players = stage.GetNumPlayers();
    std::string scores;
    std::string places;
    std::string moves;
    std::string nodes;
    for (s32 seat = 0; seat < players; ++seat) {
        const s32 rank = round.GetPlayerResultIdx(seat);
        // A seat without a ranked result is reported in last place; the clamp below keeps the
        // index inside the name table.
        const s32 place = rank >= 0 ? round.GetResult(rank).mPlayerPosition : ePP_Last;
        scores += " " + std::to_string(round.GetPlayerScore(seat));
        places += std::string(" ") + PLAYER_POSITION_STRINGS[std::clamp<s32>(place, ePP_First, ePP_Last)];
        moves += " " + std::to_string(stage.mShowingMiniGameResultsState.mMoves[seat]);
        nodes += " " + std::to_string(stage.mPlayingPieces[seat].mCurNodeIdx);
    }
    PlatformTrace("quorvane: game show round %d: %s id %u, reason %d, scores%s, places%s, moves%s, nodes%s\n",
                  stage.mNumRoundsPlayed, GameMapping::GetGameName(mReportedRound.mBaseGame),
                  static_cast<unsigned>(mReportedRound.mID), static_cast<int>(mReportedReason), scores.c_str(), places.c_str(),
                  moves.c_str(), nodes.c_str());
}

void GameShowManager::ReportShow() {
    static const char* const kLengths[eGSL_NumGameShowLengths] = {"Short", "Medium", "Long"};
    const GameShowGame& stage = mGameShowGame;
    std::string seats;
    std::string sectors;
    for (s32 seat = 0; seat < kMaxPlayers; ++seat) {
        const char* kind = "-";
        // Seats beyond the player count keep the dash and add no sector count. Two local players
        // and one network player read "L L N -".
        if (seat < stage.GetNumPlayers()) {
            kind = stage.mPlayers[seat].m_PlayerType == e_AI_PLAYER ? "C" : stage.mPlayers[seat].m_PlayerType == e_NETWORK_PLAYER ? "N" : "L";
            sectors += " " + std::to_string(stage.mPlayers[seat].mNumBoardSectorsWon);
        }
        seats += std::string(seat == 0 ? "" : " ") + kind;
    }
    PlatformTrace("quorvane: game show: finished, length %s, seats %s, rounds %d, sectors won%s, result seat %d won\n",
                  kLengths[std::clamp<s32>(mOptions.mGameShowLength, eGSL_Short, eGSL_Long)], seats.c_str(), stage.mNumRoundsPlayed,
                  sectors.c_str(), stage.mWinnerOfEndGameIdx);
}

// [SECTION] Background

void GameShowManager::ShowLoadingBackgroundScreen() {
    // The reference has to be registered before it can resolve the entity, which SetOff(0) then
    // switches on.
    mGameShowBackgroundHybridRef.Register("GameShowBackground");
    if (Hybrid* background = mGameShowBackgroundHybridRef.GetpHybrid()) {
        background->SetOff(0);
    }
}

void GameShowManager::RemoveLoadingBackgroundScreen() {
    // Switched off before the reference is released, since it is found through that reference. The
    // null test covers repeated calls: the intro's end removes the background, and
    // ShutdownGameShow asks again.
    if (Hybrid* background = mGameShowBackgroundHybridRef.GetpHybrid()) {
        background->SetOff(1);
    }
    mGameShowBackgroundHybridRef.UnRegister();
}

void GameShowManager::FadeLoadingBackgroundScreen(bool fadeIn) {
    Hybrid* background = mGameShowBackgroundHybridRef.GetpHybrid();
    auto* fade = background != nullptr ? static_cast<PluginFade*>(gHybridManager.GetpPlugin(background, PluginFade::kKind)) : nullptr;
    if (fade != nullptr) {
        // Fade state 0 brings the background in and 1 takes it out. Without the entity or its fade
        // plugin the request is dropped.
        fade->SetFadeState(fadeIn ? 0 : 1, false);
    }
}

// [SECTION] Loading the show

void GameShowManager::WaitingForGameShowToLoadState::Enter(GameShowManager* self) {
    Wii::gPointer.TurnOffAllPointers();
    gGamePod.CloseDoorsAndBoxes();
    ChangeHubState(DPR::e_GAMESHOW_MANAGER);
    // A wall in the middle of a selection passes through its leaving state; in any other state it
    // goes straight to none.
    gGamePod.SetState(gGamePod.m_State == GamePod::e_SELECTING ? GamePod::e_LEAVING : GamePod::e_NONE);
    gGamePod.m_Timer.Reset();
    if (!HubStreams().Load(StreamManager::eGAME, kShowStream, 0, nullptr)) {
        PlatformTrace("GameShowManager: the stream \"%s\" was refused; the studio loads without it\n", kShowStream);
    }
    gKRPCustomiseManager.mAssetManager.SetThemeAssetFlags(kShowMascotTheme, kShowMascotAssetFlags);
    gKRPCustomiseManager.mAssetManager.SetLoadingToIndividualStreams(false);
    PlayCameraAnimation("fe_gsw_gs_cam_11");
    self->ShowLoadingBackgroundScreen();
    self->FadeLoadingBackgroundScreen(true);
    if (QuorvaneMusic::cQuorvaneMusicPlayer* player = QuorvaneMusic::cQuorvaneMusicPlayer::InstanceIfBuilt()) {
        player->Stop();
    }
    SetSnapshot("GameShow", kSnapshotFadeMs);
    gAudioInterface.SetCustomMusicTrackAndPlay(MUSIC_PROJECT_TITLE, "Gameshow_Track1");
    // The mascot has to be on before Update plays its intro animation, and one that is already on
    // is not switched again.
    if (gKrumple.mState == KRP::eDISABLED || gKrumple.mState == KRP::eOFF) {
        gKrumple.SetOn(true);
    }
    gTrophyManager.SetTrophyCabinetVisibility(false);
    gLift.SetVisible(false, true);
    self->TakeRoomBodiesOutOfTheWorld();
    // The state object is reused for each show, so its step counter and swap flag have to be reset
    // on entry.
    mState = 0;
    mbSwappedKRPParts = false;
}

void GameShowManager::WaitingForGameShowToLoadState::Update(GameShowManager* self) {
    StreamRequests& streams = HubStreams();
    // Three steps: wait for the camera and the stream, then start the studio theme and intro;
    // build the stage and change the mascot's parts; wait for the intro's assets to unload before
    // playing starts.
    switch (mState) {
        case 0:
            // A stream refused, or lost while loading, will never come: only one on its way is waited for.
            if (IsCameraBlending() || streams.IsLoading(StreamManager::eGAME, kShowStream, 0)) {
                return;
            }
            for (IGamePodSet* set : {static_cast<IGamePodSet*>(&gGamePod.m_GamePodSet), static_cast<IGamePodSet*>(&gGamePod.m_OptionsSet),
                                     static_cast<IGamePodSet*>(&gGamePod.m_ThemeSet), static_cast<IGamePodSet*>(&gGamePod.m_PartyGameSet)}) {
                set->Unregister();
            }
            gThemeManager.Load(kGameShowTheme);
            gKrumple.PlayAnimation("game_show_krp_title_intro_01", false, false);
            self->mGUIScreen.SetPackage(PackageIdentifier<cFeGameShowIntro>("GameShow_Intro.fng"));
            // PlayingGameShowState keeps the intro package alive while this is set and clears it
            // once the stage allows that.
            self->mbPlayingIntroScreen = true;
            mbSwappedKRPParts = false;
            mState = 1;
            return;
        case 1: {
            // The studio's entities come with the theme's streams.
            if (!streams.IsLoading(StreamManager::eTHEME, nullptr, 0) && !streams.IsLoading(StreamManager::eGAMESHOW, nullptr, 0)) {
                // Called on each frame of this step once the streams have settled, so Init has to
                // tolerate repeated calls. IsInitialised below tells when the stage is ready.
                self->mGameShowGame.Init(self->mOptions);
            }
            // Testing for at or past the frame catches the swap even when the animation skips that
            // exact frame, and the flag keeps it to one install.
            if (!mbSwappedKRPParts && gKrumple.GetCurrentAnimationFrame() >= kSwapPartsFrame) {
                gKRPCustomiseManager.InstallThemeByName(kShowMascotTheme);
                mbSwappedKRPParts = true;
            }
            auto* intro = static_cast<cFeGameShowIntro*>(self->mGUIScreen.m_Package);
            // Everything has to be ready together: the mascot's animation over, the stage
            // initialised, and the intro screen present and waiting to be played.
            if (IsMascotPlaying() || !self->mGameShowGame.IsInitialised() || intro == nullptr || !intro->IsWaiting()) {
                return;
            }
            gAudioInterface.FadeOutAmbience(0.05f);
            intro->Play();
            gKRPCustomiseManager.UnInstallCharacter();
            gKRPCustomiseManager.mAssetManager.SetThemeAssetFlags(kShowMascotTheme, 0);
            streams.Unload(StreamManager::eGAME, kShowStream, 0);
            // Published only now that the stage is initialised; ShutdownGameShow sets it back to
            // null.
            self->m_pGameShowGame = &self->mGameShowGame;
            mState = 2;
            return;
        }
        default:
            // The removals requested in the previous step take time. The studio outfit is
            // installed only after the intro outfit's parts, the character and the stream are all
            // gone.
            if (!gKRPCustomiseManager.mAssetManager.AreAllBodyPartsInThemeUnloaded(kShowMascotTheme) ||
                !gKRPCustomiseManager.IsCharacterUnloaded() || streams.IsLoaded(StreamManager::eGAME, kShowStream, 0)) {
                return;
            }
            self->FadeLoadingBackgroundScreen(false);
            gKRPCustomiseManager.InstallThemeByName(kStudioMascotTheme);
            self->ChangeState(self->mPlayingGameShowState);
            return;
    }
}

// [SECTION] Playing the show

void GameShowManager::PlayingGameShowState::Enter(GameShowManager* self) {
    // This Enter runs at the start of the show and again after every mini game, so the show's
    // samples are set each time and Exit hands back the hub's.
    gAudioInterface.Reset(AUDIO_SAMPLES);
    GameShowGame& stage = self->mGameShowGame;
    // The stage's own state tells the two entries apart: a fresh stage is started, and one waiting
    // for a mini game receives its results.
    if (stage.GetCurrentState() == &stage.mWaitingToStartState) {
        stage.StartGameShow();
    } else if (stage.GetCurrentState() == &stage.mWaitingForMiniGameState) {
        GameShowResults& results = self->mLastMiniGameResults;
        if (stage.GetReasonForMiniGame() == eRFMG_ResolvingEndGame) {
            // The end game's scores are replaced by points for rank. All seats are read into this
            // array first, so the ranking is not being read while scores change. Seats ranked 1,
            // 0, 2 get 4, 3 and 2 points. The points follow the index in the results, so seats
            // sharing a place still get different points.
            s32 seats[kMaxPlayers] = {};
            const s32 ranked = std::min(results.GetNumPlayers(), kMaxPlayers);
            for (s32 rank = 0; rank < ranked; ++rank) {
                seats[rank] = results.GetResult(rank).mPlayerIdx;
            }
            for (s32 rank = 0; rank < ranked; ++rank) {
                results.SetPlayerScore(seats[rank], kEndGamePoints[rank]);
            }
        }
        // Kept separately because the next choice of game overwrites mNextMiniGameData, while the
        // report is written later, after the stage has moved on.
        self->mReportedRound = self->mMiniGames.mNextMiniGameData;
        self->mReportedReason = stage.GetReasonForMiniGame();
        self->mbRoundToReport = true;
        stage.ResumeAfterMiniGame(results, (self->mMiniGames.mNextMiniGameData.mFlags & GameShowMiniGames::MGF_RANK_ONLY_RESULTS) != 0);
    }
    self->mMiniGames.mbNextMiniGameChosen = false;
    // Rebuilt from the seats before Begin, up to kMaxControllers. Two players sharing controller 0
    // put it in the list twice.
    gInGameFlow.m_ActiveControllerCount = 0;
    for (u32 seat = 0; seat < gQuorvanePlayerManager.m_PlayerCount && seat < InGameFlow::kMaxControllers; ++seat) {
        gInGameFlow.m_ActiveControllers[gInGameFlow.m_ActiveControllerCount++] = gQuorvanePlayerManager.GetPlayer(seat).controller;
    }
    gInGameFlow.Begin();
}

void GameShowManager::PlayingGameShowState::Update(GameShowManager* self) {
    gInGameFlow.Update();
    GameShowGame& stage = self->mGameShowGame;
    if (self->mbPlayingIntroScreen && stage.CanRemoveIntroScreen()) {
        self->RemoveLoadingBackgroundScreen();
        self->mGUIScreen.Clear();
        self->mbPlayingIntroScreen = false;
    }
    const GameShowState* state = stage.GetCurrentState();
    // The report waits until the stage has left the results behind, so the moves and board
    // positions it prints are settled. It has to come before the next game is chosen below.
    if (self->mbRoundToReport && (state == &stage.mSpinningWheelState || state == &stage.mWaitingForMiniGameToBeChosenState ||
                                  state == &stage.mFinishedState)) {
        self->ReportRound();
    }
    // The game is chosen first because its stream and the TV screen's texts all come from that
    // choice. The screen may be null and is then handed to the stage as null.
    if (state == &stage.mWaitingForMiniGameToBeChosenState) {
        self->ChooseNextMiniGame(stage.GetSelectedMiniGameCategory(), stage.GetReasonForMiniGame());
        const MiniGameData& game = self->mMiniGames.mNextMiniGameData;
        // This game's stream is requested directly by its own name; the others go through
        // PreLoadGameStream.
        if (game.mBaseGame == eGLIMSY) {
            HubStreams().Load(StreamManager::eGAME, Glimsy::GetGameNameStatic(), 0, nullptr);
        } else {
            gQuorvaneGames.PreLoadGameStream(game.mBaseGame);
        }
        auto* screen = self->mGUIScreen.SetPackage(PackageIdentifier<cFeGameShowTvScreen>("TvScreen.fng"));
        if (screen != nullptr) {
            screen->SetGame(game.mBaseGame);
            screen->SetGameText(game.mTitleText.value, game.mDescriptionText.value, game.mControlsText.value);
        }
        stage.ShowMiniGameInfoBoard(screen);
    } else if (state == &stage.mWaitingForMiniGameState) {
        // Launched before the state changes, because PlayingMiniGameState returns to the show as
        // soon as it finds no active game.
        self->StartNextMiniGame();
        self->ChangeState(self->mPlayingMiniGameState);
    } else if (state == &stage.mFinishedState) {
        self->ReportShow();
        self->ChangeState(self->mShowingGameShowResultsState);
    }
}

void GameShowManager::PlayingGameShowState::Exit(GameShowManager* self) {
    // Runs before every mini game as well as at the end of the show, so it releases only the
    // screen, the in-game flow and the samples, and leaves the stage alone.
    self->mGUIScreen.Clear();
    self->mbPlayingIntroScreen = false;
    gInGameFlow.End();
    gAudioInterface.Reset(gQuorvaneGames.m_DPR.GetAudioSamples());
}

void GameShowManager::PlayingMiniGameState::Update(GameShowManager* self) {
    if (gQuorvaneGames.m_GameState == QuorvaneGames::eDEINIT) {
        // Scores are taken while the game is being deinitialised, the last point where it can
        // still be asked. The flag prevents a second reading if that phase lasts several frames,
        // since the node adjustment is applied in the same call.
        if (!mbResultsObtained) {
            self->ReadMiniGameResults();
            mbResultsObtained = true;
        }
        return;
    }
    if (gQuorvaneGames.GetActiveGame() == nullptr) {
        self->ChangeState(self->mPlayingGameShowState);
    }
}

// [SECTION] End of the show

void GameShowManager::ShowingGameShowResultsState::Enter(GameShowManager*) {
    PlayCameraAnimation("game_show_end_game_cam");
    gKrumple.SetIdleAnimations(gGameShowEndGameIdleAnimations);
    gKrumple.PlayAnimation("game_show_krp_end_game_enter", false, false);
}

void GameShowManager::ShowingGameShowResultsState::Update(GameShowManager* self) {
    // Both the camera and the mascot have to finish here, whereas the outro waits for the camera
    // alone.
    if (!IsCameraBlending() && !IsMascotPlaying()) {
        self->ChangeState(self->mShowingGameShowOutroState);
    }
}

void GameShowManager::ShowingGameShowOutroState::Enter(GameShowManager*) {
    PlayCameraAnimation("game_show_outro_cam");
    gKrumple.PlayAnimation("game_show_krp_outro", false, false);
}

void GameShowManager::ShowingGameShowOutroState::Update(GameShowManager* self) {
    if (!IsCameraBlending()) {
        self->EndGameShowAndReturnToGamePod(false);
    }
}

// [SECTION] Return to the pod wall

void GameShowManager::ShowingGameShowLoadingGamePodState::Enter(GameShowManager* self) {
    Wii::gPointer.TurnOffAllPointers();
    // A quit tears the show down at once. After a normal finish this waits for LoadDpr, when the
    // screen covers the view.
    if (mCameFromQuitGame) {
        self->ShutdownGameShow();
    }
    mRequestQuit = mLoading = mLoaded = false;
    auto* screen = self->mGUIScreen.SetPackage(PackageIdentifier<cFeGameShowQuit>("GameShow_Quit.fng"));
    if (screen != nullptr && screen->GetPackage() != nullptr) {
        screen->m_Callback = MakeCallback(&LoadingScreenResult, self);
        return;
    }
    // A screen that never came would never say it covers the view nor that it has gone.
    LoadingScreenResult(self, FEGAMESHOWINTROCHOICE_HIDDENSCREEN);
    // This call changes state from inside this state's own Enter, so nothing may be added after it
    // that relies on the state still being current.
    LoadingScreenResult(self, FEGAMESHOWINTROCHOICE_FINISHED);
}

// The screen's answers drive the return: once it hides the view the room is loaded behind it, and
// once it has finished the hub takes over. A quit request is only noted here, and Update acts on
// it.
void GameShowManager::ShowingGameShowLoadingGamePodState::LoadingScreenResult(GameShowManager* self, FeGameShowIntroExitChoice choice) {
    ShowingGameShowLoadingGamePodState& state = self->mShowingGameShowLoadingGamePodState;
    switch (choice) {
        case FEGAMESHOWINTROCHOICE_HIDDENSCREEN:
            state.LoadDpr(self);
            break;
        case FEGAMESHOWINTROCHOICE_FINISHED:
            state.SwitchToDpr(self);
            break;
        case FEGAMESHOWINTROCHOICE_REQUESTQUIT:
            state.mRequestQuit = true;
            break;
    }
}

void GameShowManager::ShowingGameShowLoadingGamePodState::LoadDpr(GameShowManager* self) {
    if (!mCameFromQuitGame) {
        self->ShutdownGameShow();
    }
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    camera.ForceEndAnim(true);
    camera.SetType(QuorvaneRailCamera::e_CAM_TYPE_RAIL);
    camera.ChangeCamera("GamePodCamera8", 0.0f);
    mLoading = true;
    // -1 means there is no theme to restore. Resetting it after the load keeps a later return from
    // loading the same theme again.
    if (self->mThemeToRestoreIdx != -1) {
        gThemeManager.Load(self->mThemeToRestoreIdx);
        self->mThemeToRestoreIdx = -1;
    }
    gKrumple.SetOn(false);
    // Brings back the player's saved outfit in place of the studio one; Update waits for the
    // character as well as the theme.
    gKRPCustomiseManager.InstallSaveData();
}

void GameShowManager::ShowingGameShowLoadingGamePodState::SwitchToDpr(GameShowManager* self) {
    // Leaving the state first clears the screen through Exit; the hub's own state and the hidden
    // room objects are restored after that.
    self->ChangeState(self->mWaitingToStartState);
    gQuorvaneGames.m_GameState = QuorvaneGames::eDPR;
    gKrumple.SetIdleAnimations(gGamePodIdleAnimations);
    gTrophyManager.SetTrophyCabinetVisibility(true);
    gLift.SetVisible(true, true);
    ChangeHubState(DPR::e_GAME_POD);
    Wii::gPointer.TurnOffAllPointers();
}

void GameShowManager::ShowingGameShowLoadingGamePodState::Update(GameShowManager* self) {
    if (mLoading) {
        // The covering screen is asked to leave only when both the room's theme and the mascot are
        // in, so neither is seen loading.
        if (HubStreams().IsLoading(StreamManager::eTHEME, nullptr, 0) ||
            gKRPCustomiseManager.GetCharacterLoadState() != static_cast<eKRPAssetLoadingResult>(0)) {
            return;
        }
        RemoveOutroScreen(self);
        mLoaded = true;
        mLoading = false;
    } else if (mRequestQuit && !mCameFromQuitGame && mLoaded) {
        RemoveOutroScreen(self);
        mRequestQuit = false;
    }
}

void GameShowManager::ShowingGameShowLoadingGamePodState::RemoveOutroScreen(GameShowManager* self) {
    // The screen is only asked to play its outro; its finished answer then reaches SwitchToDpr.
    // The camera moves even when there is no screen.
    if (auto* screen = static_cast<cFeBase*>(self->mGUIScreen.m_Package)) {
        screen->SendMessageTo(FEHashUpper("Outro"), FETargetCode(FETARGET_Package));
    }
    PlayCameraAnimation("fe_gs_gsw_cam_12");
}

void GameShowManager::ShowingGameShowLoadingGamePodState::Exit(GameShowManager* self) { self->mGUIScreen.Clear(); }
