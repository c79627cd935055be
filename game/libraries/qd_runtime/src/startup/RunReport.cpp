#include "startup/ProgramParts.h"

#include "modules/MoviePlayer/SMPlayer.h"
#include "Wii/WiiSystemNotification.h"
#include "presentation/frontend2D/shared/SharedOverlays.h"
#include "presentation/frontend2D/shared/CLIMenuObject.h"
#include "presentation/frontend2D/InGamePrompts.h"
#include "presentation/frontend2D/Manager2D.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "Brisa/cBrisaModule.h"
#include "BrisaFX.h"
#include "BrisaGeomRenderSC.h"
#include "BrisaPostProRenderSC.h"
#include "ParticleRender.h"
#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/HintMessage.h"
#include "Frontend/PopupManager.h"
#include "LoadingScreen/cStartScreen.h"
#include "ModuleSystem/cModuleManager.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "LayerManager.h"
#include "cCamera.h"
#include "cBloomRender.h"
#include "cDofRender.h"
#include "cFadeRender.h"
#include "cFogMapRender.h"
#include "cLights.h"
#include "cMotionBlurRenderCG.h"
#include "ShadowRender.h"
#include "Gropers/GroperShower.h"
#include "Models/cModelRender.h"
#include "Visibility/Visibility.h"
#include "cRenderFrameWork.h"
#include "cTarnFont.h"
#include "NGC/Texture.h"
#include "Frontend/GUIScreen.h"
#include "Profile/ISaveData.h"
#include "Profile/QuorvaneProfileManager.h"
#include "Profile/SaveLog.h"
#include "startup/ReportFacts.h"
#include "startup/RunSummary.h"
#include "Profile/StorageTasks.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "DPR/Lift.h"
#include "Jukebox/Jukebox.h"
#include "Wii/WiimoteSpeaker.h"
#include "platform/wpad.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/ThemeManager.h"
#include "Krumple/KRPCustomiseManager.h"
#include "qd_core/MemoryStream.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/GameReport.h"
#include "Games/Torrel/Torrel.h"
#include "Games/Glimsy/Glimsy.h"
#include "Games/Glimsy/GlimsyCard.h"
#include "Games/Surjo/SurjoGame.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "StreamManager.h"
#include "physics/KVPhysicsManager.h"
#include "plugins/agent_manager/AgentManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/region/PluginTrigger.h"
#include "plugins/rfw/WorldPluginReport.h"
#include "hybrids/HybridWaterSurface.h"
#include "hybrids/LevelAudioReport.h"
#include "hybrids/AnimatedObjectsReport.h"
#include "hybrids/HybridFacialAnimation.h"
#include "hybrids/CameraPluginsReport.h"
#include "hybrids/CharactersReport.h"
#include "audio/SoundReport.h"
#include "babble/DialogueReport.h"
#include "audio/AudioOutputReport.h"
#include "presentation/AnimManager/AnimManager.h"
#include "presentation/Tasks/TaskHandler.h"
#include "Frontend/GuiComponents.h"
#include "presentation/PresentationManager.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/game_camera_manager/GameCameraManager.h"
#include "hybrids/presentation/HybridGameCamera.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "Rill/RillAssetManager.h"
#include "chapter_manager/ChapterManager.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/commandline/CommandLine.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/render/PluginMultiRender.h"
#include "Vodez/Vodez.h"
#include "platform/ai.h"
#include "platform/fast_forward.h"
#include "platform/gx.h"
#include "platform/gx_device.h"
#include "platform/host_window.h"
#include "platform/input_script.h"
#include "platform/nand.h"
#include "platform/pad.h"
#include "platform/sc.h"
#include "platform/screenshots.h"
#include "platform/settings.h"
#include "platform/si.h"
#include "platform/vi.h"
#include "platform/wpad.h"
#include "presentation/Tasks/Task_ScreenPointer.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "script_manager/ScriptManager.h"
#include "startup/GameServices.h"
#include "startup/RuntimeInit.h"
#include "Wii/Pointer.h"


