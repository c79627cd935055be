#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// Four 32-bit words of a resource identifier naming an entity by its bare name.
std::vector<std::uint32_t> Names(const char* bareName) { return {EntityFileWriter::Hash(bareName), 0, 0, 0}; }

}  // namespace

std::vector<TestDiscAsset> TestDisc::HubLevelAudio() {
    std::vector<TestDiscAsset> assets;
    const auto entity = [&assets](const char* file, EntityFileWriter& writer) {
        assets.push_back({file, "Entity", writer.Build()});
    };

    // The game camera stands inside from the first steps, so the enter line goes out once.
    EntityFileWriter trigger("HybridAudioTrigger");
    const float box[16] = {400, 0, 0, 0, 0, 400, 0, 0, 0, 0, 400, 0, 0, 0, 0, 1};
    trigger.Name(kHubAudioTrigger).Matrix(box).Text("LineOnEnter", kHubChimeLine).Text("LineOnExit", "hub_door_hush");
    entity("hub_audio_trigger.ent", trigger);

    EntityFileWriter chime("HybridSoundFXPlayer");
    chime.Name(kHubChimePlayer).Translation(0.0f, 1.0f, -4.0f).Text("PlayMsg", kHubChimeLine).Text("StopMsg", "hub_door_hush");
    chime.Plugin("PluginAudio", 0).Text("CatName", "hub_sfx").Text("EventName", "door_chime");
    entity("hub_chime.ent", chime);

    EntityFileWriter effect("HybridBrisaEffect");
    effect.Name(kHubTimedEffect).Translation(kHubStatueX - 200.0f, kHubStatueY, kHubStatueZ + 10.0f);
    effect.Plugin("PluginBrisa", 0).Words("BefName", Names(kHubEffect)).U32("StartOn", 0);
    entity("hub_timed_effect.ent", effect);

    EntityFileWriter timer("HybridBrisaEffectTimerTrigger");
    timer.Name(kHubEffectTimer).Float("RepeatBase", 1.0f).Float("RepeatVariance", 0.5f).Float("DurationBase", 0.4f);
    timer.Float("DurationVariance", 0.2f).Words("Effect1", Names(kHubTimedEffect));
    entity("hub_effect_timer.ent", timer);

    // The location, game start and preload kinds, far from the camera: none of them acts in the hub.
    EntityFileWriter location("HybridLocationTrigger");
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
