// The picture-search game's card decks: loading in place with the checks a damaged file needs, three
// slots per card type, weighted deck choice, draws without repeats within a pass, and the cards'
// picture lists.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Games/Glimsy/GlimsyCard.h"
#include "StreamManager.h"
#include "platform/console_memory.h"
#include "random_number_manager/RandomNumberManager.h"
#include "sas_streaming_fixture.h"
#include "streaming/QDStreamSlotSetup.h"
#include "testing/asset_file_writer.h"
#include "testing/gmds_writer.h"

namespace {

using Testing::GmdsCard;
using Testing::GmdsWriter;

// A seed of the game-outcome stream whose first Rand(lo, hi) is `want`.
s32 CardSeedFor(s32 lo, s32 hi, s32 want) {
    // Each seed gets a fresh probe, so the value compared is the first draw after seeding. Callers
    // hand the result to SetCriticalSeed right before the one call they want to steer.
    for (s32 seed = 1; seed < 100000; ++seed) {
        RandomNumber probe;
        probe.SetSeed(seed);
        if (probe.Rand(lo, hi) == want) return seed;
    }
    // ADD_FAILURE does not stop the test. The fallback seed only lets the caller run on, with the
    // failure already recorded.
    ADD_FAILURE() << "no seed";
    return 1;
}

// The deck table is a global that outlives each test, so it is cleared on both sides of a test.
// Tests can therefore count on the first deck of a type landing in slot 0.
class GlimsyCards : public ::testing::Test {
protected:
    void SetUp() override { gGlimsyDatasetManager.Clear(); }
    void TearDown() override { gGlimsyDatasetManager.Clear(); }

    // The file in a block of console memory of exactly its size.
    u8* Place(const std::vector<std::uint8_t>& bytes) {
        // A loaded deck points into this block instead of copying it, so the bytes need storage
        // that outlasts the vector they were built in. The exact size also leaves no slack that
        // could hide a file that is too short.
        auto* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
        std::memcpy(block, bytes.data(), bytes.size());
        return block;
    }
    // Calls the asset handler directly, with no stream involved, and passes its verdict back so
    // that the refusal tests can expect false.
    bool Load(u8* block, u32 size, const char* name = "deck") {
        cRillFileIdentifier id;
        id.mpFileName = name;
        return gGlimsyDatasetAssetHandler.Init(block, size, &id);
    }
    // Returns the block because a slot's mpDataset equals it, which is how the tests tell which
    // deck was stored or chosen. The success check also applies to a deck that finds no free slot.
    u8* Load(const GmdsWriter& writer, const char* name = "deck") {
        const auto bytes = writer.Build();
        u8* block = Place(bytes);
        EXPECT_TRUE(Load(block, static_cast<u32>(bytes.size()), name));
        return block;
    }
    // The tag tells decks apart and the digit tells cards apart, so ids stay distinct with digits
    // for up to ten cards. Card 3 of tag 'A' is "A3xy" and accepts picture 3 with a count of 1.
    static GmdsWriter Deck(std::uint32_t type, int cards, char tag = 'A') {
        GmdsWriter deck(type);
        for (int i = 0; i < cards; ++i) {
            deck.Card({std::string{tag, static_cast<char>('0' + i), 'x', 'y'}, {}, {{static_cast<std::uint16_t>(i), 1}}, {}});
        }
        return deck;
    }

