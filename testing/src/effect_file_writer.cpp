/*
 * Builds a big-endian effect block out of zero-filled records and strings that refer to one
 * another by relative distance. Records are named by their index, and links wait in mLinks until
 * Build has given each item its place and can write the distances. The constructor makes the head,
 * the group methods hang groups on it, and descriptors and behaviours join lists through Append. A
 * group or descriptor must therefore exist before something is added to it.
 */
#include "testing/effect_file_writer.h"

#include <cstring>
#include <stdexcept>

namespace Testing {

namespace {

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t offset, std::uint32_t value) {
    // A field reaching past its record throws here instead of writing into foreign memory.
    if (offset + 4 > bytes.size()) {
        throw std::out_of_range("EffectFileWriter: field outside its record");
    }
    for (int k = 0; k < 4; ++k) {
        bytes[offset + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
    }
}

std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::uint32_t offset) {
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | bytes[offset + 3];
}

}  // namespace

EffectFileWriter::EffectFileWriter(std::uint32_t nameHash) {
    // The head must be the first record made, since kHead names it by index and Build places
    // records in the order they were made.
    Record(36);
    U32(kHead, 0, kVersion);
    U32(kHead, 4, nameHash);
}

EffectFileWriter::Ref EffectFileWriter::Record(std::uint32_t size) {
    mItems.push_back({std::vector<std::uint8_t>(size, 0), false});
    // The index stays good as more items are added, whereas a reference into mItems may not.
    return static_cast<Ref>(mItems.size() - 1);
}

EffectFileWriter::Ref EffectFileWriter::String(std::string text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    // The flag makes Build place the string behind all records. Equal texts are not shared; each
    // call adds its own item.
    mItems.push_back({std::move(bytes), true});
    return static_cast<Ref>(mItems.size() - 1);
}

EffectFileWriter& EffectFileWriter::U8(Ref record, std::uint32_t offset, std::uint32_t value) {
    mItems.at(static_cast<std::size_t>(record)).bytes.at(offset) = static_cast<std::uint8_t>(value);
    return *this;
}

EffectFileWriter& EffectFileWriter::U16(Ref record, std::uint32_t offset, std::uint32_t value) {
    auto& bytes = mItems.at(static_cast<std::size_t>(record)).bytes;
    bytes.at(offset) = static_cast<std::uint8_t>(value >> 8);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value);
    return *this;
}

EffectFileWriter& EffectFileWriter::U32(Ref record, std::uint32_t offset, std::uint32_t value) {
    Put32(mItems.at(static_cast<std::size_t>(record)).bytes, offset, value);
    // A plain value takes the place of a link set earlier in the same word; otherwise Build would
    // write the distance over it.
    mLinks.erase({record, offset});
    return *this;
}

EffectFileWriter& EffectFileWriter::F32(Ref record, std::uint32_t offset, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return U32(record, offset, bits);
}

EffectFileWriter& EffectFileWriter::Vector(Ref record, std::uint32_t offset, float x, float y, float z, float w) {
    return F32(record, offset, x).F32(record, offset + 4, y).F32(record, offset + 8, z).F32(record, offset + 12, w);
}

EffectFileWriter& EffectFileWriter::Link(Ref record, std::uint32_t offset, Ref target, Ref base, std::int32_t delta) {
    // Clears the word and any older link first, so linking to kNone leaves a zero there.
    U32(record, offset, 0);
    if (target != kNone) {
        // The distance counts from the record holding the word unless another base is given, with
        // delta added to that starting point.
        mLinks[{record, offset}] = {target, base == kNone ? record : base, delta};
    }
    return *this;
}

EffectFileWriter& EffectFileWriter::Name(Ref record, std::uint32_t offset, std::string text) {
    return Link(record, offset, String(std::move(text)));
}

EffectFileWriter::Ref EffectFileWriter::LinkOf(Ref record, std::uint32_t offset) const {
    const auto found = mLinks.find({record, offset});
    return found != mLinks.end() ? found->second.target : kNone;
}

