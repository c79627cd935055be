// Generic clothing: the part hashes from an entity file, the weighted draws of a uniform by time of day
// on the critical random stream, and the clothing manager putting uniforms on characters.
#include <set>

#include "character_fixture.h"
#include "clothing_manager/ClothingManager.h"
#include "random_number_manager/RandomNumberManager.h"
#include "testing/entity_file_writer.h"

namespace {

using namespace CharacterTest;
using Testing::EntityFileWriter;
using Clothing = cHybridGenericClothing;

constexpr s32 kCriticalSeed = 0x2468ACE;

// The fields in seed order; the file gives field n the hash 0xC1000000 + n.
const char* const kFields[] = {
    "MaleBase", "MaleShirt", "MaleCardiganOpen", "MaleCardiganClosed", "MaleTankTop", "MaleJumper",
    "MaleShirtShortSleeves", "MaleShirtLongSleeves", "MaleJumperShortSleeves", "MaleJumperLongSleeves",
    "MaleShirtTrimTight", "MaleShirtTrimMedium", "MaleShirtTrimLoose", "MaleJumperTidyTrimTight",
    "MaleJumperTidyTrimMedium", "MaleJumperTidyTrimLoose", "MaleJumperScruffyTrimTight",
    "MaleJumperScruffyTrimMedium", "MaleJumperScruffyTrimLoose",
    "FemaleBase", "FemaleShirt", "FemaleCardiganOpen", "FemaleCardiganClosed", "FemaleTankTop", "FemaleJumper",
    "FemaleShirtShortSleeves", "FemaleShirtLongSleeves", "FemaleJumperShortSleeves", "FemaleJumperLongSleeves",
    "FemaleShirtTrimTight", "FemaleShirtTrimMedium", "FemaleShirtTrimLoose", "FemaleJumperTidyTrimTight",
    "FemaleJumperTidyTrimMedium", "FemaleJumperTidyTrimLoose", "FemaleJumperScruffyTrimTight",
    "FemaleJumperScruffyTrimMedium", "FemaleJumperScruffyTrimLoose",
};
constexpr u32 Field(u32 n) { return 0xC1000000u + n; }

// A seed whose first critical draw over [0, total) gives value.
s32 SeedDrawing(s32 total, s32 value) {
    for (s32 seed = 1; seed < 1000000; ++seed) {
        RandomNumber random;
        random.SetSeed(seed);
        if (random.Rand(0, total) == value) {
            return seed;
        }
    }
    ADD_FAILURE() << "no seed draws " << value << " of " << total;
    return 0;
}

class GenericClothingTest : public CharacterFixture {
protected:
    void SetUp() override {
        CharacterFixture::SetUp();
        mRandom.SetCriticalSeed(kCriticalSeed);
    }

    Clothing* LoadClothing() {
        EntityFileWriter writer("HybridGenericClothing");
        writer.Name("GenericClothing");
        for (u32 n = 0; n < std::size(kFields); ++n) {
            writer.U32(kFields[n], Field(n));
        }
        mData = LoadEntityFile(writer.Build());
        return static_cast<Clothing*>(gHybridManager.GetpHybridFromEntityName("GenericClothing", 0));
    }

