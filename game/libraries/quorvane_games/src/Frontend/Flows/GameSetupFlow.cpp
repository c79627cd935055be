/*
 * Runs the screens that lead from a chosen game to its launch. Begin stores the game in
 * m_MenuState, which the later steps and answers read, so it has to run first. A step puts a
 * screen in the current holder and installs a static answer on it; the answer moves to another
 * step, backs out, or goes on to Play, which files the options and picks tutorial or launch. The
 * preset functions near the end write the option records. The tutorial stream loads in the
 * background from the mode-select step on, and m_bTutorialStreamLoadComplete and
 * m_TutorialLoadingScreen tie that load to the screens.
 */
#include "Frontend/Flows/GameSetupFlow.h"

#include <cstring>

#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "DPR/Lift.h"
#include "DPR/SettingsManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "Frontend/quorvane_screen_implementation/SizzleVideoFlow.h"
#include "Frontend/Flows/TutorialSaveData.h"
#include "Frontend/GUIScreen.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "Krumple/KRP.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "QuorvanePlayer.h"
#include "modules/Locale/Locale.h"

GameSetupFlow gGameSetupFlow;
bool GameSetupFlow::ms_TesseltWarningShown = false;

namespace {

// The live record and the two remembered records of a hosted game.
template <typename T>
void ApplyAndFile(T& live, T& original, T& remix, EPresetGameType preset, void (*apply)(T&, EPresetGameType)) {
    // The preset is laid over what the live record already holds, so fields it does not set keep
    // their values. The copy is taken afterwards and files those values too.
    apply(live, preset);
    (preset == PRESETGAMETYPE_ORIGINAL ? original : remix) = live;
}

// These ids are also the ones with a name in GetTutorialStreamName and a case in
// SelectPresetGameOptions. A game added here needs both as well.
bool IsHostedGame(QuorvaneGame game) {
    return game == eQUADREL || game == eTORREL || game == eGLIMSY || game == eSURJO || game == eVIMBO;
}

// The earlier-edition games choose a preset on their own screen instead of the mode-select screen.
bool UsesPresetScreen(QuorvaneGame game) {
    // The range takes in both ends and relies on the order of QuorvaneGame: an id placed between
    // ePELLMARK and eTARVEL becomes a preset-screen game.
    return game == eWRINDLE || game == eDOVETTA || game == eLINTU || (game >= ePELLMARK && game <= eTARVEL);
}

}  // namespace

// [Steps]

void GameSetupFlow::Begin(QuorvaneGame game, const Callback0<>& done) {
    // Both are stored before a step runs, because the steps read m_MenuState and backing out calls
    // m_Callback.
    m_MenuState = game;
    m_Callback = done;
    if (game == eGAMESHOW) {
        FlowToGameShow();
    } else if (game == eTESSELT) {
        FlowToTesseltLanguageWarning();
    } else {
        gKrumple.Mute(true);
        FlowToGameSelect();
    }
}

const char* GameSetupFlow::GetTutorialStreamName(QuorvaneGame game) {
    switch (game) {
        case eQUADREL: return "Quadrel/Tutorial";
        case eTORREL: return "Torrel/Tutorial";
        case eGLIMSY: return "Glimsy/Tutorial";
        case eSURJO: return "Surjo/Tutorial";
        case eVIMBO: return "Vimbo/Tutorial";
        default: return nullptr;
    }
}

bool GameSetupFlow::IsTutorialNeeded() const {
    // Only player 0 is looked at, whoever else is signed in. A guest gets the tutorial before each
    // launch, while a profile with a watched count of 1 does not.
    return IsHostedGame(m_MenuState) &&
           (gQuorvaneProfileManager.IsPlayerGuest(0) || TutorialSaveData_WatchedCount(0, m_MenuState) == 0);
}

