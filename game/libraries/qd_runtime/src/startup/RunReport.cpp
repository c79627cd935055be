/*
 * Turns the state left at the end of a run into a report, both as readable lines and as named
 * facts. DescribeRunFacts starts the lines and calls the helpers above it, each of which reads one
 * part of the program through its globals or singletons, while SummariseRun gathers the short
 * summary separately. On a line, Say adds plain words and Fact adds a value under a key. The
 * globals are read as they stand at the call, so both must run after the loop has returned and
 * before the managers are taken down.
 */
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
#include "report/ReportFacts.h"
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
        // Inputs never used are left out, so an idle pad yields an empty text and then the word
        // "nothing". The index is shared with kInputNames, so the names must follow the enum's
        // order. The array would accept too few names and fill the rest with null pointers, which
        // std::string cannot be built from.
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
    // The hub's state is read from the shell's own member, the same one HighScoreModeLine reports,
    // so the two lines agree within one report.
    const s32 hub = gQuorvaneGames.m_DPR.m_State;
    const IGamePodSet* set = gGamePod.m_CurrentSet;
    // The set is recognised by its address against the wall's three built-in sets. Whatever else
    // is on show falls through to "party", so a new built-in set needs its own test here or it
    // will be reported as a party set.
    const char* setName = set == nullptr                      ? "none"
                          : set == &gGamePod.m_GamePodSet     ? "default"
                          : set == &gGamePod.m_OptionsSet     ? "my-stuff"
                          : set == &gGamePod.m_ThemeSet       ? "theme"
                                                              : "party";
    const s32 pod = gGamePod.GetSelectedPod();
    // The tests run left to right: the set must exist before its registration table is measured,
    // and the pod must be non-negative before it is used as an index. A pod outside the table
    // leaves the name null, and the line then shows the pod's number with an empty name.
    const char* box = set != nullptr && pod >= 0 && pod < static_cast<s32>(set->mPodRegistration.size())
                          ? set->mPodRegistration[pod].name
                          : nullptr;
    ReportFacts::Line line = report.Start("hub");
    line.Say("hub state ").Fact("state", DPR::StateName(hub)).Say(", pod wall ").Fact("pod_wall", GamePod::StateName(gGamePod.m_State));
    line.Say(", set ").Fact("set", setName).Say(", selected pod ").Fact("pod", pod).Say(" \"").Fact("pod_name", box != nullptr ? box : "");
    line.Say("\", lift ").Fact("lift", Lift::StateName(gLift.mState));

    static constexpr const char* kMascotStates[KRP::eNUM_STATES] = {"disabled", "off", "idling", "playing"};
    // The state is checked against the size of the name table before it is used as an index, so a
    // value past the known states prints "?". The names stand in the order of the state enum and
    // must be kept so.
    line.Say("; mascot ").Fact("mascot", gKrumple.mState < KRP::eNUM_STATES ? kMascotStates[gKrumple.mState] : "?");
    if (const Hybrid* mascot = gKrumple.GetHybrid()) {
        const cVector& z = mascot->mPosition.GetAxisZ();
        // A z axis of (0, 0, 1) gives 0 and one of (-1, 0, 0) gives atan2(1, 0), printed as
        // 1.5708. The result lies between minus pi and pi, and the length of the axis does not
        // matter, because atan2 uses only the ratio and the signs.
        line.Say(", facing ").Fact("mascot_facing", static_cast<double>(std::atan2(-z.x, z.z)), 4);
    } else {
        line.Say(", facing ").Fact("mascot_facing", "none");
    }

    const cKRPCustomiseManager& dressUp = gKRPCustomiseManager;
    // The answer is used directly as the id of a theme asset. When no theme asset is found under
    // it the pointer is null and the outfit is reported as "mixed". The cast is unchecked and
    // relies on the lookup being made for the theme asset type.
    const s32 shared = dressUp.mCharacter.AreAllBodyPartsInSameTheme();
    const auto* theme = static_cast<const cKRPTheme*>(dressUp.mAssetManager.FindAsset(eKRPAssetType_Theme, shared));
    line.Say("; outfit ").Fact("outfit_gender", dressUp.mCharacter.GetGender() == eKRPGender_Female ? "female" : "male");
    line.Say(", theme ").Fact("outfit_theme", theme != nullptr ? theme->GetName() : "mixed");
    line.Say(", dress-up state ").Fact("dress_up_state", dressUp.mState).Say(", worn ");
    std::string worn;
    char id[16];
    for (u32 type = 0; type < eBodyPartType_NumberOfParts; ++type) {
        // Each part is written as eight hex digits, with a space in front of all but the first.
        // The longest piece is a space, eight digits and the terminating zero, ten characters in
        // all, so it fits the buffer of sixteen.
        std::snprintf(id, sizeof id, "%s%08x", type == 0 ? "" : " ",
                      static_cast<u32>(dressUp.mCharacter.GetBodyPartId(static_cast<eKRPBodyPartType>(type))));
        worn += id;
    }
    line.Fact("outfit_worn", worn);
    // A theme without a stream name gives null, which is reported as an empty name. The theme in
    // use and the one loaded last are given as separate facts because they can differ while a
    // change of theme is under way.
    const char* room = ThemeManager::GetStreamName(gThemeManager.GetCurrentTheme());
    line.Say("; room theme ").Fact("room_theme", static_cast<int>(gThemeManager.GetCurrentTheme()));
    line.Say(" \"").Fact("room_theme_name", room != nullptr ? room : "").Say("\", loaded ");
    line.Fact("room_theme_loaded", static_cast<int>(gThemeManager.m_CurrentLoadedTheme));
}

// The texts the main layer's screen shows: its package's own text objects in the package's order, the
// empty ones left out, each quoted (characters past ASCII as '?').
// Each movie that showed a picture, in the order played: what the player showed and dropped, how much
// of its sound played and how often its clock was pulled toward that sound.
void MoviesLine(ReportFacts& report) {
    const Vidra::SMPlayer& player = Vidra::gSMPlayer;
    ReportFacts::Line line = report.Start("movies");
    line.Say("movies:");
    // The test is on the number of playbacks, not of records, and the early return leaves a line
    // that carries a mark instead of per-movie facts.
    if (player.mPlaybacks == 0) {
        line.Say(" none played").Mark("none");
        return;
    }
    for (u32 i = 0; i < player.mRecordCount; ++i) {
        // The record is copied, so the live figures put into it below stay in this report and
        // leave the player's own record as it was.
        Vidra::SMPlayerRecord record = player.mRecords[i];
        // The movie still playing at the end reports what it has done so far.
        if (i + 1 == player.mRecordCount && player.mStarted && player.mAVPlayer != nullptr &&
            player.mPlaybacks == player.mRecordCount) {
            // The player's live figures belong to the last record only while there are as many
            // records as playbacks. With 5 playbacks and 4 records, the movie now playing has no
            // record, and its figures would otherwise be put under the name of the fourth.
            record.stats = player.mAVPlayer->Stats();
        }
        // The keys carry the movie's place in the list, counted from one, so the first movie's
        // facts are "1.name", "1.pictures" and so on, and two showings of the same movie keep
        // separate keys.
        const std::string n = std::to_string(i + 1) + ".";
        line.Say(i == 0 ? " " : "; ").Fact(n + "name", record.name).Say(": ").Fact(n + "pictures", record.stats.pictures);
        line.Say(" pictures shown, ").Fact(n + "skipped", record.stats.skipped).Say(" skipped, ");
        line.Fact(n + "extra_decodes", record.stats.extraDecodes).Say(" extra decodes, sound ");
        // The player counts the sound in milliseconds and the line gives seconds with two
        // decimals: 12345 ms becomes 12.345 and is cut to two places for the text.
        line.Fact(n + "sound_seconds", static_cast<double>(record.stats.soundMs) / 1000.0, 2).Say(" s, ");
        line.Fact(n + "corrections", record.stats.corrections).Say(" clock corrections");
    }
    // More playbacks than records means that some were not kept. The line gives their number, 2
    // for 6 playbacks and 4 records, so that the list is not taken for complete.
    if (player.mPlaybacks > player.mRecordCount) {
        line.Say("; ").Fact("more", player.mPlaybacks - player.mRecordCount).Say(" more");
    }
}

// Goes from the current screen to its package and on to the package's objects. Each of these may
// be absent, and an absent one leads to a null first object, so the loop does not run and the line
// ends in "none". FENextObject decides the order in which the objects are met.
void ScreenTextsLine(ReportFacts& report) {
    ReportFacts::Line line = report.Start("screen_texts");
    line.Say("screen texts:");
    const cFeBase* screen = GetCurrentGUIScreen() != nullptr ? GetCurrentGUIScreen()->m_Package : nullptr;
    const FEPackage* package = screen != nullptr ? screen->GetPackage() : nullptr;
    u32 count = 0;
    for (const FEObject* o = package != nullptr ? package->GetFirstObject() : nullptr; o != nullptr; o = FENextObject(o)) {
        // The object's type is tested before the cast, since only an FE_String object may be read
        // as a FEString. Objects of other types get a null text and are passed over by the next
        // test, together with strings that are null or empty.
        const char16_t* wide = o->Type == FE_String ? static_cast<const FEString*>(o)->string.GetString() : nullptr;
        if (wide == nullptr || *wide == u'\0') {
            continue;
        }
        std::string text;
        for (; *wide != u'\0'; ++wide) {
            text += *wide >= 0x20 && *wide < 0x7F ? static_cast<char>(*wide) : '?';
        }
        ++count;
        // The key is the number of the text among those shown, not its place in the package: if
        // the second and fifth objects have text, their keys are "1" and "2".
        line.Say(count > 1 ? ", \"" : " \"").Fact(std::to_string(count), text).Say("\"");
    }
    if (count == 0) line.Say(" none");
}

