#pragma once
// The collision database: collision sounds loaded as data (the "CAD" asset, big-endian): a u32 record
// count N, then N records of 36 bytes (category tag, event hash, collision kind, then the collision objects
// A and B as material, size and type hashes). Data whose size is not exactly 36 N + 4 bytes leaves the
// database empty. Records are read in place and searched in file order: the first match wins. Main
// thread only.
#include "Common/Endian.h"
#include "platform/types.h"

struct CollisionObject {
    u32 mMaterial = 0;
    u32 mSize = 0;
    u32 mObjectType = 0;
};

// One record as stored.
struct CollisionSound {
    Zeph::Endian::BigU32 mCategory;
    Zeph::Endian::BigU32 mEvent;
    Zeph::Endian::BigU32 mCollisionType;
    Zeph::Endian::BigU32 mObjectA[3];  // material, size, type
    Zeph::Endian::BigU32 mObjectB[3];
};
static_assert(sizeof(CollisionSound) == 36);

class AudioCollisionDatabase {
public:
    static constexpr u32 kRecordSize = 36;

    // The hash of "0", which marks an attribute not given.
    void Init(u32 noneValue) { mNoneValue = noneValue; }
    void DeInit() {}
    // False (and an empty database) for data of the wrong size.
    bool RegisterData(const void* data, u32 size);
    void UnRegisterData();
    u32 GetCount() const { return mSoundDataItemCount; }
    // The asset registered, or null.
    const void* GetData() const { return mpData; }

    // A world hit: the object's type, size and material in turn, each only when given.
    const CollisionSound* Find(const CollisionObject& object, u32 kind) const;
    // An object hit: six passes from the most to the least specific pairing of the two objects.
    const CollisionSound* Find(const CollisionObject& a, const CollisionObject& b, u32 kind) const;

private:
    template <typename Match>
    const CollisionSound* Search(u32 kind, Match match) const;

    u32 mSoundDataItemCount = 0;
    const CollisionSound* mpSoundDataFirstItem = nullptr;
    const void* mpData = nullptr;
    u32 mNoneValue = 0;
};
