// The picture-search kinds from entity files: a picture's tint and animation states, placeholders
// moving pictures onto their slots, cards and rails, and what reaches the game through its hooks.
#include <cmath>
#include <string>
#include <vector>

#include "sound_stage.h"
#include "hybrid_fixture.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "testing/entity_file_writer.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

// What the hooks were asked, in order.
std::vector<std::string> gCalls;
// Read by the isGameRunning hook each time it is called, so a test can change the answer between
// two loads; SetUp puts it back to false.
bool gGameRunning = false;

// Every test gets recording hooks that append to gCalls in call order, so a test can compare the
// whole sequence. Loading a picture or a placeholder already leaves an entry there.
class GlimsyKindsTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        // gCalls outlives a test, and entries left from an earlier one would break the comparisons
        // of the whole list.
        gCalls.clear();
        gGameRunning = false;
        // The name is taken during the call and stored as text, because tests destroy entities
        // before they read the list and the pointer would be dead by then.
        gGlimsyGameHooks.registerPicture = [](cHybridGlimsyPicture* p) { gCalls.push_back("picture " + NameOf(p)); };
        gGlimsyGameHooks.unRegisterPicture = [](cHybridGlimsyPicture* p) { gCalls.push_back("unpicture " + NameOf(p)); };
        gGlimsyGameHooks.isGameRunning = [] { return gGameRunning; };
        gGlimsyGameHooks.registerPlaceholder = [](cHybridGlimsyPlaceholder* p) { gCalls.push_back("slot " + NameOf(p)); };
        gGlimsyGameHooks.unRegisterPlaceholder = [](cHybridGlimsyPlaceholder* p) { gCalls.push_back("unslot " + NameOf(p)); };
        gGlimsyGameHooks.playSFX = [](const char* name) { gCalls.push_back(std::string("sound ") + name); };
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        // Step advances this clock and hands it to SimUpdate; from 1000 ms, the first step of a
        // test runs at 1040 ms.
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(1000);
    }
    void TearDown() override {
        // The hooks are global, so they go back to empty ones before the base fixture tears down;
        // calls made from then on no longer reach gCalls.
        gGlimsyGameHooks = GlimsyGameHooks{};
        Morwel::Clocks::m_GameClock[0] = cTime(0);
        HybridFixture::TearDown();
    }
    void RegisterTypes() override { HybridRegisterTypeList(); }

    // The cast is unchecked, so T must be the type named when the writer was constructed. A failed
    // load comes back as null, which is why callers assert on the result before using it.
    template <typename T>
    T* Load(EntityFileWriter& writer, const char* name) {
        const std::vector<u8> bytes = writer.Name(name).Build();
        return static_cast<T*>(HybridTest::LoadLiveEntity(bytes, name));
    }
    // The file holds nothing but the name, so the other fields keep their defaults.
    cHybridGlimsyPicture* Picture(const char* name) {
        EntityFileWriter writer("HybridGlimsyPicture");
        return Load<cHybridGlimsyPicture>(writer, name);
    }
    // One step of 40 ms.
    static void Step(cHybridGlimsyPicture* picture) {
        // The clock moves before the update, so the picture sees the same time in the argument and
        // in the global clock.
        Morwel::Clocks::m_GameClock[0] += cTime::FromMilliseconds(40);
        picture->SimUpdate(Morwel::Clocks::m_GameClock[0]);
    }
};

// A picture from its file: its fields, switched off, registered with the game, idle with its
// neighbours unset; DeInit unregisters it.
TEST_F(GlimsyKindsTest, PictureStartsOffIdleAndRegistered) {
    EntityFileWriter writer("HybridGlimsyPicture");
    // Enum fields are written as raw numbers: variation 1 reads back as TileVariation_02 and size
    // 3 as X_Large. The type is left out on purpose, to see its default below.
    writer.Text("ImageName", "duck").U32("Tile", 5).U32("TileVariation", 1).U32("ID", 77).U32("Size", 3);
    auto* picture = Load<cHybridGlimsyPicture>(writer, "Duck");
    ASSERT_NE(picture, nullptr);
    EXPECT_STREQ(picture->GetImageName(), "duck");
    EXPECT_EQ(picture->mTile, 5u);
    EXPECT_EQ(picture->mTileVariation, TileVariation_02);
    EXPECT_EQ(picture->mIdentifier, 77u);
    EXPECT_EQ(picture->mSize, X_Large);
    EXPECT_EQ(picture->mType, Static) << "the seed's default";
    EXPECT_TRUE(picture->IsOff());
    EXPECT_EQ(picture->mCurrentState, &picture->mIdleState);
    EXPECT_EQ(picture->mNavData[3].pHybrid, nullptr);
    // 999 is the squared distance of a neighbour that is not set, paired with the null pointer.
    EXPECT_EQ(picture->mNavData[3].fSqrDistance, 999.0f);
    EXPECT_EQ(picture->mSelected, cHybridGlimsyPicture::eNotSet);
    EXPECT_EQ(picture->mValid, 2u);
    EXPECT_EQ(picture->mOwnerPlayer, -1);
    // Destroying the entity is what runs its DeInit, so the unregister entry must come second in
    // the list.
    gHybridManager.HybridDestroy(picture);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"picture Duck", "unpicture Duck"}));
}