    RandomNumberManager mRandom;
    char* mData = nullptr;
};

// Every hash lands in its place; the entity is the clothing source until its file unloads.
TEST_F(GenericClothingTest, LoadsFromAnEntityFileAndBecomesTheSource) {
    static_assert(std::size(kFields) == 38);
    Clothing* clothing = LoadClothing();
    ASSERT_NE(clothing, nullptr);
    EXPECT_EQ(clothing->mTypeID, Clothing::mBaseID);
    EXPECT_EQ(gClothingManager.m_pGenericClothingSource, clothing);
    EXPECT_EQ(clothing->m_BaseHash[UNIFORM_BASE_MALE], Field(0));
    EXPECT_EQ(clothing->m_BaseHash[UNIFORM_BASE_FEMALE], Field(19));
    EXPECT_EQ(clothing->m_TorsoHash[UNIFORM_BASE_MALE][UNIFORM_TORSO_JUMPER], Field(5));
    EXPECT_EQ(clothing->m_TorsoHash[UNIFORM_BASE_FEMALE][UNIFORM_TORSO_SHIRT], Field(20));
    EXPECT_EQ(clothing->m_ArmsHash[UNIFORM_BASE_MALE][UNIFORM_ARMS_JUMPER_LONG], Field(9));
    EXPECT_EQ(clothing->m_TrimHash[UNIFORM_BASE_MALE][UNIFORM_TRIMMINGS_SHIRT][UNIFORM_COLLAR_TIGHT], Field(10));
    EXPECT_EQ(clothing->m_TrimHash[UNIFORM_BASE_FEMALE][UNIFORM_TRIMMINGS_JUMPER_SCRUFFY][UNIFORM_COLLAR_LOOSE], Field(37));

    EXPECT_TRUE(UnloadEntityFile(mData, "GenericClothing"));
    EXPECT_EQ(gClothingManager.m_pGenericClothingSource, nullptr);
}

// With base and torso forced (no draws), the sleeves are the first draw: at each time of day the draw
// just below the short sleeves' weight gives short sleeves and the draw at it long ones. Times out of
// range read the noon row.
TEST_F(GenericClothingTest, SleevesByTimeOfDayAtTheDrawBoundaries) {
    Clothing* clothing = LoadClothing();
    ASSERT_NE(clothing, nullptr);
    GenericUniformAttributes shirt;
    shirt.m_Base = UNIFORM_BASE_MALE;
    shirt.m_Torso = UNIFORM_TORSO_SHIRT;
    struct Case {
        s32 time;
        s32 shortWeight;
    } cases[] = {
        {TimeOfDay::NIGHT_0000, 5}, {TimeOfDay::MORNING_0900, 5}, {TimeOfDay::NOON_1200, 15},
        {TimeOfDay::SUNSET_1800, 55}, {7, 15}, {-1, 15},
    };
    for (const Case& c : cases) {
        for (s32 drawn : {c.shortWeight - 1, c.shortWeight}) {
            mRandom.SetCriticalSeed(SeedDrawing(100, drawn));
            GenericUniformResultSet uniform;
            clothing->RequestUniformData(uniform, static_cast<TimeOfDay::ETimeOfDay>(c.time), Gender::GENDER_MALE, shirt);
            const u32 expected = drawn < c.shortWeight ? Field(6) : Field(7);
            EXPECT_EQ(uniform.m_armsHash, expected) << "time " << c.time << ", draw " << drawn;
            EXPECT_EQ(uniform.m_torsoHash, Field(1));
        }
    }
}

// A forced part whose weight is 0 in its row is drawn instead (and the draw moves the stream); one with
// weight is taken without a draw. A shirt or an open cardigan always gets shirt trimmings.
TEST_F(GenericClothingTest, ForcedPartsAndShirtTrimmings) {
    const u8 torsoRow[] = {35, 10, 10, 15, 30};
    const u8 zeroAt3[] = {5, 95, 0, 0};
    const s32 seed = mRandom.m_CriticalRand.GetSeed();
    EXPECT_EQ(Clothing::RandomWeighting(5, torsoRow, UNIFORM_TORSO_TANKTOP), UNIFORM_TORSO_TANKTOP);
    EXPECT_EQ(mRandom.m_CriticalRand.GetSeed(), seed) << "a forced part takes no draw";
    EXPECT_LT(Clothing::RandomWeighting(4, zeroAt3, UNIFORM_ARMS_JUMPER_LONG), UNIFORM_ARMS_JUMPER_SHORT);
    EXPECT_NE(mRandom.m_CriticalRand.GetSeed(), seed);

    Clothing* clothing = LoadClothing();
    ASSERT_NE(clothing, nullptr);
    GenericUniformAttributes wrong;
    wrong.m_Base = UNIFORM_BASE_FEMALE;  // weight 0 for a man
    wrong.m_Torso = UNIFORM_TORSO_SHIRT;
    wrong.m_Arms = UNIFORM_ARMS_JUMPER_LONG;  // weight 0 with a shirt
    wrong.m_Trimmings = UNIFORM_TRIMMINGS_JUMPER_SCRUFFY;  // weight 0 with a shirt
    GenericUniformResultSet uniform;
    clothing->RequestUniformData(uniform, TimeOfDay::NIGHT_0000, Gender::GENDER_MALE, wrong);
    EXPECT_EQ(uniform.m_baseHash, Field(0));
    EXPECT_TRUE(uniform.m_armsHash == Field(6) || uniform.m_armsHash == Field(7)) << std::hex << uniform.m_armsHash;
    EXPECT_GE(uniform.m_trimHash, Field(10));
    EXPECT_LE(uniform.m_trimHash, Field(12));

    std::set<u32> trimmings;
    for (s32 time = 0; time < Clothing::kTimes; ++time) {
        for (UniformTorso torso : {UNIFORM_TORSO_SHIRT, UNIFORM_TORSO_CARDIGAN_OPEN}) {
            for (int draw = 0; draw < 50; ++draw) {
                GenericUniformAttributes force;
                force.m_Torso = torso;
                clothing->RequestUniformData(uniform, static_cast<TimeOfDay::ETimeOfDay>(time), Gender::GENDER_FEMALE, force);
                trimmings.insert(uniform.m_trimHash);
            }
        }
    }
    EXPECT_EQ(trimmings, (std::set<u32>{Field(29), Field(30), Field(31)})) << "shirt trimmings with every collar";
}

// The manager puts a uniform on a character's render plugins only with a source, a character and no
// wish to keep the current one; an unknown gender dresses as a man.
TEST_F(GenericClothingTest, UpdateUniformDressesTheCharacter) {
    TestCharacter* npc = Character("Npc", 0.0f, 0.0f);
    const ResourceIdentifier own{{0x0DD, 0, 0, 0}};
    npc->mSkinned.ReplaceMeshResource(&own);
    EXPECT_FALSE(gClothingManager.UpdateUniform(npc, false, TimeOfDay::NOON_1200, Gender::GENDER_MALE, {}));
    EXPECT_FALSE(gClothingManager.SwitchUniform(npc, GenericUniformResultSet{1, 2, 3, 4}));
    EXPECT_EQ(npc->mSkinned.mLoadedResource, own) << "no source, no change";

    ASSERT_NE(LoadClothing(), nullptr);
    EXPECT_FALSE(gClothingManager.UpdateUniform(npc, true, TimeOfDay::NOON_1200, Gender::GENDER_MALE, {}));
    EXPECT_FALSE(gClothingManager.UpdateUniform(nullptr, false, TimeOfDay::NOON_1200, Gender::GENDER_MALE, {}));
    EXPECT_EQ(npc->mSkinned.mLoadedResource, own);

    ASSERT_TRUE(gClothingManager.UpdateUniform(npc, false, TimeOfDay::NOON_1200, static_cast<Gender::EGender>(7), {}));
    EXPECT_EQ(npc->mSkinned.mLoadedResource, (ResourceIdentifier{{Field(0), 0, 0, 0}}));
    EXPECT_EQ(npc->mSkinned.mShadowType, 2u);
    EXPECT_GE(npc->mTorso.mFileHashMain, Field(1));
    EXPECT_LE(npc->mTorso.mFileHashMain, Field(5));
    EXPECT_GE(npc->mArms.mFileHashMain, Field(6));
    EXPECT_LE(npc->mArms.mFileHashMain, Field(9));
    EXPECT_GE(npc->mTrimmings.mFileHashMain, Field(10));
    EXPECT_LE(npc->mTrimmings.mFileHashMain, Field(18));
    EXPECT_TRUE(npc->mHead.mFileHashMain == 0 && npc->mHair.mFileHashMain == 0) << "head and hair are not clothing";
}

}  // namespace
