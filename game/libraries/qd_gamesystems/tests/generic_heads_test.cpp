// Generic heads: the look table built from an entity file, the weighted choice of looks on the critical
// random stream, and the head manager putting looks on generic characters.
#include <array>
#include <map>
#include <set>

#include "render_channel.h"
#include "character_fixture.h"
#include "head_manager/HeadManager.h"
#include "plugins/information/PluginInformation.h"
#include "random_number_manager/RandomNumberManager.h"
#include "testing/entity_file_writer.h"

namespace {

using namespace CharacterTest;
using Testing::EntityFileWriter;
using Heads = cHybridGenericHeads;
using Force = cHybridGenericHeads::ForceGenericHeadAttributes;
using Entry = cHybridGenericHeads::UniqueHeadEntry;

constexpr s32 kHeadsCriticalSeed = 0x1234567;
constexpr u32 kMaleHead = 0xAA000000u;
constexpr u32 kFemaleHead = 0xBB000000u;
constexpr u32 kHair = 0xCC000000u;  // + style

Force Forcing(Gender::EGender gender, Heads::Races race = Heads::RACE_RANDOM, s32 hairTexture = -1, s32 face = -1) {
    Force force;
    force.m_Gender = gender;
    force.m_Race = race;
    force.m_HairTexture = static_cast<Heads::HairTextures>(hairTexture);
    force.m_FaceTexture = static_cast<Heads::FaceTextures>(face);
    return force;
}

// The characters of these tests leave their looks to chance but for their gender, and none has a look
// set aside when a source arrives.
class GenericHeadsTest : public CharacterFixture {
protected:
    void SetUp() override {
        CharacterFixture::SetUp();
        SAS::RillAssetManagerResetForTests();
        mRandom.SetCriticalSeed(kHeadsCriticalSeed);
        for (u32 id = 0; id < mCharacters.size(); ++id) {
            sCharacterInformation& row = mCharacters[id];
            row = PluginInformation::ms_CharacterInformationData[id];
            row.m_Race = Heads::RACE_RANDOM;
            row.m_Hairstyle = Heads::HAIRSTYLE_RANDOM;
            row.m_HairTexture = Heads::HAIR_TEXTURE_RANDOM;
            row.m_SchoolUniform = false;
        }
        PluginInformation::UseCharacterTable(mCharacters.data(), static_cast<u32>(mCharacters.size()));
    }
    void TearDown() override {
        PluginInformation::UseCharacterTable(nullptr, 0);
        SAS::RillAssetManagerResetForTests();
        CharacterFixture::TearDown();
    }

    // The generic-heads entity file: both heads, and every hair mesh unless a style is left out.
    static std::vector<u8> HeadsFile(const char* name, s32 missingStyle = -1) {
        EntityFileWriter writer("HybridGenericHeads");
        writer.Name(name)
            .Words("Head_0", {kMaleHead, 0x11u, 0, 0})
            .U32("Head_0_Details", 0xD0u)
            .Words("Head_1", {kFemaleHead, 0x11u, 0, 0})
            .U32("Head_1_Details", 0xD1u);
        for (s32 style = 0; style < Heads::HAIRSTYLE_COUNT; ++style) {
            if (style != missingStyle) {
                writer.Words("Hair_" + std::to_string(style), {kHair + static_cast<u32>(style), 0, 0, 0});
            }
        }
        return writer.Build();
    }
    Heads* LoadHeads(const char* name = "GenericHeads", s32 missingStyle = -1) {
        mHeadsData = LoadEntityFile(HeadsFile(name, missingStyle));
        return static_cast<Heads*>(gHybridManager.GetpHybridFromEntityName(name, 0));
    }

