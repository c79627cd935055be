/*
 * Lays out a little-endian music asset: header, track table, event table, names, then the map. The
 * tables are reserved as zeros up front and filled in by offset as names are appended behind them.
 */
#include "testing/music_asset_writer.h"

namespace Testing {

namespace {

// Overwrites bytes that already exist, so the buffer must reach at + 4.
void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> MusicAssetWriter::Write() const {
    const std::size_t trackOffset = kHeaderSize;
    const std::size_t eventOffset = trackOffset + tracks.size() * kEntrySize;
    std::vector<std::uint8_t> out(eventOffset + events.size() * kEntrySize, 0);
    const auto text = [&out](const std::string& s) -> std::uint32_t {
        // Offset 0 lies in the header, so it can stand for an empty name.
        if (s.empty()) return 0;
        const auto at = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        return at;
    };
    Put(out, 0, text(name));
    const auto entries = [&](const std::vector<MusicAssetEntry>& list, std::size_t offset) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Appending the name may reallocate the buffer, which is harmless because Put works by
            // index and not by pointer.
            const std::uint32_t at = text(list[i].name);
            Put(out, offset + i * kEntrySize, at);
            Put(out, offset + i * kEntrySize + 8, list[i].value);
        }
    };
    entries(tracks, trackOffset);
    entries(events, eventOffset);
    while (out.size() % 4 != 0) out.push_back(0);
    const auto mapOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), map.begin(), map.end());
    Put(out, 4, mapOffset);
    Put(out, 8, static_cast<std::uint32_t>(map.size()));
    Put(out, 12, static_cast<std::uint32_t>(tracks.size()));
    // An empty table gets offset 0, though its computed position is not 0.
    Put(out, 16, tracks.empty() ? 0 : static_cast<std::uint32_t>(trackOffset));
    Put(out, 20, static_cast<std::uint32_t>(events.size()));
    Put(out, 24, events.empty() ? 0 : static_cast<std::uint32_t>(eventOffset));
    return out;
}

}  // namespace Testing
