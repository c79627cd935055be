// The picture-search board: tiles holding pictures and placeholders (slot order, the shout-out draw,
// shuffling pictures onto placeholders of their size) and the seats (cards won, the selection effect's
// place).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Games/Glimsy/GlimsyPlayer.h"
#include "Games/Glimsy/GlimsyTile.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// Tries seeds upward from 1 until the first draw from the range is the wanted number, so a test
// can steer a random choice. The seed is good only for code whose first draw after seeding uses
// the same bounds. If none is found, the test is marked as failed and 1 is returned so that it can
// still run on.
s32 BoardSeedFor(s32 lo, s32 hi, s32 want) {
    for (s32 seed = 1; seed < 100000; ++seed) {
        RandomNumber probe;
        probe.SetSeed(seed);
        if (probe.Rand(lo, hi) == want) return seed;
    }
    ADD_FAILURE() << "no seed";
    return 1;
}

// Holds one tile with the pictures and placeholders put on it. The tile works with plain pointers,
// so the fixture owns the objects through unique_ptr: the vectors may grow and move their elements
// while the addresses handed out stay valid.
class GlimsyBoard : public ::testing::Test {
protected:
    void SetUp() override { mTile.Init(2); }
    cHybridGlimsyPicture* Picture(EGlimsyPictureType type = Flying, EGlimsyPictureSizes size = Small) {
        mPictures.push_back(std::make_unique<cHybridGlimsyPicture>());
        cHybridGlimsyPicture* picture = mPictures.back().get();
        picture->mType = type;
        picture->mSize = size;
        // Gives the picture a current state, as the tests compare it by address with the picture's
        // own state members.
        picture->mCurrentState = &picture->mIdleState;
        return picture;
    }
    cHybridGlimsyPlaceholder* Placeholder(EGlimsyPictureSizes size) {
        mPlaceholders.push_back(std::make_unique<cHybridGlimsyPlaceholder>());
        mPlaceholders.back()->mSize = size;
        return mPlaceholders.back().get();
    }
    // A shout-out is entered through the blend state, which carries the state to go to next. Both
    // are checked, since a blend on its own could lead somewhere else.
    static bool ShoutingOut(const cHybridGlimsyPicture* p) {
        return p->mCurrentState == &p->mBlendState && p->mBlendState.mNext == &p->mShoutOutState;
    }

    // The tile is never handed this manager, yet seeding it steers the tile's draw, so it has to
    // exist while the tile is used.
    RandomNumberManager mRandom;
    GlimsyTile mTile;
    std::vector<std::unique_ptr<cHybridGlimsyPicture>> mPictures;
    std::vector<std::unique_ptr<cHybridGlimsyPlaceholder>> mPlaceholders;
};

TEST_F(GlimsyBoard, PicturesAreCountedInSlotOrderSkippingFreeSlots) {
    std::vector<cHybridGlimsyPicture*> held;
    for (int i = 0; i < 6; ++i) held.push_back(Picture());
    for (cHybridGlimsyPicture* p : held) mTile.RegisterPicture(p);
    EXPECT_TRUE(held[0]->IsOff()) << "a registered picture waits switched off";
    // Freeing slots 1 to 4 leaves a gap between the two pictures that remain. GetPicture counts
    // pictures, not slots, so its index 1 has to skip the gap and reach slot 5.
    for (int i : {1, 2, 3, 4}) mTile.UnRegisterPicture(held[i]);
    // This picture was never registered, and removing it must not lower the count.
    mTile.UnRegisterPicture(Picture());
    ASSERT_EQ(mTile.mPictureCount, 2u);
    EXPECT_EQ(mTile.GetPicture(0), held[0]);
    EXPECT_EQ(mTile.GetPicture(1), held[5]) << "slots 0 and 5: the second picture is slot 5's";
    EXPECT_EQ(mTile.GetPicture(2), nullptr);

    GlimsyTile full;
    full.Init(0);
    // The loop offers 71 pictures, and the last one is turned away without disturbing the 70
    // already held.
    for (u32 i = 0; i < 71; ++i) full.RegisterPicture(Picture());
    EXPECT_EQ(full.mPictureCount, 70u) << "a tile holds 70 pictures";
    full.RegisterPicture(full.mPictures[0]);
    EXPECT_EQ(full.mPictureCount, 70u);
}

