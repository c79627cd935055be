#pragma once
// The runtime's banks: a sound-library bank in memory, the header table of a streamed bank, and a bank
// loaded asynchronously into a borrowed buffer. Runtime patch n is the library's patch n - 1; runtime
// patch 0 is no patch. A memory bank's sample names come from the "BATH" table in the user data of its
// first patch (hash i names runtime patch i + 2); a streamed bank's header record i is patch i + 1.
// Main thread only; library calls are made inside the library's critical section.
#include "Common/Endian.h"
#include "DDLayer/AudioDebug.h"
#include "DDLayer/SharedBuffer.h"
#include "platform/types.h"

namespace audio::VorskRT::Bank {

constexpr u32 kBankNameTableMagic = 0x42415448;  // "BATH"
constexpr u32 kNoSample = 0xFFFF;

enum SFFormat : s32 {
    eFormatInvalid = 0,
    ePcm = 1,
    eAiff = 2,
    eMpeg = 3,
    eXa = 4,
    eVag = 5,
    eXbadpcm = 6,
    eGcadpcm = 7,
    eZephlayer3 = 8,
    eAtrac3 = 9,
    eAtrac3plus = 10,
    eXma = 11,
};
enum SFChannel : s32 { eChannelInvalid = 0, eMono = 1, eStereo = 2, eMulti4 = 3, eMulti5 = 4, eMulti6 = 5 };
enum SFPlayloc : s32 { eIop = 0, eMain = 1, eDefault = 2, eDsp = 3, eRam = 4 };

// Library sample representation codes to formats and back (any other gives invalid / 0).
SFFormat FormatFromSNDSampleRep(s32 rep);

class CSampleFormat {
public:
    s32 GetSNDSampleRep() const;

    s32 mRate = 0;  // Hz
    SFFormat mFormat = eFormatInvalid;
    SFChannel mChannels = eChannelInvalid;
    SFPlayloc mPlayloc = eIop;
};

using ReadCallback = void (*)(void*);

class CBank : public TbRefRelease {
public:
    ~CBank() override;
    virtual void DeInit();
    virtual s32 GetPatchLengthms(s32 patch);
    virtual s32 Read(void*, s32, s32, ReadCallback, void*) { return 0; }
    virtual bool IsPatchValid(s32 patch);
    // Nonzero while the load runs, 0 once it has ended (mLoaded says how).
    virtual s32 ProcessLoad(const char* name, s32 offset, s32 length) = 0;
    virtual bool StartedLoad() { return false; }
    // The runtime patch of the sample, or 0xFFFF.
    virtual u32 ResolveSample(u32 nameHash);

    bool IsLoaded() const { return mLoaded; }
    bool GetFormat(s32 patch, CSampleFormat& out);

    char* mpName = nullptr;
    s32 mType = 0;  // 1 memory bank, 0 streaming bank
    s32 mBank = -1;
    s32 mTemp = 0;
    char* mpData = nullptr;
    bool mLoaded = false;
    bool mExternallyAllocated = false;

protected:
    // Removes a loaded library bank (and data the bank owns); `checkLoaded` false in the destructor.
    void RemoveBank(bool checkLoaded);
    virtual void ResetFields();
};

class CBankData : public CBank {
public:
    ~CBankData() override;
    void DeInit() override { RemoveBank(true); }
    s32 ProcessLoad(const char*, s32, s32) override { return 1; }
    void Init(void* data, s32 size, char* name, s32 type);
    // Adds the data to the sound library; the bank is loaded when the library takes it.
    void RegisterData(const char* name, void* data);

    char* mpBankData = nullptr;
    s32 mBankSize = 0;

protected:
    void ResetFields() override;
};

struct CSRMHeader {
    Zeph::Endian::BigS32 mOffs;    // the sample's position in the stream file
    Zeph::Endian::BigS32 mLength;  // ms
    Zeph::Endian::BigU32 mNameHash;
};
static_assert(sizeof(CSRMHeader) == 12);

class CSRMBank : public CBank {
public:
    ~CSRMBank() override;
    void DeInit() override;
    s32 GetPatchLengthms(s32 patch) override;
    s32 ProcessLoad(const char* name, s32 offset, s32 length) override;
    u32 ResolveSample(u32 nameHash) override;
    void Init(char* name, s32 type);
    // `size` is the header's bytes when known (negative: unknown); a table reaching past it is refused.
    void RegisterHeaderData(const char* name, char* header, s32 size = -1);

    CSRMHeader* mpHeaders = nullptr;
    s32 mSamples = 0;
    s32 mRootOffset = 0;

protected:
    void ResetFields() override;
};

class CASyncBank : public CBank {
public:
    static constexpr u32 kMinBufferSize = 98808;

    ~CASyncBank() override;
    void DeInit() override { RemoveBank(true); }
    s32 ProcessLoad(const char* name, s32 offset, s32 length) override;
    bool StartedLoad() override { return mLoadState == 1; }

    s32 mLoadState = 0;  // 0 idle, 1 buffer locked, 2 loading
    s32 mBnkHandle = -1;
    s32 mLoadAttempts = 0;

    static const ISharedBuffer* mpAsyncSharedBuf;
    using LocalMallocFn = void* (*)(s32 size);
    static LocalMallocFn mpLocalMalloc;
};

}  // namespace audio::VorskRT::Bank
