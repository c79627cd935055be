#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/ELFHASH.h"
#include "Common/PlatformTraceCapture.h"
#include "Rill/RillAssetManager.h"
#include "sas_test_recorder.h"

namespace {

using SasTest::Log;
using SasTest::RecordingClient;
using SasTest::RecordingHandler;
using Strings = std::vector<std::string>;

cRillFileIdentifier Id(const char* path, const char* type) {
    cRillFileIdentifier id;
    id.SetFileName(path, type);
    return id;
}

cRillFileIdentifier Hashes(u32 nameHash, u32 typeHash) {
    cRillFileIdentifier id;
    id.SetFileName(nameHash, typeHash);
    return id;
}

class RillAssetManagerTest : public ::testing::Test {
protected:
    void SetUp() override { SAS::RillAssetManagerResetForTests(); }
    void TearDown() override { SAS::RillAssetManagerResetForTests(); }

    // The log's texts, emptied.
    Strings Take() {
        Strings texts = SasTest::Texts(log);
        log.clear();
        return texts;
    }

    cRillAssetList& List() { return *gRillAssetManager.mpAssets; }

    Log log;
    cRillAssetManager& manager = gRillAssetManager;
    u8 data1[16] = {};
    u8 data2[16] = {};
    u8 data3[16] = {};
};

// The four forms of SetFileName, and the lookup by name that the UI engine uses for its packages.
TEST_F(RillAssetManagerTest, FileIdentifierForms) {
    const char* path = "dir\\sub/Name.TGA";
    cRillFileIdentifier id = Id(path, "tga");
    EXPECT_EQ(id.mpFileName, path);
    EXPECT_EQ(id.mNameHash, ELFHASH::BuildHash("name"));
    EXPECT_EQ(id.mExtHash, ELFHASH::BuildHash("TGA"));
    id.SetFileName(static_cast<const char*>(nullptr), "BEF");
    EXPECT_EQ(id.mpFileName, path);
    EXPECT_EQ(id.mExtHash, ELFHASH::BuildHash("tga"));

    id.SetFileName(0x1234u, "BEF");
    EXPECT_EQ(id.mpFileName, nullptr);
    EXPECT_EQ(id.mNameHash, 0x1234u);
    EXPECT_EQ(id.mExtHash, ELFHASH::BuildHash("BEF"));
    id.SetFileName("levels\\hub", 0x99u, "Zeph3");
    EXPECT_STREQ(id.mpFileName, "levels\\hub");
    EXPECT_EQ(id.mNameHash, 0x99u);
    id.SetFileName(0x1u, 0x2u);
    EXPECT_EQ(id.mpFileName, nullptr);
    EXPECT_EQ(id.mNameHash, 0x1u);
    EXPECT_EQ(id.mExtHash, 0x2u);

    const cRillFileIdentifier loaded = Id("frontend\\Wii_pointers.fng", "fng");
    manager.AssetLoad(data1, 16, &loaded);
    const cRillAsset* package = List().Find(Id("Wii_pointers.fng", "fng"));
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->mpData, data1);
    EXPECT_EQ(List().Find(Id("Wii_cursor.fng", "fng")), nullptr);
}