TEST_F(GlimsyBoard, AShoutOutCountsDownOverPicturesNobodyHasTaken) {
    cHybridGlimsyPicture* taken = Picture();
    taken->mSelected = cHybridGlimsyPicture::ePlayer2;
    cHybridGlimsyPicture* lit = Picture();
    lit->mbHightlighted = true;
    cHybridGlimsyPicture* first = Picture();
    cHybridGlimsyPicture* second = Picture();
    // The two pictures that cannot be chosen take the first slots, so a draw that counted slots
    // instead of eligible pictures would land on them.
    for (cHybridGlimsyPicture* p : {taken, lit, first, second}) mTile.RegisterPicture(p);
    // r of Rand(0, 4): 0 and 1 both choose the first eligible picture, 2 the second, 3 none.
    const struct {
        s32 r;
        cHybridGlimsyPicture* chosen;
    } cases[] = {{0, first}, {1, first}, {2, second}, {3, nullptr}};
    for (const auto& row : cases) {
        // A shout-out from the previous row changed the states, so all four pictures go back to
        // idle before the next draw.
        for (cHybridGlimsyPicture* p : {taken, lit, first, second}) p->mCurrentState = &p->mIdleState;
        // The seed is set right before the call, because any other draw in between would use up
        // the number the row depends on.
        mRandom.SetCriticalSeed(BoardSeedFor(0, 4, row.r));
        mTile.ShoutOutRandomPicture();
        for (cHybridGlimsyPicture* p : {taken, lit, first, second}) {
            EXPECT_EQ(ShoutingOut(p), p == row.chosen) << "r " << row.r;
        }
    }
    // A picture still popping in is chosen but keeps popping in.
    first->mCurrentState = &first->mPopInState;
    // A draw of 0 picks the first eligible picture, which is the one popping in. The choice is not
    // passed on to the second picture, so this call starts no shout-out at all.
    mRandom.SetCriticalSeed(BoardSeedFor(0, 4, 0));
    mTile.ShoutOutRandomPicture();
    EXPECT_EQ(first->mCurrentState, &first->mPopInState);
    EXPECT_FALSE(ShoutingOut(second));
    // All taken or highlighted: nothing.
    first->mbHightlighted = second->mbHightlighted = true;
    // Put back to idle so that a shout-out found below could come only from the last call.
    second->mCurrentState = &second->mIdleState;
    mRandom.SetCriticalSeed(BoardSeedFor(0, 4, 0));
    mTile.ShoutOutRandomPicture();
    EXPECT_FALSE(ShoutingOut(second));
}

