/*
 * Sets up, steps and tears down the board game's components for the shell's states. Init prepares
 * options, players and components, and PostLoadInit registers them and starts the intro. The intro
 * state waits for both the board's entry and the intro flow, the gameplay state runs
 * GamePlayUpdate until the inner game returns false, and the outro quits that inner game. Options
 * are held twice, in m_InitialOptions and m_Options, and player setup reads one or the other
 * depending on the caller. The active slot decides whose input, pointer and help prompt are in
 * use, and the HUD pointer may be null at any time.
 */
#include "Games/Quadrel/Quadrel.h"

#include <algorithm>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/SettingsManager.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/Flows/GameIntroFlow.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/GameReport.h"
#include "Games/GameTime.h"
#include "Krumple/KRP.h"
#include "Wii/Pointer.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/toolkits/time/Clocks.h"
#include "input/InputManager.h"

s32 Quadrel::m_cliGameShowType = 0;
QuadrelLayoutAssetHandler* Quadrel::m_pLayoutAssetHandler = nullptr;

namespace {

QuorvaneAudio::Samples gQuadrelSamples[] = {
    {"quadrel", "cursor_slide"},       {"quadrel", "cursor_side_switch"}, {"quadrel", "line_win"},
    {"quadrel", "line_miss"},          {"quadrel", "combo"},              {"quadrel", "chip_rotate"},
    {"quadrel", "chip_stop1"},         {"quadrel", "chip_stop2"},         {"quadrel", "chip_stop3"},
    {"quadrel", "chip_stop4"},         {"quadrel", "chip_endgame_long"},  {"quadrel", "chip_endgame_short"},
    {"quadrel", "shoot_hitchip"},      {"quadrel", "shoot_hitown"},       {"quadrel", "shoot_nohit"},
    {"quadrel", "player_placement"},   {"quadrel", "score_flyoff"},       {"quadrel", "score_tick_up"},
    {"quadrel", "point_word_arrive"},  {"quadrel", "combo_popup"},        {"quadrel", "krp_throwchip"},
    {"quadrel", "krp_chipthrow_loop"}, {"quadrel", "bonus"},              {"quadrel", "explode"},
    {"quadrel", "fireworks"},          {"quadrel", "hover_enter"},        {"quadrel", "hover_exit"},
    {"quadrel", "hover_loop"},         {"quadrel", "scoreadd_enter"},     {"quadrel", "scoreadd_exit"},
    {"quadrel", "teleport_enter"},     {"quadrel", "teleport_exit"},      {"quadrel", "teleport_loop"},
    {"quadrel", "board_drop"},         {"quadrel", "combo_1"},            {"quadrel", "combo_2"},
    {"quadrel", "combo_3"},            {"quadrel", "full_drop"},          {"quadrel", "half_drop"},
    {"quadrel", "short_drop"},         {"quadrel", "first_impact"},       {"quadrel", "second_impact"},
    {"quadrel", "blocker_drop"},       {nullptr, nullptr},
};
// The count is 43 sounds plus the closing null pair; a change to the table must change this number
// or the build stops.
static_assert(sizeof gQuadrelSamples / sizeof gQuadrelSamples[0] == 44);

// The help input: the shell's logical input 12.
constexpr u32 kHelpMapping = 12;

cTime GameClock() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

// Compares addresses along the manager's list and never reads through the pointer asked about, so
// it can be called for a handler whose object is already gone.
bool IsRegistered(const cRillAssetHandler* handler) {
    for (const cRillAssetHandler* h = gRillAssetManager.mpHandlers; h != nullptr; h = h->mpNext) {
        if (h == handler) {
            return true;
        }
    }
    return false;
}

}  // namespace

Quadrel::Quadrel() { m_RewardsManager.Reset(); }

QuorvaneAudio::Samples* Quadrel::GetAudioSamples() { return gQuadrelSamples; }

