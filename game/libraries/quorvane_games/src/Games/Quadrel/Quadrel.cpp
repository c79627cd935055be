#include "Games/Quadrel/Quadrel.h"

#include "Audio/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "framework/core/MemoryHandler/NewOperators.h"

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
static_assert(sizeof gQuadrelSamples / sizeof gQuadrelSamples[0] == 44);

}  // namespace

QuorvaneAudio::Samples* Quadrel::GetAudioSamples() { return gQuadrelSamples; }

void Quadrel::InitAssetManager() {
    if (m_pLayoutAssetHandler == nullptr) {
        m_pLayoutAssetHandler = new ("QuadrelLayoutAssetHandler") QuadrelLayoutAssetHandler();
        if (m_pLayoutAssetHandler != nullptr) {
            gRillAssetManager.AssetHandlerAdd(m_pLayoutAssetHandler, "QuadrelLayout");
        }
    }
}

void Quadrel::Init(const QuorvaneGameOptions& options) {
    HostedGame::Init(options);
    const auto* own = dynamic_cast<const QuadrelOptions*>(&options);
    m_Options = own != nullptr ? *own : QuadrelOptions();
    if (own == nullptr) {
        static_cast<QuorvaneGameOptions&>(m_Options) = options;
    }
    InitAssetManager();
    // The first local and network seats are local players on their controllers, the rest computers;
    // slot i plays colour i.
    const u32 humans = m_Options.numLocalPlayers + m_Options.numNetworkPlayers;
    for (u32 i = 0; i < kPlayers; ++i) {
        const u32 type = m_Options.playerTypes[i];
        if (i < humans) {
            m_Players[i].Init(e_LOCAL_PLAYER, type >= QuorvaneGameOptions::kLocalPlayerType ? static_cast<s32>(type - 4) : 0);
        } else {
            m_Players[i].Init(e_AI_PLAYER, 0);
        }
        m_Players[i].m_Colour = static_cast<EChipColour>(i);
        m_Players[i].m_ScoreManager.ResetAll();
    }
    m_PointerOn = false;
    m_HudScreen = nullptr;
    m_Game.Init();
    m_ActivePlayer = 0;
    m_Fireworks = false;
    m_AI.Reset();
    m_Rack.Init();
    m_LayoutManager.Init();
    m_ChipManager.Init();
}

void Quadrel::DeInit() {
    m_HudHolder.Clear();
    m_HudScreen = nullptr;
    m_ChipManager.DeInit();
    for (QuadrelPlayer& player : m_Players) {
        player.DeInit();
    }
    m_Rack.DeInit();
    QuadrelChip::DeInitStatic();
    HostedGame::DeInit();
}

void Quadrel::PostLoadInit() {
    QuadrelChip::RegisterStatic();
    for (QuadrelPlayer& player : m_Players) {
        player.Register();
    }
    m_Rack.Register();
    m_ChipManager.ReLoadChips();
    // Play goes on without a HUD when its package cannot be made.
    m_HudScreen = m_HudHolder.SetPackage(PackageIdentifier<cFeQuadrelHud_Base>(cFeQuadrelHud_Base::kPackageName));
    if (m_HudScreen != nullptr) {
        m_HudScreen->SetNumPlayers(static_cast<s32>(NumPlayers()));
    }
    HostedGame::PostLoadInit();
}

bool Quadrel::SimUpdate(const cTime& time) {
    const bool running = HostedGame::SimUpdate(time);
    if (m_HudScreen != nullptr) {
        m_HudScreen->Update();
    }
    for (u32 i = 0; i < NumPlayers(); ++i) {
        m_Players[i].SimUpdate(time);
    }
    m_Rack.SimUpdate(time);
    m_ChipManager.SimUpdate(time);
    m_Game.SimUpdate(time);
    return running;
}

u32 Quadrel::GetPlayerIdFromColour(u32 colour) const {
    for (u32 i = 0; i < NumPlayers(); ++i) {
        if (static_cast<u32>(m_Players[i].m_Colour) == colour) {
            return i;
        }
    }
    return 0;
}

void Quadrel::SetActivePlayer(u32 playerId) {
    m_ActivePlayer = static_cast<s32>(playerId);
    // The pointer hand-over between controllers comes with the grid selector.
    if (m_HudScreen != nullptr) {
        m_HudScreen->SetActivePlayer(static_cast<s32>(m_Game.m_GameRoundManager.m_CurrentTurn));
    }
}

bool Quadrel::ShowPointer() const {
    if (m_ActivePlayer < 0 || !m_PointerOn) {
        return false;
    }
    return m_Players[static_cast<u32>(m_ActivePlayer) % kPlayers].GetPlayerType() != e_AI_PLAYER;
}

void Quadrel::SetPlayerHuds() {
    if (m_HudScreen == nullptr) {
        return;
    }
    const u32 mode = GetGameMode();
    const bool miniGame = m_Options.isGameShowMiniGame || m_Options.gameShowMiniGameID != 0;
    for (u32 i = 0; i < NumPlayers(); ++i) {
        const s32 panel = static_cast<s32>(m_ChipManager.GetTurnOrderFromColour(i));
        if (m_Options.gameShowMiniGameID == 11) {
            // The shots left come from the turn machine's chip count once it is built.
            m_HudScreen->SetPlayerShots(panel, 0);
            continue;
        }
        const u32 count = mode == 2 || mode == 1 || miniGame ? 0u : m_ChipManager.GetNumberBlockersInSilo(i);
        m_HudScreen->SetPlayerBlockers(panel, count);
    }
}
