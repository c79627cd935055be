// The mascot's wardrobe: theme records parsed through the "KrpTheme" handler (names, twins, parts
// shared by two themes, lock groups, loading states), damaged records refused whole, the part handler's
// run-time bits with a fake model handler, the part and picture streams on the streaming system, and the
// custom character's resolver.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "Common/ELFHASH.h"
#include "Common/PlatformTraceCapture.h"
#include "Krumple/KRPAssetHandlers.h"
#include "Krumple/KRPCustomiseManager.h"
#include "StreamManager.h"
#include "plugins/render/PluginRender.h"
#include "sas_streaming_fixture.h"
#include "streaming/QDStreamSlotSetup.h"
#include "testing/krp_theme_writer.h"

namespace {

using Testing::KrpThemePart;
using Testing::KrpThemeWriter;
using Bytes = std::vector<std::uint8_t>;

// The record writer owns these bit values, so records and expectations share one definition. A
// theme or part without `kMale` counts as female; no separate female bit is used here.
constexpr u32 kMale = KrpThemeWriter::kMale;
constexpr u32 kDefault = KrpThemeWriter::kDefault;
constexpr u32 kExclude = KrpThemeWriter::kHasExcludeMask;
constexpr u32 kLockGroup = KrpThemeWriter::kHasLockGroup;

// The hash of a model's name without its extension doubles as the part's id. The manager keys ids
// as `s32`, so lookups below cast this unsigned value.
u32 Hash(const char* name) { return KrpThemeWriter::ModelHash(name); }

cKRPAssetManager& Assets() { return gKRPCustomiseManager.mAssetManager; }

// Rebuilds the global manager in place. Its address stays the same, so code that reaches it
// through the global keeps working, but themes, parts, callbacks and the manager's own character
// start afresh. Look up theme and part pointers again after a reset.
void ResetWardrobe() {
    gKRPCustomiseManager.~cKRPCustomiseManager();
    // Must directly follow the destructor call: until a new object is built here, the global is
    // dead storage, and its normal destruction at exit would run on an object already destroyed.
    new (&gKRPCustomiseManager) cKRPCustomiseManager();
}

bool Feed(const Bytes& record) {
    // `Init` takes a writable pointer, so it gets a private copy and the caller's record can be
    // fed again unchanged. The copy dies on return, so the names and parts checked after a feed
    // cannot be pointers into the record.
    Bytes copy = record;
    return gKRPThemeAssetHandler.Init(copy.data(), static_cast<u32>(copy.size()), nullptr);
}

// A male pirate whose body hides both arms; its hat is locked in a group; the female twin shares the
// pirate's hat.
KrpThemeWriter Pirate() {
    // Part fields run: type, flags, model hash, value, exclude mask, lock group. In an exclude
    // mask bit n stands for part type n, so the body's bits 8 and 9 name the two arm entries of
    // types 8 and 9 below it. The hat is the one part without `kDefault`.
    return KrpThemeWriter("Pirate", kMale | kDefault)
        .Music("pirate_music", "pirate_sting")
        .Animations("pirate_win", "pirate_idle", "pirate_winidle")
        .Part({0, kMale | kDefault, Hash("m_pirate_mouth"), 10, 0, 0})
        .Part({2, kMale | kLockGroup, Hash("m_pirate_hat"), 30, 0, 12})
        .Part({7, kMale | kDefault | kExclude, Hash("m_pirate_body"), 50, (1u << 8) | (1u << 9), 0})
        .Part({8, kMale | kDefault, Hash("m_pirate_larm"), 5, 0, 0})
        .Part({9, kMale | kDefault, Hash("m_pirate_rarm"), 5, 0, 0});
}

// Same base name without `kMale`, so it loads as "F_Pirate" beside "M_Pirate". The hat entry
// repeats the male hat's hash but differs in flags, value, mask and group, which lets a test tell,
// field by field, whose entry won.
KrpThemeWriter PirateTwin() {
    return KrpThemeWriter("Pirate", kDefault)
        .Part({0, kDefault, Hash("f_pirate_mouth"), 10, 0, 0})
        .Part({2, kExclude | kLockGroup, Hash("m_pirate_hat"), 99, 1u << 3, 13});
}

// The wardrobe is a process-wide global, so it is reset on both sides of a test: before, against
// leftovers of other suites, and after, so that nothing fed here reaches them.
class KrpWardrobeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetWardrobe(); }
    void TearDown() override { ResetWardrobe(); }
};

