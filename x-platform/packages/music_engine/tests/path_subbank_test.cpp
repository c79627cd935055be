// Sub-bank loading in the engine: budgets and eviction, file names, loads in progress.
#include "path_fixture.h"

namespace PathTest {
namespace {

// Event 1 sends track 0 to node 0, whose only branch leads to node 1, and node 1 branches back to
// itself, so a started track keeps playing the 1000 ms segment.
Testing::MusicMapWriter SubBankMap(int purgeMode, u32 maxAram, u32 maxMram, std::vector<Testing::MusicSubBank> banks) {
    Testing::MusicMapWriter w;
    w.nodes.push_back({.kind = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 1, .partHead = 0, .branches = {{0, 127, 1}}});
    w.segments.push_back({0u << 16, 1000});
    w.tracks.push_back({.purgeMode = purgeMode, .maxAram = maxAram, .maxMram = maxMram, .subBanks = banks});
    w.events.push_back({.id = 1, .actions = {Testing::MakeMusicAction(1, 1, 4, 0xFF00u)}});
    return w;
}

using SubBanks = Engine;

// Two banks of 300 need 600: over a budget of 512, under one of 1024. Mode 0 keeps both even over
// budget. In the last case sub-bank 0 goes although its priority 5 is above the newcomer's 1, so
// the bank being loaded is not itself a candidate.
TEST_F(SubBanks, BudgetsEvictUnderPurgeModesOneAndTwo) {
    const struct {
        int mode;
        u32 maxAram, maxMram;
        std::vector<Testing::MusicSubBank> banks;
        bool firstKept;
    } cases[] = {
        {0, 512, 0, {{0, 300, 0}, {0, 300, 0}}, true},
        {1, 512, 0, {{0, 300, 0}, {0, 300, 0}}, false},
        {2, 512, 0, {{0, 300, 0}, {0, 300, 0}}, false},
        {1, 0, 256, {{0, 0, 200}, {0, 0, 100}}, false},
        {1, 1024, 0, {{0, 300, 0}, {0, 300, 0}}, true},
        {2, 512, 0, {{5, 300, 0}, {1, 300, 0}}, false},
    };
    for (const auto& c : cases) {
        // A fresh engine for each case. GoogleTest also calls SetUp before the body and TearDown
        // after it, so both have to bear running twice in a row.
        SetUp();
        ASSERT_EQ(Add(SubBankMap(c.mode, c.maxAram, c.maxMram, c.banks)), 0);
        Bank(Track(0), "music/song.mvk");
        glue->files["music/song0.mus"] = std::vector<u8>(8, 0);
        glue->files["music/song1.mus"] = std::vector<u8>(8, 0);
        ASSERT_EQ(PATH_loadbank(Track(0), 0), 0);
        ASSERT_EQ(PATH_loadbank(Track(0), 1), 0) << "mode " << c.mode;
        RecordingTrack* t = static_cast<RecordingTrack*>(PATH_gettrackimp(Track(0)));
        EXPECT_EQ(t->GetSubBankPtr(0) != nullptr, c.firstKept) << "mode " << c.mode;
        EXPECT_NE(t->GetSubBankPtr(1), nullptr);
        // The first counter covers aramsize alone: 600 with both banks kept, 300 after an
        // eviction, and 0 in the case that budgets only the other memory.
        const u32 expectedFirst = (c.firstKept ? c.banks[0].aramsize : 0) + c.banks[1].aramsize;
        EXPECT_EQ(Record(Track(0))->subbankmem[0], expectedFirst);
        // The file name is the bank's name with the sub-bank index put before a new extension.
        const std::vector<std::string> names = {"music/song0.mus", "music/song1.mus"};
        EXPECT_EQ(glue->loads, names);
        TearDown();
    }
}

TEST_F(SubBanks, WithNoRecordFreeModeTwoEvictsTheLowestPriority) {
    ASSERT_EQ(Add(SubBankMap(2, 0, 0, {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}})), 0);
    RecordingTrack* t = Bank(Track(0));
    // With two records, both taken by sub-banks 1 and 2, the third load can only succeed by
    // evicting one of them.
    t->LimitRecords(2);
    for (const char* n : {"music/song0.mus", "music/song1.mus", "music/song2.mus"}) glue->files[n] = {0};
    ASSERT_EQ(PATH_loadbank(Track(0), 1), 0);
    ASSERT_EQ(PATH_loadbank(Track(0), 2), 0);
    EXPECT_EQ(PATH_loadbank(Track(0), 0), 0) << "sub-bank 1 (priority 2) goes";
    EXPECT_EQ(t->GetSubBankPtr(1), nullptr);
    EXPECT_EQ(PATH_loadbank(Track(0), 0), -188) << "already present";
    EXPECT_EQ(PATH_loadbank(Track(0), 3), -8) << "no such sub-bank";
}

TEST_F(SubBanks, OneLoadAtATimeAndMissingFilesFail) {
    ASSERT_EQ(Add(SubBankMap(0, 0, 0, {{0, 1, 0}, {0, 1, 0}})), 0);
    RecordingTrack* t = Bank(Track(0));
    EXPECT_EQ(PATH_loadbank(Track(0), 0), -39) << "no file";
    // A kept record would make the retry below return -188 instead of 0.
    EXPECT_EQ(t->GetSubBankPtr(0), nullptr) << "the record was not kept";
    glue->files["music/song0.mus"] = {0};
    glue->files["music/song1.mus"] = {0};
    glue->holdLoads = true;
    ASSERT_EQ(PATH_loadbank(Track(0), 0), 0);
    // Refused although it is another sub-bank and its file exists: the load still held blocks it.
    EXPECT_EQ(PATH_loadbank(Track(0), 1), -9999);
    PATH_event(kProject0, 0x01000001);
    RunTo(100);
    EXPECT_TRUE(t->plays.empty()) << "a track waits while its sub-bank loads";
    glue->holdLoads = false;
    RunTo(150);
    // -1 means that no load is pending; the play held back until now can then start.
    EXPECT_EQ(Record(Track(0))->pendingsubbank, -1);
    RunTo(200);
    EXPECT_EQ(t->plays.size(), 1u);
}

}  // namespace
}  // namespace PathTest
