// Writes seed inputs for music_asset_fuzz: assets made by the fixture writer around a small song map,
// with a stream track alone and with a static bank track, named events, an entry without a name, and a
// first byte that makes every file exist or none.
#include <string>
#include <vector>

#include "corpus_file.h"
#include "testing/music_asset_writer.h"
#include "testing/music_map_writer.h"

namespace {

using namespace Testing;

std::vector<std::uint8_t> Song() {
    MusicMapWriter w;
    w.nodes.push_back({.kind = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 1, .beatsPerBar = 4, .bars = 2, .partHead = 0, .branches = {{0, 127, 1}}});
    w.segments.push_back({0, 2040});
    w.tracks.push_back({});
    w.tracks.push_back({.subBanks = {{0, 4, 4}}});
    w.namedValues = {{"numbeats", 8}};
    w.events.push_back({.id = 1, .actions = {MakeMusicAction(1, 1, 4, 0xFF00u)}});
    w.events.push_back({.id = 2, .actions = {MakeMusicAction(3, 1, 16, 0)}});
    return w.Write();
}

// The header's name offset is not read: its first byte picks whether files exist.
std::vector<std::uint8_t> WithFiles(std::vector<std::uint8_t> bytes, bool exist) {
    bytes[0] = static_cast<std::uint8_t>((bytes[0] & ~1u) | (exist ? 1u : 0u));
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    MusicAssetWriter stream;
    stream.tracks = {{"fuzz_str", MusicTrackHandle(0, 0)}};
    stream.events = {{"fuzz_play", MusicEventCode(0, 1)}, {"fuzz_stop", MusicEventCode(0, 2)}, {"", MusicEventCode(0, 3)}};
    stream.map = Song();
    Fuzz::WriteSeed(folder + "/stream", WithFiles(stream.Write(), true));
    Fuzz::WriteSeed(folder + "/stream-nofiles", WithFiles(stream.Write(), false));
    MusicAssetWriter bank = stream;
    bank.tracks.push_back({"fuzz_bank", MusicTrackHandle(0, 1)});
    Fuzz::WriteSeed(folder + "/bank", WithFiles(bank.Write(), true));
    return 0;
}
