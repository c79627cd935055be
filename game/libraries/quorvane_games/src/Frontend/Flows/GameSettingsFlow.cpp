/*
 * Loads a game's options into a working copy, shows the setup screen that fits the game, mode and
 * player count, and saves the copy when the player chooses to play. Hosted games keep separate
 * original and remix records beside the live one, while earlier-edition games have a single global
 * record. ForGameRecords is the one place that maps a game id to its records, and loading, saving
 * and lookups go through it. Begin must come first, because it stores the screen, callbacks, game
 * and mode that the later steps read.
 */
#include "Frontend/Flows/GameSettingsFlow.h"

#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/cFeGameSetup.h"

GameSettingsFlow gGameSettingsFlow;

namespace {

// The records of one hosted game.
template <typename T>
struct HostedRecords {
    // These are references, so an operation given a const HostedRecords still writes to the
    // globals and to the flow's working copy.
    T& live;
    T& original;
    T& remix;
    T& working;
};

template <typename T>
void GetHosted(const HostedRecords<T>& records, bool original) {
    // The saved record replaces the live one, seats are filled in there, and only then is the
    // working copy taken, so it starts with the filled-in players.
    records.live = original ? records.original : records.remix;
    records.live.FillInPlayers();
    records.working = records.live;
}

template <typename T>
void GetSingle(T& global, T& working) {
    global.FillInPlayers();
    working = global;
}

template <typename T>
void SetSingle(T& global, const T& working) {
    // The reverse of GetSingle. Players are filled in on the global after the copy; the working
    // copy is not refreshed.
    global = working;
    global.FillInPlayers();
}

// Each id listed here needs a hosted case in ForGameRecords, since callers use the record without
// a null check once this answers true.
bool IsHostedGame(u32 game) {
    return game == eQUADREL || game == eTORREL || game == eGLIMSY || game == eSURJO || game == eVIMBO;
}

// Runs op on the hosted game's records (as HostedRecords<T>) or on an earlier-edition id's global and
// working copy (as T&, T&); ids without a record run nothing.
template <typename Hosted, typename Single>
void ForGameRecords(GameSettingsFlow& flow, u32 game, Hosted hosted, Single single) {
    // Every case instantiates the operations with its own option type, so both must be generic and
    // compile for all the types, even where a branch concerns one game.
    switch (game) {
        case eQUADREL:
            hosted(HostedRecords<QuadrelOptions>{gQuadrelOptions, gQuadrelOptionsOriginal, gQuadrelOptionsRemix,
                                                 flow.m_QuadrelOptions});
            break;
        case eTORREL:
            hosted(HostedRecords<TorrelOptions>{gTorrelOptions, gTorrelOptionsOriginal, gTorrelOptionsRemix,
                                                flow.m_TorrelOptions});
            break;
        case eGLIMSY:
            hosted(HostedRecords<GlimsyOptions>{gGlimsyOptions, gGlimsyOptionsOriginal, gGlimsyOptionsRemix,
                                                flow.m_GlimsyOptions});
            break;
        case eSURJO:
            hosted(HostedRecords<SurjoOptions>{gSurjoOptions, gSurjoOptionsOriginal, gSurjoOptionsRemix,
                                               flow.m_SurjoOptions});
            break;
        case eVIMBO:
            hosted(HostedRecords<VimboOptions>{gVimboOptions, gVimboOptionsOriginal, gVimboOptionsRemix,
                                               flow.m_VimboOptions});
            break;
        case eWRINDLE:
            single(gWrindleOptions, flow.m_WrindleOptions);
            break;
        // Both ids share one record, so settings saved under one are also the other's.
        case eDOVETTA:
        case eDOVETTASPEED:
            single(gDovettaOptions, flow.m_DovettaOptions);
            break;
        case eLINTU:
            single(gLintuOptions, flow.m_LintuOptions);
            break;
        case eLINTUSTACKERS:
            single(gLintuStackersOptions, flow.m_LintuStackersOptions);
            break;
        case ePELLMARK:
            single(gPellmarkOptions, flow.m_PellmarkOptions);
            break;
        case ePELLMARKSLIDERS:
            single(gPellmarkSlidersOptions, flow.m_PellmarkSlidersOptions);
            break;
        case eTESSELT:
            single(gTesseltOptions, flow.m_TesseltOptions);
            break;
        case eBROADSY:
            single(gBroadsyOptions, flow.m_BroadsyOptions);
            break;
        default:
            break;
    }
}

// Picks how a result is ranked. A game show round ranks by highest score, whatever the number of
// players.
EScoreType TorrelScoreType(const TorrelOptions& options) {
    if (options.gameShowMiniGameID != 0) {
        return EScoreType_Highest;
    }
    // AI and network players count too. One player in mode 0 with a limit of 4 plays for the
    // lowest time, with a limit of 3 for the highest score; one local player and one AI play for
    // the win.
    if (options.numLocalPlayers + options.numAiPlayers + options.numNetworkPlayers == 1) {
        return options.gameMode == 0 && options.optionTimeAndScoreLimit > 3 ? EScoreType_LowestTime
                                                                            : EScoreType_Highest;
    }
    return EScoreType_Winner;
}

}  // namespace