// Handler calls come first (IsType, Relocate, Init), then clients: one added before the load gets
// exactly one OnLoad at the load, one added afterwards gets it inside AssetClientAdd. Unloading tells
// the clients first, then IsType, DeInit and Delocate, each with size 0.
TEST_F(RillAssetManagerTest, LoadAndUnloadOrder) {
    RecordingHandler handler(log, "h");
    RecordingClient early(log, "early"), late(log, "late");
    manager.AssetHandlerAdd(&handler, "tga");
    const cRillFileIdentifier id = Id("wood.tga", "tga");
    manager.AssetClientAdd(&early, &id);
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(early.IsLoaded());

    manager.AssetLoad(data1, 16, &id);
    EXPECT_EQ(Take(), (Strings{"h:IsType wood.tga", "h:Relocate wood.tga", "h:Init wood.tga", "early:OnLoad wood.tga"}));
    EXPECT_TRUE(early.IsLoaded());
    EXPECT_EQ(early.mSize, 16u);

    manager.AssetClientAdd(&late, &id);
    EXPECT_EQ(Take(), (Strings{"late:OnLoad wood.tga"}));

    manager.AssetUnLoad(data1, 16, &id);
    EXPECT_EQ(Take(), (Strings{"late:OnUnLoad wood.tga", "early:OnUnLoad wood.tga", "h:IsType wood.tga",
                               "h:DeInit wood.tga", "h:Delocate wood.tga"}));
    for (const SasTest::Call& call : log) {
        EXPECT_EQ(call.size, 0u);
    }
    EXPECT_FALSE(early.IsLoaded());
    // Clients still wait, so the record stays, empty, and a second unload does nothing.
    EXPECT_EQ(List().mCount, 1u);
    manager.AssetUnLoad(data1, 16, &id);
    EXPECT_TRUE(Take().empty());

    manager.AssetLoad(data2, 8, &id);
    EXPECT_EQ(Take(), (Strings{"h:IsType wood.tga", "h:Relocate wood.tga", "h:Init wood.tga", "late:OnLoad wood.tga",
                               "early:OnLoad wood.tga"}));
    manager.AssetClientRemove(&early);
    EXPECT_EQ(Take(), (Strings{"early:OnUnLoad wood.tga"}));
    manager.AssetClientReload(&late);
    EXPECT_EQ(Take(), (Strings{"late:OnUnLoad wood.tga", "late:OnLoad wood.tga"}));
    manager.AssetClientRemove(&late);
    manager.AssetUnLoad(data2, 8, &id);
    EXPECT_EQ(List().mCount, 0u);
}

// A leading full stop is skipped; the handler added later is asked first, and an earlier one is
// used when the later one declines the asset.
TEST_F(RillAssetManagerTest, HandlerRegistration) {
    RecordingHandler first(log, "first"), second(log, "second");
    manager.AssetHandlerAdd(&first, ".tga");
    EXPECT_EQ(first.mExtHash, ELFHASH::BuildHash("tga"));
    manager.AssetHandlerAdd(nullptr, "tga");
    manager.AssetHandlerAdd(&second, nullptr);
    manager.AssetHandlerAdd(&second, "tga");
    EXPECT_EQ(manager.mpHandlers, &second);
    EXPECT_EQ(second.mpNext, &first);

    const cRillFileIdentifier id = Id("wood.tga", "tga");
    second.mAccepts = false;
    manager.AssetLoad(data1, 16, &id);
    EXPECT_EQ(Take(), (Strings{"second:IsType wood.tga", "first:IsType wood.tga", "first:Relocate wood.tga",
                               "first:Init wood.tga"}));

    // Adding a handler twice keeps one entry; a removed handler is not called at unload.
    manager.AssetHandlerAdd(&first, "tga");
    EXPECT_EQ(manager.mpHandlers, &first);
    EXPECT_EQ(first.mpNext, &second);
    EXPECT_EQ(second.mpNext, nullptr);
    manager.AssetHandlerRemove(&first);
    EXPECT_EQ(first.mpNext, nullptr);
    EXPECT_EQ(manager.mpHandlers, &second);
    manager.AssetUnLoad(data1, 16, &id);
    EXPECT_EQ(Take(), (Strings{"second:IsType wood.tga"}));
}