void GameSetupFlow::FlowToGameSelect() {
    m_CustomGame = false;
    // The order matters: GetOptions loads the working copy from the remembered record, and
    // SetOptions files it back filled in. The other way round, a stale working copy would
    // overwrite the remembered record.
    gGameSettingsFlow.GetOptions(m_MenuState);
    gGameSettingsFlow.SetOptions(m_MenuState);
    if (UsesPresetScreen(m_MenuState)) {
        FlowToGamePreset();
        return;
    }
    const bool tutorial = IsTutorialNeeded();
    if (tutorial) {
        // These fields are reset before Load is called, since a reset after it could wipe out a
        // completion flag that the callback had already set.
        m_TutorialLoadingScreen = nullptr;
        m_TutorialLoadCallback = StreamManager::Callback{this, &GameSetupFlow::OnTutorialStreamLoaded};
        m_bTutorialStreamLoadComplete = false;
    }
    const char* stream = GetTutorialStreamName(m_MenuState);
    // Without a stream name there is no mode-select screen either, and the holder keeps what it
    // shows.
    if (stream == nullptr) {
        return;
    }
    // This step runs again after the rules, a cancelled settings screen or a declined player
    // change, so the stream is unloaded before it is loaded anew. The callback is handed over by
    // address, which is why it is a member and not a local: it must outlive this call.
    gStreamManager.Unload(StreamManager::eTUTORIAL, stream, 0);
    gStreamManager.Load(StreamManager::eTUTORIAL, stream, 0, tutorial ? &m_TutorialLoadCallback : nullptr);
    auto* screen =
        GetCurrentGUIScreen()->SetPackage(PackageIdentifier<cFeGameSelectTemplate>(cFeGameSelectTemplate::kPackage));
    if (screen == nullptr) {
        return;
    }
    screen->m_Callback.callback = MakeCallback(&GameSetupFlow::GameSelectTemplateResult, this);
    screen->m_Callback.adaptor = &GetGameOptionsSelectChoice;
    screen->SetGameTexture(m_MenuState);
    screen->m_BackCard.SetPackage(GetMenuBackCard(m_MenuState));
    screen->m_Header.SetPackage(GetGameHeader(m_MenuState));
}

void GameSetupFlow::FlowToGamePreset() {
    const PackageIdentifier<cFeGamePreset> package = GetGamePresetPackage(m_MenuState);
    if (package.name == nullptr) {
        return;
    }
    cFeGamePreset* screen = GetCurrentGUIScreen()->SetPackage(package);
    if (screen == nullptr) {
        return;
    }
    screen->m_Callback = MakeCallback(&GameSetupFlow::GamePresetResult, this);
    screen->SetGame(m_MenuState);
}

// Takes one or two passes. While the stream is still loading, the first pass puts up the loading
// screen, records it and returns; OnTutorialStreamLoaded then calls this again with the flag set,
// and that pass shows the tutorial. If the load ended while the player was still choosing a mode,
// the first pass goes straight to the tutorial.
void GameSetupFlow::FlowToTutorial() {
    GUIScreen* holder = GetCurrentGUIScreen();
    if (!m_bTutorialStreamLoadComplete) {
        FlowToGUIScreen();
        // The holder is fetched again, so that the loading screen goes into whichever one is
        // current after FlowToGUIScreen.
        holder = GetCurrentGUIScreen();
        m_TutorialLoadingScreen =
            holder->SetPackage(PackageIdentifier<cFeGameTutorialLoading>(cFeGameTutorialLoading::kPackage));
        return;
    }
    // From here nothing waits for the stream, so a later load callback sets the flag without
    // opening the tutorial a second time.
    m_TutorialLoadingScreen = nullptr;
    SetGUIPointerActive(false);
    const PackageIdentifier<cFeGameTutorial> package = GetGameTutorialPackage(m_MenuState);
    if (package.name == nullptr) {
        return;
    }
    cFeGameTutorial* screen = holder->SetPackage(package);
    if (screen == nullptr) {
        return;
    }
    screen->m_Callback.callback = MakeCallback(&GameSetupFlow::TutorialCompleteResult, this);
    cFeGameTutorial::RegisterAudio(m_MenuState);
    if (m_MenuState == eVIMBO) {
        QuorvaneMusic::cQuorvaneMusicPlayer* music = QuorvaneMusic::cQuorvaneMusicPlayer::Instance();
        music->Stop();
        music->PlayEventThenContinue("vimbo_tutorial_music");
    }
}