void Quadrel::InitAssetManager() {
    // A registry emptied since (its heaps rebuilt) took the old handler with it.
    if (m_pLayoutAssetHandler != nullptr && !IsRegistered(m_pLayoutAssetHandler)) {
        m_pLayoutAssetHandler = nullptr;
    }
    // The pointer is static, so a later game reuses the registered handler. If the allocation
    // gives null, nothing is registered and the next Init tries again.
    if (m_pLayoutAssetHandler == nullptr) {
        m_pLayoutAssetHandler = new ("QuadrelLayoutAssetHandler") QuadrelLayoutAssetHandler();
        if (m_pLayoutAssetHandler != nullptr) {
            gRillAssetManager.AssetHandlerAdd(m_pLayoutAssetHandler, "QuadrelLayout");
        }
    }
}

void Quadrel::SetGameOptions(const QuorvaneGameOptions* options) {
    if (options == nullptr) {
        return;
    }
    // A full record is copied whole. A plain shell record has only the common part, so the game's
    // own fields are first put back to defaults, which keeps settings of an earlier game from
    // leaking in; then just the base part is overwritten. Null leaves the present options as they
    // are.
    if (const auto* own = dynamic_cast<const QuadrelOptions*>(options)) {
        m_Options = *own;
    } else {
        m_Options = QuadrelOptions();
        static_cast<QuorvaneGameOptions&>(m_Options) = *options;
    }
}

// The seat counts choose between person and computer, not the type: with one local and one network
// player, slots 0 and 1 are set up as local players and slots 2 and 3 as computers. The type only
// picks the controller, so type 6 gives controller 2, and a type below the local range falls back
// to controller 0.
void Quadrel::InitPlayer(u32 slot, const QuorvaneGameOptions& options) {
    const u32 type = options.playerTypes[slot];
    if (slot < options.numLocalPlayers + options.numNetworkPlayers) {
        const s32 controller = type >= QuorvaneGameOptions::kLocalPlayerType ? static_cast<s32>(type - 4) : 0;
        m_Players[slot].Init(e_LOCAL_PLAYER, controller);
    } else {
        m_Players[slot].Init(e_AI_PLAYER, 0);
    }
}

// Reads m_InitialOptions, so changes made since to m_Options have no effect on the restored
// players.
void Quadrel::RestorePlayers() {
    for (u32 i = 0; i < kPlayers; ++i) {
        InitPlayer(i, m_InitialOptions);
        m_Players[i].m_Colour = static_cast<EChipColour>(i);
    }
}

// NumPlayers depends on m_Options.gameMode, so the options must be set before this runs, whichever
// record is passed in. Game-show records are left untouched.
void Quadrel::FillComputerSeats(QuorvaneGameOptions& options) const {
    if (options.isGameShowMiniGame || options.gameShowMiniGameID != 0) {
        return;
    }
    const u32 humans = options.numLocalPlayers + options.numNetworkPlayers;
    // A record that already accounts for all its seats is kept. Otherwise the computer count is
    // worked out afresh: with four seats, one person and one computer make 2, so numAiPlayers
    // becomes 3 and the types of seats 1 to 3 are overwritten.
    if (humans >= NumPlayers() || humans + options.numAiPlayers >= NumPlayers()) {
        return;
    }
    options.numAiPlayers = NumPlayers() - humans;
    // Difficulty 1 gives type 2, difficulty 2 gives type 3, and any other value gives type 1.
    const u32 computerType = options.aiDifficulty == 1 ? 2u : options.aiDifficulty == 2 ? 3u : 1u;
    for (u32 seat = humans; seat < NumPlayers(); ++seat) {
        options.playerTypes[seat] = computerType;
    }
}

