#pragma once
// The registry of categories and banks: up to 127 categories (slot 0 is never used) in category
// containers, up to 32 bank names in bank containers, each bank slot owning one memory bank and one
// streaming bank object. Category data is fixed up once in place, then registered with its bank;
// events are looked up by hash and sample indices resolved lazily from the bank's name table.
// Main thread only; changes to the tables are made under the sound guard.
#include "DDLayer/AudioDebug.h"
#include "Engine/Bank/Bank.h"
#include "Engine/Info/CategoryData.h"
#include "Engine/SoundManager.h"
#include "platform/types.h"

namespace audio::VorskRT {

constexpr u32 kMaxCategories = 128;  // slot 0 holds a marker
constexpr u32 kMaxBanks = 32;
constexpr u32 kBankNameSize = 256;   // a registered name, ending included, is at most 255 characters
constexpr u32 kBankNameEndSize = 16;
constexpr uintptr_t kCategorySlotZeroMarker = 0xFF00FF00u;

struct TbMinMaxDistance {
    f32 mMin = 0.0f;
    f32 mMax = 0.0f;
    f32 mMaxDistGain = 0.0f;
};

// The request naming an event of a category.
class TbAudioEvent {
public:
    TbAudioEvent() = default;
    TbAudioEvent(u32 category, u32 event) : mCategory(category), mEvent(event) {}
    virtual ~TbAudioEvent() = default;
    virtual u32 GetType() const { return 0; }
    virtual u32 GetCategory() const { return mCategory; }
    virtual u32 GetEvent() const { return mEvent; }
    virtual const TbSoundPosition& GetPosition() const { return mPosition; }
    virtual f32 GetGain() const { return mGain; }
    virtual bool GainValid() const { return mGain >= 0.0f; }

    u32 mCategory = 0;
    u32 mEvent = 0;
    TbSoundPosition mPosition;
    u32 mFlags = 0;
    f32 mGain = -1.0f;
    TbMinMaxDistance mMinMaxDist;
    bool mStreamed = false;
};

// The game's name lookup for its category tags.
class IGameInfo {
public:
    virtual ~IGameInfo() = default;
    virtual const char* GetHashName(s32 hash) = 0;
};

class CCategoryContainer {
public:
    CCategoryData* GetCategory() const { return mpCategory; }
    // The event's record, or null for hash 0, an unknown event or one without sounds.
    CEventData* MapEvent(const TbAudioEvent& event) const;
    void SetSampleBankMappings(CCategoryData* category, s32 bankSlot);
    void ResetSampleBankMappings();
    // Drops the category's data and its bank reference; the slot stays as it is.
    void FlushCategoryData();
    void Clear() { *this = CCategoryContainer{}; }

    CCategoryData* mpCategory = nullptr;
    void* mpBlockHeader = nullptr;
    u32 mOwnIndex = 0;
    u32 mGameIndex = 0;
    u8 mBankIndex = 0;
};

class CBankContainer : public TbRefRelease {
public:
    Bank::CBank* mpBank = nullptr;
    char mBankName[kBankNameSize] = {};
    u32 mBankFlags = 0;
    u8 mPriority = 0;
};

class TbMapStreamer {
public:
    TbMapStreamer();
    TbMapStreamer(const TbMapStreamer&) = delete;
    TbMapStreamer& operator=(const TbMapStreamer&) = delete;

    // Checks the whole block against `size` first: a damaged block is refused (one trace line) before
    // anything is written. The data must lie in console memory (its address fields hold console
    // addresses afterwards).
    bool FixUpCategoryData(const char* name, char* data, s32 size);
    // The category slot (1 .. 127), or 0.
    s32 RegisterFixedUpCategoryData(const char* locName, char* data, s32 size, s32 gameIndex);
    bool RemoveCategory(u32 slot);
    CCategoryContainer* GetCategoryContainer(u32 slot) const;

    // `headerSize` is the header's bytes when known (negative: unknown).
    bool RegisterMemoryBankData(const char* name, void* data, s32 size, s32& outSlot);
    bool RegisterStreamingBankHeader(const char* name, char* header, s32& outSlot, s32 headerSize = -1);
    bool UnregisterBank(u32 slot);

    // A bank slot, -1 when all are taken or the name does not fit, 0 for a null name. Backslashes in
    // `name` become slashes in the caller's buffer.
    s32 RegisterToBankContainer(char* name, u32 flags);
    void ReleaseBankRef(u32 slot);
    s32 BankExists(const char* name) const;
    s32 GetFreeBankIndex() const;
    CBankContainer* GetBankContainer(s32 slot) const;
    Bank::CBank* GetBank(s32 slot) const;
    bool IsBankLoaded(s32 slot) const;
    // Localised speech banks: "dir/name_S..." becomes "dir/<locName>". `bankName` holds `size` bytes;
    // false (name unchanged) when the result would not fit.
    bool ModifyLocBankName(const char* locName, char* bankName, u32 size = kBankNameSize) const;

    // The ending appended to every registered bank name; false (unchanged) for 12 characters or more.
    bool SetBankType(const char* type);
    const char* GetBankNameEnd() const { return mBankNameEnd; }

    // Tears down every category and bank slot, as the runtime's shut-down does.
    void RemoveAll();

    CCategoryContainer* mpCategoryList[kMaxCategories];
    CCategoryContainer mCategoryList[kMaxCategories];
    CBankContainer* mpBankList[kMaxBanks];
    CBankContainer mBankList[kMaxBanks];
    Bank::CBankData mBankDataList[kMaxBanks];
    Bank::CSRMBank mCSRMBankList[kMaxBanks];
    bool mLoadBanksImmediately = true;
    IGameInfo* mpGameInfo = nullptr;
    char mBankNameEnd[kBankNameEndSize] = "HD.sdt";
};

}  // namespace audio::VorskRT