TEST_F(KrpWardrobeTest, AThemeRecordBuildsItsThemeAndPartsOnce) {
    ASSERT_TRUE(Feed(Pirate().Build()));
    // Fatal check, because the pointer fetched next is used without a null test of its own.
    ASSERT_EQ(Assets().GetNumberOfAssets(eKRPAssetType_Theme), 1u);
    auto* pirate = static_cast<cKRPTheme*>(Assets().GetFirstAsset(eKRPAssetType_Theme));
    EXPECT_STREQ(pirate->GetName(), "M_Pirate");
    // A theme's id is the hash of its full name, gender prefix included; hashing plain "Pirate"
    // would not find it.
    EXPECT_EQ(static_cast<u32>(pirate->GetId()), ELFHASH::BuildHash("M_Pirate"));
    EXPECT_EQ(pirate->GetGender(), eKRPGender_Male);
    EXPECT_EQ(pirate->GetFlags(), kMale | kDefault);
    EXPECT_STREQ(pirate->GetMusicName(), "pirate_music");
    EXPECT_STREQ(pirate->GetMusicStingName(), "pirate_sting");
    EXPECT_STREQ(pirate->GetAnimWinName(), "pirate_win");
    EXPECT_STREQ(pirate->GetAnimIdleName(), "pirate_idle");
    EXPECT_STREQ(pirate->GetAnimWinIdleName(), "pirate_winidle");
    EXPECT_EQ(pirate->GetNumberOfAssets(), 5u);
    EXPECT_EQ(Assets().GetNumberOfAssets(eKRPAssetType_BodyPart), 5u);
    // A type value that is neither theme nor body part is counted as zero instead of being folded
    // into one of the two.
    EXPECT_EQ(Assets().GetNumberOfAssets(static_cast<eKRPAssetType>(2)), 0u);

    const cKRPBodyPart* body = Assets().FindBodyPartFromTheme(pirate, eBodyPartType_Body);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->mFileId, Hash("m_pirate_body"));
    EXPECT_EQ(body->GetId(), static_cast<s32>(Hash("m_pirate_body")));
    // Parent links are ids, not pointers; `FindParentAsset` turns the id back into the theme.
    EXPECT_EQ(body->mParentId, pirate->GetId());
    EXPECT_EQ(body->mValue, 50u);
    EXPECT_EQ(body->GetExcludeMask(), (1u << 8) | (1u << 9));
    EXPECT_EQ(Assets().FindParentAsset(body), pirate);
    // The record lists types 0, 2, 7, 8 and 9 only. A type the theme does not list gives null, so
    // callers have to check the result.
    EXPECT_EQ(Assets().FindBodyPartFromTheme(pirate, eBodyPartType_Eyes), nullptr);

    const cKRPBodyPart* hat = Assets().FindBodyPartFromTheme(pirate, eBodyPartType_Hat);
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(hat->GetFlags(), kMale | kLockGroup | KRPFlags::kLocked) << "a part with a lock group starts locked";
    EXPECT_EQ(hat->GetLockGroup(), 12);
    EXPECT_EQ(Assets().GetNumberOfLockedAssetsInTheme(pirate), 1u);

    // The stream loaded again: nothing more.
    ASSERT_TRUE(Feed(Pirate().Build()));
    EXPECT_EQ(Assets().GetNumberOfAssets(eKRPAssetType_Theme), 1u);
    EXPECT_EQ(Assets().GetNumberOfAssets(eKRPAssetType_BodyPart), 5u);
    // Read through the pointer taken before the second feed: loading a record again must keep the
    // existing theme object and must not append its parts a second time.
    EXPECT_EQ(pirate->GetNumberOfAssets(), 5u);

    // A theme without parts.
    ASSERT_TRUE(Feed(KrpThemeWriter("Empty", kMale).Build()));
    const auto* empty = static_cast<const cKRPTheme*>(Assets().FindAsset(eKRPAssetType_Theme, ELFHASH::BuildHash("M_Empty")));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(Assets().FindBodyPartFromTheme(empty, eBodyPartType_Mouth), nullptr);
    EXPECT_EQ(Assets().GetOppositeGenderedTheme(empty), nullptr) << "no twin";
}

// Fixes the merge rule for a part hash that turns up in a second record. Parent, value and flags
// stay as first loaded, while mask and lock group are overwritten, so the order in which the
// records are fed decides the outcome.
TEST_F(KrpWardrobeTest, APartListedByTwoThemesKeepsItsFirstParentAndTakesTheLaterMaskAndGroup) {
    ASSERT_TRUE(Feed(Pirate().Build()));
    ASSERT_TRUE(Feed(PirateTwin().Build()));
    const auto* male = static_cast<cKRPTheme*>(Assets().FindAsset(eKRPAssetType_Theme, ELFHASH::BuildHash("M_Pirate")));
    const auto* female = static_cast<cKRPTheme*>(Assets().FindAsset(eKRPAssetType_Theme, ELFHASH::BuildHash("F_Pirate")));
    ASSERT_NE(male, nullptr);
    ASSERT_NE(female, nullptr);
    EXPECT_EQ(female->GetGender(), eKRPGender_Female);
    EXPECT_EQ(Assets().GetOppositeGenderedTheme(male), female);
    EXPECT_EQ(Assets().GetOppositeGenderedTheme(female), male);
    // Five male parts plus two female entries, less the hat they share: 5 + 2 - 1 = 6.
    EXPECT_EQ(Assets().GetNumberOfAssets(eKRPAssetType_BodyPart), 6u);

    const cKRPBodyPart* hat = Assets().FindBodyPartFromTheme(female, eBodyPartType_Hat);
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(hat, Assets().FindBodyPartFromTheme(male, eBodyPartType_Hat)) << "both themes list the one part";
    EXPECT_EQ(hat->mParentId, male->GetId());
    EXPECT_EQ(hat->mValue, 30u);
    // `kLocked` is masked out because it is run-time state added on loading, not a flag from the
    // record.
    EXPECT_EQ(hat->GetFlags() & ~KRPFlags::kLocked, kMale | kLockGroup) << "flags stay the first theme's";
    EXPECT_EQ(hat->mExclude, 1u << 3) << "the later mask is kept";
    // `GetExcludeMask` depends on the has-mask flag, not on `mExclude` alone. The first record's
    // hat lacked that flag and flags are not merged, so the stored mask of 8 reads as 0.
    EXPECT_EQ(hat->GetExcludeMask(), 0u) << "but the part's flags carry no mask";
    EXPECT_EQ(hat->GetLockGroup(), 13);

    EXPECT_EQ(Assets().GetDefaultTheme(eKRPGender_Male), male);
    EXPECT_EQ(Assets().GetDefaultTheme(eKRPGender_Female), female);
    EXPECT_EQ(Assets().GetDefaultBodyPart(eBodyPartType_Mouth, eKRPGender_Female)->mFileId, Hash("f_pirate_mouth"));
    // The pirate's hat lacks `kDefault`, so even a default theme can have no default part for a
    // type, and the answer is null.
    EXPECT_EQ(Assets().GetDefaultBodyPart(eBodyPartType_Hat, eKRPGender_Male), nullptr);

    std::vector<u32> femaleParts;
    // The next call is given only the theme, not the current part, so the position is kept outside
    // this loop. Do not start a second walk inside the body. Parts come back in the order of the
    // record.
    for (cKRPBodyPart* part = Assets().GetFirstIdFromTheme(female); part != nullptr; part = Assets().GetNextIdFromTheme(female)) {
        femaleParts.push_back(part->mFileId);
    }
    EXPECT_EQ(femaleParts, (std::vector<u32>{Hash("f_pirate_mouth"), Hash("m_pirate_hat")}));
}

