#pragma once
// Writes music assets ("MVK"): a little-endian 28-byte header (name, map offset, map size, track count and
// offset, event count and offset), the 12-byte track and event entries (name offset, a name-hash word left
// 0 for the loader to fill, value), the names, and the embedded music map (the engine's own big-endian
// format) last, on a 4-byte boundary.
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

struct MusicAssetEntry {
    std::string name;     // empty: no name (offset 0)
    std::uint32_t value;  // a track handle, or an event code (project bits and 24-bit id)
};

class MusicAssetWriter {
public:
    std::string name = "music";
    std::vector<MusicAssetEntry> tracks;  // entry 0 the stream track, entry 1 the static bank track
    std::vector<MusicAssetEntry> events;
    std::vector<std::uint8_t> map;

    std::vector<std::uint8_t> Write() const;

    // Where Write put things, for tests that damage them.
    static constexpr std::uint32_t kHeaderSize = 28;
    static constexpr std::uint32_t kEntrySize = 12;
};

// An event code for PATH_event: the project's bit and the event's 24-bit id.
constexpr std::uint32_t MusicEventCode(int project, std::uint32_t id) { return (0x01000000u << project) | (id & 0xFFFFFFu); }
// Track t of project p, first instance.
constexpr std::uint32_t MusicTrackHandle(int project, int track) { return 0x10000000u | (0x01000000u << project) | (1u << track); }

}  // namespace Testing