TEST_F(GlimsyBoard, PicturesGoToFreePlaceholdersOfTheirSizeAndStaticOnesStay) {
    cHybridGlimsyPicture* standing = Picture(Static, Small);
    // Three movable small pictures compete for two small placeholders, so one has to go without.
    // The static picture is small too, which makes it a tempting wrong choice.
    std::vector<cHybridGlimsyPicture*> smalls = {Picture(Flying, Small), Picture(Windowed, Small), Picture(Flying, Small)};
    cHybridGlimsyPicture* large = Picture(Flying, Large);
    cHybridGlimsyPicture* huge = Picture(Flying, X_Large);
    mTile.RegisterPicture(standing);
    for (cHybridGlimsyPicture* p : smalls) mTile.RegisterPicture(p);
    mTile.RegisterPicture(large);
    mTile.RegisterPicture(huge);
    std::vector<cHybridGlimsyPlaceholder*> small = {Placeholder(Small), Placeholder(Small)};
    cHybridGlimsyPlaceholder* bigSlot = Placeholder(Large);
    cHybridGlimsyPlaceholder* medium = Placeholder(Medium);
    // The sizes are registered in mixed order, so matching by position in the list would fail.
    for (cHybridGlimsyPlaceholder* s : {small[0], bigSlot, small[1], medium}) mTile.RegisterPlaceholder(s);
    // A placeholder already holding a picture gives it up first.
    medium->mpPicture = huge;

    cMatrix camera;
    camera.BuildIdentity();
    camera.ya = cVector(0.0f, 2.0f, 0.0f, 0.0f);
    camera.wa = cVector(1.0f, 2.0f, 3.0f, 1.0f);
    mTile.PopulatePlaceholders(camera);

    EXPECT_EQ(bigSlot->mpPicture, large);
    EXPECT_EQ(medium->mpPicture, nullptr) << "no medium picture";
    for (cHybridGlimsyPlaceholder* s : small) {
        ASSERT_NE(s->mpPicture, nullptr);
        EXPECT_EQ(s->mpPicture->mSize, Small);
        EXPECT_NE(s->mpPicture, standing) << "static pictures keep their own place";
    }
    // Which small pictures are placed depends on the shuffle, so the checks ask for the right size
    // and two different pictures, not for certain ones.
    EXPECT_NE(small[0]->mpPicture, small[1]->mpPicture);
    EXPECT_EQ(mTile.mPictureCount, 6u) << "the shuffle keeps every picture";
    // Placed upright (the unit up axis) at the slot.
    EXPECT_FLOAT_EQ(large->mPosition.GetAxisY().Length(), 1.0f * (1.0f + bigSlot->mPosition.GetAxisY().Length()));
}

TEST(GlimsySeat, CountsEveryCardAndKeepsTheFirstNineTypes) {
    GlimsyPlayer player;
    // Ten cards go in, with types running 0 to 5 and then 0 to 3. The tenth is counted but its
    // type is not among the nine checked, so mCardCount can exceed the number of types kept and
    // must not be used unchecked as a bound for mCardsCollected.
    for (int i = 0; i < 10; ++i) player.CollectCard(static_cast<GlimsyCard::CardType>(i % 6));
    EXPECT_EQ(player.mCardCount, 10u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(player.mCardsCollected[i], static_cast<GlimsyCard::CardType>(i % 6));
    // Init also clears a seat that has been used: the count returns to zero, and the first entry
    // becomes the invalid card instead of keeping its old type.
    player.Init(e_LOCAL_PLAYER, 1, nullptr);
    EXPECT_EQ(player.mCardCount, 0u);
    EXPECT_EQ(player.mCardsCollected[0], GlimsyCard::eInvalidCard);
    EXPECT_EQ(player.mLives, 1);
    EXPECT_FALSE(player.mbActive);
}

// The effect sits 0.27 outside its picture, pushed horizontally away from the vertical axis.
TEST(GlimsySeat, TheSelectionEffectSitsJustOutsideThePicture) {
    // The first picture lies 5 from the axis (3 and 4 across), so the outward direction is 0.6 and
    // 0.8 and the effect lands at 3.162 and 4.216, with the height of 2 unchanged. The last
    // picture is on the axis itself, where there is no outward direction, and the effect stays at
    // the picture's place.
    const struct {
        cVector at;
        cVector effect;
    } cases[] = {
        {cVector(3.0f, 2.0f, 4.0f), cVector(3.0f + 0.27f * 0.6f, 2.0f, 4.0f + 0.27f * 0.8f)},
        {cVector(0.0f, 5.0f, -2.0f), cVector(0.0f, 5.0f, -2.27f)},
        {cVector(0.0f, 1.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f)},
    };
    for (const auto& row : cases) {
        cMatrix picture;
        picture.BuildIdentity();
        picture.SetAxisW(row.at);
        const cMatrix effect = GlimsyPlayer::EffectMatrix(picture);
        EXPECT_NEAR(effect.wa.x, row.effect.x, 1e-5f);
        EXPECT_NEAR(effect.wa.y, row.effect.y, 1e-5f);
        EXPECT_NEAR(effect.wa.z, row.effect.z, 1e-5f);
        EXPECT_EQ(effect.wa.w, 1.0f);
        EXPECT_EQ(effect.xa.x, 1.0f) << "the axes stay the picture's";
    }
}

}  // namespace