    RandomNumberManager mRandom;
};

TEST_F(GlimsyCards, ADeckIsReadInPlaceAndDrawnWithoutRepeatsUntilEachCardCame) {
    u8* block = Load(Deck(GlimsyCard::eFindItFirst, 5), "blue_1");
    GlimsyDataset& deck = gGlimsyDatasetManager.mDatasets[GlimsyCard::eFindItFirst][0];
    ASSERT_EQ(deck.mpDataset, block);
    EXPECT_TRUE(deck.mbValid);
    EXPECT_EQ(deck.mCount, 5u);
    EXPECT_EQ(deck.mDeckType, GlimsyCard::eFindItFirst);
    EXPECT_EQ(reinterpret_cast<u8*>(deck.mpFirst), block + 12);
    EXPECT_STREQ(deck.mName, "blue_1");
    // The tail holds the cards' console addresses, big or little the host's own order.
    const u32 first = Platform::ToConsoleAddress(block + 12);
    u32 word = 0;
    // With five cards of 406 bytes, the address tail starts at 12 + 2030 = 2042, and the entry for
    // card 3 is at 2054. That is not a multiple of four, hence the memcpy instead of a u32 read.
    std::memcpy(&word, block + 12 + 406 * 5 + 4 * 3, 4);
    EXPECT_EQ(word, first + 406 * 3);

    // The seed makes a run repeatable. The checks count cards and do not name them, so they hold
    // whatever order the seed gives.
    mRandom.SetCriticalSeed(1234);
    std::set<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        GlimsyCard* card = gGlimsyDatasetManager.GetRandomCard(GlimsyCard::eFindItFirst);
        ASSERT_NE(card, nullptr);
        // The length is given explicitly, so the four id characters need no terminator behind
        // them.
        seen.insert(std::string(card->mCardId, 4));
    }
    EXPECT_EQ(seen.size(), 5u) << "one pass gives every card once";
    EXPECT_EQ(deck.mUnusedCount, 0u);
    // The pass is used up here, so this sixth draw has to start a new one before it can return a
    // card: five put back, one taken, four left.
    EXPECT_NE(gGlimsyDatasetManager.GetRandomCard(GlimsyCard::eFindItFirst), nullptr);
    EXPECT_EQ(deck.mUnusedCount, 4u) << "a new pass of all five, less the one drawn";

    // Without marking, the card stays in the pass.
    GlimsyCard* peek = deck.GetRandomUnusedCard(false);
    ASSERT_NE(peek, nullptr);
    EXPECT_EQ(deck.mUnusedCount, 4u);
    // Marking is the separate second half of a normal draw, and it is what takes the peeked card
    // out of the pass, from 4 to 3.
    deck.MarkCardAsUsed(peek);
    EXPECT_EQ(deck.mUnusedCount, 3u);
}

TEST_F(GlimsyCards, TheFirstDeckOfATypeAnswersTwoOfTheDrawsSoThreeDecksGoTwoToOneToOne) {
    // Load order decides the slots, so deck A is the first of its type. One card per deck is
    // enough, as only the choice of deck is tested.
    u8* a = Load(Deck(GlimsyCard::eOutbid, 1, 'A'));
    u8* b = Load(Deck(GlimsyCard::eOutbid, 1, 'B'));
    u8* c = Load(Deck(GlimsyCard::eOutbid, 1, 'C'));
    const struct {
        s32 draw;
        u8* deck;
    } cases[] = {{0, a}, {1, a}, {2, b}, {3, c}};
    for (const auto& row : cases) {
        // The range is one wider than the number of decks: draws 0 to 3 for three decks, with 0
        // and 1 both meaning the first. That gives it 2/4 and the others 1/4 each. Choosing a deck
        // consumes a draw, so the seed is set again for each row.
        mRandom.SetCriticalSeed(CardSeedFor(0, 4, row.draw));
        GlimsyDataset* deck = gGlimsyDatasetManager.GetRandomDataset(GlimsyCard::eOutbid);
        ASSERT_NE(deck, nullptr);
        EXPECT_EQ(deck->mpDataset, row.deck) << "draw " << row.draw;
    }
    // One deck is always chosen; no deck gives none.
    EXPECT_EQ(gGlimsyDatasetManager.GetRandomDataset(GlimsyCard::ePersonal), nullptr);
    EXPECT_EQ(gGlimsyDatasetManager.GetRandomCard(GlimsyCard::ePersonal), nullptr);
    u8* p = Load(Deck(GlimsyCard::ePersonal, 1));
    // With a single deck the range is 0 to 1, and both values must lead to it.
    for (s32 draw : {0, 1}) {
        mRandom.SetCriticalSeed(CardSeedFor(0, 2, draw));
        ASSERT_NE(gGlimsyDatasetManager.GetRandomDataset(GlimsyCard::ePersonal), nullptr);
        // This second call takes the next number after the steered one. The result is still
        // certain, because one deck answers every draw.
        EXPECT_EQ(gGlimsyDatasetManager.GetRandomDataset(GlimsyCard::ePersonal)->mpDataset, p);
    }
}

TEST_F(GlimsyCards, SilhouettesComeFromTheFindItFirstDecks) {
    Load(Deck(GlimsyCard::eSilhouette, 2));
    EXPECT_EQ(gGlimsyDatasetManager.CountLoaded(GlimsyCard::eSilhouette), 1u);
    // The silhouette deck is counted under its own type but never drawn from. The request goes to
    // the find-it-first decks, and none is loaded yet.
    EXPECT_EQ(gGlimsyDatasetManager.GetRandomCard(GlimsyCard::eSilhouette), nullptr);
    u8* blue = Load(Deck(GlimsyCard::eFindItFirst, 2, 'B'));
    GlimsyDataset* deck = gGlimsyDatasetManager.GetRandomDataset(GlimsyCard::eSilhouette);
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(deck->mpDataset, blue);
}

