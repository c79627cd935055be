#pragma once
// Writes carrousels ("RRAC", big-endian): magic, version (5), flags (0x01 emote, 0x02 effect), two unread
// bytes, the name and the parent stream (zone) name each as a 16-bit length and the zero-terminated text,
// the slot count, the slots (a stream count, then per stream its name, path and a counted id list) and
// an unread trailing word. Counts and lengths can be forced for damaged files.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Testing {

struct CarrouselStreamEntry {
    std::string name;
    std::string path;
    std::vector<std::uint32_t> ids;
};

struct CarrouselSlotEntry {
    std::vector<CarrouselStreamEntry> streams;
};

class CarrouselWriter {
public:
    std::uint8_t version = 5;
    std::uint8_t flags = 0x02;
    std::string name = "carrousel";
    std::string parentStream = "zone";
    std::vector<CarrouselSlotEntry> slots;
    std::optional<std::uint32_t> slotCount;  // written instead of the number of slots

    // One stream a slot: "<name>" in "<path>".
    CarrouselWriter& Slot(const std::string& stream, const std::string& path, std::vector<std::uint32_t> ids = {});
    std::vector<std::uint8_t> Write() const;
};

}  // namespace Testing
