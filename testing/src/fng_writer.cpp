/*
 * Builds a UI package file out of nested chunks, each a four-byte id, a little-endian length and a
 * payload. The chained setters collect the parts, and Build writes the chunk kinds in a fixed
 * order, whatever order they were added in. Its memoryReady argument chooses between two encodings
 * of object data, scripts and responses: little-endian tags, or big-endian structures linked by
 * offsets from the start of their payload. Since a length comes before its content, each inner
 * payload is finished in its own ByteWriter before it is wrapped.
 */
#include "testing/fng_writer.h"

#include <cstring>
#include <utility>

namespace Testing {

namespace {

std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
    ByteWriter w;
    for (std::uint32_t v : words) {
        w.LE32(v);
    }
    return w.Data();
}

}  // namespace

// The default file name is built from mName because name has already been moved from. This needs
// mName to be declared before mFileName in the class, as members are initialised in declaration
// order.
FngWriter::FngWriter(std::string name, std::string fileName)
    : mName(std::move(name)), mFileName(fileName.empty() ? mName + ".fng" : std::move(fileName)) {}

FngWriter& FngWriter::Version(std::uint32_t version) {
    mVersion = version;
    return *this;
}
FngWriter& FngWriter::Platform(std::uint32_t platform) {
    mPlatform = platform;
    return *this;
}
FngWriter& FngWriter::Library(std::string name) {
    mLibraries.push_back(std::move(name));
    return *this;
}
// Appends three words straight to the payload of the LibR chunk. The flag makes Build emit that
// chunk.
FngWriter& FngWriter::LibraryRef(std::uint32_t objGuid, std::uint32_t packNameHash, std::uint32_t libGuid) {
    mLibraryRefs.LE32(objGuid).LE32(packNameHash).LE32(libGuid);
    mHasLibraryRefs = true;
    return *this;
}
FngWriter& FngWriter::Resource(FngResource resource) {
    mResources.push_back(std::move(resource));
    return *this;
}
// Sets a flag as well as the count, so Buttons(0) still writes a Butn chunk, while not calling it
// writes none.
FngWriter& FngWriter::Buttons(std::uint32_t count) {
    mHasButtons = true;
    mButtons = count;
    return *this;
}
FngWriter& FngWriter::Object(FngObject object) {
    mObjects.push_back(std::move(object));
    return *this;
}
FngWriter& FngWriter::PackageResponse(FngResponse response) {
    mPackageResponses.push_back(std::move(response));
    return *this;
}
FngWriter& FngWriter::Targets(std::uint32_t message, std::vector<std::uint32_t> guids) {
    // One list a message: the UI reads the first list it finds for a message, so a second would be lost.
    for (auto& [known, list] : mTargets) {
        if (known == message) {
            // Guids are appended in call order and duplicates are kept: {1} followed by {2, 1} for
            // the same message gives 1, 2, 1.
            list.insert(list.end(), guids.begin(), guids.end());
            return *this;
        }
    }
    mTargets.emplace_back(message, std::move(guids));
    return *this;
}
// Raw chunks go between the object chunk and the package responses, in call order, with the same
// bytes in both encodings.
FngWriter& FngWriter::RawChunk(std::string_view id, std::vector<std::uint8_t> payload) {
    mRawChunks.emplace_back(std::string(id), std::move(payload));
    return *this;
}

// Copies the bit pattern, so 1.0f gives 0x3F800000.
std::uint32_t FngWriter::FloatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The id needs at least four characters. A longer one is cut, but a shorter one would shift the
// length field and everything after it.
void FngWriter::Chunk(ByteWriter& out, std::string_view id, const std::vector<std::uint8_t>& payload) {
    out.Bytes(id.substr(0, 4)).LE32(static_cast<std::uint32_t>(payload.size())).Bytes(payload.data(), payload.size());
}

// Same shape as Chunk with a two-character id and a 16-bit length, so one tag's payload must stay
// below 65536 bytes.
void FngWriter::Tag(ByteWriter& out, std::string_view id, const std::vector<std::uint8_t>& payload) {
    out.Bytes(id.substr(0, 2)).LE16(static_cast<std::uint32_t>(payload.size())).Bytes(payload.data(), payload.size());
}