TEST_F(KrpWardrobeTest, LockGroupsAndLoadingStates) {
    ASSERT_TRUE(Feed(Pirate().Build()));
    cKRPBodyPart* hat = static_cast<cKRPBodyPart*>(Assets().FindAsset(eKRPAssetType_BodyPart, static_cast<s32>(Hash("m_pirate_hat"))));
    ASSERT_NE(hat, nullptr);
    // The "none" group is refused outright, so parts that belong to no group cannot be switched by
    // it and the hat stays locked.
    EXPECT_FALSE(Assets().SetLockedGroupState(Unlock_None, false));
    EXPECT_NE(hat->mFlags & KRPFlags::kLocked, 0u);
    EXPECT_FALSE(Assets().SetLockedGroupState(static_cast<eKRPGroupUnlockId>(14), false)) << "no part in that group";
    // False as the second argument unlocks. The result says whether the group held a part to
    // change, not what the new state is.
    EXPECT_TRUE(Assets().SetLockedGroupState(static_cast<eKRPGroupUnlockId>(12), false));
    EXPECT_EQ(hat->mFlags & KRPFlags::kLocked, 0u);
    EXPECT_EQ(Assets().GetNumberOfAssetsInLockedGroup(static_cast<eKRPGroupUnlockId>(12)), 1u);
    EXPECT_EQ(Assets().GetFirstAssetInLockedGroup(static_cast<eKRPGroupUnlockId>(12)), hat);
    // Group 12 holds the hat alone, so the walk ends with null after one step.
    EXPECT_EQ(Assets().GetNextAssetInLockedGroup(static_cast<eKRPGroupUnlockId>(12)), nullptr);
    Assets().SetAllLocakableAssetsAsLocked();
    EXPECT_NE(hat->mFlags & KRPFlags::kLocked, 0u);
    // The mask matches only when every bit in it is set. The hat has `kMale` but not `kDefault`,
    // which leaves mouth, body and both arms: 4 of 5.
    EXPECT_EQ(Assets().GetNumberOfAssetsInThemeWithFlagMask(static_cast<cKRPTheme*>(Assets().FindParentAsset(hat)),
                                                           kMale | kDefault),
              4u);

    const s32 id = hat->GetId();
    // The state is worked out from the part's flag bits. With neither `kLoading` nor `kLoaded`
    // set, a known part reports that it was not set for loading, which is a different answer from
    // an unknown id.
    EXPECT_EQ(Assets().GetAssetLoadingState(id), eKRPAssetLoadingResult_ErrorAssetNotSetForLoading);
    hat->mFlags |= KRPFlags::kLoaded;
    EXPECT_EQ(Assets().GetAssetLoadingState(id), eKRPAssetLoadingResult_Loaded);
    // Both bits are set at once on purpose, to fix their precedence: a part being loaded again
    // must not be reported as ready.
    hat->mFlags |= KRPFlags::kLoading;
    EXPECT_EQ(Assets().GetAssetLoadingState(id), eKRPAssetLoadingResult_Loading) << "loading wins";
    EXPECT_EQ(Assets().GetAssetLoadingState(12345), eKRPAssetLoadingResult_ErrorUnknownAsset);
    EXPECT_EQ(Assets().GetAssetLoadingState(static_cast<s32>(ELFHASH::BuildHash("M_Pirate"))),
              eKRPAssetLoadingResult_ErrorAssetNotSetForLoading)
        << "a theme id answers for the theme";
    // One part is enough to make this false; here it is the hat, still carrying both bits. An
    // unknown theme has no parts to object, so it counts as unloaded.
    EXPECT_FALSE(Assets().AreAllBodyPartsInThemeUnloaded("M_Pirate"));
    EXPECT_TRUE(Assets().AreAllBodyPartsInThemeUnloaded("M_Nobody"));
    Assets().SetThemeAssetFlags("M_Pirate", KRPFlags::kDoNotAttach);
    // The flag went onto every part of the theme, hence 5. The theme is reached through the hat's
    // parent link and not by name.
    EXPECT_EQ(Assets().GetNumberOfAssetsInThemeWithFlagMask(Assets().FindParentAsset(hat), KRPFlags::kDoNotAttach), 5u);
    Assets().ClearThemeAssetFlags("M_Pirate", KRPFlags::kDoNotAttach | KRPFlags::kLoaded | KRPFlags::kLoading);
    EXPECT_TRUE(Assets().AreAllBodyPartsInThemeUnloaded("M_Pirate"));

    // The identifier of a part's model is its name hash, then the hash of the type string, then
    // zero. The part's file id has to equal the file's name hash for the two to meet.
    ResourceIdentifier rid;
    Assets().CreateBodyPartResourceIdentifier(hat, &rid);
    EXPECT_EQ(rid.m_Data[0], Hash("m_pirate_hat"));
    EXPECT_EQ(rid.m_Data[1], ELFHASH::BuildHash("KrpZeph3"));
    EXPECT_EQ(rid.m_Data[2], 0u);
    EXPECT_EQ(cKRPAssetManager::GetAssetPairType(hat), eBodyPartPairType_None);
    EXPECT_STREQ(cKRPAssetManager::GetBodypartName(eBodyPartType_LFoot), "LFoot");
}

