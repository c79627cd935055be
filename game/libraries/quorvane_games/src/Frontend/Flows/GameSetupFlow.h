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
#include "QuorvaneGame.h"
#include "QuorvaneGameOptions.h"
#include "StreamManager.h"
#include "platform/types.h"

class cFeGameTutorialLoading;

enum EPresetGameType : s32 {
    PRESETGAMETYPE_ORIGINAL = 0,
    PRESETGAMETYPE_MODE1 = 1,
    PRESETGAMETYPE_MODE2 = 2,
    PRESETGAMETYPE_CUSTOM = 3,
    NUM_PRESETGAMETYPES = 4,
};

class GameSetupFlow {
public:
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

    QuorvaneGame m_MenuState = eWRINDLE;
    EPresetGameType m_PresetSelected = PRESETGAMETYPE_ORIGINAL;
    bool m_CustomGame = false;
    Callback0<> m_Callback;
    bool m_bTutorialStreamLoadComplete = false;
    StreamManager::Callback m_TutorialLoadCallback{nullptr, nullptr};
    cFeGameTutorialLoading* m_TutorialLoadingScreen = nullptr;
};

extern GameSetupFlow gGameSetupFlow;
