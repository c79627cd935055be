/*
 * Decodes a little-endian stream strictly in order, so callers must ask for fields in the sequence
 * and widths in which they were stored. Typed reads pass through the archive's Read, which turns a
 * short stream into a sticky badbit, while refused content sets failbit. Pointers between objects
 * travel as ids: DoTrackPointer fills a field at once if the object is known or else queues it,
 * and RegisterAddress later fills the queued fields. Both share the tracker's table, so object and
 * pointer may come in either order.
 */
#include "Zeph/Serialization/BinaryStreamIArchive.h"

#include <cstring>

#include "Common/Endian.h"
#include "kv/collision/Volume.h"
#include "platform/os_report.h"

namespace Zeph::Serialization {

bool SimpleStream::Read(void* out, u32 count) {
    // Comparing with the bytes left, rather than adding count to mPos, cannot wrap, since mPos
    // never passes mSize here.
    if (count > mSize - mPos) {
        mState |= eofbit | failbit;
        return false;
    }
    std::memcpy(out, mBuffer + mPos, count);
    mPos += count;
    return true;
}

FixedSizeIPointerTracker::AddressInfo* FixedSizeIPointerTracker::Entry(u32 id) {
    if (id < mMaxAddrID) {
        return &mAddressInfo[id];
    }
    // An id of 300 raises the needed size to 301. No error bit is set, so this figure is the only
    // trace of an id that did not fit.
    if (id + 1 > mAddressTableSizeNeeded) {
        mAddressTableSizeNeeded = id + 1;
    }
    return nullptr;
}

basic_binary_stream_iarchive::basic_binary_stream_iarchive(SimpleStream& stream) : mIstream(&stream) {
    u8 marker[4];
    if (stream.Read(marker, 4) && std::memcmp(marker, "BNRY", 4) == 0) {
        u8 version[4];
        if (stream.Read(version, 4)) {
            // The version is big-endian, unlike the values after the header.
            mFileVersion = Zeph::Endian::big_get(version, 4);
            if ((mFileVersion == 1 || mFileVersion == 2) && stream.Read(marker, 4)) {
                mIsCompatibleArchive = std::memcmp(marker, "LTLE", 4) == 0;
            }
        }
    }
    // A header cut short is not a compatible archive either: failbit, as for any other refused header.
    if (!mIsCompatibleArchive) {
        Fail(failbit, stream.mState != 0 ? "the stream ends inside its header"
                                         : "no \"BNRY\", format version 1 or 2 and \"LTLE\" header");
    }
}

void basic_binary_stream_iarchive::Fail(u32 bit, const char* why) {
    if (mState == goodstate) {
        OSReport("collision stream refused at byte %u: %s\n", mIstream->mPos, why);
    }
    mState |= bit;
}

bool basic_binary_stream_iarchive::Read(void* out, u32 count) {
    if (mState != goodstate) {
        return false;
    }
    // The stream's own state is tested too, because SimpleStream::Read would still serve a smaller
    // request after a failed one.
    if (!mIstream->Read(out, count) || mIstream->mState != 0) {
        Fail(badbit, "the stream ends early");
        return false;
    }
    return true;
}

void basic_binary_stream_iarchive::Value(u32& value) {
    u8 bytes[4];
    if (Read(bytes, 4)) {
        value = Zeph::Endian::little_get(bytes, 4);
    }
}

void basic_binary_stream_iarchive::Value(s32& value) {
    // Starting from the current value lets a failed read write the same number back; the float
    // overload does likewise with its bits.
    u32 raw = static_cast<u32>(value);
    Value(raw);
    value = static_cast<s32>(raw);
}

void basic_binary_stream_iarchive::Value(u16& value) {
    u8 bytes[2];
    if (Read(bytes, 2)) {
        value = static_cast<u16>(Zeph::Endian::little_get(bytes, 2));
    }
}

void basic_binary_stream_iarchive::Value(u8& value) { Read(&value, 1); }

void basic_binary_stream_iarchive::Value(float& value) {
    u32 raw;
    std::memcpy(&raw, &value, 4);
    Value(raw);
    std::memcpy(&value, &raw, 4);
}

// An older version is accepted and returned, so the caller can choose the matching layout.
bool basic_binary_stream_iarchive::ClassBegin(u32 current, u32& version) {
    version = current;
    Value(version);
    if (IsGood() && version > current) {
        Fail(failbit, "a class version newer than this reader's");
    }
    return IsGood();
}

void basic_binary_stream_iarchive::RawArray(float* values, u32 count) {
    for (u32 i = 0; i < count && IsGood(); ++i) {
        Value(values[i]);
    }
}

void basic_binary_stream_iarchive::RawArray(u32* values, u32 count) {
    for (u32 i = 0; i < count && IsGood(); ++i) {
        Value(values[i]);
    }
}

void basic_binary_stream_iarchive::RawArray(s32* values, u32 count) {
    for (u32 i = 0; i < count && IsGood(); ++i) {
        Value(values[i]);
    }
}

void basic_binary_stream_iarchive::RawArray(u16* values, u32 count) {
    for (u32 i = 0; i < count && IsGood(); ++i) {
        Value(values[i]);
    }
}

// One block copy: a short stream leaves the whole array untouched, whereas the other overloads
// keep the elements read before the failure.
void basic_binary_stream_iarchive::RawArray(u8* values, u32 count) { Read(values, count); }

// Must be called wherever version 1 stores such a word, or the fields after it would be read 4
// bytes off.
void basic_binary_stream_iarchive::PointerWord() {
    if (mFileVersion == 1) {
        u32 ignored = 0;
        Value(ignored);
    }
}

void basic_binary_stream_iarchive::DoTrackPointer(void*& field) {
    if (!IsGood()) {
        return;
    }
    u32 id = 0xFFFFFFFF;
    Value(id);
    if (!IsGood()) {
        return;
    }
    FixedSizeIPointerTracker::AddressInfo* found = mPointerTracker.Entry(id);
    // The field keeps its old value and the archive stays good.
    if (found == nullptr) {
        return;
    }
    FixedSizeIPointerTracker::AddressInfo& entry = *found;
    if (id == 0 || entry.mAddress != nullptr) {
        field = id == 0 ? nullptr : entry.mAddress;
        return;
    }
    // The field itself becomes a link in the list of waiting fields. If A and then B wait for id
    // 7, the entry points to B, B holds A's address and A holds null. Until the object is
    // registered the field must not be moved, freed or followed as an object pointer.
    field = static_cast<void*>(entry.mPtrChain);
    entry.mPtrChain = &field;
}

void basic_binary_stream_iarchive::RegisterAddress(void* address) {
    u32 id = 0;
    Value(id);
    if (!IsGood()) {
        return;
    }
    FixedSizeIPointerTracker::AddressInfo* entry = mPointerTracker.Entry(id);
    if (entry == nullptr) {
        return;
    }
    // Stored for pointers read later, which then resolve at once without joining the chain.
    entry->mAddress = address;
    for (void** waiting = entry->mPtrChain; waiting != nullptr;) {
        // The link has to be saved first, since the next statement overwrites it with the object's
        // address.
        void** next = static_cast<void**>(*waiting);
        *waiting = address;
        waiting = next;
    }
    entry->mPtrChain = nullptr;
}

void basic_binary_stream_iarchive::SerializeMappedVTable(const kv::collision::Volume::VTable*& field) {
    u32 id = 0xFFFFFFFF;
    Value(id);
    if (!IsGood()) {
        return;
    }
    // The range test comes before the lookup, and an empty slot in the table is refused just like
    // an id past its end.
    const kv::collision::Volume::VTable* table =
        id < kv::collision::VOLUMETYPENUMINTERNALTYPES ? kv::collision::Volume::vTableArray[id] : nullptr;
    if (table == nullptr) {
        Fail(failbit, "a volume type with no method table");
        return;
    }
    field = table;
}

}  // namespace Zeph::Serialization