// Null for an id without a record. Otherwise the pointer refers to a member of this flow, so it
// remains usable after the temporary record set is gone, and later loads change what it points to.
QuorvaneGameOptions* GameSettingsFlow::GetWorkingCopy(u32 game) {
    QuorvaneGameOptions* found = nullptr;
    ForGameRecords(
        *this, game, [&](const auto& records) { found = &records.working; },
        [&](auto&, auto& working) { found = &working; });
    return found;
}

// Minus one stands for a mode the game does not have.
s32 GameSettingsFlow::GetOriginalGameModeEnum(u32 game) { return IsHostedGame(game) ? 0 : -1; }

s32 GameSettingsFlow::GetAdvancedGameModeEnum(u32 game) {
    if (!IsHostedGame(game)) {
        return -1;
    }
    // The same number means different modes: 1 is the advanced mode for the other hosted games,
    // but the third mode for eQUADREL.
    return game == eQUADREL ? 5 : 1;
}

s32 GameSettingsFlow::GetGameMode3GameModeEnum(u32 game) { return game == eQUADREL ? 1 : -1; }

bool GameSettingsFlow::IsOriginalGameMode(u32 game) const {
    if (!IsHostedGame(game)) {
        return false;
    }
    // The const_cast is needed because GetWorkingCopy hands out a writable pointer; the copy is
    // only read here.
    const QuorvaneGameOptions* working = const_cast<GameSettingsFlow*>(this)->GetWorkingCopy(game);
    return static_cast<s32>(working->gameMode) == GetOriginalGameModeEnum(game);
}

bool GameSettingsFlow::UsesOriginalRecord(u32 game) const {
    switch (m_GameMode) {
        case EGAMEMODECHOICE_ORIGINAL:
            return true;
        case EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS:
            // Judged by the mode in the working copy at the time of the call, so the answer can
            // change once that copy is reloaded or edited.
            return IsOriginalGameMode(game);
        case EGAMEMODECHOICE_ADVANCED:
        case EGAMEMODECHOICE_MODE3:
            break;
    }
    return false;
}

void GameSettingsFlow::GetOptions(u32 game) {
    // Decided before the load, because loading overwrites the working copy that the
    // current-settings choice reads its mode from.
    const bool original = UsesOriginalRecord(game);
    ForGameRecords(
        *this, game, [&](const auto& records) { GetHosted(records, original); },
        [](auto& global, auto& working) { GetSingle(global, working); });
    if (game == eQUADREL) {
        // Modes 0 and 1 are ranked by winner, higher ones such as the advanced mode 5 by highest
        // score. The score type goes into the working copy and reaches the live record when
        // SetOptions saves.
        m_QuadrelOptions.scoreType = m_QuadrelOptions.gameMode <= 1 ? EScoreType_Winner : EScoreType_Highest;
    } else if (game == eTORREL) {
        m_TorrelOptions.scoreType = TorrelScoreType(m_TorrelOptions);
    }
}

void GameSettingsFlow::SetOptions(u32 game) {
    // Chosen once, before the live mode may be changed below, so that change does not redirect the
    // save to the other record.
    const bool original = UsesOriginalRecord(game);
    ForGameRecords(
        *this, game,
        [&](const auto& records) {
            // Live is finished first and then copied to the saved record, which therefore receives
            // the filled-in seats and any corrected mode.
            records.live = records.working;
            records.live.FillInPlayers();
            // For example, mode 1 with 3 local players is saved as mode 0, while the working copy
            // keeps mode 1.
            if (game == eQUADREL && records.live.gameMode == 1 && records.working.numLocalPlayers > 2) {
                // The two-seat mode cannot hold more than two players; the seats follow the new mode.
                records.live.gameMode = 0;
                records.live.FillInPlayers();
            }
            (original ? records.original : records.remix) = records.live;
        },
        [](auto& global, auto& working) { SetSingle(global, working); });
}

