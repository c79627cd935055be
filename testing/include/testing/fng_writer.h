#pragma once
// Writes UI package files (".fng") in both forms. The tag form ("FEn" 0xE7): little-endian chunks
// (4-byte id, 32-bit size of the payload) and tags (2-byte id, 16-bit size), objects as "ObjD" tags,
// scripts as "Scrp" tags and responses as "MsgR"/"PkgR" tags. The memory-ready form ("Fng" 0xD2): the
// same chunks, but object data as big-endian "SR" words and response and script lists as big-endian
// raw records whose pointer fields are offsets from the start of their payload (0 for none):
//   response 20 bytes {next, prev, message, count, commands}, command 12 {code, parameter, target}
//   script 44 {next, prev, length, flags, chained id, track count, tracks, event count, events, name, id}
//   track 36 {type, size, interpolation, action (bytes), length << 8 | long offset, base time,
//             base value (4 words), first key, last key}, key 28 {next, prev, time, value (4 words)},
//   event 12 {id, target, time}.
// Hashes are given by the caller (names hash with the engine's own functions).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/byte_writer.h"

namespace Testing {

struct FngKey {
    std::uint32_t time = 0;
    std::vector<std::uint32_t> words;  // the value as 32-bit words (floats by their bits)
};

struct FngTrack {
    std::uint8_t type = 0;
    std::uint8_t size = 0;
    std::uint8_t interp = 1;
    std::uint8_t action = 0;
    std::uint32_t length = 0;
    std::vector<FngKey> keys;  // keys[0] is the base key ("Kd")
    int index = -1;            // >= 0: selected by "Ti" instead of described by "FI"
    int offset = -1;           // >= 0: an explicit long offset ("To")
};

struct FngEvent {
    std::uint32_t id = 0;
    std::uint32_t target = 0;
    std::uint32_t time = 0;
};

struct FngScript {
    std::uint32_t id = 0;
    std::string name;  // empty: no "Sn"
    std::uint32_t length = 0;
    std::uint32_t flags = 0;
    std::uint32_t chain = 0;
    std::vector<FngEvent> events;
    std::vector<FngTrack> tracks;
};

struct FngCommand {
    std::uint32_t code = 0;
    std::uint32_t number = 0;
    std::string name;  // package commands: the package name ("Rs")
    std::uint32_t target = 0;
};

struct FngResponse {
    std::uint32_t message = 0;
    std::vector<FngCommand> commands;
};

struct FngTag {
    std::string id;  // two characters
    ByteWriter payload;
};

struct FngObject {
    std::uint32_t type = 0;
    std::uint32_t guid = 0;
    std::uint32_t nameHash = 0;
    std::uint32_t flags = 0;
    std::uint32_t resourceIndex = 0xFFFF;
    std::uint32_t parent = 0;           // GUID of the parent group, 0 for none
    std::vector<std::uint32_t> data;    // data block words ("SA" / "SR")
    std::vector<FngTag> tags;           // type-specific tags, after the common ones
    std::vector<FngScript> scripts;
    std::vector<FngResponse> responses;
    std::uint32_t sharesScriptsOf = 0;  // name hash of an earlier object ("ScrS"), 0 for none
};

struct FngResource {
    std::string name;
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::uint32_t handle = 0;
    std::uint32_t userParam = 0;
};

class FngWriter {
public:
    explicit FngWriter(std::string name, std::string fileName = {});

    FngWriter& Version(std::uint32_t version);
    FngWriter& Platform(std::uint32_t platform);
    FngWriter& Library(std::string name);
    FngWriter& LibraryRef(std::uint32_t objGuid, std::uint32_t packNameHash, std::uint32_t libGuid);
    FngWriter& Resource(FngResource resource);
    // Resources so far: the index the next one gets.
    std::uint32_t ResourceCount() const { return static_cast<std::uint32_t>(mResources.size()); }
    // A "Butn" chunk before the objects.
    FngWriter& Buttons(std::uint32_t count);
    FngWriter& Object(FngObject object);
    FngWriter& PackageResponse(FngResponse response);
    FngWriter& Targets(std::uint32_t message, std::vector<std::uint32_t> guids);
    // An extra top-level chunk, written before "PkgR".
    FngWriter& RawChunk(std::string_view id, std::vector<std::uint8_t> payload);

    std::vector<std::uint8_t> Build(bool memoryReady = false) const;

    // Building blocks.
    static void Chunk(ByteWriter& out, std::string_view id, const std::vector<std::uint8_t>& payload);
    static void Tag(ByteWriter& out, std::string_view id, const std::vector<std::uint8_t>& payload);
    static std::vector<std::uint8_t> RawResponses(const std::vector<FngResponse>& responses);
    static std::vector<std::uint8_t> RawScripts(const std::vector<FngScript>& scripts);
    static std::uint32_t FloatBits(float value);
    // The payload of one object chunk ("FOb" 0xEA).
    static std::vector<std::uint8_t> ObjectChunk(const FngObject& object, bool memoryReady);

private:
    static std::vector<std::uint8_t> ScriptTags(const FngScript& script);
    static std::vector<std::uint8_t> ResponseTags(const std::vector<FngResponse>& responses);

    std::string mName;
    std::string mFileName;
    std::uint32_t mVersion = 0x20000;
    std::uint32_t mPlatform = 0;
    std::vector<std::string> mLibraries;
    ByteWriter mLibraryRefs;
    bool mHasLibraryRefs = false;
    std::vector<FngResource> mResources;
    bool mHasButtons = false;
    std::uint32_t mButtons = 0;
    std::vector<FngObject> mObjects;
    std::vector<FngResponse> mPackageResponses;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> mTargets;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> mRawChunks;
};

}  // namespace Testing
