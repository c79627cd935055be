#pragma once
// Key tracks: one animated value of an object's data block, a base key plus delta keys in ascending
// time. Times are UI ticks (1/1200 s). A track's value at t is the base combined with the interpolated
// delta (sums; quaternions key x base).
#include "FEngModule/FEng/FEMath.h"
#include "FEngModule/FEng/FEPools.h"

enum FEKeyType : u8 {
    FEKeyType_None = 0,
    FEKeyType_Integer = 1,
    FEKeyType_Float = 2,
    FEKeyType_Vector2 = 3,
    FEKeyType_Vector3 = 4,
    FEKeyType_Quaternion = 5,
    FEKeyType_Color = 6,
    FEKeyType_Count
};

inline constexpr u8 FEKeyTypeSize[FEKeyType_Count] = {4, 4, 4, 8, 12, 16, 16};
inline constexpr u8 FEKeyInterpDefault[FEKeyType_Count] = {0, 1, 1, 1, 1, 1, 1};

enum FEInterpType : u8 {
    FEInterp_Step = 0,
    FEInterp_Linear = 1,
    FEInterp_Unused = 2,
    FEInterp_LinearMoveTo = 3,
    FEInterp_MoveTo = 4,
};

// InterpAction: bits 0-6 the time mapping, bit 7 the track is known finished (constant).
constexpr u8 FEInterpAction_Clamp = 0;
constexpr u8 FEInterpAction_Loop = 1;
constexpr u8 FEInterpAction_PingPong = 2;
constexpr u8 FEInterpAction_Mask = 0x7F;
constexpr u8 FEInterpAction_Finished = 0x80;

// Four 32-bit words, of which the track's ParamSize bytes are used.
union FEGenericVal {
    s32 i;
    float f;
    FEVector2 v2;
    FEVector3 v3;
    FEQuaternion q;
    FEColor c;
    u32 words[4];
};
static_assert(sizeof(FEGenericVal) == 16);

struct FEKeyData {
    s32 tTime = 0;
    FEGenericVal Val{.words = {0, 0, 0, 0}};
};

struct FEKeyNode : FEMinNode {
    FEKeyData Data;

    static void* operator new(std::size_t) noexcept;
    static void operator delete(void* record) noexcept;
    static ObjectPool<FEKeyNode, 256> NodePool;

    FEKeyNode* Next() const { return static_cast<FEKeyNode*>(next); }
    FEKeyNode* Prev() const { return static_cast<FEKeyNode*>(prev); }
};

// A track's key-node list, either its own or (tail == this) a reference to another list's nodes;
// references may chain. Changes made through a reference reach the owning list.
class FERefList {
public:
    FERefList() = default;
    FERefList(const FERefList&) = delete;
    FERefList& operator=(const FERefList&) = delete;
    ~FERefList() { Purge(); }

    bool IsReference() const { return mTail == this; }
    FEKeyNode* GetHead() const { return static_cast<FEKeyNode*>(Owner().mFirst); }
    FEKeyNode* GetTail() const { return static_cast<FEKeyNode*>(Owner().mTail); }
    // With a list: this list drops its own nodes and refers to it. With null: an empty own list.
    void ReferenceList(FERefList* other);
    void AddNode(FEKeyNode* after, FEKeyNode* node);
    FEKeyNode* RemHead();
    // Returns every own node to the key-node pool (a reference is only forgotten).
    void Purge();
    u32 GetNumElements() const;

private:
    const FERefList& Owner() const;
    FERefList& Owner() { return const_cast<FERefList&>(static_cast<const FERefList*>(this)->Owner()); }

    void* mFirst = nullptr;  // head node, or the referenced list
    void* mTail = nullptr;   // tail node, or this list when a reference
};

struct FEKeyTrack {
    FEKeyTrack() = default;
    FEKeyTrack(const FEKeyTrack&) = delete;
    // Purges own keys, copies everything but LongOffset; a referencing source makes this a reference
    // to the same owner, otherwise the keys are copied.
    FEKeyTrack& operator=(const FEKeyTrack& src);

    FEKeyData* GetKeyAt(s32 t);
    FEKeyNode* GetDeltaKeyAt(s32 t) const;
    void InsertKey(FEKeyNode* node);
    FEKeyNode* CreateKeyAt(s32 t);
    bool SetKeyValueAt(s32 t, const FEColor& color);
    void SetBaseValueAt(s32 t, const FEVector3& value);
    void SetBaseValueAt(s32 t, const FEColor& value);
    void SetBaseValueAt(s32 t, const FEQuaternion& value);
    bool HasDeltaKeys() const { return DeltaKeys.GetHead() != nullptr; }
    void ClearFinished() { InterpAction = static_cast<u8>(InterpAction & FEInterpAction_Mask); }

    u8 ParamType = 0;
    u8 ParamSize = 0;
    u8 InterpType = 0;
    u8 InterpAction = 0;
    s32 Length = 0;    // ticks; 24 bits in files
    u8 LongOffset = 0; // position in the data block in 32-bit units
    FEKeyData BaseKey;
    FERefList DeltaKeys;
};

// Long offsets of the track indices 0-10 and their byte offsets in a data block.
inline constexpr u8 FETrackOffsets[11] = {0, 4, 7, 10, 14, 17, 19, 21, 25, 29, 33};

// Combines a delta with a base by key type: sums, key x base for quaternions.
FEGenericVal FECombine(u8 type, const FEGenericVal& key, const FEGenericVal& base);
// cur - base by key type (quaternions cur x conj(base)).
FEGenericVal FEDifference(u8 type, const FEGenericVal& cur, const FEGenericVal& base);

void FEInterpNone(FEKeyTrack* track, s32 t, void* out);
void FEInterpLinear(FEKeyTrack* track, s32 t, void* out);
// By InterpType: 0 step, 1 and 3 linear, 2 and 4 nothing. ParamSize bytes are written.
void FEKeyInterp(FEKeyTrack* track, s32 t, void* out);
// Only while the finished bit is clear; a track without delta keys then gets the bit.
void FEKeyInterpFast(FEKeyTrack* track, s32 t, void* out);