std::vector<std::uint8_t> FngWriter::ScriptTags(const FngScript& script) {
    ByteWriter out;
    Tag(out, "Sh", Words({script.id, script.length, script.flags,
                          static_cast<std::uint32_t>([&] {
                              // Counts just the tracks with a negative index, which are the ones
                              // written below with a full FI description. Indices -1, 0 and -1
                              // give 2.
                              std::uint32_t n = 0;
                              for (const FngTrack& t : script.tracks) {
                                  n += t.index < 0 ? 1 : 0;
                              }
                              return n;
                          }())}));
    if (!script.name.empty()) {
        ByteWriter name;
        name.CString(script.name);
        Tag(out, "Sn", name.Data());
    }
    if (script.chain != 0) {
        Tag(out, "Sc", Words({script.chain}));
    }
    if (!script.events.empty()) {
        ByteWriter events;
        for (const FngEvent& e : script.events) {
            events.LE32(e.id).LE32(e.target).LE32(e.time);
        }
        Tag(out, "EV", events.Data());
    }
    for (const FngTrack& t : script.tracks) {
        // Index 0 is a real index, so the test is for zero or more. Such a track names its index
        // and interpolation, while the others spell out type, size, action and length too.
        if (t.index >= 0) {
            ByteWriter index;
            index.LE16(static_cast<std::uint32_t>(t.index));
            Tag(out, "Ti", index.Data());
            ByteWriter interp;
            interp.U8(t.interp);
            Tag(out, "Tt", interp.Data());
        } else {
            ByteWriter fi;
            // The length keeps its low 24 bits, so the last byte of this little-endian word is
            // zero.
            fi.U8(t.type).U8(t.size).U8(t.interp).U8(t.action).LE32(t.length & 0xFFFFFF);
            Tag(out, "FI", fi.Data());
        }
        // A negative offset means none was given, and the To tag is left out.
        if (t.offset >= 0) {
            ByteWriter offset;
            offset.U8(static_cast<std::uint32_t>(t.offset));
            Tag(out, "To", offset.Data());
        }
        ByteWriter keys;
        for (const FngKey& k : t.keys) {
            keys.LE32(k.time);
            for (std::uint32_t w : k.words) {
                keys.LE32(w);
            }
        }
        Tag(out, "Kd", keys.Data());
    }
    return out.Data();
}

// Writes each response as its message and command count, followed by three tags a command. A
// non-empty name takes precedence over the number, which is then not written.
std::vector<std::uint8_t> FngWriter::ResponseTags(const std::vector<FngResponse>& responses) {
    ByteWriter out;
    for (const FngResponse& r : responses) {
        Tag(out, "Mi", Words({r.message}));
        Tag(out, "MC", Words({static_cast<std::uint32_t>(r.commands.size())}));
        for (const FngCommand& c : r.commands) {
            Tag(out, "Ri", Words({c.code}));
            if (!c.name.empty()) {
                ByteWriter name;
                name.CString(c.name);
                Tag(out, "Rs", name.Data());
            } else {
                Tag(out, "Ru", Words({c.number}));
            }
            Tag(out, "Rt", Words({c.target}));
        }
    }
    return out.Data();
}

// Lays out 20-byte response records, then 12-byte commands, then names. Two responses with one and
// two commands put the records at 0 and 20, the commands at 40 and 52, and the names from 76. All
// sizes are summed first because the records point forward.
std::vector<std::uint8_t> FngWriter::RawResponses(const std::vector<FngResponse>& responses) {
    const std::uint32_t records = static_cast<std::uint32_t>(responses.size()) * 20;
    std::uint32_t commands = 0;
    for (const FngResponse& r : responses) {
        commands += static_cast<std::uint32_t>(r.commands.size()) * 12;
    }
    ByteWriter head;
    ByteWriter body;
    ByteWriter names;
    std::uint32_t commandAt = records;
    const std::uint32_t namesAt = records + commands;
    for (std::size_t i = 0; i < responses.size(); ++i) {
        const FngResponse& r = responses[i];
        // Offset of the next record in the chain, with 0 ending it. Zero is free for that, as the
        // record at offset 0 is never anyone's successor.
        const std::uint32_t next = i + 1 < responses.size() ? static_cast<std::uint32_t>(i + 1) * 20 : 0;
        head.BE32(next).BE32(0).BE32(r.message).BE32(static_cast<std::uint32_t>(r.commands.size()));
        head.BE32(r.commands.empty() ? 0 : commandAt);
        for (const FngCommand& c : r.commands) {
            std::uint32_t param = c.number;
            if (!c.name.empty()) {
                // A named command stores the offset of its string in place of the number. It is
                // taken before the string is appended, so it marks the string's start.
                param = namesAt + static_cast<std::uint32_t>(names.Size());
                names.CString(c.name);
            }
            body.BE32(c.code).BE32(param).BE32(c.target);
        }
        commandAt += static_cast<std::uint32_t>(r.commands.size()) * 12;
    }
    head.Bytes(body.Data().data(), body.Size()).Bytes(names.Data().data(), names.Size());
    return head.Data();
}

