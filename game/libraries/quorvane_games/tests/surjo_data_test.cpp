// The tweezers game's part table, its sound list and the crowd reactions it asks of the game show.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "DPR/GameShowManager.h"
#include "Games/GameShow/GameShowGame.h"
#include "Games/Surjo/SurjoCommon.h"
#include "Games/Surjo/SurjoGigglebits.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// Position i in the two lists names the same part, at classic row i and remix row i + 12, so i = 4
// pairs rows 4 and 16. Moving a row of the table, or an entry of either list, breaks that pairing
// and shows up here.
TEST(SurjoGigglebits, RemixRowsDifferFromTheirClassicTwinOnlyInTheirDataEntity) {
    // In table order, because each text key is built from the word at its row: row 11 must give
    // "$SurjoGigglebitsDogTired" for success and the same with "Title" added for the name.
    const char* texts[kGigglebitsPerBoard] = {"Butterflies",    "RingingEar",   "BrokenHeart",   "FrogInThroat",
                                              "FunnyBone",      "TennisElbow",  "JoystickWrist", "TextingThumb",
                                              "WaterOnTheKnee", "CheesyFeet",   "WoodenLeg",     "DogTired"};
    for (u32 i = 0; i < kGigglebitsPerBoard; ++i) {
        const GigglebitsDef& classic = gGigglebitsData[GigglebitsListClassic[i]];
        const GigglebitsDef& remix = gGigglebitsData[GigglebitsListRemix[i]];
        EXPECT_EQ(GigglebitsListClassic[i], i);
        EXPECT_EQ(GigglebitsListRemix[i], i + 12);
        // Pointers to members let one loop compare five string fields. The text is compared, not
        // the addresses, so the twins need not share their literals.
        for (auto field : {&GigglebitsDef::selectionGeometry, &GigglebitsDef::partGeometry, &GigglebitsDef::outlineGeometry,
                           &GigglebitsDef::cardImage, &GigglebitsDef::selectionSFX}) {
            EXPECT_STREQ(classic.*field, remix.*field) << i;
        }
        EXPECT_EQ(std::string(remix.dataFile), std::string(classic.dataFile) + "_Remix");
        EXPECT_EQ(std::string(classic.success.value), std::string("$SurjoGigglebits") + texts[i]);
        EXPECT_EQ(std::string(classic.name.value), std::string("$SurjoGigglebits") + texts[i] + "Title");
        EXPECT_STREQ(remix.name.value, classic.name.value);
    }
    // Written out because this card's name does not follow from the part's own name.
    EXPECT_STREQ(gGigglebitsData[GIGGLEBITS_TEXTING_THUMB].cardImage, "WT_Sj_PhoneFinger_CM");
    EXPECT_STREQ(gGigglebitsData[GIGGLEBITS_DOG_TIRED_REMIX].dataFile, "Part_DogTired_Remix");
    EXPECT_STREQ(gGigglebitsData[GIGGLEBITS_WATER_ON_THE_KNEE].selectionGeometry, "WaterOnTheKnee_Selection");
}

TEST(SurjoGigglebits, TheSoundListHoldsSeventySixSurjoSoundsAndEveryPartSoundThenEnds) {
    std::set<std::string> names;
    for (u32 i = 0; i < kSurjoSampleCount; ++i) {
        // Stops the test before a null name reaches std::string, which may not be built from a
        // null pointer.
        ASSERT_NE(gSurjoSamples[i].mSampleName, nullptr) << i;
        EXPECT_STREQ(gSurjoSamples[i].mVorskName, "surjo");
        names.insert(gSurjoSamples[i].mSampleName);
    }
    EXPECT_EQ(names.size(), 76u) << "no sound twice";
    // The row after the 76 named ones has both names null, which marks the end of the list.
    EXPECT_EQ(gSurjoSamples[76].mVorskName, nullptr);
    EXPECT_EQ(gSurjoSamples[76].mSampleName, nullptr);
    EXPECT_STREQ(gSurjoSamples[0].mSampleName, "part_selection");
    EXPECT_STREQ(gSurjoSamples[75].mSampleName, "surjo_fail");
    for (u32 type = 0; type < kGigglebitsPerBoard; ++type) {
        // The part sounds form one block in type order, from index 13 for type 0 to 24 for type
        // 11. A sound inserted before or within the block shifts it away from its parts.
        EXPECT_STREQ(gSurjoSamples[13 + type].mSampleName, gGigglebitsData[type].selectionSFX) << type;
    }
    for (const char* level : {"Thermometer_level1", "Thermometer_level10", "Timer_tick", "Card_up", "buzz", "board_flip"}) {
        EXPECT_EQ(names.count(level), 1u) << level;
    }
    EXPECT_STREQ(gSurjoAmbience.mVorskName, "surjo_ambience");
    EXPECT_STREQ(gSurjoAmbience.mSampleName, "surjo_ambience");
}

class SurjoCrowdTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixed seed makes the draws taken from this manager repeat from run to run.
        random.Initialise();
        random.SetCriticalSeed(77);
    }
    void TearDown() override {
        // The stage is a member of the fixture and dies with it, so the global manager must not
        // keep its address for the next test.
        stage.mInitialisationState = GameShowGame::eIS_Invalid;
        gGameShowManager.m_pGameShowGame = nullptr;
    }
    // The reaction the stage's crowd last played, or eCR_None; then the crowd is made ready again.
    GameShowCommon::eCrowdReaction Heard() {
        // The state is taken and then cleared, so a second call without a new reaction gives
        // eCR_None.
        const s32 state = stage.mCrowd.mState;
        stage.mCrowd.mState = GameShowCrowd::eS_Invalid;
        if (state < GameShowCrowd::eS_PlayingCheer || state > GameShowCrowd::eS_PlayingCheer + 6) {
            return GameShowCommon::eCR_None;
        }
        // The seven playing states are turned into reactions by their distance from the first one:
        // two states after eS_PlayingCheer becomes two reactions after eCR_Cheer. This holds only
        // while both enums keep the same order.
        return static_cast<GameShowCommon::eCrowdReaction>(GameShowCommon::eCR_Cheer + (state - GameShowCrowd::eS_PlayingCheer));
    }
    RandomNumberManager random;
    GameShowGame stage;
};

TEST_F(SurjoCrowdTest, OutsideAShowRoundTheCrowdIsSilent) {
    for (u32 r = CROWD_BIG_FAIL; r <= CROWD_MINOR_SUCCESS; ++r) {
        SurjoCommon::PlayCrowdReaction(static_cast<SjCrowdReaction>(r));
    }
    // The loop above ran with no stage at all; from here one exists but is not ready, the second
    // case that must stay silent.
    gGameShowManager.m_pGameShowGame = &stage;  // a stage that is not initialised
    SurjoCommon::PlayCrowdReaction(CROWD_BIG_SUCCESS);
    SurjoCommon::PlayCrowdReactionMinorResult(true, 1.0f);
    EXPECT_EQ(Heard(), GameShowCommon::eCR_None);
}

TEST_F(SurjoCrowdTest, InAShowRoundEachReactionDrawsBetweenItsTwoCandidates) {
    gGameShowManager.m_pGameShowGame = &stage;
    stage.mInitialisationState = GameShowGame::eIS_Initialised;
    using namespace GameShowCommon;
    // Indexed by the value of the reaction, so the rows follow the enum from CROWD_BIG_FAIL at 0
    // to CROWD_MINOR_SUCCESS at 3.
    const std::set<eCrowdReaction> expected[4] = {
        {eCR_Gasp, eCR_BigOooo}, {eCR_Whoo, eCR_Cheer}, {eCR_Ahh, eCR_SmallOooo}, {eCR_Whoo, eCR_WahHay}};
    for (u32 r = CROWD_BIG_FAIL; r <= CROWD_MINOR_SUCCESS; ++r) {
        std::set<eCrowdReaction> heard;
        // Were the two candidates equally likely, 40 draws would miss one of them about once in
        // 2^39 runs. Comparing whole sets also catches a third reaction.
        for (int i = 0; i < 40; ++i) {
            SurjoCommon::PlayCrowdReaction(static_cast<SjCrowdReaction>(r));
            heard.insert(Heard());
        }
        EXPECT_EQ(heard, expected[r]) << "reaction " << r;
    }
    // A minor result plays with its chance: never at 0, always at 1.
    for (int i = 0; i < 20; ++i) {
        SurjoCommon::PlayCrowdReactionMinorResult(true, 0.0f);
        EXPECT_EQ(Heard(), eCR_None);
        // False asks for the failing side, so the reaction must come from row 2 of the table
        // above.
        SurjoCommon::PlayCrowdReactionMinorResult(false, 1.0f);
        const eCrowdReaction heard = Heard();
        EXPECT_TRUE(heard == eCR_Ahh || heard == eCR_SmallOooo) << heard;
    }
}

// The setters return nothing, so for them the test passes by getting through the calls; the two
// queries must answer false.
TEST(SurjoCommon, EveryHelperIgnoresANullEntity) {
    SurjoCommon::SetModelVisible(nullptr, true);
    SurjoCommon::SetModelPosition(nullptr, cMatrix());
    SurjoCommon::SetEffectOn(nullptr, true);
    SurjoCommon::SetEffectPosition(nullptr, cMatrix());
    SurjoCommon::SetModelFadeState(nullptr, true, true);
    SurjoCommon::SetGroperValue(nullptr, 1);
    EXPECT_FALSE(SurjoCommon::EffectIsOn(nullptr));
    EXPECT_FALSE(SurjoCommon::ModelIsFading(nullptr));
}

}  // namespace
