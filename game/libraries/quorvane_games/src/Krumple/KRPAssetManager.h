#pragma once
// The mascot's wardrobe: themes (outfits, one set per gender) and the body parts they list, parsed from
// "KrpTheme" records into objects that live for the rest of the run, with the queries the dress-up,
// reward and achievement code ask of them, and the streaming of the parts' models: all parts of one
// gender at once (the bulk stream), or one part at a time into slots of five size classes, plus one
// theme's pictures for the menus.
//
// A theme record (big-endian, strings NUL-terminated, no alignment): theme name, flags (4), music,
// music sting, win, idle and win-idle animation names, part count (1), then per part: type (1),
// flags (4), model file hash (4), points (2), an exclude mask (2) when the part's flags hold 0x2000 and
// a lock group (2) when they hold 0x10000. Theme names name streams and textures, so only names of 1 to
// 48 characters from A-Z, a-z, 0-9 and "_" are taken; a record that is cut short, runs past its asset or
// is otherwise inconsistent is refused whole with one diagnostic line.
//
// Main thread only. The find iterators are shared: lookups made inside an iteration keep it.
#include <memory>
#include <string>
#include <vector>

#include "Common/Callback.h"
#include "platform/types.h"

struct ResourceIdentifier;

enum eKRPGender : s32 { eKRPGender_Male = 0, eKRPGender_Female = 1 };

enum eKRPAssetType : s32 { eKRPAssetType_BodyPart = 0, eKRPAssetType_Theme = 1 };

enum eKRPBodyPartType : s32 {
    eBodyPartType_Mouth = 0,
    eBodyPartType_Nose = 1,
    eBodyPartType_Hat = 2,
    eBodyPartType_Brow = 3,
    eBodyPartType_Eyes = 4,
    eBodyPartType_LEar = 5,
    eBodyPartType_REar = 6,
    eBodyPartType_Body = 7,
    eBodyPartType_LArm = 8,
    eBodyPartType_RArm = 9,
    eBodyPartType_LFoot = 10,
    eBodyPartType_RFoot = 11,
    eBodyPartType_NumberOfParts = 12,
    eBodyPartType_Images = 12,
    eBodyPartType_Any = 13,
};

enum eKRPBodyPartPairType : s32 { eBodyPartPairType_None = 0, eBodyPartPairType_Left = 1, eBodyPartPairType_Right = 2 };

// Lock groups: 0 none; then ten per hosted game and the stackers, twenty for the party and misc groups.
enum eKRPGroupUnlockId : s32 {
    Unlock_None = 0,
    Unlock_Vimbo_1 = 1,
    Unlock_Quadrel_1 = 11,
    Unlock_Torrel_1 = 21,
    Unlock_Glimsy_1 = 31,
    Unlock_Surjo_1 = 41,
    Unlock_Stackers_1 = 51,
    Unlock_Party_1 = 61,
    Unlock_Misc_1 = 81,
    Unlock_Misc_20 = 100,
};

enum eKRPAssetLoadingResult : s32 {
    eKRPAssetLoadingResult_Loaded = 0,
    eKRPAssetLoadingResult_Loading = 1,
    eKRPAssetLoadingResult_Error = 2,
    eKRPAssetLoadingResult_ErrorUnknownAsset = 3,
    eKRPAssetLoadingResult_ErrorAssetNotSetForLoading = 4,
};

enum eKRPStreamType : s32 {
    eKRPStreamType_VLarge = 0,
    eKRPStreamType_Large = 1,
    eKRPStreamType_Medium = 2,
    eKRPStreamType_Small = 3,
    eKRPStreamType_Tiny = 4,
    eKRPStreamType_Generic = 5,
    eKRPStreamType_BulkStream = 6,
};

