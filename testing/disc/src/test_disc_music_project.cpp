#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "testing/music_asset_writer.h"
#include "testing/music_map_writer.h"
#include "testing/sound_stream_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

constexpr int kProject = 0;

// One note: a sine of its pitch over a quarter second, its first and last 2 ms ramped so that notes
// join without a click.
std::string Note(int note) {
    constexpr int frames = TestDisc::kMusicProjectRate * TestDisc::kMusicProjectNoteMs / 1000;
    constexpr int ramp = TestDisc::kMusicProjectRate / 500;
    std::vector<std::int16_t> tone(frames);
    const double hz = TestDisc::MusicProjectNoteHz(note);
    for (int i = 0; i < frames; ++i) {
        const int edge = std::min(i, frames - 1 - i);
        const double gain = edge < ramp ? static_cast<double>(edge) / ramp : 1.0;
        tone[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            gain * TestDisc::kMusicProjectPeak * std::sin(2.0 * std::numbers::pi * hz * i / TestDisc::kMusicProjectRate));
    }
    return SoundStreamWriter{}.Request({tone}, TestDisc::kMusicProjectRate, 2000).Build();
}

// A note's length of silence, the rest that ends every cue.
std::string Rest() {
    constexpr int frames = TestDisc::kMusicProjectRate * TestDisc::kMusicProjectNoteMs / 1000;
    return SoundStreamWriter{}.Request({std::vector<std::int16_t>(frames, 0)}, TestDisc::kMusicProjectRate, 2000).Build();
}

// Segments 0 to 8 are the notes, segment 9 the rest.
constexpr int kRestSegment = TestDisc::kMusicProjectNotes;

std::vector<std::uint8_t> Stream(std::vector<std::uint32_t>* positions) {
    std::vector<std::string> notes;
    for (int note = 0; note < TestDisc::kMusicProjectNotes; ++note) notes.push_back(Note(note));
    notes.push_back(Rest());
    return MusicStreamFile(notes, positions);
}

// Segment k plays note k. Cue i is a part head, a chain of note nodes (its pattern) and a rest without a
// branch, so the track stops when the pattern and its rest have played; event i + 1 stops what plays and
// goes to the cue's head (a node index: part byte -1, stop bit 0x80). The rest is the cue's tail, as
// music ends in one: the engine reports a stream track stopped once it has queued and buffered its last
// segment, while that still sounds, and the next cue, stopping what plays, cuts into it.
MusicMapWriter Map(const std::vector<std::uint32_t>& positions) {
    MusicMapWriter map;
    map.projectId = kProject;
    for (std::uint32_t position : positions) map.segments.push_back({position, static_cast<std::uint32_t>(TestDisc::kMusicProjectNoteMs)});
    const std::vector<std::string> cues = TestDisc::MusicProjectCues();
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const int cue = static_cast<int>(i);
        const std::vector<int> pattern = TestDisc::MusicProjectPattern(cue);
        const int head = static_cast<int>(map.nodes.size());
        map.nodes.push_back({.kind = 0, .part = cue % 63 + 1, .branches = {{0, 127, head + 1}}});
        for (std::size_t n = 0; n < pattern.size(); ++n) {
            map.nodes.push_back({.kind = pattern[n] + 1, .beatsPerBar = 1, .bars = 1, .partHead = head,
                                 .branches = {{0, 127, head + 2 + static_cast<int>(n)}}});
        }
        map.nodes.push_back({.kind = kRestSegment + 1, .beatsPerBar = 1, .bars = 1, .partHead = head, .branches = {}});
        map.events.push_back({.id = static_cast<std::uint32_t>(cue + 1),
                              .actions = {MakeMusicAction(1, 1u << kProject, 4,
                                                          static_cast<std::uint32_t>(head) << 16 | 0xFF00u | 0x80u)}});
    }
    map.tracks.push_back({});
    return map;
}

}  // namespace

std::vector<std::string> TestDisc::MusicProjectCues() {
    std::vector<std::string> cues = JukeboxTitles();
    for (const char* sting : kMusicProjectStings) cues.emplace_back(sting);
    return cues;
}

std::vector<int> TestDisc::MusicProjectPattern(int cue) {
    const int high = cue / kMusicProjectNotes;
    const int low = cue % kMusicProjectNotes;
    const int pairs = cue < kMusicProjectTracks ? 4 : 2;
    std::vector<int> pattern;
    for (int i = 0; i < pairs; ++i) {
        pattern.push_back(high);
        pattern.push_back(low);
    }
    return pattern;
}

TestDiscAsset TestDisc::MusicProjectAsset() {
    std::vector<std::uint32_t> positions;
    Stream(&positions);
    MusicAssetWriter asset;
    asset.name = "htyv2";
    asset.tracks.push_back({"htyv2_str", MusicTrackHandle(kProject, 0)});
    const std::vector<std::string> cues = MusicProjectCues();
    for (std::size_t i = 0; i < cues.size(); ++i) {
        asset.events.push_back({cues[i], MusicEventCode(kProject, static_cast<std::uint32_t>(i) + 1)});
    }
    asset.map = Map(positions).Write();
    return {kMusicProjectAsset, "MVK", asset.Write()};
}

TestDisc::RuntimeFile TestDisc::MusicProjectStream() { return {kMusicProjectStream, "", Stream(nullptr)}; }

}  // namespace Testing