// The tint: the owner's colour, else the verdict's, brighter while highlighted and not yet picked.
TEST_F(GlimsyKindsTest, ColourTable) {
    cHybridGlimsyPicture* picture = Picture("P");
    ASSERT_NE(picture, nullptr);
    struct Row {
        s32 owner;
        u32 valid;
        bool highlighted;
        cHybridGlimsyPicture::SelectedPlayer selected;
        u32 colour;
    };
    // Owners 0 to 3 win over both verdict and highlight: owner 1 keeps its colour though its row
    // is highlighted with verdict 0. Without an owner, a highlight adds 0x20 to each of the three
    // low bytes, so 0x80166822 becomes 0x80368842, and 0x80808080 becomes 0x80A0A0A0; a picture
    // already picked gets no such addition.
    const Row rows[] = {
        {0, 2, false, cHybridGlimsyPicture::eNotSet, 0x80111180u},
        {1, 0, true, cHybridGlimsyPicture::eNotSet, 0x806E5F0Au},
        {2, 1, false, cHybridGlimsyPicture::ePlayer1, 0x80016A7Du},
        {3, 2, true, cHybridGlimsyPicture::eNotSet, 0x80166822u},
        {-1, 0, false, cHybridGlimsyPicture::eNotSet, 0x80166822u},
        {-1, 0, true, cHybridGlimsyPicture::eNotSet, 0x80368842u},
        {-1, 0, true, cHybridGlimsyPicture::ePlayer2, 0x80166822u},
        {-1, 1, false, cHybridGlimsyPicture::eNotSet, 0x80111180u},
        {-1, 2, false, cHybridGlimsyPicture::eNotSet, 0x80808080u},
        {-1, 2, true, cHybridGlimsyPicture::eNotSet, 0x80A0A0A0u},
        {9, 7, false, cHybridGlimsyPicture::eNotSet, 0x80808080u},  // an owner outside the table reads no table
    };
    for (const Row& row : rows) {
        // All four inputs are written for each row, so nothing carries over from the row before.
        picture->mOwnerPlayer = row.owner;
        picture->mValid = row.valid;
        picture->mbHightlighted = row.highlighted;
        picture->mSelected = row.selected;
        EXPECT_EQ(picture->ColourWord(), row.colour) << row.owner << " " << row.valid << " " << row.highlighted;
    }
}

// Pop-in: after the delay it grows to exactly 1.25 in 0.2 s with the pop-in sound, wobbles for 0.5 s
// down to exactly 1, then blends to idle.
TEST_F(GlimsyKindsTest, PopInGrowsWobblesAndSettles) {
    cHybridGlimsyPicture* picture = Picture("P");
    ASSERT_NE(picture, nullptr);
    // Loading left "picture P" in the list; it is dropped so that the sound is the only entry
    // expected later.
    gCalls.clear();
    picture->EnterState(&picture->mPopInState);
    EXPECT_EQ(picture->mPopInState.mScale, 0.0f);
    Step(picture);  // the delay (0 without a cosmetic stream) is over
    ASSERT_EQ(picture->mPopInState.mState, 1u);
    std::vector<float> grow;
    // The scale is noted after each step, so the step that leaves phase 1 is counted too: 0.2 s /
    // 0.04 s gives five values.
    while (picture->mPopInState.mState == 1) {
        Step(picture);
        grow.push_back(picture->mPopInState.mScale);
    }
    ASSERT_EQ(grow.size(), 5u) << "0.2 s of 40 ms steps";
    // After one step 0.16 s of the 0.2 s remain, so the scale is 1.25 x 0.2 = 0.25.
    EXPECT_NEAR(grow[0], 1.25f * (1.0f - 0.16f / 0.2f), 1e-5f);
    EXPECT_EQ(grow.back(), 1.25f);
    EXPECT_EQ(gCalls, std::vector<std::string>{"sound picture_popin"});
    std::vector<float> wobble;
    // 0.5 s / 0.04 s is 12.5, so the thirteenth step runs past the end; the scale must then be
    // exactly 1 and not a leftover of the wobble.
    while (picture->mCurrentState == &picture->mPopInState) {
        Step(picture);
        wobble.push_back(picture->mPopInState.mScale);
    }
    ASSERT_EQ(wobble.size(), 13u) << "0.5 s of 40 ms steps, the last one finishing";
    // f is the share of the wobble still to come: 0.92 after one step. The swing is then 0.25 x
    // 0.92 = 0.23 times the cosine of about 0.88 radians, which gives a scale of about 1.147.
    const float f = 0.46f / 0.5f;
    EXPECT_NEAR(wobble[0], 1.0f + 0.25f * f * std::cos(3.5f * 3.14159265f * (1.0f - f)), 1e-5f);
    EXPECT_EQ(wobble.back(), 1.0f);
    EXPECT_EQ(picture->mCurrentState, &picture->mBlendState);
    EXPECT_EQ(picture->mBlendState.mNext, &picture->mIdleState);
}