TEST_F(GlimsyCards, AFourthDeckIsIgnoredAndAnUnloadFreesItsSlot) {
    u8* decks[4];
    // Load expects success for all four, so the handler must accept the fourth deck even though
    // the table has no room for it. Being ignored is not the same as being refused.
    for (int i = 0; i < 4; ++i) decks[i] = Load(Deck(GlimsyCard::eWordMatch, 1, static_cast<char>('A' + i)));
    EXPECT_EQ(gGlimsyDatasetManager.CountLoaded(GlimsyCard::eWordMatch), 3u);
    for (const GlimsyDataset& slot : gGlimsyDatasetManager.mDatasets[GlimsyCard::eWordMatch]) EXPECT_NE(slot.mpDataset, decks[3]);

    // An unload passes size 0 and no identifier, so the block's address is all there is to find
    // the slot by.
    EXPECT_TRUE(gGlimsyDatasetAssetHandler.DeInit(decks[1], 0, nullptr));
    const GlimsyDataset& freed = gGlimsyDatasetManager.mDatasets[GlimsyCard::eWordMatch][1];
    EXPECT_EQ(freed.mpDataset, nullptr);
    EXPECT_FALSE(freed.mbValid);
    EXPECT_EQ(freed.mCount, 0u);
    EXPECT_STREQ(freed.mName, "");
    // Slots 0 and 2 are still taken, so the new deck must fill the gap at index 1.
    u8* again = Load(Deck(GlimsyCard::eWordMatch, 1, 'E'));
    EXPECT_EQ(gGlimsyDatasetManager.mDatasets[GlimsyCard::eWordMatch][1].mpDataset, again);
}

TEST_F(GlimsyCards, APictureCountsWithItsFirstEntry) {
    GmdsWriter writer(GlimsyCard::eFindItFirst);
    // Picture 7 is listed with 2 and then 5, and the 2 must win. Picture 9 is in both lists, which
    // are searched separately: 1 as acceptable, 3 as debateable.
    writer.Card({"Dupe", {}, {{7, 2}, {9, 1}, {7, 5}}, {{9, 3}, {9, 4}}});
    Load(writer);
    const GlimsyCard* card = gGlimsyDatasetManager.mDatasets[GlimsyCard::eFindItFirst][0].GetCard(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->IsPictureAcceptable(7), 2u);
    EXPECT_EQ(card->IsPictureAcceptable(9), 1u);
    EXPECT_EQ(card->IsPictureAcceptable(8), 0u);
    EXPECT_EQ(card->IsPictureDebateable(9), 3u);
    EXPECT_EQ(card->IsPictureDebateable(7), 0u);
    // 65543 cut to 16 bits would be 7 and wrongly match, so the id must be compared at its full
    // width.
    EXPECT_EQ(card->IsPictureAcceptable(7 + 65536), 0u) << "ids are 16-bit in the file";

    char key[GlimsyCard::kKeySize];
    card->GetStringKey(key);
    EXPECT_STREQ(key, "GlimsyCard_Dupe");
    GmdsWriter words(GlimsyCard::eWordMatch);
    words.Card({"WORD", {}, {}, {}});
    Load(words);
    // The key's prefix follows the card type, so a word card and a picture card with the same id
    // get different keys.
    gGlimsyDatasetManager.mDatasets[GlimsyCard::eWordMatch][0].GetCard(0)->GetStringKey(key);
    EXPECT_STREQ(key, "GlimsyWord_WORD");
}