namespace Quorvane {

namespace {

// The party-game record's inputs by eQuorvaneInputs, as the report names them.
constexpr const char* kInputNames[eQuorvaneInputMax] = {
    "LeftStickX", "LeftStickY", "RightStickX", "RightStickY", "TriggerLeft1", "TriggerRight1", "TriggerLeft2",
    "TriggerRight2", "TriggerLeft3", "TriggerRight3", "DPadUp", "DPadDown", "DPadLeft", "DPadRight", "Button1",
    "Button2", "Button3", "Button4", "ButtonStart", "ButtonSelect", "None",
};

// "Button1 x2, DPadUp x1", or "nothing".
std::string TallyLine(const u32 (&counts)[eQuorvaneInputMax]) {
    std::string text;
    for (u32 input = 0; input < eQuorvaneInputMax; ++input) {
        if (counts[input] != 0) {
            text += (text.empty() ? "" : ", ") + std::string(kInputNames[input]) + " x" + std::to_string(counts[input]);
        }
    }
    return text.empty() ? "nothing" : text;
}

// The hub: its active subsystem, the pod wall's state, the set on show, its selected pod with the pod's
// box entity and the lift's state; then the mascot (its state, and its facing: the angle in radians of
// the turn about the y axis that takes +z to its z axis, or "none" without its entity) with its outfit
// (gender, the theme it is all from, the dress-up's state and the worn part ids); then the room theme
// (saved, and accepted last).
void HubLine(ReportFacts& report) {
    const s32 hub = gQuorvaneGames.m_DPR.m_State;
    const IGamePodSet* set = gGamePod.m_CurrentSet;
    const char* setName = set == nullptr                      ? "none"
                          : set == &gGamePod.m_GamePodSet     ? "default"
                          : set == &gGamePod.m_OptionsSet     ? "my-stuff"
                          : set == &gGamePod.m_ThemeSet       ? "theme"
                                                              : "party";
    const s32 pod = gGamePod.GetSelectedPod();
    const char* box = set != nullptr && pod >= 0 && pod < static_cast<s32>(set->mPodRegistration.size())
                          ? set->mPodRegistration[pod].name
                          : nullptr;
    ReportFacts::Line line = report.Start("hub");
    line.Say("hub state ").Fact("state", DPR::StateName(hub)).Say(", pod wall ").Fact("pod_wall", GamePod::StateName(gGamePod.m_State));
    line.Say(", set ").Fact("set", setName).Say(", selected pod ").Fact("pod", pod).Say(" \"").Fact("pod_name", box != nullptr ? box : "");
    line.Say("\", lift ").Fact("lift", Lift::StateName(gLift.mState));

    static constexpr const char* kMascotStates[KRP::eNUM_STATES] = {"disabled", "off", "idling", "playing"};
    line.Say("; mascot ").Fact("mascot", gKrumple.mState < KRP::eNUM_STATES ? kMascotStates[gKrumple.mState] : "?");
    if (const Hybrid* mascot = gKrumple.GetHybrid()) {
        const cVector& z = mascot->mPosition.GetAxisZ();
        line.Say(", facing ").Fact("mascot_facing", static_cast<double>(std::atan2(-z.x, z.z)), 4);
    } else {
        line.Say(", facing ").Fact("mascot_facing", "none");
    }

    const cKRPCustomiseManager& dressUp = gKRPCustomiseManager;
    const s32 shared = dressUp.mCharacter.AreAllBodyPartsInSameTheme();
    const auto* theme = static_cast<const cKRPTheme*>(dressUp.mAssetManager.FindAsset(eKRPAssetType_Theme, shared));
    line.Say("; outfit ").Fact("outfit_gender", dressUp.mCharacter.GetGender() == eKRPGender_Female ? "female" : "male");
    line.Say(", theme ").Fact("outfit_theme", theme != nullptr ? theme->GetName() : "mixed");
    line.Say(", dress-up state ").Fact("dress_up_state", dressUp.mState).Say(", worn ");
    std::string worn;
    char id[16];
    for (u32 type = 0; type < eBodyPartType_NumberOfParts; ++type) {
        std::snprintf(id, sizeof id, "%s%08x", type == 0 ? "" : " ",
                      static_cast<u32>(dressUp.mCharacter.GetBodyPartId(static_cast<eKRPBodyPartType>(type))));
        worn += id;
    }
    line.Fact("outfit_worn", worn);
    const char* room = ThemeManager::GetStreamName(gThemeManager.GetCurrentTheme());
    line.Say("; room theme ").Fact("room_theme", static_cast<int>(gThemeManager.GetCurrentTheme()));
    line.Say(" \"").Fact("room_theme_name", room != nullptr ? room : "").Say("\", loaded ");
    line.Fact("room_theme_loaded", static_cast<int>(gThemeManager.m_CurrentLoadedTheme));
}

// The texts the main layer's screen shows: its package's own text objects in the package's order, the
// empty ones left out, each quoted (characters past ASCII as '?').
// Each movie that showed a picture, in the order played: what the player showed and dropped, how much
// of its sound played and how often its clock was pulled toward that sound.
std::string MoviesLine() {
    const Vidra::SMPlayer& player = Vidra::gSMPlayer;
    if (player.mPlaybacks == 0) {
        return "quorvane: movies: none played\n";
    }
    std::string text = "quorvane: movies:";
    char line[256];
    for (u32 i = 0; i < player.mRecordCount; ++i) {
        Vidra::SMPlayerRecord record = player.mRecords[i];
        // The movie still playing at the end reports what it has done so far.
        if (i + 1 == player.mRecordCount && player.mStarted && player.mAVPlayer != nullptr &&
            player.mPlaybacks == player.mRecordCount) {
            record.stats = player.mAVPlayer->Stats();
        }
        std::snprintf(line, sizeof line,
                      "%s %s: %u pictures shown, %u skipped, %u extra decodes, sound %.2f s, %u clock corrections",
                      i == 0 ? "" : ";", record.name, record.stats.pictures, record.stats.skipped,
                      record.stats.extraDecodes, static_cast<double>(record.stats.soundMs) / 1000.0,
                      record.stats.corrections);
        text += line;
    }
    if (player.mPlaybacks > player.mRecordCount) {
        text += "; " + std::to_string(player.mPlaybacks - player.mRecordCount) + " more";
    }
    return text + "\n";
}

std::string ScreenTextsLine() {
    std::string text = "quorvane: screen texts:";
    const cFeBase* screen = GetCurrentGUIScreen() != nullptr ? GetCurrentGUIScreen()->m_Package : nullptr;
    const FEPackage* package = screen != nullptr ? screen->GetPackage() : nullptr;
    bool any = false;
    for (const FEObject* o = package != nullptr ? package->GetFirstObject() : nullptr; o != nullptr; o = FENextObject(o)) {
        const char16_t* wide = o->Type == FE_String ? static_cast<const FEString*>(o)->string.GetString() : nullptr;
        if (wide == nullptr || *wide == u'\0') {
            continue;
        }
        text += any ? ", \"" : " \"";
        for (; *wide != u'\0'; ++wide) {
            text += *wide >= 0x20 && *wide < 0x7F ? static_cast<char>(*wide) : '?';
        }
        text += '"';
        any = true;
    }
    return text + (any ? "\n" : " none\n");
}

// The high-score mode: the hub's active subsystem, the mode's state and round, the run's ten mini-games
// (game/id) and the current round's target.
std::string HighScoreModeLine() {
    const auto gameName = [](QuorvaneGame game) {
        switch (game) {
            case eQUADREL: return "Quadrel";
            case eTORREL: return "Torrel";
            case eGLIMSY: return "Glimsy";
            case eSURJO: return "Surjo";
            case eVIMBO: return "Vimbo";
            default: return "-";
        }
    };
    const SinglePlayerGamesManager& mode = gSinglePlayerGamesManager;
    const s32 hub = gQuorvaneGames.m_DPR.m_State;
    std::string text = "quorvane: high-score mode: hub ";
    text += DPR::StateName(hub);
    text += ", state " + std::string(mode.GetStateName()) + ", round " + std::to_string(mode.mRound.mCurrentRoundNumber) + ", games";
    for (const SinglePlayerGamesManager::MiniGameData& game : mode.mGamesToPlay) {
        text += " " + std::string(gameName(game.mBaseGame)) + "/" + std::to_string(game.mID);
    }
    text += ", target " + std::to_string(mode.mRoundSuccessScore) + "\n";
    return text;
}

// The game show's stage while it stands: its players, the board's tracks and sector ends (read from the
// nodes' types), where the pieces stand (one node when all share it), the audience's streams and lights and
// the wheel's category; else the manager's state.
std::string GameShowLine() {
    const GameShowGame& stage = gGameShowManager.mGameShowGame;
    if (!stage.IsInitialised()) {
        return std::string("quorvane: game show: no stage, manager ") + gGameShowManager.GetStateName() + "\n";
    }
    std::string text = "quorvane: game show: stage ready, " + std::to_string(stage.GetNumPlayers()) + " players, tracks " +
                       std::to_string(GameShowBoard::kNumTracks) + " \u00d7 " + std::to_string(stage.mBoard.GetNumNodes()) +
                       ", sector ends";
    for (s32 node = 0; node < stage.mBoard.GetNumNodes(); ++node) {
        if (stage.mBoard.mNodeList[0][node].mType == eBNT_SectorEnd) {
            text += " " + std::to_string(node);
        }
    }
    std::string pieces;
    bool shared = true;
    for (s32 i = 0; i < stage.mNumUsedPlayingPieces; ++i) {
        pieces += " " + std::to_string(stage.mPlayingPieces[i].mCurNodeIdx);
        shared = shared && stage.mPlayingPieces[i].mCurNodeIdx == stage.mPlayingPieces[0].mCurNodeIdx;
    }
    if (shared && stage.mNumUsedPlayingPieces > 0) {
        pieces = " " + std::to_string(stage.mPlayingPieces[0].mCurNodeIdx);
    }
    const s32 lights = stage.mCrowd.mCrowdLightState;
    text += ", pieces at" + pieces + ", crowd streams " + std::to_string(stage.mCrowd.GetNumStreams()) + ", lights " +
            (lights >= 0 && lights < GameShowCrowd::eCLS_NumCrowdLightStates ? GameShowCrowd::CROWD_LIGHT_STATE_NAMES[lights] : "none") +
            ", wheel category " + std::to_string(static_cast<int>(stage.mWhirligo.GetMiniGameCategory())) + "\n";
    return text;
}

// The game flow's state, frame number, saved states and platform pauses, and the last level load's name
// and the steps it went through.
std::string GameFlowLine() {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    if (flow == nullptr) {
        return "quorvane: game flow not created\n";
    }
    const GameFlowStateId id = flow->GetState();
    FSMState* state = flow->m_GameFlowStateMachine.GetState(id);
    char line[160];
    std::snprintf(line, sizeof line, "quorvane: game flow %s, frame %u, stack depth %d, platform pauses %u, last load ",
                  id != GAMESTATE_NULL && state != nullptr ? state->GetDescriptor() : "none", flow->FrameCounter(),
                  static_cast<int>(flow->GetStateStack().m_Positon + 1), GameState::GetPlatformTRCPauseCount());
    std::string text = line;
    u32 count = 0;
    const u8* steps = flow->LastLoadSteps(count);
    if (count == 0) {
        text += "none";
    } else {
        text += "\"" + std::string(flow->LastLoadLevelName()) + "\" steps";
        for (u32 i = 0; i < count; ++i) {
            text += " " + std::to_string(steps[i]);
        }
    }
    if (const ChapterManager* chapters = ChapterManager::GetInstance(); chapters != nullptr && chapters->GetLoadFailure() != nullptr) {
        text += ", load ended: " + std::string(chapters->GetLoadFailure());
    }
    return text + "\n";
}

// What the storage tasks did with the flash: the boot's load, each save, a save still pending.
void SavesLines(ReportFacts& report, const LoopReport& loop) {
    report.Start("saves")
        .Say("saves: flash folder \"")
        .Fact("flash_folder", Platform::Settings().nandRoot)
        .Say("\", home directory ")
        .Fact("home", Platform::NandLastStart().homeDir);
    u32 saved = 0;
    u32 failed = 0;
    for (const SaveLog::Event& event : SaveLog::Events()) {
        switch (event.kind) {
            case SaveLog::Kind::BootNone: {
                ReportFacts::Line line = report.Start("saves.boot");
                line.Say("saves: the boot found no save").Mark("none");
                if (!event.detail.empty()) line.Say(" (").Fact("detail", event.detail).Say(")");
                break;
            }
            case SaveLog::Kind::BootLoaded:
                report.Start("saves.boot")
                    .Say("saves: the boot loaded ")
                    .Fact("loaded", event.entry)
                    .Say(", ")
                    .Fact("bytes", event.bytes)
                    .Say(" bytes, saved at ")
                    .Fact("saved_at", event.detail)
                    .Say(", digest ")
                    .Hex("digest", event.digest, 16)
                    .Say(", records read back ")
                    .Hex("records_digest", event.recordsDigest, 16);
                break;
            case SaveLog::Kind::BootCorrupt:
                report.Start("saves.boot")
                    .Say("saves: the boot found the save ")
                    .Fact("corrupt", event.entry.empty() ? "TYV2?" : event.entry)
                    .Say(" corrupt (")
                    .Fact("detail", event.detail)
                    .Say("): not loaded, nothing written over it");
                break;
            case SaveLog::Kind::Saved:
                ++saved;
                report.Start("saves.saved." + std::to_string(saved))
                    .Say("saves: saved ")
                    .Fact("entry", event.entry)
                    .Say(", ")
                    .Fact("bytes", event.bytes)
                    .Say(" bytes, pass ")
                    .Fact("pass", event.pass)
                    .Say(", digest ")
                    .Hex("digest", event.digest, 16);
                break;
            case SaveLog::Kind::SaveFailed:
                ++failed;
                report.Start("saves.failed." + std::to_string(failed))
                    .Say("saves: the save of ")
                    .Fact("entry", event.entry)
                    .Say(" failed at pass ")
                    .Fact("pass", event.pass);
                break;
        }
    }
    if (gQuorvaneProfileManager.mPendingSave || (gQuorvaneProfileManager.mFlags & cQuorvaneProfileManager::kFlagAutosaving) != 0) {
        report.Start("saves").Say("saves: a save still pending at exit").Mark("pending");
    }
    if (loop.saveWaitBoundHit) {
        report.Start("saves")
            .Say("saves: the end waited ")
            .Fact("end_waited_passes", loop.saveWaitPasses)
            .Say(" passes for a save to be written and gave up")
            .Mark("end_gave_up");
    } else if (loop.saveWaitPasses > 0) {
        report.Start("saves")
            .Say("saves: the end waited ")
            .Fact("end_waited_passes", loop.saveWaitPasses)
            .Say(" passes for a save to be written");
    }
}

// The presentation tasks alive and the most of their heap they have used.
std::string TasksLine() {
    const Presentation::TaskHandler* tasks = Presentation::TaskHandler::GetInstance();
    if (tasks == nullptr) {
        return "quorvane: tasks: no task handler\n";
    }
    const auto name = [](const std::type_info& type) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
        std::string text = status == 0 && demangled != nullptr ? demangled : type.name();
        std::free(demangled);
        return text;
    };
    char line[160];
    std::string names;
    for (const Presentation::TaskHandler::STaskItem* node = tasks->Head(); node != nullptr; node = node->m_pNext) {
        names += names.empty() ? " (" : ", ";
        names += name(typeid(*node->m_pState));
    }
    names += names.empty() ? "" : ")";
    std::snprintf(line, sizeof line, "quorvane: tasks alive %u%s, task heap high water %u of %u bytes", tasks->TaskCount(),
                  names.c_str(), tasks->HeapHighWater(), Presentation::TaskHandler::kHeapSize);
    std::string text = line;
    const Presentation::Task_ScreenPointer* pointer = Presentation::Task_ScreenPointer::GetSingletonPtr();
    text += pointer == nullptr ? ", no screen pointer" : pointer->IsEnabled() ? ", screen pointer enabled" : ", screen pointer disabled";
    text += "; ended:";
    for (u32 i = 0; i < tasks->EndedCount() && i < Presentation::TaskHandler::kEndedLogSize; ++i) {
        const Presentation::TaskHandler::EndedTask& ended = tasks->EndedTasks()[i];
        text += (i == 0 ? " " : ", ") + name(*ended.type) + (ended.finished ? " (finished)" : " (removed)");
    }
    if (tasks->EndedCount() > Presentation::TaskHandler::kEndedLogSize) {
        text += " and " + std::to_string(tasks->EndedCount() - Presentation::TaskHandler::kEndedLogSize) + " more";
    }
    text += tasks->EndedCount() == 0 ? " none\n" : "\n";
    return text;
}

// Every entity of both lists, in list order.
template <typename Visit>
void ForEachLiveEntity(Visit visit) {
    for (Hybrid* list : gHybridManager.mpHybridList) {
        for (Hybrid* entity = list; entity != nullptr; entity = entity->mpNext) {
            visit(*entity);
        }
    }
}

// The plugin types registered, and the plugins of live entities by kind name.
std::string PluginsLine() {
    std::map<std::string, u32> live;
    ForEachLiveEntity([&live](Hybrid& entity) {
        entity.ForEachPlugin([&live](HybridPlugin&, const HybridPluginOffset& offset) {
            const char* name = HybridPluginNameOfKind(offset.Kind());
            ++live[name != nullptr ? name : "?"];
        });
    });
    std::string text = "quorvane: plugins: " + std::to_string(gHybridManager.mPluginCount) + " kinds registered; live:";
    for (const auto& [name, count] : live) {
        text += (text.back() == ':' ? " " : ", ") + name + " " + std::to_string(count);
    }
    return text + (live.empty() ? " none\n" : "\n");
}

// The render-data nodes the live entities' render and groper plugins write to, as the channel holds them
// (an entity's node is its type name and console address joined by "//", a global groper's the root),
// each with the variables on it.
std::string PluginNodesLine() {
    std::vector<const cVodezNode*> nodes;
    const auto add = [&nodes](const cVodezWriter* writer) {
        const cVodezNode* node = writer != nullptr && writer->mpVar != nullptr && writer->mpVar->mpGroup != nullptr
                                     ? writer->mpVar->mpGroup->mpNode
                                     : nullptr;
        if (node != nullptr && std::find(nodes.begin(), nodes.end(), node) == nodes.end()) {
            nodes.push_back(node);
        }
    };
    ForEachLiveEntity([&add](Hybrid& entity) {
        entity.ForEachPlugin([&add](HybridPlugin& plugin, const HybridPluginOffset& offset) {
            switch (offset.Kind()) {
                case ePLUGIN_RENDER: {
                    const auto& render = static_cast<const PluginRender&>(plugin);
                    add(render.mDynamicMesh.m_Locator.m_pWriter);
                    add(render.mpVodezWriter);
                    break;
                }
                case ePLUGIN_MULTI_RENDER: {
                    const auto& render = static_cast<const PluginMultiRender&>(plugin);
                    add(render.mDynamicMesh.m_Locator.m_pWriter);
                    add(render.mpVodezWriter);
                    break;
                }
                case ePLUGIN_RENDER_SKINNED:
                    add(static_cast<const PluginRenderSkinned&>(plugin).mSkinnedMesh.m_Bones.m_pWriter);
                    break;
                case ePLUGIN_GROPER: add(static_cast<const PluginGroper&>(plugin).mpWriter); break;
                default: break;
            }
        });
    });
    std::string text = "quorvane: plugin nodes:";
    for (const cVodezNode* node : nodes) {
        std::string path;
        for (const cVodezNode* at = node; at != nullptr && at->mpParent != nullptr; at = at->mpParent) {
            path = std::string(at->mpLocalName != nullptr ? at->mpLocalName : "?") + (path.empty() ? "" : "//") + path;
        }
        std::vector<std::string> variables;
        for (const cVodezVar* var = node->mpDataGroup != nullptr ? node->mpDataGroup->mpVars : nullptr; var != nullptr;
             var = var->mpNext) {
            variables.emplace_back(var->mpName != nullptr ? var->mpName : "?");
        }
        std::sort(variables.begin(), variables.end());
        text += (text.back() == ':' ? " " : ", ") + (path.empty() ? std::string("root") : path) + " (";
        for (std::size_t i = 0; i < variables.size(); ++i) {
            text += (i == 0 ? "" : " ") + variables[i];
        }
        text += ")";
    }
    return text + (nodes.empty() ? " none\n" : "\n");
}

// The game camera registry (the registered camera's shot name, its triggers and drag resets) and the
// pictures registered with the picture-search game.
std::string GameCameraLine() {
    const GameCameraManager* registry = GameCameraManager::GetInstance();
    unsigned triggers = 0;
    unsigned resets = 0;
    const cHybridGameCamera* camera = nullptr;
    if (registry != nullptr) {
        camera = registry->GetGameCamera();
        for (const cHybridGameCameraTrigger* t = registry->m_GameCameraTriggerList; t != nullptr; t = t->m_pNext) ++triggers;
        for (const cHybridCameraDragReset* r = registry->m_CameraDragResetList; r != nullptr; r = r->m_pNext) ++resets;
    }
    const Glimsy* game = Glimsy::ms_pInstance;
    char line[320];
    std::snprintf(line, sizeof line,
                  "quorvane: game camera: %s%s%s, %u triggers, %u drag resets; picture search: %u pictures registered, "
                  "%s%u placeholders\n",
                  camera != nullptr ? "\"" : "", camera != nullptr ? camera->GetName() : "none", camera != nullptr ? "\"" : "",
                  triggers, resets, static_cast<unsigned>(Glimsy::GetPictureCount()),
                  game != nullptr ? "game running, " : "no game, ", static_cast<unsigned>(Glimsy::GetPlaceholderCount()));
    return line;
}

// The picture-search game: its decks by card type, each tile's pictures and filled placeholders (the
// variation in use), the running mode and the seats' scores.
std::string PictureSearchLine() {
    std::string line = "quorvane: picture-search game: decks by type";
    for (s32 type = GlimsyCard::ePersonal; type < GlimsyCard::eCardTypeMax; ++type) {
        line += " " + std::to_string(gGlimsyDatasetManager.CountLoaded(static_cast<GlimsyCard::CardType>(type)));
    }
    Glimsy* game = Glimsy::ms_pInstance;
    if (game == nullptr) {
        return line + "; no game\n";
    }
    line += "; tiles";
    for (u32 i = 0; i < Glimsy::kTiles; ++i) {
        const GlimsyTile& tile = game->Tile(i);
        u32 filled = 0;
        for (const cHybridGlimsyPlaceholder* placeholder : tile.mPlaceholders) {
            filled += placeholder != nullptr && placeholder->mpPicture != nullptr ? 1 : 0;
        }
        line += " " + std::to_string(tile.mPictureCount) + "/" + std::to_string(filled);
    }
    const GlimsyGame& core = game->mGlimsyGame;
    line += "; mode " + std::to_string(static_cast<s32>(core.mCurrentGameMode)) + "; scores";
    for (u32 seat = 0; seat < core.NumSeats(); ++seat) {
        line += " " + std::to_string(game->GetScore(static_cast<s32>(seat)));
    }
    return line + "\n";
}

// The music player: its state, active playlist, the track armed last and the jukebox's custom choice.
std::string MusicLine() {
    static constexpr const char* kStates[] = {"stopped", "playing", "paused", "changing tracks", "playing event"};
    const QuorvaneMusic::cQuorvaneMusicPlayer* player = QuorvaneMusic::cQuorvaneMusicPlayer::InstanceIfBuilt();
    if (player == nullptr) {
        return "quorvane: music: state none\n";
    }
    const auto state = static_cast<u32>(player->m_PlayState);
    const QuorvaneMusic::sPlaylistEntry* current = player->m_Info.pCurrent;
    const char* track = current != nullptr && current->pInfo != nullptr ? current->pInfo->pTrackTitle : nullptr;
    std::string text = "quorvane: music: state ";
    text += state < std::size(kStates) ? kStates[state] : "?";
    text += ", playlist ";
    text += player->m_pActivePlaylist != nullptr ? player->m_pActivePlaylist->m_PlaylistName : "none";
    text += ", track ";
    text += track != nullptr ? track : "none";
    text += QuorvaneMusic::Jukebox::ms_JukeboxSavedata.m_bUsingCustomPlaylist ? ", custom on\n" : ", custom off\n";
    return text;
}

// Each remote's speaker state, the speaker samples registered and the stream bytes the remotes were sent.
std::string SpeakersLine() {
    static constexpr const char* kStates[] = {"Off", "On", "Ready", "Playing", "Muted", "UnMuted", "Invalid"};
    std::string text = "quorvane: speakers: remote";
    u32 bytes = 0;
    for (s32 remote = 0; remote < WiimoteSpeaker::kRemotes; ++remote) {
        const auto state = static_cast<u32>(gWiimoteSpeaker.m_ChannelManager[remote].m_State);
        text += remote == 0 ? " 0 " : ", " + std::to_string(remote) + " ";
        text += state < std::size(kStates) ? kStates[state] : "?";
        bytes += Platform::RemoteSpeakerBytesSent(remote);
    }
    text += "; samples";
    u32 samples = 0;
    for (const WiimoteSpeaker::SampleInfo* sample : gWiimoteSpeaker.m_Samples) {
        if (sample->m_HashName != 0) {
            text += (samples++ == 0 ? " " : ", ") + sample->m_Name;
        }
    }
    text += samples == 0 ? " none" : "";
    return text + "; bytes sent " + std::to_string(bytes) + "\n";
}

// The camera system: the shot table, the director's current shot, the cuts made, the bridge slot shown
// (and the slot viewport 0 shows), the last record sent and the camera slots it holds.
std::string CameraLine() {
    const CameraManager* cameras = CameraManager::GetInstance();
    if (cameras == nullptr) {
        return "quorvane: camera: no camera manager\n";
    }
    const CameraShotBase* current = cameras->m_pDirector->GetCurrentShot();
    const CameraMan::sCam* shown = CameraMan::mSelections[0].mpCamNew;
    const sCameraUpdate& r = cameras->m_LastCameraUpdate;
    const Presentation::Manager* presentation = Presentation::Manager::GetInstance();
    const Presentation::Camera* screen = presentation != nullptr ? &presentation->m_Camera : nullptr;
    const cRenderViewPort* viewport = screen != nullptr ? screen->m_FixedScreenSpaceViewPort : nullptr;
    char line[768];
    std::snprintf(line, sizeof line,
                  "quorvane: camera: %d shots registered, current shot \"%s\", %u cuts, shown bridge slot %u, viewport 0 "
                  "shows slot %d; last record at (%.4f, %.4f, %.4f), field of view %.4f, near %.4f, far %.4f; slots in use: "
                  "bridge %u and %u, presentation %d; presentation viewport \"%s\" (world %u, view type %d); views "
                  "rendered: %u of the world, %u of the screen space\n",
                  static_cast<int>(cameras->m_NumActiveShots), current != nullptr ? current->GetName() : "",
                  cameras->m_CutCount, static_cast<unsigned>(cameras->GetShownBridgeSlot()),
                  shown != nullptr ? static_cast<int>(shown - CameraMan::mCameras) : -1, static_cast<double>(r.Pos.x),
                  static_cast<double>(r.Pos.y), static_cast<double>(r.Pos.z), static_cast<double>(r.FovV),
                  static_cast<double>(r.Near), static_cast<double>(r.Far), static_cast<unsigned>(cameras->m_BridgeCamArray[0]),
                  static_cast<unsigned>(cameras->m_BridgeCamArray[1]),
                  screen != nullptr && screen->m_FixedScreenSpaceCamera < CameraMan::kSlots ? static_cast<int>(screen->m_FixedScreenSpaceCamera) : -1,
                  viewport != nullptr && viewport->mpRegionName != nullptr ? viewport->mpRegionName : "none",
                  viewport != nullptr ? viewport->mWorldIndex : 0u, viewport != nullptr ? static_cast<int>(viewport->mViewType) : 0,
                  presentation != nullptr ? presentation->m_WorldViewsRendered : 0u,
                  presentation != nullptr ? presentation->m_ScreenSpaceViewsRendered : 0u);
    return line;
}


// The listed physics plugins' entities, each with its body's state, where the entity stands and how fast
// its body moves.
std::string PhysicsPluginsLine() {
    std::string text = "quorvane: physics plugins:";
    const KVPhysicsManager* physics = KVPhysicsManager::GetInstance();
    const u32 count = physics != nullptr ? physics->m_NumActivePhysicsPlugins : 0u;
    for (u32 slot = 0; slot < count; ++slot) {
        const PluginPhysics* plugin = physics->m_ActivePhysicsPlugins[slot];
        const Hybrid* entity = plugin->mpHybrid;
        const kv::physics::RigidBody* body = plugin->m_pEntity != nullptr && plugin->m_pEntity->GetPart() != nullptr
                                                 ? plugin->m_pEntity->GetPart()->m_body
                                                 : nullptr;
        const char* state = body == nullptr                                       ? "no body"
                            : body->GetState() == kv::physics::ACTIVE_BODY ? "active"
                            : body->GetState() == kv::physics::FROZEN_BODY ? "frozen"
                                                                                  : "static";
        cVector velocity;
        plugin->GetLinearVelocityRaw(velocity);
        const cVector& at = entity->mPosition.wa;
        char entry[192];
        std::snprintf(entry, sizeof entry, "%s %s %s at (%.3f, %.3f, %.3f) speed %.3f", slot == 0 ? "" : ",",
                      entity->mpEntityName != nullptr ? entity->mpEntityName : "?", state, static_cast<double>(at.x),
                      static_cast<double>(at.y), static_cast<double>(at.z),
                      static_cast<double>(std::sqrt(velocity.SquaredLength())));
        text += entry;
    }
    return text + (count == 0 ? " none\n" : "\n");
}

// The legacy 2D layer: its current screen, flows, shared objects per layer, the HOME host's fade, the
// prompts shown and whether the developer menu's command walk is part of this build.
std::string Legacy2DLine() {
    const auto name = [](const FE::ISharedObject* object) -> const char* {
        if (object == &FE::gDebugObject) return "DebugObject";
        if (object == &FE::gCLIMenuScreenImp) return "CLIMenuObject";
        if (object == &FE::gMissionStatus) return "MissionStatus";
        if (object == &FE::gInGamePrompts) return "InGamePrompts";
        if (object == &FE::gWiiHomeMenuController) return "WiiHomeMenuController";
        if (object == &FE::gWiiSystemNotification) return "WiiSystemNotification";
        return "other";
    };
    std::string text = "quorvane: 2D: screen ";
    const FE::Screen* screen = FE::Screen::m_spCurrentScreen;
    text += screen != nullptr ? "\"" + std::string(screen->Name()) + "\"" : std::string("none");
    const FE::ScreenFlowController* flows = FE::ScreenFlowController::GetInstance();
    text += ", " + std::to_string(flows != nullptr ? flows->m_ScreenFlowCount : 0) + " flows";
    for (int layer = 0; layer < 2; ++layer) {
        const FE::ISharedObject* const* list = layer == 0 ? FE::SharedObjectListLayer0 : FE::SharedObjectListLayer1;
        text += ", layer " + std::to_string(layer) + ":";
        for (; *list != nullptr; ++list) {
            text += std::string(" ") + name(*list);
        }
    }
    char numbers[200];
    std::snprintf(numbers, sizeof numbers,
                  ", fade alpha %.2f, %u prompts active, movie pumped in %u steps and %u frames, developer menu %s\n",
                  static_cast<double>(FE::gWiiHomeMenuController.m_FadeScreen.m_CurrentAlpha), FE::gInGamePrompts.ActiveCount(),
                  FE::Screen::ms_MovieSteps, FE::Screen::ms_MovieFrames,
                  FE::CLIMenuObject::IsCommandWalkCompiledIn() ? "compiled in" : "not compiled in");
    return text + numbers;
}

// What ended the loop: "the frame budget of N passes" or "the system: <how>".
std::string EndedBy(const LoopReport& loop) {
    if (!loop.exitRequested) return "the frame budget of " + std::to_string(loop.passes) + " passes";
    if (loop.exitRequest.kind == Platform::SystemExit::HandOver && loop.exitRequest.program != nullptr) {
        return std::string("the system: hand-over to ") + loop.exitRequest.program;
    }
    return std::string("the system: ") + ExitName(loop.exitRequest.kind);
}

// What start-up registered. The lists are the same on every run of one build, so a normal report gives
// only their sizes; QUORVANE_REPORT=full (or tracing) lists them.
void RegistrationLines(ReportFacts& report) {
    u32 modules = 0;
    for (const iModule* module = cModuleManager::GetMe()->mpModules; module != nullptr; module = module->mpNextModule) {
        ++modules;
    }
    u32 handlers = 0;
    for (const cRillAssetHandler* handler = gRillAssetManager.mpHandlers; handler != nullptr; handler = handler->mpNext) {
        ++handlers;
    }
    if (!Platform::Settings().fullReport) {
        report.Start("registered")
            .Say("registered: ")
            .Fact("game_services", Morwel::GameServices_CreatedCount())
            .Say(" game services, ")
            .Fact("modules", modules)
            .Say(" modules, ")
            .Fact("asset_handlers", handlers)
            .Say(" asset handlers, ")
            .Fact("entity_types", gHybridManager.mHybridCount)
            .Say(" entity types, ")
            .Fact("plugin_types", gHybridManager.mPluginCount)
            .Say(" plugin types (QUORVANE_REPORT=full lists them)");
        return;
    }
    // A list's names joined by ", ", or " none" after the label when it is empty.
    const auto list = [&report](const char* key, const std::string& label, const std::vector<std::string>& names) {
        std::string joined;
        for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
        ReportFacts::Line line = report.Start("registered");
        line.Say(label);
        if (names.empty()) line.Say(" none");
        else line.Say(" ").Fact(key, joined);
    };
    std::vector<std::string> names;
    for (u32 i = 0; i < Morwel::GameServices_CreatedCount(); ++i) names.emplace_back(Morwel::GameServices_CreatedTag(i));
    {
        std::string joined;
        for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
        ReportFacts::Line line = report.Start("registered");
        line.Fact("game_services", names.size()).Say(" game services created:");
        if (!names.empty()) line.Say(" ").Fact("game_service_list", joined);
    }
    names.clear();
    for (const iModule* module = cModuleManager::GetMe()->mpModules; module != nullptr; module = module->mpNextModule) {
        names.emplace_back(module->GetpModuleName());
    }
    list("module_list", "modules:", names);
    names.clear();
    for (const cRillAssetHandler* handler = gRillAssetManager.mpHandlers; handler != nullptr; handler = handler->mpNext) {
        names.emplace_back(handler->mpTypeName != nullptr ? handler->mpTypeName : "?");
    }
    list("asset_handler_list", "asset handlers:", names);
    names.clear();
    for (u32 t = 0; t < gHybridManager.mHybridCount; ++t) names.emplace_back(gHybridManager.GetpHybridName(t));
    list("entity_type_list", "entity types:", names);
    names.clear();
    for (u32 index = 0; index < gHybridManager.mPluginCount; ++index) {
        const HybridPluginInfo* plugin = gHybridManager.GetpPluginInfo(index);
        names.emplace_back(plugin != nullptr ? plugin->mpName : "?");
    }
    list("plugin_type_list", "entity plugin types:", names);
    // What each entity type's plugin table names.
    ReportFacts::Line line = report.Start("registered.plugins_of");
    line.Say("entity type plugins:");
    for (u32 t = 0, listed = 0; t < gHybridManager.mHybridCount; ++t) {
        const HybridInfo* type = gHybridManager.GetpHybridInfo(t);
        if (type->mPlugInCount == 0) {
            continue;
        }
        std::string plugins;
        for (u32 e = 0; e < type->mPlugInCount; ++e) {
            const char* plugin = HybridPluginNameOfKind(type->mpOffsets[e].Kind());
            plugins += (e == 0 ? "" : " ") + std::string(plugin != nullptr ? plugin : "?");
        }
        line.Say(listed++ == 0 ? " " : ", ").Say(type->mpName).Say(" (").Fact(type->mpName, plugins).Say(")");
    }
}

// The entity types refused at start-up for a plugin nobody registered: a fault, so every report names them.
std::string RefusedEntityTypesLine() {
    std::string refused;
    for (u32 t = 0; t < gHybridManager.mHybridCount; ++t) {
        const HybridInfo* type = gHybridManager.GetpHybridInfo(t);
        if (type->mpRefusedPlugin != nullptr) {
            refused += refused.empty() ? " " : ", ";
            refused += std::string(type->mpName) + " (its plugin " + type->mpRefusedPlugin + " is not registered)";
        }
    }
    return "quorvane: refused entity types:" + (refused.empty() ? std::string(" none") : refused) + "\n";
}

}  // namespace

