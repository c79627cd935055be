#include "Games/Quadrel/Quadrel.h"

#include "Audio/QuorvaneAudio.h"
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
    m_ActivePlayer = 0;
    m_Fireworks = false;
    m_AI.Reset();
    m_Rack.Init();
    m_LayoutManager.Init();
    m_ChipManager.Init();
}

void Quadrel::DeInit() {
    m_ChipManager.DeInit();
    m_Rack.DeInit();
    QuadrelChip::DeInitStatic();
    HostedGame::DeInit();
}

void Quadrel::PostLoadInit() {
    QuadrelChip::RegisterStatic();
    m_Rack.Register();
    m_ChipManager.ReLoadChips();
    HostedGame::PostLoadInit();
}

bool Quadrel::SimUpdate(const cTime& time) {
    const bool running = HostedGame::SimUpdate(time);
    m_Rack.SimUpdate(time);
    m_ChipManager.SimUpdate(time);
    return running;
}