void EffectFileWriter::Grow(Ref record, std::uint32_t countOffset) {
    auto& bytes = mItems.at(static_cast<std::size_t>(record)).bytes;
    // The count lives in the record's bytes, so a value written there earlier is counted on from.
    Put32(bytes, countOffset, Get32(bytes, countOffset) + 1);
}

// Appends record to the list that starts at owner's headWord and runs through each record's nextWord.
EffectFileWriter::Ref EffectFileWriter::Append(Ref owner, std::uint32_t headWord, Ref record, std::uint32_t nextWord,
                                               Ref linkBase) {
    Ref last = kNone;
    // The list is followed through mLinks, as the words themselves stay 0 until Build.
    for (Ref at = LinkOf(owner, headWord); at != kNone; at = LinkOf(at, nextWord)) {
        last = at;
    }
    if (last == kNone) {
        Link(owner, headWord, record, linkBase);
    } else {
        // Without a base, each link counts from the record that holds it: the owner for the first
        // entry, the previous record for later ones.
        Link(last, nextWord, record, linkBase == kNone ? last : linkBase);
    }
    return record;
}

EffectFileWriter::Ref EffectFileWriter::ParticleGroup(std::uint32_t hash) {
    const Ref group = Record(12);
    U32(group, 0, hash);
    // The head has one word per kind of group, so a second group of the same kind replaces the
    // first one's link.
    Link(kHead, 8, group);
    mIsGroup[group] = true;
    return group;
}

EffectFileWriter::Ref EffectFileWriter::ParticleDescriptor(Ref groupOrParent) {
    const Ref descriptor = Record(92);
    // A descriptor goes either into a group's list, which starts at 4, or under another
    // descriptor, whose list starts at 84. Both lists run on through word 88.
    const bool inGroup = mIsGroup.count(groupOrParent) != 0;
    return Append(groupOrParent, inGroup ? 4 : 84, descriptor, 88, kNone);
}

EffectFileWriter::Ref EffectFileWriter::ParticleBehaviour(Ref descriptor) {
    Grow(descriptor, 52);
    return Append(descriptor, 56, Record(1184), 732, kNone);
}

EffectFileWriter::Ref EffectFileWriter::ParticleBehaviourTemp(Ref descriptor) {
    const Ref behaviour = Record(1184);
    // A single link and not a list: a further call replaces it, and the count at 52 is left alone.
    Link(descriptor, 60, behaviour);
    return behaviour;
}

EffectFileWriter::Ref EffectFileWriter::ParticleMaterial(Ref descriptor) {
    const Ref material = Record(160);
    // Geometry descriptors keep their material at 912 and particle descriptors at 68. Only
    // descriptors made by GeomDescriptor are known as the former.
    Link(descriptor, mIsGeomDescriptor.count(descriptor) != 0 ? 912 : 68, material);
    return material;
}

EffectFileWriter::Ref EffectFileWriter::WaveForm(Ref behaviour, std::uint32_t slotOffset) {
    const Ref wave = Record(56);
    Link(behaviour, slotOffset, wave);
    return wave;
}

EffectFileWriter::Ref EffectFileWriter::PostProGroup(std::uint32_t renderGroup) {
    const Ref group = Record(24);
    U32(group, 12, renderGroup);
    Link(kHead, 12, group);
    mIsGroup[group] = true;
    return group;
}

EffectFileWriter::Ref EffectFileWriter::PostProDescriptor(Ref group, const std::string& plugin) {
    const Ref descriptor = Record(76);
    // With no plugin name the word at 64 stays 0.
    if (!plugin.empty()) {
        Name(descriptor, 64, plugin);
    }
    Grow(group, 8);
    return Append(group, 16, descriptor, 68, kNone);
}

EffectFileWriter::Ref EffectFileWriter::PostProBehaviour(Ref descriptor, std::uint32_t size) {
    // Every link of the list, the first included, counts from the descriptor.
    return Append(descriptor, 48, Record(size), 0, descriptor);
}

