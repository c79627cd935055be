// The information plugin: rows of the character table become head and uniform requests; characters
// take their generic heads and uniforms through the head and clothing managers, renewed each step, and
// give the head back when the head manager takes it off.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "character_fixture.h"
#include "clothing_manager/ClothingManager.h"
#include "plugins/information/PluginInformation.h"
#include "random_number_manager/RandomNumberManager.h"
#include "testing/entity_file_writer.h"

namespace {

using namespace CharacterTest;
using Testing::EntityFileWriter;
using Heads = cHybridGenericHeads;
using CharacterId::ECharacterId;

ECharacterId Id(s32 n) { return static_cast<ECharacterId>(n); }

// 1: a girl in full uniform with a generic head; 2: a boy with a head of his own and no uniform.
const sCharacterInformation kRows[] = {
    {Id(0), Gender::GENDER_MALE, HOUSE_NONE, AGE_OLD, Heads::RACE_RANDOM, Heads::HAIRSTYLE_RANDOM, Heads::HAIR_TEXTURE_RANDOM,
     UNIFORM_BASE_MALE, UNIFORM_TORSO_SHIRT, UNIFORM_ARMS_SHIRT_SHORT, UNIFORM_TRIMMINGS_SHIRT, UNIFORM_COLLAR_TIGHT, false,
     false, false},
    {Id(1), Gender::GENDER_FEMALE, HOUSE_2, AGE_YOUNG, Heads::RACE_INDIAN, static_cast<Heads::Hairstyles>(4),
     static_cast<Heads::HairTextures>(3), UNIFORM_BASE_FEMALE, UNIFORM_TORSO_CARDIGAN_CLOSED, UNIFORM_ARMS_JUMPER_LONG,
     UNIFORM_TRIMMINGS_JUMPER_SCRUFFY, UNIFORM_COLLAR_LOOSE, true, false, false},
    {Id(2), Gender::GENDER_MALE, HOUSE_3, AGE_YOUNG, Heads::RACE_AFRICAN, static_cast<Heads::Hairstyles>(1),
     Heads::HAIR_TEXTURE_RANDOM, UNIFORM_BASE_MALE, UNIFORM_TORSO_JUMPER, UNIFORM_ARMS_SHIRT_LONG, UNIFORM_TRIMMINGS_SHIRT,
     UNIFORM_COLLAR_MEDIUM, false, true, true},
};

class InformationTest : public CharacterFixture {
protected:
    // Ids below 100 have streamed heads in the program; the girl is 100 and the boy 101 here.
    void SetUp() override {
        CharacterFixture::SetUp();
        for (u32 id = 0; id < mRows.size(); ++id) {
            mRows[id] = kRows[0];
            mRows[id].m_Id = Id(static_cast<s32>(id));
        }
        // The test source's looks: the girl leaves all but her gender to chance.
        mRows[100] = kRows[1];
        mRows[100].m_Race = Heads::RACE_RANDOM;
        mRows[100].m_Hairstyle = Heads::HAIRSTYLE_RANDOM;
        mRows[100].m_HairTexture = Heads::HAIR_TEXTURE_RANDOM;
        mRows[101] = kRows[2];
        PluginInformation::UseCharacterTable(mRows.data(), static_cast<u32>(mRows.size()));
        gHeadManager.Init();
    }
    void TearDown() override {
        gHeadManager.UnloadAllHeadsAndBodies();
        gHeadManager.DeInit();
        PluginInformation::UseCharacterTable(nullptr, 0);
        CharacterFixture::TearDown();
    }
    static void Step() { gHybridManager.SimUpdate(cTime(0)); }

    void LoadHeads() {
        EntityFileWriter writer("HybridGenericHeads");
        writer.Name("GenericHeads")
            .Words("Head_0", {0xAA000000u, 0x11u, 0, 0})
            .U32("Head_0_Details", 0xD0u)
            .Words("Head_1", {0xBB000000u, 0x11u, 0, 0})
            .U32("Head_1_Details", 0xD1u);
        for (u32 style = 0; style < Heads::HAIRSTYLE_COUNT; ++style) {
            writer.Words("Hair_" + std::to_string(style), {0xCC000000u + style, 0, 0, 0});
        }
        LoadEntityFile(writer.Build());
    }
    void LoadClothing() {
        EntityFileWriter writer("HybridGenericClothing");
        writer.Name("GenericClothing").U32("MaleBase", 0xC1000000u).U32("FemaleBase", 0xC1000013u);
        LoadEntityFile(writer.Build());
    }
    TestCharacter* Pupil(const char* name, s32 id) {
        TestCharacter* pupil = Character(name, 0.0f, 0.0f);
        pupil->mInformation.m_CharId = Id(id);
        return pupil;
    }