TEST_F(GlimsyCards, ADamagedFileIsRefusedWithOneLineAndTakesNoSlot) {
    const auto two = [](GmdsWriter w) {
        w.Card({"AAAA", {}, {}, {}}).Card({"BBBB", {}, {}, {}});
        return w;
    };
    // A deck needs 12 bytes of header plus 410 per card: 406 for the card and 4 for its tail
    // address. Two cards need 832, and without the tail there are 824. For 0x80000000 cards the
    // product is a multiple of 2^32, so 32-bit arithmetic would arrive at 12, exactly the file's
    // size, and let it through. The size has to be computed in 64 bits.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"magic", two(GmdsWriter(2).Magic("GMDZ")).Build(), "Glimsy: deck \"bad\" refused: not a card deck\n"},
        {"type 6", two(GmdsWriter(6)).Build(), "Glimsy: deck \"bad\" refused: card type 6\n"},
        {"no tail", two(GmdsWriter(2).WithoutTail()).Build(),
         "Glimsy: deck \"bad\" refused: 2 cards need 832 bytes, the file has 824\n"},
        {"count wraps 32 bits", GmdsWriter(2).Count(0x80000000u).Build(),
         "Glimsy: deck \"bad\" refused: 2147483648 cards need 880468295692 bytes, the file has 12\n"},
        {"short header", {'G', 'M', 'D', 'S', 0, 0}, "Glimsy: deck \"bad\" refused: not a card deck\n"},
    };
    for (const auto& row : cases) {
        // A new capture for each row keeps the lines of earlier rows out of the comparison, which
        // demands exactly one line.
        Morwel::PlatformTraceCapture trace;
        u8* block = Place(row.bytes);
        EXPECT_FALSE(Load(block, static_cast<u32>(row.bytes.size()), "bad")) << row.what;
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{row.line}) << row.what;
        // Every type is checked, since a deck with a damaged header could otherwise end up under a
        // type the row did not name.
        for (GlimsyCard::CardType t = GlimsyCard::ePersonal; t < GlimsyCard::eCardTypeMax; t = static_cast<GlimsyCard::CardType>(t + 1)) {
            EXPECT_EQ(gGlimsyDatasetManager.CountLoaded(t), 0u) << row.what;
        }
    }
    // Outside console memory the cards' addresses could not be kept.
    const auto bytes = Deck(GlimsyCard::ePersonal, 1).Build();
    // These are the bytes of a valid deck, so only where they lie can cause the refusal.
    std::vector<std::uint8_t> host(bytes);
    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(Load(host.data(), static_cast<u32>(host.size()), "bad"));
    EXPECT_EQ(trace.Lines().size(), 1u);
}

TEST_F(GlimsyCards, TheHandlerKnowsItsFilesAndKeepsTheirNamesBounded) {
    const auto bytes = Deck(GlimsyCard::ePersonal, 0).Build();
    EXPECT_TRUE(gGlimsyDatasetAssetHandler.IsType(const_cast<std::uint8_t*>(bytes.data()), static_cast<u32>(bytes.size()), nullptr));
    const std::uint8_t other[] = {'G', 'M', 'D', 'T'};
    EXPECT_FALSE(gGlimsyDatasetAssetHandler.IsType(const_cast<std::uint8_t*>(other), 4, nullptr));
    // Three bytes cannot hold the four-byte magic, so the size must be checked before the bytes
    // are compared.
    EXPECT_FALSE(gGlimsyDatasetAssetHandler.IsType(const_cast<std::uint8_t*>(bytes.data()), 3, nullptr));
    // An unload's size 0 stands for a deck the table holds, and this one it does not.
    EXPECT_FALSE(gGlimsyDatasetAssetHandler.IsType(const_cast<std::uint8_t*>(bytes.data()), 0, nullptr));

    const std::string longName(300, 'n');
    Load(Deck(GlimsyCard::ePersonal, 0), longName.c_str());
    const GlimsyDataset& deck = gGlimsyDatasetManager.mDatasets[GlimsyCard::ePersonal][0];
    // 255 of the 300 characters are kept, so a long name is cut short and the deck still loads.
    EXPECT_EQ(std::string(deck.mName), std::string(255, 'n'));
    EXPECT_EQ(deck.GetCard(0), nullptr);
    // An empty deck is valid and takes a slot. A draw can therefore choose it and must cope with a
    // pass that stays empty even after a refill.
    EXPECT_EQ(gGlimsyDatasetManager.mDatasets[GlimsyCard::ePersonal][0].mpDataset != nullptr, true);
    EXPECT_EQ(gGlimsyDatasetManager.GetRandomCard(GlimsyCard::ePersonal), nullptr) << "a deck without cards";
}