// Asset flag bits: run-time state, then the bits the records carry.
namespace KRPFlags {
constexpr u32 kLoaded = 0x00001;
constexpr u32 kLoading = 0x00002;
constexpr u32 kLocked = 0x00004;
constexpr u32 kAttached = 0x00008;
constexpr u32 kDoNotAttach = 0x00010;
constexpr u32 kIndividualStream = 0x00020;
constexpr u32 kDefault = 0x01000;
constexpr u32 kHasExcludeMask = 0x02000;
constexpr u32 kHidden = 0x04000;
constexpr u32 kMale = 0x08000;
constexpr u32 kHasLockGroup = 0x10000;
}  // namespace KRPFlags

class cKRPAsset {
public:
    virtual ~cKRPAsset() = default;
    eKRPGender GetGender() const { return (mFlags & KRPFlags::kMale) != 0 ? eKRPGender_Male : eKRPGender_Female; }
    u32 GetFlags() const { return mFlags; }
    s32 GetId() const { return mId; }

    eKRPAssetType mAssetType = eKRPAssetType_BodyPart;
    s32 mId = 0;
    u32 mFlags = 0;
    u16 mValue = 0;
};

class cKRPBodyPart : public cKRPAsset {
public:
    eKRPBodyPartType GetPartType() const { return mBodyPartType; }
    eKRPGroupUnlockId GetLockGroup() const { return mLockGroup; }
    // The types this part hides; 0 unless it carries an exclude mask.
    u16 GetExcludeMask() const { return (mFlags & KRPFlags::kHasExcludeMask) != 0 ? mExclude : 0; }

    eKRPBodyPartType mBodyPartType = eBodyPartType_Mouth;
    u32 mFileId = 0;
    s32 mParentId = 0;  // the theme that listed it first
    u16 mExclude = 0;
    eKRPGroupUnlockId mLockGroup = Unlock_None;
};

class cKRPTheme : public cKRPAsset {
public:
    const char* GetAnimWinName() const { return mAnimationWinName.c_str(); }
    const char* GetAnimWinIdleName() const { return mAnimationWinIdleName.c_str(); }
    const char* GetAnimIdleName() const { return mAnimationIdleName.c_str(); }
    const char* GetMusicStingName() const { return mMusicStingName.c_str(); }
    const char* GetMusicName() const { return mMusicName.c_str(); }
    const char* GetName() const { return mName.c_str(); }
    u32 GetNumberOfAssets() const { return static_cast<u32>(mAssets.size()); }

    std::string mAnimationWinName;
    std::string mAnimationWinIdleName;
    std::string mAnimationIdleName;
    std::string mMusicStingName;
    std::string mMusicName;
    std::string mName;  // "M_" or "F_" and the record's theme name
    std::vector<s32> mAssets;
};

struct eKRPPartStream {
    const char* mBodyPartName;
    eKRPStreamType mStreamType;
    s32 mSlot;
};

// By body part type, the Images row last.
extern const eKRPPartStream sKrpStreamDescriptions[eBodyPartType_NumberOfParts + 1];

class cKRPAssetManager {
public:
    static constexpr u32 kMaxThemeNameLength = 48;

    cKRPAssetManager() { Init(); }
    // No callback, no image stream asked for, individual loading on.
    void Init();
    void DeInit() {}

    // Parses one theme record of `size` bytes. False, with one diagnostic line and nothing created, for
    // a record that is cut short or inconsistent; true for a record taken, or one whose theme is known.
    bool AddThemeAsset(const void* record, u32 size);

    // Streams. Names default (null) to "KRPThemes".
    bool LoadThemeAssets(const char* name = nullptr);
    bool IsThemeAssetStreamLoaded(const char* name = nullptr) const;
    bool LoadBulkAssetStream(eKRPGender gender);
    bool UnloadBulkAssetStream();
    bool IsBulkAssetStreamLoaded() const;
    bool LoadAsset(cKRPBodyPart* part);
    void UnloadIndividualStreams();
    bool AreAllIndividualStreamsUnloaded() const;
    void RequestImageStream(cKRPTheme* theme) { mRequestedImageStreamTheme = theme; }
    bool LoadRequestedImageStream();
    bool LoadImages(cKRPTheme* theme);
    bool IsRequestedImagesStreamSynced() const { return mLoadedImageStreamTheme == mRequestedImageStreamTheme; }
    bool IsImagesStreamLoaded() const;
    bool IsLoadingToIndividualStreams() const { return mLoadingToIndividualStreams; }
    void SetLoadingToIndividualStreams(bool individual) { mLoadingToIndividualStreams = individual; }
    const std::string& GetRequestedImageStreamName() const { return mRequestedImageStreamName; }