    // The entry the character wears, or -1.
    static s32 Worn(Heads& heads, Hybrid& character, bool clone = false) {
        for (u32 i = 0; i < heads.m_LastHeadEntryIx; ++i) {
            if (heads.m_UniqueHeadEntries[i].IsMatchingId(character, clone)) {
                return static_cast<s32>(i);
            }
        }
        return -1;
    }
    // The entry whose look the result describes (the first with its head, hair and textures).
    static s32 LookOf(const Heads& heads, const GenericHeadResultSet& look) {
        for (u32 i = 0; i < heads.m_LastHeadEntryIx; ++i) {
            const Entry& entry = heads.m_UniqueHeadEntries[i];
            if (look.m_headResource == heads.m_HeadResource[entry.GenderOf()] &&
                look.m_hairResource == heads.m_HairResource[entry.HairStyle()] &&
                look.m_Gropers.m_FaceIx == Heads::ms_FaceGroperIx[entry.FaceTexture()] &&
                look.m_Gropers.m_HairIx == Heads::ms_HairGroperIx[entry.HairTexture()]) {
                return static_cast<s32>(i);
            }
        }
        return -1;
    }

    RandomNumberManager mRandom;
    char* mHeadsData = nullptr;
    std::array<sCharacterInformation, PluginInformation::kNumCharacters> mCharacters{};
};

// The seed's meshes and details land in the entity; it becomes the head source and stops being it when
// its file unloads; the table: the fixed entry 0, 21 male looks, then female looks up to 51.
TEST_F(GenericHeadsTest, LoadsFromAnEntityFileAndBuildsTheLookTable) {
    Heads* heads = LoadHeads();
    ASSERT_NE(heads, nullptr);
    EXPECT_EQ(heads->mTypeID, Heads::mBaseID);
    EXPECT_EQ(gHeadManager.m_pGenericHeadSource, heads);
    EXPECT_EQ(heads->m_HeadResource[Heads::HEAD_MALE_0], (ResourceIdentifier{{kMaleHead, 0x11u, 0, 0}}));
    EXPECT_EQ(heads->m_HeadResource[Heads::HEAD_FEMALE_0].m_Data[0], kFemaleHead);
    EXPECT_EQ(heads->m_HeadDetails[0], 0xD0u);
    EXPECT_EQ(heads->m_HeadDetails[1], 0xD1u);
    EXPECT_EQ(heads->m_HairResource[8].m_Data[0], kHair + 8);

    ASSERT_EQ(heads->m_LastHeadEntryIx, 51u);
    // Female, African, special face, style 4, hair texture 5, reserved and ring-fenced, bit for bit.
    EXPECT_EQ(heads->m_UniqueHeadEntries[0].m_BitFields.mWord, 0x08450083u);
    std::map<s32, int> maleByRace;
    std::set<u32> looks;
    for (u32 i = 1; i < 51; ++i) {
        const Entry& entry = heads->m_UniqueHeadEntries[i];
        EXPECT_TRUE(looks.insert(entry.m_BitFields.mWord).second) << "entry " << i << " repeats a look";
        EXPECT_FALSE(entry.IsReserved() || entry.IsRingFenced() || entry.IsInUse(false)) << i;
        EXPECT_EQ(entry.GenderOf(), i <= 21 ? Gender::GENDER_MALE : Gender::GENDER_FEMALE) << i;
        if (i <= 21) {
            ++maleByRace[entry.Race()];
            EXPECT_EQ(entry.FaceTexture(), entry.Race()) << "a male face is its race's";
            EXPECT_LT(entry.HairStyle(), 3) << i;
        }
    }
    EXPECT_EQ(maleByRace, (std::map<s32, int>{{0, 9}, {1, 6}, {2, 3}, {3, 3}}));
    const auto attributes = [&](u32 i) {
        const Entry& e = heads->m_UniqueHeadEntries[i];
        return std::vector<s32>{e.GenderOf(), e.Race(), e.FaceTexture(), e.HairStyle(), e.HairTexture()};
    };
    EXPECT_EQ(attributes(1), (std::vector<s32>{0, 0, 0, 0, 0}));
    EXPECT_EQ(attributes(21), (std::vector<s32>{0, 3, 3, 2, 2}));
    EXPECT_EQ(attributes(22), (std::vector<s32>{1, 0, 4, 3, 3}));
    EXPECT_EQ(attributes(50), (std::vector<s32>{1, 1, 5, 8, 4})) << "later combinations are dropped";

    // The generic model going away takes the source with it.
    cRillFileIdentifier model;
    model.SetFileName(kMaleHead, "Zeph3");
    static char modelData[16];
    gRillAssetManager.AssetLoad(modelData, sizeof modelData, &model);
    EXPECT_EQ(gHeadManager.m_pGenericHeadSource, heads);
    gRillAssetManager.AssetUnLoad(modelData, sizeof modelData, &model);
    EXPECT_EQ(gHeadManager.m_pGenericHeadSource, nullptr);

    gHeadManager.SetGenericHeadSource(heads);
    EXPECT_TRUE(UnloadEntityFile(mHeadsData, "GenericHeads"));
    EXPECT_EQ(gHeadManager.m_pGenericHeadSource, nullptr);
}

// With every female look set aside, random requests take only the 21 male looks, each as often as its
// race's weighting says (30, 7, 10, 5); entry 0 is never given.
TEST_F(GenericHeadsTest, MaleOnlyFreePoolDrawsByRaceWeighting) {
    TestCharacter* character = Character("Npc", 0.0f, 0.0f);
    Heads* heads = LoadHeads();
    ASSERT_NE(heads, nullptr);
    heads->ReserveHeadData(Forcing(Gender::GENDER_FEMALE), false);
    for (u32 i = 22; i < 51; ++i) {
        ASSERT_TRUE(heads->m_UniqueHeadEntries[i].IsReserved()) << i;
    }
    ASSERT_FALSE(heads->m_UniqueHeadEntries[21].IsReserved());

    constexpr int kDraws = 357 * 40;  // 357: the male looks' total weight
    std::map<s32, int> byRace;
    std::map<s32, int> byEntry;
    for (int draw = 0; draw < kDraws; ++draw) {
        GenericHeadResultSet look;
        heads->RequestHeadData(*character, look, Force{});
        const s32 worn = Worn(*heads, *character);
        ASSERT_GE(worn, 1);
        ASSERT_LE(worn, 21) << "only male looks are free and not set aside";
        ASSERT_EQ(LookOf(*heads, look), worn);
        EXPECT_EQ(look.m_headResource.m_Data[0], kMaleHead);
        ++byRace[heads->m_UniqueHeadEntries[worn].Race()];
        ++byEntry[worn];
        heads->FinishedWithHeadData(*character);
        ASSERT_EQ(Worn(*heads, *character), -1);
    }
    EXPECT_EQ(byEntry.size(), 21u);
    // Expected per race: draws x (looks of the race x weight) / 357.
    const std::map<s32, double> expected = {{0, 10800.0}, {1, 1680.0}, {2, 1200.0}, {3, 600.0}};
    for (const auto& [race, count] : expected) {
        EXPECT_NEAR(byRace[race], count, count * 0.12) << "race " << race;
    }
}

// Entry 0 (ring-fenced) is reached only by forcing a hair texture: the same attributes without one
// find no look and fall back to entry 1. Forcing a hair texture gives the first matching look at once,
// worn by someone or not, and marks nobody as wearing it.
TEST_F(GenericHeadsTest, ForcedHairTextureAndTheRingFencedEntry) {
    std::vector<TestCharacter*> crowd;
    for (int i = 0; i < 60; ++i) {
        crowd.push_back(Character(("Npc" + std::to_string(i)).c_str(), 0.0f, 0.0f));
    }
    Heads* heads = LoadHeads();
    ASSERT_NE(heads, nullptr);
    for (TestCharacter* character : crowd) {
        GenericHeadResultSet look;
        heads->RequestHeadData(*character, look, Force{});
        EXPECT_NE(Worn(*heads, *character), 0);
    }
    EXPECT_FALSE(heads->m_UniqueHeadEntries[0].IsInUse(false)) << "sixty random characters never reach entry 0";

    TestCharacter* star = Character("Star", 0.0f, 0.0f);
    GenericHeadResultSet look;
    heads->RequestHeadData(*star, look, Forcing(Gender::GENDER_FEMALE, Heads::RACE_AFRICAN, -1, 8));
    EXPECT_EQ(LookOf(*heads, look), 1) << "no look matches without the hair texture";

    heads->RequestHeadData(*star, look, Forcing(Gender::GENDER_FEMALE, Heads::RACE_AFRICAN, 5, 8));
    EXPECT_EQ(LookOf(*heads, look), 0);
    EXPECT_EQ(look.m_headResource.m_Data[0], kFemaleHead);
    EXPECT_EQ(look.m_hairResource.m_Data[0], kHair + 4);
    EXPECT_EQ(look.m_Gropers, (GroperSet{8, 4, 20})) << "African women's hand texture";

    // Male brown hair: entry 2 is the first match, worn already (by the crowd) or not, and stays as it was.
    const u16 wearer = heads->m_UniqueHeadEntries[2].m_HybridId;
    for (int twice = 0; twice < 2; ++twice) {
        heads->RequestHeadData(*star, look, Forcing(Gender::GENDER_RANDOM, Heads::RACE_RANDOM, 1));
        EXPECT_EQ(LookOf(*heads, look), 2);
        EXPECT_EQ(look.m_Gropers.m_HairIx, 0u);
        EXPECT_EQ(heads->m_UniqueHeadEntries[2].m_HybridId, wearer);
    }
    EXPECT_EQ(Worn(*heads, *star), -1);
}

// A character asking again keeps its look (texture values included); a sitting clone's look is kept in
// the clone field. Once every matching look is worn, looks are shared without changing their wearer.
TEST_F(GenericHeadsTest, KeepsLooksAndSharesWhenAllAreWorn) {
    std::vector<TestCharacter*> crowd;
    for (int i = 0; i < 5; ++i) {
        crowd.push_back(Character(("Npc" + std::to_string(i)).c_str(), 0.0f, 0.0f));
    }
    TestCharacter* seated = Character("Seated", 0.0f, 0.0f);
    seated->mpSittingClone = Character("SeatedClone", 0.0f, 0.0f);
    Heads* heads = LoadHeads();
    ASSERT_NE(heads, nullptr);

    // Male African: three looks (entries 19 to 21).
    const Force africanMen = Forcing(Gender::GENDER_MALE, Heads::RACE_AFRICAN);
    std::set<s32> worn;
    GenericHeadResultSet first;
    for (int i = 0; i < 3; ++i) {
        heads->RequestHeadData(*crowd[i], first, africanMen);
        worn.insert(Worn(*heads, *crowd[i]));
    }
    EXPECT_EQ(worn, (std::set<s32>{19, 20, 21})) << "free looks go first";
    std::map<s32, u16> wearers;
    for (s32 i : worn) {
        wearers[i] = heads->m_UniqueHeadEntries[i].m_HybridId;
    }
    GenericHeadResultSet shared;
    heads->RequestHeadData(*crowd[3], shared, africanMen);
    EXPECT_EQ(Worn(*heads, *crowd[3]), -1);
    EXPECT_TRUE(worn.count(LookOf(*heads, shared))) << "a worn look is shared";
    for (const auto& [i, wearer] : wearers) {
        EXPECT_EQ(heads->m_UniqueHeadEntries[i].m_HybridId, wearer) << "a shared look keeps its wearer";
    }

    GenericHeadResultSet again;
    heads->RequestHeadData(*crowd[0], first, Force{});
    heads->RequestHeadData(*crowd[0], again, Force{});
    EXPECT_EQ(LookOf(*heads, again), Worn(*heads, *crowd[0]));
    EXPECT_EQ(again.m_headResource, first.m_headResource);
    EXPECT_EQ(again.m_hairResource, first.m_hairResource);
    EXPECT_EQ(again.m_Gropers, first.m_Gropers);

    heads->RequestHeadData(*seated, first, Force{});
    const s32 cloneLook = Worn(*heads, *seated->mpSittingClone, true);
    ASSERT_GE(cloneLook, 1);
    EXPECT_EQ(Worn(*heads, *seated), -1) << "the character's own field stays free";
    heads->RequestHeadData(*seated, again, Force{});
    EXPECT_EQ(LookOf(*heads, again), cloneLook);
    heads->FinishedWithHeadData(*seated);
    EXPECT_EQ(Worn(*heads, *seated->mpSittingClone, true), -1);
}

// A look settled at once (forced hair texture) still takes the pool draw, and a forced hand texture
// takes none: the critical stream moves by exactly one draw.
TEST_F(GenericHeadsTest, OneDrawEvenWhenTheLookIsSettled) {
    TestCharacter* character = Character("Npc", 0.0f, 0.0f);
    Heads* heads = LoadHeads();
    ASSERT_NE(heads, nullptr);
    Force force = Forcing(Gender::GENDER_RANDOM, Heads::RACE_RANDOM, 1);
    force.m_HandTexture = static_cast<Heads::HandTextures>(4);
    RandomNumber expected;
    expected.SetSeed(kHeadsCriticalSeed);
    expected.Rand(0, 0);
    GenericHeadResultSet look;
    heads->RequestHeadData(*character, look, force);
    EXPECT_EQ(mRandom.m_CriticalRand.GetSeed(), expected.GetSeed());
    EXPECT_EQ(look.m_Gropers.m_HandIx, 21u) << "the forced hand texture's value";

    EXPECT_EQ(Heads::RandomDoubleWeighting(9, Heads::ms_GenderHandTextureWeighting[1], Heads::ms_RaceHandTextureWeighting[2], -1), 6)
        << "the only hand texture of Chinese women";
    EXPECT_EQ(Heads::RandomDoubleWeighting(9, Heads::ms_GenderHandTextureWeighting[0], Heads::ms_RaceHandTextureWeighting[3], 8), 8)
        << "a forced index in range is kept even where its weight is 0";
}

// Without hair style 7's mesh no look has that style, so none is ever given; a second generic-heads
// entity with every mesh builds its looks from the full table again.
TEST_F(GenericHeadsTest, MissingHairStyleIsNeverChosen) {
    std::vector<TestCharacter*> crowd;
    for (int i = 0; i < 40; ++i) {
        crowd.push_back(Character(("Npc" + std::to_string(i)).c_str(), 0.0f, 0.0f));
    }
    Heads* heads = LoadHeads("GenericHeads", 7);
    ASSERT_NE(heads, nullptr);
    ASSERT_EQ(heads->m_LastHeadEntryIx, 51u);
    for (u32 i = 0; i < heads->m_LastHeadEntryIx; ++i) {
        EXPECT_NE(heads->m_UniqueHeadEntries[i].HairStyle(), 7) << i;
    }
    for (TestCharacter* character : crowd) {
        GenericHeadResultSet look;
        heads->RequestHeadData(*character, look, Forcing(Gender::GENDER_FEMALE));
        EXPECT_NE(look.m_hairResource.m_Data[0], kHair + 7);
        EXPECT_EQ(look.m_headResource.m_Data[0], kFemaleHead);
    }

    Heads* full = LoadHeads("MoreHeads");
    ASSERT_NE(full, nullptr);
    bool styleSeven = false;
    for (u32 i = 0; i < full->m_LastHeadEntryIx; ++i) {
        styleSeven = styleSeven || full->m_UniqueHeadEntries[i].HairStyle() == 7;
    }
    EXPECT_TRUE(styleSeven);
}

// The low 16 bits of the console address name the wearer; an address whose low bits are all zero still
// names a wearer, so its look is not taken for free.
TEST_F(GenericHeadsTest, WearerIdsFromConsoleAddresses) {
    auto* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(0x20000, 16));
    u8* aligned = block + ((0x10000u - (Platform::ToConsoleAddress(block) & 0xFFFFu)) & 0xFFFFu);
    Hybrid* atZero = new (aligned) Hybrid();
    Hybrid* next = new (aligned + 0x40) Hybrid();
    EXPECT_EQ(Entry::MangledId(*next), 0x40u);
    EXPECT_EQ(Entry::MangledId(*atZero), 1u);
    Entry entry;
    entry.SetId(*atZero, false);
    EXPECT_TRUE(entry.IsInUse(false));
    EXPECT_TRUE(entry.IsMatchingId(*atZero, false));
    EXPECT_FALSE(entry.IsMatchingId(*next, false));
    atZero->~Hybrid();
    next->~Hybrid();
}

