/*
 * Builds the entities that exercise the hub's audio, effect and trigger kinds. One trigger around
 * the origin sends a line on entering, and the sound, ambience, crowd, music, reverb and mixer
 * players name that same line as their start message, so they all hang on the one trigger. A timer
 * entity refers to a brisa effect entity by the hash of its name. The remaining kinds are placed
 * so that they load without acting.
 */
#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// Four 32-bit words of a resource identifier naming an entity by its bare name.
std::vector<std::uint32_t> Names(const char* bareName) { return {EntityFileWriter::Hash(bareName), 0, 0, 0}; }

}  // namespace

// Returns one asset per entity, in the order built. The entities find each other by message text
// or by name hash, so a renamed line or entity must change on both sides.
std::vector<TestDiscAsset> TestDisc::HubLevelAudio() {
    std::vector<TestDiscAsset> assets;
    // Calls Build at once, so a writer must have all its fields and plugins before it is handed
    // over here.
    const auto entity = [&assets](const char* file, EntityFileWriter& writer) {
        assets.push_back({file, "Entity", writer.Build()});
    };

    // The game camera stands inside from the first steps, so the enter line goes out once.
    EntityFileWriter trigger("HybridAudioTrigger");
    // A scale of 400 on each axis with the translation, elements 12 to 14, left at zero: the box
    // is centred on the world's origin.
    const float box[16] = {400, 0, 0, 0, 0, 400, 0, 0, 0, 0, 400, 0, 0, 0, 0, 1};
    trigger.Name(kHubAudioTrigger).Matrix(box).Text("LineOnEnter", kHubChimeLine).Text("LineOnExit", "hub_door_hush");
    entity("hub_audio_trigger.ent", trigger);

    EntityFileWriter chime("HybridSoundFXPlayer");
    // The stop message is the trigger's exit line, so leaving the box addresses this player and
    // the ambience; the players after them are given no stop message.
    chime.Name(kHubChimePlayer).Translation(0.0f, 1.0f, -4.0f).Text("PlayMsg", kHubChimeLine).Text("StopMsg", "hub_door_hush");
    // The category hub_sfx is listed in the mixer data's decision tree under the "sfx" fader.
    chime.Plugin("PluginAudio", 0).Text("CatName", "hub_sfx").Text("EventName", "door_chime");
    entity("hub_chime.ent", chime);

    // The other players listen for the same line on their own mailboxes: each plays once.
    EntityFileWriter ambience("HybridAmbiencePlayer");
    ambience.Name("Hub_Ambience").Text("PlayMsg", kHubChimeLine).Text("StopMsg", "hub_door_hush").U32("Retrigger", 2);
    ambience.Plugin("PluginAmbience", 0).Text("CatName", "hub_amb").Text("EventName", "lobby_air");
    entity("hub_ambience.ent", ambience);

    EntityFileWriter river("HybridAmbienceSplinePlayer");
    river.Name("Hub_CurveAmbience").Text("PlayMsg", kHubChimeLine).U32("Streamed?", 0);
    // Four control points of four floats each, the fourth float 0: a straight line from x -10 to x
    // 10 at z -20.
    river.Vectors("Bezier", {-10, 0, -20, 0, -5, 0, -20, 0, 5, 0, -20, 0, 10, 0, -20, 0});
    river.Plugin("PluginAudio", 0).Text("CatName", "hub_amb").Text("EventName", "fountain");
    entity("hub_curve_ambience.ent", river);

    EntityFileWriter crowd("HybridAmbienceCrowdPlayer");
    // Below the ambience's high priority, so the two streams play together instead of cross-fading.
    crowd.Name("Hub_Crowd").Text("PlayMsg", kHubChimeLine).Text("Category", "hub_crowd").U32("Priority", 1);
    // The plain crowd player names its events "Event - Crowd (Positive)", the spline one below
    // "Event - Positive Crowd"; the two spellings are separate keys and can't be swapped.
    crowd.Text("Event - Crowd (Positive)", "cheer").Text("Event - Crowd (Negative)", "boo");
    entity("hub_crowd.ent", crowd);

    EntityFileWriter crowdCurve("HybridAmbienceCrowdSplinePlayer");
    crowdCurve.Name("Hub_CrowdCurve").Text("PlayMsg", kHubChimeLine).Text("Category", "hub_crowd").U32("Streamed?", 0);
    // Control points 3 apart along x at z 20, on the opposite side of the origin from the
    // fountain's curve.
    crowdCurve.Text("Event - Positive Crowd", "cheer").Vectors("Bezier", {0, 0, 20, 0, 3, 0, 20, 0, 6, 0, 20, 0, 9, 0, 20, 0});
    entity("hub_crowd_curve.ent", crowdCurve);

    EntityFileWriter music("HybridMusicPlayer");
    music.Name("Hub_Music").Text("PlayMsg", kHubChimeLine);
    music.Plugin("PluginMusic", 0).Text("MpfName", "hub_music").Text("EventName", "lobby_theme");
    entity("hub_music.ent", music);

    EntityFileWriter reverb("HybridReverbPlayer");
    // This kind takes its start line under SetReverbMsg, and the mixer player below under
    // ApplyMsg, instead of PlayMsg.
    reverb.Name("Hub_Reverb").Text("SetReverbMsg", kHubChimeLine).Float("Level", 0.5f).U32("Type", 1);
    reverb.Plugin("PluginReverb", 0).Text("SoftwareName", "hub_room").U32("HardwareType", 2);
    entity("hub_reverb.ent", reverb);

    EntityFileWriter mixer("HybridMixerPlayer");
    mixer.Name("Hub_Mixer").Text("ApplyMsg", kHubChimeLine);
    mixer.Plugin("PluginMixer", 0).Text("Fader/Snapshot Name", "hub_lobby").U32("EventType", 3).U32("Time", 500);
    entity("hub_mixer.ent", mixer);

    EntityFileWriter effect("HybridBrisaEffect");
    effect.Name(kHubTimedEffect).Translation(kHubStatueX - kHubEffectSide, kHubStatueY, kHubStatueZ + 10.0f);
    // Starts switched off, leaving it to the timer below to run it. BefName holds the hash of the
    // effect resource, not of this entity.
    effect.Plugin("PluginBrisa", 0).Words("BefName", Names(kHubEffect)).U32("StartOn", 0);
    entity("hub_timed_effect.ent", effect);

    EntityFileWriter timer("HybridBrisaEffectTimerTrigger");
    timer.Name(kHubEffectTimer).Float("RepeatBase", 1.0f).Float("RepeatVariance", 0.5f).Float("DurationBase", 0.4f);
    // Effect1 hashes the same constant that names the effect entity above, which is what ties the
    // timer to it.
    timer.Float("DurationVariance", 0.2f).Words("Effect1", Names(kHubTimedEffect));
    entity("hub_effect_timer.ent", timer);

    // The location, game start and preload kinds, far from the camera: none of them acts in the hub.
    EntityFileWriter location("HybridLocationTrigger");
    // The three location and script regions and the preload trigger lie from 500 to 800 below the
    // origin, 100 apart.
    location.Name("Hub_Location").Translation(0.0f, -500.0f, 0.0f).Text("StringId", "HubLobby");
    entity("hub_location.ent", location);

    EntityFileWriter oldLocation("HybridLocationTriggerTql");
    oldLocation.Name("Hub_OldLocation").Translation(0.0f, -600.0f, 0.0f).Reference(kHubChimePlayer);
    oldLocation.Text("StringId", "HubLobbyOld").References("ActivateList", 0, 1);
    entity("hub_old_location.ent", oldLocation);

    EntityFileWriter script("HybridScriptTrigger");
    script.Name("Hub_ScriptRegion").Translation(0.0f, -700.0f, 0.0f);
    entity("hub_script_region.ent", script);

    EntityFileWriter start("HybridGameStart");
    start.Name("Hub_GameStart").Float("TimeOut", 30.0f);
    entity("hub_game_start.ent", start);

    EntityFileWriter preload("HybridCutscenePreloadTrigger");
    preload.Name("Hub_Preload").Translation(0.0f, -800.0f, 0.0f).Text("LoadZone1", "hub_no_such_zone");
    entity("hub_preload.ent", preload);
    return assets;
}

}  // namespace Testing
