/*
 * Holds the mascot's wardrobe and the streams that feed it. AddThemeAsset turns a binary record
 * into one theme and its body parts, and the queries then find them by id, flag, gender or lock
 * group. LoadAsset brings in single parts through the slots of sKrpStreamDescriptions, and
 * LoadBulkAssetStream brings in one stream per gender; mLoadingToIndividualStreams tells the asset
 * handlers which way is in use. Themes refer to parts by id, not by pointer, so one part can
 * belong to several themes.
 */
#include "Krumple/KRPAssetManager.h"

#include <cstring>

#include "Common/ELFHASH.h"
#include "Common/PlatformTrace.h"
#include "StreamManager.h"
#include "plugins/render/PluginRender.h"

// Indexed by body part type, so the rows must stay in the order of that enum. No two rows share
// both stream type and slot, which lets one part of each type be loaded at the same time: the five
// small rows, for example, use slots 0 to 4.
const eKRPPartStream sKrpStreamDescriptions[eBodyPartType_NumberOfParts + 1] = {
    {"Mouth", eKRPStreamType_Small, 0},  {"Nose", eKRPStreamType_Small, 1},   {"Hat", eKRPStreamType_Large, 0},
    {"Brow", eKRPStreamType_Tiny, 0},    {"Eyes", eKRPStreamType_Small, 2},   {"LEar", eKRPStreamType_Medium, 0},
    {"REar", eKRPStreamType_Medium, 1},  {"Body", eKRPStreamType_VLarge, 0},  {"LArm", eKRPStreamType_Medium, 2},
    {"RArm", eKRPStreamType_Medium, 3},  {"LFoot", eKRPStreamType_Small, 3},  {"RFoot", eKRPStreamType_Small, 4},
    {"Images", eKRPStreamType_Large, 1},
};

namespace {

constexpr const char* kThemeStreamName = "KRPThemes";
constexpr u32 kNoStreamType = 255;

StreamManager::StreamType StreamTypeOf(eKRPStreamType type) {
    switch (type) {
        case eKRPStreamType_VLarge:
            return StreamManager::eKRPVLARGE;
        case eKRPStreamType_Large:
            return StreamManager::eKRPLARGE;
        case eKRPStreamType_Medium:
            return StreamManager::eKRPMEDIUM;
        case eKRPStreamType_Small:
            return StreamManager::eKRPSMALL;
        case eKRPStreamType_Tiny:
            return StreamManager::eKRPTINY;
        case eKRPStreamType_BulkStream:
            return StreamManager::eGAME;
        default:
            return static_cast<StreamManager::StreamType>(kNoStreamType);
    }
}

// A stream still on its way counts as well, so that asking twice does not issue a second load.
bool IsLoadingOrLoaded(StreamManager::StreamType type, const char* name, s32 slot) {
    return HubStreams().IsLoading(type, name, slot) || HubStreams().IsLoaded(type, name, slot);
}

// Any gender other than male gets the F stream.
const char* BulkStreamName(eKRPGender gender) { return gender == eKRPGender_Male ? "KRPCustomise_M" : "KRPCustomise_F"; }

// A bounded reader over one record: every read checks the bytes left, and the first failure sticks.
class RecordCursor {
public:
    RecordCursor(const unsigned char* data, u32 size) : mData(data), mSize(size) {}
    bool Ok() const { return mOk; }
    const char* Failure() const { return mFailure; }

