#pragma once
// The two-layer connect game. Its own turn flow is not built yet: it plays the hosted games' stand-in
// rule (see HostedGame), while it already carries the rack, the chips with their silos and the layouts,
// which its components reach through the one live instance (Get). Main thread only.
#include "Games/HostedGame.h"
#include "Games/Quadrel/QuadrelChipManager.h"
#include "Games/Quadrel/QuadrelLayout.h"
#include "Games/Quadrel/QuadrelRack.h"
#include "QuorvaneGameOptions.h"

class Quadrel : public HostedGameOf<Quadrel, eQUADREL> {
public:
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
    // Player slot i plays colour i; seats 1 to 3 are computer players.
    bool IsComputerPlayer(u32 playerId) const {
        return playerId < QuorvaneGameOptions::kSeats && m_Options.playerTypes[playerId] >= 1 &&
               m_Options.playerTypes[playerId] <= 3;
    }
    u32 NumHumanPlayers() const { return m_Options.numLocalPlayers + m_Options.numNetworkPlayers; }

    // The game-show type asked for on the command line; 0 when none.
    static s32 m_cliGameShowType;
    static QuadrelLayoutAssetHandler* m_pLayoutAssetHandler;
    static inline bool m_bEditorEnabled = false;

    QuadrelOptions m_Options;
    QuadrelRack m_Rack;
    QuadrelLayoutManager m_LayoutManager;
    s32 m_ActivePlayer = 0;
    QuadrelChipManager m_ChipManager;
    // The game state's fireworks flag (a firework rain is running).
    bool m_Fireworks = false;
};
