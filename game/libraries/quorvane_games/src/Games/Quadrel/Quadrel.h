#pragma once
// The two-layer connect game as the shell sees it: it owns every component (rack, four player slots,
// grid selector, state machine, computer opponent, shooting mode, layouts, editor, hints, rewards,
// cameras, chips), runs the shell's intro, gameplay and outro states, and in gameplay updates its
// components once a frame in a fixed order before handing the frame to its state machine. Components
// reach the one live instance through Get. Player slot i plays chip colour i; HUD panels go by turn.
// Main thread only.
#include "Frontend/GUIScreen.h"
#include "Games/Quadrel/QuadrelAI.h"
#include "Games/Quadrel/QuadrelAdvanced.h"
#include "Games/Quadrel/QuadrelCameraManager.h"
#include "Games/Quadrel/QuadrelChipManager.h"
#include "Games/Quadrel/QuadrelEditor.h"
#include "Games/Quadrel/QuadrelGame.h"
#include "Games/Quadrel/QuadrelGridSelector.h"
#include "Games/Quadrel/QuadrelHintsManager.h"
#include "Games/Quadrel/QuadrelLayout.h"
#include "Games/Quadrel/QuadrelPlayer.h"
#include "Games/Quadrel/QuadrelRack.h"
#include "Games/Quadrel/QuadrelRewardsManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGameOptions.h"

class cFeQuadrelHud_Base;
class HintMessage;

class Quadrel : public QuorvaneGameBase {
public:
    static constexpr u32 kPlayers = 4;
    // The board intro waits this long after the intro starts (ms), unless one person plays a mini-game.
    static constexpr s32 kBoardIntroMs = 1500;

    class IntroState : public BaseState {
    public:
        void Enter(QuorvaneGameBase* game) override;
        void Update(QuorvaneGameBase* game) override;
        void Exit(QuorvaneGameBase* game) override;
        const char* GetName() override { return "Intro"; }

        bool m_PlayedIntro = false;
        cTime m_IntroTimer{0};
        bool m_FinishedIntroState = false;
    };
    class GamePlayState : public BaseState {
    public:
        void Enter(QuorvaneGameBase* game) override;
        void Update(QuorvaneGameBase* game) override;
        void Exit(QuorvaneGameBase* game) override;
        const char* GetName() override { return "GamePlay"; }
    };
    class OutroState : public BaseState {
    public:
        void Enter(QuorvaneGameBase* game) override;
        void Update(QuorvaneGameBase* game) override;
        const char* GetName() override { return "Outro"; }
    };

    Quadrel();

    // The catalogue's factory: a new game with `create`, else the live one or null.
    static QuorvaneGameBase* Instance(bool create) { return QuorvaneGameBase::Instance<Quadrel>(create, &mInstance); }
    // The live game, or null.
    static Quadrel* Get() { return mInstance; }