    // Searches for the terminator within the remaining bytes only, so an unterminated string fails
    // instead of being read past the record's end. The position moves past the terminator too:
    // "Sun" yields three characters and advances by four. An empty string is valid and takes one
    // byte.
    std::string String(const char* field) {
        if (!mOk || mPosition == mSize) {
            Fail(field);
            return {};
        }
        const void* end = std::memchr(mData + mPosition, '\0', mSize - mPosition);
        if (end == nullptr) {
            Fail(field);
            return {};
        }
        const u32 length = static_cast<u32>(static_cast<const unsigned char*>(end) - (mData + mPosition));
        std::string text(reinterpret_cast<const char*>(mData + mPosition), length);
        mPosition += length + 1;
        return text;
    }
    // Reads an unsigned value with the most significant byte first, whatever the host's byte
    // order: the bytes 01 02 give 258. mPosition never exceeds mSize, so the subtraction in the
    // check cannot wrap. Up to four bytes fit in the result.
    u32 Number(u32 bytes, const char* field) {
        if (!mOk || mSize - mPosition < bytes) {
            Fail(field);
            return 0;
        }
        u32 value = 0;
        for (u32 i = 0; i < bytes; ++i) {
            value = (value << 8) | mData[mPosition + i];
        }
        mPosition += bytes;
        return value;
    }
    // Keeps the first reason only. Later reads fail as a consequence of it, and their messages
    // would hide the real cause.
    void Fail(const char* why) {
        if (mOk) {
            mOk = false;
            mFailure = why;
        }
    }

private:
    const unsigned char* mData;
    u32 mSize;
    u32 mPosition = 0;
    bool mOk = true;
    const char* mFailure = "";
};

// Compares ASCII ranges directly, so the result does not depend on the locale. Refusing "/"
// matters because LoadAsset and LoadImages use it to separate the theme name from the part name in
// a stream name.
bool IsThemeName(const std::string& name) {
    if (name.empty() || name.size() > cKRPAssetManager::kMaxThemeNameLength) {
        return false;
    }
    for (char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') {
            return false;
        }
    }
    return true;
}

// One part entry as read from the record, before anything is stored. An entry takes 11 bytes (1 +
// 4 + 4 + 2), and 2 more for each of the exclude mask and lock group that its flags announce.
struct ParsedPart {
    u32 type;
    u32 flags;
    u32 fileHash;
    u16 value;
    u16 exclude;
    u16 lockGroup;
};

}  // namespace

// Resets callbacks and stream bookkeeping and selects individual loading. Themes and parts already
// parsed are kept.
void cKRPAssetManager::Init() {
    mAssetLoadedCallback = Callback1<s32, void>();
    mLoadedImageStreamTheme = nullptr;
    mRequestedImageStreamTheme = nullptr;
    mLoadingToIndividualStreams = true;
}

