// The picture-search game's lists: its pictures (kept across games) and the running game's
// placeholders, each filled once per entity, emptied in any order, and full at its capacity.
#include <gtest/gtest.h>

#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Games/Glimsy/Glimsy.h"

namespace {

// Entities are only counted and compared by address here.
std::vector<cHybridGlimsyPicture*> Pictures(std::size_t n) {
    static char storage[Glimsy::kMaxPictures + 1];
    std::vector<cHybridGlimsyPicture*> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(reinterpret_cast<cHybridGlimsyPicture*>(&storage[i]));
    return out;
}

TEST(GlimsyLists, PicturesOnceInOrderUpToTheCapacity) {
    const auto pictures = Pictures(Glimsy::kMaxPictures + 1);
    Glimsy::RegisterPicture(pictures[0]);
    Glimsy::RegisterPicture(pictures[1]);
    Glimsy::RegisterPicture(pictures[0]);
    Glimsy::RegisterPicture(nullptr);
    EXPECT_EQ(Glimsy::GetPictureCount(), 2u) << "once each, null ignored";
    Glimsy::RegisterPicture(pictures[2]);
    Glimsy::UnRegisterPicture(pictures[1]);
    ASSERT_EQ(Glimsy::GetPictureCount(), 2u);
    EXPECT_EQ(Glimsy::GetPicture(0), pictures[0]);
    EXPECT_EQ(Glimsy::GetPicture(1), pictures[2]) << "the others keep their order";
    Glimsy::UnRegisterPicture(pictures[1]);
    EXPECT_EQ(Glimsy::GetPictureCount(), 2u) << "a picture not in the list";

    Morwel::PlatformTraceCapture trace;
    for (cHybridGlimsyPicture* picture : pictures) Glimsy::RegisterPicture(picture);
    EXPECT_EQ(Glimsy::GetPictureCount(), Glimsy::kMaxPictures);
    EXPECT_EQ(Glimsy::GetPicture(Glimsy::kMaxPictures), nullptr);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"Glimsy: the picture list holds 500 pictures; a picture more is not registered\n"});
    for (cHybridGlimsyPicture* picture : pictures) Glimsy::UnRegisterPicture(picture);
    EXPECT_EQ(Glimsy::GetPictureCount(), 0u);
}

TEST(GlimsyLists, PlaceholdersBelongToTheRunningGame) {
    auto* game = static_cast<Glimsy*>(Glimsy::Instance(true));
    ASSERT_NE(game, nullptr);
    char slots[2];
    auto* a = reinterpret_cast<cHybridGlimsyPlaceholder*>(&slots[0]);
    auto* b = reinterpret_cast<cHybridGlimsyPlaceholder*>(&slots[1]);
    game->RegisterPlaceholder(a);
    game->RegisterPlaceholder(b);
    game->RegisterPlaceholder(a);
    EXPECT_EQ(game->GetPlaceholderCount(), 2u);
    game->UnRegisterPlaceholder(a);
    EXPECT_EQ(game->GetPlaceholderCount(), 1u);
    game->DeInit();
    delete game;
}

}  // namespace