    // Queries.
    u32 GetNumberOfAssets(eKRPAssetType type) const;
    cKRPAsset* GetFirstAsset(eKRPAssetType type);
    cKRPAsset* GetNextAsset(eKRPAssetType type);
    cKRPAsset* FindAsset(eKRPAssetType type, s32 id) const;
    cKRPTheme* FindParentAsset(const cKRPBodyPart* part) const;
    cKRPTheme* GetDefaultTheme(eKRPGender gender) const;
    cKRPBodyPart* GetDefaultBodyPart(eKRPBodyPartType type, eKRPGender gender) const;
    cKRPTheme* GetOppositeGenderedTheme(const cKRPTheme* theme) const;
    cKRPBodyPart* GetFirstIdFromTheme(const cKRPTheme* theme);
    cKRPBodyPart* GetNextIdFromTheme(const cKRPTheme* theme);
    u32 GetNumberOfIdsFromTheme(const cKRPTheme* theme) const;
    u32 GetNumberOfLockedAssetsInTheme(const cKRPTheme* theme) const;
    u32 GetNumberOfAssetsInThemeWithFlagMask(const cKRPTheme* theme, u32 mask) const;
    cKRPBodyPart* FindBodyPartFromTheme(const cKRPTheme* theme, eKRPBodyPartType type) const;
    void SetThemeAssetFlags(const char* name, u32 mask);
    void ClearThemeAssetFlags(const char* name, u32 mask);
    bool AreAllBodyPartsInThemeUnloaded(const char* name) const;
    eKRPAssetLoadingResult GetAssetLoadingState(s32 id) const;
    eKRPAssetLoadingResult GetAssetLoadingState(const cKRPAsset* asset) const;
    void CreateBodyPartResourceIdentifier(const cKRPBodyPart* part, ResourceIdentifier* rid) const;
    static const char* GetBodypartName(eKRPBodyPartType type);
    static eKRPBodyPartPairType GetAssetPairType(const cKRPBodyPart* part);

    // Lock groups.
    void SetAllLocakableAssetsAsLocked();
    bool SetLockedGroupState(eKRPGroupUnlockId group, bool locked);
    cKRPBodyPart* GetFirstAssetInLockedGroup(eKRPGroupUnlockId group);
    cKRPBodyPart* GetNextAssetInLockedGroup(eKRPGroupUnlockId group);
    u32 GetNumberOfAssetsInLockedGroup(eKRPGroupUnlockId group) const;

    // Called with a part id when a part's model arrives or goes in individual mode.
    Callback1<s32, void> mAssetLoadedCallback;
    Callback1<s32, void> mAssetUnloadedCallback;

    cKRPTheme* mLoadedImageStreamTheme = nullptr;
    cKRPTheme* mRequestedImageStreamTheme = nullptr;
    std::string mRequestedImageStreamName;
    bool mLoadingToIndividualStreams = true;
    eKRPGender mBulkDataStreamType = eKRPGender_Male;
    u32 mFindIterator = 0;
    u32 mFindInThemeIterator = 0;
    // In order of first appearance; they live as long as the manager.
    std::vector<std::unique_ptr<cKRPBodyPart>> mBodyparts;
    std::vector<std::unique_ptr<cKRPTheme>> mThemes;

private:
    cKRPTheme* FindTheme(s32 id) const;
    cKRPBodyPart* FindPart(s32 id) const;
    cKRPTheme* FindThemeByName(const char* name) const;
    cKRPBodyPart* NextInLockedGroup(eKRPGroupUnlockId group);
};