void GameSetupFlow::OnTutorialStreamLoaded(void* context, const char*, s32) {
    auto* flow = static_cast<GameSetupFlow*>(context);
    flow->m_bTutorialStreamLoadComplete = true;
    // The pointer is null while the player is still choosing a mode, and then only the flag is
    // set. It is compared here and not read through, as the screen it names may have been
    // replaced.
    if (flow->m_TutorialLoadingScreen != nullptr && GetCurrentGUIScreen()->m_Package == flow->m_TutorialLoadingScreen) {
        flow->FlowToTutorial();
    }
}

void GameSetupFlow::FlowToPlayLocal() {
    m_TutorialLoadingScreen = nullptr;
    gQuorvanePlayerManager.InitPlayers();
    gGamePod.CurrentSetTurnOnVFX(false);
    gSettingsManager.SetPlayedGame();
    // The party-length menu does not come through here: PartyGameMenuResult launches with the
    // chosen length itself.
    if (m_MenuState == eGAMESHOW) {
        gGameShowManager.LaunchGameShow(GameShowManager::DEFAULT_GAMESHOW_OPTIONS);
    } else {
        gQuorvaneGames.LaunchGame(m_MenuState, nullptr);
    }
}

void GameSetupFlow::FlowToGameShow() {
    cFePartyHowLong* screen = GetCurrentGUIScreen()->SetPackage(PackageIdentifier<cFePartyHowLong>("MenuTemplate.fng"));
    if (screen == nullptr) {
        return;
    }
    screen->m_Callback.callback = MakeCallback(&GameSetupFlow::PartyGameMenuResult, this);
    screen->m_Callback.adaptor = &GetPartyHowLongChoice;
}

void GameSetupFlow::FlowToInstructions() {
    if (m_MenuState == eGAMESHOW) {
        // The game show has a video in place of a rules screen, and PlayGameShowTutorialResult
        // leads from it back to the length menu.
        gSizzleVideoFlow.BeginSingleVideo(*GetCurrentGUIScreen(),
                                          MakeCallback(&GameSetupFlow::PlayGameShowTutorialResult, this),
                                          ESizzleVideoId_GameShowTutorial);
        return;
    }
    cFeRulesDisplay* screen = GetCurrentGUIScreen()->SetPackage(PackageIdentifier<cFeRulesDisplay>("Instructions.fng"));
    if (screen == nullptr) {
        return;
    }
    screen->SetForFrontend(m_MenuState);
    screen->m_Callback.callback = MakeCallback(&GameSetupFlow::RulesDisplayResult, this);
    screen->m_Callback.adaptor = &GetRulesDisplayChoice;
}

void GameSetupFlow::FlowToTesseltLanguageWarning() {
    // The flag is set before the language is looked at, so a first visit in "EN-US" uses up the
    // warning too. A first visit in another language, or with no language known, shows the
    // message; a second visit goes straight to the presets.
    const bool first = !ms_TesseltWarningShown;
    ms_TesseltWarningShown = true;
    using Morwel::Modules::Locale;
    const char* language = Locale::GetInstance() != nullptr ? Locale::Language().Get() : nullptr;
    if (!first || (language != nullptr && std::strcmp(language, "EN-US") == 0)) {
        FlowToGamePreset();
        return;
    }
    FlowToMessageBoxWithContinue(*GetCurrentGUIScreen(), MakeCallback(&GameSetupFlow::TesseltLanguageWarningResult, this),
                                 kTesseltWarning, GUISTRINGID_EMPTY, true, kMessageBoxBackCard);
}

// [Answers]

void GameSetupFlow::Pop() {
    GUIScreen* holder = GetCurrentGUIScreen();
    holder->Clear();
    // The loading screen may be the one just destroyed. A pointer left behind could match a new
    // screen at the same address and make OnTutorialStreamLoaded open the tutorial over it.
    m_TutorialLoadingScreen = nullptr;
}

void GameSetupFlow::Leave() {
    Pop();
    gKrumple.Mute(false);
    // The owner is told last, with the holder already empty and the mascot unmuted, so it can put
    // up its next screen at once.
    m_Callback();
}

