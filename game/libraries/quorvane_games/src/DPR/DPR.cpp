/*
 * Runs the hub as a set of six subsystems that share one camera. Init prepares the camera, sounds
 * and table tops before starting the subsystems, Load requests the hub's stream and theirs, and
 * ChangeState then hands control from one subsystem to another. SimUpdate drives whichever of them
 * report themselves active.
 */
#include "DPR/DPR.h"

#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/ThemeManager.h"
#include "DPR/TrophyManager.h"
#include "Krumple/KRPCustomiseManager.h"
#include "StreamManager.h"
#include "framework/core/commandline/CommandLine.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "presentation/AnimManager/AnimManager.h"

namespace {

// The list is handed over without a length; the null pair marks its end and must stay last.
QuorvaneAudio::Samples gDPRSamples[] = {
    {"FRONTEND", "game_pod_spin"},  {"FRONTEND", "box_highlight"},   {"FRONTEND", "box_select"},
    {"FRONTEND", "game_toggle"},    {"GUI", "box_select_true"},      {"GUI", "box_select_false"},
    {"DPR", "lift_open"},           {"DPR", "lift_close"},           {"DPR", "mug"},
    {"DPR", "poster"},              {"DPR", "cushion"},              {"DPR", "lamp"},
    {"DPR", "chair"},               {"DPR", "clock"},                {"DPR", "statue"},
    {"DPR", "slippers"},            {"DPR", "picture"},              {"DPR", "carpet"},
    {"DPR", "hatstand"},            {"DPR", "nav_select"},           {"DPR", "change_backdrop"},
    {"DPR", "select_false"},        {"DPR", "trophy_nav_select"},    {"DPR", "new_reward"},
    {"krp_dpr", "jetpack_bubbles"}, {nullptr, nullptr},
};

}  // namespace

// The order must match the State values, because ChangeState uses the state as an index into this
// array.
DPR::DPR()
    : m_SubSystem{&gGamePod, &gGameShowManager, &gSinglePlayerGamesManager, &gThemeManager, &gTrophyManager,
                  &gKRPCustomiseManager} {
    ms_pHub = this;
}

DPR::~DPR() {
    // Another hub may have registered itself since, and its pointer must survive this one's end.
    if (ms_pHub == this) {
        ms_pHub = nullptr;
    }
}

QuorvaneAudio::Samples* DPR::GetAudioSamples() { return gDPRSamples; }

void DPR::Init() {
    // While the show is active the whole setup is skipped, including the sound reset.
    if (gGameShowManager.IsActive()) {
        return;
    }
    SetupCamera();
    gAudioInterface.Reset(GetAudioSamples());
    for (s32 i = 0; i < kTableTops; ++i) {
        char name[24];
        // The names count from 1, so index 0 registers "tableTop1".
        std::snprintf(name, sizeof name, "tableTop%d", i + 1);
        m_TableTops[i].Register(name);
    }
    for (DprSubSystem* subSystem : m_SubSystem) {
        // Set before Init so that a subsystem can already use the camera there.
        subSystem->m_Camera = &GetCamera();
        subSystem->Init();
    }
}

void DPR::Deinit() {
    for (DprSubSystem* subSystem : m_SubSystem) {
        subSystem->Deinit();
    }
}

void DPR::Load() {
    gStreamManager.Load(StreamManager::eDPR, GetGameName(), 0, nullptr);
    for (DprSubSystem* subSystem : m_SubSystem) {
        subSystem->Load();
    }
}

bool DPR::IsLoaded() const {
    return gStreamManager.IsLoaded(StreamManager::eDPR, GetGameName(), 0) &&
           HubStreams().IsLoaded(StreamManager::eTHEME, nullptr, 0) && gKRPCustomiseManager.IsLoaded();
}

bool DPR::ReadyToPlay() const {
    const char* game = nullptr;
    // When the option is found but leaves `game` null, there is no waiting for the game stream or
    // the pod.
    if (Morwel::Framework::CommandLine::GetSingleton().FindOption("game", &game) && game == nullptr) {
        return true;
    }
    return gStreamManager.IsLoaded(StreamManager::eGAME, nullptr, 0) && gGamePod.m_State == GamePod::e_NONE;
}

const char* DPR::StateName(s32 state) {
    static constexpr const char* kNames[] = {"e_GAME_POD",       "e_GAMESHOW_MANAGER",      "e_1PGAMES_MANAGER", "e_THEME_MANAGER",
                                             "e_TROPHY_MANAGER", "e_KRP_CUSTOMISE_MANAGER", "e_NONE"};
    return state >= 0 && state <= e_NONE ? kNames[state] : "?";
}

// The old subsystem is deactivated before the new one is activated. m_State changes last, so
// during both calls it still names the old state. e_NONE has no subsystem and must not be used as
// an index.
void DPR::ChangeState(State state) {
    PlatformTrace("DPR: %s -> %s\n", StateName(m_State), StateName(state));
    if (m_State != e_NONE) {
        m_SubSystem[m_State]->Deactivate();
    }
    if (state != e_NONE) {
        m_SubSystem[state]->Activate();
    }
    m_State = state;
}

bool DPR::SimUpdate(const cTime&) {
    for (DprSubSystem* subSystem : m_SubSystem) {
        if (subSystem->IsActive()) {
            subSystem->Update();
        }
    }
    return true;
}

void DPR::SetupCamera() {
    QuorvaneRailCamera& camera = GetCamera();
    if (camera.m_CameraActive) {
        return;
    }
    camera.Init(nullptr, "HubCamera");
    // Init may already have made the camera active, so it is started only if that did not happen.
    if (!camera.m_CameraActive) {
        camera.StartCamera();
    }
}

void DPR::DisableCamera() { GetCamera().EnableRailCam(false); }

void DPR::PlayCameraAnimation(const char* name, bool fromCurrentView) {
    QuorvaneRailCamera& camera = GetCamera();
    // The rail camera goes off even when no animation of that name is found.
    camera.EnableRailCam(false);
    if (AnimAssetClient* animation = g_AnimManager.GetAnimData(name)) {
        camera.StartPlayingAnimFile(animation, fromCurrentView);
    }
}

// Skips the closing movement by jumping to its final frame; table tops without an animation plugin
// are passed over.
void DPR::ForceCloseTableAnim() {
    for (const HybridRef& tableTop : m_TableTops) {
        auto* animate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(tableTop.GetpHybrid(), PluginAnimate::kKind));
        if (animate != nullptr) {
            animate->MoveToLastFrame();
        }
    }
}