    void Init(const QuorvaneGameOptions& options) override;
    void DeInit() override;
    QuorvaneGame GetQuorvaneGame() const override { return eQUADREL; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override;
    const char* GetGameName() const override { return "Quadrel"; }
    void RenderUpdate(sRenderScene&, const cTime&) override {}
    QuorvaneAudio::Samples* GetAudioSamples() override;
    s32 GetMaxPlayers() override { return kPlayers; }
    // The connected players, 1 to 4.
    s32 GetMaxLocalPlayers() override;
    // Null outside 0 to 3.
    QuorvanePlayer* GetPlayer(s32 seat) override;
    // 0 outside 0 to 3.
    s32 GetScore(s32 seat) override;
    void SetGameOptions(const QuorvaneGameOptions* options) override;
    BaseState* GetStateIntro() override { return &m_IntroState; }
    BaseState* GetStateGamePlay() override { return &m_GamePlayState; }
    BaseState* GetStateOutro() override { return &m_OutroState; }
    virtual void StartGameplay();
    // One frame of play; false once the game has quit.
    virtual bool GamePlayUpdate(const cTime& time);

    // Creates the layout handler once per run and registers it for "QuadrelLayout".
    static void InitAssetManager();
    void RegisterAll();
    // The player slots in play re-initialised from the options, and the per-game values.
    void Reset();
    void SetActivePlayer(u32 playerId);
    // Every player slot set up again from the initial options, player i on colour i (the editor's way
    // back).
    void RestorePlayers();
    // Whether the active player may use the pointer: it is on and the player is not a computer.
    bool ShowPointer() const;
    // 2 in the classic mode, else 4.
    u32 NumPlayers() const { return m_Options.gameMode == 1 ? 2u : 4u; }
    void SetPlayerHuds();
    void UpdateHud(const cTime& time);
    // Makes the HUD screen on "QuadrelHUDMain.fng"; play goes on without it when it cannot be made.
    void CreateHud();

    u32 GetGameMode() const { return m_Options.gameMode; }
    // The game-show round being played (5 to 11), 0 outside game-show rounds.
    u32 GetGameShowType() const { return m_Options.isGameShowMiniGame ? m_Options.gameShowMiniGameID : 0u; }
    u32 NumHumanPlayers() const { return m_Options.numLocalPlayers + m_Options.numNetworkPlayers; }
    bool IsComputerPlayer(u32 playerId) const { return m_Players[playerId % kPlayers].GetPlayerType() == e_AI_PLAYER; }
    bool IsHumanPlayer(u32 playerId) const { return !IsComputerPlayer(playerId); }
    // The active player's slot (0 when none is active), whether it is a computer, and its controller.
    u32 ActivePlayerSlot() const { return m_ActivePlayer >= 0 ? static_cast<u32>(m_ActivePlayer) % kPlayers : 0u; }
    bool IsActiveComputer() const { return IsComputerPlayer(ActivePlayerSlot()); }
    s32 ActiveController() const { return m_Players[ActivePlayerSlot()].GetControllerIndex(); }
    // Every controller's pointer off (active and effect flags).
    static void AllPointersOff();
    bool IsEditorActive() const { return m_Editor.m_Active; }

    // Turns, players and colours.
    u32 GetPlayerIdFromTurnId(u32 turn) const { return m_ChipManager.m_SpinChipInfo[turn % kQuadrelColours].m_ChipId; }
    u32 GetTurnIdFromPlayerId(u32 playerId) const { return m_ChipManager.GetTurnOrderFromColour(playerId); }
    u32 GetTurnIdFromColour(u32 colour) const { return m_ChipManager.GetTurnOrderFromColour(colour); }
    EChipColour GetColourFromPlayerId(u32 playerId) const { return m_Players[playerId % kPlayers].m_Colour; }
    // The first slot in play with the colour; 0 when none.
    u32 GetPlayerIdFromColour(u32 colour) const;

    static void HintChanged(Quadrel* game, const HintMessage* message) { game->m_OkToShowHintsPrompt = message == nullptr; }
    // The settings' hints switch shows or hides the help prompt.
    static void HintsEnabled(Quadrel* game);
    // The digest's view of the game: scores, turn, state and the rack's occupancy.
    static u32 StateHash(const void* game);

    // The game-show type asked for on the command line; 0 when none.
    static s32 m_cliGameShowType;
    static inline Quadrel* mInstance = nullptr;
    static QuadrelLayoutAssetHandler* m_pLayoutAssetHandler;
    // The HUD while play runs, else null.
    static inline cFeQuadrelHud_Base* m_HudScreen = nullptr;
    static inline bool m_bEditorEnabled = false;
    static inline bool m_bEditorCopyLayout = false;
    static inline bool m_bEditorPasteLayout = false;
    static inline bool m_bEditorTestLayout = false;
    static inline bool m_bInitialized = false;

    bool m_OkToShowHintsPrompt = false;
    QuadrelOptions m_Options;
    QuadrelRack m_Rack;
    QuadrelPlayer m_Players[kPlayers];
    QuadrelGridSelector m_GridSelector;
    QuadrelGame m_Game;
    QuadrelAI m_AI;
    QuadrelAdvanced m_Advanced;
    QuadrelLayoutManager m_LayoutManager;
    QuadrelEditor m_Editor;
    QuadrelHintsManager m_HintsManager;
    QuadrelRewardsManager m_RewardsManager;
    s32 m_StartingPlayer = 0;
    s32 m_ActivePlayer = 0;
    s32 m_InactivePlayer = 1;
    QuadrelCameraManager m_CameraManager;
    QuadrelChipManager m_ChipManager;
    bool m_PointerOn = false;
    bool m_ShowingHintsPrompt = false;
    cTime m_HudLastUpdateTime{0};
    bool m_TimerStopped = true;
    IntroState m_IntroState;
    GamePlayState m_GamePlayState;
    OutroState m_OutroState;

private:
    // Every seat past the people is played by the computer; a record that leaves those seats empty (a
    // launch from the command line) has them filled, so that what the game reports names them.
    void FillComputerSeats(QuorvaneGameOptions& options) const;
    // Init's rule: slots below the local and network count are local players on controller type - 4.
    void InitPlayer(u32 slot, const QuorvaneGameOptions& options);
    void UpdateHelpPrompt(const sQuorvaneGameInput& input);
    void SetHelpPrompt(bool help) const;

    GUIScreen m_HudHolder{1};
};