void GameSetupFlow::Play() {
    // For a hosted game the choice is already in a remembered record, filed by
    // SelectPresetGameOptions or by the settings screen. Reading it back and filing it again fills
    // in the working copy and leaves the live record ready for the launch.
    gGameSettingsFlow.GetOptions(m_MenuState);
    gGameSettingsFlow.SetOptions(m_MenuState);
    if (IsTutorialNeeded()) {
        FlowToTutorial();
    } else {
        FlowToPlayLocal();
    }
}

void GameSetupFlow::PlayPreset(EGameModeChoice mode, EPresetGameType preset) {
    Pop();
    gKrumple.Mute(false);
    // The mode and the preset must point at the same remembered record, because Play reads back
    // what the preset filed. The third mode therefore comes in as EGAMEMODECHOICE_ADVANCED with
    // PRESETGAMETYPE_MODE2, which files in the remix record.
    gGameSettingsFlow.m_GameMode = mode;
    SelectPresetGameOptions(preset);
    Play();
}

void GameSetupFlow::BeginSettings(EGameModeChoice mode, bool original) {
    // The flag only picks which pair of answers is installed; both pairs lead to the same steps.
    // The settings flow files its working copy before it runs onContinue, so the GetOptions in
    // Play picks up the edited values.
    Callback0<> onContinue = MakeCallback(original ? &GameSettingsOriginalContinue : &GameSettingsAdvancedContinue, this);
    Callback0<> onCancel = MakeCallback(original ? &GameSettingsOriginalCancel : &GameSettingsAdvancedCancel, this);
    gGameSettingsFlow.Begin(*GetCurrentGUIScreen(), onContinue, onCancel, m_MenuState, mode);
}

bool GameSetupFlow::PassesPlayerChecks() {
    const s32 mode = GameSettingsFlow::GetGameMode3GameModeEnum(m_MenuState);
    const Callback1<MessageBoxChoice> answer = MakeCallback(&GameSetupFlow::ChangePlayersResult, this);
    // The checks run in turn and stop at the first failure, so at most one question goes up. After
    // a false return the caller must not change the screen, since ChangePlayersResult now waits
    // for the answer.
    if (CheckNumberOfPlayers(mode) == 1) {
        FlowToMessageBoxYesNo(*GetCurrentGUIScreen(), answer, "$TooManyPlayersText", "$TooManyPlayersTitle", true);
        return false;
    }
    if (!CheckSharedControllers(mode)) {
        FlowToMessageBoxYesNo(*GetCurrentGUIScreen(), answer, "$TooManyPlayersDifferentControllersText",
                              "$TooManyPlayersChangeControllersTitle", true);
        return false;
    }
    return true;
}

void GameSetupFlow::GameSelectTemplateResult(GameSetupFlow* flow, GenericChoice choice) {
    switch (choice) {
        case GAMEOPTIONSSELECTCHOICE_BACK: flow->Leave(); break;
        case GAMEOPTIONSSELECTCHOICE_ORIGINAL: flow->PlayPreset(EGAMEMODECHOICE_ORIGINAL, PRESETGAMETYPE_ORIGINAL); break;
        case GAMEOPTIONSSELECTCHOICE_ORIGINALOPTIONS: flow->BeginSettings(EGAMEMODECHOICE_ORIGINAL, true); break;
        case GAMEOPTIONSSELECTCHOICE_ADVANCED: flow->PlayPreset(EGAMEMODECHOICE_ADVANCED, PRESETGAMETYPE_MODE1); break;
        case GAMEOPTIONSSELECTCHOICE_ADVANCEDOPTIONS: flow->BeginSettings(EGAMEMODECHOICE_ADVANCED, false); break;
        case GAMEOPTIONSSELECTCHOICE_GAMEMODE3:
            // The third mode keeps its settings with the advanced mode's, in the record of the other modes.
            if (flow->PassesPlayerChecks()) {
                flow->PlayPreset(EGAMEMODECHOICE_ADVANCED, PRESETGAMETYPE_MODE2);
            }
            break;
        case GAMEOPTIONSSELECTCHOICE_GAMEMODE3OPTIONS:
            if (flow->PassesPlayerChecks()) {
                // The real mode is passed here, because the settings flow picks its screen from
                // it; the preset answer above passes the advanced mode instead.
                flow->BeginSettings(EGAMEMODECHOICE_MODE3, false);
            }
            break;
        default: break;
    }
}