// The high-score mode: the hub's active subsystem, the mode's state and round, the run's ten mini-games
// (game/id) and the current round's target.
void HighScoreModeLine(ReportFacts& report) {
    // Maps a game to the name the report uses. The default covers an entry with no game or one not
    // listed here, so such an entry still appears in its place, as "-" with its id.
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
    std::string games;
    for (const SinglePlayerGamesManager::MiniGameData& game : mode.mGamesToPlay) {
        // Entries are joined by spaces in the order they are to be played, for example "Torrel/3
        // Surjo/1". The names therefore must not contain a space or a slash, or the fact could no
        // longer be split.
        games += (games.empty() ? "" : " ") + std::string(gameName(game.mBaseGame)) + "/" + std::to_string(game.mID);
    }
    ReportFacts::Line line = report.Start("high_score_mode");
    line.Say("high-score mode: hub ").Fact("hub", DPR::StateName(hub)).Say(", state ").Fact("state", mode.GetStateName());
    line.Say(", round ").Fact("round", mode.mRound.mCurrentRoundNumber).Say(", games");
    // With nothing to play the fact is left out altogether instead of being written with an empty
    // value, so a reader of the facts must allow for the key being absent.
    if (!games.empty()) line.Say(" ").Fact("games", games);
    line.Say(", target ").Fact("target", mode.mRoundSuccessScore);
}

// The game show's stage while it stands: its players, the board's tracks and sector ends (read from the
// nodes' types), where the pieces stand (one node when all share it), the audience's streams and lights and
// the wheel's category; else the manager's state.
void GameShowLine(ReportFacts& report) {
    const GameShowGame& stage = gGameShowManager.mGameShowGame;
    ReportFacts::Line line = report.Start("game_show");
    // The board, the pieces, the crowd and the wheel are read only past this point. Without an
    // initialised stage, the manager's state is the one thing reported, and the keys of the stage
    // do not appear.
    if (!stage.IsInitialised()) {
        line.Say("game show: no stage, manager ").Fact("manager", gGameShowManager.GetStateName());
        return;
    }
    line.Say("game show: stage ready, ").Mark("stage_ready").Fact("players", stage.GetNumPlayers()).Say(" players, tracks ");
    line.Fact("tracks", GameShowBoard::kNumTracks).Say(" \u00d7 ").Fact("nodes", stage.mBoard.GetNumNodes()).Say(", sector ends");
    std::string ends;
    for (s32 node = 0; node < stage.mBoard.GetNumNodes(); ++node) {
        // The sector ends are taken from track 0 alone and stand for the board. The numbers are
        // node indices counted from zero, the same numbering the pieces' positions use, so the two
        // facts can be compared.
        if (stage.mBoard.mNodeList[0][node].mType == eBNT_SectorEnd) {
            ends += (ends.empty() ? "" : " ") + std::to_string(node);
        }
    }
    if (!ends.empty()) line.Say(" ").Fact("sector_ends", ends);
    std::string pieces;
    bool shared = true;
    for (s32 i = 0; i < stage.mNumUsedPlayingPieces; ++i) {
        pieces += (pieces.empty() ? "" : " ") + std::to_string(stage.mPlayingPieces[i].mCurNodeIdx);
        // Compares each piece with the first one, and once a piece differs the flag stays false
        // for the rest of the loop.
        shared = shared && stage.mPlayingPieces[i].mCurNodeIdx == stage.mPlayingPieces[0].mCurNodeIdx;
    }
    // Pieces on nodes 4, 4 and 4 are reported as "4", while 4, 4 and 7 stay "4 4 7". With no
    // pieces the flag is still true, so the count is tested too. The text then stays empty and the
    // fact is left out.
    if (shared && stage.mNumUsedPlayingPieces > 0) {
        pieces = std::to_string(stage.mPlayingPieces[0].mCurNodeIdx);
    }
    line.Say(", pieces at");
    if (!pieces.empty()) line.Say(" ").Fact("pieces", pieces);
    const s32 lights = stage.mCrowd.mCrowdLightState;
    line.Say(", crowd streams ").Fact("crowd_streams", stage.mCrowd.GetNumStreams()).Say(", lights ");
    // The state is signed, so both ends of the range are tested before it selects a name. A value
    // below zero or past the last state is reported as "none".
    line.Fact("lights", lights >= 0 && lights < GameShowCrowd::eCLS_NumCrowdLightStates ? GameShowCrowd::CROWD_LIGHT_STATE_NAMES[lights] : "none");
    line.Say(", wheel category ").Fact("wheel_category", static_cast<int>(stage.mWhirligo.GetMiniGameCategory()));
}

// The game flow's state, frame number, saved states and platform pauses, and the last level load's name
// and the steps it went through.
void GameFlowLine(ReportFacts& report) {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    ReportFacts::Line line = report.Start("game_flow");
    // Everything below reads through the controller, so without one the line says so and ends
    // here.
    if (flow == nullptr) {
        line.Say("game flow not created").Mark("not_created");
        return;
    }
    const GameFlowStateId id = flow->GetState();
    FSMState* state = flow->m_GameFlowStateMachine.GetState(id);
    // Both the id and the state object found for it must be there before a descriptor is asked
    // for. A null id or an id the state machine has no object for is reported as "none".
    line.Say("game flow ").Fact("state", id != GAMESTATE_NULL && state != nullptr ? state->GetDescriptor() : "none");
    // The stack keeps the position of its top entry, counted from zero, so one is added to give
    // the depth: position 0 is a depth of 1, and position -1 is a depth of 0.
    line.Say(", frame ").Fact("frame", flow->FrameCounter()).Say(", stack depth ").Fact("stack_depth", static_cast<int>(flow->GetStateStack().m_Positon + 1));
    line.Say(", platform pauses ").Fact("platform_pauses", GameState::GetPlatformTRCPauseCount()).Say(", last load ");
    u32 count = 0;
    // The call hands back the list of steps and sets the count through its argument. A count of
    // zero is taken to mean that no level load has taken place, and neither the list nor the
    // level's name is read then.
    const u8* steps = flow->LastLoadSteps(count);
    if (count == 0) {
        line.Fact("last_load", "none");
    } else {
        std::string list;
        for (u32 i = 0; i < count; ++i) {
            // The steps are small numbers held in bytes. std::to_string turns each into digits,
            // where appending the byte itself would add a character with that code.
            list += (i == 0 ? "" : " ") + std::to_string(steps[i]);
        }
        line.Say("\"").Fact("last_load", flow->LastLoadLevelName()).Say("\" steps ").Fact("last_load_steps", list);
    }
    // The chapter manager is looked up on its own, because the reason a load ended early is kept
    // there and not in the flow controller. Without a manager or a reason nothing is added to the
    // line.
    if (const ChapterManager* chapters = ChapterManager::GetInstance(); chapters != nullptr && chapters->GetLoadFailure() != nullptr) {
        line.Say(", load ended: ").Fact("load_ended", chapters->GetLoadFailure());
    }
}