// Damaged records, each refused whole with one line: every cut of a good record, a count larger than
// its entries, names that would leave the stream folder or are too long, and a part of no type.
TEST_F(KrpWardrobeTest, DamagedRecordsAreRefusedWhole) {
    const Bytes good = Pirate().Build();
    std::vector<std::pair<std::string, Bytes>> cases;
    // Runs from an empty record up to one byte short of the full one, so a cut falls inside every
    // field and between entries. The uncut record is left out because it is valid.
    for (std::size_t length = 0; length < good.size(); ++length) {
        cases.emplace_back("cut at " + std::to_string(length), Bytes(good.begin(), good.begin() + static_cast<long>(length)));
    }
    // The count is overwritten while the five entries stay, so a reader trusting it would run past
    // the end of the data. Count 6 covers the nearest miss.
    cases.emplace_back("count 255 with 5 entries", KrpThemeWriter(Pirate()).Count(255).Build());
    cases.emplace_back("count 6 with 5 entries", KrpThemeWriter(Pirate()).Count(6).Build());
    // The last name has 26 + 23 = 49 letters, one more than the longest accepted name checked at
    // the end of this test.
    for (const char* name : {"", "../Pirate", "Pi/rate", "Pi rate", "Pirate.", "Pi\\rate", "%s%s%s",
                             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVW"}) {
        cases.emplace_back(std::string("name \"") + name + "\"", KrpThemeWriter(name, kMale).Build());
    }
    // Valid part types are 0 to 11, so 12 is the first value out of range.
    cases.emplace_back("a part of type 12", KrpThemeWriter("Odd", kMale).Part({12, kMale, Hash("odd"), 1, 0, 0}).Build());
    cases.emplace_back("a part of type 255", KrpThemeWriter("Odd", kMale).Part({255, kMale, Hash("odd"), 1, 0, 0}).Build());
    for (const auto& [what, bytes] : cases) {
        // A new capture for each case, so the line count belongs to that record alone. There is no
        // reset between cases: a theme or part left behind by one of them would fail the later
        // ones too.
        Morwel::PlatformTraceCapture trace;
        EXPECT_FALSE(Feed(bytes)) << what;
        EXPECT_EQ(trace.Lines().size(), 1u) << what;
        EXPECT_EQ(Assets().GetNumberOfAssets(eKRPAssetType_Theme), 0u) << what;
        EXPECT_EQ(Assets().GetNumberOfAssets(eKRPAssetType_BodyPart), 0u) << what;
    }
    // A null pointer with a non-zero size has to be refused before anything is read.
    EXPECT_FALSE(gKRPThemeAssetHandler.Init(nullptr, 16, nullptr));

    // The longest name taken, and the whole record with trailing bytes.
    EXPECT_TRUE(Feed(KrpThemeWriter("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUV", kMale).Build()));
    // Bytes after the last entry are tolerated: a record may be longer than its contents but not
    // shorter. The two themes counted below are the 48-letter one and the pirate.
    Bytes padded = good;
    padded.push_back(0xEE);
    EXPECT_TRUE(Feed(padded));
    EXPECT_EQ(Assets().GetNumberOfAssets(eKRPAssetType_Theme), 2u);
}

// A fake model handler counts what is passed on to it.
class FakeModelHandler final : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    // Logs the hash it is given, so a test sees both the order of calls and which file they were
    // for. The identifier is read without a null check, so calls passed on to this fake need one.
    bool Init(void*, u32, const cRillFileIdentifier* id) override {
        calls.push_back("Init " + std::to_string(id->mNameHash));
        return true;
    }
    bool DeInit(void*, u32, const cRillFileIdentifier* id) override {
        calls.push_back("DeInit " + std::to_string(id->mNameHash));
        return true;
    }
    bool Relocate(void*, u32, const cRillFileIdentifier*) override {
        calls.push_back("Relocate");
        return true;
    }
    bool Delocate(void*, u32, const cRillFileIdentifier*) override {
        calls.push_back("Delocate");
        return true;
    }
    std::vector<std::string> calls;
};

