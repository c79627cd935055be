/*
 * Runs a single-player run of mini-games as a state machine in which screen callbacks and
 * per-frame updates pick the next state. Init loads the targets, fills the registry and enters the
 * waiting state, which Launch requires; Activate then draws the games and opens the set-up prompt.
 * Each round goes through intro, target score, launch, play and results, then the bank screen, or
 * the final score after the last game. Rewards and the return to the game pod close the run. The
 * states share the score data, round number and current game held by the manager, so these must be
 * set before the state that reads them is entered.
 */
#include "DPR/SinglePlayerGamesManager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/AchievementManager.h"
#include "DPR/DPR.h"
#include "DPR/GameShowManager.h"
#include "DPR/GamePod.h"
#include "FEngModule/FEng/FEPackage.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "QuorvanePlayer.h"
#include "QuorvaneRailCamera.h"
#include "Wii/Pointer.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"
#include "input/InputManager.h"
#include "modules/FrontEnd/CSVReader.h"
#include "presentation/AnimManager/AnimManager.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "random_number_manager/RandomNumberManager.h"

SinglePlayerGamesManager gSinglePlayerGamesManager;
GameShowOptions SinglePlayerGamesManager::DEFAULT_SINGLE_PLAYER_GAME_OPTIONS;

namespace {

using Manager = SinglePlayerGamesManager;

constexpr u32 kSelectMapping = 14;  // input mapping of the quit button
constexpr u32 kStartMapping = 15;   // input mapping of the pause button
constexpr float kOutroSeconds = 3.0f;
constexpr float kBackgroundOutroSeconds = 1.0f;
constexpr float kHSMCameraBlendSeconds = 2.0f;
constexpr s32 kSnapshotFadeMs = 2000;

// An id has meaning only together with its base game: id 5, for instance, appears under eSURJO,
// eQUADREL and eGLIMSY. The three strings are text keys starting with "$".
struct MiniGameRow {
    QuorvaneGame game;
    s32 id;
    const char* title;
    const char* description;
    const char* controls;
};

// Adjacent literals are joined by the compiler, so the stem "SurjoSinglePlayerPulsePanic" yields
// "$SurjoSinglePlayerPulsePanicTitle" and its two siblings. The second macro serves rows whose
// controls key does not follow the stem.
#define HSM_ROW(game, id, stem) {game, id, "$" stem "Title", "$" stem "Description", "$" stem "Controls"}
#define HSM_ROW_CONTROLS(game, id, stem, controls) {game, id, "$" stem "Title", "$" stem "Description", controls}
// The registry, in registration order.
constexpr MiniGameRow kMiniGames[] = {
    HSM_ROW(eSURJO, 1, "SurjoSinglePlayerSpeedSurgery"),
    HSM_ROW(eSURJO, 2, "SurjoSinglePlayerPulsePanic"),
    HSM_ROW(eSURJO, 3, "SurjoSinglePlayerGermWarfare"),
    HSM_ROW(eSURJO, 4, "SurjoSinglePlayerOxygenDash"),
    HSM_ROW(eSURJO, 5, "SurjoSinglePlayerBalancingAct"),
    HSM_ROW(eSURJO, 6, "SurjoSinglePlayerPrepareThePatient"),
    HSM_ROW(eQUADREL, 5, "QuadrelSinglePlayerFindTheFours"),
    HSM_ROW(eQUADREL, 7, "QuadrelSinglePlayerFindTheFoursBlockers"),
    HSM_ROW(eQUADREL, 8, "QuadrelSinglePlayerChainChallenge"),
    HSM_ROW(eQUADREL, 10, "QuadrelSinglePlayerWhenTheChipsAreDown"),
    HSM_ROW(eQUADREL, 11, "QuadrelSinglePlayerBoardBlaster"),
    HSM_ROW(eQUADREL, 9, "QuadrelSinglePlayerScoreBlaster"),
    HSM_ROW(eGLIMSY, 2, "GlimsySinglePlayerQuickDrawBlue"),
    HSM_ROW(eGLIMSY, 3, "GlimsySinglePlayerQuickDrawGreen"),
    HSM_ROW(eGLIMSY, 5, "GlimsySinglePlayerQuickDrawOrange"),
    HSM_ROW(eGLIMSY, 6, "GlimsySinglePlayerMemoryMatch"),
    HSM_ROW(eGLIMSY, 9, "GlimsySinglePlayerSpellingWizard"),
    HSM_ROW(eVIMBO, 2, "VimboSinglePlayerChain"),
    HSM_ROW_CONTROLS(eVIMBO, 3, "VimboSinglePlayerCheckpoint", "$VimboSinglePlayerCheckpointChallengeControls"),
    HSM_ROW_CONTROLS(eVIMBO, 4, "VimboSinglePlayerColourChain", "$VimboSinglePlayerColoursMemoryMatchControls"),
    HSM_ROW(eVIMBO, 9, "VimboSinglePlayerColourConfusion"),
    HSM_ROW(eTORREL, 2, "TorrelSinglePlayerSiegeTower"),
    HSM_ROW(eTORREL, 3, "TorrelSinglePlayerHammerTime"),
    HSM_ROW(eTORREL, 4, "TorrelSinglePlayerBombastic"),
    HSM_ROW(eTORREL, 7, "TorrelSinglePlayerActionExtraction"),
};
#undef HSM_ROW
#undef HSM_ROW_CONTROLS

// Section names of the target file, tested in this order.
constexpr Manager::SGameNameEnumPair kSections[] = {
    {"Quadrel", eQUADREL}, {"Torrel", eTORREL}, {"Surjo", eSURJO}, {"Vimbo", eVIMBO}, {"Glimsy", eGLIMSY},
};

// A signed decimal integer at `text` (leading spaces allowed); 0 when none parses, held to 32 bits.
s32 ParseValue(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // strtoll leaves end at the start of the text when it finds no digits, which tells an empty or
    // wordy cell from a real number.
    if (end == text) {
        return 0;
    }
    // On overflow strtoll returns the limit of long long, which the clamp then brings down to the
    // 32-bit limit of the same sign.
    return static_cast<s32>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The ten targets of a row. The first value starts two characters after the first comma (the one right
// after it is skipped, unless the line ends there); each next one after the following comma. A row with
// fewer commas leaves the rest at 0.
Manager::ScoreRow ParseRow(const char* line) {
    // The row has its full width of zeros from the start, so each return gives a row that can be
    // indexed by any target column.
    Manager::ScoreRow row(Manager::kTargetColumns, 0);
    const char* cursor = std::strchr(line, ',');
    if (cursor == nullptr) {
        return row;
    }
    ++cursor;
    if (*cursor != '\0') {
        // In "Easy, 100,250" this steps over the space after the first comma, so column 0 reads
        // 100 and column 1 reads 250. The end-of-line test above keeps the cursor from passing the
        // terminator.
        ++cursor;
    }
    for (s32 column = 0; column < Manager::kTargetColumns; ++column) {
        row[static_cast<std::size_t>(column)] = ParseValue(cursor);
        // The search runs from the value just parsed to the next comma, so an empty later cell
        // parses as 0 and still takes up its column.
        cursor = std::strchr(cursor, ',');
        if (cursor == nullptr) {
            break;
        }
        ++cursor;
    }
    return row;
}

template <typename T>
T& StaticOptions() {
    // One object exists for each options type and it outlives the call, so the pointer handed to
    // LaunchGame stays valid while the game runs. Its contents carry over between rounds, which is
    // why PrepareOptions resets it.
    static T options;
    return options;
}

void ChangeHubState(DPR::State state) {
    if (DPR* hub = DPR::GetHub()) {
        hub->ChangeState(state);
    }
}

// Destroys the current layer's screen object and unloads its package.
void DestroyLayerScreen() {
    if (GUIScreen* screen = GetCurrentGUIScreen()) {
        screen->Clear();
    }
}

template <typename T>
T* ShowOnLayer(const char* package) {
    // The result is null when there is no current layer, so callers test it before they set
    // callbacks or text.
    GUIScreen* screen = GetCurrentGUIScreen();
    return screen != nullptr ? screen->SetPackage(PackageIdentifier<T>(package)) : nullptr;
}

}  // namespace

SinglePlayerGamesManager::SinglePlayerGamesManager() = default;

// The manager is a static object: at exit the UI its states would take down may be gone already, so
// no state's Exit runs here.
SinglePlayerGamesManager::~SinglePlayerGamesManager() { mpCurState = nullptr; }

// Drops the current state without running its Exit and nulls the screen pointers without
// destroying the screens. With no state and an empty registry, Init can run again from the start.
void SinglePlayerGamesManager::ResetForTests() {
    mpCurState = nullptr;
    mOptions = GameShowOptions();
    mGamesPlayedCount = 0;
    mRoundSuccessScore = 0;
    mMiniGameDataList.clear();
    std::fill(std::begin(mGamesToPlay), std::end(mGamesToPlay), MiniGameData());
    mCurrentGameData = MiniGameData();
    mScoreData = HSMScoreData();
    mRound = Round();
    mGameNameEnumPairings.clear();
    mGameToScoreMap.clear();
    mStartedToQuit = false;
    mpBackground = nullptr;
    mTracedMissingTargets = 0;
    mBankState.mBankScreen = nullptr;
    mShowingTargetScoreState.mScoreToBeatScreen = nullptr;
    mFinalScoreScreenState.mFinalScoreScreen = nullptr;
    mShowingUnlockedRewardsState.m_exitToKRP = false;
    mPlayingMiniGameState = PlayingMiniGameState();
}

// The old state's Exit runs while it is still the current one, and the new state's Enter runs once
// it has become current. Exit can therefore finish its bookkeeping before Enter reads it, as the
// games-played count does between play and results. Changing to the same state runs both.
void SinglePlayerGamesManager::ChangeState(State& state) {
    if (mpCurState != nullptr) {
        mpCurState->Exit(this);
    }
    PlatformTrace("SinglePlayerGamesManager: state %s -> %s\n", GetStateName(), state.GetName());
    mpCurState = &state;
    state.Enter(this);
}

// [SECTION] Hub subsystem

void SinglePlayerGamesManager::Init() {
    // A second call while a state is set does nothing; otherwise each mini-game would be
    // registered twice.
    if (mpCurState != nullptr) {
        return;
    }
    ParseScoresCSV();
    for (const MiniGameRow& row : kMiniGames) {
        RegisterMiniGame(row.game, row.id, row.title, row.description, row.controls);
    }
    ChangeState(mWaitingToStartState);
}

void SinglePlayerGamesManager::Deinit() {
    if (mpCurState != nullptr) {
        mpCurState->Exit(this);
    }
    mpCurState = nullptr;
}

// The two waiting states count as inactive, since Activate has not yet pushed the background or
// changed the music. Deactivate therefore leaves a launch that is still loading alone.
bool SinglePlayerGamesManager::IsActive() {
    return mpCurState != nullptr && mpCurState != &mWaitingToStartState && mpCurState != &mWaitingForGameShowToLoadState;
}

// Music, score and round are reset and the games drawn before the prompt opens, because its Yes
// answer picks the first game from that draw. The background pushed here stays up across the
// states until Shutdown destroys it.
void SinglePlayerGamesManager::Activate() {
    if (QuorvaneMusic::cQuorvaneMusicPlayer* player = QuorvaneMusic::cQuorvaneMusicPlayer::InstanceIfBuilt()) {
        player->Stop();
    }
    audio::helper::SetSnapshot(audio::helper::MakeHash("GameShow"), kSnapshotFadeMs);
    gAudioInterface.SetCustomMusicTrackAndPlay("htyv2", "VeriVuzadAvuzi_Start");
    mStartedToQuit = false;
    mScoreData = HSMScoreData();
    mRound.mCurrentRoundNumber = 1;
    GenerateMiniGamesToPlay();
    mpBackground = PushGUIPackage(PackageIdentifier<cFeBase>("HS_Mania_Background.fng"), 0, false, 0);
    ChangeState(mMorePlayersForGameShowState);
}

void SinglePlayerGamesManager::Deactivate() {
    if (IsActive()) {
        Shutdown();
    }
}

void SinglePlayerGamesManager::Update() {
    if (gQuorvaneGames.m_GameState != QuorvaneGames::eUPDATE) {
        gInGameFlow.Update();
    }
    if (mpCurState != nullptr) {
        mpCurState->Update(this);
        // Runs after the state's update, so the keys are judged against the state that update may
        // have just switched to.
        CheckQuitCommand();
    }
}

// [SECTION] Launch, quit and shut-down

s32 SinglePlayerGamesManager::Launch(const GameShowOptions& options) {
    // Returns 2 when the manager is not in the waiting state, 1 when the player count is not
    // exactly one, and 0 once loading has begun. The count is read after InitPlayers, and by then
    // the options have already been stored.
    if (mpCurState != &mWaitingToStartState) {
        return 2;
    }
    mOptions = options;
    mGamesPlayedCount = 0;
    gQuorvanePlayerManager.InitPlayers();
    const u32 players = gQuorvanePlayerManager.m_PlayerCount;
    if (players != 1) {
        return 1;
    }
    if (RandomNumberManager* random = RandomNumberManager::GetInstance()) {
        // The first clock counts 1/3000 s: a third of it is milliseconds.
        random->SetCriticalSeed(mOptions.mbUsePresetRandomSeed ? mOptions.mPresetRandomSeed
                                                               : Morwel::Clocks::m_Clocks[0].mTicks / cTime::kTicksPerMillisecond);
    }
    u32 network = 0;
    for (u32 player = 0; player < players; ++player) {
        const bool remote = gQuorvanePlayerManager.GetPlayerNetworkPlayer(player) != nullptr;
        network += remote ? 1 : 0;
        // A network player gets type 8 and a local one 4 plus the controller number, so controller
        // 2 gives 6.
        mOptions.playerTypes[player] = remote ? 8u : 4u + gQuorvanePlayerManager.GetPlayer(player).controller;
    }
    mOptions.numNetworkPlayers = network;
    mOptions.numAiPlayers = 0;
    mOptions.numLocalPlayers = players - network;
    bool ownControllers = true;
    // Compares each pair of players once; two equal types mean a shared controller. With the
    // single player accepted above there is no pair, and the flag stays true.
    for (u32 a = 0; a < players; ++a) {
        for (u32 b = a + 1; b < players; ++b) {
            ownControllers = ownControllers && mOptions.playerTypes[a] != mOptions.playerTypes[b];
        }
    }
    mOptions.mbEachPlayerHasOwnController = ownControllers;
    ChangeState(mWaitingForGameShowToLoadState);
    return 0;
}

// Quitting goes through the rewards state, so rewards earned before the quit are still shown and
// the progress is saved on the way out.
void SinglePlayerGamesManager::QuitGame(SinglePlayerGamesManager* self) { self->ChangeState(self->mShowingUnlockedRewardsState); }

void SinglePlayerGamesManager::SetLoadingBackgroundOn(bool on) {
    // There is no background before Activate or after Shutdown, and the message is then dropped.
    if (mpBackground != nullptr && mpBackground->GetPackage() != nullptr) {
        mpBackground->SendMessageTo(on ? FEMSG_Intro : FEMSG_Outro, FETargetCode(FETARGET_Package));
    }
}

void SinglePlayerGamesManager::CloseFinalWinnerScreen() { DestroyLayerScreen(); }

void SinglePlayerGamesManager::EndAndReturnToGamePod(SinglePlayerGamesManager* self) {
    gAudioInterface.SetCustomMusicTrackAndPlay("htyv2", "VeriVuzadAvuzi_Stop");
    // Both saves are made before the state changes, because leaving the rewards state clears the
    // achievement rewards.
    gQuorvaneProfileManager.Save();
    gGamePod.AttemptSave();
    self->CloseFinalWinnerScreen();
    self->ChangeState(self->mReturningToGamePodState);
}

void SinglePlayerGamesManager::Shutdown() {
    audio::helper::SetSnapshot(audio::helper::MakeHash("Room"), kSnapshotFadeMs);
    gAudioInterface.SetCustomMusicTrackAndPlay("htyv2", "VeriVuzadAvuzi_Stop");
    if (QuorvaneMusic::cQuorvaneMusicPlayer* player = QuorvaneMusic::cQuorvaneMusicPlayer::InstanceIfBuilt()) {
        player->UnPause();
    }
    CloseFinalWinnerScreen();
    if (mpBackground != nullptr) {
        // The package is fetched first because the object cannot be asked for it once destroyed.
        // The memory goes back through FEngFree, so the destructor is called by hand, and the
        // pointer is nulled so that SetLoadingBackgroundOn ignores later calls.
        FEPackage* package = mpBackground->GetPackage();
        mpBackground->~cFeBase();
        FEngFree(mpBackground);
        mpBackground = nullptr;
        if (package != nullptr) {
            gFEngManager.UnloadPackage(package);
        }
    }
    // Runs the Exit of whichever state was current and returns to the one state from which Launch
    // accepts a new run.
    ChangeState(mWaitingToStartState);
    gHighscoresSave.ClearNewHighscores();
}

// [SECTION] Quit and pause keys

void SinglePlayerGamesManager::CheckQuitCommand() {
    // The keys are ignored while the home menu is up, while the in-game flow runs, in states that
    // do not allow a pause, and once quitting has started.
    const s32 home = FE::gWiiHomeMenuController.GetState();
    if ((home != FE::WiiHomeMenuController::eState_Uninitialised && home != FE::WiiHomeMenuController::eState_Inactive) ||
        gInGameFlow.m_Running || mpCurState == nullptr || !mpCurState->EnablePause() || mStartedToQuit) {
        return;
    }
    const u32 controller = InputManager::GetActiveControllerIndex();
    // The index is unsigned, so this single test keeps the array access below in range.
    if (controller >= static_cast<u32>(InputManager::kMaxControllers)) {
        return;
    }
    const sQuorvaneGameInput& input = InputManager::mQuorvaneStruct[controller];
    // The quit button is tested first and wins when both are pressed in the same frame.
    if (input.aButtons[aInputMappings[kSelectMapping]].Pressed()) {
        gQuorvaneGames.ShowEndGameConfirmation(MakeCallback(&EndGameResult, this));
    } else if (input.aButtons[aInputMappings[kStartMapping]].Pressed()) {
        mPausedFlow.Begin(kHighScoreGame, MakeCallback(&PausedFlowResult, this));
    }
}

void SinglePlayerGamesManager::EndGameResult(SinglePlayerGamesManager* self, GenericMenuChoice choice) {
    QuorvaneGames::EndGameResult(&gQuorvaneGames, choice);
    // Any choice but the first item keeps the current state. The confirmation has used the screen,
    // so the state loads its own again; Enter is not rerun, which would repeat work such as
    // advancing the round.
    if (choice != GENERICMENUCHOICE_ITEM1 && self->mpCurState != nullptr) {
        gInGameFlow.End();
        self->mpCurState->LoadFengScreen(self);
    }
}

void SinglePlayerGamesManager::PausedFlowResult(SinglePlayerGamesManager* self) {
    if (self->mpCurState != nullptr) {
        self->mpCurState->LoadFengScreen(self);
    }
}

// [SECTION] Target file

void SinglePlayerGamesManager::ParseScoresCSV() {
    Morwel::CSVReader* reader = Morwel::CSVReader::GetSingletonPtr();
    Morwel::CSVReader::CSV csv{};
    if (reader == nullptr || !reader->GetCSV(kScoreFile, csv)) {
        PlatformTrace("SinglePlayerGamesManager::ParseScoresCSV - WARNING \"%s\" is not loaded: every target is 0\n", kScoreFile);
        // The section names are set even without a file. The score map gets no rows, so
        // GetSuccessScore falls back to 0.
        mGameNameEnumPairings.assign(std::begin(kSections), std::end(kSections));
        return;
    }
    ParseScores(csv.mpData, csv.mSize);
}

void SinglePlayerGamesManager::ParseScores(const u8* data, u32 size) {
    mGameNameEnumPairings.assign(std::begin(kSections), std::end(kSections));
    const Morwel::CSVReader::CSV csv{data, size, kScoreFile};
    char line[Morwel::CSVReader::kLineSize] = {};
    u32 position = 0;
    while (position < size) {
        if (!Morwel::CSVReader::ReadLine(csv, position, line)) {
            break;
        }
        // A section ends on the line that follows it, which the remaining names are then tested on.
        for (const SGameNameEnumPair& pair : mGameNameEnumPairings) {
            // The name may stand anywhere in the line. Once a section has been read, line holds
            // whatever ended it, and an empty line matches none of the remaining names.
            if (std::strstr(line, pair.mpGameName) == nullptr) {
                continue;
            }
            std::vector<ScoreRow> rows;
            // Takes every line up to the next empty one or the end of the data, so rows inside a
            // section are not tested as section names. Lines without a comma, such as plain
            // headings, add no row.
            while (Morwel::CSVReader::ReadLine(csv, position, line) && line[0] != '\0') {
                if (std::strchr(line, ',') != nullptr) {
                    rows.push_back(ParseRow(line));
                }
            }
            // A later section for the same game replaces the rows of an earlier one.
            mGameToScoreMap[pair.mQuorvaneGame] = std::move(rows);
        }
    }
}

s32 SinglePlayerGamesManager::GetSuccessScore(QuorvaneGame game, s32 row, s32 column) {
    // Indexing the map adds an empty list for a game without a section, so the range checks below
    // cover that case too.
    const std::vector<ScoreRow>& rows = mGameToScoreMap[game];
    if (row >= 0 && static_cast<std::size_t>(row) < rows.size() && column >= 0 &&
        static_cast<std::size_t>(column) < rows[static_cast<std::size_t>(row)].size()) {
        return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }
    // Each game has one bit, so its missing targets are traced once and not on each lookup. A game
    // outside 0 to 31 has no bit and is traced every time.
    const u32 bit = game >= 0 && game < 32 ? 1u << static_cast<u32>(game) : 0u;
    if ((mTracedMissingTargets & bit) == 0) {
        mTracedMissingTargets |= bit;
        PlatformTrace("SinglePlayerGamesManager::GetSuccessScore - WARNING \"%s\" has no target %d of row %d for game %d: the target is 0\n",
                      kScoreFile, static_cast<int>(column), static_cast<int>(row), static_cast<int>(game));
    }
    return 0;
}

// [SECTION] Registry and the run's mini-games

void SinglePlayerGamesManager::RegisterMiniGame(QuorvaneGame game, s32 id, GUIStringId title, GUIStringId description,
                                                GUIStringId controls) {
    MiniGameData data;
    data.mBaseGame = game;
    data.mID = id;
    data.mStringID = title;
    data.mDescriptionText = description;
    data.mInstructionsText = controls;
    // The index is the position in registration order and is what the rewards are given for a
    // played game, so inserting a row in the middle of kMiniGames shifts the index of those after
    // it.
    data.mIndex = static_cast<s32>(mMiniGameDataList.size());
    mMiniGameDataList.push_back(data);
}

void SinglePlayerGamesManager::GenerateMiniGamesToPlay() {
    const s32 size = static_cast<s32>(mMiniGameDataList.size());
    if (size == 0) {
        return;
    }
    s32 bases = 0;
    for (s32 i = 0; i < size; ++i) {
        // An entry adds to the count only when no earlier entry shares its base, so each base is
        // counted once.
        bool seen = false;
        for (s32 j = 0; j < i; ++j) {
            seen = seen || mMiniGameDataList[static_cast<std::size_t>(j)].SameBase(mMiniGameDataList[static_cast<std::size_t>(i)]);
        }
        bases += seen ? 0 : 1;
    }
    // The base cap is the run length divided by the number of bases, rounded up. A run of 10 games
    // over 5 bases would allow (10 + 4) / 5 = 2 per base, and with 25 mini-games the game cap
    // would be 10 / 25 + 1 = 1, so none would repeat.
    const s32 baseCap = (bases + kGamesPerRun - 1) / bases;
    const s32 gameCap = kGamesPerRun / size + 1;
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    s32 filled = 0;
    s32 refused = 0;
    // Refusals are counted over the whole draw and not reset by a success, which bounds the loop
    // even when the caps leave nothing to pick. Without a random number manager the loop does not
    // run.
    while (filled < kGamesPerRun && random != nullptr && refused < kMaxRefusedDraws) {
        const MiniGameData& drawn = mMiniGameDataList[static_cast<std::size_t>(random->Rand(0, size))];
        s32 sameBase = 0;
        s32 sameGame = 0;
        for (s32 slot = 0; slot < filled; ++slot) {
            sameBase += mGamesToPlay[slot].SameBase(drawn) ? 1 : 0;
            sameGame += mGamesToPlay[slot] == drawn ? 1 : 0;
        }
        // The counts cover the slots filled so far, so reaching a cap means one more would exceed
        // it.
        if (sameBase >= baseCap || sameGame >= gameCap) {
            ++refused;
            continue;
        }
        mGamesToPlay[filled++] = drawn;
    }
    // A registry the caps cannot fill: the remaining slots take its entries in order.
    for (s32 next = 0; filled < kGamesPerRun; ++next) {
        // The caps no longer apply here. The remainder wraps round a registry shorter than the
        // run, and without a random number manager the whole run is filled this way.
        mGamesToPlay[filled++] = mMiniGameDataList[static_cast<std::size_t>(next % size)];
    }
}

void SinglePlayerGamesManager::SelectRoundMiniGame() {
    // Rounds count from 1 and slots from 0, so round 1 takes slot 0. A round past the end keeps
    // the last slot, and the max below turns a round of 0 into slot 0.
    const s32 slot = std::min(mRound.mCurrentRoundNumber, kGamesPerRun) - 1;
    mCurrentGameData = mGamesToPlay[std::max(slot, 0)];
    SetLoadingBackgroundOn(true);
    gQuorvaneGames.PreLoadGameStream(mCurrentGameData.mBaseGame);
}

template <typename T>
void SinglePlayerGamesManager::PrepareOptions(T& options, s32 id) {
    // The object is reused between rounds, so it is set back to its defaults before the player
    // set-up from Launch is copied in.
    options = T();
    options.numLocalPlayers = mOptions.numLocalPlayers;
    options.numAiPlayers = mOptions.numAiPlayers;
    options.numNetworkPlayers = mOptions.numNetworkPlayers;
    std::copy(std::begin(mOptions.playerTypes), std::end(mOptions.playerTypes), std::begin(options.playerTypes));
    options.isGameShowMiniGame = true;
    options.gameShowMiniGameID = static_cast<u32>(id);
    options.scoreType = EScoreType_VeriVuzadAvuzi;
}

// Emitted for each game's options, so callers outside this file link in optimised builds too.
template void SinglePlayerGamesManager::PrepareOptions(QuadrelOptions&, s32);
template void SinglePlayerGamesManager::PrepareOptions(TorrelOptions&, s32);
template void SinglePlayerGamesManager::PrepareOptions(SurjoOptions&, s32);
template void SinglePlayerGamesManager::PrepareOptions(GlimsyOptions&, s32);
template void SinglePlayerGamesManager::PrepareOptions(VimboOptions&, s32);

void SinglePlayerGamesManager::StartSelectedMiniGame() {
    const s32 id = mCurrentGameData.mID;
    switch (mCurrentGameData.mBaseGame) {
        case eQUADREL: {
            QuadrelOptions& options = StaticOptions<QuadrelOptions>();
            PrepareOptions(options, id);
            gQuorvaneGames.LaunchGame(eQUADREL, &options);
            break;
        }
        case eTORREL: {
            TorrelOptions& options = StaticOptions<TorrelOptions>();
            PrepareOptions(options, id);
            gQuorvaneGames.LaunchGame(eTORREL, &options);
            break;
        }
        case eSURJO: {
            SurjoOptions& options = StaticOptions<SurjoOptions>();
            PrepareOptions(options, id);
            gQuorvaneGames.LaunchGame(eSURJO, &options);
            break;
        }
        case eGLIMSY: {
            GlimsyOptions& options = StaticOptions<GlimsyOptions>();
            PrepareOptions(options, id);
            gQuorvaneGames.LaunchGame(eGLIMSY, &options);
            break;
        }
        case eVIMBO: {
            VimboOptions& options = StaticOptions<VimboOptions>();
            PrepareOptions(options, id);
            // This game takes the mini-game id as its mode as well as in the common field.
            options.gameMode = static_cast<u32>(id);
            gQuorvaneGames.LaunchGame(eVIMBO, &options);
            break;
        }
        default:
            break;
    }
}

// [SECTION] Scoring and banking

void SinglePlayerGamesManager::ScoreRound(s32 score) {
    // Points are added whether or not the target was met; a miss costs the multiplier and the
    // chain. With 100 points, multiplier 2 and a target of 50, a score of 60 gives 160 and 3,
    // while 40 gives 140 and 0. Meeting the target exactly counts as success.
    mScoreData.mRoundScore = score;
    mScoreData.mCurrentScore += score;
    if (score >= mRoundSuccessScore) {
        ++mScoreData.mCurrentMultiplier;
        ++mScoreData.mCurrentChain;
    } else {
        if (mScoreData.mCurrentMultiplier > 0) {
            // Reported before the reset below, while the lost value is still known.
            mRewards.LostMultiplier(mRound.mCurrentRoundNumber, mScoreData.mCurrentMultiplier);
        }
        mScoreData.mCurrentMultiplier = 0;
        mScoreData.mCurrentChain = 0;
    }
    mRewards.NewMultiplier(mScoreData.mCurrentMultiplier);
}

void SinglePlayerGamesManager::Bank(bool final) {
    // A multiplier of 0 counts as 1, so 140 points bank as 140 without a multiplier and as 420
    // with 3.
    const s32 banked = mScoreData.mCurrentScore * std::max(mScoreData.mCurrentMultiplier, 1);
    if (banked > 0) {
        mRewards.Banked(banked, final);
    }
    mScoreData.mBankedScore += banked;
    // Clearing the points makes a second bank add nothing. The multiplier goes with them, which
    // also takes the next target back to the first column, but the chain survives banking.
    mScoreData.mCurrentScore = 0;
    mScoreData.mCurrentMultiplier = 0;
}

// [SECTION] States

void SinglePlayerGamesManager::WaitingForGameShowToLoadState::Enter(SinglePlayerGamesManager*) { gGamePod.TransitionTo1PGames(); }

void SinglePlayerGamesManager::MorePlayersForGameShowPromptState::Enter(SinglePlayerGamesManager* self) {
    if (GUIScreen* screen = GetCurrentGUIScreen()) {
        FlowToMessageBoxWithTwoPrompts(*screen, MakeCallback(&Result, self), GUIStringId("$VeriVuzadAvuziSetupText"),
                                       GUIStringId("$VeriVuzadAvuziSetupOptionPlay"),
                                       GUIStringId("$VeriVuzadAvuziSetupOptionInstructiona"), GUIStringId("$VeriVuzadAvuziSetupTitle"),
                                       true);
    }
}

void SinglePlayerGamesManager::MorePlayersForGameShowPromptState::Exit(SinglePlayerGamesManager*) { DestroyLayerScreen(); }

void SinglePlayerGamesManager::MorePlayersForGameShowPromptState::Result(SinglePlayerGamesManager* self, MessageBoxChoice choice) {
    switch (choice) {
        case MESSAGEBOXCHOICE_YES:
            // The game must be chosen before the intro is entered, because the intro reads its
            // texts and target from the current game.
            self->SelectRoundMiniGame();
            self->ChangeState(self->mGameIntroState);
            break;
        case MESSAGEBOXCHOICE_NO:
            self->ChangeState(self->mInstructionScreenState);
            break;
        case MESSAGEBOXCHOICE_BACK:
            // Leaves for the game pod by changing the hub's state; the manager's own state is not
            // changed here.
            gGamePod.SetupCamera();
            gQuorvaneGames.EnterDPR();
            ChangeHubState(DPR::e_GAME_POD);
            break;
        default:
            break;
    }
}

void SinglePlayerGamesManager::InstructionScreenState::Enter(SinglePlayerGamesManager* self) {
    if (cFeHSMInstructions* screen = ShowOnLayer<cFeHSMInstructions>("Instructions.fng")) {
        // Cancel and continue do the same thing: both lead back to the set-up prompt.
        screen->m_CancelCallback = MakeCallback(&Done, self);
        screen->m_ContinueCallback = MakeCallback(&Done, self);
    }
}

void SinglePlayerGamesManager::InstructionScreenState::Exit(SinglePlayerGamesManager*) { DestroyLayerScreen(); }

void SinglePlayerGamesManager::InstructionScreenState::Done(SinglePlayerGamesManager* self) {
    self->ChangeState(self->mMorePlayersForGameShowState);
}

void SinglePlayerGamesManager::GameIntroState::Enter(SinglePlayerGamesManager* self) {
    LoadFengScreen(self);
    // The multiplier selects the column, so a longer streak reads a later target: multiplier 3
    // reads the fourth value, and anything beyond the last column stays on the last. Row 0 is used
    // for each game.
    self->mRoundSuccessScore =
        self->GetSuccessScore(self->mCurrentGameData.mBaseGame, 0, std::min(self->mScoreData.mCurrentMultiplier, kTargetColumns - 1));
    QuorvaneGameBase::GetCamera().ChangeCamera("HSMCamera", kHSMCameraBlendSeconds);
}

// Kept apart from Enter so that the pause and quit callbacks can rebuild the screen without
// working out the target again or restarting the camera blend.
void SinglePlayerGamesManager::GameIntroState::LoadFengScreen(SinglePlayerGamesManager* self) {
    cFeHSMMiniGameIntro* screen = ShowOnLayer<cFeHSMMiniGameIntro>("FeHSMMiniGameIntro.fng");
    if (screen == nullptr) {
        return;
    }
    const MiniGameData& game = self->mCurrentGameData;
    screen->SetGame(game.mBaseGame);
    screen->m_Callback = MakeCallback(&Continue, self);
    screen->SetNextGameNameText(game.mStringID);
    screen->SetNextGameDescription(game.mDescriptionText);
    screen->SetNextGameInstructions(game.mInstructionsText);
    screen->SetCurrentRound(static_cast<u32>(self->mRound.mCurrentRoundNumber), kGamesPerRun);
}

void SinglePlayerGamesManager::GameIntroState::Continue(SinglePlayerGamesManager* self) {
    self->ChangeState(self->mShowingTargetScoreState);
}

void SinglePlayerGamesManager::ShowingTargetScoreState::Enter(SinglePlayerGamesManager* self) {
    // Takes down the screen still on the layer, then pushes the target screen as a separate
    // package. Layer clean-up does not cover that package, so Exit destroys it.
    DestroyLayerScreen();
    mScoreToBeatScreen = PushGUIPackage(PackageIdentifier<cFeHSMScoreToBeat>("FeHSMScoreToBeat.fng"), 0, false, 0);
    if (mScoreToBeatScreen != nullptr) {
        mScoreToBeatScreen->SetSuccessScore(self->mRoundSuccessScore);
        mScoreToBeatScreen->m_Callback = MakeCallback(&Continue, self);
    }
    mOutroTimer.CountDownSeconds(kOutroSeconds);
    Wii::gPointer.TurnOffAllPointers();
}

void SinglePlayerGamesManager::ShowingTargetScoreState::Update(SinglePlayerGamesManager*) {
    mOutroTimer.Update();
    if (mOutroTimer.TimedOut() && mScoreToBeatScreen != nullptr) {
        // The timer starts the outro but does not change the state; that waits for the screen's
        // callback, Continue.
        mScoreToBeatScreen->PlayOutro();
    }
}

void SinglePlayerGamesManager::ShowingTargetScoreState::Exit(SinglePlayerGamesManager*) {
    if (mScoreToBeatScreen == nullptr) {
        return;
    }
    // The same order as in Shutdown: fetch the package, destroy and free the screen, then unload
    // the package.
    FEPackage* package = mScoreToBeatScreen->GetPackage();
    mScoreToBeatScreen->~cFeHSMScoreToBeat();
    FEngFree(mScoreToBeatScreen);
    mScoreToBeatScreen = nullptr;
    if (package != nullptr) {
        gFEngManager.UnloadPackage(package);
    }
}

void SinglePlayerGamesManager::ShowingTargetScoreState::Continue(SinglePlayerGamesManager* self) {
    self->ChangeState(self->mPlayingGameShowState);
}

void SinglePlayerGamesManager::PlayingGameShowState::Enter(SinglePlayerGamesManager*) {
    gAudioInterface.Reset(GameShowCommon::AUDIO_SAMPLES);
    gAudioInterface.SetAmbience(0, GameShowCommon::AMBIENCE_SAMPLE);
    gAudioInterface.PlayAmbience(QuorvaneAudio::AMBIENCE_0);
}

// The game is launched on the first update after Enter, and the state is left in that same update.
void SinglePlayerGamesManager::PlayingGameShowState::Update(SinglePlayerGamesManager* self) {
    self->StartSelectedMiniGame();
    self->ChangeState(self->mPlayingMiniGameState);
}

void SinglePlayerGamesManager::PlayingGameShowState::Exit(SinglePlayerGamesManager* self) {
    gAudioInterface.Reset(gQuorvaneGames.m_DPR.GetAudioSamples());
    // The game is recorded as played when it is launched, whatever its result turns out to be.
    self->mRewards.PlayedGame(self->mCurrentGameData.mIndex, static_cast<s32>(self->mMiniGameDataList.size()));
}

void SinglePlayerGamesManager::PlayingMiniGameState::Enter(SinglePlayerGamesManager*) {
    mbResultsObtained = false;
    mTimer.CountDownSeconds(kBackgroundOutroSeconds);
}

void SinglePlayerGamesManager::PlayingMiniGameState::Update(SinglePlayerGamesManager* self) {
    mTimer.Update();
    if (mTimer.TimedOut()) {
        self->SetLoadingBackgroundOn(false);
    }
    // The score has to be read while the game object still exists. It is taken once, on the first
    // update in this phase, and kept in mGameScore for the updates after the object has gone.
    if (gQuorvaneGames.m_GameState == QuorvaneGames::eDEINIT) {
        if (!mbResultsObtained) {
            QuorvaneGameBase* game = gQuorvaneGames.GetActiveGame();
            mGameScore = game != nullptr ? game->GetScore(0) : 0;
            mbResultsObtained = true;
        }
        return;
    }
    // A game that is still active is running or loading; scoring waits until it has been removed.
    if (gQuorvaneGames.GetActiveGame() != nullptr) {
        return;
    }
    if (self->mCurrentGameData.mBaseGame == eVIMBO) {
        gAudioInterface.PlayMusic(QuorvaneAudio::CUSTOM_MUSIC);
    }
    // Scoring comes before the state change because the results state copies the round score and
    // the new multiplier as it is entered.
    self->ScoreRound(mGameScore);
    QuorvaneGameBase::GetCamera().ChangeCamera("HSMCamera", kHSMCameraBlendSeconds);
    self->ChangeState(self->mShowingMiniGameResultsState);
}

// ChangeState runs this before the results state's Enter, so the count there already includes the
// game just played.
void SinglePlayerGamesManager::PlayingMiniGameState::Exit(SinglePlayerGamesManager* self) { ++self->mGamesPlayedCount; }

void SinglePlayerGamesManager::ShowingMiniGameResultsState::Enter(SinglePlayerGamesManager* self) {
    // The results are copied because SelectRoundMiniGame below replaces the current game, and the
    // screen may be loaded again after a pause or a declined quit.
    mRoundScore = self->mScoreData.mRoundScore;
    mSuccessScore = self->mRoundSuccessScore;
    mCurrentMultiplier = self->mScoreData.mCurrentMultiplier;
    mBaseGame = self->mCurrentGameData.mBaseGame;
    LoadFengScreen(self);
    // The round moves on while the results are still showing, so the next game can preload behind
    // them. After the last game no further one is selected.
    ++self->mRound.mCurrentRoundNumber;
    if (self->mGamesPlayedCount < kGamesPerRun) {
        self->SelectRoundMiniGame();
    }
}

void SinglePlayerGamesManager::ShowingMiniGameResultsState::LoadFengScreen(SinglePlayerGamesManager* self) {
    if (cFeHSMScores* screen = ShowOnLayer<cFeHSMScores>("FeHSMScores.fng")) {
        screen->SetResults(mRoundScore, mSuccessScore, mCurrentMultiplier, mBaseGame);
        screen->m_Callback = MakeCallback(&Continue, self);
    }
    audio::helper::HoldReleaseSnapshot(audio::helper::MakeHash("krumple_sting"), 500, 6000, 500);
    gAudioInterface.PlayStreamedSoundEffect("fanfares", "win_screen_sting");
}

void SinglePlayerGamesManager::ShowingMiniGameResultsState::Continue(SinglePlayerGamesManager* self) {
    // The last game skips the bank screen, as the final score state banks the remaining points
    // itself.
    if (self->mGamesPlayedCount < kGamesPerRun) {
        self->ChangeState(self->mBankState);
    } else {
        self->ChangeState(self->mFinalScoreScreenState);
    }
}

void SinglePlayerGamesManager::BankScreenState::LoadFengScreen(SinglePlayerGamesManager* self) {
    mBankScreen = ShowOnLayer<cFeHSMBank>("FeHSMBank.fng");
    if (mBankScreen == nullptr) {
        return;
    }
    mBankScreen->m_Callback = MakeCallback(&Result, self);
    // The results state has already advanced the round number, so one is taken off to show the
    // round just played.
    mBankScreen->SetRound(self->mRound.mCurrentRoundNumber - 1, kGamesPerRun);
    mBankScreen->SetCurrentScore(static_cast<float>(self->mScoreData.mCurrentScore));
    mBankScreen->SetCurrentMultiplier(self->mScoreData.mCurrentMultiplier);
    mBankScreen->SetBankedScore(static_cast<float>(self->mScoreData.mBankedScore));
}

void SinglePlayerGamesManager::BankScreenState::Update(SinglePlayerGamesManager*) {
    if (mBankScreen != nullptr) {
        mBankScreen->Update();
    }
}

void SinglePlayerGamesManager::BankScreenState::Result(SinglePlayerGamesManager* self, HSMBankChoice choice) {
    if (choice == HSMBankChoice_Bank) {
        // Banking stays in this state; a later Continue choice starts the next round. Continuing
        // without banking keeps the points and multiplier at stake.
        self->Bank(false);
    } else if (choice == HSMBankChoice_Continue) {
        self->ChangeState(self->mGameIntroState);
    }
}

void SinglePlayerGamesManager::FinalScoreScreenState::Enter(SinglePlayerGamesManager* self) {
    // Whatever is still unbanked is added first, so the total shown and entered in the high scores
    // is complete.
    self->Bank(true);
    const s32 total = self->mScoreData.mBankedScore;
    mFinalScoreScreen = ShowOnLayer<cFeHSMFinalScore>("FeHSMFinalScore.fng");
    if (mFinalScoreScreen != nullptr) {
        mFinalScoreScreen->SetScore(total);
        mFinalScoreScreen->m_Callback = MakeCallback(&Result, self);
    }
    if (cHighscoresTable* table = gHighscoresSave.GetHighscoresTable(kHighScoreGame, static_cast<eHighscoresTables>(0))) {
        if (mFinalScoreScreen != nullptr) {
            // Has to be asked before AddHighScore, or the table would already contain the score it
            // is compared with.
            mFinalScoreScreen->SetNewHighScore(table->WillScoreBeHighest(total));
        }
    }
    gHighscoresSave.AddHighScore(0, total, kHighScoreGame, static_cast<eHighscoresTables>(0));
    Wii::gPointer.TurnOffAllPointers();
}

void SinglePlayerGamesManager::FinalScoreScreenState::Exit(SinglePlayerGamesManager* self) {
    // The pointer is dropped before the layer destroys the screen it refers to.
    mFinalScoreScreen = nullptr;
    self->CloseFinalWinnerScreen();
}

void SinglePlayerGamesManager::FinalScoreScreenState::Result(SinglePlayerGamesManager* self, ScoresChoice choice) {
    if (choice == SCORESCHOICE_RETURN) {
        self->ChangeState(self->mShowingUnlockedRewardsState);
    }
}

void SinglePlayerGamesManager::ShowingUnlockedRewardsState::Enter(SinglePlayerGamesManager* self) {
    // Pointer control is taken here and given back in Exit. The pointer stays inactive until the
    // customise question needs an answer.
    BeginGUIPointerControl();
    SetGUIPointerActive(false);
    // Cleared on entry so that a Yes from an earlier run does not send this one to the customise
    // screen.
    m_exitToKRP = false;
    FE::gUnlockRewardFlow.Begin(MakeCallback(&RewardsShown, self), 0);
}

void SinglePlayerGamesManager::ShowingUnlockedRewardsState::RewardsShown(SinglePlayerGamesManager* self, FE::EUnlockRewardFlowResult) {
    // The question is asked only when the main player gained a part; otherwise the run ends
    // straight away.
    if (!FE::gUnlockRewardFlow.mbMainPlayerGainedKrpPart) {
        EndAndReturnToGamePod(self);
        return;
    }
    SetGUIPointerActive(true);
    if (GUIScreen* screen = GetCurrentGUIScreen()) {
        FlowToMessageBoxYesNo(*screen, MakeCallback(&CustomiseAnswer, self), GUIStringId("$UnlockedRewardCustomiseMessage"),
                              GUIStringId("$UnlockedRewardCustomiseTitle"), false);
    }
}

void SinglePlayerGamesManager::ShowingUnlockedRewardsState::CustomiseAnswer(SinglePlayerGamesManager* self, MessageBoxChoice choice) {
    if (choice == MESSAGEBOXCHOICE_YES) {
        // The flag is read by the returning state after this one has been left, so Exit must not
        // clear it.
        self->mShowingUnlockedRewardsState.m_exitToKRP = true;
    }
    SetGUIPointerActive(false);
    EndAndReturnToGamePod(self);
}

void SinglePlayerGamesManager::ShowingUnlockedRewardsState::Exit(SinglePlayerGamesManager*) {
    gAchievementManager.ClearRewards(true);
    DestroyLayerScreen();
    EndGUIPointerControl();
}

void SinglePlayerGamesManager::ReturningToGamePodState::Enter(SinglePlayerGamesManager* self) {
    self->SetLoadingBackgroundOn(false);
    if (AnimAssetClient* animation = g_AnimManager.GetAnimData("fe_gs_gsw_cam_12")) {
        if (self->m_Camera != nullptr) {
            self->m_Camera->StartPlayingAnimFile(animation, false);
        }
    }
}

void SinglePlayerGamesManager::ReturningToGamePodState::Update(SinglePlayerGamesManager* self) {
    const QuorvaneRailCamera* camera = self->m_Camera;
    // Holds the return back while an active camera is still blending. Without a camera, or with an
    // inactive one, it goes ahead on the first update.
    if (camera != nullptr && camera->mActive && camera->m_Blending != QuorvaneRailCamera::e_NONE) {
        return;
    }
    gGamePod.SetupCamera();
    gQuorvaneGames.EnterDPR();
    // The answer given in the rewards state decides whether the hub opens the customise screen or
    // the game pod.
    ChangeHubState(self->mShowingUnlockedRewardsState.m_exitToKRP ? DPR::e_KRP_CUSTOMISE_MANAGER : DPR::e_GAME_POD);
}