RunSummary SummariseRun(const BootReport& boot, const LoopReport& loop) {
    RunSummary summary;
    summary.discFolder = boot.discRoot;
    summary.testDisc = boot.testDisc;
    summary.gameCode = boot.gameCode;
    summary.passes = loop.passes;
    summary.seconds = loop.seconds;
    summary.fastForward = loop.fastForward;
    summary.shellState = QuorvaneGames::GetStateName(gQuorvaneGames.m_GameState);
    summary.endedBy = EndedBy(loop);
    summary.players = gQuorvaneProfileManager.m_PlayerCount;
    for (u32 i = 0; i < gQuorvaneProfileManager.m_PlayerCount; ++i) {
        summary.guests += gQuorvaneProfileManager.IsPlayerGuest(static_cast<s32>(i)) ? 1 : 0;
    }
    summary.bootSave = "none";
    if (!boot.discProblem.empty()) summary.problems.push_back("the disc folder " + boot.discProblem);
    for (const SaveLog::Event& event : SaveLog::Events()) {
        switch (event.kind) {
            case SaveLog::Kind::BootNone:
                break;
            case SaveLog::Kind::BootLoaded:
                summary.bootSave = "loaded " + event.entry;
                break;
            case SaveLog::Kind::BootCorrupt:
                summary.bootSave = "found the save corrupt";
                summary.problems.push_back("the save was corrupt (" + event.detail + ")");
                break;
            case SaveLog::Kind::Saved:
                ++summary.savesWritten;
                break;
            case SaveLog::Kind::SaveFailed:
                ++summary.savesFailed;
                summary.problems.push_back("the save of " + event.entry + " failed at pass " + std::to_string(event.pass));
                break;
        }
    }
    if (gQuorvaneProfileManager.mPendingSave || (gQuorvaneProfileManager.mFlags & cQuorvaneProfileManager::kFlagAutosaving) != 0) {
        summary.problems.push_back("a save still pending at exit");
    }
    if (const ChapterManager* chapters = ChapterManager::GetInstance(); chapters != nullptr && chapters->GetFailedFile() != nullptr) {
        summary.problems.push_back("chapter \"" + std::string(chapters->GetCurrentChapterName()) + "\" failed to load");
    }
    if (Platform::ScreenshotsOn() && Platform::ScreenshotsInexact() != 0) {
        summary.problems.push_back(std::to_string(Platform::ScreenshotsInexact()) + " pictures not exact");
    }
    summary.digest = loop.digest;
    return summary;
}