// Works in two phases: the whole record is first read into locals and checked, and only then are
// theme and parts stored. A refused record therefore leaves the wardrobe exactly as it was.
bool cKRPAssetManager::AddThemeAsset(const void* record, u32 size) {
    // A null record is treated as zero bytes long, so the first read fails and the record is
    // refused in the ordinary way.
    RecordCursor cursor(static_cast<const unsigned char*>(record), record != nullptr ? size : 0);
    const std::string themeName = cursor.String("the theme name is not terminated");
    const u32 themeFlags = cursor.Number(4, "the theme flags are cut off");
    std::string strings[5];
    const char* stringFields[5] = {"the music name is not terminated", "the music sting name is not terminated",
                                   "the win animation name is not terminated", "the idle animation name is not terminated",
                                   "the win-idle animation name is not terminated"};
    for (u32 i = 0; i < 5; ++i) {
        strings[i] = cursor.String(stringFields[i]);
    }
    const u32 count = cursor.Number(1, "the part count is cut off");
    std::vector<ParsedPart> parts;
    // The count is a single byte, so at most 255 entries follow. The loop stops at the first
    // failed read instead of running through the remaining entries.
    for (u32 i = 0; i < count && cursor.Ok(); ++i) {
        ParsedPart part{};
        part.type = cursor.Number(1, "a part entry is cut off");
        part.flags = cursor.Number(4, "a part entry is cut off");
        part.fileHash = cursor.Number(4, "a part entry is cut off");
        part.value = static_cast<u16>(cursor.Number(2, "a part entry is cut off"));
        // The two optional fields are present only when their flag bits are set. Reading them in
        // any other case would shift every later entry.
        if ((part.flags & KRPFlags::kHasExcludeMask) != 0) {
            part.exclude = static_cast<u16>(cursor.Number(2, "a part's exclude mask is cut off"));
        }
        if ((part.flags & KRPFlags::kHasLockGroup) != 0) {
            part.lockGroup = static_cast<u16>(cursor.Number(2, "a part's lock group is cut off"));
        }
        // The raw byte is checked here because it is cast to the enum below and later selects a
        // row of the stream table.
        if (cursor.Ok() && part.type >= eBodyPartType_NumberOfParts) {
            cursor.Fail("a part has no body part type");
        }
        parts.push_back(part);
    }
    if (cursor.Ok() && !IsThemeName(themeName)) {
        cursor.Fail("the theme name is not 1 to 48 letters, digits or underscores");
    }
    if (!cursor.Ok()) {
        PlatformTrace("cKRPAssetManager::AddThemeAsset - WARNING a %u-byte theme record is refused: %s\n", size,
                      cursor.Failure());
        return false;
    }

    // The gender becomes part of the name and so of the id: a male theme "Pirate" is stored as
    // "M_Pirate" and its female twin as "F_Pirate". GetOppositeGenderedTheme relies on this
    // one-letter prefix.
    const std::string name = std::string((themeFlags & KRPFlags::kMale) != 0 ? "M" : "F") + "_" + themeName;
    const s32 id = static_cast<s32>(ELFHASH::BuildHash(name.c_str()));
    // A theme already known counts as success and is left unchanged, so delivering the same stream
    // again neither duplicates it nor fails the asset.
    if (FindTheme(id) != nullptr) {
        return true;
    }
    auto theme = std::make_unique<cKRPTheme>();
    theme->mAssetType = eKRPAssetType_Theme;
    theme->mId = id;
    theme->mFlags = themeFlags;
    theme->mValue = 0;
    theme->mName = name;
    theme->mMusicName = strings[0];
    theme->mMusicStingName = strings[1];
    theme->mAnimationWinName = strings[2];
    theme->mAnimationIdleName = strings[3];
    theme->mAnimationWinIdleName = strings[4];
    theme->mAssets.reserve(count);
    for (const ParsedPart& entry : parts) {
        const s32 partId = static_cast<s32>(entry.fileHash);
        // A part listed by an earlier theme is reused. Its type, value and parent stay those of
        // the first theme that named it, and only the exclude mask and lock group can be
        // overwritten by a later one.
        cKRPBodyPart* part = FindPart(partId);
        if (part == nullptr) {
            auto created = std::make_unique<cKRPBodyPart>();
            created->mAssetType = eKRPAssetType_BodyPart;
            created->mId = partId;
            created->mFlags = entry.flags;
            created->mValue = entry.value;
            created->mBodyPartType = static_cast<eKRPBodyPartType>(entry.type);
            created->mFileId = entry.fileHash;
            created->mParentId = id;
            // The raw pointer is taken before ownership moves into the vector. It stays valid when
            // the vector grows, because the vector holds owning pointers and not the parts
            // themselves.
            part = created.get();
            mBodyparts.push_back(std::move(created));
        }
        if ((entry.flags & KRPFlags::kHasExcludeMask) != 0) {
            part->mExclude = entry.exclude;
        }
        if ((entry.flags & KRPFlags::kHasLockGroup) != 0) {
            part->mLockGroup = static_cast<eKRPGroupUnlockId>(entry.lockGroup);
            // A part with a lock group starts out locked, whatever its own flags said, until
            // SetLockedGroupState opens the group.
            part->mFlags |= KRPFlags::kLocked;
        }
        theme->mAssets.push_back(partId);
    }
    mThemes.push_back(std::move(theme));
    return true;
}

bool cKRPAssetManager::LoadThemeAssets(const char* name) {
    // The theme stream uses the same stream type and slot as the Body row of the table. The themes
    // themselves do not depend on it staying loaded, since AddThemeAsset copies what it needs out
    // of the record.
    const char* stream = name != nullptr ? name : kThemeStreamName;
    if (IsLoadingOrLoaded(StreamManager::eKRPVLARGE, stream, 0)) {
        return true;
    }
    return HubStreams().Load(StreamManager::eKRPVLARGE, stream, 0, nullptr);
}

bool cKRPAssetManager::IsThemeAssetStreamLoaded(const char* name) const {
    return HubStreams().IsLoaded(StreamManager::eKRPVLARGE, name != nullptr ? name : kThemeStreamName, 0);
}

