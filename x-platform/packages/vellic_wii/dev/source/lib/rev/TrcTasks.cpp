/*
 * Runs the save, load, delete, list, start-game and card query dialogues as state machines that
 * advance by one Step per pass. Each of these tasks goes through MountPrologue, then its own
 * states, until EndWith records the outcome and sets TS_DONE; the next pass calls Done, which pops
 * the task and posts the closing message. Questions go out in the one task message filled by Show,
 * and replies come back through Answer, which reads them against the option mask of the last Show.
 * Sub-tasks are shared objects in REVInterface: the parent fills one in after its Init, starts it,
 * and reads the results from that object when resumed.
 */
#include "rev/TrcTasks.h"

#include <cstring>

#include "cmn/Locale.h"
#include "rev/REVInterface.h"

namespace Vellic {

// Enters the space check as part of the banner's size, so raising it raises the blocks a game
// without banner.bin is said to need.
u32 gNumBannerIcons = 8;

namespace {

constexpr char16_t kNoTypeName[] = {8, 0};  // stands for a missing type name in a message

}  // namespace

// An answer is a position, not an option: the n-th option message picks the n-th set bit of the
// mask, counted from the lowest. With mask 0b1010, UMSG_OPTION2 passes over bit 2 and returns 8,
// while UMSG_OPTION3 finds no bit and gives IO_NONE. Labels handed to Show must therefore stand in
// the order of their bits, lowest first.
u32 ConvertUmsgToOption(UserMessage message, u32 mask, TaskID task) {
    // Dropped before the counting, so that outside start game this bit takes up no position and
    // the later options keep theirs.
    if (task != TID_TRC_STARTGAME) mask &= ~static_cast<u32>(IO_MANAGE);
    if (message < UMSG_OPTION1 || message > UMSG_OPTION4) return IO_NONE;
    s32 n = message - UMSG_OPTION1;
    // The test for zero ends the loop when the mask has its top bit set: the shift then pushes the
    // bit out, and 0 <= mask would hold forever.
    for (u32 bit = 1; bit != 0 && bit <= mask; bit <<= 1) {
        if ((mask & bit) != 0 && n-- == 0) return bit;
    }
    return IO_NONE;
}

// Eight flash blocks make one block as shown to the player, rounded up: 1 and 8 give 1, 9 gives 2,
// and 0 stays 0.
u32 PlayerBlocks(u32 flashBlocks) { return (flashBlocks + 7) / 8; }

// [SECTION] Common steps

void TaskTrc::Init(bool notify) {
    // The task objects are reused from run to run, so the handle, flags and answer mask of the
    // last run are wiped before the task starts.
    Clear();
    REVTask::Init(notify);
}

// Only forgets the handle and does not close the file; closing is done by the save and load steps
// through the driver.
void TaskTrc::Clear() {
    mFileHandle = nullptr;
    mMounted = false;
    mFileOpened = false;
    mAnswerMask = 0;
}

// Shared first stage, spread over three substates: start the mount, hand its outcome to the card
// status task, then read that task's verdict. It gives true once the card can be used. On false
// the caller must simply return, because a sub-task is still to run or EndWith has already chosen
// the end. The caller sets mSubstate to 0 before the first call, and again afterwards if its next
// state uses substates.
bool TaskTrc::MountPrologue(REVInterface& rev) {
    if (mSubstate == 0) {
        mMounted = false;
        rev.mTaskTrcMount.Init(false);
        rev.mTaskTrcMount.mTrcTaskID = mID;
        rev.mTaskTrcMount.mCardID = mCardID;
        rev.StartSubtask(rev.mTaskTrcMount);
        mSubstate = 1;
        return false;
    }
    if (mSubstate == 1) {
        const TaskTrcMount& mount = rev.mTaskTrcMount;
        // Start game goes straight on after a good mount; the other tasks, and a failed mount,
        // pass through the card status task.
        if (mID == TID_TRC_STARTGAME && mount.mTaskResult == RESULT_SUCCESS) {
            mMounted = true;
            return true;
        }
        TaskShowCardStatusMsg& show = rev.mTaskShowCardStatusMsg;
        show.Init(false);
        show.mTrcTaskID = mID;
        show.mInResult = mount.mTaskResult;
        show.mInStatus = mount.mCardStatus;
        rev.StartSubtask(show);
        mSubstate = 2;
        return false;
    }
    const TaskShowCardStatusMsg& show = rev.mTaskShowCardStatusMsg;
    if (show.mTaskResult == RESULT_SUCCESS) {
        mMounted = true;
        return true;
    }
    // Covers a cancel or a retry as well as a failure. The state is now TS_DONE, so the caller
    // must not set another one after the false.
    EndWith(show.mTaskResult, show.mCardStatus);
    return false;
}

// Replaces the whole task message with a question or notice and remembers the mask that the reply
// will be read against. With `carry` the message also takes the task's present result and status,
// so these must be set before the call; without it they stay as Clear left them. A notice that
// needs no reply passes no options and IO_NONE.
void TaskTrc::Show(REVInterface& rev, u32 id, const char16_t* text, std::initializer_list<u32> options, u32 mask,
                   bool carry) {
    REVMessage& message = rev.TaskMsg();
    message.Clear();
    message.mMsg = LMSG_TRC;
    if (carry) {
        message.mTaskResult = mTaskResult;
        message.mCardStatus = mCardStatus;
    }
    Trc& trc = message.info.trc;
    trc.mMsgId = id;
    trc.mMsg = text;
    for (u32 option : options) {
        // The reply can name only four options, UMSG_OPTION1 to UMSG_OPTION4, so labels past the
        // fourth are dropped.
        if (trc.mNumOptions == 4) break;
        trc.mOptions[trc.mNumOptions].mMsgId = option;
        trc.mOptions[trc.mNumOptions].mMsg = Locale::GetString(option, nullptr);
        ++trc.mNumOptions;
    }
    mAnswerMask = mask;
    // Without this, the reply to the previous question would still be there on the next pass and
    // would be taken as the reply to this one.
    rev.ClearUserMessage();
}

// False means that no reply has come yet. True can still come with IO_NONE, when the message
// matches no option of the mask, so each caller needs a branch for that. The reply is not consumed
// here: a state that goes on waiting must clear it itself.
bool TaskTrc::Answer(REVInterface& rev, u32* option) {
    const UserMessage message = rev.LastUserMessage();
    if (message == UMSG_NONE) return false;
    *option = ConvertUmsgToOption(message, mAnswerMask, mID);
    return true;
}

// Only records the outcome; the task is popped and reported on its next Step, when TS_DONE leads
// to Done.
void TaskTrc::EndWith(TaskResult result, CardStatus status) {
    mTaskResult = result;
    mCardStatus = status;
    mState = TS_DONE;
    mSubstate = 0;
}

void TaskTrc::Done(REVInterface& rev, LibMessage done) {
    mMounted = false;
    rev.EndTask(*this);
    rev.Post(done, mTaskResult, mCardStatus);
}

// The singular depends on the rounded number the player sees, not on flash blocks: 5 flash blocks
// show as 1 and take the singular, 9 show as 2 and take the plural.
const char16_t* TaskTrc::UnitText(u32 flashBlocks) {
    return Locale::GetString(PlayerBlocks(flashBlocks) == 1 ? LC_BLOCK : LC_BLOCKS, nullptr);
}

// Picks the message by the kind of shortage. Shortages of system space also offer the return to
// the menu, while those of the game's own space name the delete screen and offer only to go on
// without saving. STATUS_OK would land in the default branch, so callers must sort it out first.
void TaskTrc::ShowSaveSpace(REVInterface& rev, const FileInfo& info, CardStatus status, u32 blocks) {
    const char16_t* name = info.fileTypeName != nullptr ? info.fileTypeName : info.fileContentName;
    const s32 shown = static_cast<s32>(PlayerBlocks(blocks));
    const u32 mask = IO_CONTINUE | IO_MENU_SCREEN;
    switch (status) {
        case STATUS_INSUFFICIENT_SYS_BLOCK: {
            const char16_t* unit = UnitText(blocks);
            // The letters give the type of each argument in order, d for the s32 count and s for a
            // string, so letters and arguments must be changed together.
            Show(rev, LC_SAVE_SYSBLOCK, Locale::GetString(LC_SAVE_SYSBLOCK, "ds", shown, unit),
                 {LC_CONTINUE_WITHOUT_SAVE, LC_RETURN_TO_MENU}, mask);
            break;
        }
        case STATUS_INSUFFICIENT_SYS_FILE:
            Show(rev, LC_SAVE_SYSINODE, Locale::GetString(LC_SAVE_SYSINODE, "s", info.gameTitle),
                 {LC_CONTINUE_WITHOUT_SAVE, LC_RETURN_TO_MENU}, mask);
            break;
        case STATUS_INSUFFICIENT_HOME_BLOCK: {
            const char16_t* unit = UnitText(blocks);
            Show(rev, LC_SAVE_HOMEBLOCK,
                 Locale::GetString(LC_SAVE_HOMEBLOCK, "ssds", name, info.deleteScreen, shown, unit),
                 {LC_CONTINUE_WITHOUT_SAVE}, mask);
            break;
        }
        default:
            Show(rev, LC_SAVE_HOMEINODE, Locale::GetString(LC_SAVE_HOMEINODE, "ss", name, info.deleteScreen),
                 {LC_CONTINUE_WITHOUT_SAVE}, mask);
            break;
    }
}

// [SECTION] Sub-tasks

void TaskTrcMount::Step(REVInterface& rev) {
    if (mState == TS_START) {
        mTaskResult = RESULT_UNKNOWN;
        mCardStatus = STATUS_UNKNOWN;
        mState = TS_DONE + 1;
        return;
    }
    rev.ClearUserMessage();
    mTaskResult = RESULT_SUCCESS;
    mCardStatus = STATUS_OK;
    rev.EndTask(*this);
}

// Turns the mount's outcome into one verdict for MountPrologue and posts no message itself. Cancel
// and retry pass through unchanged. A shortage of space counts as success here, because the space
// check deals with it later. The range test relies on the shortage values standing together in
// CardStatus, from the system block to the home file.
void TaskShowCardStatusMsg::Step(REVInterface& rev) {
    mCardStatus = mInStatus;
    if (mInResult == RESULT_CANCELLED || mInResult == RESULT_RETRY) {
        mTaskResult = mInResult;
    } else if (mInStatus == STATUS_OK || (mInStatus >= STATUS_INSUFFICIENT_SYS_BLOCK &&
                                          mInStatus <= STATUS_INSUFFICIENT_HOME_FILE)) {
        mTaskResult = RESULT_SUCCESS;
    } else {
        mTaskResult = RESULT_FAILED;  // the flash has no other card states to show
    }
    rev.EndTask(*this);
}

// Leaves mSectorSize alone. It is a divisor in Count and Step, so it must not be zero when the
// check runs.
void TaskTrcCheckSpace::Clear() {
    TaskTrc::Clear();
    mFileInfo = FileInfo();
    mTaskID = TID_NONE;
    mBlocksFree = mBlocksUsed = mBlocksNeeded = 0;
    mFilesFree = mFilesUsed = mFilesNeeded = 0;
    mFileExists = false;
    mBlocksStillNeeded = mFilesStillNeeded = 0;
}

// Adds one file to what the game already holds, rounded up to whole sectors: with 16384-byte
// sectors, 16385 bytes take 2 blocks. An empty file takes no blocks but still counts as a file.
void TaskTrcCheckSpace::Count(u32 length) {
    mBlocksUsed += (length + mSectorSize - 1) / mSectorSize;
    ++mFilesUsed;
}

namespace {
enum CheckSpaceState : s32 { kWalk = 3, kAsk };
}

// Works out how much space is still missing for what the parent wants to write. It first fetches
// the needs, then walks the matching files one per pass and adds up those that already belong to
// the game, and at the end asks the driver whether the remainder fits. With mNotifyUser the game
// decides file by file what counts; without it only the exact name does.
void TaskTrcCheckSpace::Step(REVInterface& rev) {
    if (mState == TS_START) {
        // Start game takes its totals from the start-game task, and a save works them out from its
        // file size. Other kinds, such as the save check, keep the numbers the parent stored after
        // Init.
        if (mTaskID == TID_TRC_STARTGAME) {
            mBlocksNeeded = rev.mTaskTrcStartGame.mInfo.totalBlocksNeeded;
            mFilesNeeded = rev.mTaskTrcStartGame.mInfo.totalFilesNeeded;
        } else if (mTaskID == TID_TRC_SAVEFILE) {
            // Rounds up after adding 8 bytes: with 16384-byte sectors a size of 16376 needs 1
            // block and 16377 needs 2.
            mBlocksNeeded = (static_cast<u32>(mFileInfo.fileByteSize) + 8 + mSectorSize - 1) / mSectorSize;
            mFilesNeeded = 1;
        }
        mBlocksUsed = mFilesUsed = 0;
        mFileExists = false;
        if (NANDGetAvailableArea(&mBlocksFree, &mFilesFree) != NAND_RESULT_OK) {
            mTaskResult = RESULT_RETRY;
            mCardStatus = STATUS_FAILED;
            rev.EndTask(*this);
            return;
        }
        // There is no return here, so the first search is made in this same pass.
        mState = kWalk;
        mSubstate = 1;  // the first search starts a listing
    }
    if (mState == kAsk) {
        const UserMessage answer = rev.LastUserMessage();
        // Any message other than yes or no is passed over and the question stays open. On yes,
        // LastFind still holds the file asked about, since no search is made while waiting.
        if (answer != UMSG_YES && answer != UMSG_NO) return;
        if (answer == UMSG_YES) Count(rev.LastFind().info.fileInfo.fileSize);
        mState = kWalk;
        return;
    }
    const bool first = mSubstate == 1;
    mSubstate = 0;
    // strcmp below must not be given a null pointer.
    const char* name = mFileInfo.fileName != nullptr ? mFileInfo.fileName : "";
    if (rev.Find(mCardID, name, first)) {
        const FindResult& found = rev.LastFind();
        // The search can match more than this one name, so only an equal name marks the file as
        // existing.
        const bool exact = std::strcmp(found.fileName, name) == 0;
        if (exact) mFileExists = true;
        if (mNotifyUser) {
            // Copies just the REVMessage part of the find result, so the question carries the
            // file's details, and then changes the kind of the message to the question.
            rev.TaskMsg() = static_cast<const REVMessage&>(found);
            rev.TaskMsg().mMsg = LMSG_IS_IT_YOUR_FILE;
            rev.ClearUserMessage();
            mState = kAsk;
        } else if (exact) {
            Count(found.info.fileInfo.fileSize);
        }
        return;
    }
    // Files already there reduce the need, since they are counted as space the game has: 5 needed
    // and 3 used leave 2. With 8 used the answer is 0; the comparison keeps the unsigned
    // subtraction from wrapping.
    u32 blocks = mBlocksNeeded > mBlocksUsed ? mBlocksNeeded - mBlocksUsed : 0;
    u32 files = mFilesNeeded > mFilesUsed ? mFilesNeeded - mFilesUsed : 0;
    NANDStatus banner{};
    // If anything is still to be written and banner.bin cannot be found, the banner has to fit
    // too. Any failure of the status call counts as a missing banner. When nothing more is needed,
    // the banner is not looked for.
    if ((blocks != 0 || files != 0) && NANDGetStatus("banner.bin", &banner) != NAND_RESULT_OK) {
        files += 1;
        // 0xA09F already holds the 16383 that rounds up to whole blocks: with 8 icons the sum is
        // 36864 + 41119 = 77983, which gives 4 blocks.
        blocks += (gNumBannerIcons * 0x1200 + 0xA09F) / 16384;
    }
    mBlocksStillNeeded = blocks;
    mFilesStillNeeded = files;
    // All start as true so that a refusal which leaves every flag untouched can be told from a
    // real shortage.
    bool sysBlocks = true, sysFiles = true, homeBlocks = true, homeFiles = true;
    // A shortage still ends as RESULT_SUCCESS, because the check itself worked; the shortage is in
    // mCardStatus, and parents must look at both. When several kinds are short, the first in the
    // order below is reported.
    mTaskResult = RESULT_SUCCESS;
    if (rev.Driver().IsSufficientSpace(blocks, files, &sysBlocks, &sysFiles, &homeBlocks, &homeFiles)) {
        mCardStatus = STATUS_OK;
    } else if (!sysBlocks) {
        mCardStatus = STATUS_INSUFFICIENT_SYS_BLOCK;
    } else if (!sysFiles) {
        mCardStatus = STATUS_INSUFFICIENT_SYS_FILE;
    } else if (!homeBlocks) {
        mCardStatus = STATUS_INSUFFICIENT_HOME_BLOCK;
    } else if (!homeFiles) {
        mCardStatus = STATUS_INSUFFICIENT_HOME_FILE;
    } else {
        // The flash could not be asked: the space is unknown, so the check is to be made again.
        mTaskResult = RESULT_RETRY;
        mCardStatus = STATUS_FAILED;
    }
    rev.EndTask(*this);
}

// [SECTION] Start game, card exists, card information

void TaskTrcStartGame::Clear() {
    TaskTrc::Clear();
    mInfo = StartGameInfo();
    mFirstCardChecked = false;
    mSlotStatus = STATUS_UNKNOWN;
}

namespace {
enum StartGameState : s32 { kSgSpace = 3, kSgAsk };
}

// Mounts, checks the space for all the files the game wants, and asks the player only when there
// is too little. A success therefore means that there is room for everything.
void TaskTrcStartGame::Step(REVInterface& rev) {
    if (mState == TS_START) {
        mState = TS_MOUNT;
        mSubstate = 0;
    }
    switch (mState) {
        case TS_MOUNT:
            if (MountPrologue(rev)) {
                mState = kSgSpace;
                mSubstate = 0;
            }
            return;
        case kSgSpace: {
            TaskTrcCheckSpace& check = rev.mTaskTrcCheckSpace;
            if (mSubstate == 0) {
                // Asking for notification makes the check put a question to the game for each file
                // found, since the total may cover several files.
                check.Init(true);
                check.mFileInfo = mInfo.fileInfo;
                check.mTaskID = TID_TRC_STARTGAME;
                check.mCardID = mCardID;
                rev.StartSubtask(check);
                mSubstate = 1;
                return;
            }
            // The free space could not be read, so the task quietly begins again with the mount
            // and does not report back. The save task differs: it ends with RESULT_RETRY.
            if (check.mTaskResult == RESULT_RETRY) {
                mState = TS_START;
                mSubstate = 0;
                return;
            }
            if (check.mTaskResult != RESULT_SUCCESS) return EndWith(RESULT_FAILED, check.mCardStatus);
            mCardStatus = check.mCardStatus;
            const u32 blocks = check.mBlocksStillNeeded;
            const s32 shown = static_cast<s32>(PlayerBlocks(blocks));
            const FileInfo& info = mInfo.fileInfo;
            const u32 mask = IO_CONTINUE | IO_MENU_SCREEN;
            switch (mCardStatus) {
                case STATUS_OK: return EndWith(RESULT_SUCCESS, STATUS_OK);
                case STATUS_INSUFFICIENT_SYS_BLOCK: {
                    const char16_t* unit = UnitText(blocks);
                    Show(rev, LC_SAVE_SYSBLOCK, Locale::GetString(LC_SAVE_SYSBLOCK, "ds", shown, unit),
                         {LC_CONTINUE_WITHOUT_SAVE, LC_RETURN_TO_MENU}, mask);
                    break;
                }
                case STATUS_INSUFFICIENT_SYS_FILE:
                    Show(rev, LC_SAVE_SYSINODE, Locale::GetString(LC_SAVE_SYSINODE, "s", info.gameTitle),
                         {LC_CONTINUE_WITHOUT_SAVE, LC_RETURN_TO_MENU}, mask);
                    break;
                case STATUS_INSUFFICIENT_HOME_BLOCK: {
                    const char16_t* unit = UnitText(blocks);
                    Show(rev, LC_BOOTUP_HOMEBLOCK_SINGLE_FILE_TYPE,
                         Locale::GetString(LC_BOOTUP_HOMEBLOCK_SINGLE_FILE_TYPE, "ssds", info.fileTypeName,
                                           info.deleteScreen, shown, unit),
                         {LC_CONTINUE_WITHOUT_SAVE}, mask);
                    break;
                }
                default:
                    Show(rev, LC_BOOTUP_HOMEINODE_SINGLE_FILE_TYPE,
                         Locale::GetString(LC_BOOTUP_HOMEINODE_SINGLE_FILE_TYPE, "ss", info.fileTypeName,
                                           info.deleteScreen),
                         {LC_CONTINUE_WITHOUT_SAVE}, mask);
                    break;
            }
            mState = kSgAsk;
            return;
        }
        case kSgAsk: {
            u32 option = IO_NONE;
            if (!Answer(rev, &option)) return;
            // Going on without saving counts as a cancel, but the status keeps the kind of
            // shortage so that the game can still tell why.
            if (option == IO_CONTINUE) return EndWith(RESULT_CANCELLED, mCardStatus);
            if (option == IO_MENU_SCREEN) {
                rev.ClearUserMessage();
                return EndWith(RESULT_MENU_SCREEN, mCardStatus);
            }
            return EndWith(mTaskResult, mCardStatus);
        }
        default: return Done(rev, LMSG_TRC_STARTGAME_DONE);
    }
}

// Has no work of its own beyond the mount stage: reaching its end is the answer.
void TaskTrcCardExists::Step(REVInterface& rev) {
    if (mState == TS_START) {
        mState = TS_MOUNT;
        mSubstate = 0;
    }
    if (mState == TS_MOUNT) {
        if (MountPrologue(rev)) EndWith(RESULT_SUCCESS, STATUS_OK);
        return;
    }
    Done(rev, LMSG_TRC_CARDEXISTS_DONE);
}

void TaskTrcGetCardInfo::Clear() {
    TaskTrc::Clear();
    mCardInfo = CardInfo();
}

void TaskTrcGetCardInfo::Step(REVInterface& rev) {
    if (mState == TS_START) {
        mState = TS_MOUNT;
        mSubstate = 0;
    }
    if (mState == TS_MOUNT) {
        if (!MountPrologue(rev)) return;
        mCardInfo.cardID = mCardID;
        // If the flash cannot be asked, both numbers are reported as 0 and the task still
        // succeeds, so a 0 here need not mean a full card.
        if (NANDGetAvailableArea(&mCardInfo.freeSpace, &mCardInfo.freeFiles) != NAND_RESULT_OK) {
            mCardInfo.freeSpace = mCardInfo.freeFiles = 0;
        }
        return EndWith(RESULT_SUCCESS, STATUS_OK);
    }
    Done(rev, LMSG_TRC_GETCARDINFO_DONE);
    // Added after Done because Done posts the message that this goes into.
    rev.TaskMsg().info.cardInfo = mCardInfo;
}

// [SECTION] Save and save check

void TaskTrcSaveFile::Clear() {
    TaskTrc::Clear();
    mFileInfo = FileInfo();
    mFileFound = false;
    std::memset(mFileName, 0, sizeof mFileName);
    mDeleteScreen = nullptr;
    mBlocksNeeded = mFilesNeeded = 0;
}

namespace {
enum SaveState : s32 { kSvSpace = 3, kSvSpaceAsk, kSvExistsAsk, kSvReady, kSvReadyWait, kSvOpen, kSvWriteReady, kSvWriteWait, kSvFailAsk };
}

// Stores the failure, shows it and moves to kSvFailAsk, so callers return at once. The stored
// RESULT_FAILED is what the task ends with if the reply matches no option; going on without saving
// turns it into a cancel.
void TaskTrcSaveFile::Fail(REVInterface& rev, CardStatus status) {
    mTaskResult = RESULT_FAILED;
    mCardStatus = status;
    const u32 id = status == STATUS_CARD_DAMAGED ? LC_DAMAGED_NAND : LC_SAVE_ERROR;
    Show(rev, id, Locale::GetString(id, nullptr), {LC_CONTINUE_WITHOUT_SAVE}, IO_CONTINUE | IO_MENU_SCREEN);
    mState = kSvFailAsk;
}

// Serves both the save and the save check. The check stops after the space and overwrite questions
// and never reaches kSvReady. The save goes on to open the file, lets the game write through its
// own write task, and closes the file when the game says it is complete.
void TaskTrcSaveFile::Step(REVInterface& rev) {
    const bool check = mID == TID_TRC_SAVECHECK;
    if (mState == TS_START) {
        mState = TS_MOUNT;
        mSubstate = 0;
    }
    switch (mState) {
        case TS_MOUNT:
            if (MountPrologue(rev)) {
                mState = kSvSpace;
                mSubstate = 0;
            }
            return;
        case kSvSpace: {
            TaskTrcCheckSpace& space = rev.mTaskTrcCheckSpace;
            if (mSubstate == 0) {
                // Without notification the check counts just the file with exactly this name,
                // whose space the new save can take over.
                space.Init(false);
                space.mFileInfo = mFileInfo;
                space.mTaskID = mID;
                space.mCardID = mCardID;
                space.mBlocksNeeded = mBlocksNeeded;
                space.mFilesNeeded = mFilesNeeded;
                rev.StartSubtask(space);
                mSubstate = 1;
                return;
            }
            // Handed back to the caller to decide on; the save does not start over by itself.
            if (space.mTaskResult == RESULT_RETRY) return EndWith(RESULT_RETRY, space.mCardStatus);
            if (space.mTaskResult != RESULT_SUCCESS) return EndWith(RESULT_FAILED, space.mCardStatus);
            mFileFound = space.mFileExists;
            mCardStatus = space.mCardStatus;
            if (mCardStatus != STATUS_OK) {
                ShowSaveSpace(rev, mFileInfo, mCardStatus, space.mBlocksStillNeeded);
                mState = kSvSpaceAsk;
                return;
            }
            if (!mFileFound) {
                if (check) return EndWith(RESULT_SUCCESS, STATUS_OK);
                mState = kSvReady;
                // Runs the next state in this same pass. The call goes only one level deep,
                // because kSvReady shows its message and returns.
                return Step(rev);
            }
            if (check) {
                Show(rev, LC_FILE_EXISTS_OK_TO_PROCEED, Locale::GetString(LC_FILE_EXISTS_OK_TO_PROCEED, nullptr),
                     {LC_NO, LC_YES}, IO_NO | IO_YES);
            } else {
                const char16_t* type = mFileInfo.fileTypeName != nullptr ? mFileInfo.fileTypeName : kNoTypeName;
                Show(rev, LC_FILE_EXISTS_OK_TO_PROCEED_SAVE,
                     Locale::GetString(LC_FILE_EXISTS_OK_TO_PROCEED_SAVE, "sss", mFileInfo.gameTitle, type,
                                       mFileInfo.fileContentName),
                     {LC_NO, LC_YES}, IO_NO | IO_YES);
            }
            mState = kSvExistsAsk;
            return;
        }
        case kSvSpaceAsk: {
            u32 option = IO_NONE;
            if (!Answer(rev, &option)) return;
            // For the check this is a success that still carries the shortage as its status; for a
            // save nothing was written, so it is a cancel.
            if (option == IO_CONTINUE) return EndWith(check ? RESULT_SUCCESS : RESULT_CANCELLED, mCardStatus);
            if (option == IO_MENU_SCREEN) {
                rev.ClearUserMessage();
                return EndWith(RESULT_MENU_SCREEN, mCardStatus);
            }
            return EndWith(mTaskResult, mCardStatus);
        }
        case kSvExistsAsk: {
            u32 option = IO_NONE;
            if (!Answer(rev, &option)) return;
            if (option == IO_NO) return EndWith(RESULT_CANCELLED, STATUS_OK);
            if (option != IO_YES) return rev.ClearUserMessage();  // still waiting for yes or no
            if (check) return EndWith(RESULT_SUCCESS, STATUS_OK);
            mState = kSvReady;
            return Step(rev);
        }
        case kSvReady:
            Show(rev, LC_SAVE_READY, Locale::GetString(LC_SAVE_READY, nullptr), {LC_CONTINUE}, IO_CONTINUE);
            mState = kSvReadyWait;
            return;
        case kSvReadyWait:
            if (rev.LastUserMessage() == UMSG_NONE) return;
            Show(rev, LC_SAVE_WARNING, Locale::GetString(LC_SAVE_WARNING, nullptr), {}, IO_NONE);
            // The file is opened on a later Step. A timed task takes none while this timer runs,
            // which leaves the warning up before the flash is touched.
            rev.StartMessageTimer();
            mState = kSvOpen;
            return;
        case kSvOpen: {
            rev.mTaskWrite.mTaskResult = RESULT_UNKNOWN;  // only a write of this save counts
            const ICardResult result = rev.Driver().OpenFile(mCardID, mFileInfo, FOM_CREATE, &mFileHandle);
            if (result != CR_SUCCESS) {
                mFileHandle = nullptr;
                return Fail(rev, result == CR_DAMAGED ? STATUS_CARD_DAMAGED : STATUS_FAILED);
            }
            mFileOpened = true;
            rev.Post(LMSG_OPEN_FILE_DONE, RESULT_SUCCESS, STATUS_OK);
            rev.TaskMsg().info.openResult.fileHandle = mFileHandle;
            // Copies the full size of mFileName, so the message's name field must be at least as
            // large.
            std::memcpy(rev.TaskMsg().info.openResult.fileName, mFileName, sizeof mFileName);
            mState = kSvWriteReady;
            return;
        }
        // A pass leaves one task message, so the open result and the invitation to write need a
        // pass each.
        case kSvWriteReady:
            rev.Post(LMSG_WRITE_READY, RESULT_SUCCESS, STATUS_OK);
            rev.ClearUserMessage();
            mState = kSvWriteWait;
            return;
        case kSvWriteWait: {
            const bool writeFailed = rev.mTaskWrite.mTaskResult == RESULT_FAILED;
            // The wait ends in one of two ways: the write task failed, or the game reported that
            // it is done. A failed write is noticed without any word from the game.
            if (!writeFailed && rev.LastUserMessage() != UMSG_WRITE_COMPLETE) return;
            // Closing puts the new file in place; after a failed write it leaves the old one.
            const ICardResult closed = rev.Driver().CloseFile(mFileHandle);
            mFileHandle = nullptr;
            mFileOpened = false;
            // Tested after the close, so the file is closed in either case; the write's own status
            // then takes precedence over the result of closing.
            if (writeFailed) return Fail(rev, rev.mTaskWrite.mCardStatus);
            if (closed != CR_SUCCESS) return Fail(rev, closed == CR_DAMAGED ? STATUS_CARD_DAMAGED : STATUS_FAILED);
            return EndWith(RESULT_SUCCESS, STATUS_OK);
        }
        case kSvFailAsk: {
            u32 option = IO_NONE;
            if (!Answer(rev, &option)) return;
            if (option == IO_CONTINUE) return EndWith(RESULT_CANCELLED, mCardStatus);
            if (option == IO_MENU_SCREEN) {
                rev.ClearUserMessage();
                return EndWith(RESULT_MENU_SCREEN, mCardStatus);
            }
            return EndWith(mTaskResult, mCardStatus);
        }
        default: return Done(rev, check ? LMSG_TRC_SAVECHECK_DONE : LMSG_TRC_SAVEFILE_DONE);
    }
}

// [SECTION] Load

void TaskTrcLoadFile::Clear() {
    TaskTrc::Clear();
    mFileInfo = FileInfo();
    mFileFound = false;
    std::memset(mFileName, 0, sizeof mFileName);
}

namespace {
enum LoadState : s32 {
    kLdReady = 3, kLdReadyWait, kLdOpen, kLdReadReady, kLdReadWait, kLdCheckWait, kLdFailAsk, kLdDeleteAsk,
    kLdDelete, kLdDeleteFailAsk
};
}

// Chooses the message and the ways out. A missing file or a damaged flash can be retried, and a
// corrupt file can be deleted. Any other failure is turned into STATUS_FILE_CORRUPTED, so a plain
// STATUS_FAILED from the open is shown and reported as corrupt too.
void TaskTrcLoadFile::Fail(REVInterface& rev, CardStatus status) {
    mTaskResult = RESULT_FAILED;
    mCardStatus = status;
    const u32 retryOrContinue = IO_RETRY | IO_CONTINUE;
    switch (status) {
        case STATUS_FILE_CORRUPTED:
            Show(rev, LC_FILE_CORRUPT, Locale::GetString(LC_FILE_CORRUPT, nullptr),
                 {LC_CONTINUE_WITHOUT_LOAD, LC_DELETE_FILE}, IO_CONTINUE | IO_DELETE);
            break;
        case STATUS_FILE_NOT_FOUND: {
            const char16_t* type = mFileInfo.fileTypeName != nullptr ? mFileInfo.fileTypeName : kNoTypeName;
            Show(rev, LC_LOAD_FILE_NOT_FOUND,
                 Locale::GetString(LC_LOAD_FILE_NOT_FOUND, "ss", type, mFileInfo.fileContentName),
                 {LC_RETRY, LC_CONTINUE_WITHOUT_LOAD}, retryOrContinue, true);
            break;
        }
        case STATUS_CARD_DAMAGED:
            Show(rev, LC_DAMAGED_NAND, Locale::GetString(LC_DAMAGED_NAND, nullptr), {LC_RETRY, LC_CONTINUE_WITHOUT_LOAD},
                 retryOrContinue, true);
            break;
        default:
            mCardStatus = STATUS_FILE_CORRUPTED;
            Show(rev, LC_FILE_CORRUPT, Locale::GetString(LC_FILE_CORRUPT, nullptr),
                 {LC_CONTINUE_WITHOUT_LOAD, LC_DELETE_FILE}, IO_CONTINUE | IO_DELETE, true);
            break;
    }
    mState = kLdFailAsk;
}

// Shows the ready and warning messages, opens the file, lets the game read it, closes it, and then
// has the game itself judge the data. Failures meet in kLdFailAsk, and from there a corrupt file
// can be deleted after a second question.
void TaskTrcLoadFile::Step(REVInterface& rev) {
    if (mState == TS_START) {
        mState = TS_MOUNT;
        mSubstate = 0;
    }
    switch (mState) {
        case TS_MOUNT:
            // mSubstate can stay as it is, since none of the later load states use it.
            if (MountPrologue(rev)) mState = kLdReady;
            return;
        case kLdReady:
            Show(rev, LC_LOAD_READY, Locale::GetString(LC_LOAD_READY, nullptr), {LC_CONTINUE}, IO_CONTINUE);
            mState = kLdReadyWait;
            return;
        case kLdReadyWait:
            if (rev.LastUserMessage() == UMSG_NONE) return;
            Show(rev, LC_LOAD_WARNING, Locale::GetString(LC_LOAD_WARNING, nullptr), {}, IO_NONE);
            rev.StartMessageTimer();
            mState = kLdOpen;
            return;
        case kLdOpen: {
            rev.mTaskRead.mTaskResult = RESULT_UNKNOWN;  // only a read of this load counts
            rev.mTaskSeek.mTaskResult = RESULT_UNKNOWN;
            const ICardResult result = rev.Driver().OpenFile(mCardID, mFileInfo, FOM_READ, &mFileHandle);
            if (result != CR_SUCCESS) {
                mFileHandle = nullptr;
                CardStatus status = STATUS_FAILED;
                if (result == CR_NOFILE) status = STATUS_FILE_NOT_FOUND;
                else if (result == CR_CORRUPT) status = STATUS_FILE_CORRUPTED;
                else if (result == CR_DAMAGED) status = STATUS_CARD_DAMAGED;
                return Fail(rev, status);
            }
            mFileOpened = true;
            rev.Post(LMSG_OPEN_FILE_DONE, RESULT_SUCCESS, STATUS_OK);
            rev.TaskMsg().info.openResult.fileHandle = mFileHandle;
            std::memcpy(rev.TaskMsg().info.openResult.fileName, mFileName, sizeof mFileName);
            mState = kLdReadReady;
            return;
        }
        case kLdReadReady:
            rev.Post(LMSG_READ_READY, RESULT_SUCCESS, STATUS_OK);
            rev.ClearUserMessage();
            mState = kLdReadWait;
            return;
        case kLdReadWait: {
            // The game may both seek and read while the task waits, so a failure of either ends
            // the wait without UMSG_READ_COMPLETE.
            const bool readFailed = rev.mTaskRead.mTaskResult == RESULT_FAILED || rev.mTaskSeek.mTaskResult == RESULT_FAILED;
            if (!readFailed && rev.LastUserMessage() != UMSG_READ_COMPLETE) return;
            // A failed read has closed the file already; closing again fails and the load is corrupt.
            const ICardResult closed = rev.Driver().CloseFile(mFileHandle);
            mFileHandle = nullptr;
            mFileOpened = false;
            if (closed != CR_SUCCESS) return Fail(rev, closed == CR_DAMAGED ? STATUS_CARD_DAMAGED : STATUS_FAILED);
            mCardStatus = STATUS_OK;
            rev.Post(LMSG_CHECK_DATA_INTEGRITY, RESULT_SUCCESS, STATUS_OK);
            // Removes the UMSG_READ_COMPLETE just handled, so that the next state waits for a
            // fresh verdict on the data.
            rev.ClearUserMessage();
            mState = kLdCheckWait;
            return;
        }
        case kLdCheckWait: {
            const UserMessage answer = rev.LastUserMessage();
            if (answer == UMSG_DATA_OK) return EndWith(RESULT_SUCCESS, STATUS_OK);
            if (answer == UMSG_DATA_CORRUPT) return Fail(rev, STATUS_FILE_CORRUPTED);
            return;
        }
        case kLdFailAsk: {
            u32 option = IO_NONE;
            if (!Answer(rev, &option)) return;
            // The task does not restart itself: it ends with RESULT_RETRY and the caller has to
            // begin the load again.
            if (option == IO_RETRY) return EndWith(RESULT_RETRY, mCardStatus);
            if (option == IO_CONTINUE) return EndWith(RESULT_CANCELLED, mCardStatus);
            // Clearing the unmatched reply keeps the question open for a new one. IO_DELETE is in
            // the mask only for a corrupt file, so nothing else leads to the deletion.
            if (option != IO_DELETE) return rev.ClearUserMessage();
            // Asks a second time with the same two options. Show clears the earlier reply, so one
            // delete answer cannot confirm both questions.
            Show(rev, LC_DELETE_CONFIRM, Locale::GetString(LC_DELETE_CONFIRM, nullptr),
                 {LC_CONTINUE_WITHOUT_LOAD, LC_DELETE_FILE}, IO_CONTINUE | IO_DELETE);
            mState = kLdDeleteAsk;
            return;
        }
        case kLdDeleteAsk: {
            u32 option = IO_NONE;
            if (!Answer(rev, &option)) return;
            if (option == IO_CONTINUE) return EndWith(RESULT_CANCELLED, mCardStatus);
            if (option != IO_DELETE) return rev.ClearUserMessage();
            Show(rev, LC_DELETE_WARNING, Locale::GetString(LC_DELETE_WARNING, nullptr), {}, IO_NONE);
            rev.StartMessageTimer();
            mState = kLdDelete;
            return;
        }
        case kLdDelete: {
            const s32 result = rev.DeleteWithBanner(mFileName);
            // Even a deletion that worked ends as RESULT_FAILED, because nothing was loaded;
            // STATUS_FILE_DELETED tells it from other failures.
            if (result == NAND_RESULT_OK) return EndWith(RESULT_FAILED, STATUS_FILE_DELETED);
            mCardStatus = result == NAND_RESULT_CORRUPT ? STATUS_CARD_DAMAGED : STATUS_FAILED;
            if (mCardStatus == STATUS_CARD_DAMAGED) {
                Show(rev, LC_DAMAGED_NAND, Locale::GetString(LC_DAMAGED_NAND, nullptr),
                     {LC_RETRY, LC_CONTINUE_WITHOUT_LOAD}, IO_RETRY | IO_CONTINUE);
            } else {
                Show(rev, LC_DELETE_FAILED, Locale::GetString(LC_DELETE_FAILED, nullptr),
                     {LC_RETRY, LC_CONTINUE_WITHOUT_DELETE}, IO_RETRY | IO_CONTINUE);
            }
            mState = kLdDeleteFailAsk;
            return;
        }
        case kLdDeleteFailAsk: {
            u32 option = IO_NONE;
            if (!Answer(rev, &option)) return;
            if (option == IO_CONTINUE) return EndWith(RESULT_CANCELLED, mCardStatus);
            // Retry ends the whole load with RESULT_RETRY and does not repeat the deletion alone.
            if (option == IO_RETRY) return EndWith(RESULT_RETRY, mCardStatus);
            return EndWith(mTaskResult, mCardStatus);
        }
        default: return Done(rev, LMSG_TRC_LOADFILE_DONE);
    }
}

// [SECTION] Delete

void TaskTrcDeleteFile::Clear() {
    TaskTrc::Clear();
    mFileInfo = FileInfo();
    mFileFound = false;
    std::memset(mFileName, 0, sizeof mFileName);
}

namespace {
enum DeleteState : s32 { kDlAsk = 3, kDlDelete, kDlFailAsk };
}

// Asks once, shows the warning, deletes, and offers a retry or a way out on failure. Unlike the
// deletion inside a load, one that works is a success here.
void TaskTrcDeleteFile::Step(REVInterface& rev) {
    if (mState == TS_START) {
        mState = TS_MOUNT;
        mSubstate = 0;
    }
    switch (mState) {
        case TS_MOUNT:
            if (!MountPrologue(rev)) return;
            Show(rev, LC_DELETE_CONFIRM, Locale::GetString(LC_DELETE_CONFIRM, nullptr),
                 {LC_CONTINUE_WITHOUT_DELETE, LC_DELETE_FILE}, IO_CONTINUE | IO_DELETE);
            mState = kDlAsk;
            return;
        case kDlAsk: {
            u32 option = IO_NONE;
            if (!Answer(rev, &option)) return;
            if (option == IO_CONTINUE) return EndWith(RESULT_CANCELLED, STATUS_OK);
            if (option != IO_DELETE) return rev.ClearUserMessage();
            Show(rev, LC_DELETE_WARNING, Locale::GetString(LC_DELETE_WARNING, nullptr), {}, IO_NONE);
            rev.StartMessageTimer();
            mState = kDlDelete;
            return;
        }
        case kDlDelete: {
            const s32 result = rev.DeleteWithBanner(mFileName);
            if (result == NAND_RESULT_OK) return EndWith(RESULT_SUCCESS, STATUS_OK);
            mTaskResult = RESULT_FAILED;
            // A file that is not there counts as a failure and gets the general delete message;
            // only the status sets it apart.
            if (result == NAND_RESULT_NOEXISTS) mCardStatus = STATUS_FILE_NOT_FOUND;
            else if (result == NAND_RESULT_CORRUPT) mCardStatus = STATUS_CARD_DAMAGED;
            else mCardStatus = STATUS_FAILED;
            const u32 id = mCardStatus == STATUS_CARD_DAMAGED ? LC_DAMAGED_NAND : LC_DELETE_FAILED;
            // The message carries the result and status, which is why both are set above before
            // the call.
            Show(rev, id, Locale::GetString(id, nullptr), {LC_RETRY, LC_CONTINUE_WITHOUT_DELETE}, IO_RETRY | IO_CONTINUE,
                 true);
            mState = kDlFailAsk;
            return;
        }
        case kDlFailAsk: {
            u32 option = IO_NONE;
            if (!Answer(rev, &option)) return;
            // Everything except continue becomes a retry, including a reply that matches no
            // option.
            return EndWith(option == IO_CONTINUE ? RESULT_CANCELLED : RESULT_RETRY, mCardStatus);
        }
        default: return Done(rev, LMSG_TRC_DELETEFILE_DONE);
    }
}

// [SECTION] List

void TaskTrcListFiles::Clear() {
    TaskTrc::Clear();
    mFileInfo = FileInfo();
    std::memset(mFileName, 0, sizeof mFileName);
    mNumFilesFound = 0;
    mListingStarted = false;
}

// Reports one matching file per pass, each as its own task message, and counts them. The listing
// state is TS_DONE + 1, so TS_DONE stays free for the closing message.
void TaskTrcListFiles::Step(REVInterface& rev) {
    if (mState == TS_START) {
        mState = TS_MOUNT;
        mSubstate = 0;
    }
    if (mState == TS_MOUNT) {
        if (!MountPrologue(rev)) return;
        mTaskResult = RESULT_SUCCESS;
        // Goes on to the first search in this same pass.
        mState = TS_DONE + 1;
    }
    if (mState == TS_DONE) return Done(rev, LMSG_TRC_LISTFILES_DONE);
    // Only the first search of a run starts the listing; later ones must continue it, or the first
    // file would come up again and again.
    const bool first = !mListingStarted;
    mListingStarted = true;
    if (rev.Find(mCardID, mFileName, first)) {
        rev.TaskMsg() = static_cast<const REVMessage&>(rev.LastFind());
        ++mNumFilesFound;
        return;
    }
    // Finding nothing is still a success; the status alone says that no file matched.
    EndWith(RESULT_SUCCESS, mNumFilesFound > 0 ? STATUS_OK : STATUS_FILE_NOT_FOUND);
}

}  // namespace Vellic
