#include <gtest/gtest.h>

#include <vector>

#include "Common/ELFHASH.h"
#include "data_asset_harness.h"
#include "modules/FrontEnd/DICDataManager.h"

namespace {

using Morwel::DICDataManager;

// Dictionaries are kept by the hash of their bare file name: a later one of the same name replaces the
// earlier, and unloading any one empties the whole map.
TEST(Dictionaries, KeptByBareNameAndClearedOnAnyUnload) {
    TestAssets::Registry registry;
    DICDataManager manager;
    // No type name is fixed for dictionaries; the test gives the handler one of its own.
    gRillAssetManager.AssetHandlerAdd(&Morwel::gDICAssetHandler, "DIC");

    const u8* words = registry.Load(std::vector<u8>(40, 1), "global\\dict\\Words.dic", "DIC");
    const u8* names = registry.Load(std::vector<u8>(24, 2), "global/dict/Names.dic", "DIC");
    ASSERT_EQ(manager.mDicFiles.size(), 2u);
    EXPECT_EQ(DICDataManager::KeyOf("a\\b\\Words.dic"), ELFHASH::BuildHash("words.dic"));
    const DICDataManager::DICFile* found = manager.Find("WORDS.DIC");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->mData, words);
    EXPECT_EQ(found->mSize, 40u);
    EXPECT_EQ(manager.Find("other\\Names.dic")->mData, names);
    EXPECT_EQ(manager.Find("Missing.dic"), nullptr);

    const u8* again = registry.Load(std::vector<u8>(8, 3), "patch\\Words.dic", "DIC");
    EXPECT_EQ(manager.mDicFiles.size(), 2u);
    EXPECT_EQ(manager.Find("Words.dic")->mData, again);
    EXPECT_EQ(manager.Find("Words.dic")->mSize, 8u);

    registry.Unload(names);
    EXPECT_TRUE(manager.mDicFiles.empty());
    gRillAssetManager.AssetHandlerRemove(&Morwel::gDICAssetHandler);
}

}  // namespace