bool cKRPAssetManager::LoadBulkAssetStream(eKRPGender gender) {
    // The gender is remembered first, because UnloadBulkAssetStream and IsBulkAssetStreamLoaded
    // build the stream name from it. Unlike LoadThemeAssets, this method answers false when the
    // stream is already loading or loaded.
    mBulkDataStreamType = gender;
    if (IsLoadingOrLoaded(StreamManager::eGAME, BulkStreamName(gender), 0)) {
        return false;
    }
    // Switched before the load is requested, so that models arriving from the bulk stream only get
    // their flags set and are not reported or attached one by one.
    mLoadingToIndividualStreams = false;
    return HubStreams().Load(StreamManager::eGAME, BulkStreamName(gender), 0, nullptr);
}

bool cKRPAssetManager::UnloadBulkAssetStream() {
    // Individual mode returns before the unload, so the handler reports each part it drops from
    // here on and takes it off the mascot. The switch happens even when the method then returns
    // false because the stream is not loaded.
    mLoadingToIndividualStreams = true;
    if (!HubStreams().IsLoaded(StreamManager::eGAME, BulkStreamName(mBulkDataStreamType), 0)) {
        return false;
    }
    HubStreams().Unload(StreamManager::eGAME, BulkStreamName(mBulkDataStreamType), 0);
    return true;
}

bool cKRPAssetManager::IsBulkAssetStreamLoaded() const {
    return HubStreams().IsLoaded(StreamManager::eGAME, BulkStreamName(mBulkDataStreamType), 0);
}

// Builds the stream name from the part's parent theme and its table row: a hat of "M_Pirate" is
// "M_Pirate/Hat", a large stream in slot 0. True means the stream was requested now or was already
// loading or loaded. A part without a known parent theme, or with a type outside the table's
// parts, gives false.
bool cKRPAssetManager::LoadAsset(cKRPBodyPart* part) {
    const cKRPTheme* theme = part != nullptr ? FindParentAsset(part) : nullptr;
    if (theme == nullptr || part->mBodyPartType < 0 || part->mBodyPartType >= eBodyPartType_NumberOfParts) {
        return false;
    }
    const eKRPPartStream& row = sKrpStreamDescriptions[part->mBodyPartType];
    const std::string stream = theme->mName + "/" + row.mBodyPartName;
    const StreamManager::StreamType type = StreamTypeOf(row.mStreamType);
    if (IsLoadingOrLoaded(type, stream.c_str(), row.mSlot)) {
        return true;
    }
    const bool requested = HubStreams().Load(type, stream.c_str(), row.mSlot, nullptr);
    // kLoading is set only for an accepted request. The asset handler clears it again when the
    // model arrives.
    if (requested) {
        part->mFlags |= KRPFlags::kLoading | KRPFlags::kIndividualStream;
    }
    return requested;
}

void cKRPAssetManager::UnloadIndividualStreams() {
    for (u32 type = 0; type < eBodyPartType_NumberOfParts; ++type) {
        const eKRPPartStream& row = sKrpStreamDescriptions[type];
        HubStreams().Unload(StreamTypeOf(row.mStreamType), nullptr, row.mSlot);
    }
}

bool cKRPAssetManager::AreAllIndividualStreamsUnloaded() const {
    for (u32 type = 0; type < eBodyPartType_NumberOfParts; ++type) {
        const eKRPPartStream& row = sKrpStreamDescriptions[type];
        if (HubStreams().IsLoaded(StreamTypeOf(row.mStreamType), nullptr, row.mSlot)) {
            return false;
        }
    }
    return true;
}

bool cKRPAssetManager::LoadRequestedImageStream() {
    return mRequestedImageStreamTheme != nullptr && LoadImages(mRequestedImageStreamTheme);
}

bool cKRPAssetManager::LoadImages(cKRPTheme* theme) {
    if (theme == nullptr) {
        return false;
    }
    // The name is kept as a member so that IsImagesStreamLoaded can ask about the same stream
    // later.
    mRequestedImageStreamName = theme->mName + "/Images";
    const eKRPPartStream& row = sKrpStreamDescriptions[eBodyPartType_Images];
    const StreamManager::StreamType type = StreamTypeOf(row.mStreamType);
    if (IsLoadingOrLoaded(type, mRequestedImageStreamName.c_str(), row.mSlot)) {
        return true;
    }
    mLoadedImageStreamTheme = mRequestedImageStreamTheme;
    return HubStreams().Load(type, mRequestedImageStreamName.c_str(), row.mSlot, nullptr);
}