// Static functions with the log as first argument, the form `MakeCallback` binds to an object. Ids
// are printed as unsigned to match `std::to_string(Hash(...))`; a hash with its top bit set would
// otherwise come out negative.
struct PartLog {
    static void Loaded(PartLog* log, s32 id) { log->events.push_back("loaded " + std::to_string(static_cast<u32>(id))); }
    static void Unloaded(PartLog* log, s32 id) { log->events.push_back("unloaded " + std::to_string(static_cast<u32>(id))); }
    static void Attached(PartLog* log, s32 id) { log->events.push_back("attached " + std::to_string(static_cast<u32>(id))); }
    static void Detached(PartLog* log, s32 id) { log->events.push_back("detached " + std::to_string(static_cast<u32>(id))); }
    std::vector<std::string> events;
};

TEST_F(KrpWardrobeTest, PartModelsSetTheirBitsAndGoOnToTheModelHandler) {
    ASSERT_TRUE(Feed(Pirate().Build()));
    FakeModelHandler models;
    // Points the global handler at a local object, so it must be put back before this function
    // ends. Only non-fatal checks follow, so a failing one does not skip that step.
    gKRPAssetHandler.mpModelHandler = &models;
    PartLog log;
    Assets().mAssetLoadedCallback = MakeCallback(&PartLog::Loaded, &log);
    Assets().mAssetUnloadedCallback = MakeCallback(&PartLog::Unloaded, &log);
    gKRPCustomiseManager.mCharacter.SetBodyPartAttachedCallback(MakeCallback(&PartLog::Attached, &log));
    gKRPCustomiseManager.mCharacter.SetBodyPartUnattachedCallback(MakeCallback(&PartLog::Detached, &log));
    auto* mouth = static_cast<cKRPBodyPart*>(Assets().FindAsset(eKRPAssetType_BodyPart, static_cast<s32>(Hash("m_pirate_mouth"))));
    auto* hat = static_cast<cKRPBodyPart*>(Assets().FindAsset(eKRPAssetType_BodyPart, static_cast<s32>(Hash("m_pirate_hat"))));
    const std::string mouthId = std::to_string(Hash("m_pirate_mouth"));
    const std::string hatId = std::to_string(Hash("m_pirate_hat"));
    cRillFileIdentifier mouthFile;
    // The extension takes no part in the name hash: "m_pirate_mouth.krp" hashes to the id of part
    // "m_pirate_mouth", and that is how the handler finds the part for a file.
    mouthFile.SetFileName("m_pirate_mouth.krp", "KrpZeph3");
    cRillFileIdentifier hatFile;
    hatFile.SetFileName("m_pirate_hat.krp", "KrpZeph3");
    Bytes model(32, 0);

    // Individual loading: loaded, reported and put on, unless the part must not be attached.
    mouth->mFlags |= KRPFlags::kLoading;
    hat->mFlags |= KRPFlags::kDoNotAttach;
    EXPECT_TRUE(gKRPAssetHandler.Relocate(model.data(), 32, &mouthFile));
    EXPECT_TRUE(gKRPAssetHandler.Init(model.data(), 32, &mouthFile));
    EXPECT_TRUE(gKRPAssetHandler.Init(model.data(), 32, &hatFile));
    // The four bits the handler manages. Masking with them keeps record flags and `kDoNotAttach`
    // out of the comparisons.
    const u32 runtime = KRPFlags::kLoaded | KRPFlags::kLoading | KRPFlags::kAttached | KRPFlags::kIndividualStream;
    EXPECT_EQ(mouth->mFlags & runtime, KRPFlags::kLoaded | KRPFlags::kAttached | KRPFlags::kIndividualStream);
    EXPECT_EQ(hat->mFlags & runtime, KRPFlags::kLoaded | KRPFlags::kIndividualStream);
    EXPECT_EQ(gKRPCustomiseManager.mCharacter.GetBodyPartId(eBodyPartType_Mouth), mouth->GetId());
    // The loaded report comes before the attached one, so a listener sees a part ready before it
    // is worn. `Relocate` reported nothing, although it was passed on.
    EXPECT_EQ(log.events, (std::vector<std::string>{"loaded " + mouthId, "attached " + mouthId, "loaded " + hatId}));
    log.events.clear();

    EXPECT_TRUE(gKRPAssetHandler.DeInit(model.data(), 0, &mouthFile));
    EXPECT_TRUE(gKRPAssetHandler.DeInit(model.data(), 0, &hatFile));
    EXPECT_EQ(mouth->mFlags & runtime, 0u);
    EXPECT_EQ(hat->mFlags & runtime, 0u);
    // On unloading, too, the part's own report comes first and the character's second. The hat was
    // never attached, so it has no detached event.
    EXPECT_EQ(log.events, (std::vector<std::string>{"unloaded " + mouthId, "detached " + mouthId, "unloaded " + hatId}));
    log.events.clear();

    // The bulk stream: only marked loaded.
    Assets().SetLoadingToIndividualStreams(false);
    // Cleared so that nothing but the bulk mode can be what keeps the hat from being attached. In
    // this mode `kIndividualStream` stays clear and no callback fires either.
    hat->mFlags &= ~KRPFlags::kDoNotAttach;
    EXPECT_TRUE(gKRPAssetHandler.Init(model.data(), 32, &hatFile));
    EXPECT_EQ(hat->mFlags & runtime, KRPFlags::kLoaded);
    EXPECT_TRUE(log.events.empty());

    // A model of no part still goes on to the model handler.
    cRillFileIdentifier other;
    other.SetFileName("scenery.krp", "KrpZeph3");
    EXPECT_TRUE(gKRPAssetHandler.Init(model.data(), 32, &other));
    // The fake saw each handler call in order, whatever the part's flags, the stream mode, or
    // whether the file matched a part at all.
    EXPECT_EQ(models.calls, (std::vector<std::string>{"Relocate", "Init " + mouthId, "Init " + hatId, "DeInit " + mouthId,
                                                      "DeInit " + hatId, "Init " + hatId, "Init " + std::to_string(other.mNameHash)}));
    gKRPAssetHandler.mpModelHandler = nullptr;
    EXPECT_TRUE(gKRPAssetHandler.Init(model.data(), 32, &other)) << "nothing to pass it on to";
    gKRPAssetHandler.mpModelHandler = &gModelAssetHandler;
}

