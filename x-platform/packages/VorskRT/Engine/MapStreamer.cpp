/*
 * Keeps the slot tables of sound categories and banks and ties the two together. Category data
 * first goes through FixUpCategoryData, which checks the block and turns its offsets into
 * addresses, then through RegisterFixedUpCategoryData, which gives it a category slot, claims a
 * slot for the bank it names and writes that slot into its samples. A bank slot may be claimed by
 * name before the bank's data arrives; data registered under the same name then fills it. From
 * there MapEvent finds events by hash and GetSampleIndex finds a sample's patch in its bank. Bank
 * slots are reference-counted, and slot 0 is treated apart in both tables.
 */
#include "Engine/MapStreamer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VorskMain.h"

namespace audio::VorskRT {

namespace {

// A marker, not an object, and not to be dereferenced: the code that follows category pointers
// starts at slot 1 or turns 0 away.
CCategoryContainer* const kSlotZeroMarker = reinterpret_cast<CCategoryContainer*>(kCategorySlotZeroMarker);

// [first, end) of one table or record of the data, for the overlap check.
struct Extent {
    // 64 bits, so that offset + count * bytes cannot wrap: 0x10000000 events of 48 bytes would
    // come to 0 in 32 bits and seem to fit.
    u64 first;
    u64 end;
};

// Collects the block's tables and the address fields to convert, checking each against the block
// before anything is written.
class CategoryCheck {
public:
    CategoryCheck(char* data, u32 size) : mData(reinterpret_cast<u8*>(data)), mSize(size) {}

    // Walks from the header down to the samples and checks each table before reading the records
    // in it, since those hold the offsets of the next level. The fields are still offsets here,
    // which is why records are reached through mData and not through Events() or Sounds().
    bool Run() {
        auto* file = reinterpret_cast<CCategoryFile*>(mData);
        if (!Name(file->mHeader.mName)) return false;
        // The header and category record count as an extent too, so a name placed on top of them,
        // say at offset 8, is caught below.
        mExtents.push_back({0, sizeof(CCategoryFile)});
        const u32 events = file->mCategory.mNumberOfEvents;
        if (!Table(file->mCategory.mpEvents, events, sizeof(CEventData))) return false;
        for (u32 e = 0; e < events; ++e) {
            auto* event = reinterpret_cast<CEventData*>(mData + file->mCategory.mpEvents.Get()) + e;
            const u32 sounds = event->mNumberOfSounds;
            if (!Table(event->mpSounds, sounds, sizeof(CSoundData))) return false;
            for (u32 s = 0; s < sounds; ++s) {
                auto* sound = reinterpret_cast<CSoundData*>(mData + event->mpSounds.Get()) + s;
                if (!Table(sound->mpSamples, sound->mNumberOfSamples, sizeof(CSampleData))) return false;
                // A sound has at most one such record, and offset 0 means it has none, so the
                // count follows from the offset.
                if (!Table(sound->mpData, sound->mpData.Get() != 0 ? 1 : 0, sizeof(CSoundDataData))) return false;
            }
        }
        // Tables may not share bytes: converting one's fields, or the run-time writes into it, would
        // change what another reads.
        std::sort(mExtents.begin(), mExtents.end(), [](const Extent& a, const Extent& b) { return a.first < b.first; });
        // Once sorted by start, comparing neighbours is enough to find an overlap anywhere. Ends
        // are exclusive: [24, 72) followed by [72, 96) is accepted, while a second table starting
        // at 71 is not.
        for (std::size_t i = 1; i < mExtents.size(); ++i) {
            if (mExtents[i].first < mExtents[i - 1].end) return false;
        }
        if (mNameOffset != 0) {
            for (const Extent& extent : mExtents) {
                if (mNameOffset < extent.end && extent.first < mNameEnd) return false;
            }
        }
        return true;
    }