// Lays out 44-byte scripts, 36-byte tracks, 28-byte keys, 12-byte events and then names. A first
// pass counts everything, so that each section's base is known before any offset is written. One
// script with one three-key track and one event puts the track at 44, the keys at 80, the event at
// 136 and the names at 148.
std::vector<std::uint8_t> FngWriter::RawScripts(const std::vector<FngScript>& scripts) {
    std::uint32_t tracks = 0;
    std::uint32_t keys = 0;
    std::uint32_t events = 0;
    for (const FngScript& s : scripts) {
        tracks += static_cast<std::uint32_t>(s.tracks.size());
        events += static_cast<std::uint32_t>(s.events.size());
        for (const FngTrack& t : s.tracks) {
            // The first key is stored inside the track record, so only the later ones take room in
            // the key section.
            keys += t.keys.empty() ? 0 : static_cast<std::uint32_t>(t.keys.size() - 1);
        }
    }
    const std::uint32_t trackBase = static_cast<std::uint32_t>(scripts.size()) * 44;
    const std::uint32_t keyBase = trackBase + tracks * 36;
    const std::uint32_t eventBase = keyBase + keys * 28;
    const std::uint32_t nameBase = eventBase + events * 12;
    ByteWriter head, trackOut, keyOut, eventOut, names;
    std::uint32_t trackAt = trackBase, keyAt = keyBase, eventAt = eventBase;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const FngScript& s = scripts[i];
        const std::uint32_t next = i + 1 < scripts.size() ? static_cast<std::uint32_t>(i + 1) * 44 : 0;
        std::uint32_t name = 0;
        if (!s.name.empty()) {
            name = nameBase + static_cast<std::uint32_t>(names.Size());
            names.CString(s.name);
        }
        head.BE32(next).BE32(0).BE32(s.length).BE32(s.flags).BE32(s.chain);
        // trackAt and eventAt still point at this script's first entries here. The loops below
        // move them on, so the script record has to be written first.
        head.BE32(static_cast<std::uint32_t>(s.tracks.size())).BE32(s.tracks.empty() ? 0 : trackAt);
        head.BE32(static_cast<std::uint32_t>(s.events.size())).BE32(s.events.empty() ? 0 : eventAt);
        head.BE32(name).BE32(s.id);
        std::uint32_t longOffset = 0;
        for (const FngTrack& t : s.tracks) {
            const std::uint32_t offset = t.offset >= 0 ? static_cast<std::uint32_t>(t.offset) : longOffset;
            // Runs on in 4-byte units even past a track with its own offset. Sizes 16, 12 and 4
            // give the default offsets 0, 4 and 7.
            longOffset += t.size / 4;
            // The last word packs a 24-bit length above an 8-bit offset: length 30 with offset 2
            // gives 0x1E02.
            trackOut.U8(t.type).U8(t.size).U8(t.interp).U8(t.action).BE32((t.length << 8) | (offset & 0xFF));
            // A track without keys gets a default key here. Below, missing words are filled with
            // zero and words past the fourth are dropped.
            const FngKey base = t.keys.empty() ? FngKey{} : t.keys[0];
            trackOut.BE32(base.time);
            for (std::size_t w = 0; w < 4; ++w) {
                trackOut.BE32(w < base.words.size() ? base.words[w] : 0);
            }
            const std::uint32_t deltas = t.keys.empty() ? 0 : static_cast<std::uint32_t>(t.keys.size() - 1);
            // Offsets of the first and last key in the list, or two zeros when there is only the
            // base key. This must come before the loop, which advances keyAt.
            trackOut.BE32(deltas ? keyAt : 0).BE32(deltas ? keyAt + (deltas - 1) * 28 : 0);
            for (std::uint32_t k = 0; k < deltas; ++k) {
                const FngKey& key = t.keys[k + 1];
                // Each key links forward and back, with 0 at either end. For keys at 80 and 108,
                // the first stores 108 and 0, the second 0 and 80.
                keyOut.BE32(k + 1 < deltas ? keyAt + 28 : 0).BE32(k > 0 ? keyAt - 28 : 0).BE32(key.time);
                for (std::size_t w = 0; w < 4; ++w) {
                    keyOut.BE32(w < key.words.size() ? key.words[w] : 0);
                }
                keyAt += 28;
            }
            trackAt += 36;
        }
        for (const FngEvent& e : s.events) {
            eventOut.BE32(e.id).BE32(e.target).BE32(e.time);
            eventAt += 12;
        }
    }
    // This order has to match the one the section bases were computed in, or the stored offsets
    // would point into the wrong section.
    for (const ByteWriter* part : {&trackOut, &keyOut, &eventOut, &names}) {
        head.Bytes(part->Data().data(), part->Size());
    }
    return head.Data();
}