bool cKRPAssetManager::IsImagesStreamLoaded() const {
    const eKRPPartStream& row = sKrpStreamDescriptions[eBodyPartType_Images];
    // The name is empty until images have been requested once, and the answer is false until then.
    return !mRequestedImageStreamName.empty() &&
           HubStreams().IsLoaded(StreamTypeOf(row.mStreamType), mRequestedImageStreamName.c_str(), row.mSlot);
}

u32 cKRPAssetManager::GetNumberOfAssets(eKRPAssetType type) const {
    switch (type) {
        case eKRPAssetType_BodyPart:
            return static_cast<u32>(mBodyparts.size());
        case eKRPAssetType_Theme:
            return static_cast<u32>(mThemes.size());
        default:
            return 0;
    }
}

// Restarts the walk. mFindIterator is shared by the theme, body part and locked-group walks, so a
// second walk started inside the first one disturbs it. Finish one before beginning another.
cKRPAsset* cKRPAssetManager::GetFirstAsset(eKRPAssetType type) {
    mFindIterator = 0;
    return GetNextAsset(type);
}

cKRPAsset* cKRPAssetManager::GetNextAsset(eKRPAssetType type) {
    if (type == eKRPAssetType_BodyPart && mFindIterator < mBodyparts.size()) {
        return mBodyparts[mFindIterator++].get();
    }
    if (type == eKRPAssetType_Theme && mFindIterator < mThemes.size()) {
        return mThemes[mFindIterator++].get();
    }
    return nullptr;
}

cKRPTheme* cKRPAssetManager::FindTheme(s32 id) const {
    for (const auto& theme : mThemes) {
        if (theme->mId == id) {
            return theme.get();
        }
    }
    return nullptr;
}

cKRPBodyPart* cKRPAssetManager::FindPart(s32 id) const {
    for (const auto& part : mBodyparts) {
        if (part->mId == id) {
            return part.get();
        }
    }
    return nullptr;
}

// Expects the stored name including its gender prefix, such as "M_Pirate"; the bare theme name
// hashes to a different id.
cKRPTheme* cKRPAssetManager::FindThemeByName(const char* name) const {
    return name != nullptr ? FindTheme(static_cast<s32>(ELFHASH::BuildHash(name))) : nullptr;
}

cKRPAsset* cKRPAssetManager::FindAsset(eKRPAssetType type, s32 id) const {
    switch (type) {
        case eKRPAssetType_BodyPart:
            return FindPart(id);
        case eKRPAssetType_Theme:
            return FindTheme(id);
        default:
            return nullptr;
    }
}

// For a part used by several themes this is the theme that first introduced it, not necessarily
// the one the caller is looking at.
cKRPTheme* cKRPAssetManager::FindParentAsset(const cKRPBodyPart* part) const {
    return part != nullptr ? FindTheme(part->mParentId) : nullptr;
}

// If several themes of the gender carry the default flag, the one whose record was added first
// wins.
cKRPTheme* cKRPAssetManager::GetDefaultTheme(eKRPGender gender) const {
    for (const auto& theme : mThemes) {
        if ((theme->mFlags & KRPFlags::kDefault) != 0 && theme->GetGender() == gender) {
            return theme.get();
        }
    }
    return nullptr;
}

cKRPBodyPart* cKRPAssetManager::GetDefaultBodyPart(eKRPBodyPartType type, eKRPGender gender) const {
    for (const auto& part : mBodyparts) {
        if (part->mBodyPartType == type && (part->mFlags & KRPFlags::kDefault) != 0 && part->GetGender() == gender) {
            return part.get();
        }
    }
    return nullptr;
}

// Swaps the first letter of the stored name, so "M_Pirate" looks up "F_Pirate". Null when no such
// theme has been added.
cKRPTheme* cKRPAssetManager::GetOppositeGenderedTheme(const cKRPTheme* theme) const {
    if (theme == nullptr || theme->mName.empty()) {
        return nullptr;
    }
    std::string twin = theme->mName;
    twin[0] = theme->GetGender() == eKRPGender_Male ? 'F' : 'M';
    return FindThemeByName(twin.c_str());
}

