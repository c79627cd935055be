#pragma once
// The binary stream input archive: a field-by-field little-endian stream headed by "BNRY", a big-endian
// format version (1 or 2) and "LTLE". Errors are sticky bits: once any is set every read does nothing,
// and the first failure (only) is reported with one diagnostic line. Destinations of failed reads keep
// their values. Nothing is ever written.
#include "kv/collision/Volume.h"
#include "platform/types.h"

namespace Zeph::Serialization {

enum archivestate : u32 { goodstate = 0, eofbit = 1, failbit = 2, badbit = 4, statemask = 7 };

// The byte source: a read that would pass the end ORs in end and failure (3) and reads nothing.
struct SimpleStream {
    SimpleStream(const void* buffer, u32 size) : mBuffer(static_cast<const u8*>(buffer)), mSize(size) {}
    bool Read(void* out, u32 count);

    const u8* mBuffer;
    u32 mSize;
    u32 mPos = 0;
    u32 mState = 0;
};

// Addresses of registered objects by id, and the chains of pointer fields waiting for them.
struct FixedSizeIPointerTracker {
    static constexpr u32 kMaxAddrID = 256;
    struct AddressInfo {
        void* mAddress = nullptr;
        void** mPtrChain = nullptr;  // each waiting field holds the next one
    };

    // The entry of an id; null past the table, which only raises mAddressTableSizeNeeded.
    AddressInfo* Entry(u32 id);

    u32 mMaxAddrID = kMaxAddrID;
    u32 mAddressTableSizeNeeded = kMaxAddrID;  // raised to id + 1 for ids past the table
    AddressInfo mAddressInfo[kMaxAddrID];
    u32 mLastId = 0;
    void** mLastPtr = nullptr;
};

class basic_binary_stream_iarchive {
public:
    explicit basic_binary_stream_iarchive(SimpleStream& stream);

    bool IsGood() const { return mState == goodstate; }
    bool IsLoading() const { return true; }
    bool IsValueMappingEnabled() const { return true; }
    u32 State() const { return mState; }
    u32 FileVersion() const { return mFileVersion; }
    // Sets the bit; the first failure of the load prints one line naming the reason and the stream position.
    void Fail(u32 bit, const char* why);

    // One value, converted from the stream's little-endian order.
    void Value(u32& value);
    void Value(s32& value);
    void Value(u16& value);
    void Value(u8& value);
    void Value(float& value);

    // The class version before an object or an array of objects: false, with failbit, when it is newer
    // than the reader's current version.
    bool ClassBegin(u32 current, u32& version);

    // Raw arrays: the elements alone, no version; u8 bytes are copied as they are.
    void RawArray(float* values, u32 count);
    void RawArray(u32* values, u32 count);
    void RawArray(s32* values, u32 count);
    void RawArray(u16* values, u32 count);
    void RawArray(u8* values, u32 count);

    // An internal pointer's word: present in format version 1 only and ignored, since internal-pointer
    // tracking is off for every archive the program opens (the creator's pointer stands).
    void PointerWord();
    // A pointer to an object registered elsewhere in the stream, as an id (0 is null).
    void DoTrackPointer(void*& field);
    // Reads the object's "id" and resolves every field waiting for it.
    void RegisterAddress(void* address);
    // The volume method table from its stored type id; an id with no table is refused.
    void SerializeMappedVTable(const kv::collision::Volume::VTable*& field);

    FixedSizeIPointerTracker mPointerTracker;

private:
    bool Read(void* out, u32 count);

    u32 mState = goodstate;
    SimpleStream* mIstream;
    bool mIsCompatibleArchive = false;
    u32 mFileVersion = 0;
};

}  // namespace Zeph::Serialization