    RandomNumberManager mRandom;
    std::array<sCharacterInformation, 102> mRows{};
};

TEST(InformationTable, RowsBecomeHeadAndUniformRequests) {
    PluginInformation::UseCharacterTable(kRows, 3);
    for (const sCharacterInformation& row : kRows) {
        SCOPED_TRACE(row.m_Id);
        ASSERT_EQ(PluginInformation::Row(row.m_Id), &row);
        const Heads::ForceGenericHeadAttributes head = PluginInformation::HeadRequest(row);
        EXPECT_EQ(head.m_Head, 2) << "any head";
        EXPECT_EQ(head.m_HairStyle, row.m_Hairstyle);
        EXPECT_EQ(head.m_Race, row.m_Race);
        EXPECT_EQ(head.m_Gender, row.m_Gender == Gender::GENDER_FEMALE ? 1 : 0);
        EXPECT_EQ(head.m_FaceTexture, 9) << "any face";
        EXPECT_EQ(head.m_HairTexture, row.m_HairTexture);
        EXPECT_EQ(head.m_HandTexture, 9) << "any hands";
        const GenericUniformAttributes uniform = PluginInformation::UniformRequest(row);
        EXPECT_EQ(uniform.m_Base, row.m_UniformBase);
        EXPECT_EQ(uniform.m_Torso, row.m_UniformTorso);
        EXPECT_EQ(uniform.m_Arms, row.m_UniformArms);
        EXPECT_EQ(uniform.m_Trimmings, row.m_UniformTrimmings);
        EXPECT_EQ(uniform.m_Collar, row.m_UniformCollar);
        EXPECT_EQ(PluginInformation::WearsSchoolUniform(row.m_Id), row.m_SchoolUniform);
    }
    // Ids from entity files are not trusted: one outside the table has no row.
    EXPECT_EQ(PluginInformation::Row(Id(3)), nullptr);
    EXPECT_EQ(PluginInformation::Row(Id(-1)), nullptr);
    EXPECT_FALSE(PluginInformation::WearsSchoolUniform(Id(3)));
    PluginInformation::UseCharacterTable(nullptr, 0);

    // The program's table: one row per id, every part a real choice.
    const auto& table = PluginInformation::ms_CharacterInformationData;
    ASSERT_EQ(table.size(), 155u);
    for (u32 id = 0; id < table.size(); ++id) {
        const sCharacterInformation& row = table[id];
        EXPECT_EQ(PluginInformation::Row(Id(static_cast<s32>(id))), &row);
        EXPECT_EQ(row.m_Id, Id(static_cast<s32>(id)));
        EXPECT_LT(row.m_HairTexture, Heads::HAIR_TEXTURE_COUNT);
        EXPECT_LT(row.m_Hairstyle, Heads::HAIRSTYLE_COUNT);
        EXPECT_LT(row.m_UniformTorso, UNIFORM_TORSO_COUNT);
        EXPECT_LT(row.m_UniformArms, UNIFORM_ARMS_COUNT);
        EXPECT_LT(row.m_UniformTrimmings, UNIFORM_TRIMMINGS_COUNT);
        EXPECT_LT(row.m_UniformCollar, UNIFORM_COLLAR_COUNT);
        EXPECT_FALSE(row.m_NamedCharacter && row.m_HairTexture >= 0) << id << ": the named cast have heads of their own";
    }
    EXPECT_EQ(PluginInformation::Row(Id(155)), nullptr);
}

TEST_F(InformationTest, HeadsAndUniformsFromTheTable) {
    // Created before the generic sources exist, the pupils ask on their steps.
    TestCharacter* girl = Pupil("Girl", 100);
    TestCharacter* boy = Pupil("Boy", 101);
    const ResourceIdentifier own{{0x0DD, 0, 0, 0}};
    boy->mSkinned.ReplaceMeshResource(&own);
    LoadHeads();
    LoadClothing();
    Step();
    EXPECT_TRUE(girl->mInformation.m_GenericHeadLinked);
    EXPECT_EQ(girl->mHead.mFileHashAlternate, 0xBB000000u) << "a girl's head";
    EXPECT_GE(girl->mHair.mFileHashAlternate, 0xCC000003u) << "a girl's hair style";
    EXPECT_LE(girl->mHair.mFileHashAlternate, 0xCC000008u);
    EXPECT_TRUE(girl->mInformation.m_GenericUniformLinked);
    EXPECT_EQ(girl->mSkinned.mLoadedResource, (ResourceIdentifier{{0xC1000013u, 0, 0, 0}})) << "the female uniform";
    EXPECT_FALSE(boy->mInformation.m_GenericUniformLinked);
    EXPECT_EQ(boy->mSkinned.mLoadedResource, own) << "no uniform row: the clothing manager is not asked";

    // Renewed each step, the uniform stays the one given.
    const ResourceIdentifier worn = girl->mSkinned.mLoadedResource;
    const s32 seed = mRandom.m_CriticalRand.GetSeed();
    Step();
    Step();
    EXPECT_TRUE(girl->mInformation.m_GenericUniformLinked);
    EXPECT_EQ(girl->mSkinned.mLoadedResource, worn);
    EXPECT_EQ(mRandom.m_CriticalRand.GetSeed(), seed) << "no new draws for a linked character";

    // The head manager takes the head off through the plugin.
    HeadManager::RemoveGenericHeadsCallback(girl);
    EXPECT_FALSE(girl->mInformation.m_GenericHeadLinked);
    EXPECT_EQ(girl->mHead.mFileHashAlternate, 0u);
}

TEST_F(InformationTest, DisabledHeadLoadingAsksForNoHead) {
    TestCharacter* girl = Pupil("Girl", 100);
    girl->mInformation.m_DisableHeadLoading = true;
    TestCharacter* stranger = Pupil("Stranger", 140);
    LoadHeads();
    for (s32 n = 0; n < 3; ++n) {
        Step();
        EXPECT_FALSE(girl->mInformation.m_GenericHeadLinked);
        EXPECT_EQ(girl->mHead.mFileHashAlternate, 0u);
    }
    // An id outside the table asks for nothing either.
    EXPECT_FALSE(stranger->mInformation.m_GenericHeadLinked);
    EXPECT_EQ(stranger->mHead.mFileHashAlternate, 0u);
}

}  // namespace