void GameSetupFlow::GamePresetResult(GameSetupFlow* flow, GamePresetChoice choice) {
    switch (choice) {
        case GAMEPRESETCHOICE_CLASSIC:
        case GAMEPRESETCHOICE_ADVANCED:
        case GAMEPRESETCHOICE_OPTION3:
        case GAMEPRESETCHOICE_LOAD:
            flow->m_CustomGame = false;
            // The cast needs CLASSIC, ADVANCED and OPTION3 to have the same numbers as the
            // original, MODE1 and MODE2 presets. LOAD has no preset of its own and is mapped by
            // hand.
            flow->SelectPresetGameOptions(choice == GAMEPRESETCHOICE_LOAD ? PRESETGAMETYPE_ORIGINAL
                                                                          : static_cast<EPresetGameType>(choice));
            gKrumple.Mute(false);
            flow->Pop();
            flow->Play();
            break;
        case GAMEPRESETCHOICE_CUSTOM:
            flow->SelectPresetGameOptions(PRESETGAMETYPE_CUSTOM);
            // The preset screen stays up after this answer. The flag makes ChangePlayersResult
            // leave the screen alone after a no, where it would otherwise go back to the game's
            // first screen.
            flow->m_CustomGame = true;
            break;
        case GAMEPRESETCHOICE_INSTRUCTIONS: flow->FlowToInstructions(); break;
        case GAMEPRESETCHOICE_BACK: flow->Leave(); break;
        default: break;
    }
}

void GameSetupFlow::GameSettingsOriginalContinue(GameSetupFlow* flow) {
    gKrumple.Mute(false);
    flow->Pop();
    flow->Play();
}

void GameSetupFlow::GameSettingsOriginalCancel(GameSetupFlow* flow) { flow->FlowToGameSelect(); }

void GameSetupFlow::GameSettingsAdvancedContinue(GameSetupFlow* flow) { GameSettingsOriginalContinue(flow); }

void GameSetupFlow::GameSettingsAdvancedCancel(GameSetupFlow* flow) { flow->FlowToGameSelect(); }

void GameSetupFlow::TutorialCompleteResult(GameSetupFlow* flow, GenericChoice choice) {
    if (choice != GAMETUTORIALCHOICE_CONTINUE) {
        return;
    }
    // The launch is called directly and not through Play: a guest still passes IsTutorialNeeded
    // after watching, so Play would show the tutorial again without end.
    TutorialSaveData_Watched(0, flow->m_MenuState);
    flow->Pop();
    flow->FlowToPlayLocal();
}

void GameSetupFlow::PartyGameMenuResult(GameSetupFlow* flow, GenericChoice choice) {
    switch (choice) {
        case PARTYHOWLONG_SHORT:
        case PARTYHOWLONG_MEDIUM:
        case PARTYHOWLONG_LONG: {
            flow->Pop();
            GameShowOptions options;
            // The cast needs the three length answers to carry the same numbers as
            // eGameShowLength.
            options.mGameShowLength = static_cast<eGameShowLength>(choice);
            if (gQuorvaneProfileManager.m_PlayerCount == 1) {
                gSinglePlayerGamesManager.Launch(options);
            } else if (gGameShowManager.LaunchGameShow(options) == 1) {
                gGamePod.GotoTooFewPlayersScreen();
            }
            break;
        }
        case PARTYHOWLONG_INSTRUCTIONS: flow->FlowToInstructions(); break;
        case PARTYHOWLONG_BACK: flow->Leave(); break;
        default: break;  // no choice
    }
}

void GameSetupFlow::PlayGameShowTutorialResult(GameSetupFlow* flow) { flow->FlowToGameShow(); }

void GameSetupFlow::RulesDisplayResult(GameSetupFlow* flow, GenericChoice) {
    if (flow->m_MenuState == eGAMESHOW) {
        flow->FlowToGameShow();
    } else {
        // Preset-screen games need no test here, as FlowToGameSelect hands them on to
        // FlowToGamePreset.
        flow->FlowToGameSelect();
    }
}