// A shout-out lasts 0.5 s, and longer while its sound plays; then it blends back to idle.
TEST_F(GlimsyKindsTest, ShoutOutWaitsForItsSound) {
    SoundTest::Stage stage{{"glimsy", {{"shout", 0}}}};
    cHybridGlimsyPicture* picture = Picture("P");
    ASSERT_NE(picture, nullptr);
    // The two tweaks must match the names given to the stage above, or there is no sound to wait
    // for.
    picture->mAudio.Tweak(0, "glimsy");
    picture->mAudio.Tweak(1, "shout");
    // A click does not enter the shout-out directly: it starts a blend whose next state is the
    // shout-out.
    picture->OnClicked();
    EXPECT_EQ(picture->mBlendState.mNext, &picture->mShoutOutState);
    EXPECT_NEAR(picture->mShoutOutState.mScale, 1.16f, 1e-5f) << "its first values are ready for the blend";
    picture->mAudio.Play();
    // Twenty steps are 0.8 s, longer than the blend and the 0.5 s shout-out together, so only the
    // playing sound can still hold the state.
    for (int i = 0; i < 20; ++i) {
        Step(picture);
    }
    EXPECT_EQ(picture->mCurrentState, &picture->mShoutOutState) << "the sound still plays";
    picture->mAudio.Stop();
    // The time has long run out, so the first step after the sound stops is enough to leave.
    Step(picture);
    EXPECT_EQ(picture->mCurrentState, &picture->mBlendState);
    EXPECT_EQ(picture->mBlendState.mNext, &picture->mIdleState);
}

// A second highlight during the first one's blend starts from the blend's present values.
TEST_F(GlimsyKindsTest, SecondHighlightBlendsFromTheBlend) {
    cHybridGlimsyPicture* picture = Picture("P");
    ASSERT_NE(picture, nullptr);
    picture->SetHighlighted(true);
    // The blend starts at the idle scale, so there is no jump before the first step.
    const float from = picture->mIdleState.mScale;
    EXPECT_EQ(picture->mBlendState.mScale, from);
    Step(picture);  // starts the 0.1 s countdown
    Step(picture);
    // The first step only starts the countdown; the second uses 0.04 s of 0.1 s, hence 0.4 of the
    // way to 1.125.
    const float partway = picture->mBlendState.mScale;
    EXPECT_NEAR(partway, from + 0.4f * (1.125f - from), 1e-5f);
    // The blend is now its own predecessor, and its scale must stay at the partway value instead
    // of falling back to the idle one.
    picture->SetHighlighted(true);
    EXPECT_EQ(picture->mBlendState.mPrev, &picture->mBlendState);
    EXPECT_EQ(picture->mBlendState.mScale, partway);
    // One step starts the new countdown and three more cover 0.1 s, so five steps are enough to
    // arrive.
    for (int i = 0; i < 5; ++i) {
        Step(picture);
    }
    EXPECT_EQ(picture->mCurrentState, &picture->mHighlightedState);
}