// A show's rounds load the picture-search world stream (under either of its names), play, and unload it
// before a later round loads one again, on the real streaming system: each unload takes its decks out of
// the table, so a later round draws only the cards of the decks its own stream brought.
class GlimsyDeckStreams : public SasTest::StreamingFixture {
protected:
    void SetUp() override {
        StreamingFixture::SetUp();
        QDStreamSlotSetup();
        gStreamManager.Init();
        gGlimsyDatasetManager.Clear();
        GlimsyDatasetAssetHandler_Init();
    }
    // The handler goes before the table is cleared, and the base fixture goes last because the
    // streaming system is still used until then.
    void TearDown() override {
        gStreamManager.Init();
        GlimsyDatasetAssetHandler_DeInit();
        gGlimsyDatasetManager.Clear();
        StreamingFixture::TearDown();
    }

    // A world stream with a find-it-first deck and a word deck, every card id starting with the tag.
    void WriteWorld(const std::string& name, char tag, int cards) {
        Testing::AssetFileWriter writer;
        writer.Group("gmds");
        for (const std::uint32_t type : {std::uint32_t{GlimsyCard::eFindItFirst}, std::uint32_t{GlimsyCard::eWordMatch}}) {
            GmdsWriter deck(type);
            for (int i = 0; i < cards; ++i) {
                // The type digit keeps the ids of the stream's two decks distinct. The tag comes
                // first because the rounds read only that character to tell which stream a card
                // came from.
                deck.Card({std::string{tag, static_cast<char>('0' + type), static_cast<char>('0' + i), 'x'}, {}, {}, {}});
            }
            writer.Asset("glimsy_deck_" + std::to_string(type) + ".gmds", "gmds", deck.Build());
        }
        WriteStream("DPR/games/" + name + ".rpk", writer);
    }

    RandomNumberManager mRandom;
};

TEST_F(GlimsyDeckStreams, EachRoundsUnloadTakesItsDecksOutOfTheTable) {
    WriteWorld("Glimsy", 'A', 5);
    WriteWorld("Glimsy_2", 'B', 3);
    mRandom.SetCriticalSeed(77);
    // The two streams differ in both tag and card count, so a deck left over from another round
    // shows up either way. The last two rounds repeat one stream to cover loading the same name
    // again straight after its unload.
    const struct {
        const char* stream;
        char tag;
        u32 cards;
    } rounds[] = {{"Glimsy", 'A', 5}, {"Glimsy_2", 'B', 3}, {"Glimsy", 'A', 5}, {"Glimsy", 'A', 5}};
    int number = 0;
    for (const auto& round : rounds) {
        ++number;
        ASSERT_TRUE(gStreamManager.Load(StreamManager::eGAME, round.stream, 0, nullptr)) << "round " << number;
        // Loading finishes over several steps, so the system is stepped until the stream reports
        // loaded. The table is not looked at before that.
        ASSERT_TRUE(StepUntil([] { return gStreamManager.IsLoaded(StreamManager::eGAME, nullptr, 0); })) << "round " << number;
        for (const GlimsyCard::CardType type : {GlimsyCard::eFindItFirst, GlimsyCard::eWordMatch}) {
            // A deck left from the round before would make this 2. Exactly one also means the slot
            // 0 read next belongs to this round.
            ASSERT_EQ(gGlimsyDatasetManager.CountLoaded(type), 1u) << "round " << number << ", card type " << type;
            EXPECT_EQ(gGlimsyDatasetManager.mDatasets[type][0].mCount, round.cards) << "round " << number;
        }
        // Two passes through the round's own find-it-first deck, each card once a pass.
        std::set<std::string> seen;
        // That is ten draws for a deck of five and six for a deck of three. The set drops the
        // second pass's repeats, so its size must equal the card count.
        for (u32 draw = 0; draw < 2 * round.cards; ++draw) {
            const GlimsyCard* card = gGlimsyDatasetManager.GetRandomCard(GlimsyCard::eFindItFirst);
            ASSERT_NE(card, nullptr) << "round " << number << ", draw " << draw;
            EXPECT_EQ(card->mCardId[0], round.tag) << "round " << number << ", draw " << draw;
            seen.insert(std::string(card->mCardId, 4));
        }
        EXPECT_EQ(seen.size(), round.cards) << "round " << number;

        gStreamManager.Unload(StreamManager::eGAME, round.stream, 0);
        // The unload is carried through by stepping and rendering, so the table is checked only
        // once the system is idle.
        ASSERT_TRUE(StepAndRenderUntilIdle()) << "round " << number;
        for (const GlimsyCard::CardType type : {GlimsyCard::eFindItFirst, GlimsyCard::eWordMatch}) {
            EXPECT_EQ(gGlimsyDatasetManager.CountLoaded(type), 0u) << "after round " << number << ", card type " << type;
        }
    }
}

}  // namespace