    // Writes every address field; only after Run succeeded.
    void Apply() {
        // Each field is listed once, because a table shared by two owners has been refused. A
        // second conversion would add mData to a value that is already an address. Fields holding
        // 0 were not listed and stay 0.
        for (BigU32* field : mFields) SetFixedUp(*field, mData + field->Get());
    }

private:
    // A block without a name passes here, but registration refuses it later. A name must start and
    // end inside the block; the search for its terminating zero stops at the block's last byte.
    bool Name(BigU32& field) {
        const u32 offset = field;
        if (offset == 0) return true;
        if (offset >= mSize) return false;
        const void* zero = std::memchr(mData + offset, 0, mSize - offset);
        if (zero == nullptr) return false;
        mNameOffset = offset;
        // One past the terminating zero, so the terminator is protected from overlap as well.
        mNameEnd = static_cast<const u8*>(zero) - mData + 1;
        mFields.push_back(&field);
        return true;
    }

    // A table of `count` records of `bytes` at the field's offset; 0 with no records stays 0.
    bool Table(BigU32& field, u32 count, u32 bytes) {
        const u64 offset = field.Get();
        // A missing table is valid only when nothing is expected in it; records without a table
        // would be read through a null pointer later.
        if (offset == 0) return count == 0;
        const u64 end = offset + u64{count} * bytes;
        // An empty table with a nonzero offset must still point into the block or to its very end,
        // because the field is converted to an address all the same. It occupies no bytes and so
        // adds no extent.
        if (offset < sizeof(CCategoryFile) || end > mSize) return false;
        if (count > 0) mExtents.push_back({offset, end});
        mFields.push_back(&field);
        return true;
    }