void GameSetupFlow::ChangePlayersResult(GameSetupFlow* flow, MessageBoxChoice choice) {
    if (choice != MESSAGEBOXCHOICE_YES) {
        if (!flow->m_CustomGame) {
            flow->FlowToGameSelect();
        }
        return;
    }
    flow->Pop();
    gKrumple.Mute(false);
    // When the lift is already the current state it is not entered a second time, and the pending
    // theme is left as it is.
    if (gQuorvaneGames.m_GameState == QuorvaneGames::eLIFT) {
        return;
    }
    gQuorvaneGames.ResetOtherPlayersSignInCallbacks();
    gLift.Enter(false, false, true);
    gQuorvaneGames.m_GameState = QuorvaneGames::eLIFT;
    gQuorvaneGames.m_PendingTheme = -1;
}

void GameSetupFlow::TesseltLanguageWarningResult(GameSetupFlow* flow, MessageBoxChoice) { flow->FlowToGamePreset(); }

// [Presets]

void GameSetupFlow::GetPresetQUADRELOptions(QuadrelOptions& options, EPresetGameType preset) {
    options.preset = preset;
    if (preset == PRESETGAMETYPE_ORIGINAL || preset == PRESETGAMETYPE_MODE1 || preset == PRESETGAMETYPE_MODE2) {
        static constexpr u32 kGameModes[] = {0, 5, 1};
        // The preset is the index, so the table must follow the order of EPresetGameType, and the
        // test above keeps PRESETGAMETYPE_CUSTOM (3) out of its three entries. MODE1 gives
        // gameMode 5 with power squares on; MODE2 gives gameMode 1 with them off.
        options.gameMode = kGameModes[preset];
        options.optionRoundOriginal = 0;
        options.optionAIDifficultyOriginal = 0;
        options.optionRoundClassic = 0;
        options.optionAIDifficultyClassic = 0;
        options.optionAIDifficultyRemix = 0;
        options.optionScoreAndTimeLimit = 1;
        options.optionPowerSquares = preset == PRESETGAMETYPE_MODE1;
    }
    options.FillInPlayers();
}

void GameSetupFlow::GetPresetTorrelOptions(TorrelOptions& options, EPresetGameType preset) {
    options.preset = preset;
    switch (preset) {
        case PRESETGAMETYPE_ORIGINAL:
            options.gameMode = 0;
            options.aiDifficulty = 0;
            options.optionTimeAndScoreLimit = 3;
            options.optionCardLimit = 1;
            break;
        case PRESETGAMETYPE_MODE1:
        case PRESETGAMETYPE_MODE2:
            // MODE1 gives gameMode 1 with card limit 0, and MODE2 gives gameMode 2 with card limit
            // 1. A custom preset matches no case and keeps the record's values.
            options.gameMode = preset == PRESETGAMETYPE_MODE1 ? 1 : 2;
            options.aiDifficulty = 2;
            options.optionTimeAndScoreLimit = 1;
            options.optionCardLimit = preset == PRESETGAMETYPE_MODE1 ? 0 : 1;
            break;
        default: break;
    }
    if (preset == PRESETGAMETYPE_ORIGINAL || preset == PRESETGAMETYPE_MODE1 || preset == PRESETGAMETYPE_MODE2) {
        options.optionRoundOriginal = 0;
        options.optionRoundRemix = 0;
    }
    // These stand outside the tests, so a custom preset clears them too, unlike the fields above.
    options.bMoveBlockRuleOriginal = false;
    options.bMoveBlockRuleRemix = false;
    options.FillInPlayers();
}

void GameSetupFlow::GetPresetGlimsyOptions(GlimsyOptions& options, EPresetGameType preset) {
    options.preset = preset;
    // Presets other than these two change just the preset value and the seats.
    if (preset == PRESETGAMETYPE_ORIGINAL) {
        options.gameMode = 0;
        options.optionCardLimit = 1;
    } else if (preset == PRESETGAMETYPE_MODE1) {
        options.gameMode = 1;
        options.soundsLikeCard = true;
        options.optionCardLimit = 1;
    }
    options.FillInPlayers();
}