// A failed Relocate or Init leaves the asset not set up: no client hears of it, and its unload calls no
// handler. An asset without a handler is set up at once.
TEST_F(RillAssetManagerTest, FailedSetUpAndMissingHandler) {
    RecordingHandler handler(log, "h");
    RecordingClient client(log, "c");
    manager.AssetHandlerAdd(&handler, "CSV");
    for (bool relocateFails : {true, false}) {
        handler.mRelocates = !relocateFails;
        handler.mInits = relocateFails;
        const cRillFileIdentifier id = Id("scores.csv", "CSV");
        manager.AssetClientAdd(&client, &id);
        manager.AssetLoad(data1, 16, &id);
        const Strings expected = relocateFails ? Strings{"h:IsType scores.csv", "h:Relocate scores.csv"}
                                               : Strings{"h:IsType scores.csv", "h:Relocate scores.csv", "h:Init scores.csv"};
        EXPECT_EQ(Take(), expected);
        RecordingClient late(log, "late");
        manager.AssetClientAdd(&late, &id);
        manager.AssetUnLoad(data1, 16, &id);
        EXPECT_TRUE(Take().empty());
        manager.AssetClientRemove(&late);
        manager.AssetClientRemove(&client);
        EXPECT_EQ(List().mCount, 0u);
    }

    const cRillFileIdentifier loose = Id("readme.txt", "txt");
    manager.AssetClientAdd(&client, &loose);
    manager.AssetLoad(data2, 4, &loose);
    manager.AssetUnLoad(data2, 4, &loose);
    EXPECT_EQ(Take(), (Strings{"c:OnLoad readme.txt", "c:OnUnLoad readme.txt"}));
    manager.AssetClientRemove(&client);
}

// The same asset in two loaded streams: unloading the first copy moves its clients to the second with
// OnRelocate; unloading the second leaves the record empty with its clients waiting for a reload.
TEST_F(RillAssetManagerTest, DuplicatesLifeCycle) {
    RecordingHandler handler(log, "h");
    RecordingClient first(log, "first"), second(log, "second");
    manager.AssetHandlerAdd(&handler, "tga");
    const cRillFileIdentifier id = Id("wood.tga", "tga");
    manager.AssetClientAdd(&first, &id);
    manager.AssetLoad(data1, 16, &id);
    manager.AssetLoad(data2, 8, &id);
    // Clients added now follow the newest copy.
    manager.AssetClientAdd(&second, &id);
    EXPECT_EQ(List().mDuplicateCount, 1u);
    EXPECT_EQ(second.mpData, data2);
    Take();

    manager.AssetUnLoad(data1, 16, &id);
    EXPECT_EQ(Take(), (Strings{"first:OnUnLoad wood.tga", "h:IsType wood.tga", "h:DeInit wood.tga",
                               "h:Delocate wood.tga", "first:OnRelocate wood.tga"}));
    EXPECT_EQ(first.mpData, data2);
    EXPECT_EQ(first.mSize, 8u);
    cRillAsset* record = List().Find(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mpData, data2);
    EXPECT_EQ(first.mpAsset, record);
    EXPECT_EQ(second.mpAsset, record);
    EXPECT_EQ(List().mDuplicateCount, 0u);
    EXPECT_EQ(List().mCount, 1u);

    manager.AssetUnLoad(data2, 8, &id);
    EXPECT_EQ(Take(), (Strings{"first:OnUnLoad wood.tga", "second:OnUnLoad wood.tga", "h:IsType wood.tga",
                               "h:DeInit wood.tga", "h:Delocate wood.tga"}));
    EXPECT_EQ(List().mCount, 1u);
    EXPECT_EQ(record->mpData, nullptr);
    EXPECT_EQ(record->mpClients, &first);

    manager.AssetLoad(data3, 4, &id);
    EXPECT_TRUE(first.IsLoaded() && second.IsLoaded());
    EXPECT_EQ(first.mpData, data3);
    manager.AssetClientRemove(&first);
    manager.AssetClientRemove(&second);
    manager.AssetUnLoad(data3, 4, &id);
    EXPECT_EQ(List().mCount, 0u);
}