    u8* mData;
    u32 mSize;
    u64 mNameOffset = 0;
    u64 mNameEnd = 0;
    std::vector<Extent> mExtents;
    std::vector<BigU32*> mFields;
};

}  // namespace

// [SECTION] Category containers

CEventData* CCategoryContainer::MapEvent(const TbAudioEvent& event) const {
    // Hash 0 stands for no event. The search ends at the first event with the hash, and one
    // without sounds gives null, so a caller that gets an event can count on at least one sound.
    const u32 hash = event.GetEvent();
    if (hash == 0 || mpCategory == nullptr) return nullptr;
    CEventData* events = mpCategory->Events();
    const u32 count = mpCategory->mNumberOfEvents;
    for (u32 i = 0; i < count; ++i) {
        if (events[i].mEventID == hash) return events[i].mNumberOfSounds != 0 ? &events[i] : nullptr;
    }
    return nullptr;
}

namespace {
// Visits the samples of every sound of every event. The data must be fixed up already, as
// Events(), Sounds() and Samples() read the fields as addresses.
template <typename Fn>
void ForEachSample(CCategoryData* category, Fn&& fn) {
    if (category == nullptr) return;
    CEventData* events = category->Events();
    for (u32 e = 0; e < category->mNumberOfEvents; ++e) {
        CSoundData* sounds = events[e].Sounds();
        for (u32 s = 0; s < events[e].mNumberOfSounds; ++s) {
            CSampleData* samples = sounds[s].Samples();
            for (u32 n = 0; n < sounds[s].mNumberOfSamples; ++n) fn(samples[n]);
        }
    }
}
}  // namespace

void CCategoryContainer::SetSampleBankMappings(CCategoryData* category, s32 bankSlot) {
    ForEachSample(category, [bankSlot](CSampleData& sample) { sample.mBankIndex = static_cast<u16>(bankSlot); });
}

void CCategoryContainer::ResetSampleBankMappings() {
    ForEachSample(mpCategory, [](CSampleData& sample) { sample.mBankIndex = 0; });
}

// The order matters: the samples are reached through mpCategory and the reference is released
// through mBankIndex, so both are cleared only afterwards. A second call finds mpCategory null and
// does nothing, which keeps the reference from being released twice.
void CCategoryContainer::FlushCategoryData() {
    if (mpCategory == nullptr) return;
    ResetSampleBankMappings();
    if (mBankIndex != 0) {
        if (TbMapStreamer* streamer = gVorskMain.GetMapStreamer()) streamer->ReleaseBankRef(mBankIndex);
    }
    mBankIndex = 0;
    mpCategory = nullptr;
    mGameIndex = 0;
}

// The stored index has three states: 0 is still to be looked up, 0xFFFF is a lookup that failed,
// anything else is the patch. Callers see 0 for both kinds of failure. For example, a match in
// record 4 of a streamed bank is stored and returned as 5.
u16 CSampleData::GetSampleIndex() {
    const u16 cached = mSampleIndex;
    if (cached != kSampleUnresolved) return cached == kSampleNotFound ? 0 : cached;
    TbMapStreamer* streamer = gVorskMain.GetMapStreamer();
    Bank::CBank* bank = streamer != nullptr ? streamer->GetBank(mBankIndex) : nullptr;
    if (bank == nullptr) {
        char text[512];
        const CBankContainer* container = streamer != nullptr ? streamer->GetBankContainer(mBankIndex) : nullptr;
        if (container != nullptr) {
            std::snprintf(text, sizeof(text), "CSampleData::GetSampleIndex - Bank not loaded (%s)", container->mBankName);
        } else {
            std::snprintf(text, sizeof(text), "CSampleData::GetSampleIndex - Invalid bank, unknown index");
        }
        AUDIO_ASSERT_MSG(text);
        // Nothing is stored when the bank is absent, so the sample is looked up again on the next
        // call and can succeed once the bank has been registered.
        return 0;
    }
    const u32 index = bank->ResolveSample(mNameHash);
    // A miss is stored too, as 0xFFFF, so later calls skip the search through the bank.
    mSampleIndex = static_cast<u16>(index);
    return index == kSampleNotFound ? 0 : static_cast<u16>(index);
}

// [SECTION] Map streamer

TbMapStreamer::TbMapStreamer() {
    std::fill(std::begin(mpCategoryList), std::end(mpCategoryList), nullptr);
    std::fill(std::begin(mpBankList), std::end(mpBankList), nullptr);
    mpCategoryList[0] = kSlotZeroMarker;
}

// Expects data as stored, with offsets in its address fields, and converts it in place. The size
// is tested before the header is read, and Apply runs only after every check has passed, so
// refused data is left unchanged.
bool TbMapStreamer::FixUpCategoryData(const char* name, char* data, s32 size) {
    if (data == nullptr || size < static_cast<s32>(sizeof(CCategoryFile))) {
        DefaultAudioTraceFn("Audio Category (%s) data is too short\n", name != nullptr ? name : "");
        return false;
    }
    auto* file = reinterpret_cast<CCategoryFile*>(data);
    if (file->mHeader.mVersion != kCategoryVersion) {
        // Formatted as the tools' hint; it is shown nowhere.
        char text[300];
        std::snprintf(text, sizeof(text),
                      "Audio Category (%s) data is incorrect version. Rebuild data with latest tools.",
                      name != nullptr ? name : "");
        return false;
    }
    if (file->mHeader.mFileType != kCategoryFileType) return false;
    // The converted fields hold 32-bit console addresses, so the whole block must lie where such
    // addresses can be formed.
    if (!Platform::IsConsoleMemory(data, static_cast<std::size_t>(size))) {
        DefaultAudioTraceFn("Audio Category (%s) data lies outside console memory\n", name != nullptr ? name : "");
        return false;
    }
    CategoryCheck check(data, static_cast<u32>(size));
    if (!check.Run()) {
        DefaultAudioTraceFn("Audio Category (%s) data is damaged: a table reaches outside its %d bytes\n",
                            name != nullptr ? name : "", size);
        return false;
    }
    check.Apply();
    CEventData* events = file->mCategory.Events();
    for (u32 e = 0; e < file->mCategory.mNumberOfEvents; ++e) {
        // Limits both reverb values to 127: 200 becomes 127, 90 stays. This comes after Apply
        // because Events() needs the converted address.
        events[e].mMinReverb = std::min<u8>(events[e].mMinReverb, 127);
        events[e].mMaxReverb = std::min<u8>(events[e].mMaxReverb, 127);
    }
    return true;
}

// Takes data that has been through FixUpCategoryData, since the name field is read as an address.
// The result is the category slot or 0 for failure, which is why the search for a free slot begins
// at 1.
s32 TbMapStreamer::RegisterFixedUpCategoryData(const char* locName, char* data, s32, s32 gameIndex) {
    u32 slot = 1;
    while (slot < kMaxCategories && mpCategoryList[slot] != nullptr) ++slot;
    if (slot == kMaxCategories) {
        DefaultAudioTraceFn("ERROR: GetFreeCategoryContainer() - no more available category indices\n");
        DefaultAudioTraceFn("ERROR: Unable to register category data\n");
        return 0;
    }
    if (data == nullptr) return 0;
    auto* file = reinterpret_cast<CCategoryFile*>(data);
    const char* bankName = FixedUp<const char>(file->mHeader.mName);
    char buffer[kBankNameSize];
    // A name that does not fit the registration (localised, ending included) is refused.
    const std::size_t length = bankName != nullptr ? strnlen(bankName, kBankNameSize) : kBankNameSize;
    // Localising and slash conversion rewrite the name, so they work on a copy and the name in the
    // category data stays as it was. A missing name was given the length kBankNameSize and is
    // refused below.
    if (length < kBankNameSize) std::memcpy(buffer, bankName, length + 1);
    if (length >= kBankNameSize || !ModifyLocBankName(locName, buffer)) {
        DefaultAudioTraceFn("ERROR: Unable to register category data\n");
        return 0;
    }
    s32 bankSlot;
    {
        SoundGuardScope guard;
        // Takes a reference on the bank slot, even if no bank data has been registered there yet.
        // FlushCategoryData or RemoveCategory gives it back.
        bankSlot = RegisterToBankContainer(buffer, file->mHeader.mFlags);
    }
    if (bankSlot == -1) {
        DefaultAudioTraceFn("ERROR: Unable to register category data\n");
        return 0;
    }
    // The category slot is occupied only once the bank slot is secured, so the failures above
    // leave it free.
    CCategoryContainer& container = mCategoryList[slot];
    mpCategoryList[slot] = &container;
    if (container.mOwnIndex == 0) {
        container.mpCategory = &file->mCategory;
        container.mpBlockHeader = nullptr;
        container.mOwnIndex = slot;
        container.mGameIndex = static_cast<u32>(gameIndex);
        container.mBankIndex = static_cast<u8>(bankSlot);
        container.SetSampleBankMappings(container.mpCategory, bankSlot);
    }
    return static_cast<s32>(slot);
}

CCategoryContainer* TbMapStreamer::GetCategoryContainer(u32 slot) const {
    // Slot 0 gives null so that the marker stored there is never handed out as a container.
    if (slot == 0 || slot >= kMaxCategories) return nullptr;
    return mpCategoryList[slot];
}

bool TbMapStreamer::RemoveCategory(u32 slot) {
    if (slot == 0 || slot >= kMaxCategories || mpCategoryList[slot] == nullptr) {
        AUDIO_ASSERT_MSG("TbMapStreamer::RemoveCategory - trying to remove invalid category!");
        return false;
    }
    // ReleaseBankRef takes the guard again while it is held here, so the guard has to allow
    // nesting.
    SoundGuardScope guard;
    CCategoryContainer& container = *mpCategoryList[slot];
    if (container.mpCategory != nullptr) {
        container.ResetSampleBankMappings();
        if (container.mBankIndex != 0) ReleaseBankRef(container.mBankIndex);
        container.mBankIndex = 0;
        container.mpCategory = nullptr;
        container.mGameIndex = 0;
    }
    container.Clear();
    mpCategoryList[slot] = nullptr;
    return true;
}

// Starts at 1 to pass over the marker. Categories are flushed while the bank table is still
// filled, because releasing their references looks the banks up there. The final fill also empties
// bank slot 0, which ReleaseBankRef leaves alone.
void TbMapStreamer::RemoveAll() {
    for (u32 slot = 1; slot < kMaxCategories; ++slot) {
        if (mpCategoryList[slot] == nullptr) continue;
        mpCategoryList[slot]->FlushCategoryData();
        mpCategoryList[slot]->Clear();
        mpCategoryList[slot] = nullptr;
    }
    std::fill(std::begin(mpBankList), std::end(mpBankList), nullptr);
}

// [SECTION] Bank names

bool TbMapStreamer::ModifyLocBankName(const char* locName, char* bankName, u32 size) const {
    // Only names whose last underscore is followed by 'S' are localised; others are left as they
    // are and count as success. The part after the last slash is replaced: "maps/intro_S1" with
    // "fr" becomes "maps/fr".
    if (locName == nullptr || bankName == nullptr) return true;
    const char* underscore = std::strrchr(bankName, '_');
    if (underscore == nullptr || underscore[1] != 'S') return true;
    char* cut = bankName;
    for (char* p = bankName; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') cut = p + 1;
    }
    // Without a slash there is no folder to keep, so the localised name is appended: "intro_S1"
    // with "fr" becomes "intro_S1fr".
    if (cut == bankName) cut = bankName + std::strlen(bankName);
    const std::size_t keep = static_cast<std::size_t>(cut - bankName);
    // Equality is refused as well, to leave a byte for the terminator: with a size of 64 and 5
    // characters kept, at most 58 can follow.
    if (keep + std::strlen(locName) >= size) return false;
    std::strcpy(cut, locName);
    return true;
}

bool TbMapStreamer::SetBankType(const char* type) {
    // At most 11 characters, so the ending with ".sdt" and its terminator takes no more than 16
    // bytes. It is added to names registered from then on; slots already taken keep their full
    // names.
    if (type == nullptr || std::strlen(type) >= 12) return false;
    std::snprintf(mBankNameEnd, sizeof(mBankNameEnd), "%s.sdt", type);
    return true;
}

// Finds or creates the slot for a bank name and adds one reference to it. The name is edited in
// place, so callers pass a writable copy. With slashes unified, both spellings of a path lead to
// the same slot.
s32 TbMapStreamer::RegisterToBankContainer(char* name, u32 flags) {
    if (name == nullptr) {
        AUDIO_ASSERT_MSG("TbMapStreamer::RegisterExistingBank - invalid bank path");
        return 0;
    }
    for (char* p = name; *p != '\0'; ++p) {
        if (*p == '\\') *p = '/';
    }
    char full[kBankNameSize];
    const int length = std::snprintf(full, sizeof(full), "%s%s", name, mBankNameEnd);
    // A result as long as the buffer means the name was cut. It is refused, as two long names cut
    // at the same place would be taken for one bank.
    if (length < 0 || length >= static_cast<int>(sizeof(full))) {
        AUDIO_ASSERT_MSG("TbMapStreamer::RegisterExistingBank - invalid bank path");
        return -1;
    }
    s32 slot = BankExists(full);
    if (slot < 0) {
        slot = GetFreeBankIndex();
        if (slot < 0) {
            AUDIO_ASSERT_MSG("SOUND - out of bank indexes");
            return -1;
        }
        CBankContainer& container = mBankList[slot];
        mpBankList[slot] = &container;
        std::memcpy(container.mBankName, full, static_cast<std::size_t>(length) + 1);
        // Flags are set only when the slot is created; a later registration under the same name
        // leaves them alone.
        container.mBankFlags = flags;
    }
    mpBankList[slot]->AddRef();
    return slot;
}

void TbMapStreamer::ReleaseBankRef(u32 slot) {
    if (slot == 0 || slot >= kMaxBanks || mpBankList[slot] == nullptr) return;
    SoundGuardScope guard;
    // The container leaves the table when Release returns 1; until then other holders keep the
    // slot number valid. Slot 0 is turned away above and stays until RemoveAll.
    if (mpBankList[slot]->Release() == 1) mpBankList[slot] = nullptr;
}

s32 TbMapStreamer::BankExists(const char* name) const {
    for (u32 slot = 0; slot < kMaxBanks; ++slot) {
        // Compares the full stored name, ending included and case-sensitive, so callers must have
        // added mBankNameEnd and unified the slashes.
        if (mpBankList[slot] != nullptr && std::strcmp(mpBankList[slot]->mBankName, name) == 0) {
            return static_cast<s32>(slot);
        }
    }
    return -1;
}

s32 TbMapStreamer::GetFreeBankIndex() const {
    for (u32 slot = 0; slot < kMaxBanks; ++slot) {
        if (mpBankList[slot] == nullptr) return static_cast<s32>(slot);
    }
    return -1;
}

CBankContainer* TbMapStreamer::GetBankContainer(s32 slot) const {
    // Unlike GetBank it does not assert on a bad slot, so GetSampleIndex can use it while building
    // its own message.
    return slot >= 0 && slot < static_cast<s32>(kMaxBanks) ? mpBankList[slot] : nullptr;
}

Bank::CBank* TbMapStreamer::GetBank(s32 slot) const {
    if (slot < 0 || slot >= static_cast<s32>(kMaxBanks) || mpBankList[slot] == nullptr) {
        AUDIO_ASSERT_MSG("TbMapStreamer::GetBank() : invalid bank index!");
        return nullptr;
    }
    // May be null for a valid slot: a category can claim the slot before the bank's data is
    // registered.
    return mpBankList[slot]->mpBank;
}

bool TbMapStreamer::IsBankLoaded(s32 slot) const {
    if (slot < 0 || slot >= static_cast<s32>(kMaxBanks) || mpBankList[slot] == nullptr) {
        AUDIO_ASSERT_MSG("TbMapStreamer::GetBank() : invalid bank index!");
        return false;
    }
    return mpBankList[slot]->mpBank != nullptr && mpBankList[slot]->mpBank->IsLoaded();
}

// [SECTION] Banks

bool TbMapStreamer::RegisterMemoryBankData(const char* name, void* data, s32 size, s32& outSlot) {
    // Set before the first early return, so each failure leaves -1 with the caller.
    outSlot = -1;
    char buffer[kBankNameSize];
    if (name == nullptr || strnlen(name, kBankNameSize) >= kBankNameSize) {
        AUDIO_ASSERT_MSG("TbMapStreamer::RegisterExistingBank - invalid bank path");
        return false;
    }
    std::strcpy(buffer, name);
    const s32 slot = RegisterToBankContainer(buffer, 0);
    if (slot < 0) return false;
    CBankContainer& container = *mpBankList[slot];
    if (container.mpBank != nullptr) {
        char text[512];
        std::snprintf(text, sizeof(text), "TbMapStreamer::RegisterMemoryBankData(): Bank already registered! [%s]",
                      container.mBankName);
        AUDIO_ASSERT_MSG(text);
        return false;
    }
    Bank::CBankData& bank = mBankDataList[slot];
    // Bank objects belong to the streamer, one per slot and kind, and are not allocated here. The
    // bank keeps a pointer to the container's name, not to the local buffer.
    container.mpBank = &bank;
    bank.Init(data, size, container.mBankName, 1);
    bank.RegisterData(container.mBankName, data);
    // The slot is reported even if the library refused the data; IsBankLoaded tells whether the
    // bank can be used.
    outSlot = slot;
    return true;
}

bool TbMapStreamer::RegisterStreamingBankHeader(const char* name, char* header, s32& outSlot, s32 headerSize) {
    outSlot = -1;
    char buffer[kBankNameSize];
    if (name == nullptr || strnlen(name, kBankNameSize) >= kBankNameSize) {
        AUDIO_ASSERT_MSG("TbMapStreamer::RegisterExistingBank - invalid bank path");
        return false;
    }
    std::strcpy(buffer, name);
    const s32 slot = RegisterToBankContainer(buffer, 0);
    if (slot < 0) return false;
    CBankContainer& container = *mpBankList[slot];
    if (container.mpBank != nullptr) {
        char text[512];
        std::snprintf(text, sizeof(text), "TbMapStreamer::RegisterStreamingBankHeader(): Bank already registered! [%s]",
                      container.mBankName);
        AUDIO_ASSERT_MSG(text);
        return false;
    }
    Bank::CSRMBank& bank = mCSRMBankList[slot];
    container.mpBank = &bank;
    bank.Init(container.mBankName, 0);
    // A refused header leaves the bank in its slot but not loaded, without a table to search.
    bank.RegisterHeaderData(container.mBankName, header, headerSize);
    outSlot = slot;
    return true;
}

bool TbMapStreamer::UnregisterBank(u32 slot) {
    if (slot >= kMaxBanks || mpBankList[slot] == nullptr) {
        AUDIO_ASSERT_MSG("TbMapStreamer::UnregisterStreamingBankHeader() : unregistering a non existing bank!");
        return false;
    }
    CBankContainer& container = *mpBankList[slot];
    if (container.mpBank == nullptr) {
        DefaultAudioTraceFn("ERROR: TbMapStreamer::UnregisterStreamingBankHeader was already called on this bank\n");
        return false;
    }
    // Slot 0 reports success without any change: its bank stays registered.
    if (slot == 0) return true;
    SoundGuardScope guard;
    container.mpBank->DeInit();
    container.mpBank = nullptr;
    // Gives back the reference taken when the bank was registered. If categories still hold the
    // slot, the container stays with a null mpBank, and samples not yet resolved report the bank
    // as not loaded.
    if (container.Release() == 1) mpBankList[slot] = nullptr;
    return true;
}

}  // namespace audio::VorskRT