void Quadrel::Init(const QuorvaneGameOptions& options) {
    InitAssetManager();
    QuorvaneGameBase::Init(options);
    SetGameOptions(&options);
    // Both records are filled because player setup reads m_InitialOptions below and in
    // RestorePlayers, but m_Options in Reset.
    FillComputerSeats(m_InitialOptions);
    FillComputerSeats(m_Options);
    for (u32 i = 0; i < kPlayers; ++i) {
        InitPlayer(i, m_InitialOptions);
        m_Players[i].m_Colour = static_cast<EChipColour>(i);
        m_Players[i].m_ScoreManager.ResetAll();
    }
    m_PointerOn = false;
    // The pointer is static and outlives a single game object, so each new game starts it at null.
    m_HudScreen = nullptr;
    m_HudLastUpdateTime = cTime(0);
    m_TimerStopped = true;
    m_AI.Reset();
    m_Rack.Init();
    m_GridSelector.Init();
    m_CameraManager.Init();
    m_Advanced.Init();
    m_Game.Init();
    m_Editor.Init();
    m_HintsManager.Reset();
    m_RewardsManager.Reset();
    m_ChipManager.Init();
    m_LayoutManager.Init();
    m_ActivePlayer = 0;
    m_ShowingHintsPrompt = false;
    m_OkToShowHintsPrompt = false;
    m_bInitialized = true;
}

void Quadrel::Reset() {
    // Covers just the slots in play, from m_Options: in mode 1 slots 2 and 3 are not touched.
    for (u32 i = 0; i < NumPlayers(); ++i) {
        InitPlayer(i, m_Options);
    }
    m_ActivePlayer = 0;
    m_TimerStopped = true;
    m_PointerOn = false;
    m_StartingPlayer = 0;
    m_InactivePlayer = 1;
    m_ShowingHintsPrompt = false;
    m_OkToShowHintsPrompt = false;
}

void Quadrel::RegisterAll() {
    QuadrelChip::RegisterStatic();
    for (QuadrelPlayer& player : m_Players) {
        player.Register();
    }
    m_CameraManager.Register();
    m_Rack.Register();
    m_GridSelector.Register();
    m_Advanced.Register();
}

void Quadrel::PostLoadInit() {
    RegisterAll();
    SetGravity(cVector(0.0f, -98.0f, 0.0f, 0.0f));
    m_CameraManager.PostLoadInit();
    m_AnimationTimer.CountDownSeconds(0.0f);
    m_StartingPlayer = 0;
    m_InactivePlayer = 1;
    m_Game.Register();
    Games::SetStateHash(&Quadrel::StateHash, this);
    SetStateToIntro();
    m_HintsManager.SetChangeCallback(MakeCallback(&Quadrel::HintChanged, this));
}

// Components go down largely in the opposite order to RegisterAll: shooting mode, selector, rack
// and cameras, then the chips' static part, which was registered first.
void Quadrel::DeInit() {
    m_Editor.DeInit();
    // Before the HUD goes: the game's end cancels a hint still showing on the HUD's display.
    m_Game.DeInit();
    // m_HudScreen points at the package this holder is about to drop, so it is set to null
    // straight after; the HUD methods test it and then do nothing.
    m_HudHolder.Clear();
    m_HudScreen = nullptr;
    m_ChipManager.DeInit();
    for (QuadrelPlayer& player : m_Players) {
        player.DeInit();
    }
    m_Advanced.DeInit();
    m_GridSelector.DeInit();
    m_Rack.DeInit();
    m_CameraManager.DeInit();
    QuadrelChip::DeInitStatic();
    QuorvaneGameBase::DeInit();
    m_LayoutManager.DeInit();
    // An empty callback replaces the one PostLoadInit installed, which holds a pointer to this
    // game.
    m_HintsManager.SetChangeCallback(Callback1<const HintMessage*>());
    m_bInitialized = false;
}

void Quadrel::CreateHud() {
    // The holder keeps the package and m_HudScreen is a second pointer to it, so the two must be
    // cleared together.
    m_HudScreen = m_HudHolder.SetPackage(PackageIdentifier<cFeQuadrelHud_Base>(cFeQuadrelHud_Base::kPackageName), 0, false);
    if (m_HudScreen != nullptr) {
        HintsEnabled(this);
    }
}

void Quadrel::HintsEnabled(Quadrel* game) {
    if (m_HudScreen != nullptr && !gSettingsManager.HintsEnabled()) {
        game->SetHelpPrompt(false);
    }
}