// [SECTION] Head manager

// One character has a generic head of its own: a Chinese man with hair texture 2 (id 7).
class GenericHeadManagerTest : public GenericHeadsTest {
protected:
    void SetUp() override {
        GenericHeadsTest::SetUp();
        mCharacters[7].m_Gender = Gender::GENDER_MALE;
        mCharacters[7].m_Race = Heads::RACE_CHINESE;
        mCharacters[7].m_HairTexture = static_cast<Heads::HairTextures>(2);
        gHeadManager.Init();
    }
    void TearDown() override {
        gHeadManager.UnloadAllHeadsAndBodies();
        gHeadManager.DeInit();
        GenericHeadsTest::TearDown();
    }
    static void Step() { gHybridManager.SimUpdate(cTime(0)); }
};

// A generic character's information plugin links a look on its first step with a source: the look's
// meshes become the head and hair plugins' shown alternate meshes and its values go to the three value
// writers; later steps ask nothing more. Without a source nothing changes; a character with streams of
// its own never gets a look.
TEST_F(GenericHeadManagerTest, GenericCharactersTakeLooksOnTheirStep) {
    HybridTest::RenderChannel channel;  // the value writers publish only with a named variable
    TestCharacter* npc = Character("Npc", 0.0f, 0.0f);
    npc->mFaceTexture.Tweak(0, "FaceTexture");
    npc->mHairTexture.Tweak(0, "HairTexture");
    npc->mHandTexture.Tweak(0, "HandTexture");
    npc->mInformation.m_CharId = static_cast<CharacterId::ECharacterId>(100);
    npc->mFaceTexture.SetValue(77);
    TestCharacter* named = Character("Named", 0.0f, 0.0f);
    named->mInformation.m_CharId = static_cast<CharacterId::ECharacterId>(5);
    Step();
    EXPECT_FALSE(npc->mInformation.m_GenericHeadLinked);
    EXPECT_EQ(npc->mFaceTexture.GetValue(), 77u) << "without a look the plugins keep their values";
    EXPECT_NE(gHeadManager.m_pHeadList, nullptr) << "the named character's head is requested";

    Heads* heads = LoadHeads();
    ASSERT_NE(heads, nullptr);
    Step();
    ASSERT_TRUE(npc->mInformation.m_GenericHeadLinked);
    const s32 worn = Worn(*heads, *npc);
    ASSERT_GE(worn, 1);
    const Entry& entry = heads->m_UniqueHeadEntries[worn];
    EXPECT_FALSE(npc->mHead.mAlternateHidden) << "the generic head is shown";
    EXPECT_EQ(npc->mHead.mFileHashAlternate, heads->m_HeadResource[entry.GenderOf()].m_Data[0]);
    EXPECT_TRUE(npc->mHair.mAlternateHidden) << "the hair follows the head, whose alternate has not loaded";
    EXPECT_EQ(npc->mHair.mFileHashAlternate, heads->m_HairResource[entry.HairStyle()].m_Data[0]);
    EXPECT_EQ(npc->mFaceTexture.GetValue(), Heads::ms_FaceGroperIx[entry.FaceTexture()]);
    EXPECT_EQ(npc->mHairTexture.GetValue(), Heads::ms_HairGroperIx[entry.HairTexture()]);
    EXPECT_EQ(npc->mHandTexture.GetValue(), npc->mInformation.m_GenericHeadGropers.m_HandIx);
    EXPECT_FALSE(named->mInformation.m_GenericHeadLinked);
    bool changed = false;
    EXPECT_FALSE(named->mHead.ShouldWeUseAlternateMesh(changed));
    EXPECT_EQ(named->mHead.mFileHashAlternate, 0u);

    const s32 seed = mRandom.m_CriticalRand.GetSeed();
    npc->mHair.UseAlternateMesh(true);
    Step();
    EXPECT_EQ(mRandom.m_CriticalRand.GetSeed(), seed) << "a linked character asks for nothing";
    EXPECT_TRUE(npc->mHair.mAlternateHidden) << "the hair follows the head";

    // Taken off through the information plugin; switched off while loading gives the look back.
    HeadManager::RemoveGenericHeadsCallback(npc);
    EXPECT_FALSE(npc->mInformation.m_GenericHeadLinked);
    EXPECT_EQ(npc->mHead.mFileHashAlternate, 0u);
    EXPECT_EQ(npc->mHair.mFileHashAlternate, 0u);
    gHeadManager.CharacterSwitchedOffWhileLoading(npc->mInformation.m_CharId, *npc);
    EXPECT_EQ(Worn(*heads, *npc), -1);
}

