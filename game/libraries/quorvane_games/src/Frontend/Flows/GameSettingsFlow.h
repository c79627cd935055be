#pragma once
// The settings of one game while its settings screen is up. Each game has a working copy that the
// screen edits in place; GetOptions fills it from the remembered record (the original-rules record, or
// the remix record shared by every other mode) through the live record, and SetOptions files it back
// the same way. The back answer files nothing. Main thread only.
#include "Common/Callback.h"
#include "QuorvaneGame.h"
#include "QuorvaneGameOptions.h"
#include "platform/types.h"

class GUIScreen;

enum EGameModeChoice : s32 {
    EGAMEMODECHOICE_ORIGINAL = 0,
    EGAMEMODECHOICE_ADVANCED = 1,
    EGAMEMODECHOICE_MODE3 = 2,
    EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS = 3,
};

enum GameSetupChoice : s32 {
    GAMESETUPCHOICE_PLAY = 0,
    GAMESETUPCHOICE_BACK = 1,
};

// The settings screens, all on "GameSettings.fng".
enum class SettingsScreen : s32 {
    None,
    QUADRELSetup,
    QUADRELSetupAdvanced,
    QUADRELSetupClassic,
    TorrelSetup,
    TorrelSetupAdvanced1,
    TorrelSetupAdvanced2,
    GlimsySetup,
    GlimsySetupAdvanced,
    SurjoSetup,
    SurjoSetupAdvanced,
    VimboSetup1,
    VimboSetup2,
    VimboSetupAdvanced1,
    VimboSetupAdvanced2,
};

class GameSettingsFlow {
public:
    static constexpr const char* kPackage = "GameSettings.fng";

    // Stores the holder, answers, game and mode, then shows the settings screen.
    void Begin(GUIScreen& screen, const Callback0<>& onContinue, const Callback0<>& onCancel, QuorvaneGame game,
               EGameModeChoice mode);
    // Reads the game's settings into its working copy and puts the screen for the game and mode into
    // the holder, answering to SettingsResult; nothing is shown for a game or mode without a screen.
    void FlowToSettings();

    // Remembered record -> live record (filled in) -> working copy, with the derived score type.
    void GetOptions(u32 game);
    // Working copy -> live record (filled in) -> remembered record.
    void SetOptions(u32 game);

    // The gameMode value of each mode for a game; -1 where the game has no such mode.
    static s32 GetOriginalGameModeEnum(u32 game);
    static s32 GetAdvancedGameModeEnum(u32 game);
    static s32 GetGameMode3GameModeEnum(u32 game);
    // For the five hosted games: the working copy is in the original mode.
    bool IsOriginalGameMode(u32 game) const;

    // Sets the working copy's gameMode from m_GameMode (or reads the mode back from it) and answers the
    // screen for the game and that mode; None when the game or mode has none.
    SettingsScreen ResolveSettingsScreen();

    // The screens' answer: play files the working copy, then continues; back only cancels.
    static void SettingsResult(GameSettingsFlow* flow, GameSetupChoice choice);

    // The working copy of a game; null for ids without one.
    QuorvaneGameOptions* GetWorkingCopy(u32 game);

    GUIScreen* m_Screen = nullptr;
    Callback0<> m_ContinueCallback;
    Callback0<> m_CancelCallback;
    QuorvaneGame m_Game = eINVALID;
    EGameModeChoice m_GameMode = EGAMEMODECHOICE_ORIGINAL;
    WrindleOptions m_WrindleOptions;
    LintuOptions m_LintuOptions;
    PellmarkOptions m_PellmarkOptions;
    PellmarkSlidersOptions m_PellmarkSlidersOptions;
    DovettaOptions m_DovettaOptions;
    BroadsyOptions m_BroadsyOptions;
    TesseltOptions m_TesseltOptions;
    QuadrelOptions m_QuadrelOptions;
    LintuStackersOptions m_LintuStackersOptions;
    TorrelOptions m_TorrelOptions;
    GlimsyOptions m_GlimsyOptions;
    SurjoOptions m_SurjoOptions;
    VimboOptions m_VimboOptions;

private:
    bool UsesOriginalRecord(u32 game) const;
};

extern GameSettingsFlow gGameSettingsFlow;
