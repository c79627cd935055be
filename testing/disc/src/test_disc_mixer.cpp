#include <string>
#include <vector>

#include "testing/mixer_data_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// The audio hash of the system: FNV-1 over the lower-cased name taken as signed bytes.
std::uint32_t AudioHash(const char* name) {
    std::uint32_t hash = 0x811C9DC5u;
    for (; *name != '\0'; ++name) {
        auto c = static_cast<std::int8_t>(*name);
        if (c >= 'A' && c <= 'Z') c = static_cast<std::int8_t>(c + 32);
        hash = hash * 16777619u ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(c));
    }
    return hash;
}

}  // namespace

std::vector<std::uint8_t> TestDisc::MixerData() {
    MixerDataWriter w;
    w.nameHash = AudioHash("mixer");
    const std::uint32_t master = AudioHash("master"), music = AudioHash("music"), sfx = AudioHash("sfx"), speech = AudioHash("speech");
    w.tree.children = {{master, {{music, {}}, {sfx, {}}, {speech, {}}}}};
    w.faders = {{master, 1.0f, false}, {music, 1.0f, false}, {sfx, 1.0f, false}, {speech, 1.0f, false}};
    // Which fader a sound plays under: the music project's channel under "music"; the effects categories
    // under "sfx" (the hub's, the lift's, the fanfares, the mascot's theme stings, and the lift's and the
    // room's ambience, the hub looper's footsteps). Anything else keeps
    // no fader and plays at full.
    w.decisionTree = {{AudioHash("track"), {{AudioHash("htyv2"), music, {}}}},
                      {AudioHash("category"),
                       {{AudioHash("hub_sfx"), sfx, {}},
                        {AudioHash("DPR"), sfx, {}},
                        {AudioHash("fanfares"), sfx, {}},
                        {AudioHash(kThemeStingCategory), sfx, {}},
                        {AudioHash("lift"), sfx, {}},
                        {AudioHash("ambience"), sfx, {}},
                        {AudioHash(kHubFootstepCategory), sfx, {}}}}};
    w.presets = {{AudioHash("default"), {{music, 1.0f, false}, {sfx, 1.0f, false}, {speech, 1.0f, false}}},
                 {AudioHash("mute-game"), {{sfx, 0.0f, false}, {speech, 0.0f, false}}},
                 {AudioHash("Room"), {{music, 1.0f, false}, {sfx, 1.0f, false}}},
                 // The lift's title playlist is the lift's own sound: it keeps the music at full.
                 {AudioHash("Lift"), {{music, 1.0f, false}, {sfx, 1.0f, false}}},
                 // A conversation lowers music and effects under the speech and its end restores them; a
                 // movie silences the game under its soundtrack and its end restores it, a cutscene half
                 // lowers it.
                 {AudioHash("conversationcam-in"), {{music, 0.5f, false}, {sfx, 0.7f, false}}},
                 {AudioHash("conversationcam-out"), {{music, 1.0f, false}, {sfx, 1.0f, false}}},
                 {AudioHash("fmv-in"), {{music, 0.0f, false}, {sfx, 0.0f, false}}},
                 {AudioHash("fmv-out"), {{music, 1.0f, false}, {sfx, 1.0f, false}}},
                 {AudioHash("trinity-in"), {{music, 0.5f, false}, {sfx, 0.5f, false}}},
                 // The dress-up's theme sting sounds over the room's music, lowered to a quarter.
                 {AudioHash(kThemeStingSnapshot), {{music, kThemeStingMusic, false}}}};
    w.strings = {{master, "master"}, {music, "music"}, {sfx, "sfx"}, {speech, "speech"}};
    return w.Write();
}

std::vector<TestDiscAsset> TestDisc::MixerAssets(const std::string& stream) {
    if (stream == "Global") return {{kMixerAsset, "MXR", MixerData()}};
    return {};
}

}  // namespace Testing