// What the storage tasks did with the flash: the boot's load, each save, a save still pending.
void SavesLines(ReportFacts& report, const BootReport& boot, const LoopReport& loop) {
    {
        // The line lives only inside this block, so it is finished before the event lines below
        // are started.
        ReportFacts::Line line = report.Start("saves");
        line.Say("saves: flash folder \"").Fact("flash_folder", Platform::Settings().nandRoot).Say("\", home directory ");
        line.Fact("home", Platform::NandLastStart().homeDir);
        // Start-up's own line told of these before the run; the report keeps them with the saves.
        std::string removed;
        for (const std::string& path : boot.flashLeftoversRemoved) removed += (removed.empty() ? "" : ", ") + path;
        if (!removed.empty()) line.Say("; removed at start-up the leftover of an interrupted write: ").Fact("leftovers_removed", removed);
    }
    // Successful and failed saves are numbered separately, and the numbers become part of the
    // keys: two saves, a failure and another save give "saves.saved.1", "saves.saved.2",
    // "saves.failed.1" and "saves.saved.3". The order between the two kinds is still visible from
    // the passes.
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
                // Two digests are given: the one of the save and the one of the records as read
                // back from it. The detail of the event holds the time of the save here, whereas
                // for the other boot events it holds an explanation.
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
                // The pass comes from the count the loop publishes to the save log, so it can be
                // set against the passes of the run. That count stands still once the main loop
                // has ended, so a save written during the final wait carries the number of the
                // last main pass.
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
    // A save counts as pending if it has been asked for or if the autosave flag is still set.
    // SummariseRun lists its problem by the same test, and the two must be changed together.
    if (gQuorvaneProfileManager.mPendingSave || (gQuorvaneProfileManager.mFlags & cQuorvaneProfileManager::kFlagAutosaving) != 0) {
        report.Start("saves").Say("saves: a save still pending at exit").Mark("pending");
    }
    // The bound is tested first because a wait that gave up has also counted passes and would
    // match the second branch too. With the bound of 600, a save that ends after 40 passes takes
    // the second branch, and one still holding the reset after 600 takes the first. No wait adds
    // no line.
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
void TasksLine(ReportFacts& report) {
    const Presentation::TaskHandler* tasks = Presentation::TaskHandler::GetInstance();
    ReportFacts::Line line = report.Start("tasks");
    if (tasks == nullptr) {
        line.Say("tasks: no task handler").Mark("no_handler");
        return;
    }
    const auto name = [](const std::type_info& type) {
        int status = 0;
        // The demangler returns a buffer from malloc, or null when it fails. The text is therefore
        // copied before the buffer is freed, and the raw type name is used on failure. Freeing
        // null is allowed, so the failing path needs no test of its own.
        char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
        std::string text = status == 0 && demangled != nullptr ? demangled : type.name();
        std::free(demangled);
        return text;
    };
    std::string names;
    for (const Presentation::TaskHandler::STaskItem* node = tasks->Head(); node != nullptr; node = node->m_pNext) {
        // The name is that of the task's actual class, since typeid of a dereferenced pointer to a
        // polymorphic type looks at the object. The pointer must not be null there.
        names += (names.empty() ? "" : ", ") + name(typeid(*node->m_pState));
    }
    line.Say("tasks alive ").Fact("alive", tasks->TaskCount());
    if (!names.empty()) line.Say(" (").Fact("alive_list", names).Say(")");
    // The high-water mark is given next to the size of the heap so that the room left can be read
    // off: it is the largest use during the run, not the use at the end.
    line.Say(", task heap high water ").Fact("heap_high_water", tasks->HeapHighWater()).Say(" of ");
    line.Fact("heap_size", Presentation::TaskHandler::kHeapSize).Say(" bytes");
    const Presentation::Task_ScreenPointer* pointer = Presentation::Task_ScreenPointer::GetSingletonPtr();
    // A missing pointer task leaves the fact out, while an existing one is reported as enabled or
    // disabled, so the three cases can be told apart.
    if (pointer == nullptr) line.Say(", no screen pointer");
    else line.Say(", screen pointer ").Fact("screen_pointer", pointer->IsEnabled() ? "enabled" : "disabled");
    line.Say("; ended:");
    std::string ended;
    // The count of ended tasks goes on past the size of the log, so the loop is bounded by both.
    // The entries beyond the log are given as a number below: with room for N entries and N + 3
    // tasks ended, the line adds "and 3 more".
    for (u32 i = 0; i < tasks->EndedCount() && i < Presentation::TaskHandler::kEndedLogSize; ++i) {
        const Presentation::TaskHandler::EndedTask& task = tasks->EndedTasks()[i];
        // The log keeps a pointer to the type's information instead of to the task, which is why a
        // task that no longer exists can still be named. Type information lives as long as the
        // program.
        ended += (i == 0 ? "" : ", ") + name(*task.type) + (task.finished ? " (finished)" : " (removed)");
    }
    if (!ended.empty()) line.Say(" ").Fact("ended", ended);
    if (tasks->EndedCount() > Presentation::TaskHandler::kEndedLogSize) {
        line.Say(" and ").Fact("ended_more", tasks->EndedCount() - Presentation::TaskHandler::kEndedLogSize).Say(" more");
    }
    if (tasks->EndedCount() == 0) line.Say(" none");
}

// Every entity of both lists, in list order.
template <typename Visit>
void ForEachLiveEntity(Visit visit) {
    // The link to the next entity is read after the visit, so the visitor must not destroy the
    // entity it is given or take it out of its list. This is the same walk FoldPass makes, with a
    // function called on each entity.
    for (Hybrid* list : gHybridManager.mpHybridList) {
        for (Hybrid* entity = list; entity != nullptr; entity = entity->mpNext) {
            visit(*entity);
        }
    }
}

// The plugin types registered, and the plugins of live entities by kind name.
void PluginsLine(ReportFacts& report) {
    // The map adds up plugins under their kind's name and keeps the names sorted, so the line
    // reads the same whatever order the entities stand in.
    std::map<std::string, u32> live;
    ForEachLiveEntity([&live](Hybrid& entity) {
        entity.ForEachPlugin([&live](HybridPlugin&, const HybridPluginOffset& offset) {
            const char* name = HybridPluginNameOfKind(offset.Kind());
            // Counts plugins, not entities: an entity with two plugins of one kind adds two. Kinds
            // without a name are added up together under "?".
            ++live[name != nullptr ? name : "?"];
        });
    });
    ReportFacts::Line line = report.Start("plugins");
    line.Say("plugins: ").Fact("kinds", gHybridManager.mPluginCount).Say(" kinds registered; live:");
    bool first = true;
    for (const auto& [name, count] : live) {
        // The kind's name is part of the key as well as of the text, so a kind with no live plugin
        // has no key at all instead of a value of 0.
        line.Say(first ? " " : ", ").Say(name).Say(" ").Fact("live." + name, count);
        first = false;
    }
    if (live.empty()) line.Say(" none");
}

// The render-data nodes the live entities' render and groper plugins write to, as the channel holds them
// (an entity's node is its type name and console address joined by "//", a global groper's the root),
// each with the variables on it.
void PluginNodesLine(ReportFacts& report) {
    // Nodes are kept in the order they are first met, and each is kept once, since several writers
    // may lead to the same node. The search is linear, and its cost grows with the number of
    // different nodes.
    std::vector<const cVodezNode*> nodes;
    const auto add = [&nodes](const cVodezWriter* writer) {
        // A writer reaches its node through its variable and that variable's group. Any link may
        // be missing, for instance when the plugin has written nothing, and such a writer adds no
        // node.
        const cVodezNode* node = writer != nullptr && writer->mpVar != nullptr && writer->mpVar->mpGroup != nullptr
                                     ? writer->mpVar->mpGroup->mpNode
                                     : nullptr;
        if (node != nullptr && std::find(nodes.begin(), nodes.end(), node) == nodes.end()) {
            nodes.push_back(node);
        }
    };
    ForEachLiveEntity([&add](Hybrid& entity) {
        entity.ForEachPlugin([&add](HybridPlugin& plugin, const HybridPluginOffset& offset) {
            // The kind in the offset record is what makes the casts below valid, because the
            // plugin arrives as its base type. A case must cast to the class registered for that
            // kind, and a kind not named here is left out of the line.
            switch (offset.Kind()) {
                case ePLUGIN_RENDER: {
                    const auto& render = static_cast<const PluginRender&>(plugin);
                    // A render plugin has two writers, one through the locator of its mesh and one
                    // of its own. Both are offered, and add drops the second if it leads to the
                    // same node.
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
                    // A skinned plugin is represented by the writer of its bones.
                    add(static_cast<const PluginRenderSkinned&>(plugin).mSkinnedMesh.m_Bones.m_pWriter);
                    break;
                case ePLUGIN_GROPER: add(static_cast<const PluginGroper&>(plugin).mpWriter); break;
                default: break;
            }
        });
    });
    ReportFacts::Line line = report.Start("plugin_nodes");
    line.Say("plugin nodes:");
    bool first = true;
    for (const cVodezNode* node : nodes) {
        std::string path;
        // Climbs from the node to the root and puts each name in front of what it has so far. It
        // stops at the node without a parent, so the root's own name is not included: a node "b"
        // below "a" below the root gives "a//b".
        for (const cVodezNode* at = node; at != nullptr && at->mpParent != nullptr; at = at->mpParent) {
            path = std::string(at->mpLocalName != nullptr ? at->mpLocalName : "?") + (path.empty() ? "" : "//") + path;
        }
        std::vector<std::string> variables;
        for (const cVodezVar* var = node->mpDataGroup != nullptr ? node->mpDataGroup->mpVars : nullptr; var != nullptr;
             var = var->mpNext) {
            variables.emplace_back(var->mpName != nullptr ? var->mpName : "?");
        }
        // Sorting makes the line independent of the order in which the variables were added to the
        // node.
        std::sort(variables.begin(), variables.end());
        std::string list;
        for (std::size_t i = 0; i < variables.size(); ++i) {
            list += (i == 0 ? "" : " ") + variables[i];
        }
        // The path is empty only when the node itself has no parent, that is, when it is the root.
        // It gets a name here because the path also serves as the key of the fact.
        if (path.empty()) path = "root";
        line.Say(first ? " " : ", ").Say(path).Say(" (").Fact(path, list).Say(")");
        first = false;
    }
    if (nodes.empty()) line.Say(" none");
}

// The game camera registry (the registered camera's shot name, its triggers and drag resets) and the
// pictures registered with the picture-search game.
void GameCameraLine(ReportFacts& report) {
    // The registry may not exist. The camera then stays null and both counts stay 0, and the line
    // is written all the same, so these keys are present in every report.
    const GameCameraManager* registry = GameCameraManager::GetInstance();
    unsigned triggers = 0;
    unsigned resets = 0;
    const cHybridGameCamera* camera = nullptr;
    if (registry != nullptr) {
        camera = registry->GetGameCamera();
        // The registry keeps its triggers and drag resets as linked lists without a count, so both
        // are counted by walking them to the end.
        for (const cHybridGameCameraTrigger* t = registry->m_GameCameraTriggerList; t != nullptr; t = t->m_pNext) ++triggers;
        for (const cHybridCameraDragReset* r = registry->m_CameraDragResetList; r != nullptr; r = r->m_pNext) ++resets;
    }
    const Glimsy* game = Glimsy::ms_pInstance;
    ReportFacts::Line line = report.Start("game_camera");
    line.Say("game camera: ");
    if (camera != nullptr) line.Say("\"").Fact("camera", camera->GetName()).Say("\"");
    else line.Fact("camera", "none");
    line.Say(", ").Fact("triggers", triggers).Say(" triggers, ").Fact("drag_resets", resets).Say(" drag resets; picture search: ");
    // The numbers of pictures and placeholders come from static functions, so they are reported
    // whether or not a game is running. The instance is used only to say which of the two is the
    // case.
    line.Fact("pictures", static_cast<unsigned>(Glimsy::GetPictureCount())).Say(" pictures registered, ");
    if (game != nullptr) line.Say("game running, ").Mark("game_running");
    else line.Say("no game, ");
    line.Fact("placeholders", static_cast<unsigned>(Glimsy::GetPlaceholderCount())).Say(" placeholders");
}

// The picture-search game: its decks by card type, each tile's pictures and filled placeholders (the
// variation in use), the running mode and the seats' scores.
void PictureSearchLine(ReportFacts& report) {
    ReportFacts::Line line = report.Start("picture_search");
    std::string decks;
    // Runs over the card types from ePersonal up to, but not including, eCardTypeMax. The position
    // of a number in the text is therefore its type, and a new type placed between the two shows
    // up as one more number.
    for (s32 type = GlimsyCard::ePersonal; type < GlimsyCard::eCardTypeMax; ++type) {
        decks += (decks.empty() ? "" : " ") + std::to_string(gGlimsyDatasetManager.CountLoaded(static_cast<GlimsyCard::CardType>(type)));
    }
    line.Say("picture-search game: decks by type ").Fact("decks", decks);
    Glimsy* game = Glimsy::ms_pInstance;
    // The decks do not need a running game and are already on the line. The tiles, the mode and
    // the scores do, so their keys are absent without one.
    if (game == nullptr) {
        line.Say("; no game");
        return;
    }
    std::string tiles;
    for (u32 i = 0; i < Glimsy::kTiles; ++i) {
        const GlimsyTile& tile = game->Tile(i);
        u32 filled = 0;
        for (const cHybridGlimsyPlaceholder* placeholder : tile.mPlaceholders) {
            // A place counts as filled when the placeholder exists and holds a picture. Empty
            // entries in the tile's table are allowed and are simply not counted.
            filled += placeholder != nullptr && placeholder->mpPicture != nullptr ? 1 : 0;
        }
        // Each tile is written as pictures/filled: a tile with 6 pictures and 4 filled
        // placeholders reads "6/4".
        tiles += (i == 0 ? "" : " ") + std::to_string(tile.mPictureCount) + "/" + std::to_string(filled);
    }
    const GlimsyGame& core = game->mGlimsyGame;
    std::string scores;
    for (u32 seat = 0; seat < core.NumSeats(); ++seat) {
        // Scores run over the seats of the current game in seat order, so with no seats the text
        // is empty and the fact is left out below.
        scores += (seat == 0 ? "" : " ") + std::to_string(game->GetScore(static_cast<s32>(seat)));
    }
    line.Say("; tiles ").Fact("tiles", tiles).Say("; mode ").Fact("mode", static_cast<s32>(core.mCurrentGameMode)).Say("; scores");
    if (!scores.empty()) line.Say(" ").Fact("scores", scores);
}

// The music player: its state, active playlist, the track armed last and the jukebox's custom choice.
void MusicLine(ReportFacts& report) {
    static constexpr const char* kStates[] = {"stopped", "playing", "paused", "changing tracks", "playing event"};
    // The player may not have been built, and the line then gives "none" as its state and leaves
    // the other keys out.
    const QuorvaneMusic::cQuorvaneMusicPlayer* player = QuorvaneMusic::cQuorvaneMusicPlayer::InstanceIfBuilt();
    ReportFacts::Line line = report.Start("music");
    if (player == nullptr) {
        line.Say("music: state ").Fact("state", "none");
        return;
    }
    // The cast to unsigned makes one comparison enough further down: a negative state would become
    // a very large number and fail the same test as one past the end of the table. Either prints
    // "?". The names stand in the order of the state enum.
    const auto state = static_cast<u32>(player->m_PlayState);
    const QuorvaneMusic::sPlaylistEntry* current = player->m_Info.pCurrent;
    // The track's title sits behind the current playlist entry and the entry's info. Either may be
    // missing, as may the title itself, and all three cases are reported as "none".
    const char* track = current != nullptr && current->pInfo != nullptr ? current->pInfo->pTrackTitle : nullptr;
    line.Say("music: state ").Fact("state", state < std::size(kStates) ? kStates[state] : "?");
    line.Say(", playlist ").Fact("playlist", player->m_pActivePlaylist != nullptr ? player->m_pActivePlaylist->m_PlaylistName : "none");
    line.Say(", track ").Fact("track", track != nullptr ? track : "none");
    line.Say(", custom ").Fact("custom", QuorvaneMusic::Jukebox::ms_JukeboxSavedata.m_bUsingCustomPlaylist ? "on" : "off");
}

// Each remote's speaker state, the speaker samples registered and the stream bytes the remotes were sent.
void SpeakersLine(ReportFacts& report) {
    static constexpr const char* kStates[] = {"Off", "On", "Ready", "Playing", "Muted", "UnMuted", "Invalid"};
    ReportFacts::Line line = report.Start("speakers");
    line.Say("speakers: remote");
    u32 bytes = 0;
    for (s32 remote = 0; remote < WiimoteSpeaker::kRemotes; ++remote) {
        // As in MusicLine, the unsigned cast lets one comparison catch values on both sides of the
        // table. The key of each state is the remote's number, counted from 0.
        const auto state = static_cast<u32>(gWiimoteSpeaker.m_ChannelManager[remote].m_State);
        line.Say(remote == 0 ? " 0 " : ", " + std::to_string(remote) + " ");
        line.Fact(std::to_string(remote), state < std::size(kStates) ? kStates[state] : "?");
        // The bytes are added up over the remotes, so the line tells whether sound was sent at all
        // and how much, but not to which remote.
        bytes += Platform::RemoteSpeakerBytesSent(remote);
    }
    line.Say("; samples");
    std::string samples;
    for (const WiimoteSpeaker::SampleInfo* sample : gWiimoteSpeaker.m_Samples) {
        // An entry whose name hash is 0 holds no registered sample and is skipped, so its name is
        // not read.
        if (sample->m_HashName != 0) {
            samples += (samples.empty() ? "" : ", ") + std::string(sample->m_Name);
        }
    }
    if (samples.empty()) line.Say(" none");
    else line.Say(" ").Fact("samples", samples);
    line.Say("; bytes sent ").Fact("bytes_sent", bytes);
}

// The camera system: the shot table, the director's current shot, the cuts made, the bridge slot shown
// (and the slot viewport 0 shows), the last record sent and the camera slots it holds.
void CameraLine(ReportFacts& report) {
    const CameraManager* cameras = CameraManager::GetInstance();
    ReportFacts::Line line = report.Start("camera");
    // Without a manager there is no shot, cut or bridge slot to read, so the line gets a mark and
    // ends. The presentation manager is a separate object, and its absence further down costs only
    // its own values.
    if (cameras == nullptr) {
        line.Say("camera: no camera manager").Mark("no_manager");
        return;
    }
    const CameraShotBase* current = cameras->m_pDirector->GetCurrentShot();
    // Viewport 0's selection points into the table of cameras. Subtracting the start of the table
    // turns the pointer into a slot number below, so a pointer to the table's third camera gives
    // 2. No selection is reported as -1.
    const CameraMan::sCam* shown = CameraMan::mSelections[0].mpCamNew;
    const sCameraUpdate& r = cameras->m_LastCameraUpdate;
    const Presentation::Manager* presentation = Presentation::Manager::GetInstance();
    const Presentation::Camera* screen = presentation != nullptr ? &presentation->m_Camera : nullptr;
    const cRenderViewPort* viewport = screen != nullptr ? screen->m_FixedScreenSpaceViewPort : nullptr;
    line.Say("camera: ").Fact("shots", static_cast<int>(cameras->m_NumActiveShots)).Say(" shots registered, current shot \"");
    line.Fact("current_shot", current != nullptr ? current->GetName() : "").Say("\", ").Fact("cuts", cameras->m_CutCount);
    line.Say(" cuts, shown bridge slot ").Fact("shown_bridge_slot", static_cast<unsigned>(cameras->GetShownBridgeSlot()));
    line.Say(", viewport 0 shows slot ").Fact("viewport0_slot", shown != nullptr ? static_cast<int>(shown - CameraMan::mCameras) : -1);
    // These are the values of the last record the manager kept, which need not be the ones on
    // screen. Comparing the shown bridge slot with the slot of viewport 0 tells whether the
    // director's camera is the one displayed.
    line.Say("; last record at (").Fact("last_x", static_cast<double>(r.Pos.x), 4).Say(", ").Fact("last_y", static_cast<double>(r.Pos.y), 4);
    line.Say(", ").Fact("last_z", static_cast<double>(r.Pos.z), 4).Say("), field of view ").Fact("last_fov", static_cast<double>(r.FovV), 4);
    line.Say(", near ").Fact("last_near", static_cast<double>(r.Near), 4).Say(", far ").Fact("last_far", static_cast<double>(r.Far), 4);
    line.Say("; slots in use: bridge ").Fact("bridge_slot_0", static_cast<unsigned>(cameras->m_BridgeCamArray[0])).Say(" and ");
    line.Fact("bridge_slot_1", static_cast<unsigned>(cameras->m_BridgeCamArray[1])).Say(", presentation ");
    // The slot is reported only if it lies within the table of slots. A value past the table, like
    // a missing presentation manager, becomes -1, so that -1 has the one meaning of no slot in
    // use.
    line.Fact("presentation_slot", screen != nullptr && screen->m_FixedScreenSpaceCamera < CameraMan::kSlots
                                       ? static_cast<int>(screen->m_FixedScreenSpaceCamera)
                                       : -1);
    line.Say("; presentation viewport \"").Fact("presentation_viewport", viewport != nullptr && viewport->mpRegionName != nullptr ? viewport->mpRegionName : "none");
    line.Say("\" (world ").Fact("presentation_world", viewport != nullptr ? viewport->mWorldIndex : 0u).Say(", view type ");
    // Without a viewport the world and the view type are given as 0, which are also possible real
    // values. The viewport's name, "none" in that case, tells the two apart, unless the viewport
    // exists without a region name.
    line.Fact("presentation_view_type", viewport != nullptr ? static_cast<int>(viewport->mViewType) : 0).Say("); views rendered: ");
    line.Fact("world_views", presentation != nullptr ? presentation->m_WorldViewsRendered : 0u).Say(" of the world, ");
    line.Fact("screen_views", presentation != nullptr ? presentation->m_ScreenSpaceViewsRendered : 0u).Say(" of the screen space");
}


// The listed physics plugins' entities, each with its body's state, where the entity stands and how fast
// its body moves.
void PhysicsPluginsLine(ReportFacts& report) {
    ReportFacts::Line line = report.Start("physics_plugins");
    line.Say("physics plugins:");
    const KVPhysicsManager* physics = KVPhysicsManager::GetInstance();
    // The count is 0 without a physics manager, which also keeps the loop from reading through the
    // null pointer. The first that many entries of the table must be filled, since each is used
    // without a test.
    const u32 count = physics != nullptr ? physics->m_NumActivePhysicsPlugins : 0u;
    for (u32 slot = 0; slot < count; ++slot) {
        const PluginPhysics* plugin = physics->m_ActivePhysicsPlugins[slot];
        const Hybrid* entity = plugin->mpHybrid;
        // A plugin may have no physics entity, and an entity may have no part. Either leaves the
        // body null, and the state then reads "no body", while the entity's name and place are
        // still given.
        const kv::physics::RigidBody* body = plugin->m_pEntity != nullptr && plugin->m_pEntity->GetPart() != nullptr
                                                 ? plugin->m_pEntity->GetPart()->m_body
                                                 : nullptr;
        // Only the active and frozen states are tested for. A body in any other state is reported
        // as "static", so a further body state would need its own test here.
        const char* state = body == nullptr                                       ? "no body"
                            : body->GetState() == kv::physics::ACTIVE_BODY ? "active"
                            : body->GetState() == kv::physics::FROZEN_BODY ? "frozen"
                                                                                  : "static";
        cVector velocity;
        plugin->GetLinearVelocityRaw(velocity);
        // The place is taken from the entity's matrix and the speed from the plugin, so the line
        // shows where the game has the object and not where the physics has the body.
        const cVector& at = entity->mPosition.wa;
        const std::string n = std::to_string(slot + 1) + ".";
        line.Say(slot == 0 ? " " : ", ").Fact(n + "entity", entity->mpEntityName != nullptr ? entity->mpEntityName : "?").Say(" ");
        line.Fact(n + "state", state).Say(" at (").Fact(n + "x", static_cast<double>(at.x), 3).Say(", ");
        line.Fact(n + "y", static_cast<double>(at.y), 3).Say(", ").Fact(n + "z", static_cast<double>(at.z), 3).Say(") speed ");
        // The speed is the length of the velocity without its direction: a squared length of 25 is
        // printed as 5.000.
        line.Fact(n + "speed", static_cast<double>(std::sqrt(velocity.SquaredLength())), 3);
    }
    if (count == 0) line.Say(" none");
}

// The legacy 2D layer: its current screen, flows, shared objects per layer, the HOME host's fade, the
// prompts shown and whether the developer menu's command walk is part of this build.
void Legacy2DLine(ReportFacts& report) {
    // A shared object carries no name the report could use, so it is recognised by its address
    // among the known globals. An object added to a layer without a line here is reported as
    // "other".
    const auto name = [](const FE::ISharedObject* object) -> const char* {
        if (object == &FE::gDebugObject) return "DebugObject";
        if (object == &FE::gCLIMenuScreenImp) return "CLIMenuObject";
        if (object == &FE::gMissionStatus) return "MissionStatus";
        if (object == &FE::gInGamePrompts) return "InGamePrompts";
        if (object == &FE::gWiiHomeMenuController) return "WiiHomeMenuController";
        if (object == &FE::gWiiSystemNotification) return "WiiSystemNotification";
        return "other";
    };
    ReportFacts::Line line = report.Start("legacy_2d");
    line.Say("2D: screen ");
    const FE::Screen* screen = FE::Screen::m_spCurrentScreen;
    if (screen != nullptr) line.Say("\"").Fact("screen", screen->Name()).Say("\"");
    else line.Fact("screen", "none");
    const FE::ScreenFlowController* flows = FE::ScreenFlowController::GetInstance();
    line.Say(", ").Fact("flows", flows != nullptr ? flows->m_ScreenFlowCount : 0).Say(" flows");
    // The two layers are separate tables, each ended by a null pointer instead of having a count.
    // A table without that null would be read past its end. The names keep the order of the table.
    for (int layer = 0; layer < 2; ++layer) {
        const FE::ISharedObject* const* list = layer == 0 ? FE::SharedObjectListLayer0 : FE::SharedObjectListLayer1;
        std::string names;
        for (; *list != nullptr; ++list) {
            names += (names.empty() ? "" : " ") + std::string(name(*list));
        }
        line.Say(", layer " + std::to_string(layer) + ":");
        // An empty layer keeps its label in the text but adds no fact, so the key "layer_0" or
        // "layer_1" is absent then.
        if (!names.empty()) line.Say(" ").Fact("layer_" + std::to_string(layer), names);
    }
    line.Say(", fade alpha ").Fact("fade_alpha", static_cast<double>(FE::gWiiHomeMenuController.m_FadeScreen.m_CurrentAlpha), 2);
    // The movie is counted both in steps and in frames, so the line shows which of the two pumped
    // it.
    line.Say(", ").Fact("prompts", FE::gInGamePrompts.ActiveCount()).Say(" prompts active, movie pumped in ");
    line.Fact("movie_steps", FE::Screen::ms_MovieSteps).Say(" steps and ").Fact("movie_frames", FE::Screen::ms_MovieFrames);
    line.Say(" frames, developer menu ").Fact("developer_menu", FE::CLIMenuObject::IsCommandWalkCompiledIn() ? "compiled in" : "not compiled in");
}

// What ended the loop: "the frame budget of N passes" or "the system: <how>".
std::string EndedBy(const LoopReport& loop) {
    // The number of passes equals the budget in this case: the loop counts up by one and stops on
    // the first pass that reaches it. The loop looks for an exit request before it tests the
    // budget, so a request on the very last pass is reported as the cause.
    if (!loop.exitRequested) return "the frame budget of " + std::to_string(loop.passes) + " passes";
    // A hand-over names the program it goes to. If the request carries no program, it falls
    // through to the general name of its kind below.
    if (loop.exitRequest.kind == Platform::SystemExit::HandOver && loop.exitRequest.program != nullptr) {
        return std::string("the system: hand-over to ") + loop.exitRequest.program;
    }
    return std::string("the system: ") + ExitName(loop.exitRequest.kind);
}

// What start-up registered. The lists are the same on every run of one build, so a normal report gives
// only their sizes; QUORVANE_REPORT=full (or tracing) lists them.
void RegistrationLines(ReportFacts& report) {
    // The modules and the asset handlers are linked lists without a count, so they are counted
    // here. The services and the entity and plugin types have counts of their own. The two totals
    // appear only in the short form of the report.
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
        // The key is added only if the list has entries, so an empty list shows as "none" in the
        // text and as a missing key among the facts.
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
        // The services do not go through the helper above because their line opens with the number
        // of services as a fact of its own. The block ends that line before the next one is
        // started.
        std::string joined;
        for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
        ReportFacts::Line line = report.Start("registered");
        line.Fact("game_services", names.size()).Say(" game services created:");
        if (!names.empty()) line.Say(" ").Fact("game_service_list", joined);
    }
    // One vector serves all the lists, so it must be emptied before each new one, or the names of
    // the previous list would appear again.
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
        // The slot of a plugin type may have no info. It is listed as "?", so the number of names
        // still matches the number of types.
        names.emplace_back(plugin != nullptr ? plugin->mpName : "?");
    }
    list("plugin_type_list", "entity plugin types:", names);
    // What each entity type's plugin table names.
    ReportFacts::Line line = report.Start("registered.plugins_of");
    line.Say("entity type plugins:");
    // The first counter runs over the types and the second over those printed. The comma depends
    // on the second, since types without plugins are skipped: if the first two have none, the
    // third still opens the list without a comma.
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
        // The type's name is also the key, under the group "registered.plugins_of", and the value
        // is the list of its plugins in the order of its table.
        line.Say(listed++ == 0 ? " " : ", ").Say(type->mpName).Say(" (").Fact(type->mpName, plugins).Say(")");
    }
}