// A placeholder whose y axis is one long rebuilds the picture's axes at twice a, b and c (x = -2b,
// y = 2a, z = -2c) at its own place; only the assigned picture can be resigned, and it pops out.
TEST_F(GlimsyKindsTest, PlaceholderPlacesAndResignsItsPicture) {
    EntityFileWriter slot("HybridGlimsyPlaceholder");
    slot.U32("Tile", 2).U32("Size", 0).Translation(4.0f, 5.0f, 6.0f);
    auto* placeholder = Load<cHybridGlimsyPlaceholder>(slot, "Slot");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->mTile, 2u);
    EXPECT_EQ(placeholder->mSize, Small);
    EXPECT_EQ(placeholder->mType, Static);
    cHybridGlimsyPicture* first = Picture("First");
    cHybridGlimsyPicture* second = Picture("Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // With these vectors x is -2 x 1 = -2, y is 2 x 1.5 = 3 and z is -2 x 0.5 = -1; the fourth row
    // is the placeholder's translation.
    cVector a(0.0f, 1.5f, 0.0f, 0.0f), b(1.0f, 0.0f, 0.0f, 0.0f), c(0.0f, 0.0f, 0.5f, 0.0f);
    placeholder->AssignPicture(first, a, b, c);
    const cMatrix& m = first->mDefaultPosition;
    EXPECT_EQ(m.GetAxisX().x, -2.0f);
    EXPECT_EQ(m.GetAxisY().y, 3.0f);
    EXPECT_EQ(m.GetAxisZ().z, -1.0f);
    EXPECT_EQ(m.GetAxisW().x, 4.0f);
    EXPECT_EQ(m.GetAxisW().z, 6.0f);
    // Assigning moves the picture at once as well as setting its default position; no step has run
    // yet.
    EXPECT_EQ(first->mPosition.GetAxisY().y, 3.0f);
    EXPECT_EQ(first->mCurrentState, &first->mIdleState) << "the state is not changed";

    // The second picture was never assigned here, so the call must change neither the slot nor
    // that picture's state.
    placeholder->ResignPicture(second);
    EXPECT_EQ(placeholder->mpPicture, first);
    EXPECT_EQ(second->mCurrentState, &second->mIdleState);
    placeholder->ResignPicture(first);
    EXPECT_EQ(placeholder->mpPicture, nullptr);
    EXPECT_EQ(first->mCurrentState, &first->mPopOutState);
    // Resigning switches the state, and the first step of the pop-out already leaves the
    // position's x axis with no length.
    Step(first);
    EXPECT_EQ(first->mPosition.GetAxisX().SquaredLength(), 0.0f) << "scaled to nothing";
}

// Placeholders register whether a game runs or not; cards keep their names; a rail keeps its curve.
TEST_F(GlimsyKindsTest, PlaceholdersCardsAndRails) {
    EntityFileWriter early("HybridGlimsyPlaceholder");
    auto* before = Load<cHybridGlimsyPlaceholder>(early, "Before");
    gGameRunning = true;
    EntityFileWriter late("HybridGlimsyPlaceholder");
    auto* during = Load<cHybridGlimsyPlaceholder>(late, "During");
    ASSERT_NE(before, nullptr);
    ASSERT_NE(during, nullptr);
    // Only the second placeholder is destroyed, so the list holds one "unslot" and none for the
    // first.
    gHybridManager.HybridDestroy(during);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"slot Before", "slot During", "unslot During"}));

    EntityFileWriter cardFile("HybridGlimsyCard");
    cardFile.U32("Tile", 7).Text("ImageName", "card_duck").U32("ID", 12);
    auto* card = Load<cHybridGlimsyCard>(cardFile, "Card");
    ASSERT_NE(card, nullptr);
    EXPECT_STREQ(card->GetImageName(), "card_duck");
    EXPECT_EQ(card->mIdentifier, 12u);
    EXPECT_EQ(card->mTile, 7u);

    EntityFileWriter railFile("HybridGlimsyPictureRail");
    // Sixteen floats make four control points with x running from 0 to 3, so the curve evaluated
    // at 1 gives the last point's x, 3.
    railFile.Vectors("Bezier", {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}).U32("Speed", 9);
    auto* rail = Load<cHybridGlimsyPictureRail>(railFile, "Rail");
    ASSERT_NE(rail, nullptr);
    EXPECT_EQ(rail->mBezier.mCount, 4u);
    EXPECT_EQ(rail->mBezier.Evaluate(1.0f).x, 3.0f);
    EXPECT_TRUE(rail->mbDontSleep);
    EXPECT_FALSE(rail->mAttributes.mbActive);
    // This is a copy, not a reference; otherwise the comparison after the update would compare the
    // position with itself.
    const cMatrix placed = rail->mPosition;
    rail->SimUpdate(cTime(0));
    EXPECT_EQ(rail->mPosition.GetAxisW().x, placed.GetAxisW().x) << "never active, never moved";
    // Tweaking in a curve without points replaces the four loaded ones, so the count falls to 0.
    BezierAttribute empty;
    rail->Tweak(1, &empty);
    EXPECT_EQ(rail->mBezier.mCount, 0u);

    EntityFileWriter bare("HybridGlimsyPictureRail");
    auto* plain = Load<cHybridGlimsyPictureRail>(bare, "Bare");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->mBezier.mCount, 0u) << "no curve placed, an empty one";
}

}  // namespace