// Not a pure lookup: it also writes the chosen mode into the working copy, which SetOptions later
// saves. The options must already be loaded.
SettingsScreen GameSettingsFlow::ResolveSettingsScreen() {
    QuorvaneGameOptions* working = GetWorkingCopy(m_Game);
    // Earlier-edition games do have a working copy, but no settings screen here.
    if (working == nullptr || !IsHostedGame(m_Game)) {
        return SettingsScreen::None;
    }
    const u32 game = m_Game;
    EGameModeChoice mode = m_GameMode;
    switch (mode) {
        case EGAMEMODECHOICE_ORIGINAL:
            working->gameMode = static_cast<u32>(GetOriginalGameModeEnum(game));
            break;
        case EGAMEMODECHOICE_ADVANCED:
            working->gameMode = static_cast<u32>(GetAdvancedGameModeEnum(game));
            break;
        case EGAMEMODECHOICE_MODE3:
            // The other hosted games keep their mode untouched and end up with None in the switch
            // further down.
            if (game == eQUADREL) {
                working->gameMode = 1;
            }
            break;
        case EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS:
            // Turns the current settings into a concrete mode, so the screen switch need not
            // handle this choice. Mode 1 gives advanced for eTORREL and the third mode for
            // eQUADREL; a mode 2 matches nothing and gives None.
            if (static_cast<s32>(working->gameMode) == GetAdvancedGameModeEnum(game)) {
                mode = EGAMEMODECHOICE_ADVANCED;
            } else if (static_cast<s32>(working->gameMode) == GetOriginalGameModeEnum(game)) {
                mode = EGAMEMODECHOICE_ORIGINAL;
            } else if (game == eQUADREL && working->gameMode == 1) {
                mode = EGAMEMODECHOICE_MODE3;
            } else {
                return SettingsScreen::None;
            }
            break;
    }
    const QuorvaneGameOptions* live = nullptr;
    // Sets live for every hosted id, and the check at the top has let no other id through; hence
    // the use without a null test.
    ForGameRecords(
        *this, game, [&](const auto& records) { live = &records.live; }, [](auto&, auto&) {});
    // AI players are left out: one local player against three AI players counts as one human and
    // gets the single variant.
    const u32 humans = live->numLocalPlayers + live->numNetworkPlayers;
    const bool singleScreen = humans < 2;
    // Here players who share a controller also get the first variant, even when there are two or
    // more of them.
    const bool vimboSingle = live->ControllerSharing() || humans < 2;
    switch (game) {
        case eQUADREL:
            // The last branch can only be the third mode, as the current-settings choice was
            // resolved or rejected above.
            return mode == EGAMEMODECHOICE_ORIGINAL   ? SettingsScreen::QUADRELSetup
                   : mode == EGAMEMODECHOICE_ADVANCED ? SettingsScreen::QUADRELSetupAdvanced
                                                      : SettingsScreen::QUADRELSetupClassic;
        case eTORREL:
            if (mode == EGAMEMODECHOICE_ORIGINAL) {
                return SettingsScreen::TorrelSetup;
            }
            if (mode == EGAMEMODECHOICE_ADVANCED) {
                return singleScreen ? SettingsScreen::TorrelSetupAdvanced1 : SettingsScreen::TorrelSetupAdvanced2;
            }
            return SettingsScreen::None;
        case eGLIMSY:
            return mode == EGAMEMODECHOICE_ORIGINAL   ? SettingsScreen::GlimsySetup
                   : mode == EGAMEMODECHOICE_ADVANCED ? SettingsScreen::GlimsySetupAdvanced
                                                      : SettingsScreen::None;
        case eSURJO:
            return mode == EGAMEMODECHOICE_ORIGINAL   ? SettingsScreen::SurjoSetup
                   : mode == EGAMEMODECHOICE_ADVANCED ? SettingsScreen::SurjoSetupAdvanced
                                                      : SettingsScreen::None;
        case eVIMBO:
            if (mode == EGAMEMODECHOICE_ORIGINAL) {
                return vimboSingle ? SettingsScreen::VimboSetup1 : SettingsScreen::VimboSetup2;
            }
            if (mode == EGAMEMODECHOICE_ADVANCED) {
                return vimboSingle ? SettingsScreen::VimboSetupAdvanced1 : SettingsScreen::VimboSetupAdvanced2;
            }
            return SettingsScreen::None;
        default:
            return SettingsScreen::None;
    }
}

