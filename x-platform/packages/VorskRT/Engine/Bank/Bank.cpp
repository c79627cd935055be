/*
 * Wraps sound-library banks behind runtime patch numbers and turns name hashes into patches. A
 * memory bank gets its library handle when its data is registered, an asynchronous one when
 * repeated ProcessLoad calls have ended in success. A streamed bank has no library handle and
 * searches its own header table instead. Patch queries that need the library go through mBank,
 * which is -1 while there is no bank to ask. RemoveBank hands a bank back to the library and then
 * clears the fields.
 */
#include "Engine/Bank/Bank.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Allocator/IAllocator.h"
#include "VorskMain.h"
#include "snd/sndbank.h"

namespace audio::VorskRT::Bank {

namespace {

// Scanned from both sides, so a code or a format may stand here only once: a repeat would never be
// reached. eAtrac3, eAtrac3plus and eXma have no entry and give code 0.
struct RepFormat {
    s32 rep;
    SFFormat format;
};
constexpr RepFormat kRepFormats[] = {{8, ePcm},  {1, eAiff},      {15, eMpeg},    {10, eXa},
                                     {5, eVag},  {20, eXbadpcm},  {18, eGcadpcm}, {23, eZephlayer3}};

struct PatchInfo {
    SNDSAMPLEFORMAT format{};
    SNDSAMPLEATTR attr{};
    SNDSAMPLEDESC desc{};
};

// Library patch `patch` of the bank; false when the library refuses it.
bool LibraryPatchInfo(s32 bank, s32 patch, PatchInfo& info) {
    // Stops two ordinary cases before the library sees them: a bank without a handle (-1) and
    // runtime patch 0, which arrives here as -1.
    if (bank < 0 || patch < 0) return false;
    SNDSYS_entercritical();
    const s32 result = SNDBANK_patchinfo(bank, patch, &info.format, &info.attr, &info.desc);
    SNDSYS_leavecritical();
    return result >= 0;
}

}  // namespace

SFFormat FormatFromSNDSampleRep(s32 rep) {
    for (const RepFormat& entry : kRepFormats) {
        if (entry.rep == rep) return entry.format;
    }
    return eFormatInvalid;
}

s32 CSampleFormat::GetSNDSampleRep() const {
    for (const RepFormat& entry : kRepFormats) {
        if (entry.format == mFormat) return entry.rep;
    }
    return 0;
}

// The derived destructors make the same call first and leave mBank at -1, so this second pass
// finds nothing to remove.
CBank::~CBank() { RemoveBank(false); }

void CBank::ResetFields() {
    mLoaded = false;
    mpName = nullptr;
    mpData = nullptr;
    mBank = -1;
    mTemp = 0;
    mExternallyAllocated = false;
}

void CBank::RemoveBank(bool checkLoaded) {
    // With checkLoaded set, a bank that never finished loading is left out; the destructors go by
    // the handle alone. A streamed bank keeps mBank at -1, so its mpData, which points 4 bytes
    // into the caller's header, never reaches Free.
    if ((!checkLoaded || mLoaded) && mBank >= 0) {
        DefaultAudioTraceFn("CBankData::RemoveBank (%d)\n", mBank);
        SNDSYS_entercritical();
        const s32 result = SNDbankremove(mBank);
        SNDSYS_leavecritical();
        AUDIO_ASSERT(result >= 0, "");
        if (mpData != nullptr && !mExternallyAllocated) {
            if (Zeph::Allocator::IAllocator* alloc = gVorskMain.mpAlloc) alloc->Free(mpData, 0);
            mpData = nullptr;
        }
    }
    // Runs even when nothing was removed, and virtually, so DeInit on a memory bank also clears
    // mpBankData and mBankSize.
    ResetFields();
}

void CBank::DeInit() { ResetFields(); }

bool CBank::IsPatchValid(s32 patch) {
    if (mBank < 0 || patch < 1) return false;
    SNDSYS_entercritical();
    const bool present = SNDbankpatpresent(mBank, patch - 1) > 0;
    SNDSYS_leavecritical();
    return present;
}

bool CBank::GetFormat(s32 patch, CSampleFormat& out) {
    PatchInfo info;
    if (!LibraryPatchInfo(mBank, patch - 1, info)) return false;
    // Other channel counts, and render modes not listed below, leave the caller's value in `out`
    // as it was.
    if (info.format.channels == 1) out.mChannels = eMono;
    if (info.format.channels == 2) out.mChannels = eStereo;
    out.mRate = std::clamp<s32>(info.format.samplerate, 500, 48000);
    out.mFormat = FormatFromSNDSampleRep(info.format.samplerep);
    switch (info.attr.rendermode) {
        case 256: out.mPlayloc = eIop; break;
        case 4: out.mPlayloc = eMain; break;
        case 512: out.mPlayloc = eDsp; break;
        case 0: out.mPlayloc = eDefault; break;
        default: break;
    }
    return true;
}

s32 CBank::GetPatchLengthms(s32 patch) {
    PatchInfo info;
    if (patch == 0 || !LibraryPatchInfo(mBank, patch - 1, info)) return 0;
    // A rate of 0 would divide by zero below. As an example, 24000 frames at 48000 Hz give 500 ms;
    // fractions are cut off.
    if (info.format.channels == 0 || info.format.samplerate == 0) return 0;
    // The library counts frames, each channel holding all of them: a stereo patch lasts as long as a
    // mono one of the same count, so the count is not divided among the channels.
    const f32 ms = 1000.0f * static_cast<f32>(info.desc.totalframes) / static_cast<f32>(info.format.samplerate);
    return static_cast<s32>(ms);
}

u32 CBank::ResolveSample(u32 nameHash) {
    PatchInfo info;
    if (!LibraryPatchInfo(mBank, 0, info)) {
        AUDIO_ASSERT_MSG("CBank::ResolveSample - invalid bank format");
        return kNoSample;
    }
    const auto* data = static_cast<const u8*>(info.attr.puserdata[0]);
    const u32 size = data != nullptr ? info.attr.userdatasize[0] : 0;
    if (size < 4) {
        AUDIO_ASSERT_MSG("CBank::ResolveSample - couldn't find hash table in bank in first wav's userdata");
        AUDIO_ASSERT_MSG("CBank::ResolveSample - invalid bank format");
        return kNoSample;
    }
    if (Zeph::Endian::big_get(data, 4) != kBankNameTableMagic) {
        AUDIO_ASSERT_MSG("CBank::ResolveSample - first wav's userdata didn't contain hash table magic number");
        AUDIO_ASSERT_MSG("CBank::ResolveSample - invalid bank format");
        return kNoSample;
    }
    // The count must fit the user data it claims to fill.
    const u64 count = size >= 8 ? Zeph::Endian::big_get(data + 4, 4) : ~u64{0};
    // The count is 64 bits wide because 8 + 4 * count could wrap in 32: 0xFFFFFFFF would come to 4
    // and pass. ~0 marks user data too short to hold a count, a value no 32-bit count reaches.
    // Three hashes need 20 bytes.
    if (count == ~u64{0} || 8 + 4 * count > size) {
        AUDIO_ASSERT_MSG("CBank::ResolveSample - couldn't find hash table in bank in first wav's userdata");
        AUDIO_ASSERT_MSG("CBank::ResolveSample - invalid bank format");
        return kNoSample;
    }
    for (u32 i = 0; i < count; ++i) {
        // The 2 steps over runtime patch 0, which is none, and patch 1, which carries this table.
        if (Zeph::Endian::big_get(data + 8 + 4 * i, 4) == nameHash) return i + 2;
    }
    AUDIO_ASSERT_MSG("CBank::ResolveSample - couldn't find sample in bank");
    return kNoSample;
}

// [SECTION] Memory bank

CBankData::~CBankData() { RemoveBank(false); }

void CBankData::ResetFields() {
    CBank::ResetFields();
    mpBankData = nullptr;
    mBankSize = 0;
}

void CBankData::Init(void* data, s32 size, char* name, s32 type) {
    mpBankData = static_cast<char*>(data);
    mBankSize = size;
    mpName = name;
    mType = type;
}

void CBankData::RegisterData(const char* name, void* data) {
    char text[512];
    if (data == nullptr) {
        AUDIO_ASSERT_MSG("CBankData::RegisterData - invalid data\n");
        return;
    }
    // Success is read from the handle, not from a return value: it stays negative unless the
    // library sets it.
    s32 handle = -1;
    SNDSYS_entercritical();
    SNDbankadd(&handle, data);
    SNDSYS_leavecritical();
    DefaultAudioTraceFn("CBankData::RegisterData (%d)\n", handle);
    if (handle < 0) {
        std::snprintf(text, sizeof(text), "CBankData::RegisterData - (%s) failed to register \n", name);
        AUDIO_ASSERT_MSG(text);
        return;
    }
    mBank = handle;
    mpData = static_cast<char*>(data);
    mLoaded = true;
    // Marks the data as the caller's: RemoveBank takes the bank out of the library but does not
    // free the memory.
    mExternallyAllocated = true;
}

// [SECTION] Streaming bank

CSRMBank::~CSRMBank() { RemoveBank(false); }

void CSRMBank::ResetFields() {
    CBank::ResetFields();
    mpHeaders = nullptr;
    mSamples = 0;
    mRootOffset = 0;
}

void CSRMBank::DeInit() { ResetFields(); }

void CSRMBank::Init(char* name, s32 type) {
    mpName = name;
    mType = type;
}

void CSRMBank::RegisterHeaderData(const char* name, char* header, s32 size) {
    char text[512];
    if (mpHeaders != nullptr) {
        std::snprintf(text, sizeof(text), "CSRMBank::RegisterHeaderData - already registered header data '%s'\n", name);
        AUDIO_ASSERT_MSG(text);
        return;
    }
    if (header == nullptr) {
        std::snprintf(text, sizeof(text), "CSRMBank::RegisterHeaderData - invalid bank header data '%s'\n", name);
        AUDIO_ASSERT_MSG(text);
        return;
    }
    // A header of known size too short for its count has no count to read.
    const s32 count = size < 0 || size >= 4 ? static_cast<s32>(Zeph::Endian::big_get(header, 4)) : 0;
    // Counts whole 12-byte records after the 4-byte count: 40 bytes hold 36 / 12 = 3, so a count
    // of 4 is refused. With a negative size the count is only required to be at least 1.
    const bool fits = size < 0 || (size >= 4 && (static_cast<s64>(size) - 4) / 12 >= count);
    if (count < 1 || !fits) {
        std::snprintf(text, sizeof(text), "CSRMBank::RegisterHeaderData - invalid samples data '%s'\n", name);
        AUDIO_ASSERT_MSG(text);
        return;
    }
    // The records are used in place, so the header must stay in memory until DeInit. Table and
    // count are set together: a non-null mpHeaders means at least one record.
    mpHeaders = reinterpret_cast<CSRMHeader*>(header + 4);
    mpData = header + 4;
    mSamples = count;
    mLoaded = true;
}

s32 CSRMBank::ProcessLoad(const char* name, s32, s32) {
    // Nothing is read here; the header must have been registered before. The result is 0 either
    // way, so success shows only in mLoaded.
    if (mpHeaders != nullptr) {
        mLoaded = true;
    } else {
        char text[512];
        std::snprintf(text, sizeof(text), "CSRMBank::ProcessLoad - Failed to load bank '%s'\n", name);
        DefaultAudioTraceFn("%s", text);
    }
    return 0;
}

u32 CSRMBank::ResolveSample(u32 nameHash) {
    for (s32 i = 0; i < mSamples; ++i) {
        if (mpHeaders[i].mNameHash == nameHash) return static_cast<u32>(i + 1);
    }
    return kNoSample;
}

s32 CSRMBank::GetPatchLengthms(s32 patch) {
    if (mpHeaders == nullptr) return 0;
    // An invalid patch asserts, then gets the length of the first record, which exists whenever
    // mpHeaders is set.
    if (patch < 1 || patch > mSamples) {
        AUDIO_ASSERT_MSG("");
        patch = 1;
    }
    return mpHeaders[patch - 1].mLength;
}

// [SECTION] Asynchronous bank

const ISharedBuffer* CASyncBank::mpAsyncSharedBuf = nullptr;
CASyncBank::LocalMallocFn CASyncBank::mpLocalMalloc = nullptr;

namespace {
void* AsyncAlloc(s32 size, const void*, void*) {
    return CASyncBank::mpLocalMalloc != nullptr ? CASyncBank::mpLocalMalloc(size) : nullptr;
}
}  // namespace

CASyncBank::~CASyncBank() { RemoveBank(false); }

// A step function, to be called again while it returns 1. The first call that gets the lock also
// starts the load, going from state 0 to 2; later calls poll the library. Success and failure both
// unlock the buffer and return to state 0.
s32 CASyncBank::ProcessLoad(const char* name, s32 offset, s32) {
    char text[512];
    const ISharedBuffer* buffer = mpAsyncSharedBuf;
    if (buffer == nullptr) {
        std::snprintf(text, sizeof(text), "CASyncBank::ProcessLoad - (%s) failed - invalid async load buffer\n", name);
        AUDIO_ASSERT_MSG(text);
        return 0;
    }
    if (mLoadState == 0) {
        // The load runs in the buffer it is given: one smaller than the load needs is refused.
        if (buffer->GetSize() < kMinBufferSize) {
            std::snprintf(text, sizeof(text), "CASyncBank::ProcessLoad - (%s) failed - invalid async load buffer\n", name);
            AUDIO_ASSERT_MSG(text);
            return 0;
        }
        // A refused lock leaves the state at 0, so the next call tries again.
        if (!buffer->Lock()) return 1;
        mLoadState = 1;
    }
    if (mLoadState == 1) {
        mLoadState = 2;
        SNDSYS_entercritical();
        mBnkHandle = SNDBANK_asyncload(name, offset, buffer->GetBuffer(), static_cast<s32>(buffer->GetSize()), AsyncAlloc);
        SNDSYS_leavecritical();
        AUDIO_ASSERT(mBnkHandle >= 0, "");
        return 1;
    }
    const s32 done = SNDBANK_asyncdone();
    if (done > 0) {
        buffer->UnLock();
        // The handle is published only now; a fresh bank keeps mBank at -1 during the load, so
        // patch queries fail until it is complete.
        mBank = mBnkHandle;
        mLoaded = true;
        mLoadState = 0;
        return 0;
    }
    if (done < 0) {
        std::snprintf(text, sizeof(text), "CASyncBank::ProcessLoad() - Failed to load bank '%s'\n", name);
        DefaultAudioTraceFn("%s", text);
        AUDIO_ASSERT_MSG(text);
        buffer->UnLock();
        mLoadState = 0;
        return 0;
    }
    return 1;
}

}  // namespace audio::VorskRT::Bank