s32 Quadrel::GetMaxLocalPlayers() {
    // A count of 0 is raised to 1, so one local player can always be chosen.
    const s32 connected = std::max<s32>(InputManager::PlayerCount(), 1);
    return std::min(connected, GetMaxPlayers());
}

QuorvanePlayer* Quadrel::GetPlayer(s32 seat) {
    return seat >= 0 && seat < static_cast<s32>(kPlayers) ? &m_Players[seat] : nullptr;
}

s32 Quadrel::GetScore(s32 seat) {
    return seat >= 0 && seat < static_cast<s32>(kPlayers) ? static_cast<s32>(m_Players[seat].GetScore()) : 0;
}

void Quadrel::StartGameplay() {
    m_CameraManager.StartGamePlay();
    m_Game.StartGamePlay();
}

void Quadrel::UpdateHud(const cTime& time) {
    if (m_HudScreen != nullptr) {
        m_HudScreen->Update();
    }
    m_HudLastUpdateTime = time;
}

void Quadrel::SetHelpPrompt(bool help) const {
    if (m_HudScreen != nullptr) {
        m_HudScreen->m_HelpPrompt.SetParams(help ? BUTTONPROMPTPARAMS_HELP : BUTTONPROMPTPARAMS_DEFAULT);
    }
}

void Quadrel::UpdateHelpPrompt(const sQuorvaneGameInput& input) {
    const bool local = !IsActiveComputer();
    // The prompt changes only when its condition does, not once a frame. It needs a person's turn
    // and no hint on display, which HintChanged records. As the branches exclude each other, a
    // help press is first read on the frame after the prompt appears, and not at all in a
    // game-show round with an ID.
    if (!m_ShowingHintsPrompt && m_OkToShowHintsPrompt && local) {
        m_ShowingHintsPrompt = true;
        SetHelpPrompt(true);
    } else if (m_ShowingHintsPrompt && (!m_OkToShowHintsPrompt || !local)) {
        m_ShowingHintsPrompt = false;
        SetHelpPrompt(false);
    } else if (m_ShowingHintsPrompt && m_Options.gameShowMiniGameID == 0 &&
               input.aButtons[aInputMappings[kHelpMapping]].Pressed()) {
        m_HintsManager.HelpPressed();
    }
}

bool Quadrel::GamePlayUpdate(const cTime& time) {
    UpdateHud(time);
    for (u32 i = 0; i < NumPlayers(); ++i) {
        m_Players[i].SimUpdate(time);
    }
    // The reference is taken once, so the camera, selector and editor all get the same player's
    // input this frame.
    const sQuorvaneGameInput& input = m_Players[ActivePlayerSlot()].GetInput();
    UpdateHelpPrompt(input);
    m_CameraManager.Update(input);
    m_Rack.SimUpdate(time);
    m_GridSelector.SimUpdate(time);
    m_GridSelector.UpdateInput(input);
    m_Editor.UpdateInput(input);
    m_Editor.SimUpdate(time);
    m_ChipManager.SimUpdate(time);
    m_Advanced.SimUpdate(time);
    m_HintsManager.Update(Games::TicksToMs(time));
    // The switch is a static flag set from elsewhere. SetActive is called only when it differs
    // from the editor's state, and after the editor's own update, so a change takes effect there
    // on the next frame.
    if (m_bEditorEnabled != m_Editor.m_Active) {
        m_Editor.SetActive(m_bEditorEnabled);
    }
    // The state machine runs last and so sees components already stepped to this frame's time. Its
    // false return is what ends play.
    return m_Game.SimUpdate(time);
}

// Only slots in play are searched: in mode 1 colours 2 and 3 find nothing and give 0, which a
// caller cannot tell from a match on slot 0.
u32 Quadrel::GetPlayerIdFromColour(u32 colour) const {
    for (u32 i = 0; i < NumPlayers(); ++i) {
        if (static_cast<u32>(m_Players[i].m_Colour) == colour) {
            return i;
        }
    }
    return 0;
}

