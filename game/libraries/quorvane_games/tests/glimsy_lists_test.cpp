// The picture-search game's class-wide lists: pictures and placeholders register once each, whether or
// not a game exists, leave by swapping with the last entry, and are refused with one line when their
// tile or variation is outside the board. A running game hands them to their tiles.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Games/Glimsy/Glimsy.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"

namespace {

// The list belongs to the class, so an entry left behind would still be there for a later test in
// the same process. This one takes out all it puts in, and the last removal also shows the storage
// being released.
TEST(GlimsyLists, PicturesOnceSwapRemovedAndFreedWhenEmpty) {
    std::vector<std::unique_ptr<cHybridGlimsyPicture>> pictures;
    for (int i = 0; i < 3; ++i) pictures.push_back(std::make_unique<cHybridGlimsyPicture>());
    auto* a = pictures[0].get();
    auto* b = pictures[1].get();
    auto* c = pictures[2].get();
    Glimsy::RegisterPicture(a);
    EXPECT_GE(Glimsy::Pictures().capacity(), 500u) << "room for 500 reserved at the first registration";
    Glimsy::RegisterPicture(b);
    Glimsy::RegisterPicture(a);
    Glimsy::RegisterPicture(nullptr);
    Glimsy::RegisterPicture(c);
    ASSERT_EQ(Glimsy::GetPictureCount(), 3u) << "once each, null ignored";
    // The list is [a, b, c] here. Taking out a moves c into slot 0 and drops the last slot,
    // leaving [c, b], so an index kept across a removal may name another picture.
    Glimsy::UnRegisterPicture(a);
    ASSERT_EQ(Glimsy::GetPictureCount(), 2u);
    EXPECT_EQ(Glimsy::GetPicture(0), c) << "the last entry takes the place of the one removed";
    EXPECT_EQ(Glimsy::GetPicture(1), b);
    Glimsy::UnRegisterPicture(a);
    EXPECT_EQ(Glimsy::GetPictureCount(), 2u) << "a picture not in the list";
    Glimsy::UnRegisterPicture(b);
    Glimsy::UnRegisterPicture(c);
    EXPECT_EQ(Glimsy::Pictures().capacity(), 0u) << "the storage goes with the last picture";
}

TEST(GlimsyLists, EntitiesOffTheBoardAreRefused) {
    cHybridGlimsyPicture tile8;
    tile8.mTile = static_cast<EGlimsyTiles>(8);
    cHybridGlimsyPicture variation2;
    // Tile 7 is on the board, so this picture is refused for its variation alone.
    variation2.mTile = static_cast<EGlimsyTiles>(7);
    variation2.mTileVariation = static_cast<ETileVariation>(2);
    cHybridGlimsyPlaceholder slot8;
    slot8.mTile = static_cast<EGlimsyTiles>(8);
    // The capture has to exist before the registrations, since it collects the lines they write.
    Morwel::PlatformTraceCapture trace;
    Glimsy::RegisterPicture(&tile8);
    Glimsy::RegisterPicture(&variation2);
    Glimsy::RegisterPlaceholder(&slot8);
    EXPECT_EQ(Glimsy::GetPictureCount(), 0u);
    EXPECT_EQ(Glimsy::GetPlaceholderCount(), 0u);
    // Both the wording and the order count: one line for each refused call, in the order of the
    // calls. The pictures were given no name, hence the empty quotes.
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"Glimsy: picture \"\" on tile 8, variation 0, is not registered\n",
                                                        "Glimsy: picture \"\" on tile 7, variation 2, is not registered\n",
                                                        "Glimsy: placeholder \"\" on tile 8 is not registered\n"}));
}

// Placeholders loaded before the game reach its tiles with the pictures; later ones go straight there.
TEST(GlimsyLists, AGameTakesTheEntitiesThatLoadedBeforeIt) {
    // The lists hold plain pointers to these locals, so each one that was registered is taken out
    // again before the test returns.
    cHybridGlimsyPicture picture;
    picture.mTile = static_cast<EGlimsyTiles>(3);
    cHybridGlimsyPlaceholder early;
    early.mTile = static_cast<EGlimsyTiles>(3);
    cHybridGlimsyPlaceholder late;
    late.mTile = static_cast<EGlimsyTiles>(5);
    Glimsy::RegisterPicture(&picture);
    Glimsy::RegisterPlaceholder(&early);
    auto* game = static_cast<Glimsy*>(Glimsy::Instance(true));
    ASSERT_NE(game, nullptr);
    game->Init(GlimsyOptions());
    // Hands the waiting entities to the new game's tiles. Both went in with variation 0, so they
    // turn up in the first variation of tile 3.
    game->RegisterPictureHybrids();
    EXPECT_EQ(game->mTiles[3][0].GetPicture(0), &picture);
    EXPECT_EQ(game->mTiles[3][0].mPlaceholders[0], &early);
    Glimsy::RegisterPlaceholder(&late);
    EXPECT_EQ(game->mTiles[5][0].mPlaceholders[0], &late);
    // Removal has to reach the tile as well as the list, or the running game would keep a pointer
    // to an entity that is gone.
    Glimsy::UnRegisterPlaceholder(&early);
    Glimsy::UnRegisterPicture(&picture);
    EXPECT_EQ(game->mTiles[3][0].GetPicture(0), nullptr);
    EXPECT_EQ(game->mTiles[3][0].mPictureCount, 0u);
    EXPECT_EQ(game->mTiles[3][0].GetPlaceholderCount(), 0u);
    EXPECT_EQ(Glimsy::GetPlaceholderCount(), 1u);
    Glimsy::UnRegisterPlaceholder(&late);
    game->DeInit();
    delete game;
}

}  // namespace
