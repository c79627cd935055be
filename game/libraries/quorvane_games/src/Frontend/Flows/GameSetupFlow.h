#pragma once
// The screens between picking a game in the hub and the shell loading it: the game's mode-select
// screen (original rules, advanced rules or a third mode, or the settings of any of them), the
// settings screens, the player-count checks, the game's tutorial until it has been watched, the rules,
// and for the game show the party-length menu. The flow ends when the player backs out (the
// completion callback runs) or when a game is launched, its live option record filled from a preset or
// from the settings. The original-rules record and the record of every other mode are kept apart, so
// a preset of one never overwrites the other. Where the flow stands is the screen in the current
// holder and the callback installed on it. Main thread only.
#include "Common/Callback.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/MessageBoxes.h"
#include "Frontend/quorvane_screen_implementation/cFeGameSetupScreens.h"
#include "Frontend/Screens/cFePaused.h"
#include "QuorvaneGame.h"
#include "QuorvaneGameOptions.h"
#include "Frontend/Flows/GameSettingsFlow.h"
#include "StreamManager.h"
#include "platform/types.h"

enum EPresetGameType : s32 {
    PRESETGAMETYPE_ORIGINAL = 0,
    PRESETGAMETYPE_MODE1 = 1,
    PRESETGAMETYPE_MODE2 = 2,
    PRESETGAMETYPE_CUSTOM = 3,
    NUM_PRESETGAMETYPES = 4,
};

class GameSetupFlow {
public:
    static constexpr const char* kTesseltWarning = "Tesselt is available to play in US English only";

    // Keeps the game and the completion callback. The game show goes to the party-length menu, the
    // tile word game to its language warning, every other game mutes the mascot and shows its
    // mode-select screen.
    void Begin(QuorvaneGame game, const Callback0<>& done);

    // Screen steps: each replaces the screen of the current holder and installs its answer.
    void FlowToGameSelect();
    void FlowToGamePreset();
    void FlowToTutorial();
    void FlowToGameShow();
    void FlowToInstructions();
    void FlowToTesseltLanguageWarning();
    // The launch: the players are initialised, the pod's effects go off, the game counts as played,
    // and the game goes to the game-show manager or, with its global options, to the shell.
    void FlowToPlayLocal();

    // Screen answers.
    static void GameSelectTemplateResult(GameSetupFlow* flow, GenericChoice choice);
    static void GamePresetResult(GameSetupFlow* flow, GamePresetChoice choice);
    static void GameSettingsOriginalContinue(GameSetupFlow* flow);
    static void GameSettingsOriginalCancel(GameSetupFlow* flow);
    static void GameSettingsAdvancedContinue(GameSetupFlow* flow);
    static void GameSettingsAdvancedCancel(GameSetupFlow* flow);
    static void TutorialCompleteResult(GameSetupFlow* flow, GenericChoice choice);
    static void PartyGameMenuResult(GameSetupFlow* flow, GenericChoice choice);
    static void PlayGameShowTutorialResult(GameSetupFlow* flow);
    static void RulesDisplayResult(GameSetupFlow* flow, GenericChoice choice);
    static void ChangePlayersResult(GameSetupFlow* flow, MessageBoxChoice choice);
    static void TesseltLanguageWarningResult(GameSetupFlow* flow, MessageBoxChoice choice);

    // The tutorial stream is in. The flow moves on only while its loading screen is still the one
    // shown; a callback that comes after the player left it only sets the flag.
    static void OnTutorialStreamLoaded(void* context, const char* name, s32 index);

    // Writes one preset into a record: the preset value first, the preset's fields, then the seats
    // filled in from the signed-in players.
    static void GetPresetQUADRELOptions(QuadrelOptions& options, EPresetGameType preset);
    static void GetPresetTorrelOptions(TorrelOptions& options, EPresetGameType preset);
    static void GetPresetGlimsyOptions(GlimsyOptions& options, EPresetGameType preset);
    static void GetPresetSurjoOptions(SurjoOptions& options, EPresetGameType preset);
    static void GetPresetVimboOptions(VimboOptions& options, EPresetGameType preset);

    // Fills the live record of m_MenuState from the preset and files a copy: in the original-rules
    // record for the original preset, in the record of the other modes for any other. Ids other than
    // the five hosted games change only m_PresetSelected.
    void SelectPresetGameOptions(EPresetGameType preset);

    // 1 when more players are signed in than the game's mode takes, else 0.
    s32 CheckNumberOfPlayers(s32 gameMode) const;
    // False when the mode cannot be played with the controllers as they are.
    bool CheckSharedControllers(s32 gameMode) const;

    // The tutorial stream of a hosted game ("Quadrel/Tutorial" and so on); null for every other id.
    static const char* GetTutorialStreamName(QuorvaneGame game);
    // A hosted game shows its tutorial before the launch while the first profile is a guest or has
    // not watched it yet.
    bool IsTutorialNeeded() const;

    // The language warning shows once per run; tests start the run again.
    static bool ms_TesseltWarningShown;

    QuorvaneGame m_MenuState = eWRINDLE;
    EPresetGameType m_PresetSelected = PRESETGAMETYPE_ORIGINAL;
    bool m_CustomGame = false;
    Callback0<> m_Callback;
    bool m_bTutorialStreamLoadComplete = false;
    StreamManager::Callback m_TutorialLoadCallback{nullptr, nullptr};
    cFeGameTutorialLoading* m_TutorialLoadingScreen = nullptr;

private:
    // Destroys the current screen and leaves the holder empty.
    void Pop();
    // Backing out of the set-up: the holder emptied, the mascot heard again, the owner told.
    void Leave();
    // The common tail after a preset or a settings screen: options filed, then tutorial or launch.
    void Play();
    // The mode-select answers that lead to play through a preset.
    void PlayPreset(EGameModeChoice mode, EPresetGameType preset);
    void BeginSettings(EGameModeChoice mode, bool original);
    // The third mode's player checks; false, with a question on screen, when they fail.
    bool PassesPlayerChecks();
};

extern GameSetupFlow gGameSetupFlow;
