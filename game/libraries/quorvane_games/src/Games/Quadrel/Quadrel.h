#pragma once
// The two-layer connect game. Its own turn flow is not built yet: it plays the hosted games' stand-in
// rule (see HostedGame), while it already carries the rack, the chips with their silos, the layouts, the
// four player slots with their scores, the round manager and the HUD, which its components reach through
// the one live instance (Get). Player slot i plays colour i; HUD panels go by turn. Main thread only.
#include "Frontend/GUIScreen.h"
#include "Games/HostedGame.h"
#include "Games/Quadrel/QuadrelAI.h"
#include "Games/Quadrel/QuadrelChipManager.h"
#include "Games/Quadrel/QuadrelGame.h"
#include "Games/Quadrel/QuadrelLayout.h"
#include "Games/Quadrel/QuadrelPlayer.h"
#include "Games/Quadrel/QuadrelRack.h"
#include "QuorvaneGameOptions.h"

class cFeQuadrelHud_Base;

class Quadrel : public HostedGameOf<Quadrel, eQUADREL> {
public:
    static constexpr u32 kPlayers = 4;

    // The live game, or null.
    static Quadrel* Get() { return ms_pInstance; }

    const char* GetGameName() const override { return "Quadrel"; }
    QuorvaneAudio::Samples* GetAudioSamples() override;
    // Creates the layout handler once per run and registers it for "QuadrelLayout".
    static void InitAssetManager();
    // Keeps the connect game's options (defaults for another record), then the rack, layouts and chips.
    void Init(const QuorvaneGameOptions& options) override;
    void DeInit() override;
    void PostLoadInit() override;
    bool SimUpdate(const cTime& time) override;

    // 2 in the classic mode, else 4.
    u32 NumPlayers() const { return m_Options.gameMode == 1 ? 2u : 4u; }
    u32 GetGameMode() const { return m_Options.gameMode; }
    // The game-show round being played (5 to 11), 0 outside game-show rounds.
    u32 GetGameShowType() const { return m_Options.isGameShowMiniGame ? m_Options.gameShowMiniGameID : 0u; }
    // Player slot i plays colour i; the first slots are the local and network players, the rest computers.
    u32 NumHumanPlayers() const { return m_Options.numLocalPlayers + m_Options.numNetworkPlayers; }
    bool IsHumanPlayer(u32 playerId) const { return playerId < NumHumanPlayers(); }
    bool IsComputerPlayer(u32 playerId) const { return !IsHumanPlayer(playerId); }
    // The colour the order spin put in that turn position.
    u32 GetPlayerIdFromTurnId(u32 turn) const { return m_ChipManager.m_SpinChipInfo[turn % kQuadrelColours].m_ChipId; }
    // The turn position of a colour; a player id serves as its colour.
    u32 GetTurnIdFromColour(u32 colour) const { return m_ChipManager.GetTurnOrderFromColour(colour); }
    u32 GetTurnIdFromPlayerId(u32 playerId) const { return m_ChipManager.GetTurnOrderFromColour(playerId); }
    EChipColour GetColourFromPlayerId(u32 playerId) const { return m_Players[playerId % kPlayers].m_Colour; }
    // The first slot in play with the colour; 0 when none.
    u32 GetPlayerIdFromColour(u32 colour) const;
    // The active player, and its turn's panel highlighted on the HUD.
    void SetActivePlayer(u32 playerId);
    // Whether the active player may use the remote's pointer: set on, and not a computer.
    bool ShowPointer() const;
    // Each player's blocker count (or shots) on its turn's panel.
    void SetPlayerHuds();
    // The layout editor is not built: never active.
    bool IsEditorActive() const { return false; }

    // The game-show type asked for on the command line; 0 when none.
    static s32 m_cliGameShowType;
    static QuadrelLayoutAssetHandler* m_pLayoutAssetHandler;
    static inline bool m_bEditorEnabled = false;
    // The HUD while play runs, else null.
    static inline cFeQuadrelHud_Base* m_HudScreen = nullptr;

    QuadrelOptions m_Options;
    QuadrelRack m_Rack;
    QuadrelPlayer m_Players[kPlayers];
    QuadrelGame m_Game;
    QuadrelAI m_AI;
    QuadrelLayoutManager m_LayoutManager;
    s32 m_ActivePlayer = 0;
    QuadrelChipManager m_ChipManager;
    bool m_PointerOn = false;
    GUIScreen m_HudHolder{1};
    // The game state's fireworks flag (a firework rain is running).
    bool m_Fireworks = false;
};