namespace {

template <typename Screen>
void ShowSettingsScreen(GameSettingsFlow& flow) {
    // The screen type selects what is shown, while the package name is the same for all of them.
    // The flow's m_Screen must be set; FlowToSettings checks it before coming here.
    if (Screen* screen = flow.m_Screen->SetPackage(PackageIdentifier<Screen>(GameSettingsFlow::kPackage))) {
        screen->SetCallback(MakeCallback(&GameSettingsFlow::SettingsResult, &flow));
    }
}

}  // namespace

void GameSettingsFlow::Begin(GUIScreen& screen, const Callback0<>& onContinue, const Callback0<>& onCancel,
                             QuorvaneGame game, EGameModeChoice mode) {
    // Kept as a pointer, so the screen must outlive the flow's use of it. All five fields are set
    // before FlowToSettings, which reads them.
    m_Screen = &screen;
    m_ContinueCallback = onContinue;
    m_CancelCallback = onCancel;
    m_Game = game;
    m_GameMode = mode;
    FlowToSettings();
}

void GameSettingsFlow::FlowToSettings() {
    // Loading comes first because resolving writes the chosen mode into the working copy; the
    // other way round, the load would overwrite it.
    GetOptions(m_Game);
    const SettingsScreen screen = ResolveSettingsScreen();
    // Tested after the two steps above, so the records and the working copy are prepared even when
    // there is no screen to show.
    if (m_Screen == nullptr) {
        return;
    }
    switch (screen) {
        // Nothing is shown, and neither the continue nor the cancel callback is called.
        case SettingsScreen::None: break;
        case SettingsScreen::QUADRELSetup: ShowSettingsScreen<cFeQUADRELSetup>(*this); break;
        case SettingsScreen::QUADRELSetupAdvanced: ShowSettingsScreen<cFeQUADRELSetupAdvanced>(*this); break;
        case SettingsScreen::QUADRELSetupClassic: ShowSettingsScreen<cFeQUADRELSetupClassic>(*this); break;
        case SettingsScreen::TorrelSetup: ShowSettingsScreen<cFeTorrelSetup>(*this); break;
        case SettingsScreen::TorrelSetupAdvanced1: ShowSettingsScreen<cFeTorrelSetupAdvanced1>(*this); break;
        case SettingsScreen::TorrelSetupAdvanced2: ShowSettingsScreen<cFeTorrelSetupAdvanced2>(*this); break;
        case SettingsScreen::GlimsySetup: ShowSettingsScreen<cFeGlimsySetup>(*this); break;
        case SettingsScreen::GlimsySetupAdvanced: ShowSettingsScreen<cFeGlimsySetupAdvanced>(*this); break;
        case SettingsScreen::SurjoSetup: ShowSettingsScreen<cFeSurjoSetup>(*this); break;
        case SettingsScreen::SurjoSetupAdvanced: ShowSettingsScreen<cFeSurjoSetupAdvanced>(*this); break;
        case SettingsScreen::VimboSetup1: ShowSettingsScreen<cFeVimboSetup1>(*this); break;
        case SettingsScreen::VimboSetup2: ShowSettingsScreen<cFeVimboSetup2>(*this); break;
        case SettingsScreen::VimboSetupAdvanced1: ShowSettingsScreen<cFeVimboSetupAdvanced1>(*this); break;
        case SettingsScreen::VimboSetupAdvanced2: ShowSettingsScreen<cFeVimboSetupAdvanced2>(*this); break;
    }
}

void GameSettingsFlow::SettingsResult(GameSettingsFlow* flow, GameSetupChoice choice) {
    if (choice == GAMESETUPCHOICE_PLAY) {
        // Saved before the continuation runs, so whatever it starts finds the new settings in the
        // live record.
        flow->SetOptions(flow->m_Game);
        flow->m_ContinueCallback();
    } else if (choice == GAMESETUPCHOICE_BACK) {
        // The edits are not saved, though the live record keeps what GetOptions loaded into it.
        // Any choice other than play or back is ignored.
        flow->m_CancelCallback();
    }
}
