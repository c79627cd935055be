#pragma once
// Writes dialogue data sets ("BAB", big-endian, version 27): a 32-byte header, the speech bank name with
// spare room after it, the babble-patch table (8 bytes a record), the sound-patch table (12 bytes),
// the elements (element 0 is the root; children name other elements by index, so a cycle or a shared
// child can be written on purpose), their events, and an index tree built by inserting the elements in
// `indexOrder` (default: their order) into a plain binary search tree over unsigned ids. Offsets of -1
// and offsets out of the block can be forced for damaged data.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Testing {

struct BabbleEvent {
    std::uint32_t fourcc = 0;
    float startMs = 0.0f;
    std::uint16_t flags = 0;
    std::vector<std::uint8_t> data;
};

struct BabbleElement {
    // Element types and play types as the format numbers them.
    static constexpr std::uint16_t kElement = 0, kSpeech = 1, kEmote = 2, kSilence = 3, kTrigger = 4;
    static constexpr std::uint16_t kSingleRandom = 0 << 3, kSingleFirst = 1 << 3, kAll = 2 << 3;
    static constexpr std::uint16_t kEnabled = 0x4000;

    std::uint32_t id = 0;  // the silence's length in ms for a silence
    std::uint16_t typesAndFlags = kEnabled;
    std::uint8_t speaker = 0;
    std::uint8_t listener = 0;
    std::uint8_t babblePatch = 0;
    std::uint8_t vorskPatch = 0;
    std::vector<std::uint32_t> alternatives;
    std::vector<int> children;  // indices into the writer's elements; -1 writes an offset of -1
    std::optional<std::vector<std::uint32_t>> words;  // the counted word list (sets flag 0x0800)
    std::vector<BabbleEvent> events;                  // sets flag 0x1000 when not empty
};

struct BabblePatch {
    std::uint16_t resetTime = 0;  // tenths of a second
    std::uint8_t weighting = 1;
    std::uint8_t priority = 0;
    std::uint8_t expireTime = 0;  // tenths of a second
};

struct BabbleVorskPatch {
    std::uint8_t minDistance = 5, maxDistance = 24, minVolume = 0, maxVolume = 75, duckVolume = 50;
    std::int8_t minPitch = 0, maxPitch = 0;
    std::uint8_t minReverb = 10, maxReverb = 100;
};

class BabbleDataWriter {
public:
    std::uint32_t magic = 0x20424242u;
    std::uint8_t version = 27;
    std::optional<std::string> bankName = std::string("speech");  // nullopt writes offset -1
    std::size_t spareRoom = 32;                                    // bytes after the name's terminator
    std::uint8_t spareFill = 0xEE;
    std::vector<BabblePatch> patches{BabblePatch{}};
    std::vector<BabbleVorskPatch> vorskPatches{BabbleVorskPatch{}};
    std::vector<BabbleElement> elements;
    std::optional<std::vector<int>> indexOrder;  // element indices inserted into the index; default all
    bool writeIndex = true;
    std::optional<std::int32_t> rootOffset;   // forced root element offset
    std::optional<std::int32_t> indexOffset;  // forced index root offset

    std::vector<std::uint8_t> Write() const;

    // After Write: where each element and the bank name begin.
    mutable std::vector<std::uint32_t> elementOffsets;
    mutable std::uint32_t bankNameOffset = 0;
};

}  // namespace Testing