// The entity types refused at start-up for a plugin nobody registered: a fault, so every report names them.
void RefusedEntityTypesLine(ReportFacts& report) {
    ReportFacts::Line line = report.Start("refused");
    line.Say("refused entity types:");
    bool any = false;
    for (u32 t = 0; t < gHybridManager.mHybridCount; ++t) {
        const HybridInfo* type = gHybridManager.GetpHybridInfo(t);
        // The pointer to the name of the missing plugin doubles as the sign of a refusal: it is
        // null for a type that was accepted. One name is kept per type, so a type lacking several
        // plugins shows one of them.
        if (type->mpRefusedPlugin != nullptr) {
            line.Say(any ? ", " : " ").Say(type->mpName).Say(" (its plugin ").Fact(type->mpName, type->mpRefusedPlugin).Say(" is not registered)");
            any = true;
        }
    }
    if (!any) line.Say(" none");
}

}  // namespace

// Collects the few figures of the summary and a list of problems. The problems are added in a
// fixed order: the disc, the save events as they happened, a save still pending, a chapter that
// failed to load and pictures that were not exact. A run without trouble leaves the list empty.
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
        // A guest is counted among the players too, so the number of guests is at most the number
        // of players: three players with one guest gives 3 and 1.
        summary.guests += gQuorvaneProfileManager.IsPlayerGuest(static_cast<s32>(i)) ? 1 : 0;
    }
    // Stands unless one of the boot events below replaces it, which is why the event for a boot
    // without a save has nothing to do.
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
                // Each successful save overwrites the name and size of the one before, so the last
                // one written remains. A failed save leaves them alone and adds a problem instead.
                summary.lastSaved = event.entry;
                summary.lastSavedBytes = event.bytes;
                break;
            case SaveLog::Kind::SaveFailed:
                ++summary.savesFailed;
                summary.problems.push_back("the save of " + event.entry + " failed at pass " + std::to_string(event.pass));
                break;
        }
    }
    // This is the test SavesLines makes for its own line, repeated so that the summary and the
    // report agree on whether a save was left over.
    if (gQuorvaneProfileManager.mPendingSave || (gQuorvaneProfileManager.mFlags & cQuorvaneProfileManager::kFlagAutosaving) != 0) {
        summary.problems.push_back("a save still pending at exit");
    }
    if (const ChapterManager* chapters = ChapterManager::GetInstance(); chapters != nullptr && chapters->GetFailedFile() != nullptr) {
        summary.problems.push_back("chapter \"" + std::string(chapters->GetCurrentChapterName()) + "\" failed to load");
    }
    // The number of inexact pictures means something only when pictures are taken, and a number of
    // 0 is no problem to list.
    if (Platform::ScreenshotsOn() && Platform::ScreenshotsInexact() != 0) {
        summary.problems.push_back(std::to_string(Platform::ScreenshotsInexact()) + " pictures not exact");
    }
    summary.digest = loop.digest;
    return summary;
}

