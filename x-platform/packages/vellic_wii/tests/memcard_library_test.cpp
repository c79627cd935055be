/*
 * Runs save, load, boot-up, search, card-check and monitor jobs through the whole library and
 * compares what the game is told, what the player is shown and what is left on the flash. A
 * typical test puts files on the flash, queues the player's answers, runs one job to its end and
 * matches the recorded lines exactly. Texts read as M and the message's number in the text table;
 * number pairs are a task result and a card status. Failures are provoked by flash quotas,
 * injected call results and damaged files. Table tests keep one library for all cases, so each
 * case first clears the records and state it relies on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "memcard_fixture.h"
#include "testing/report_capture.h"
#include "testing/save_file_writer.h"

namespace {

using namespace VellicIface;
using Platform::NandTest::Call;
using Strings = std::vector<std::string>;

class Library : public VellicTest::MemcardLibrary {};

TEST_F(Library, SavesAndLoadsTheFileAndWritesTheBanner) {
    // The first four icons get different settings, one of them none of the 4, 8 and 12 frame
    // speeds; the last four keep the fixture's 8 frames.
    mPictures.iconInfo.animationPause[0] = REVIS_12FRAMES;
    mPictures.iconInfo.animationPause[1] = REVIS_8FRAMES;
    mPictures.iconInfo.animationPause[2] = REVIS_4FRAMES;
    mPictures.iconInfo.animationPause[3] = REVIS_NONE;
    Create();
    const std::vector<u8> header = Bytes(56, 3), body = Bytes(1000, 9);
    mGame.mAnswers = {CHOICE_OPTION1};  // continue at the ready message
    Save("TYV20", header, body);
    EXPECT_EQ(mGame.Outcomes(), (Strings{"SaveDone(TYV20)"}));
    // Ready, then the warning; nothing else reaches the player.
    EXPECT_EQ(mGame.mShown, (Strings{"M26", "M27"}));
    // Compares the whole file, headers and padding included, and not just the user's bytes.
    EXPECT_EQ(HostBytes("TYV20"), Testing::SaveFileWriter().UserHeader(header).UserBody(body).Bytes());

    const std::vector<u8> banner = HostBytes("banner.bin");
    ASSERT_EQ(banner.size(), 0x60A0u + 8 * 0x1200);
    NANDStatus status{};
    ASSERT_EQ(NANDGetStatus("banner.bin", &status), NAND_RESULT_OK);
    EXPECT_EQ(status.permission, 0x34);
    const auto* record = reinterpret_cast<const NANDBanner*>(banner.data());
    EXPECT_EQ(record->flag[3], 0);  // the icon animation repeats
    // Two bits an icon from the lowest: 12 frames 3, 8 frames 2, 4 frames 1, anything else 2.
    const u32 speeds = record->iconSpeed[0] << 8 | record->iconSpeed[1];
    // Read from the lowest pair up, icon 0 gives 11, icon 1 gives 10, icon 2 gives 01 and icon 3
    // falls back to 10. Only the low byte is compared, which holds these first four icons.
    EXPECT_EQ(speeds & 0xFF, 0b10011011u);
    EXPECT_EQ(record->bannerTexture[0], 0xB0);
    EXPECT_EQ(record->iconTexture[2][100], 0x03);
    // 4607 is the last byte of a 0x1200-byte icon, so the eighth picture is there up to its end.
    EXPECT_EQ(record->iconTexture[7][4607], 0x08);

    mGame.mCalls.clear();
    std::vector<u8> loadedHeader(56), loadedBody(1000);
    mGame.mAnswers = {CHOICE_OPTION1};
    Load("TYV20", loadedHeader, loadedBody, 56, 1000);
    EXPECT_EQ(mGame.Outcomes(), (Strings{"LoadDone(TYV20)"}));
    EXPECT_EQ(loadedHeader, header);
    EXPECT_EQ(loadedBody, body);
}

}  // namespace

namespace {

// Buffers with a guard after their sizes, to see that nothing is written past them.
struct GuardedBuffers {
    static constexpr u8 kGuard = 0xEE;
    // The 16 spare bytes lie behind the 56 and 1000 that the library is told about, so a longer
    // write lands in the guard.
    std::vector<u8> header = std::vector<u8>(56 + 16, kGuard);
    std::vector<u8> body = std::vector<u8>(1000 + 16, kGuard);
    bool GuardsIntact() const {
        // Starts at the size given to the load. The bytes before it are not checked, since a
        // failing load may have filled part of them.
        for (std::size_t i = 56; i < header.size(); ++i) {
            if (header[i] != kGuard) return false;
        }
        for (std::size_t i = 1000; i < body.size(); ++i) {
            if (body[i] != kGuard) return false;
        }
        return true;
    }
};

TEST_F(Library, CorruptAndShortFilesFailAsCorruptWithoutTouchingPastTheBuffers) {
    const std::vector<u8> header = Bytes(56, 1), body = Bytes(1000, 2);
    // Builds a new writer on each call, so that one case's damage does not carry over to the next.
    auto good = [&] { return Testing::SaveFileWriter().UserHeader(header).UserBody(body); };
    std::vector<u8> flipped = good().Bytes();
    // The body starts after 36 bytes of system and file header and 56 of user header. This flips
    // one bit of body byte 10, at offset 102 of the file.
    flipped[36 + 56 + 10] ^= 0x40;
    std::vector<u8> truncated = good().Bytes();
    // The headers and the body take 1092 bytes and are still complete; only the padding of the
    // 16384-byte block is cut. The file must be refused all the same.
    truncated.resize(5000);
    // The load asks for exactly 56 and 1000 bytes, so intact files of other sizes belong in this
    // table too, the smaller body as well as the larger one.
    struct Case {
        const char* name;
        std::vector<u8> bytes;
    } cases[] = {
        {"magic", good().Magic(0x4D433033).Bytes()},
        {"length on flash", good().FileSize(2 * 16384).Bytes()},
        {"file header signature", good().FileHeaderSignature(0x12345678).Bytes()},
        {"user header signature", good().HeaderSignature(0x12345678).Bytes()},
        {"user body signature", good().BodySignature(0x12345678).Bytes()},
        {"a body byte", flipped},
        {"a larger header", Testing::SaveFileWriter().UserHeader(Bytes(60, 1)).UserBody(body).Bytes()},
        {"a larger body", Testing::SaveFileWriter().UserHeader(header).UserBody(Bytes(1200, 2)).Bytes()},
        {"a smaller body", Testing::SaveFileWriter().UserHeader(header).UserBody(Bytes(900, 2)).Bytes()},
        {"truncated", truncated},
        {"four bytes", std::vector<u8>{0, 0, 0, 1}},
        {"empty", {}},
    };
    Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::ReportCapture quiet;
        PutHost("TYV20", c.bytes);
        mGame.mCalls.clear();
        mGame.mShown.clear();
        mGame.mAnswers = {CHOICE_OPTION1, CHOICE_OPTION1};  // continue at the ready message, then without loading
        GuardedBuffers buffers;
        Tasks().Load("TYV20", buffers.header.data(), 56, buffers.body.data(), 1000, u"Profile", u"Progress", nullptr);
        Run();
        // All these kinds of damage look the same to the game: result 2 with status 8.
        EXPECT_EQ(mGame.Outcomes(), (Strings{"Failed(2,8)"}));
        EXPECT_EQ(mGame.mShown.back(), "M29");
        EXPECT_TRUE(buffers.GuardsIntact());
        EXPECT_EQ(HostBytes("TYV20"), c.bytes) << "a corrupt file stays until the player deletes it";
    }
}

TEST_F(Library, ABodyAloneSkipsTheUserHeaderAndChecksOnlyTheBody) {
    const std::vector<u8> body = Bytes(1000, 2);
    // The user header's signature is wrong on purpose. The load can succeed only because the null
    // header buffer leaves that check out.
    PutHost("TYV20", Testing::SaveFileWriter().UserHeader(Bytes(56, 1)).HeaderSignature(1).UserBody(body).Bytes());
    Create();
    mGame.mAnswers = {CHOICE_OPTION1};
    std::vector<u8> none, loaded(1000);
    Load("TYV20", none, loaded, 56, 1000);
    EXPECT_EQ(mGame.Outcomes(), (Strings{"LoadDone(TYV20)"}));
    EXPECT_EQ(loaded, body);
}

TEST_F(Library, WithoutBuffersTheGameGivesThemOrCancels) {
    const std::vector<u8> header = Bytes(56, 1), body = Bytes(1000, 2);
    PutHost("TYV20", Testing::SaveFileWriter().UserHeader(header).UserBody(body).Bytes());
    Create();
    std::vector<u8> givenHeader(56), givenBody(1000), none;
    mGame.mReadyHeader = givenHeader.data();
    mGame.mReadyBody = givenBody.data();
    mGame.mAnswers = {CHOICE_OPTION1};
    // Two empty vectors arrive as null, so the library asks for buffers and LoadReady carries the
    // sizes 56 and 1000.
    Load("TYV20", none, none, 56, 1000);
    EXPECT_EQ(mGame.Outcomes(), (Strings{"LoadReady(TYV20,56,1000)", "LoadDone(TYV20)"}));
    EXPECT_EQ(givenHeader, header);
    EXPECT_EQ(givenBody, body);

    mGame.mCalls.clear();
    // A game that cancels ends with the same pair as a corrupt file, and the second answer is
    // there for a question after the ready message.
    mGame.mReadyAnswer = TASK_CANCEL;
    mGame.mAnswers = {CHOICE_OPTION1, CHOICE_OPTION1};
    Load("TYV20", none, none, 56, 1000);
    EXPECT_EQ(mGame.Outcomes(), (Strings{"LoadReady(TYV20,56,1000)", "Failed(2,8)"}));
}

TEST_F(Library, SpaceShortagesByTheFlashQuotas) {
    using Quota = Platform::NandTest::Quota;
    // Starts from the default quota and changes one limit, so that each case runs short of one
    // thing only.
    auto quota = [](auto change) {
        Quota q;
        change(q);
        return q;
    };
    // The first two cases sit on either side of a rounding step: 9 flash blocks show as 2 of the
    // player's, while a body one block smaller needs 8, which show as 1.
    struct Case {
        const char* name;
        Quota quota;
        u32 bodySize;
        std::string shown;
        s32 status;
    } cases[] = {
        // A body of 4 blocks makes a file of 5, and the missing banner adds 4 and a file: 9 blocks.
        {"system blocks", quota([](Quota& q) { q.systemFreeBlocks = 0; }), 4 * 16384,
         "Show(M22 2 blocks|M50|M42)", STATUS_INSUFFICIENT_SYS_BLOCK},
        {"system blocks, 8", quota([](Quota& q) { q.systemFreeBlocks = 0; }), 3 * 16384,
         "Show(M22 1 block|M50|M42)", STATUS_INSUFFICIENT_SYS_BLOCK},
        {"system files", quota([](Quota& q) { q.systemFreeFiles = 0; }), 1000, "Show(M23 Quorvane|M50|M42)",
         STATUS_INSUFFICIENT_SYS_FILE},
        {"home blocks", quota([](Quota& q) { q.homeBlockLimit = 5; }), 4 * 16384,
         "Show(M20 Profile Data Management 2 blocks|M50)", STATUS_INSUFFICIENT_HOME_BLOCK},
        {"home files", quota([](Quota& q) { q.homeFileLimit = 1; }), 1000, "Show(M21 Profile Data Management|M50)",
         STATUS_INSUFFICIENT_HOME_FILE},
    };
    Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::NandTest::SetQuota(c.quota);
        mGame.mCalls.clear();
        mGame.mAnswers = {CHOICE_OPTION1};  // continue without saving
        Save("TYV20", Bytes(56, 1), Bytes(c.bodySize, 2));
        // Compares all calls, messages included, to show that the space message comes alone and
        // before any ready message.
        EXPECT_EQ(mGame.mCalls, (Strings{c.shown, "Failed(2," + std::to_string(c.status) + ")"}));
        EXPECT_TRUE(HostBytes("TYV20").empty());
    }
    // The second option of a two-option space message is the system's menu.
    Platform::NandTest::SetQuota(cases[0].quota);
    // The body is small now, but with no free system blocks at all even this save is short. The
    // menu answer reaches the game as ReturnToMenuScreen instead of Failed.
    mGame.mCalls.clear();
    mGame.mAnswers = {CHOICE_OPTION2};
    Save("TYV20", Bytes(56, 1), Bytes(1000, 2));
    EXPECT_EQ(mGame.Outcomes(), (Strings{"ReturnToMenuScreen(4,11)"}));
}

TEST_F(Library, FlashErrorsReachTheGameAsItsStatuses) {
    const std::vector<u8> header = Bytes(56, 1), body = Bytes(1000, 2);
    const std::vector<u8> file = Testing::SaveFileWriter().UserHeader(header).UserBody(body).Bytes();
    struct Case {
        const char* name;
        bool load;
        Call call;
        s32 result;
        // Number of calls of this kind that pass before the result is injected.
        u32 skip;
        // In the damaged-flash loads the second answer decides: option 2 ends in Failed(2,5),
        // option 1 in Retry(5) and then a finished load.
        std::vector<MessageChoices> answers;
        std::string shown;  // the last message shown
        Strings outcomes;
    } cases[] = {
        {"save: open of damaged flash", false, Call::Open, NAND_RESULT_CORRUPT, 0, {CHOICE_OPTION1, CHOICE_OPTION1},
         "M49", {"Failed(2,5)"}},
        {"save: creation on damaged flash", false, Call::Create, NAND_RESULT_CORRUPT, 0,
         {CHOICE_OPTION1, CHOICE_OPTION1}, "M49", {"Failed(2,5)"}},
        {"save: a failed write", false, Call::Write, NAND_RESULT_FATAL_ERROR, 0, {CHOICE_OPTION1, CHOICE_OPTION1},
         "M28", {"Failed(2,7)"}},
        {"save: a close of damaged flash", false, Call::Close, NAND_RESULT_CORRUPT, 0,
         {CHOICE_OPTION1, CHOICE_OPTION1}, "M49", {"Failed(2,5)"}},
        {"save: the free area unknown", false, Call::GetAvailableArea, NAND_RESULT_UNKNOWN, 0, {CHOICE_OPTION1},
         "M27", {"Retry(7)", "SaveDone(TYV20)"}},
        // The look-up opens the file first; the load's own open is the second.
        {"load: no such file", true, Call::Open, NAND_RESULT_NOEXISTS, 1, {CHOICE_OPTION1, CHOICE_OPTION2},
         "M46 Profile Progress", {"Failed(2,9)"}},
        {"load: damaged flash", true, Call::Open, NAND_RESULT_CORRUPT, 1, {CHOICE_OPTION1, CHOICE_OPTION2}, "M49",
         {"Failed(2,5)"}},
        {"load: damaged flash, retried", true, Call::Open, NAND_RESULT_CORRUPT, 1,
         {CHOICE_OPTION1, CHOICE_OPTION1, CHOICE_OPTION1}, "M62", {"Retry(5)", "LoadDone(TYV20)"}},
        {"load: authentication", true, Call::Open, NAND_RESULT_AUTHENTICATION, 1, {CHOICE_OPTION1, CHOICE_OPTION1},
         "M29", {"Failed(2,8)"}},
        {"load: error correction", true, Call::Read, NAND_RESULT_ECC_CRIT, 1, {CHOICE_OPTION1, CHOICE_OPTION1}, "M29",
         {"Failed(2,8)"}},
    };
    Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::ReportCapture quiet;
        // The flash is shared by the cases, so files of the case before must go. The results are
        // ignored because the files may not exist.
        NANDDelete("TYV20");
        NANDDelete("banner.bin");
        if (c.load) PutHost("TYV20", file);
        mGame.mCalls.clear();
        mGame.mShown.clear();
        mGame.mAnswers.assign(c.answers.begin(), c.answers.end());
        // Injected only after the files are in place and right before the job, so that the skipped
        // calls are counted among the job's own.
        Platform::NandTest::InjectResult(c.call, c.result, c.skip);
        if (c.load) {
            std::vector<u8> h(56), b(1000);
            Load("TYV20", h, b, 56, 1000);
        } else {
            Save("TYV20", header, body);
        }
        EXPECT_EQ(mGame.Outcomes(), c.outcomes);
        EXPECT_EQ(mGame.mShown.back(), c.shown);
        // A save that fails may leave nothing under its name. The last outcome decides, because a
        // Retry line can come before a SaveDone.
        if (!c.load && c.outcomes.back() != "SaveDone(TYV20)") {
            EXPECT_TRUE(HostBytes("TYV20").empty());
        }
        // Clears what the case has injected so that it cannot reach the next one; the flash
        // library then has to be initialised again.
        Platform::NandTest::Reset();
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    }
}

}  // namespace

namespace {

TEST_F(Library, AnsweringNoToTheOverwriteWritesNothing) {
    const std::vector<u8> old = Testing::SaveFileWriter().UserHeader(Bytes(56, 7)).UserBody(Bytes(1000, 8)).Bytes();
    PutHost("TYV20", old);
    Create();
    // No is the first option because options follow the order of their bits, and IO_NO (64) lies
    // below IO_YES (128).
    mGame.mAnswers = {CHOICE_OPTION1};  // no
    Save("TYV20", Bytes(56, 1), Bytes(1000, 2));
    EXPECT_EQ(mGame.mCalls, (Strings{"Show(M25 Quorvane Profile Progress|M41|M40)", "Failed(2,0)"}));
    EXPECT_EQ(HostBytes("TYV20"), old);
    // The refusal comes before anything is written, so not even the banner appears.
    EXPECT_TRUE(HostBytes("banner.bin").empty());

    // An answer that is no option keeps the question up; yes goes on to the ready message.
    mGame.mCalls.clear();
    const std::vector<u8> header = Bytes(56, 1), body = Bytes(1000, 2);
    // Started without running to the end, as the test has to step in while the question is up. The
    // vectors are named because the job keeps pointers to them.
    StartSave("TYV20", header, body);
    // The answer queue is empty here, so these ticks bring up the question and leave it open.
    for (int i = 0; i < 20; ++i) Tick();
    mMemcard->MessageDone(CHOICE_NONE);
    mMemcard->MessageDone(CHOICE_OPTION3);
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(mGame.mShown.back(), "M25 Quorvane Profile Progress");
    // This answer is queued for the ready message; the overwrite question is answered directly on
    // the next line.
    mGame.mAnswers = {CHOICE_OPTION1};
    mMemcard->MessageDone(CHOICE_OPTION2);
    Run();
    // The question appears once in the list, so the answers that were turned down did not show it
    // again.
    EXPECT_EQ(mGame.mCalls, (Strings{"Show(M25 Quorvane Profile Progress|M41|M40)", "Show(M26|M43)", "Show(M27)",
                                     "SaveDone(TYV20)"}));
}

TEST_F(Library, WithAutosaveOnTheQuestionsAreAnsweredUnseen) {
    PutHost("TYV20", Testing::SaveFileWriter().UserHeader(Bytes(56, 7)).UserBody(Bytes(1000, 8)).Bytes());
    Create();
    TaskManager& tasks = Tasks();
    // Filled by hand and started directly, without the list being cleared, as nothing has run
    // since Create.
    tasks.mMainTask = TASK_SETAUTOSAVE;
    tasks.mTaskList[0].mTask = TASK_SETAUTOSAVE;
    tasks.mTaskList[0].mDetails.mSetAutosave.mState = AUTOSAVE_ENABLE;
    tasks.mTaskList[0].mDetails.mSetAutosave.mCardId = REV_FLASHMEMORY_PORT;
    tasks._StartTask();
    Run();
    EXPECT_EQ(mGame.mCalls, (Strings{"SetAutosaveDone(0,0,1)"}));

    mGame.mCalls.clear();
    const std::vector<u8> header = Bytes(56, 1), body = Bytes(1000, 2);
    // No answer is queued for this save. Had a question reached the player, the job would have
    // waited and Run would have failed.
    Save("TYV20", header, body);
    // The overwrite (25) and ready (26) questions never show; the warning does.
    EXPECT_EQ(mGame.mCalls, (Strings{"Show(M27)", "SaveDone(TYV20)"}));
    EXPECT_EQ(HostBytes("TYV20"), Testing::SaveFileWriter().UserHeader(header).UserBody(body).Bytes());

    // A damaged-flash message right after another is hidden during a save; hidden, it is answered with
    // its second option (the system's menu).
    Vellic::Message damaged;
    damaged.mMsg = Vellic::LMSG_TRC;
    damaged.info.trc.mMsgId = Vellic::LC_DAMAGED_NAND;
    tasks.mMainTask = TASK_SAVE;
    // Zero means the message goes to the player; otherwise the value is the flag under which it is
    // hidden. The same message gives both results, because the memory of the one before is kept
    // outside the message.
    EXPECT_EQ(tasks.FilterGuidelinesMessage(damaged), 0u);
    EXPECT_EQ(tasks.FilterGuidelinesMessage(damaged), u32{MSGFLAG_DAMAGED_NAND});
    tasks.mMainTask = TASK_CHECKCARD;
    EXPECT_EQ(tasks.FilterGuidelinesMessage(damaged), 0u);
    // The main task was set by hand just for the filter, so it is put back before a real job
    // starts.
    tasks.mMainTask = TASK_NONE;
    mGame.mCalls.clear();
    // With the flag set beforehand, the first damaged-flash message of the job is already hidden.
    // The save then ends in the menu with status 5, although no answer was queued.
    mMemcard->SetMessage(1, MSGFLAG_DAMAGED_NAND);
    StartSave("TYV20", header, body);
    // The search opens the save and the banner; the save's own opens come next.
    Platform::NandTest::InjectResult(Call::Open, NAND_RESULT_CORRUPT, 2);
    Run();
    EXPECT_EQ(mGame.mCalls, (Strings{"Show(M27)", "ReturnToMenuScreen(4,5)"}));
    mMemcard->SetMessage(0, MSGFLAG_DAMAGED_NAND);

    // Disabling completes at once, without a device task.
    mGame.mCalls.clear();
    // Earlier jobs have used the slots, so the list is cleared before the first one is filled
    // again.
    tasks._ClearTaskList();
    tasks.mMainTask = TASK_SETAUTOSAVE;
    tasks.mTaskList[0].mTask = TASK_SETAUTOSAVE;
    tasks.mTaskList[0].mDetails.mSetAutosave.mState = AUTOSAVE_DISABLE;
    tasks._StartTask();
    // No tick has run since the start: the callback comes from within _StartTask.
    EXPECT_EQ(mGame.mCalls, (Strings{"SetAutosaveDone(0,0,0)"}));
    EXPECT_FALSE(mMemcard->mImpl->mAutosaveEnabled);
    EXPECT_EQ(mMemcard->mImpl->mActiveTask, TASK_NONE);
}

TEST_F(Library, ACorruptFileDeletedByThePlayerTakesTheBannerAlong) {
    PutHost("TYV20", Testing::SaveFileWriter().UserHeader(Bytes(56, 7)).UserBody(Bytes(1000, 8)).Magic(1).Bytes());
    PutHost("banner.bin", std::vector<u8>(0x60A0, 0));
    Create();
    mGame.mAnswers = {CHOICE_OPTION1, CHOICE_OPTION2, CHOICE_OPTION2};  // continue, delete, delete
    std::vector<u8> header(56), body(1000);
    Testing::ReportCapture quiet;
    // Calls the task manager directly, since the fixture's Load would run to the end and pass the
    // point examined below.
    Tasks().Load("TYV20", header.data(), 56, body.data(), 1000, u"Profile", u"Progress", nullptr);
    int ticks = 0;
    // Stops as soon as the delete warning is up. The bound of 500 ticks turns a wrong path into a
    // failure instead of an endless loop.
    while (mGame.mShown.empty() || mGame.mShown.back() != "M37") {
        Tick();
        ASSERT_LT(++ticks, 500);
    }
    // Not resettable while the delete warning shows; the file lasts its 3 seconds.
    EXPECT_FALSE(mMemcard->mImpl->mIsResettable);
    // 70 ticks of 40 ms are 2800 ms, just under the 3 seconds, so the file must still be there.
    for (int i = 0; i < 70; ++i) Tick(40);
    EXPECT_FALSE(HostBytes("TYV20").empty());
    Run();
    EXPECT_EQ(mGame.mShown, (Strings{"M61", "M62", "M29", "M48", "M37"}));
    // Deleting gives result 1 with status 10, which the game can tell from the (2,8) of a player
    // who goes on without loading.
    EXPECT_EQ(mGame.Outcomes(), (Strings{"Failed(1,10)"}));
    EXPECT_TRUE(mMemcard->mImpl->mIsResettable);
    EXPECT_TRUE(HostBytes("TYV20").empty());
    EXPECT_TRUE(HostBytes("banner.bin").empty());
}

TEST(LibraryStatus, DeviceStatusesAsTheGamesStatuses) {
    // The device status is a plain number so that 99, which is no status at all, can be tried too.
    // The mapping is not one to one: a missing file and a missing directory become the same
    // status, and a full card has no counterpart and becomes unknown.
    const std::pair<s32, CardStatus> cases[] = {
        {Vellic::STATUS_OK, STATUS_OK},
        {Vellic::STATUS_CARD_UNFORMATTED, STATUS_CARD_UNFORMATTED},
        {Vellic::STATUS_CARD_DAMAGED, STATUS_CARD_DAMAGED},
        {Vellic::STATUS_CARD_FULL, STATUS_UNKNOWN},
        {Vellic::STATUS_ACCESS_DENIED, STATUS_WRONG_DEVICE},
        {Vellic::STATUS_INSUFFICIENT_SYS_BLOCK, STATUS_INSUFFICIENT_SYS_BLOCK},
        {Vellic::STATUS_INSUFFICIENT_HOME_FILE, STATUS_INSUFFICIENT_HOME_FILE},
        {Vellic::STATUS_FILE_NOT_FOUND, STATUS_ENTRY_NOT_FOUND},
        {Vellic::STATUS_DIRECTORY_NOT_FOUND, STATUS_ENTRY_NOT_FOUND},
        {Vellic::STATUS_TOO_MANY_OPENED_FILES, STATUS_CARD_ERROR},
        {Vellic::STATUS_FAILED, STATUS_CARD_ERROR},
        {Vellic::STATUS_RANGE_ERROR, STATUS_ENTRY_CORRUPTED},
        {Vellic::STATUS_FILE_CORRUPTED, STATUS_ENTRY_CORRUPTED},
        {Vellic::STATUS_CANNOTMOUNT, STATUS_CANNOTMOUNT},
        {Vellic::STATUS_FILE_DELETED, STATUS_ENTRY_DELETED},
        {Vellic::STATUS_CARD_REMOVED, STATUS_CARD_REMOVED},
        {Vellic::STATUS_EXIT_TO_CARD_MANAGER, STATUS_EXIT_TO_CARD_MANAGER},
        {Vellic::STATUS_UNKNOWN, STATUS_UNKNOWN},
        {99, STATUS_UNKNOWN},
    };
    for (const auto& [device, game] : cases) EXPECT_EQ(TranslateStatus(device), game) << device;
}

// Builds a job of three slots that run as one: the check itself, a search for all entries and a
// load of TYV20 to TYV22 into buffers of their own. The game gets a line for each of the three
// loads and one BootupCheckDone at the end.
class BootupJob : public VellicTest::MemcardLibrary {
protected:
    void StartJob() {
        // The request and the array pointing to it are members, because the job still uses them
        // after StartJob has returned.
        mReq.mNumSaves = 1;
        mReq.mSaveInfo = mSaveInfo;
        mReqs[0] = &mReq;
        TaskManager& tasks = Tasks();
        tasks._ClearTaskList();
        tasks.mMainTask = TASK_BOOTUPCHECK;
        tasks.mTaskList[0].mTask = TASK_BOOTUPCHECK;
        BootupCheckParams& params = tasks.mTaskList[0].mDetails.mBootupCheck.mBootupParams;
        params.mEntryNamePattern = "TYV2#";
        params.mNumSaveTypes = 1;
        params.mSaveReqs = mReqs;
        tasks.mTaskList[1].mTask = TASK_FINDENTRIES;
        std::snprintf(tasks.mTaskList[1].mDetails.mFindEntries.mEntryNamePattern, 64, "*");
        tasks.mTaskList[2].mTask = TASK_LOAD;
        auto& load = tasks.mTaskList[2].mDetails.mLoad;
        // Allocated by the task manager and not by the test, since the descriptions are freed with
        // the job.
        load.mLoadInfos = TaskManager::AllocLoadInfos(3);
        load.mNumEntries = 3;
        for (u32 i = 0; i < 3; ++i) {
            LoadInfo& info = load.mLoadInfos[i];
            std::snprintf(info.mEntryName, 64, "TYV2%u", i);
            info.mHeader = mHeaders[i].data();
            info.mBody = mBodies[i].data();
            info.mHeaderSize = 56;
            info.mBodySize = 1000;
        }
        tasks._StartTask();
    }
    SaveReq mReq;
    SaveReq* mReqs[1] = {};
    std::vector<u8> mHeaders[3] = {std::vector<u8>(56), std::vector<u8>(56), std::vector<u8>(56)};
    std::vector<u8> mBodies[3] = {std::vector<u8>(1000), std::vector<u8>(1000), std::vector<u8>(1000)};
};

TEST_F(BootupJob, NoSaveOnTheFlash) {
    Create();
    // Counted after Create, as a living library holds blocks of its own, and before the job
    // allocates its load descriptions.
    const std::size_t blocks = mAllocator.mLive.size();
    StartJob();
    Run();
    // Each of the three names fails by itself with status 9, and the result of the check follows
    // last.
    EXPECT_EQ(mGame.mCalls, (Strings{"Failed(1,9)", "Failed(1,9)", "Failed(1,9)", "BootupCheckDone(9,none,0)"}));
    EXPECT_EQ(mAllocator.mLive.size(), blocks) << "the load descriptions are freed";
}

TEST_F(BootupJob, TheSaveFoundIsLoaded) {
    const std::vector<u8> header = Bytes(56, 4), body = Bytes(1000, 5);
    PutHost("TYV21", Testing::SaveFileWriter().UserHeader(header).UserBody(body).Bytes());
    // Does not match the pattern TYV2# and is none of the three names, so it must not show up in
    // the calls.
    PutHost("other", Testing::SaveFileWriter().Bytes());
    Create();
    StartJob();
    Run();
    // The ready message is answered for the player; the warning shows.
    EXPECT_EQ(mGame.mCalls, (Strings{"Failed(1,9)", "Show(M62)", "LoadDone(TYV21)", "Failed(1,9)",
                                     "BootupCheckDone(9,found,0)"}));
    // Index 1 belongs to TYV21. The failures before and after it are TYV20 and TYV22, so a missing
    // entry does not stop the ones behind it.
    EXPECT_EQ(mHeaders[1], header);
    EXPECT_EQ(mBodies[1], body);
}

TEST_F(Library, ReleasingMidTaskOrWithAMessagePendingFreesEverything) {
    Create();
    mGame.mAnswers = {CHOICE_OPTION1};
    const std::vector<u8> header = Bytes(56, 1), body = Bytes(1000, 2);
    StartSave("TYV20", header, body);
    int ticks = 0;
    // The two messages are the ready message and the warning, so the loop ends while the warning
    // still holds the save.
    while (mGame.mShown.size() < 2) {
        Tick();
        ASSERT_LT(++ticks, 500);
    }
    EXPECT_FALSE(mMemcard->mImpl->mIsResettable);  // the save warning shows
    // Emptied so that the check after Destroy shows that releasing makes no callback.
    mGame.mCalls.clear();
    Destroy();  // the fixture finds every block returned and the thread joined
    EXPECT_TRUE(mGame.mCalls.empty());
    // The save was given up while its warning was up, so no file may exist.
    EXPECT_TRUE(HostBytes("TYV20").empty());
    // Both counts must be back at zero, which shows that the library has let go of the thread and
    // the mutex.
    EXPECT_EQ(mThread.mRefs, 0);
    EXPECT_EQ(mMutex.mRefs, 0);

    // A message waits uncollected at the end.
    Create();
    StartSave("TYV20", header, body);
    // Steps the thread alone. Without an Update nothing collects what it posts.
    mThread.Step(5);
    Destroy();
    EXPECT_TRUE(mAllocator.mLive.empty());
}

TEST_F(Library, AThreadThatCannotStartFailsTheCreation) {
    VellicTest::TraceCapture trace;
    mThread.mRefuseBegin = true;
    // Calls the library directly, because the fixture's Create asserts that it gets one.
    EXPECT_EQ(MemcardInterface::Create(mSystem, &mGame, mInfo), nullptr);
    EXPECT_TRUE(trace.Contains("the task thread cannot be started"));
    // What was allocated before the thread refused has to be returned, and no half-made instance
    // may stay behind.
    EXPECT_TRUE(mAllocator.mLive.empty());
    EXPECT_EQ(gInstance, nullptr);
}

TEST_F(Library, MissingOrShortPicturesGiveBlankFramesOrNoBanner) {
    // Frame 3 is shorter than the 4608 bytes of an icon and frame 5 has no data; these are the 2
    // of 8 reported below.
    mPictures.iconInfo.imageDataSize[3] = 4000;
    mPictures.iconInfo.imageData[5] = nullptr;
    {
        VellicTest::TraceCapture trace;
        Create();
        // One line covers both bad frames.
        EXPECT_EQ(trace.Lines().size(), 1u);
        EXPECT_TRUE(trace.Contains("2 of 8 icon frames"));
    }
    mGame.mAnswers = {CHOICE_OPTION1};
    Save("TYV20", Bytes(56, 1), Bytes(1000, 2));
    const std::vector<u8> banner = HostBytes("banner.bin");
    // Bad frames keep their place as zeros, so the file has its full length and the neighbours 2
    // and 6 still hold their own pictures, 3 and 7.
    ASSERT_EQ(banner.size(), 61600u);
    const auto* record = reinterpret_cast<const NANDBanner*>(banner.data());
    EXPECT_EQ(record->iconTexture[2][0], 0x03);
    EXPECT_EQ(record->iconTexture[3][0], 0x00);
    EXPECT_EQ(record->iconTexture[5][4607], 0x00);
    EXPECT_EQ(record->iconTexture[6][0], 0x07);
    // The pictures are reported on during Create, so the next case needs a new library.
    Destroy();

    // Without these files the save meets no overwrite question, and a banner found afterwards
    // could only be a new one.
    NANDDelete("banner.bin");
    NANDDelete("TYV20");
    // Unlike a bad icon frame, a short banner picture drops the whole banner file. The save itself
    // must still succeed.
    mPictures.bannerInfo.imageDataSize = 24575;
    {
        VellicTest::TraceCapture trace;
        Create();
        EXPECT_TRUE(trace.Contains("no banner is written"));
    }
    mGame.mAnswers = {CHOICE_OPTION1};
    mGame.mCalls.clear();
    Save("TYV20", Bytes(56, 1), Bytes(1000, 2));
    EXPECT_EQ(mGame.Outcomes(), (Strings{"SaveDone(TYV20)"}));
    EXPECT_TRUE(HostBytes("banner.bin").empty());
}

TEST_F(Library, FindsTheGamesEntries) {
    // The headers and the body are 36 + 56 + 143304 = 143396 bytes, which round up to 9 blocks or
    // 147456 bytes. Less the 28 of the file header, that leaves the 147428 expected below.
    PutHost("TYV20", Testing::SaveFileWriter().UserBody(Bytes(143360 - 56, 1)).UserHeader(Bytes(56, 2)).Bytes());
    PutHost("TYV23", Testing::SaveFileWriter().Bytes());
    // This file and the banner do not fit the pattern and must stay out of the list.
    PutHost("other", Testing::SaveFileWriter().Bytes());
    PutHost("banner.bin", std::vector<u8>(100, 0));
    Create();
    Tasks().FindEntries("TYV2#", nullptr);
    Run();
    // 9 flash blocks are 2 of the player's; the user data is the length on flash less the file header.
    EXPECT_EQ(mGame.mCalls, (Strings{"ClearEntries", "FoundEntry(TYV20,0,2,147428)", "FoundEntry(TYV23,0,1,16356)",
                                     "FindEntriesDone(0)"}));
    mGame.mCalls.clear();
    Tasks().FindEntries("XYZ*", nullptr);
    Run();
    // A search without a match still clears the game's list first and then ends with status 9.
    EXPECT_EQ(mGame.mCalls, (Strings{"ClearEntries", "FindEntriesDone(9)"}));
}

}  // namespace

namespace {

TEST_F(Library, ChecksTheCardAndItsFreeSpace) {
    Platform::NandTest::Quota quota;
    // Limits chosen so that the free space is set by the test.
    quota.systemFreeBlocks = 300;
    quota.systemFreeFiles = 20;
    Platform::NandTest::SetQuota(quota);
    Create();
    mMemcard->CheckCard(REV_FLASHMEMORY_PORT);
    Run();
    EXPECT_EQ(mGame.mCalls, (Strings{"CardChecked(4096,0)"}));
    u32 blocks = 0, files = 0;
    // Asks the flash itself for the expected figures, so the test does not depend on how a quota
    // turns into free space.
    ASSERT_EQ(NANDGetAvailableArea(&blocks, &files), NAND_RESULT_OK);
    EXPECT_EQ(Tasks().mRecentCardInfo.mFreeSpace, blocks);
    EXPECT_EQ(Tasks().mRecentCardInfo.mFreeFiles, files);

    // While a job runs the last card information answers at once.
    mGame.mCalls.clear();
    // Only started, not run, so the search is still the running job when the card check comes in.
    Tasks().FindEntries("*", nullptr);
    mMemcard->CheckCard(REV_FLASHMEMORY_PORT);
    // No tick lies between the two calls, so the answer must have come from within CheckCard.
    EXPECT_EQ(mGame.mCalls, (Strings{"ClearEntries", "CardChecked(4096,0)"}));
    Run();
}

// While the monitor is the main task each completed operation's status is held against the last one
// reported: entry statuses count as a good card; removed then no card, and changed then good, are
// already known; any other change is reported. The monitor stays the main task throughout.
TEST_F(Library, TheMonitorReportsEachChangeOfTheCardsStatusOnce) {
    Create();
    TaskManager& tasks = Tasks();
    tasks._ClearTaskList();
    // Set by hand, since the test calls CompleteTask itself and never steps the thread.
    tasks.mMainTask = TASK_MONITOR;
    struct Step {
        CardStatus status;
        const char* reported;  // null: nothing
    };
    // The order counts, because each status is held against the one before: no card after removed
    // is silent, while removed after no card is reported.
    const Step steps[] = {{STATUS_OK, nullptr},
                          {STATUS_ENTRY_NOT_FOUND, nullptr},
                          {STATUS_NO_CARD, "CardChanged(1)"},
                          {STATUS_CARD_REMOVED, "CardChanged(3)"},
                          {STATUS_NO_CARD, nullptr},
                          {STATUS_CARD_CHANGED, "CardChanged(2)"},
                          {STATUS_OK, nullptr},
                          {STATUS_ENTRY_CORRUPTED, nullptr},
                          {STATUS_ENTRY_DELETED, nullptr},
                          {STATUS_CARD_DAMAGED, "CardChanged(5)"},
                          {STATUS_CARD_DAMAGED, nullptr}};
    for (const Step& step : steps) {
        mGame.mCalls.clear();
        // The result is a failure in each step, even with a good status, so only the status can
        // make the difference.
        tasks.CompleteTask(RESULT_FAILED, step.status, nullptr);
        EXPECT_EQ(mGame.mCalls, step.reported != nullptr ? Strings{step.reported} : Strings{}) << "status " << step.status;
        EXPECT_EQ(tasks.mMainTask, TASK_MONITOR);
    }
    tasks.mMainTask = TASK_NONE;
}

}  // namespace