// Switching heads gives the old look back and puts a new one on the given plugins; without a source it
// does nothing. A source arriving sets aside the looks of every character that has a generic head.
TEST_F(GenericHeadManagerTest, SwitchHeadsAndReservedLooks) {
    TestCharacter* npc = Character("Npc", 0.0f, 0.0f);
    GroperSet gropers;
    EXPECT_FALSE(gHeadManager.SwitchHeads(npc, &npc->mHead, &npc->mHair, gropers, Force{}));
    bool shown = false;
    EXPECT_FALSE(npc->mHead.ShouldWeUseAlternateMesh(shown));

    Heads* heads = LoadHeads();
    ASSERT_NE(heads, nullptr);
    for (u32 i = 1; i < heads->m_LastHeadEntryIx; ++i) {
        const Entry& entry = heads->m_UniqueHeadEntries[i];
        const bool chineseMan = entry.GenderOf() == Gender::GENDER_MALE && entry.Race() == Heads::RACE_CHINESE &&
                                entry.HairTexture() == 2;
        EXPECT_EQ(entry.IsReserved(), chineseMan) << i;
    }

    GenericHeadResultSet look;
    heads->RequestHeadData(*npc, look, Forcing(Gender::GENDER_MALE, Heads::RACE_CAUCASIAN));
    const s32 before = Worn(*heads, *npc);
    ASSERT_GE(before, 1);
    ASSERT_TRUE(gHeadManager.SwitchHeads(npc, &npc->mTorso, &npc->mArms, gropers, Forcing(Gender::GENDER_FEMALE)));
    const s32 after = Worn(*heads, *npc);
    EXPECT_GE(after, 22) << "a female look now";
    EXPECT_FALSE(heads->m_UniqueHeadEntries[before].IsInUse(false)) << "the old look is free again";
    EXPECT_EQ(npc->mTorso.mFileHashAlternate, kFemaleHead);
    EXPECT_EQ(npc->mArms.mFileHashAlternate, heads->m_HairResource[heads->m_UniqueHeadEntries[after].HairStyle()].m_Data[0]);
    EXPECT_EQ(gropers.m_FaceIx, Heads::ms_FaceGroperIx[heads->m_UniqueHeadEntries[after].FaceTexture()]);
}

}  // namespace