// This walk has its own index, so it can run inside a GetFirstAsset walk. The index does not
// remember its theme, so the same theme must be passed to every following call.
cKRPBodyPart* cKRPAssetManager::GetFirstIdFromTheme(const cKRPTheme* theme) {
    mFindInThemeIterator = 0;
    return GetNextIdFromTheme(theme);
}

cKRPBodyPart* cKRPAssetManager::GetNextIdFromTheme(const cKRPTheme* theme) {
    if (theme == nullptr || mFindInThemeIterator >= theme->mAssets.size()) {
        return nullptr;
    }
    return FindPart(theme->mAssets[mFindInThemeIterator++]);
}

u32 cKRPAssetManager::GetNumberOfIdsFromTheme(const cKRPTheme* theme) const {
    return theme != nullptr ? static_cast<u32>(theme->mAssets.size()) : 0;
}

u32 cKRPAssetManager::GetNumberOfLockedAssetsInTheme(const cKRPTheme* theme) const {
    return GetNumberOfAssetsInThemeWithFlagMask(theme, KRPFlags::kLocked);
}

// A part counts only if it has all bits of the mask, not just one of them. A mask of 0 therefore
// counts every part found, and a null theme gives 0.
u32 cKRPAssetManager::GetNumberOfAssetsInThemeWithFlagMask(const cKRPTheme* theme, u32 mask) const {
    u32 count = 0;
    for (u32 i = 0; theme != nullptr && i < theme->mAssets.size(); ++i) {
        const cKRPBodyPart* part = FindPart(theme->mAssets[i]);
        if (part != nullptr && (part->mFlags & mask) == mask) {
            ++count;
        }
    }
    return count;
}

// Returns the first match in the order of the theme's record, or null for a null theme or a type
// it lacks.
cKRPBodyPart* cKRPAssetManager::FindBodyPartFromTheme(const cKRPTheme* theme, eKRPBodyPartType type) const {
    for (u32 i = 0; theme != nullptr && i < theme->mAssets.size(); ++i) {
        cKRPBodyPart* part = FindPart(theme->mAssets[i]);
        if (part != nullptr && part->mBodyPartType == type) {
            return part;
        }
    }
    return nullptr;
}

// The flags belong to the part, not to its place in the theme, so a part shared with another theme
// changes there as well. An unknown name does nothing.
void cKRPAssetManager::SetThemeAssetFlags(const char* name, u32 mask) {
    const cKRPTheme* theme = FindThemeByName(name);
    for (u32 i = 0; theme != nullptr && i < theme->mAssets.size(); ++i) {
        if (cKRPBodyPart* part = FindPart(theme->mAssets[i])) {
            part->mFlags |= mask;
        }
    }
}

void cKRPAssetManager::ClearThemeAssetFlags(const char* name, u32 mask) {
    const cKRPTheme* theme = FindThemeByName(name);
    for (u32 i = 0; theme != nullptr && i < theme->mAssets.size(); ++i) {
        if (cKRPBodyPart* part = FindPart(theme->mAssets[i])) {
            part->mFlags &= ~mask;
        }
    }
}

bool cKRPAssetManager::AreAllBodyPartsInThemeUnloaded(const char* name) const {
    // An unknown theme name also gives true, since the count for a null theme is 0.
    return GetNumberOfAssetsInThemeWithFlagMask(FindThemeByName(name), KRPFlags::kLoaded) == 0;
}

eKRPAssetLoadingResult cKRPAssetManager::GetAssetLoadingState(s32 id) const {
    // Parts and themes share one id space of name hashes, and parts are searched first. A theme is
    // considered only when no part has the id.
    const cKRPAsset* asset = FindPart(id);
    return GetAssetLoadingState(asset != nullptr ? asset : FindTheme(id));
}

eKRPAssetLoadingResult cKRPAssetManager::GetAssetLoadingState(const cKRPAsset* asset) const {
    if (asset == nullptr) {
        return eKRPAssetLoadingResult_ErrorUnknownAsset;
    }
    // Loading is tested before loaded, so a part with both bits set is reported as still loading.
    if ((asset->mFlags & KRPFlags::kLoading) != 0) {
        return eKRPAssetLoadingResult_Loading;
    }
    if ((asset->mFlags & KRPFlags::kLoaded) != 0) {
        return eKRPAssetLoadingResult_Loaded;
    }
    return eKRPAssetLoadingResult_ErrorAssetNotSetForLoading;
}

