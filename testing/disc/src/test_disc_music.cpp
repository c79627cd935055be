/*
 * Produces the interactive music of the Vimbo game and hands out the shared music project beside
 * it. The list of cues drives everything: a cue's position gives its event and part number, both
 * in the music map built by CueMap and in the named event list built by Asset, so the two agree
 * only while they are fed the same list. MusicFiles supplies the sound, one bar that the parts
 * have in common and a short click for the bank track.
 */
#include <cmath>
#include <string>
#include <vector>

#include "testing/music_asset_writer.h"
#include "testing/music_map_writer.h"
#include "testing/sound_bank_writer.h"
#include "testing/sound_stream_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

constexpr int kStreamRate = 16000;
constexpr int kVimboProject = 1;

// The beats should be a multiple of 4, since CueMap makes whole bars and drops any rest.
struct MusicCue {
    std::string name;
    int beats;
};

// Makes 17 cues for each of four songs, 68 in all. Their order sets the numbers: vimbo_pop_fill_1
// is event 1, vimbo_pop_end is 17 and vimbo_rock_fill_1 is 18, so inserting a cue renumbers those
// after it.
std::vector<MusicCue> VimboCues() {
    std::vector<MusicCue> cues;
    for (const char* song : {"pop", "rock", "latin", "disco"}) {
        const std::string prefix = std::string("vimbo_") + song + "_";
        for (int i = 1; i <= 5; ++i) cues.push_back({prefix + "fill_" + std::to_string(i), TestDisc::kVimboFillBeats});
        for (int i = 1; i <= 5; ++i) cues.push_back({prefix + "level_" + std::to_string(i), TestDisc::kVimboLevelBeats});
        for (int i = 1; i <= 5; ++i) cues.push_back({prefix + "pass_" + std::to_string(i), TestDisc::kVimboPassBeats});
        cues.push_back({prefix + "tutorial", TestDisc::kVimboLevelBeats});
        cues.push_back({prefix + "end", TestDisc::kVimboEndBeats});
    }
    return cues;
}

// One bar of four beats: a mono tone request, the only segment the parts play.
std::string StreamFile() {
    // Must cover the same four beats as the segment declared in CueMap. A beat of 500 ms would
    // give 32000 frames.
    const std::size_t frames = static_cast<std::size_t>(4 * TestDisc::kMusicBeatMs) * kStreamRate / 1000;
    std::vector<std::int16_t> tone(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // A click on each beat over a low hum.
        const bool click = i % (frames / 4) < 160;
        // The same sine runs throughout and only its height changes; the loud part lasts 160
        // frames, 10 ms, at each beat.
        tone[i] = static_cast<std::int16_t>((click ? 6000.0 : 1500.0) * std::sin(0.05 * static_cast<double>(i)));
    }
    std::string file = SoundStreamWriter{}.Request({tone}, kStreamRate, 4000).Build();
    // Rounds the size up to a multiple of 128 with zero bytes: 1000 would become 1024.
    file.resize((file.size() + 127) / 128 * 128, '\0');
    return file;
}

// Event i + 1 sets "numbeats" and goes to part i + 1: a head and one single-bar node per bar of the cue,
// the last leading back to the head, so the part starts again until another cue is posted. The engine
// counts a node's beats from 1, so one-bar nodes give the beat in the bar.
MusicMapWriter CueMap(int project, const std::vector<MusicCue>& cues, bool bankTrack) {
    MusicMapWriter map;
    map.projectId = project;
    map.segments.push_back({0, static_cast<std::uint32_t>(4 * TestDisc::kMusicBeatMs)});
    // One bit per project, so the project number has to stay below 32.
    const std::uint32_t projectMask = 1u << project;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        // Node numbers are positions in the list, so the head's is taken before it is added.
        const int head = static_cast<int>(map.nodes.size());
        const int part = static_cast<int>(i) + 1;
        const int bars = cues[i].beats / 4;
        map.nodes.push_back({.kind = 0, .part = part, .branches = {{0, 127, head + 1}}});
        for (int bar = 1; bar <= bars; ++bar) {
            // With the head at node 0, a cue of 8 beats gets nodes 1 and 2: bar 1 leads to 2, bar
            // 2 back to 0, and the next cue's head is node 3.
            const int next = bar == bars ? head : head + bar + 1;
            map.nodes.push_back({.kind = 1, .beatsPerBar = 4, .bars = 1, .partHead = head, .branches = {{0, 127, next}}});
        }
        // The first action carries the beat count in its upper 16 bits, the second the part number
        // from bit 8 up. The 68 parts fit in the eight bits below the flag at bit 16.
        map.events.push_back(
            {.id = static_cast<std::uint32_t>(part),
             .actions = {MakeMusicAction(1, projectMask, 8, static_cast<std::uint32_t>(cues[i].beats) << 16, kMusicNamedValue,
                                         kMusicConstant),
                         MakeMusicAction(1, projectMask, 4, (1u << 16) | (static_cast<std::uint32_t>(part) << 8))}});
    }
    map.namedValues = {{"numbeats", 0}};
    map.tracks.push_back({});
    // The bank track comes second, because Asset gives the stream handle 0 and the bank handle 1.
    if (bankTrack) map.tracks.push_back({.subBanks = {{0, 0, 8}}});
    return map;
}

std::vector<std::uint8_t> Asset(int project, const std::string& name, const std::vector<MusicCue>& cues, bool bankTrack) {
    MusicAssetWriter asset;
    asset.name = name;
    asset.tracks.push_back({name + "_str", MusicTrackHandle(project, 0)});
    if (bankTrack) asset.tracks.push_back({name + "_bank", MusicTrackHandle(project, 1)});
    for (std::size_t i = 0; i < cues.size(); ++i) {
        // The same i + 1 as the event ids in CueMap, so a name leads to the event that starts its
        // part.
        asset.events.push_back({cues[i].name, MusicEventCode(project, static_cast<std::uint32_t>(i) + 1)});
    }
    asset.map = CueMap(project, cues, bankTrack).Write();
    return asset.Write();
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

std::vector<TestDiscAsset> TestDisc::MusicAssets(const std::string& stream) {
    if (stream == "Global") return {MusicProjectAsset()};
    // Asks for the bank track, for which MusicFiles writes the sub-bank file.
    if (stream == "DPR/games/Vimbo") return {{kVimboMusicAsset, "MVK", Asset(kVimboProject, "vimbo", VimboCues(), true)}};
    return {};
}

std::vector<TestDisc::RuntimeFile> TestDisc::MusicFiles() {
    std::vector<RuntimeFile> files;
    files.push_back(MusicProjectStream());
    files.push_back({"music/vimbo_str.mus", "", Bytes(StreamFile())});
    SoundBankWriter bank;
    std::vector<std::int16_t> click(800);
    // A flat pulse of 40 samples, 2.5 ms, followed by silence up to 50 ms.
    for (std::size_t i = 0; i < click.size(); ++i) click[i] = static_cast<std::int16_t>(i < 40 ? 8000 : 0);
    bank.Patch({SoundTimbre{}.Pcm16({click}, kStreamRate)});
    files.push_back({"music/vimbo_bank0.mus", "", MusicSubBankFile(bank.Build())});
    return files;
}

}  // namespace Testing