class KrpStreamTest : public SasTest::StreamingFixture {
protected:
    // The base fixture comes first, then the slot setup, then the stream manager, and the wardrobe
    // last. `TearDown` empties the wardrobe and the stream list before the base fixture is taken
    // down.
    void SetUp() override {
        StreamingFixture::SetUp();
        QDStreamSlotSetup();
        gStreamManager.Init();
        ResetWardrobe();
    }
    void TearDown() override {
        ResetWardrobe();
        gStreamManager.Init();
        StreamingFixture::TearDown();
    }
    // Writes each stream as "type slot name" in list order, so one comparison covers class, slot,
    // name and order together.
    static std::vector<std::string> Streams() {
        std::vector<std::string> streams;
        for (s32 i = 0; i < gStreamManager.GetStreamCount(); ++i) {
            const StreamManager::StreamInfo& info = gStreamManager.GetStream(i);
            streams.push_back(std::string(StreamManager::GetTypeName(info.type)) + " " + std::to_string(info.slot) + " " + info.name);
        }
        return streams;
    }
};

TEST_F(KrpStreamTest, PartsAndPicturesStreamIntoTheirClassesAndSlots) {
    ASSERT_TRUE(Feed(Pirate().Build()));
    auto* pirate = static_cast<cKRPTheme*>(Assets().FindAsset(eKRPAssetType_Theme, ELFHASH::BuildHash("M_Pirate")));
    auto* hat = Assets().FindBodyPartFromTheme(pirate, eBodyPartType_Hat);
    auto* body = Assets().FindBodyPartFromTheme(pirate, eBodyPartType_Body);
    ASSERT_TRUE(Assets().LoadAsset(hat));
    EXPECT_EQ(hat->mFlags & (KRPFlags::kLoading | KRPFlags::kIndividualStream), KRPFlags::kLoading | KRPFlags::kIndividualStream);
    ASSERT_TRUE(Assets().LoadAsset(body));
    // Requesting only records which theme's pictures are wanted; the stream is asked for by
    // `LoadRequestedImageStream`. In between, the request counts as not synced.
    Assets().RequestImageStream(pirate);
    EXPECT_FALSE(Assets().IsRequestedImagesStreamSynced());
    ASSERT_TRUE(Assets().LoadRequestedImageStream());
    EXPECT_TRUE(Assets().IsRequestedImagesStreamSynced());
    EXPECT_EQ(Assets().GetRequestedImageStreamName(), "M_Pirate/Images");
    // Hat and pictures share the large class and take slots 0 and 1 in order of loading, while the
    // body goes to the very large class.
    EXPECT_EQ(Streams(), (std::vector<std::string>{"eKRPLARGE 0 M_Pirate/Hat", "eKRPVLARGE 0 M_Pirate/Body",
                                                   "eKRPLARGE 1 M_Pirate/Images"}));
    // Clearing the bit by hand makes a repeated request visible: had the second call asked again,
    // `kLoading` would be back. It returns true and leaves flags and stream count alone.
    hat->mFlags &= ~KRPFlags::kLoading;
    EXPECT_TRUE(Assets().LoadAsset(hat)) << "a stream already asked for is not asked for again";
    EXPECT_EQ(hat->mFlags & KRPFlags::kLoading, 0u);
    EXPECT_EQ(gStreamManager.GetStreamCount(), 3);
    // The theme records share the very large class's one slot.
    ASSERT_TRUE(Assets().LoadThemeAssets());
    // The body's stream has gone to make room and the theme stream is appended at the end, so the
    // list still has three entries.
    EXPECT_EQ(Streams(), (std::vector<std::string>{"eKRPLARGE 0 M_Pirate/Hat", "eKRPLARGE 1 M_Pirate/Images",
                                                   "eKRPVLARGE 0 KRPThemes"}));

    cKRPBodyPart orphan;
    EXPECT_FALSE(Assets().LoadAsset(&orphan)) << "a part without theme";
    EXPECT_FALSE(Assets().LoadImages(nullptr));
}