void cKRPAssetManager::CreateBodyPartResourceIdentifier(const cKRPBodyPart* part, ResourceIdentifier* rid) const {
    // The same name the part model handler is registered under, hashed at compile time.
    static constexpr u32 kModelType = ELFHASH::BuildHash("KrpZeph3");
    if (part == nullptr || rid == nullptr) {
        return;
    }
    rid->m_Data[0] = part->mFileId;
    rid->m_Data[1] = kModelType;
    rid->m_Data[2] = 0;
    rid->m_Data[3] = 0;
}

const char* cKRPAssetManager::GetBodypartName(eKRPBodyPartType type) {
    // The images row is accepted here too, although it is not a body part. Anything outside the
    // table gives null.
    return type >= 0 && type <= eBodyPartType_Images ? sKrpStreamDescriptions[type].mBodyPartName : nullptr;
}

eKRPBodyPartPairType cKRPAssetManager::GetAssetPairType(const cKRPBodyPart* part) {
    // A null part is mapped to eBodyPartType_Any, which falls to the default case and gives no
    // pair side.
    switch (part != nullptr ? part->mBodyPartType : eBodyPartType_Any) {
        case eBodyPartType_LEar:
        case eBodyPartType_LArm:
        case eBodyPartType_LFoot:
            return eBodyPartPairType_Left;
        case eBodyPartType_REar:
        case eBodyPartType_RArm:
        case eBodyPartType_RFoot:
            return eBodyPartPairType_Right;
        default:
            return eBodyPartPairType_None;
    }
}

// Sets the lock again on themes and parts that have a lock group, which undoes earlier unlocks.
// Those without a group are not touched.
void cKRPAssetManager::SetAllLocakableAssetsAsLocked() {
    for (const auto& theme : mThemes) {
        if ((theme->mFlags & KRPFlags::kHasLockGroup) != 0) {
            theme->mFlags |= KRPFlags::kLocked;
        }
    }
    for (const auto& part : mBodyparts) {
        if ((part->mFlags & KRPFlags::kHasLockGroup) != 0) {
            part->mFlags |= KRPFlags::kLocked;
        }
    }
}

// Changes body parts only; a theme's own locked flag stays as it is. The result tells whether the
// group has any part, not whether a flag really changed, so unlocking an already open group still
// returns true.
bool cKRPAssetManager::SetLockedGroupState(eKRPGroupUnlockId group, bool locked) {
    if (group == Unlock_None) {
        return false;
    }
    bool matched = false;
    for (const auto& part : mBodyparts) {
        if ((part->mFlags & KRPFlags::kHasLockGroup) != 0 && part->mLockGroup == group) {
            part->mFlags = locked ? (part->mFlags | KRPFlags::kLocked) : (part->mFlags & ~KRPFlags::kLocked);
            matched = true;
        }
    }
    return matched;
}

// Continues from mFindIterator and leaves it just past the part it returns, so the next call
// resumes there. At the end it gives null, and goes on doing so until a walk is restarted.
cKRPBodyPart* cKRPAssetManager::NextInLockedGroup(eKRPGroupUnlockId group) {
    while (mFindIterator < mBodyparts.size()) {
        cKRPBodyPart* part = mBodyparts[mFindIterator++].get();
        if ((part->mFlags & KRPFlags::kHasLockGroup) != 0 && part->mLockGroup == group) {
            return part;
        }
    }
    return nullptr;
}

cKRPBodyPart* cKRPAssetManager::GetFirstAssetInLockedGroup(eKRPGroupUnlockId group) {
    mFindIterator = 0;
    return NextInLockedGroup(group);
}

cKRPBodyPart* cKRPAssetManager::GetNextAssetInLockedGroup(eKRPGroupUnlockId group) { return NextInLockedGroup(group); }

// Counts with its own loop and leaves mFindIterator alone, so it may be called in the middle of a
// walk.
u32 cKRPAssetManager::GetNumberOfAssetsInLockedGroup(eKRPGroupUnlockId group) const {
    u32 count = 0;
    for (const auto& part : mBodyparts) {
        if ((part->mFlags & KRPFlags::kHasLockGroup) != 0 && part->mLockGroup == group) {
            ++count;
        }
    }
    return count;
}