void Quadrel::AllPointersOff() {
    for (Wii::Pointer::Data& pointer : Wii::gPointer.mData) {
        pointer.active = false;
        pointer.brisaEffectActive = false;
    }
}

void Quadrel::SetActivePlayer(u32 playerId) {
    // Must be stored first, because ActiveController, ShowPointer and ActivePlayerSlot below all
    // read it.
    m_ActivePlayer = static_cast<s32>(playerId);
    const s32 controller = ActiveController();
    // The index goes into per-controller pointer data, so a controller outside the range skips the
    // pointer calls.
    const bool validController = controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers);
    if (GetGameMode() == 2 && validController) {
        if (ShowPointer()) {
            Wii::gPointer.SetActivePointer(static_cast<u32>(controller));
        }
        // The colour is set even while the pointer is hidden, so it is already right when the
        // pointer comes on.
        Wii::gPointer.SetCursorColour(static_cast<u32>(controller), GetPlayerColour(ActivePlayerSlot()));
    }
    const bool simultaneous = GetGameMode() == 2 && m_Advanced.m_SimultaneousPlay;
    if (m_HudScreen != nullptr) {
        if (simultaneous) {
            m_HudScreen->SetAllPlayersActive();
        } else {
            m_HudScreen->SetActivePlayer(static_cast<s32>(m_Game.m_GameRoundManager.m_CurrentTurn));
        }
    }
    // When all play at once, each pointer must stay as it is, so the switching off below is
    // skipped.
    if (simultaneous) {
        return;
    }
    const bool computer = IsActiveComputer();
    for (u32 i = 0; i < kPlayers; ++i) {
        const s32 other = m_Players[i].GetControllerIndex();
        // A pointer is kept if its slot shares the active player's controller. With slots 0 and 1
        // both on controller 0 and slot 1 active, controller 0 stays on, while a slot on
        // controller 1 loses its pointer. On a computer's turn the pointers of all four slots'
        // controllers go off.
        const bool offController = i != ActivePlayerSlot() && other != controller;
        if ((offController || computer) && other >= 0 && other < static_cast<s32>(Wii::Pointer::kControllers)) {
            Wii::gPointer.mData[other].active = false;
            Wii::gPointer.mData[other].brisaEffectActive = false;
        }
    }
}

bool Quadrel::ShowPointer() const {
    // The negative case needs its own test, because ActivePlayerSlot would turn "nobody active"
    // into slot 0.
    if (m_ActivePlayer < 0 || !m_PointerOn) {
        return false;
    }
    return !IsActiveComputer();
}

void Quadrel::SetPlayerHuds() {
    if (m_HudScreen == nullptr) {
        return;
    }
    const u32 mode = GetGameMode();
    const bool miniGame = m_Options.isGameShowMiniGame;
    for (u32 i = 0; i < NumPlayers(); ++i) {
        // Panels are ordered by turn, so the slot's colour, equal to its index, is translated
        // first. If colour 2 plays first, its count goes to the first panel.
        const s32 panel = static_cast<s32>(m_ChipManager.GetTurnOrderFromColour(i));
        // In this round the panel counts shots: the active player's shows the chips left and the
        // others show 0.
        if (m_Options.gameShowMiniGameID == 11) {
            m_HudScreen->SetPlayerShots(panel, i == ActivePlayerSlot() ? m_Game.m_ChipsLeft : 0u);
            continue;
        }
        // Blockers are shown only outside modes 1 and 2 and outside mini-games; elsewhere the
        // panel gets 0.
        const u32 count = mode == 2 || mode == 1 || miniGame ? 0u : m_ChipManager.GetNumberBlockersInSilo(i);
        m_HudScreen->SetPlayerBlockers(panel, count);
    }
}