// The custom character on parts that are loaded on demand by the test.
class KrpCharacterTest : public KrpWardrobeTest {
protected:
    // The base reset must run before the feeds or it would wipe them. Horror has no default parts
    // and no masks, so fallbacks come from the pirate and only the pirate's body hides anything. A
    // failed feed here skips the test body.
    void SetUp() override {
        KrpWardrobeTest::SetUp();
        ASSERT_TRUE(Feed(Pirate().Build()));
        ASSERT_TRUE(Feed(KrpThemeWriter("Horror", kMale)
                             .Part({0, kMale, Hash("m_horror_mouth"), 1, 0, 0})
                             .Part({7, kMale, Hash("m_horror_body"), 1, 0, 0})
                             .Part({8, kMale, Hash("m_horror_larm"), 1, 0, 0})
                             .Part({9, kMale, Hash("m_horror_rarm"), 1, 0, 0})
                             .Build()));
        character.SetBodyPartAttachedCallback(MakeCallback(&PartLog::Attached, &log));
        character.SetBodyPartUnattachedCallback(MakeCallback(&PartLog::Detached, &log));
    }
    // Callers use the result without a null check, so the name must be a part of one of the two
    // themes fed in `SetUp`.
    static cKRPBodyPart* Part(const char* file) {
        return static_cast<cKRPBodyPart*>(Assets().FindAsset(eKRPAssetType_BodyPart, static_cast<s32>(Hash(file))));
    }
    static std::string Id(const char* file) { return std::to_string(Hash(file)); }
    cKRPCustomCharacter character;
    PartLog log;
};

TEST_F(KrpCharacterTest, ABodyThatHidesTheArmsTakesThemOffAndCountsThemAsLoaded) {
    // Marked loaded by hand so that the resolver can attach these parts at once, without any
    // streaming.
    for (const char* file : {"m_horror_larm", "m_horror_rarm", "m_horror_mouth", "m_horror_body", "m_pirate_body"}) {
        Part(file)->mFlags |= KRPFlags::kLoaded;
    }
    // Setting an id only files a request; the part is put on, and the callbacks fire, in
    // `ResolveAllParts`.
    character.SetBodyPartId(eBodyPartType_Body, Part("m_horror_body")->GetId());
    character.SetBodyPartId(eBodyPartType_LArm, Part("m_horror_larm")->GetId());
    character.SetBodyPartId(eBodyPartType_RArm, Part("m_horror_rarm")->GetId());
    character.SetBodyPartId(eBodyPartType_Mouth, Part("m_horror_mouth")->GetId());
    character.ResolveAllParts(false);
    ASSERT_NE(Part("m_horror_larm")->mFlags & KRPFlags::kAttached, 0u);
    log.events.clear();

    character.SetBodyPartId(eBodyPartType_Body, Part("m_pirate_body")->GetId());
    character.ResolveAllParts(false);
    EXPECT_EQ(character.GetBodyPartExcludeMask(), (1u << 8) | (1u << 9));
    // The old body comes off before the new one goes on, and only then do the arms go, in type
    // order 8, 9, because the mask that hides them arrives with the new body.
    EXPECT_EQ(log.events, (std::vector<std::string>{"detached " + Id("m_horror_body"), "attached " + Id("m_pirate_body"),
                                                    "detached " + Id("m_horror_larm"), "detached " + Id("m_horror_rarm")}));
    EXPECT_EQ(Part("m_horror_larm")->mFlags & KRPFlags::kAttached, 0u);
    EXPECT_FALSE(character.mRequiresResolving);
    // Arms not set for loading count as loaded while their types are excluded (the other types hold a
    // loaded part).
    character.mBodyPartIds[eBodyPartType_LArm] = Part("m_pirate_larm")->GetId();
    character.mBodyPartIds[eBodyPartType_RArm] = Part("m_pirate_rarm")->GetId();
    EXPECT_EQ(Assets().GetAssetLoadingState(Part("m_pirate_larm")->GetId()), eKRPAssetLoadingResult_ErrorAssetNotSetForLoading);
    // These eight types plus mouth, body and both arms make all twelve, so the arms are the only
    // parts left that could spoil the overall state.
    for (u32 type : {1u, 2u, 3u, 4u, 5u, 6u, 10u, 11u}) {
        character.mBodyPartIds[type] = Part("m_pirate_body")->GetId();
    }
    EXPECT_EQ(character.GetLoadingState(), eKRPAssetLoadingResult_Loaded);
    character.mExcludeMask = 0;
    EXPECT_EQ(character.GetLoadingState(), eKRPAssetLoadingResult_ErrorAssetNotSetForLoading);
}