std::vector<std::uint8_t> FngWriter::ObjectChunk(const FngObject& o, bool memoryReady) {
    ByteWriter tags;
    Tag(tags, "Ot", Words({o.type}));
    Tag(tags, "OP", Words({o.guid, o.nameHash, o.flags, o.resourceIndex}));
    if (o.parent != 0) {
        Tag(tags, "PA", Words({o.parent}));
    }
    if (!o.data.empty()) {
        ByteWriter data;
        for (std::uint32_t w : o.data) {
            // Both the byte order and the tag id below depend on the encoding, so the two choices
            // have to change together.
            memoryReady ? data.BE32(w) : data.LE32(w);
        }
        Tag(tags, memoryReady ? "SR" : "SA", data.Data());
    }
    for (const FngTag& t : o.tags) {
        Tag(tags, t.id, t.payload.Data());
    }
    ByteWriter out;
    Chunk(out, "ObjD", tags.Data());
    if (o.sharesScriptsOf != 0) {
        Chunk(out, "ScrS", Words({0, o.sharesScriptsOf}));
    }
    if (!o.responses.empty()) {
        Chunk(out, "MsgR", memoryReady ? RawResponses(o.responses) : ResponseTags(o.responses));
    }
    // The memory-ready form puts all scripts into one chunk, because they are linked by offsets
    // within it. The tagged form writes one chunk a script, and without scripts neither writes
    // anything.
    if (memoryReady && !o.scripts.empty()) {
        Chunk(out, "ScrR", RawScripts(o.scripts));
    } else {
        for (const FngScript& s : o.scripts) {
            Chunk(out, "Scrp", ScriptTags(s));
        }
    }
    return out.Data();
}

std::vector<std::uint8_t> FngWriter::Build(bool memoryReady) const {
    ByteWriter body;
    ByteWriter header;
    header.LE32(mVersion).LE32(0).LE32(mPlatform).LE32(static_cast<std::uint32_t>(mResources.size()));
    // The name lengths include the terminating zero, hence the added one.
    header.LE32(static_cast<std::uint32_t>(mObjects.size())).LE32(static_cast<std::uint32_t>(mName.size() + 1));
    header.LE32(static_cast<std::uint32_t>(mFileName.size() + 1)).CString(mName).CString(mFileName);
    Chunk(body, "PkHd", header.Data());
    if (!mLibraries.empty()) {
        ByteWriter libs;
        libs.LE32(static_cast<std::uint32_t>(mLibraries.size()));
        // Offsets count from the start of the payload, past the count and the offset table. With
        // two libraries the first name lies at 12, and if it is "ab" the second lies at 15.
        std::uint32_t at = 4 + 4 * static_cast<std::uint32_t>(mLibraries.size());
        for (const std::string& name : mLibraries) {
            libs.LE32(at);
            at += static_cast<std::uint32_t>(name.size() + 1);
        }
        for (const std::string& name : mLibraries) {
            libs.CString(name);
        }
        Chunk(body, "LibL", libs.Data());
    }
    if (mHasLibraryRefs) {
        Chunk(body, "LibR", mLibraryRefs.Data());
    }
    ByteWriter names;
    ByteWriter requests;
    requests.LE32(static_cast<std::uint32_t>(mResources.size()));
    for (const FngResource& r : mResources) {
        // The name is referred to by its offset in the RsNm payload, read before the name is
        // appended.
        requests.LE32(r.id).LE32(static_cast<std::uint32_t>(names.Size())).LE32(r.type).LE32(r.flags);
        requests.LE32(r.handle).LE32(r.userParam);
        names.CString(r.name);
    }
    ByteWriter resources;
    Chunk(resources, "RsNm", names.Data());
    Chunk(resources, "RsRq", requests.Data());
    Chunk(body, "Res\xCC", resources.Data());
    ByteWriter objects;
    if (mHasButtons) {
        Chunk(objects, "Butn", Words({mButtons}));
    }
    for (const FngObject& o : mObjects) {
        Chunk(objects, "FOb\xEA", ObjectChunk(o, memoryReady));
    }
    Chunk(body, "Obj\xCC", objects.Data());
    for (const auto& [id, payload] : mRawChunks) {
        Chunk(body, id, payload);
    }
    if (!mPackageResponses.empty()) {
        Chunk(body, "PkgR", memoryReady ? RawResponses(mPackageResponses) : ResponseTags(mPackageResponses));
    }
    if (!mTargets.empty()) {
        ByteWriter targets;
        Tag(targets, "Tc", Words({static_cast<std::uint32_t>(mTargets.size())}));
        for (const auto& [message, guids] : mTargets) {
            ByteWriter mt;
            mt.LE32(message);
            for (std::uint32_t g : guids) {
                mt.LE32(g);
            }
            Tag(targets, "Mt", mt.Data());
        }
        Chunk(body, "Targ", targets.Data());
    }
    // Written last because the file header holds the size of the finished body. The leading word
    // differs between the two encodings.
    ByteWriter file;
    file.BE32(memoryReady ? 0x466E67D2u : 0x46456EE7u).LE32(static_cast<std::uint32_t>(body.Size()));
    file.Bytes(body.Data().data(), body.Size());
    return file.Data();
}

}  // namespace Testing