// Every fact of the report, the summary's first, as key=value lines in the file QUORVANE_REPORT_FILE names; one that cannot be
// written is named in one line and the run's end goes on.
void WriteReportFile(const RunSummary& summary, const ReportFacts& report) {
    const std::string& path = Platform::Settings().reportFile;
    // An empty setting means that no file was asked for, so nothing is opened and nothing is
    // printed.
    if (path.empty()) return;
    // The whole text is built before the file is opened, so that opening, writing and closing are
    // all that can fail from here on. The mode "w" replaces an earlier report of the same name.
    const std::string text = SummaryKeyValues(summary) + report.KeyValues();
    FILE* file = std::fopen(path.c_str(), "w");
    const bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The close is checked as well as the write, because output is buffered and a full disk may
    // show only when the buffer is flushed. The test does not depend on the write, so a file that
    // was opened is closed even after a short write.
    const bool closed = file != nullptr && std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stdout, "quorvane: QUORVANE_REPORT_FILE=%s: cannot be written\n", path.c_str());
    }
}

// Builds the full report in a fixed order of lines, with small parts written here in blocks and
// larger ones in the helpers above. A block ends its line object before the next line starts.
// Figures of the loop come from the argument and the rest from the program's globals. Several
// lines may share a group, as "loop", "run" and "shell" do, so a key must differ from the others
// in its group.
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
    // The flag says whether the program started with packed archives. Both branches write to the
    // group "archives", but with different keys: "registered" when they are used and
    // "unused_because" when they are not.
    if ((boot.sas.flags & SAS_FLAG_BIGVFS) != 0) {
        u32 registered = 0;
        for (s32 handle : Morwel::s_DataBIGFile) {
            // A handle of 0 or more belongs to a registered archive and a negative one to an
            // archive that was not registered. The same rule is used for the music archive and in
            // the loop over the archives below.
            registered += handle >= 0 ? 1 : 0;
        }
        for (s32 handle : Morwel::s_MoviesBIGFile) {
            registered += handle >= 0 ? 1 : 0;
        }
        registered += Morwel::s_MusicBIGFile >= 0 ? 1 : 0;
        ReportFacts::Line line = report.Start("archives");
        line.Say("packed archives in use").Mark("used");
        if (!boot.archiveOnDisc) line.Say(" (" + std::string(kArchiveOnDisc) + " ").Fact("problem", boot.archiveProblem).Say(")");
        // The total of 9 is a literal in the text. It has to be changed by hand if the number of
        // data, movie and music archives changes.
        line.Say(": ").Fact("registered", registered).Say(" of 9 registered");
        // An archive that is on the disc but was not registered is named with its fault; the optional
        // ones that are simply absent are not.
        for (u32 i = 0; i < Morwel::GameServices_ArchiveCount(); ++i) {
            if (Morwel::GameServices_ArchiveHandle(i) >= 0) {
                continue;
            }
            std::string name = Morwel::GameServices_ArchiveName(i);
            // The archive names may use backslashes, and the lookup on the disc is made with
            // slashes: "a\b.big" becomes "a/b.big". The changed name is also the one shown and
            // used in the key.
            std::replace(name.begin(), name.end(), '\\', '/');
            const std::string problem = Platform::DvdFileProblem(name.c_str());
            // An absent archive is recognised by the exact text the lookup returns, so a change of
            // wording there would make each optional archive that is absent appear here. An empty
            // text means the file itself has no fault, and the reader of the archive is then named
            // as the one that refused it.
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
            // A type is skipped if none of its entities was made or destroyed, which keeps the
            // line short. The keys begin with the type's name, for example a name followed by
            // ".created", so a skipped type has no keys.
            if (type->mCreatedCount == 0 && type->mDestroyedCount == 0) {
                continue;
            }
            const std::string name = type->mpName;
            // The counter is used for the comma and raised in the same expression, so after the
            // loop it holds the number of types printed, and 0 there means "none".
            line.Say(active++ == 0 ? " " : ", ").Say(name).Say(" created ").Fact(name + ".created", type->mCreatedCount);
            line.Say(" destroyed ").Fact(name + ".destroyed", type->mDestroyedCount);
            line.Say(" stepped ").Fact(name + ".stepped", type->mSteppedCount);
        }
        if (active == 0) line.Say(" none");
    }
    u32 saveRecords = 0;
    // The records link themselves into one list, which has no count of its own. The size in bytes
    // comes from the profile manager instead.
    for (const ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
        ++saveRecords;
    }
    report.Start("profile_data")
        .Say("profile data: ")
        .Fact("records", saveRecords)
        .Say(" save records, ")
        .Fact("bytes", gQuorvaneProfileManager.GetProfileSize())
        .Say(" bytes");
    // The stream has no buffer and the largest capacity an s32 can express. Nothing but its count
    // of bytes is read afterwards, so this run of the serialiser measures the record instead of
    // storing it.
    MemoryOutputStream highscores(nullptr, INT32_MAX);
    gHighscoresSave.Serialise(highscores);
    report.Start("high_score_record")
        .Say("high-score record: ")
        .Fact("tables", cHighscoresGlobalSave::kTables)
        .Say(" tables, ")
        .Fact("bytes", highscores.BytesWritten())
        .Say(" bytes");
    HubLine(report);
    HighScoreModeLine(report);
    GameShowLine(report);
    ScreenTextsLine(report);
    report.Start("script_manager").Say("script manager last stepped at ").Fact("last_step_ms", gScriptManager.GetLastTick().Milliseconds()).Say(" ms");
    report.Start("").Say("hints: ").Fact("hints", HintMessage::gNumHints);
    report.Start("shell")
        .Say("shell state ")
        .Fact("state", QuorvaneGames::GetStateName(gQuorvaneGames.m_GameState))
        .Say(", movie state ")
        .Fact("movie_state", gQuorvaneGames.m_MovieState);
    MoviesLine(report);
    MusicLine(report);
    SpeakersLine(report);
    GameFlowLine(report);
    TasksLine(report);
    SavesLines(report, boot, loop);
    CameraLine(report);
    GameCameraLine(report);
    PictureSearchLine(report);
    {
        // The last tweezers game begun: its turns, how they ended, and the extra minigames and specialists.
        const SurjoGame::Tally& tally = SurjoGame::ms_LastTally;
        // The tally is a static member, so it can be read here after the game that filled it has
        // ended. Without such a game the line is still written, with whatever the tally holds.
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
    // This is the condition under which SummariseRun lists the chapter as a problem. The report
    // adds the name of the file that failed, which the summary does not give.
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
        // The log of screens keeps a limited list and counts those it dropped, so their number is
        // added after the names. A screen entered twice is listed as often as the log holds it.
        if (GUIScreenLog::Dropped() != 0) line.Say(" and ").Fact("more", GUIScreenLog::Dropped()).Say(" more");
        if (entered.empty()) line.Say(" none");
    }
    {
        ReportFacts::Line line = report.Start("shell");
        line.Say("shell states:");
        std::string states;
        for (std::size_t i = 0; i < loop.shellStates.size(); ++i) {
            // RunLoop adds a state only when it differs from the last one, so the sequence A, A,
            // B, A gives "A, B, A". It looks once per pass, after the poll, so a state entered and
            // left within a single pass is not in the list. The numbers are cast back to the state
            // type to find their names.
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
        // More plays may have ended than are kept, so the play can be null and is then passed
        // over. The key uses the play's number from one, and the first play's facts stand under
        // "game.1".
        if (const Games::PlayReport* play = Games::GetPlay(i)) {
            // Each seat is a single character. The braces build the text from a list of
            // characters, so seats a, b, c and d give "a b c d". The four seats are written out
            // here, while the scores below follow kReportedSeats.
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
    // The tower's report is asked for only while its game exists. The game writes its own lines
    // into the report it is handed.
    if (Torrel* tower = Torrel::mInstance) {
        tower->TowerReport(report);
    }
    // Plays past the number kept are given as a count: with room for N plays and N + 2 ended, the
    // line says 2 more. It uses the plain group "game", apart from the numbered ones.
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
            // Loads that are still pending decide first, so a stream with a failed file reads
            // "requested" until its last load has come back. After that it is "loaded" if no file
            // failed and "failed" otherwise.
            line.Fact(n + "state", stream.pendingLoads != 0 ? "requested" : stream.failedFiles == 0 ? "loaded" : "failed");
            // The number of failed files is given only once nothing is pending, when it can no
            // longer change: 2 failures among 7 files read "2 of 7 files could not be loaded".
            if (stream.pendingLoads == 0 && stream.failedFiles != 0) {
                line.Say(" (").Fact(n + "failed_files", static_cast<int>(stream.failedFiles)).Say(" of ");
                line.Fact(n + "files", static_cast<int>(stream.files)).Say(" files could not be loaded)");
            }
        }
        if (gStreamManager.GetStreamCount() == 0) line.Say(" none");
    }
    {
        const AnimAssetHandler::Summary animations = gAnimAssetHandler.Summarise();
        report.Start("animations")
            .Say("animations: ")
            .Fact("loaded", animations.assets)
            .Say(" loaded (")
            .Fact("channels", animations.channels)
            .Say(" channels, ")
            .Fact("weighted_curves", animations.weightedCurves)
            .Say(" weighted curves), ")
            .Fact("refused", gAnimAssetHandler.GetRefusedCount())
            .Say(" refused");
    }
    {
        // The hub camera's curve animation: where its last evaluation put the camera.
        const QuorvaneAnimPlayer& hubCamera = QuorvaneGameBase::GetCamera().m_AnimPlayer;
        const char* played = gAnimAssetHandler.GetAnimName(hubCamera.m_AnimationAsset);
        ReportFacts::Line line = report.Start("hub_camera");
        // Both the name of the animation and the client of its asset must be there. Without them
        // the matrix and the time do not belong to an evaluated animation, so the line says "none"
        // and leaves the position out.
        if (played != nullptr && hubCamera.m_AnimPlayer.GetAssetClient() != nullptr) {
            const cVector& at = hubCamera.m_AnimatedMatrix.wa;
            line.Say("hub camera animation \"").Fact("animation", played).Say("\" at ");
            line.Fact("time", static_cast<double>(hubCamera.m_AnimPlayer.GetLastEvaluateTime()), 4).Say(" s: camera at (");
            line.Fact("x", static_cast<double>(at.x), 4).Say(", ").Fact("y", static_cast<double>(at.y), 4).Say(", ");
            line.Fact("z", static_cast<double>(at.z), 4).Say(")");
        } else {
            line.Say("hub camera animation ").Fact("animation", "none");
        }
    }
    RefusedEntityTypesLine(report);
    PluginsLine(report);
    PluginNodesLine(report);
    {
        ReportFacts::Line line = report.Start("textures");
        line.Fact("registered", EngineTextureManager::NumTexturesRegistered).Say(" textures and ");
        line.Fact("materials", EngineMaterialManager::NumMaterialsRegistered).Say(" materials registered; textures:");
        std::string names;
        // The list may not have been allocated, which the first test covers. The bound is the
        // highest slot used so far, not the number of textures, so there may be free slots in
        // between.
        for (s32 id = 0; EngineTextureManager::TextureList != nullptr && id < EngineTextureManager::TextureList_HWM; ++id) {
            const EngineTexture& entry = EngineTextureManager::TextureList[id];
            // The sentinel marks a slot that holds a registered texture, and a texture being
            // collected is on its way out. Since the latter are skipped, there can be fewer names
            // here than the number of textures given at the start of the line.
            if (entry.EngineTextureSentinel == EngineTextureMipMap::kSentinel && !entry.mCollecting) {
                names += (names.empty() ? "" : ", ") + std::string(entry.name);
            }
        }
        if (names.empty()) line.Say(" none");
        else line.Say(" ").Fact("names", names);
    }
    {
        const Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance();
        report.Start("popups")
            .Say("popup manager ")
            .Fact("manager", popups != nullptr ? "present" : "none")
            .Say(", ")
            .Fact("pauses", popups != nullptr ? popups->mSimPaused.load() : 0u)
            .Say(" pauses outstanding, pause menu ")
            .Fact("pause_menu", gInGameFlow.m_PausedFlow.IsOpen() ? "open" : "closed")
            .Say(", game ")
            .Fact("game", ::GameState::IsPaused() ? "paused" : "running");
    }
    Legacy2DLine(report);
    {
        const FE::WiiHomeMenuController& home = FE::gWiiHomeMenuController;
        report.Start("home_menu")
            .Say("HOME menu state ")
            .Fact("state", static_cast<int>(home.GetState()))
            .Say(", opened ")
            .Fact("opened", home.m_TimesOpened)
            .Say(" times, closed by button 0 ")
            .Fact("closed_by_0", home.m_ClosedBy[0])
            .Say(" times, by button 1 ")
            .Fact("closed_by_1", home.m_ClosedBy[1])
            .Say(" times, by button 2 ")
            .Fact("closed_by_2", home.m_ClosedBy[2])
            .Say(" times, blocked icon shown ")
            .Fact("blocked_icons", home.m_BlockedIconsShown)
            .Say(" times");
    }
    // RunLoop fills the tally only under this condition, so without it the lines would claim that
    // nothing was pressed. It also counts only on passes that ran a logic step, so a press is not
    // counted again on passes without one.
    if (loop.scriptedInput) {
        for (u32 pad = 0; pad < 4; ++pad) {
            report.Start("remote." + std::to_string(pad))
                .Say("remote " + std::to_string(pad) + " pressed ")
                .Fact("pressed", TallyLine(loop.input.pressed[pad]))
                .Say("; released ")
                .Fact("released", TallyLine(loop.input.released[pad]));
        }
    }
    // The passes are those of the main loop alone. The logic steps and the frames are read after
    // the wait for a save, so they include what that wait added.
    report.Start("loop")
        .Fact("passes", loop.passes)
        .Say(" main-loop passes, ")
        .Fact("logic_steps", loop.logicSteps)
        .Say(" logic steps, ")
        .Fact("frames_submitted", loop.submittedFrames)
        .Say(" frames submitted");
    // A manager can exist without a world, and the summary needs both. In either other case the
    // line gets the mark "no_world" and none of the figures.
    if (const KVPhysicsManager* physics = KVPhysicsManager::GetInstance(); physics != nullptr && physics->GetWorld() != nullptr) {
        const KVPhysicsManager::Summary world = physics->Summarise();
        const kv::collision::AABBox& extent = physics->GetWorld()->m_spatialMap->m_extent;
        ReportFacts::Line line = report.Start("physics");
        // Only the upper bound along x is printed behind the plus-minus sign. It describes the
        // whole box as long as the world is a cube centred on the origin. No decimals are kept.
        line.Say("physics: world \u00B1").Fact("extent", static_cast<double>(extent.m_max.x), 0).Say(", heap ").Fact("heap_used", world.heapUsed);
        line.Say(" of ").Fact("heap_size", world.heapSize).Say(" bytes, ").Fact("steps", physics->GetStepCount()).Say(" steps, ");
        line.Fact("bodies", world.bodies).Say(" bodies (").Fact("active", world.active).Say(" active, ").Fact("frozen", world.frozen);
        line.Say(" frozen, ").Fact("static", world.statics).Say(" static), ").Fact("contacts", world.contacts).Say(" contacts last step, plugins: physics ");
        line.Fact("plugins", world.plugins).Say(" (").Fact("plugins_active", world.pluginsActive).Say(" active, ");
        line.Fact("plugins_frozen", world.pluginsFrozen).Say(" frozen), collision meshes ").Fact("collision_meshes", world.collisionMeshes);
        // This is the same hash that FoldPass mixes into the digest on each pass. When two runs
        // differ in their digests, comparing it tells whether the physics differed at the end.
        line.Say(", state hash ").Hex("state_hash", physics->StateHash(), 8).Say(", ").Fact("casts", physics->m_CastCount).Say(" casts");
    } else {
        report.Start("physics").Say("physics: no world").Mark("no_world");
    }
    PhysicsPluginsLine(report);
    {
        const PluginAnimateCounters& animation = PluginAnimate::ms_Counters;
        report.Start("animation")
            .Say("animation: views made ")
            .Fact("views_made", animation.mViewsMade)
            .Say(", animations started ")
            .Fact("started", animation.mAnimationsStarted)
            .Say(", completed ")
            .Fact("completed", animation.mAnimationsCompleted)
            .Say(", steps advanced ")
            .Fact("steps", animation.mStepsAdvanced)
            .Say(" (")
            .Fact("culled", animation.mStepsCulled)
            .Say(" culled), bones pushed ")
            .Fact("bones_pushed", animation.mBonesPushed);
    }
    {
        const cRenderFrameWork* frames = cRenderFrameWork::GetMe();
        ReportFacts::Line line = report.Start("render");
        line.Say("render: ").Fact("frames_run", frames->mFramesRun).Say(" frames run by the frame driver (");
        // Frames made before the game started are taken off: 1000 submitted with 40 before the
        // game gives 960. The frames run by the driver are counted separately and need not agree
        // with this number.
        line.Fact("frames_since_game", loop.submittedFrames - frames->mFramesBeforeGame).Say(" submitted since game start), ");
        line.Fact("views_built", frames->mViewsBuilt).Say(" views built, ").Fact("camera_slots", CameraMan::ActiveCount());
        line.Say(" camera slots in use, ").Fact("layer_groups", static_cast<u32>(LayerManager::GetGroups())).Say(" layer groups, ");
        line.Fact("engine_layers", LayerManager::active_layers).Say(" engine layers, ");
        // World lights and effect lights are kept in separate tables, and the fact is their sum.
        line.Fact("lights", cLights::Singleton.world_lights.lights + cLights::Singleton.fx_lights.lights).Say(" lights and ");
        line.Fact("fog_maps", cFogMapRender::mSingleton.FogMapCount()).Say(" fog maps in use, ");
        line.Fact("shadow_frames", ShadowRender::mSingleton.frames_begun).Say(" shadow frames begun, ");
        // The visible cells are bits in two words, so their number is the count of set bits in
        // both: 0b1011 and 0b1 make 4. The words describe the last frame and not the run.
        line.Fact("visible_cells", static_cast<u32>(std::popcount(Visibility::CVisibilityCull::mvisiblecells.v[0]) +
                                                    std::popcount(Visibility::CVisibilityCull::mvisiblecells.v[1])));
        line.Say(" cells visible in the last frame");
    }
    {
        // What of the render road ran since start-up: a count left at 0 names a path the disc never drew.
        const ShadowRender& shadows = ShadowRender::mSingleton;
        ReportFacts::Line line = report.Start("render_paths");
        // The shadows are counted by the way they were drawn, and the index must be the matching
        // enum value, since the four counts lie in one table.
        line.Say("render paths: shadows drawn blob ").Fact("blob", shadows.shadows_drawn[ShadowRender::eDRAWN_BLOB]);
        line.Say(", square ").Fact("square", shadows.shadows_drawn[ShadowRender::eDRAWN_SQUARE]);
        line.Say(", projected texture ").Fact("projected_texture", shadows.shadows_drawn[ShadowRender::eDRAWN_PROJECTED_TEXTURE]);
        line.Say(", projected geometry ").Fact("projected_geometry", shadows.shadows_drawn[ShadowRender::eDRAWN_PROJECTED_GEOMETRY]);
        line.Say("; portal walks ").Fact("portal_walks", Visibility::CVisibilityCull::msWalks).Say(" (");
        line.Fact("through_portal", Visibility::CVisibilityCull::msWalksThroughPortals).Say(" through a portal); animated-material passes ");
        line.Fact("animated_material_passes", GROPERSHOWER::msIteratedPasses).Say(", fade draws ").Fact("fade_draws", GROPERSHOWER::msFadeDraws);
        line.Say(" (of the materials' own passes: scrolled ").Fact("scrolled_passes", GROPERSHOWER::msScrolledPasses);
        line.Say(", flip-book ").Fact("flip_book_passes", GROPERSHOWER::msFlipBookPasses);
        line.Say(", on a fading model ").Fact("faded_passes", GROPERSHOWER::msFadedPasses).Say(")");
        line.Say("; blend-shape draws ").Fact("blend_shape_draws", cModelRender::msBlendshapeDraws);
    }
    {
        // Records held by the live entities' plugins against those in use in the managers: a record an
        // unloaded entity kept shows as a difference.
        const WorldPluginReport world = BuildWorldPluginReport();
        ReportFacts::Line line = report.Start("world_plugins");
        static constexpr const char* kKinds[] = {"lights", "modulators", "blooms", "bloom_rays", "fog_maps"};
        static constexpr const char* kWords[] = {"lights", "modulators", "blooms", "bloom rays", "fog maps"};
        // The printed order is fixed here, independent of the enum that indexes the tables. The
        // names for the keys, the words for the text and this list must stay in step and hold five
        // entries, the number the loop below runs to.
        static constexpr int kOrder[] = {eWORLD_LIGHT, eWORLD_MODULATOR, eWORLD_BLOOM, eWORLD_BLOOM_RAY, eWORLD_FOG_MAP};
        // The values may be of any table type that can be indexed, so one function serves all
        // three groups. The group becomes the first part of the key: "held" with the fourth kind
        // gives "held.bloom_rays", next to "in_use.bloom_rays" for the manager's side.
        const auto counts = [&line](const char* group, const char* words, const auto& values) {
            line.Say(words);
            for (int i = 0; i < 5; ++i) {
                line.Say(i == 0 ? " " : ", ").Say(kWords[i]).Say(" ").Fact(std::string(group) + "." + kKinds[i], values[kOrder[i]]);
            }
        };
        line.Say("world plugins: ");
        counts("held", "held", world.held);
        line.Say("; ");
        counts("in_use", "in use", world.inManagers);
        line.Say("; ");
        counts("made", "made", world.made);
        line.Say("; effects ").Fact("effects", world.effects).Say(" (").Fact("effects_on", world.effectsOn).Say(" on); fades ");
        // The states of the fades are read by fixed positions, 0 to 5, in the order none, fading
        // in, faded in, fading out, faded out and oscillating. A change of that order where the
        // table is filled must be followed here.
        line.Fact("fades", world.fades).Say(" (none ").Fact("fades.none", world.fadeStates[0]).Say(", fading in ");
        line.Fact("fades.fading_in", world.fadeStates[1]).Say(", faded in ").Fact("fades.faded_in", world.fadeStates[2]);
        line.Say(", fading out ").Fact("fades.fading_out", world.fadeStates[3]).Say(", faded out ").Fact("fades.faded_out", world.fadeStates[4]);
        line.Say(", oscillating ").Fact("fades.oscillating", world.fadeStates[5]).Say("); trigger mails enter ");
        line.Fact("mails.enter", world.mails[ENTER]).Say(", inside ").Fact("mails.inside", world.mails[INSIDE]).Say(", exit ");
        line.Fact("mails.exit", world.mails[EXIT]);
    }
    LevelAudioReportLine(report);
    {
        const WaterSurfaceRunReport& water = cHybridWaterSurface::sReport;
        report.Start("water")
            .Say("water: surfaces ")
            .Fact("surfaces", water.surfaces)
            .Say(", steps ")
            .Fact("steps", water.steps)
            .Say(", drops applied ")
            .Fact("drops", water.drops)
            .Say(", largest height ")
            .Fact("largest_height", static_cast<double>(water.largestHeight), 4)
            .Say(", height-field checksum ")
            .Hex("checksum", cHybridWaterSurface::ReportChecksum(), 8)
            .Say(", meshes drawn ")
            .Fact("meshes", water.meshes);
    }
    // The lines from here to the characters are written by the systems that own the figures. Each
    // is handed the report and adds to it, so the order of the calls is the order in which they
    // add their lines.
    AnimatedObjectsReportLine(report);
    FacialAnimationReportLine(report);
    SoundReportLine(report);
    DialogueReportLine(report);
    AudioOutputReportLines(report);
    AgentReportLine(report);
    CameraPluginsReportLine(report);
    CharactersReportLine(report);
    {
        u32 live = 0;
        for (const cParticleBucket* b = cParticleBucketManager::Singleton.mpUsed; b != nullptr; b = b->mpManagerNext) {
            // Each bucket marks its live particles with one bit apiece, so the set bits over the
            // buckets in use give the particles alive at the end. The numbers of batches and
            // particles drawn are totals over the run and can be far larger.
            live += static_cast<u32>(std::popcount(b->mActiveBits));
        }
        const cParticleRender& particles = cParticleRender::mSingleton;
        ReportFacts::Line line = report.Start("effects");
        line.Say("effects: runtime ").Fact("runtime", cBrisaFX::mEnabledFlag ? "on" : "off").Say(", ");
        line.Fact("definitions", cBrisaEffectManager::mSingleton.mEffectDefCount).Say(" definitions, ");
        line.Fact("instances", cBrisaEffectManager::mSingleton.mEffectCount).Say(" instances, ");
        line.Fact("emitters", cParticleEmitterManager::mSingleton.mUsedCount).Say(" emitters, ").Fact("live_particles", live);
        line.Say(" live particles, ").Fact("batches", particles.mBatchesTotal).Say(" batches drawn (");
        line.Fact("particles_drawn", particles.mParticlesTotal).Say(" particles) in ").Fact("frames", gParticleRenderSC.mFramesDrawn);
        // The first and last frame that drew particles are given with the number of such frames.
        // If the span between them is larger than that number, there were frames in between
        // without particles.
        line.Say(" frames (frames ").Fact("first_frame", gParticleRenderSC.mFirstFrameDrawn).Say(" to ");
        line.Fact("last_frame", gParticleRenderSC.mLastFrameDrawn).Say("), ").Fact("update_passes", particles.mUpdatePasses);
        line.Say(" update passes, ").Fact("render_passes", particles.mRenderPasses).Say(" render passes, ");
        line.Fact("post_renders", BrisaPostProRenderSC::msRenders).Say(" post-processing renders (");
        line.Fact("post_draws", BrisaPostProRenderSC::msDraws).Say(" drawn)");
    }
    {
        const cParticleRenderSC& sc = gParticleRenderSC;
        static constexpr const char* kShapes[] = {"sprite", "quad", "box", "tilt", "axis", "ribbon quad", "ribbon tilt",
                                                  "ribbon axis", "mesh", "mesh sprite", "tilt2"};
        ReportFacts::Line line = report.Start("effects_drawing");
        line.Say("effects drawing: batches by shape");
        // The index runs over the names and is also the index into the renderer's counts, so the
        // names must stand in the order of the shapes there.
        for (u32 i = 0; i < std::size(kShapes); ++i) {
            std::string key = kShapes[i];
            // Spaces are replaced in the key but not in the text: "ribbon quad" is shown as it is
            // and stored under "shape.ribbon_quad".
            std::replace(key.begin(), key.end(), ' ', '_');
            line.Say(i == 0 ? " " : ", ").Fact("shape." + key, sc.mShapeBatches[i]).Say(" ").Say(kShapes[i]);
        }
        line.Say("; ").Fact("display_lists", sc.mDisplayLists).Say(" display lists, ").Fact("mesh_draws", sc.mMeshDraws);
        line.Say(" mesh draws; ").Fact("light_updates", cBrisaLightEffectManager::mSingleton.mLightUpdates).Say(" effect light updates, ");
        // The lights lit are those registered at the moment of the report, while the updates
        // before them are counted over the run. A run whose effects have ended can show many
        // updates and no light.
        line.Fact("lights_lit", cBrisaLightEffectManager::mSingleton.RegisteredLights()).Say(" effect lights lit at the end; geometry: ");
        line.Fact("geometry_descriptors", cBrisaGeomEffectManager::mSingleton.mDescriptorDraws).Say(" descriptors drawn, ");
        line.Fact("geometry_display_lists", BrisaGeomRenderSC::gDisplayLists).Say(" display lists");
    }
    // The counters are cast to one wide unsigned type before they are handed over, whatever type
    // each class keeps its own in.
    report.Start("screen_passes")
        .Say("text and screen passes: ")
        .Fact("font_quads", static_cast<unsigned long long>(Morwel::RFW::cTarnFont::msQuadsDrawn))
        .Say(" font quads, ")
        .Fact("fades", static_cast<unsigned long long>(cFadeRender::msPassesDrawn))
        .Say(" fade passes, ")
        .Fact("bloom_composites", static_cast<unsigned long long>(cBloomRender::msBloomPasses))
        .Say(" bloom composites, ")
        .Fact("ray_layers", static_cast<unsigned long long>(cBloomRender::msRayLayers))
        .Say(" light-ray layers, ")
        .Fact("depth_of_field", static_cast<unsigned long long>(cDofRender::msPassesDrawn))
        .Say(" depth-of-field passes, ")
        .Fact("motion_blur", static_cast<unsigned long long>(cMotionBlurRenderCG::msPassesDrawn))
        .Say(" motion-blur passes drawn");
    // The frames shown are those the GPU finished, as against the frames submitted in the line of
    // the loop. A difference at the end means that submitted frames had not been finished when the
    // loop's report was taken.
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
        // The digest covers the passes of the main loop and not those spent waiting for a save
        // afterwards. All 16 hex digits are given, so two runs can be compared by their text.
        digest.Say(", run digest ").Hex("digest", loop.digest, 16);
    }
    // Without screenshots neither this line nor the one on the rasterizer is written, so a missing
    // key here means that no pictures were asked for, while "none" means that they were asked for
    // and none was written.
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
            .Say(" pictures not exact; ")
            .Fact("copies_repeated", Platform::GxDeviceRepeatedCopies())
            .Say(" copies and ")
            .Fact("clears_found_made", Platform::GxDeviceClearsFoundMade())
            .Say(" clears found in place; ")
            .Fact("frames_repeated", frames.repeated)
            .Say(" frames found to repeat the last one drawn");
    }
    // The little word before the cause follows its kind, so the line reads "ended by the system:
    // ..." for a request and "ended after the frame budget of 600 passes" for a budget. The
    // summary uses the same text for the cause.
    report.Start("run").Say("ended ").Say(loop.exitRequested ? "by " : "after ").Fact("ended_by", EndedBy(loop));
    return report;
}

// Gives the report as readable text alone. It gathers the facts anew on each call, so its result
// follows the state of the program at that moment and not that of an earlier report.
std::string DescribeRun(const BootReport& boot, const LoopReport& loop) { return DescribeRunFacts(boot, loop).Text(); }

}  // namespace Quorvane