TEST_F(KrpCharacterTest, OneLoadPerCallKeepsResolvingUntilAPassCoversEveryType) {
    character.SetBodyPartId(eBodyPartType_Mouth, Part("m_horror_mouth")->GetId());
    character.SetBodyPartId(eBodyPartType_LArm, Part("m_horror_larm")->GetId());
    character.SetBodyPartId(eBodyPartType_RArm, Part("m_horror_rarm")->GetId());
    character.SetBodyPartId(eBodyPartType_Body, Part("m_horror_body")->GetId());
    // No streaming system: a load is asked for but refused, so each part stays unrequested; the count of
    // calls shows one load per call.
    u32 calls = 0;
    // The limit of 10 only stops a resolver that never settles from hanging the run; the expected
    // count is 5.
    while (character.mRequiresResolving && calls < 10) {
        character.ResolveAllParts(true);
        ++calls;
        for (const char* file : {"m_horror_mouth", "m_horror_larm", "m_horror_rarm", "m_horror_body"}) {
            // Stands in for an accepted load. Once the resolver has settled on a part, that part
            // is marked as loading, so the next call moves on to another one. Parts not yet
            // reached still have a different settled id and are left alone.
            if ((Part(file)->mFlags & KRPFlags::kLoaded) == 0 && character.GetBodyPartId(Part(file)->GetPartType()) == Part(file)->GetId()) {
                Part(file)->mFlags |= KRPFlags::kLoading;
            }
        }
    }
    EXPECT_EQ(calls, 5u) << "four loads, then a pass over all twelve types";
    EXPECT_FALSE(character.mRequiresResolving);
}

TEST_F(KrpCharacterTest, AssignmentIsARequestAndCopyIsASnapshot) {
    Part("m_horror_mouth")->mFlags |= KRPFlags::kLoaded;
    cKRPCustomCharacter source;
    source.SetBodyPartId(eBodyPartType_Mouth, Part("m_horror_mouth")->GetId());
    source.ResolveAllParts(false);
    ASSERT_EQ(source.GetBodyPartId(eBodyPartType_Mouth), Part("m_horror_mouth")->GetId());

    // Assignment turns the source's outfit into requests and leaves the target's settled ids as
    // they were, so the two compare equal only after the target has been resolved.
    character = source;
    EXPECT_TRUE(character.mRequiresResolving);
    EXPECT_EQ(character.GetRequestedBodyPartId(eBodyPartType_Mouth), Part("m_horror_mouth")->GetId());
    EXPECT_FALSE(character == source) << "equality compares the settled outfit";
    character.ResolveAllParts(false);
    EXPECT_TRUE(character == source);

    cKRPCustomCharacter snapshot;
    source.mBodyPartIds[eBodyPartType_Hat] = Part("m_pirate_hat")->GetId();  // not attached
    // `copy` takes the settled ids as they stand, even the hat that was written in directly and
    // never attached, and files no request for it.
    snapshot.copy(source);
    EXPECT_EQ(snapshot.GetBodyPartId(eBodyPartType_Hat), Part("m_pirate_hat")->GetId());
    EXPECT_TRUE(snapshot.mRequiresResolving) << "a new record still waits for its first resolve";
    EXPECT_EQ(snapshot.GetRequestedBodyPartId(eBodyPartType_Hat), 0);

    // Id 0 is the gender's default.
    cKRPCustomCharacter female;
    female.SetGender(eKRPGender_Female);
    EXPECT_EQ(female.ValidateBodyPartId(eBodyPartType_Mouth, 0), 0) << "no female themes here";
    EXPECT_EQ(character.ValidateBodyPartId(eBodyPartType_Mouth, 0), Part("m_pirate_mouth")->GetId());
    // An id that matches no part falls back just as id 0 does, so an outfit naming an unknown part
    // still gets a usable one. Zero comes back only when the gender has no default to offer.
    EXPECT_EQ(character.ValidateBodyPartId(eBodyPartType_Mouth, 777), Part("m_pirate_mouth")->GetId());
}

TEST_F(KrpCharacterTest, TheSameThemeIgnoresExcludedTypes) {
    // The pirate's own body with the pirate's mouth and, on the arms the body hides, the horror arms.
    character.mBodyPartIds[eBodyPartType_Mouth] = Part("m_pirate_mouth")->GetId();
    character.mBodyPartIds[eBodyPartType_Body] = Part("m_pirate_body")->GetId();
    character.mBodyPartIds[eBodyPartType_LArm] = Part("m_horror_larm")->GetId();
    character.mBodyPartIds[eBodyPartType_RArm] = Part("m_horror_rarm")->GetId();
    // Direct writes to the ids do not update the mask, so it is set to match the body by hand.
    character.mExcludeMask = Part("m_pirate_body")->GetExcludeMask();
    for (u32 type : {1u, 2u, 3u, 4u, 5u, 6u, 10u, 11u}) {
        // The check looks at which theme a part belongs to and not at its type, so one body can
        // fill all the remaining slots.
        character.mBodyPartIds[type] = Part("m_pirate_body")->GetId();  // any pirate part
    }
    const s32 pirate = static_cast<s32>(ELFHASH::BuildHash("M_Pirate"));
    // The result is the id of the common theme, or 0 when the counted parts are mixed.
    EXPECT_EQ(character.AreAllBodyPartsInSameTheme(), pirate);
    character.mExcludeMask = 0;
    EXPECT_EQ(character.AreAllBodyPartsInSameTheme(), 0) << "the arms count once nothing hides them";
    // A pending request for the pirate's body brings its mask back.
    character.mBodyPartIds[eBodyPartType_Body] = Part("m_horror_body")->GetId();
    // For a type with a pending request, the requested part counts in place of the settled one.
    // The horror body is therefore ignored, and the pirate body's mask hides the horror arms again
    // although `mExcludeMask` is still 0.
    character.mBodyPartIds_Requested[eBodyPartType_Body] = Part("m_pirate_body")->GetId();
    EXPECT_EQ(character.AreAllBodyPartsInSameTheme(), pirate);
}

}  // namespace