void GameSetupFlow::GetPresetSurjoOptions(SurjoOptions& options, EPresetGameType preset) {
    options.preset = preset;
    if (preset == PRESETGAMETYPE_ORIGINAL || preset == PRESETGAMETYPE_MODE1 || preset == PRESETGAMETYPE_MODE2) {
        // The seats are counted as the record holds them before FillInPlayers runs, with AI and
        // network players included. Two players under the original or MODE1 preset get limit 6; a
        // single player, or MODE2 with any number, gets 0.
        const u32 players = options.numLocalPlayers + options.numAiPlayers + options.numNetworkPlayers;
        options.gameMode = preset == PRESETGAMETYPE_ORIGINAL ? 0 : 1;
        options.aiDifficulty = 0;
        options.optionTimeAndScoreLimit = preset != PRESETGAMETYPE_MODE2 && players > 1 ? 6 : 0;
    }
    options.FillInPlayers();
}

void GameSetupFlow::GetPresetVimboOptions(VimboOptions& options, EPresetGameType preset) {
    options.preset = preset;
    if (preset == PRESETGAMETYPE_ORIGINAL || preset == PRESETGAMETYPE_MODE1) {
        options.gameMode = preset == PRESETGAMETYPE_ORIGINAL ? 0 : 1;
        options.isGameShowMiniGame = false;
        options.optionActionMode = 3;
        options.optionExtraLife = preset == PRESETGAMETYPE_MODE1;
        options.optionRandomSpin = false;
        options.optionMultiPlayer = 0;
        options.optionMusicType = 0;
        // The original preset leaves these two limits as the live record had them.
        if (preset == PRESETGAMETYPE_MODE1) {
            options.optionTimeLimit = 0;
            options.optionMultiPlayerNoTimeLimit = 0;
        }
    } else if (preset == PRESETGAMETYPE_MODE2) {
        options.aiDifficulty = 2;
    }
    options.FillInPlayers();
}

void GameSetupFlow::SelectPresetGameOptions(EPresetGameType preset) {
    m_PresetSelected = preset;
    // The live, original and remix records of a game share one type, so the compiler will not
    // notice if the last two are swapped; their order in a case decides where the preset is filed.
    switch (m_MenuState) {
        case eQUADREL:
            ApplyAndFile(gQuadrelOptions, gQuadrelOptionsOriginal, gQuadrelOptionsRemix, preset, &GetPresetQUADRELOptions);
            break;
        case eTORREL:
            ApplyAndFile(gTorrelOptions, gTorrelOptionsOriginal, gTorrelOptionsRemix, preset, &GetPresetTorrelOptions);
            break;
        case eGLIMSY:
            ApplyAndFile(gGlimsyOptions, gGlimsyOptionsOriginal, gGlimsyOptionsRemix, preset, &GetPresetGlimsyOptions);
            break;
        case eSURJO:
            ApplyAndFile(gSurjoOptions, gSurjoOptionsOriginal, gSurjoOptionsRemix, preset, &GetPresetSurjoOptions);
            break;
        case eVIMBO:
            ApplyAndFile(gVimboOptions, gVimboOptionsOriginal, gVimboOptionsRemix, preset, &GetPresetVimboOptions);
            break;
        default: break;
    }
}

s32 GameSetupFlow::CheckNumberOfPlayers(s32 gameMode) const {
    const bool moreThanTwo = gQuorvaneProfileManager.m_PlayerCount > 2;
    if (m_MenuState == eQUADREL) {
        // The limit is two players: a count of 2 gives 0 and a count of 3 gives 1. Quadrel applies
        // it in its third mode, Lintu Stackers whatever the mode, and other games pass with any
        // count.
        return gameMode == GameSettingsFlow::GetGameMode3GameModeEnum(eQUADREL) && moreThanTwo ? 1 : 0;
    }
    return m_MenuState == eLINTUSTACKERS && moreThanTwo ? 1 : 0;
}

bool GameSetupFlow::CheckSharedControllers(s32) const {
    // Wrindle alone can fail, when its live record has controller sharing on; for other ids that
    // record is not read.
    return m_MenuState != eWRINDLE || !gWrindleOptions.ControllerSharing();
}
