// The bank back end on a started sound library: sub-banks from ".mus" files, segments as patches on
// voices, pause, the setters' ranges, and unloading what plays.
#include <cstring>

#include "path_library_fixture.h"
#include "testing/sound_bank_writer.h"

namespace PathTest {
namespace {

// Each test calls AddMap itself and then decides whether to load sub-bank 1, since the file is
// only made available here and not loaded.
class BankBackEnd : public LibraryBackEnd {
protected:
    // Track 0: part head 0 into segment node 1 playing patch 1 of sub-bank 1; two sub-banks.
    void AddMap() {
        Testing::MusicMapWriter w;
        w.nodes.push_back({.kind = 0, .branches = {{0, 127, 1}}});
        w.nodes.push_back({.kind = 1, .partHead = 0, .branches = {{0, 127, 1}}});
        // The position word holds the sub-bank in its high half and the patch in its low half.
        w.segments.push_back({(1u << 16) | 1u, 1000});
        w.tracks.push_back({.subBanks = {{0, 4, 0}, {0, 4, 0}}});
        w.events.push_back({.id = 1, .actions = {Testing::MakeMusicAction(1, 1, 4, 0xFF00u)}});
        map = w.Write();
        ASSERT_EQ(PATH_addmapfile(map.data(), static_cast<u32>(map.size())), 0);
        ASSERT_EQ(PATH_createbanktrack(Track(0), "music/song.mvk", 2), 0);
        track = PATH_createbankimp(Track(0));
        ASSERT_NE(track, nullptr);
        // 32000 samples at 32000 Hz last 1000 ms, the same as the segment's duration in the map.
        Testing::SoundTimbre pcm = Testing::SoundTimbre{}.Pcm16({std::vector<s16>(32000, 1000)}, 32000);
        const std::vector<u8> bank = Testing::SoundBankWriter{}.Patch({pcm}).Patch({pcm}).Build();
        // The name is the track's path without its extension, then the sub-bank number and ".mus",
        // which the load test checks.
        glue->files["music/song1.mus"] = Testing::MusicSubBankFile(bank);
    }
    std::vector<u8> map;
    Path::IPathTrack* track = nullptr;
};

TEST_F(BankBackEnd, ASegmentWhoseSubBankIsAbsentFailsAndTheTrackIsRestored) {
    AddMap();
    // No bank has been loaded, so the walk finds node 1 but the back end refuses to play it. The
    // direct Play call at the end shows that the -1 comes from the back end.
    PATH_event(kProject0, 0x01000001);
    Pass(50);
    EXPECT_EQ(Record(Track(0))->currentnode, -1) << "restored to stopped";
    EXPECT_EQ(Path::projects[0]->runningevents, 1) << "the move is tried again next pass";
    EXPECT_EQ(track->Play(1, 1u << 16, 1, 0, 1000), -1);
}

TEST_F(BankBackEnd, ALoadedSubBankPlaysPausesAndStopsWhenUnloaded) {
    AddMap();
    ASSERT_EQ(PATH_loadbank(Track(0), 1), 0);
    EXPECT_EQ(glue->loads, std::vector<std::string>{"music/song1.mus"});
    Pass(10);
    ASSERT_NE(track->GetSubBankPtr(1), nullptr);
    EXPECT_GE(track->GetSubBankPtr(1)->bankhandle, 0);
    PATH_event(kProject0, 0x01000001);
    Pass(50);
    PATHSTATUS status{};
    ASSERT_EQ(PATH_status(Track(0), &status), 1);
    EXPECT_EQ(status.playingnode, 1);
    EXPECT_EQ(status.timebuffered, 1000) << "32000 frames at 32000 Hz";
    EXPECT_EQ(PATH_trackstatus(Track(0)), 5);

    EXPECT_EQ(track->GetPitchMult(), 4096);
    PATH_pause(Track(0), 1);
    // A pause shows as a pitch multiplier of 0, and resuming must bring back the value from
    // before, 4096.
    EXPECT_EQ(track->GetPitchMult(), 0);
    PATH_pause(Track(0), 0);
    EXPECT_EQ(track->GetPitchMult(), 4096);
    // The setters refuse a value out of range and keep the old one, unlike PATHI_startfade, which
    // clamps its target. 16385 is one above the highest pitch.
    EXPECT_EQ(track->SetStretchMult(1000), -8);
    EXPECT_EQ(track->GetStretchMult(), 4096);
    EXPECT_EQ(track->SetPitchMult(16385), -8);

    // The record pointer is fetched and used under one hold of the lock, so the track cannot be
    // changed by a pass in between.
    PATHI_lock(Path::kLockForever);
    Path::PATHTRACK* record = PATHI_gettrackptr(Track(0));
    EXPECT_EQ(PATHI_unloadbank(record, 1), 0);
    PATHI_unlock();
    EXPECT_EQ(PATH_trackstatus(Track(0)), 1) << "unloading what plays stops the track";
    EXPECT_EQ(track->GetSubBankPtr(1), nullptr);
}

}  // namespace
}  // namespace PathTest