// Uses the same FNV-1a folding as HostedGame, low byte first. All four players are included, even
// slots not in play.
u32 Quadrel::StateHash(const void* context) {
    const Quadrel* game = static_cast<const Quadrel*>(context);
    u32 hash = 2166136261u;
    const auto fold = [&hash](u32 value) {
        for (int byte = 0; byte < 4; ++byte) {
            hash = (hash ^ ((value >> (8 * byte)) & 0xFFu)) * 16777619u;
        }
    };
    for (const QuadrelPlayer& player : game->m_Players) {
        fold(player.GetScore());
    }
    fold(static_cast<u32>(game->m_ActivePlayer));
    fold(game->m_Game.m_GameRoundManager.m_CurrentTurn);
    fold(game->m_Game.m_GameRoundManager.m_CurrentRound);
    fold(game->m_Rack.CountOccupiedSlots());
    // The state's name goes in by its characters, since a pointer's value could differ between two
    // equal runs. The cast through u8 stops a negative char from being widened with set high bits.
    // The name must not be null.
    for (const char* name = game->m_Game.CurrentStateName(); *name != '\0'; ++name) {
        fold(static_cast<u32>(static_cast<u8>(*name)));
    }
    return hash;
}

// [SECTION] The shell's states

void Quadrel::IntroState::Enter(QuorvaneGameBase*) {
    // The state object lives as long as the game and can be entered again, so its flags and timer
    // are set afresh here.
    m_FinishedIntroState = false;
    gGameIntroFlow.Begin();
    m_PlayedIntro = false;
    m_IntroTimer = GameClock();
}

void Quadrel::IntroState::Update(QuorvaneGameBase* base) {
    Quadrel* game = static_cast<Quadrel*>(base);
    const bool soloMiniGame = game->m_Options.isGameShowMiniGame && game->m_Options.numLocalPlayers == 1;
    // The wait is strict: at 1500 ms the board still holds, at 1501 ms it plays. A mini-game with
    // a single local player does not wait.
    const bool mayPlay = soloMiniGame || Games::TicksToMs(GameClock() - m_IntroTimer) > kBoardIntroMs;
    if (mayPlay && !m_PlayedIntro) {
        m_PlayedIntro = true;
        game->m_Rack.PlayIntro();
        gAudioInterface.PlaySFX("board_drop");
    }
    // A false return means the flow has ended; the flag then keeps it from being stepped again.
    if (!m_FinishedIntroState && !gGameIntroFlow.SimUpdate(GameClock())) {
        m_FinishedIntroState = true;
    }
    // The two parts can finish in either order. If the flow ends before the board has started, the
    // state stays until it has.
    if (m_PlayedIntro && m_FinishedIntroState) {
        game->FinishedStateIntro();
    }
}

void Quadrel::IntroState::Exit(QuorvaneGameBase* base) {
    // Quitting the flow on exit also covers leaving the intro before the flow has ended.
    gGameIntroFlow.Quit();
    static_cast<Quadrel*>(base)->m_CameraManager.StoreOrigPosition();
}

void Quadrel::GamePlayState::Enter(QuorvaneGameBase* base) { static_cast<Quadrel*>(base)->StartGameplay(); }

void Quadrel::GamePlayState::Update(QuorvaneGameBase* base) {
    if (!static_cast<Quadrel*>(base)->GamePlayUpdate(GameClock())) {
        base->FinishedStateGamePlay();
    }
}

// Rewards are given on leaving the state, so this does not depend on what ended play.
void Quadrel::GamePlayState::Exit(QuorvaneGameBase* base) { static_cast<Quadrel*>(base)->m_RewardsManager.GiveRewards(); }

// All the closing work sits in Enter because Update ends this state at its first step. Popups and
// queued hints are removed before the inner game is told to quit.
void Quadrel::OutroState::Enter(QuorvaneGameBase* base) {
    Quadrel* game = static_cast<Quadrel*>(base);
    gKrumple.PlayAnimation("QUADREL_krp_exit", false, false);
    game->m_Game.CloseChangePlayerPopups();
    game->m_HintsManager.RemoveQueued();
    game->PlayCameraOutro();
    game->m_Game.QuitGame();
}

void Quadrel::OutroState::Update(QuorvaneGameBase* base) { base->FinishedStateOutro(); }