// Removing the newer copy first leaves the older one in place; a client of the newer copy moves back.
TEST_F(RillAssetManagerTest, UnloadingTheNewerCopyFirst) {
    RecordingClient client(log, "c");
    const cRillFileIdentifier id = Id("wood.tga", "tga");
    manager.AssetLoad(data1, 16, &id);
    manager.AssetLoad(data2, 8, &id);
    manager.AssetClientAdd(&client, &id);
    EXPECT_EQ(client.mpData, data2);
    manager.AssetUnLoad(data2, 8, &id);
    EXPECT_EQ(Take(), (Strings{"c:OnLoad wood.tga", "c:OnUnLoad wood.tga", "c:OnRelocate wood.tga"}));
    EXPECT_EQ(client.mpData, data1);
    EXPECT_EQ(List().mDuplicateCount, 0u);
    manager.AssetClientRemove(&client);
    manager.AssetUnLoad(data1, 16, &id);
    EXPECT_EQ(List().mCount, 0u);
}

// Equal hashes with different names are two records; an identity without a name matches either, and
// names compare without path, extension or case.
TEST_F(RillAssetManagerTest, NamesTellCollidingHashesApart) {
    cRillFileIdentifier alpha, beta;
    alpha.SetFileName("dir/alpha.tga", 0x4711u, "tga");
    beta.SetFileName("beta.tga", 0x4711u, "tga");
    manager.AssetLoad(data1, 16, &alpha);
    manager.AssetLoad(data2, 16, &beta);
    EXPECT_EQ(List().mCount, 2u);
    EXPECT_EQ(List().mDuplicateCount, 0u);
    cRillFileIdentifier probe;
    probe.SetFileName("OTHER\\ALPHA.bmp", 0x4711u, "tga");
    ASSERT_NE(List().Find(probe), nullptr);
    EXPECT_EQ(List().Find(probe)->mpData, data1);
    probe.SetFileName("Beta", 0x4711u, "tga");
    EXPECT_EQ(List().Find(probe)->mpData, data2);
    probe.SetFileName(0x4711u, "tga");
    EXPECT_NE(List().Find(probe), nullptr);
    probe.SetFileName("gamma.tga", 0x4711u, "tga");
    EXPECT_EQ(List().Find(probe), nullptr);
}

// Copies gathered under a primary without a name need not match each other by name; after the primary
// goes, each copy is still found by its data and unloaded.
TEST_F(RillAssetManagerTest, CopiesOfANamelessPrimaryStillUnload) {
    cRillFileIdentifier nameless, x, y;
    nameless.SetFileName("", 0x4711u, "tga");
    x.SetFileName("x.tga", 0x4711u, "tga");
    y.SetFileName("y.tga", 0x4711u, "tga");
    manager.AssetLoad(data1, 16, &nameless);
    manager.AssetLoad(data2, 16, &x);
    manager.AssetLoad(data3, 16, &y);
    EXPECT_EQ(List().mDuplicateCount, 2u);
    manager.AssetUnLoad(data1, 16, &nameless);
    manager.AssetUnLoad(data2, 16, &x);
    manager.AssetUnLoad(data3, 16, &y);
    EXPECT_EQ(List().mCount, 0u);
    EXPECT_EQ(List().mDuplicateCount, 0u);
}

// An empty asset (size 0) is unloaded like any other.
TEST_F(RillAssetManagerTest, EmptyAssetUnloads) {
    RecordingHandler handler(log, "h");
    RecordingClient client(log, "c");
    manager.AssetHandlerAdd(&handler, "txt");
    const cRillFileIdentifier id = Id("empty.txt", "txt");
    manager.AssetClientAdd(&client, &id);
    manager.AssetLoad(data1, 0, &id);
    Take();
    manager.AssetUnLoad(data1, 0, &id);
    EXPECT_EQ(Take(), (Strings{"c:OnUnLoad empty.txt", "h:IsType empty.txt", "h:DeInit empty.txt",
                               "h:Delocate empty.txt"}));
    EXPECT_FALSE(client.IsLoaded());
    manager.AssetClientRemove(&client);
    EXPECT_EQ(List().mCount, 0u);
}

