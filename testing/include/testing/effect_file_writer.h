#pragma once
// Writes effect files ("BEF", "BEB"): big-endian records reached from the head record at byte 0 through
// 32-bit offsets counted from the record that holds them. Records are laid out in the order they are
// made, 4-byte aligned, strings after them. Every record kind has a maker that places it at the offsets
// of its file layout and links it into its owner's list; fields are set by offset within their record.
// Link and Word write any offset or value, for damaged blocks. Wrap the block with AssetFileWriter
// (typeName "BEF" or "BEB") for a streamed file.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Testing {

class EffectFileWriter {
public:
    using Ref = int;  // a record or string of this writer; kNone for none
    static constexpr Ref kNone = -1;
    static constexpr Ref kHead = 0;
    static constexpr std::uint32_t kVersion = 0x00010010;

    // The head record (36 bytes) with the version word and the name hash.
    explicit EffectFileWriter(std::uint32_t nameHash = 0);

    // [SECTION] Generic records

    Ref Record(std::uint32_t size);
    Ref String(std::string text);
    EffectFileWriter& U8(Ref record, std::uint32_t offset, std::uint32_t value);
    EffectFileWriter& U16(Ref record, std::uint32_t offset, std::uint32_t value);
    EffectFileWriter& U32(Ref record, std::uint32_t offset, std::uint32_t value);
    EffectFileWriter& F32(Ref record, std::uint32_t offset, float value);
    EffectFileWriter& Vector(Ref record, std::uint32_t offset, float x, float y, float z, float w = 0.0f);
    // The offset word at `offset` of `record` gets target - (base + delta); base defaults to the record.
    EffectFileWriter& Link(Ref record, std::uint32_t offset, Ref target, Ref base = kNone, std::int32_t delta = 0);
    // A raw offset word, whatever it points at.
    EffectFileWriter& Word(Ref record, std::uint32_t offset, std::uint32_t value) { return U32(record, offset, value); }
    // A string member: the offset word of a new string.
    EffectFileWriter& Name(Ref record, std::uint32_t offset, std::string text);
    // An owner word (mpDef, mpEffect) pointing back at the head record.
    EffectFileWriter& Owner(Ref record, std::uint32_t offset) { return Link(record, offset, kHead); }

    // [SECTION] Record kinds at their file offsets

    Ref ParticleGroup(std::uint32_t hash = 0);                 // 12 bytes, head word 8
    Ref ParticleDescriptor(Ref groupOrParent);                 // 92 bytes: top level in a group, else a child
    Ref ParticleBehaviour(Ref descriptor);                     // 1184 bytes, appended; count at 52 grows
    Ref ParticleBehaviourTemp(Ref descriptor);                 // the scratch behaviour, word 60
    Ref ParticleMaterial(Ref descriptor);                      // 160 bytes: word 68, or 912 of a geometry descriptor
    Ref WaveForm(Ref behaviour, std::uint32_t slotOffset);     // 56 bytes at 712 (x) .. 728 (RGB)
    Ref PostProGroup(std::uint32_t renderGroup = 0);           // 24 bytes, head word 12
    Ref PostProDescriptor(Ref group, const std::string& plugin);  // 76 bytes; count at group 8 grows
    Ref PostProBehaviour(Ref descriptor, std::uint32_t size);  // appended, links counted from the descriptor
    Ref PostProBehaviourTemp(Ref descriptor, std::uint32_t size);
    Ref GeomGroup();                                           // 24 bytes, head word 16
    Ref GeomDescriptor(Ref group, const std::string& plugin);  // 960 bytes; count at group 8 grows
    Ref GeomBehaviour(Ref descriptor, std::uint32_t size);     // word 920, links counted from the behaviour
    Ref LightGroup();                                          // 24 bytes, head word 24
    Ref LightDescriptor(Ref group);                            // 176 bytes; count at group 8 grows
    Ref LightBehaviour(Ref descriptor);                        // 112 bytes, appended through 108
    Ref ForceGroup(std::uint32_t count);                       // 20 bytes and an array of count forces of 32
    Ref Forces(Ref forceGroup) const;                          // the array of a force group

    // [SECTION] Output

    std::vector<std::uint8_t> Build();
    // Where Build put a record or string.
    std::uint32_t OffsetOf(Ref ref) const { return mOffsets.at(static_cast<std::size_t>(ref)); }

private:
    struct Item {
        std::vector<std::uint8_t> bytes;
        bool isString = false;
    };
    struct LinkTo {
        Ref target;
        Ref base;
        std::int32_t delta;
    };
    Ref Append(Ref owner, std::uint32_t headWord, Ref record, std::uint32_t nextWord, Ref linkBase);
    Ref LinkOf(Ref record, std::uint32_t offset) const;
    void Grow(Ref record, std::uint32_t countOffset);

    std::vector<Item> mItems;
    std::map<std::pair<Ref, std::uint32_t>, LinkTo> mLinks;
    std::map<Ref, Ref> mForceArrays;
    std::map<Ref, bool> mIsGeomDescriptor;
    std::map<Ref, bool> mIsGroup;
    std::vector<std::uint32_t> mOffsets;
};

}  // namespace Testing