// The summary's facts as key=value lines in the file QUORVANE_REPORT_FILE names; one that cannot be
// written is named in one line and the run's end goes on.
void WriteReportFile(const RunSummary& summary, const ReportFacts& report) {
    const std::string& path = Platform::Settings().reportFile;
    if (path.empty()) return;
    const std::string text = SummaryKeyValues(summary) + report.KeyValues();
    FILE* file = std::fopen(path.c_str(), "w");
    const bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = file != nullptr && std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stdout, "quorvane: QUORVANE_REPORT_FILE=%s: cannot be written\n", path.c_str());
    }
}

ReportFacts DescribeRunFacts(const BootReport& boot, const LoopReport& loop) {
    ReportFacts report;
    {
        ReportFacts::Line line = report.Start("disc");
        line.Say("disc folder \"").Fact("folder", boot.discRoot).Say("\"");
        if (!boot.discProblem.empty()) line.Say(" (").Fact("problem", boot.discProblem).Say("; no game data)");
        if (boot.testDisc) line.Say(" (the test disc)").Mark("test");
        line.Say(", game code ").Fact("game_code", boot.gameCode.empty() ? std::string("none") : boot.gameCode);
    }
    report.Start("").Say("options: ").Fact("options", boot.options.empty() ? std::string("none") : boot.options);
    report.Start("video")
        .Say("video mode ")
        .Fact("width", boot.videoMode.screenWidth)
        .Say("x")
        .Fact("height", boot.videoMode.screenHeight)
        .Say(" ")
        .Fact("system", boot.videoMode.tvMode == Screen::eTVSYSTEM_PAL ? "PAL" : "NTSC");
    if ((boot.sas.flags & SAS_FLAG_BIGVFS) != 0) {
        u32 registered = 0;
        for (s32 handle : Morwel::s_DataBIGFile) {
            registered += handle >= 0 ? 1 : 0;
        }
        for (s32 handle : Morwel::s_MoviesBIGFile) {
            registered += handle >= 0 ? 1 : 0;
        }
        registered += Morwel::s_MusicBIGFile >= 0 ? 1 : 0;
        ReportFacts::Line line = report.Start("archives");
        line.Say("packed archives in use").Mark("used");
        if (!boot.archiveOnDisc) line.Say(" (" + std::string(kArchiveOnDisc) + " ").Fact("problem", boot.archiveProblem).Say(")");
        line.Say(": ").Fact("registered", registered).Say(" of 9 registered");
        // An archive that is on the disc but was not registered is named with its fault; the optional
        // ones that are simply absent are not.
        for (u32 i = 0; i < Morwel::GameServices_ArchiveCount(); ++i) {
            if (Morwel::GameServices_ArchiveHandle(i) >= 0) {
                continue;
            }
            std::string name = Morwel::GameServices_ArchiveName(i);
            std::replace(name.begin(), name.end(), '\\', '/');
            const std::string problem = Platform::DvdFileProblem(name.c_str());
            if (problem != "is missing") {
                line.Say("; " + name + " ").Fact("refused." + name, problem.empty() ? "was refused by the archive reader" : problem);
            }
        }
    } else {
        report.Start("archives")
            .Say("packed archives not used: ")
            .Fact("unused_because", boot.discProblem.empty() ? std::string(kArchiveOnDisc) + " " + boot.archiveProblem
                                                             : "the disc folder " + boot.discProblem)
            .Say(", files are read loose from the disc");
    }
    RegistrationLines(report);
    {
        // Per type that made any: the entities created, destroyed and stepped (its SimUpdate calls).
        ReportFacts::Line line = report.Start("entities");
        line.Say("entities:");
        u32 active = 0;
        for (u32 t = 0; t < gHybridManager.mHybridCount; ++t) {
            const HybridInfo* type = gHybridManager.GetpHybridInfo(t);
            if (type->mCreatedCount == 0 && type->mDestroyedCount == 0) {
                continue;
            }
            const std::string name = type->mpName;
            line.Say(active++ == 0 ? " " : ", ").Say(name).Say(" created ").Fact(name + ".created", type->mCreatedCount);
            line.Say(" destroyed ").Fact(name + ".destroyed", type->mDestroyedCount);
            line.Say(" stepped ").Fact(name + ".stepped", type->mSteppedCount);
        }
        if (active == 0) line.Say(" none");
    }
    u32 saveRecords = 0;
    for (const ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
        ++saveRecords;
    }
    report.Start("profile_data")
        .Say("profile data: ")
        .Fact("records", saveRecords)
        .Say(" save records, ")
        .Fact("bytes", gQuorvaneProfileManager.GetProfileSize())
        .Say(" bytes");
    MemoryOutputStream highscores(nullptr, INT32_MAX);
    gHighscoresSave.Serialise(highscores);
    report.Start("high_score_record")
        .Say("high-score record: ")
        .Fact("tables", cHighscoresGlobalSave::kTables)
        .Say(" tables, ")
        .Fact("bytes", highscores.BytesWritten())
        .Say(" bytes");
    HubLine(report);
    report.Print(HighScoreModeLine() + GameShowLine() + ScreenTextsLine());
    report.Start("script_manager").Say("script manager last stepped at ").Fact("last_step_ms", gScriptManager.GetLastTick().Milliseconds()).Say(" ms");
    report.Start("").Say("hints: ").Fact("hints", HintMessage::gNumHints);
    report.Start("shell")
        .Say("shell state ")
        .Fact("state", QuorvaneGames::GetStateName(gQuorvaneGames.m_GameState))
        .Say(", movie state ")
        .Fact("movie_state", gQuorvaneGames.m_MovieState);
    report.Print(MoviesLine() + MusicLine() + SpeakersLine() + GameFlowLine() + TasksLine());
    SavesLines(report, loop);
    report.Print(CameraLine() + GameCameraLine() + PictureSearchLine());
    {
        // The last tweezers game begun: its turns, how they ended, and the extra minigames and specialists.
        const SurjoGame::Tally& tally = SurjoGame::ms_LastTally;
        report.Start("surjo")
            .Say("surjo: turns ")
            .Fact("turns", tally.turns)
            .Say(", extracted ")
            .Fact("extracted", tally.extracted)
            .Say(", failed ")
            .Fact("failed", tally.failed)
            .Say(", pre-op ")
            .Fact("pre_ops", tally.preOps)
            .Say(", emergencies ")
            .Fact("emergencies", tally.emergencies)
            .Say(", specialists ")
            .Fact("specialists", tally.specialists);
    }
    if (const ChapterManager* chapters = ChapterManager::GetInstance(); chapters != nullptr && chapters->GetFailedFile() != nullptr) {
        report.Start("chapter")
            .Say("chapter \"")
            .Fact("failed", chapters->GetCurrentChapterName())
            .Say("\" failed to load: ")
            .Fact("failed_file", chapters->GetFailedFile())
            .Say(" is missing or unreadable");
    }
    {
        ReportFacts::Line line = report.Start("screens");
        line.Say("screens entered:");
        std::string entered;
        for (std::size_t i = 0; i < GUIScreenLog::Entries().size(); ++i) {
            entered += (i == 0 ? "" : ", ") + GUIScreenLog::Entries()[i];
        }
        if (!entered.empty()) line.Say(" ").Fact("entered", entered);
        if (GUIScreenLog::Dropped() != 0) line.Say(" and ").Fact("more", GUIScreenLog::Dropped()).Say(" more");
        if (entered.empty()) line.Say(" none");
    }
    {
        ReportFacts::Line line = report.Start("shell");
        line.Say("shell states:");
        std::string states;
        for (std::size_t i = 0; i < loop.shellStates.size(); ++i) {
            states += (i == 0 ? "" : ", ") + std::string(QuorvaneGames::GetStateName(static_cast<QuorvaneGames::GameState>(loop.shellStates[i])));
        }
        line.Say(" ").Fact("states", states.empty() ? std::string("none") : states);
    }
    u32 guests = 0;
    for (u32 i = 0; i < gQuorvaneProfileManager.m_PlayerCount; ++i) {
        guests += gQuorvaneProfileManager.IsPlayerGuest(static_cast<s32>(i)) ? 1 : 0;
    }
    report.Start("players")
        .Say("players signed in: ")
        .Fact("signed_in", gQuorvaneProfileManager.m_PlayerCount)
        .Say(", ")
        .Fact("guests", guests)
        .Say(" of them guests");
    // One line for each hosted game's play that ended, in order.
    for (u32 i = 0; i < Games::PlayCount(); ++i) {
        if (const Games::PlayReport* play = Games::GetPlay(i)) {
            const std::string seats = {play->seats[0], ' ', play->seats[1], ' ', play->seats[2], ' ', play->seats[3]};
            std::string scores;
            for (u32 seat = 0; seat < Games::kReportedSeats; ++seat) scores += (seat == 0 ? "" : " ") + std::to_string(play->scores[seat]);
            report.Start("game." + std::to_string(i + 1))
                .Say("game ")
                .Fact("name", play->name)
                .Say(": mode ")
                .Fact("mode", play->mode)
                .Say(", seats ")
                .Fact("seats", seats)
                .Say(", scores ")
                .Fact("scores", scores)
                .Say(", result ")
                .Fact("result", play->result == Games::kResultDraw ? std::string("draw") : "seat " + std::to_string(play->result) + " won")
                .Say(", play steps ")
                .Fact("steps", play->steps);
        }
    }
    if (Torrel* tower = Torrel::mInstance) {
        report.Print("quorvane: tower: " + tower->TowerReport() + "\n");
    }
    if (Games::PlayCount() > Games::kMaxPlays) {
        report.Start("game").Fact("more", Games::PlayCount() - Games::kMaxPlays).Say(" more plays of games not listed");
    }
    {
        ReportFacts::Line line = report.Start("streams");
        line.Say("streams:");
        for (s32 i = 0; i < gStreamManager.GetStreamCount(); ++i) {
            const StreamManager::StreamInfo& stream = gStreamManager.GetStream(i);
            const std::string n = std::to_string(i + 1) + ".";
            line.Say(i == 0 ? " " : ", ").Fact(n + "type", StreamManager::GetTypeName(stream.type));
            line.Say(" slot ").Fact(n + "slot", static_cast<int>(stream.slot)).Say(" \"").Fact(n + "name", stream.name).Say("\" ");
            line.Fact(n + "state", stream.pendingLoads != 0 ? "requested" : stream.failedFiles == 0 ? "loaded" : "failed");
            if (stream.pendingLoads == 0 && stream.failedFiles != 0) {
                line.Say(" (").Fact(n + "failed_files", static_cast<int>(stream.failedFiles)).Say(" of ");
                line.Fact(n + "files", static_cast<int>(stream.files)).Say(" files could not be loaded)");
            }
        }
        if (gStreamManager.GetStreamCount() == 0) line.Say(" none");
    }
    std::string text;
    char line[512];
    const AnimAssetHandler::Summary animations = gAnimAssetHandler.Summarise();
    std::snprintf(line, sizeof line, "quorvane: animations: %u loaded (%u channels, %u weighted curves), %u refused\n",
                  animations.assets, animations.channels, animations.weightedCurves, gAnimAssetHandler.GetRefusedCount());
    text += line;
    // The hub camera's curve animation: where its last evaluation put the camera.
    const QuorvaneAnimPlayer& hubCamera = QuorvaneGameBase::GetCamera().m_AnimPlayer;
    const char* played = gAnimAssetHandler.GetAnimName(hubCamera.m_AnimationAsset);
    if (played != nullptr && hubCamera.m_AnimPlayer.GetAssetClient() != nullptr) {
        const cVector& at = hubCamera.m_AnimatedMatrix.wa;
        std::snprintf(line, sizeof line, "quorvane: hub camera animation \"%s\" at %.4f s: camera at (%.4f, %.4f, %.4f)\n",
                      played, static_cast<double>(hubCamera.m_AnimPlayer.GetLastEvaluateTime()), static_cast<double>(at.x),
                      static_cast<double>(at.y), static_cast<double>(at.z));
    } else {
        std::snprintf(line, sizeof line, "quorvane: hub camera animation none\n");
    }
    text += line;
    text += RefusedEntityTypesLine();
    text += PluginsLine() + PluginNodesLine();
    std::snprintf(line, sizeof line, "quorvane: %d textures and %d materials registered; textures:",
                  EngineTextureManager::NumTexturesRegistered, EngineMaterialManager::NumMaterialsRegistered);
    text += line;
    u32 textures = 0;
    for (s32 id = 0; EngineTextureManager::TextureList != nullptr && id < EngineTextureManager::TextureList_HWM; ++id) {
        const EngineTexture& entry = EngineTextureManager::TextureList[id];
        if (entry.EngineTextureSentinel == EngineTextureMipMap::kSentinel && !entry.mCollecting) {
            text += textures++ == 0 ? " " : ", ";
            text += entry.name;
        }
    }
    text += textures == 0 ? " none\n" : "\n";
    const Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance();
    std::snprintf(line, sizeof line, "quorvane: popup manager %s, %u pauses outstanding, pause menu %s, game %s\n",
                  popups != nullptr ? "present" : "none", popups != nullptr ? popups->mSimPaused.load() : 0u,
                  gInGameFlow.m_PausedFlow.IsOpen() ? "open" : "closed", ::GameState::IsPaused() ? "paused" : "running");
    text += line;
    text += Legacy2DLine();
    {
        const FE::WiiHomeMenuController& home = FE::gWiiHomeMenuController;
        std::snprintf(line, sizeof line,
                      "quorvane: HOME menu state %d, opened %u times, closed by button 0 %u times, by button 1 %u times, "
                      "by button 2 %u times, blocked icon shown %u times\n",
                      static_cast<int>(home.GetState()), home.m_TimesOpened, home.m_ClosedBy[0], home.m_ClosedBy[1],
                      home.m_ClosedBy[2], home.m_BlockedIconsShown);
    }
    text += line;
    report.Print(text);
    text.clear();
    if (loop.scriptedInput) {
        for (u32 pad = 0; pad < 4; ++pad) {
            report.Start("remote." + std::to_string(pad))
                .Say("remote " + std::to_string(pad) + " pressed ")
                .Fact("pressed", TallyLine(loop.input.pressed[pad]))
                .Say("; released ")
                .Fact("released", TallyLine(loop.input.released[pad]));
        }
    }
    report.Start("loop")
        .Fact("passes", loop.passes)
        .Say(" main-loop passes, ")
        .Fact("logic_steps", loop.logicSteps)
        .Say(" logic steps, ")
        .Fact("frames_submitted", loop.submittedFrames)
        .Say(" frames submitted");
    if (const KVPhysicsManager* physics = KVPhysicsManager::GetInstance(); physics != nullptr && physics->GetWorld() != nullptr) {
        const KVPhysicsManager::Summary world = physics->Summarise();
        const kv::collision::AABBox& extent = physics->GetWorld()->m_spatialMap->m_extent;
        std::snprintf(line, sizeof line,
                      "quorvane: physics: world \u00B1%.0f, heap %u of %u bytes, %u steps, %u bodies (%u active, %u frozen, "
                      "%u static), %u contacts last step, plugins: physics %u (%u active, %u frozen), collision meshes "
                      "%u, state hash %08x, %u casts\n",
                      static_cast<double>(extent.m_max.x), world.heapUsed, world.heapSize, physics->GetStepCount(),
                      world.bodies, world.active, world.frozen, world.statics, world.contacts, world.plugins,
                      world.pluginsActive, world.pluginsFrozen, world.collisionMeshes, physics->StateHash(),
                      physics->m_CastCount);
    } else {
        std::snprintf(line, sizeof line, "quorvane: physics: no world\n");
    }
    text += line;
    text += PhysicsPluginsLine();
    {
        const PluginAnimateCounters& animation = PluginAnimate::ms_Counters;
        std::snprintf(line, sizeof line,
                      "quorvane: animation: views made %u, animations started %u, completed %u, steps advanced %u "
                      "(%u culled), bones pushed %u\n",
                      animation.mViewsMade, animation.mAnimationsStarted, animation.mAnimationsCompleted,
                      animation.mStepsAdvanced, animation.mStepsCulled, animation.mBonesPushed);
        text += line;
    }
    {
        const cRenderFrameWork* frames = cRenderFrameWork::GetMe();
        std::snprintf(line, sizeof line,
                      "quorvane: render: %u frames run by the frame driver (%u submitted since game start), %u views built, "
                      "%u camera slots in use, %u layer groups, %d engine layers, %u lights and %u fog maps in use, %u shadow "
                      "frames begun, %u cells visible in the last frame\n",
                      frames->mFramesRun, loop.submittedFrames - frames->mFramesBeforeGame, frames->mViewsBuilt,
                      CameraMan::ActiveCount(), static_cast<u32>(LayerManager::GetGroups()), LayerManager::active_layers,
                      cLights::Singleton.world_lights.lights + cLights::Singleton.fx_lights.lights,
                      cFogMapRender::mSingleton.FogMapCount(), ShadowRender::mSingleton.frames_begun,
                      static_cast<u32>(std::popcount(Visibility::CVisibilityCull::mvisiblecells.v[0]) +
                                       std::popcount(Visibility::CVisibilityCull::mvisiblecells.v[1])));
        text += line;
    }
    {
        // What of the render road ran since start-up: a count left at 0 names a path the disc never drew.
        const ShadowRender& shadows = ShadowRender::mSingleton;
        std::snprintf(line, sizeof line,
                      "quorvane: render paths: shadows drawn blob %u, square %u, projected texture %u, projected geometry %u; "
                      "portal walks %u (%u through a portal); animated-material passes %u, fade draws %u; blend-shape "
                      "draws %u\n",
                      shadows.shadows_drawn[ShadowRender::eDRAWN_BLOB], shadows.shadows_drawn[ShadowRender::eDRAWN_SQUARE],
                      shadows.shadows_drawn[ShadowRender::eDRAWN_PROJECTED_TEXTURE],
                      shadows.shadows_drawn[ShadowRender::eDRAWN_PROJECTED_GEOMETRY], Visibility::CVisibilityCull::msWalks,
                      Visibility::CVisibilityCull::msWalksThroughPortals, GROPERSHOWER::msIteratedPasses,
                      GROPERSHOWER::msFadeDraws, cModelRender::msBlendshapeDraws);
        text += line;
    }
    {
        // Records held by the live entities' plugins against those in use in the managers: a record an
        // unloaded entity kept shows as a difference.
        const WorldPluginReport world = BuildWorldPluginReport();
        std::snprintf(line, sizeof line,
                      "quorvane: world plugins: held lights %u, modulators %u, blooms %u, bloom rays %u, fog maps %u; "
                      "in use lights %u, modulators %u, blooms %u, bloom rays %u, fog maps %u; made lights %u, modulators "
                      "%u, blooms %u, bloom rays %u, fog maps %u; effects %u (%u on); fades %u (none %u, fading in %u, "
                      "faded in %u, fading out %u, faded out %u, oscillating %u); trigger mails enter %u, inside %u, exit %u\n",
                      world.held[eWORLD_LIGHT], world.held[eWORLD_MODULATOR], world.held[eWORLD_BLOOM],
                      world.held[eWORLD_BLOOM_RAY], world.held[eWORLD_FOG_MAP], world.inManagers[eWORLD_LIGHT],
                      world.inManagers[eWORLD_MODULATOR], world.inManagers[eWORLD_BLOOM],
                      world.inManagers[eWORLD_BLOOM_RAY], world.inManagers[eWORLD_FOG_MAP], world.made[eWORLD_LIGHT],
                      world.made[eWORLD_MODULATOR], world.made[eWORLD_BLOOM], world.made[eWORLD_BLOOM_RAY],
                      world.made[eWORLD_FOG_MAP], world.effects, world.effectsOn, world.fades, world.fadeStates[0],
                      world.fadeStates[1], world.fadeStates[2], world.fadeStates[3], world.fadeStates[4],
                      world.fadeStates[5], world.mails[ENTER], world.mails[INSIDE], world.mails[EXIT]);
        text += line;
    }
    text += LevelAudioReportLine();
    {
        const WaterSurfaceRunReport& water = cHybridWaterSurface::sReport;
        std::snprintf(line, sizeof line,
                      "quorvane: water: surfaces %u, steps %u, drops applied %u, largest height %.4f, height-field checksum "
                      "%08x, meshes drawn %u\n",
                      water.surfaces, water.steps, water.drops, static_cast<double>(water.largestHeight),
                      cHybridWaterSurface::ReportChecksum(), water.meshes);
        text += line;
    }
    text += AnimatedObjectsReportLine();
    text += FacialAnimationReportLine();
    text += SoundReportLine();
    text += DialogueReportLine();
    text += AudioOutputReportLines();
    text += AgentReportLine();
    text += CameraPluginsReportLine();
    text += CharactersReportLine();
    {
        u32 live = 0;
        for (const cParticleBucket* b = cParticleBucketManager::Singleton.mpUsed; b != nullptr; b = b->mpManagerNext) {
            live += static_cast<u32>(std::popcount(b->mActiveBits));
        }
        const cParticleRender& particles = cParticleRender::mSingleton;
        std::snprintf(line, sizeof line,
                      "quorvane: effects: runtime %s, %u definitions, %u instances, %u emitters, %u live particles, %u batches "
                      "drawn (%u particles) in %u frames (frames %u to %u), %u update passes, %u render passes, %u "
                      "post-processing renders (%u drawn)\n",
                      cBrisaFX::mEnabledFlag ? "on" : "off", cBrisaEffectManager::mSingleton.mEffectDefCount,
                      cBrisaEffectManager::mSingleton.mEffectCount, cParticleEmitterManager::mSingleton.mUsedCount, live,
                      particles.mBatchesTotal, particles.mParticlesTotal, gParticleRenderSC.mFramesDrawn,
                      gParticleRenderSC.mFirstFrameDrawn, gParticleRenderSC.mLastFrameDrawn, particles.mUpdatePasses,
                      particles.mRenderPasses, BrisaPostProRenderSC::msRenders, BrisaPostProRenderSC::msDraws);
        text += line;
        const cParticleRenderSC& sc = gParticleRenderSC;
        std::snprintf(line, sizeof line,
                      "quorvane: effects drawing: batches by shape %u sprite, %u quad, %u box, %u tilt, %u axis, %u ribbon "
                      "quad, %u ribbon tilt, %u ribbon axis, %u mesh, %u mesh sprite, %u tilt2; %u display lists, %u mesh "
                      "draws; %u effect light updates, %u effect lights lit at the end; geometry: %u descriptors drawn, %u "
                      "display lists\n",
                      sc.mShapeBatches[0], sc.mShapeBatches[1], sc.mShapeBatches[2], sc.mShapeBatches[3], sc.mShapeBatches[4],
                      sc.mShapeBatches[5], sc.mShapeBatches[6], sc.mShapeBatches[7], sc.mShapeBatches[8], sc.mShapeBatches[9],
                      sc.mShapeBatches[10], sc.mDisplayLists, sc.mMeshDraws, cBrisaLightEffectManager::mSingleton.mLightUpdates,
                      cBrisaLightEffectManager::mSingleton.RegisteredLights(), cBrisaGeomEffectManager::mSingleton.mDescriptorDraws,
                      BrisaGeomRenderSC::gDisplayLists);
        text += line;
    }
    std::snprintf(line, sizeof line,
                  "quorvane: text and screen passes: %llu font quads, %llu fade passes, %llu bloom composites, %llu light-ray "
                  "layers, %llu depth-of-field passes, %llu motion-blur passes drawn\n",
                  static_cast<unsigned long long>(Morwel::RFW::cTarnFont::msQuadsDrawn),
                  static_cast<unsigned long long>(cFadeRender::msPassesDrawn),
                  static_cast<unsigned long long>(cBloomRender::msBloomPasses),
                  static_cast<unsigned long long>(cBloomRender::msRayLayers),
                  static_cast<unsigned long long>(cDofRender::msPassesDrawn),
                  static_cast<unsigned long long>(cMotionBlurRenderCG::msPassesDrawn));
    text += line;
    report.Print(text);
    report.Start("gpu")
        .Fact("frames_shown", loop.shownFrames)
        .Say(" frames shown by the GPU, ")
        .Fact("draw_dones", loop.gpuDrawDones)
        .Say(" draw-done, ")
        .Fact("display_lists", loop.gpuDisplayLists)
        .Say(" display lists called");
    report.Start("loop")
        .Say("the loop took ")
        .Fact("seconds", loop.seconds, 2)
        .Say(" s of host time, ")
        .Fact("passes_per_second", loop.seconds > 0 ? loop.passes / loop.seconds : 0.0, 1)
        .Say(" passes a second, ")
        .Say(std::to_string(loop.passes))
        .Say(" passes over ")
        .Fact("retraces", loop.retraces)
        .Say(" retraces");
    {
        ReportFacts::Line digest = report.Start("run");
        digest.Say(loop.fastForward ? "fast-forward on the virtual clock" : "real time");
        if (loop.fastForward) digest.Mark("fast_forward");
        digest.Say(", run digest ").Hex("digest", loop.digest, 16);
    }
    if (Platform::ScreenshotsOn()) {
        const std::vector<std::string>& shots = Platform::ScreenshotsWritten();
        std::string names;
        for (size_t i = 0; i < shots.size(); ++i) names += (i == 0 ? "" : ", ") + shots[i];
        report.Start("screenshots")
            .Fact("written", shots.size())
            .Say(" screenshots written to ")
            .Fact("folder", Platform::Settings().screenshotFolder)
            .Say(": ")
            .Fact("files", shots.empty() ? std::string("none") : names);
        const Platform::GxFrameCounts frames = Platform::GxDeviceFrameCounts();
        report.Start("rasterizer")
            .Say("the rasterizer drew ")
            .Fact("pixels", Platform::GxDevicePixelsDrawn())
            .Say(" pixels in ")
            .Fact("triangles", Platform::GxDeviceTrianglesDrawn())
            .Say(" triangles, ")
            .Fact("frames_drawn", frames.drawn)
            .Say(" of ")
            .Fact("frames", frames.drawn + frames.skipped)
            .Say(" frames; ")
            .Fact("inexact", Platform::ScreenshotsInexact())
            .Say(" pictures not exact");
    }
    report.Start("run").Say("ended ").Say(loop.exitRequested ? "by " : "after ").Fact("ended_by", EndedBy(loop));
    return report;
}

std::string DescribeRun(const BootReport& boot, const LoopReport& loop) { return DescribeRunFacts(boot, loop).Text(); }

}  // namespace Quorvane