// Records sharing a bucket probe past each other; removing the bucket's last record walks its end
// marker back to the previous record of the same bucket, and every remaining record is still found.
TEST_F(RillAssetManagerTest, ProbeRangesSurviveRemovals) {
    std::vector<cRillFileIdentifier> ids;
    std::vector<u8> blocks(41);
    for (u32 i = 0; i < 40; ++i) {
        ids.push_back(Hashes(1 + (i % 15) + (i / 15) * 0x1000, 0));  // bucket 0, home slot 0
    }
    ids.push_back(Hashes(0x10, 0));  // bucket 1, home slot 16, which bucket 0 already fills
    for (u32 i = 0; i < 41; ++i) {
        manager.AssetLoad(&blocks[i], 1, &ids[i]);
    }
    EXPECT_EQ(List().mLastEntryInBucket[0], 39u);
    EXPECT_EQ(List().Find(ids[40]), &List().mArray[40]);

    manager.AssetUnLoad(&blocks[35], 1, &ids[35]);
    EXPECT_EQ(List().mLastEntryInBucket[0], 39u);
    manager.AssetUnLoad(&blocks[39], 1, &ids[39]);
    EXPECT_EQ(List().mLastEntryInBucket[0], 38u);
    manager.AssetUnLoad(&blocks[37], 1, &ids[37]);
    manager.AssetUnLoad(&blocks[36], 1, &ids[36]);
    manager.AssetUnLoad(&blocks[38], 1, &ids[38]);
    EXPECT_EQ(List().mLastEntryInBucket[0], 34u);
    EXPECT_EQ(List().mCount, 36u);
    for (u32 i = 0; i < 41; ++i) {
        const bool removed = i >= 35 && i <= 39;
        EXPECT_EQ(List().Find(ids[i]) == nullptr, removed) << i;
    }
    // A new record of bucket 0 takes the first free slot again.
    const cRillFileIdentifier fresh = Hashes(0x5000, 0);
    manager.AssetLoad(&blocks[0], 1, &fresh);
    EXPECT_EQ(List().Find(fresh), &List().mArray[35]);
}

// A full record table or duplicate ring is reported and the asset refused, never looped over or
// overwritten; an asset without a name hash is refused too.
TEST_F(RillAssetManagerTest, LimitsAreReported) {
    std::vector<u8> blocks(cRillAssetList::kSlots + 1);
    for (u32 i = 0; i <= cRillAssetList::kSlots; ++i) {
        const cRillFileIdentifier id = Hashes(i + 1, 0x777);
        Morwel::PlatformTraceCapture capture;
        manager.AssetLoad(&blocks[i], 1, &id);
        EXPECT_EQ(capture.Contains("asset table full"), i == cRillAssetList::kSlots);
    }
    EXPECT_EQ(List().mCount, cRillAssetList::kSlots);
    SAS::RillAssetManagerResetForTests();

    const cRillFileIdentifier id = Id("wood.tga", "tga");
    for (u32 i = 0; i <= cRillAssetList::kDuplicates + 1; ++i) {
        Morwel::PlatformTraceCapture capture;
        manager.AssetLoad(&blocks[i], 1, &id);
        EXPECT_EQ(capture.Contains("duplicate records in use"), i == cRillAssetList::kDuplicates + 1);
    }
    EXPECT_EQ(List().mDuplicateCount, cRillAssetList::kDuplicates);
    for (u32 i = 0; i <= cRillAssetList::kDuplicates + 1; ++i) {
        manager.AssetUnLoad(&blocks[i], 1, &id);
    }
    EXPECT_EQ(List().mCount, 0u);
    EXPECT_EQ(List().mDuplicateCount, 0u);

    Morwel::PlatformTraceCapture capture;
    const cRillFileIdentifier nameless = Hashes(0, 0x777);
    manager.AssetLoad(&blocks[0], 1, &nameless);
    EXPECT_EQ(List().mCount, 0u);
    EXPECT_TRUE(capture.Contains("without a name hash"));
}

}  // namespace