EffectFileWriter::Ref EffectFileWriter::PostProBehaviourTemp(Ref descriptor, std::uint32_t size) {
    const Ref behaviour = Record(size);
    Link(descriptor, 52, behaviour);
    return behaviour;
}

EffectFileWriter::Ref EffectFileWriter::GeomGroup() {
    const Ref group = Record(24);
    Link(kHead, 16, group);
    mIsGroup[group] = true;
    return group;
}

EffectFileWriter::Ref EffectFileWriter::GeomDescriptor(Ref group, const std::string& plugin) {
    const Ref descriptor = Record(960);
    // Recorded so that ParticleMaterial can choose the right word for this descriptor.
    mIsGeomDescriptor[descriptor] = true;
    if (!plugin.empty()) {
        Name(descriptor, 932, plugin);
    }
    Grow(group, 8);
    return Append(group, 16, descriptor, 940, kNone);
}

EffectFileWriter::Ref EffectFileWriter::GeomBehaviour(Ref descriptor, std::uint32_t size) {
    // The next link is the behaviour's first word, so size must be at least 4 once another
    // behaviour follows.
    return Append(descriptor, 920, Record(size), 0, kNone);
}

EffectFileWriter::Ref EffectFileWriter::LightGroup() {
    const Ref group = Record(24);
    Link(kHead, 24, group);
    mIsGroup[group] = true;
    return group;
}

EffectFileWriter::Ref EffectFileWriter::LightDescriptor(Ref group) {
    Grow(group, 8);
    return Append(group, 12, Record(176), 164, kNone);
}

EffectFileWriter::Ref EffectFileWriter::LightBehaviour(Ref descriptor) {
    return Append(descriptor, 32, Record(112), 108, kNone);
}

EffectFileWriter::Ref EffectFileWriter::ForceGroup(std::uint32_t count) {
    const Ref group = Record(20);
    // All forces sit in one record of 32 bytes each. With count 0 the record is empty and not
    // linked, but Forces still returns it.
    const Ref forces = Record(32 * count);
    U32(group, 4, count);
    if (count != 0) {
        Link(group, 8, forces);
    }
    Link(kHead, 20, group);
    mForceArrays[group] = forces;
    return group;
}

// Throws for a record that ForceGroup did not make.
EffectFileWriter::Ref EffectFileWriter::Forces(Ref forceGroup) const { return mForceArrays.at(forceGroup); }

std::vector<std::uint8_t> EffectFileWriter::Build() {
    mOffsets.assign(mItems.size(), 0);
    std::uint32_t at = 0;
    // The first pass places the records and the second the strings, each in the order of making.
    // Sizes are rounded up to 4, so a 5-byte string takes 8.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < mItems.size(); ++i) {
            if (mItems[i].isString != (pass == 1)) {
                continue;
            }
            mOffsets[i] = at;
            at += static_cast<std::uint32_t>((mItems[i].bytes.size() + 3) & ~std::size_t{3});
        }
    }
    std::vector<std::uint8_t> block(at, 0);
    for (std::size_t i = 0; i < mItems.size(); ++i) {
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!mItems[i].bytes.empty()) {
            std::memcpy(block.data() + mOffsets[i], mItems[i].bytes.data(), mItems[i].bytes.size());
        }
    }
    for (const auto& [where, link] : mLinks) {
        // Stores target minus base and delta. With a head of 36 bytes and a group of 12 behind it,
        // the head's link is 36 and the group's link to a descriptor right after it is 12. A
        // target before its base gives a negative distance, stored in two's complement.
        const std::int64_t from = std::int64_t{mOffsets[static_cast<std::size_t>(link.base)]} + link.delta;
        const std::int64_t to = mOffsets[static_cast<std::size_t>(link.target)];
        Put32(block, mOffsets[static_cast<std::size_t>(where.first)] + where.second, static_cast<std::uint32_t>(to - from));
    }
    return block;
}

}  // namespace Testing
