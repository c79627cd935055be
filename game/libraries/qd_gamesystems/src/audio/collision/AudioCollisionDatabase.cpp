/*
 * Keeps a view into a loaded table of collision sounds and picks the closest record for a hit.
 * RegisterData stores pointers into the caller's memory without copying, so that memory has to
 * stay in place until UnRegisterData. Both Find methods run Search several times, from the
 * strictest comparison to the loosest, and return a pointer into that same table, or null.
 */
#include "audio/collision/AudioCollisionDatabase.h"

#include "audio/AudioHelper.h"

namespace {

// The three tests nest: a size counts only with the same material, and a type only with the same
// size and material.
bool SameMaterial(const Zeph::Endian::BigU32 (&record)[3], const CollisionObject& o) { return record[0] == o.mMaterial; }
bool SameSize(const Zeph::Endian::BigU32 (&record)[3], const CollisionObject& o) { return SameMaterial(record, o) && record[1] == o.mSize; }
bool SameAll(const Zeph::Endian::BigU32 (&record)[3], const CollisionObject& o) { return SameSize(record, o) && record[2] == o.mObjectType; }

}  // namespace

bool AudioCollisionDatabase::RegisterData(const void* data, u32 size) {
    UnRegisterData();
    if (data == nullptr || size < 4) return false;
    // In 32 bits a count of 1073741824 times 36 would wrap to 0 and so fit an asset of 4 bytes.
    const u32 count = Zeph::Endian::big_get(data, 4);
    // The count is checked against the size in 64 bits: a huge count must not wrap to a match.
    if (static_cast<u64>(count) * kRecordSize + 4 != size) return false;
    mSoundDataItemCount = count;
    mpData = data;
    mpSoundDataFirstItem = reinterpret_cast<const CollisionSound*>(static_cast<const u8*>(data) + 4);
    return true;
}

void AudioCollisionDatabase::UnRegisterData() {
    mSoundDataItemCount = 0;
    mpSoundDataFirstItem = nullptr;
    mpData = nullptr;
}

// A record whose category is not loaded is passed over, so a looser match with a loaded category
// can win over a closer one without.
template <typename Match>
const CollisionSound* AudioCollisionDatabase::Search(u32 kind, Match match) const {
    for (u32 i = 0; i < mSoundDataItemCount; ++i) {
        const CollisionSound& sound = mpSoundDataFirstItem[i];
        if (sound.mCollisionType == kind && match(sound) && audio::helper::CheckResourceLoaded(sound.mCategory)) {
            return &sound;
        }
    }
    return nullptr;
}

const CollisionSound* AudioCollisionDatabase::Find(const CollisionObject& o, u32 kind) const {
    const CollisionSound* found = nullptr;
    if (o.mObjectType != mNoneValue) found = Search(kind, [&](const CollisionSound& s) { return SameAll(s.mObjectA, o); });
    if (found == nullptr && o.mSize != mNoneValue) {
        found = Search(kind, [&](const CollisionSound& s) { return SameSize(s.mObjectA, o); });
    }
    if (found == nullptr && o.mMaterial != mNoneValue) {
        found = Search(kind, [&](const CollisionSound& s) { return SameMaterial(s.mObjectA, o); });
    }
    return found;
}

// Tries type with type, type with size, size with size, type with material, size with material,
// then material with material. The mixed passes accept the two objects in either order; the others
// take a as A and b as B.
const CollisionSound* AudioCollisionDatabase::Find(const CollisionObject& a, const CollisionObject& b, u32 kind) const {
    const bool aType = a.mObjectType != mNoneValue;
    const bool bType = b.mObjectType != mNoneValue;
    const bool aSize = a.mSize != mNoneValue;
    const bool bSize = b.mSize != mNoneValue;
    const CollisionSound* found = nullptr;
    if (aType && bType) {
        found = Search(kind, [&](const CollisionSound& s) { return SameAll(s.mObjectA, a) && SameAll(s.mObjectB, b); });
    }
    if (found == nullptr && (aType || bType)) {
        found = Search(kind, [&](const CollisionSound& s) {
            return (SameAll(s.mObjectA, a) && SameSize(s.mObjectB, b)) || (SameAll(s.mObjectA, b) && SameSize(s.mObjectB, a));
        });
    }
    if (found == nullptr && aSize && bSize) {
        found = Search(kind, [&](const CollisionSound& s) { return SameSize(s.mObjectA, a) && SameSize(s.mObjectB, b); });
    }
    if (found == nullptr && (aType || bType)) {
        found = Search(kind, [&](const CollisionSound& s) {
            return (SameAll(s.mObjectA, a) && SameMaterial(s.mObjectB, b)) ||
                   (SameAll(s.mObjectA, b) && SameMaterial(s.mObjectB, a));
        });
    }
    if (found == nullptr && (aSize || bSize)) {
        found = Search(kind, [&](const CollisionSound& s) {
            return (SameSize(s.mObjectA, a) && SameMaterial(s.mObjectB, b)) ||
                   (SameSize(s.mObjectA, b) && SameMaterial(s.mObjectB, a));
        });
    }
    if (found == nullptr) {
        // Runs whatever attributes are given. When b has no material, its side is not compared, so
        // the first loaded record with a's material and this kind wins.
        found = Search(kind, [&](const CollisionSound& s) {
            return SameMaterial(s.mObjectA, a) && (SameMaterial(s.mObjectB, b) || b.mMaterial == mNoneValue);
        });
    }
    return found;
}
