#pragma once
// The player-facing procedures on the flash: boot-up check, save check, save, load, delete, listing and
// the small card checks. Each shows its messages as LMSG_TRC, waits for the player's answer as a user
// message and ends with one done message carrying a result and a device status.
//  - A message's options are listed in the order of their bits in the answer mask: the player's n-th
//    option is the n-th set bit.
//  - The save, load and delete warnings hold their task for the message timer (3 s at least).
#include <initializer_list>

#include "rev/REVTask.h"

namespace Vellic {

// Numbers of the messages in the game's text table.
enum TrcMessageId : u32 {
    LC_BOOTUP_HOMEBLOCK_SINGLE_FILE_TYPE = 10,
    LC_BOOTUP_HOMEINODE_SINGLE_FILE_TYPE = 11,
    LC_SAVE_HOMEBLOCK = 20,
    LC_SAVE_HOMEINODE = 21,
    LC_SAVE_SYSBLOCK = 22,
    LC_SAVE_SYSINODE = 23,
    LC_FILE_EXISTS_OK_TO_PROCEED = 24,  // the save check's question
    LC_FILE_EXISTS_OK_TO_PROCEED_SAVE = 25,  // the save's, with the game's and the file's names
    LC_SAVE_READY = 26,
    LC_SAVE_WARNING = 27,
    LC_SAVE_ERROR = 28,
    LC_FILE_CORRUPT = 29,
    LC_BLOCK = 32,
    LC_BLOCKS = 33,
    LC_LOAD_ERROR = 35,
    LC_DELETE_WARNING = 37,
    LC_DELETE_FAILED = 38,
    LC_YES = 40,
    LC_NO = 41,
    LC_RETURN_TO_MENU = 42,
    LC_CONTINUE = 43,
    LC_RETRY = 44,
    LC_LOAD_FILE_NOT_FOUND = 46,
    LC_DELETE_FILE = 47,
    LC_DELETE_CONFIRM = 48,
    LC_DAMAGED_NAND = 49,
    LC_CONTINUE_WITHOUT_SAVE = 50,
    LC_CONTINUE_WITHOUT_LOAD = 52,
    LC_CONTINUE_WITHOUT_DELETE = 53,
    LC_LOAD_READY = 61,
    LC_LOAD_WARNING = 62,
};

// The answers a message can offer, one bit each.
enum InputOptions : u32 {
    IO_NONE = 0,
    IO_RETRY = 1,
    IO_FORMAT = 2,
    IO_CONTINUE = 4,
    IO_OVERWRITE = 8,
    IO_MANAGE = 16,
    IO_DELETE = 32,
    IO_NO = 64,
    IO_YES = 128,
    IO_A_BUTTON = 256,
    IO_MENU_SCREEN = 512,
};

// The option bit a user message picks: UMSG_OPTION1..4 name the mask's set bits from the lowest
// (IO_MANAGE counts only in the start-game task); anything else is IO_NONE.
u32 ConvertUmsgToOption(UserMessage message, u32 mask, TaskID task);

// Frames of the save banner's icon; the banner file is 0x60A0 bytes and 0x1200 a frame.
extern u32 gNumBannerIcons;

// Flash blocks shown to the player: 8 make one of the player's blocks.
u32 PlayerBlocks(u32 flashBlocks);

class TaskTrc : public REVTask {
public:
    void Init(bool notify) override;
    virtual void Clear();
    bool IsTimed() const override { return true; }

    REVFileDescriptor* mFileHandle = nullptr;
    bool mMounted = false;
    bool mFileOpened = false;

protected:
    // The mount prologue: true once mounted (the caller moves on); the card-status step may end the task.
    bool MountPrologue(REVInterface& rev);
    // Posts a message for the player with these options and waits for the answer (the last user
    // message is cleared). `carry` puts the task's result and status on the message.
    void Show(REVInterface& rev, u32 id, const char16_t* text, std::initializer_list<u32> options, u32 mask,
              bool carry = false);
    // The answer to the shown message: false while none has arrived, else the option bit (IO_NONE when
    // it matches none offered).
    bool Answer(REVInterface& rev, u32* option);
    void EndWith(TaskResult result, CardStatus status);
    // The end step: posts `done` and pops the task.
    void Done(REVInterface& rev, LibMessage done);
    // The needs of a space message: remaining flash blocks as the player's blocks and their unit.
    static const char16_t* UnitText(u32 flashBlocks);
    // Shows the message of an insufficient-space status for the save and the save check.
    void ShowSaveSpace(REVInterface& rev, const FileInfo& info, CardStatus status, u32 blocksStillNeeded);

    u32 mAnswerMask = 0;
};

// Sub-tasks of the TRC tasks.
class TaskTrcMount : public TaskTrc {
public:
    void Step(REVInterface& rev) override;
    bool IsTimed() const override { return false; }
    TaskID mTrcTaskID = TID_NONE;
};

// Internal flash is always formatted: a format ends as the mount does.
class TaskTrcFormat : public TaskTrcMount {};

class TaskShowCardStatusMsg : public TaskTrc {
public:
    void Step(REVInterface& rev) override;
    bool IsTimed() const override { return false; }
    TaskID mTrcTaskID = TID_NONE;
    TaskResult mInResult = RESULT_UNKNOWN;
    CardStatus mInStatus = STATUS_UNKNOWN;
};

class TaskTrcCheckSpace : public TaskTrc {
public:
    void Clear() override;
    void Step(REVInterface& rev) override;
    bool IsTimed() const override { return false; }

    FileInfo mFileInfo;
    TaskID mTaskID = TID_NONE;  // the task that started it
    u32 mSectorSize = MEMCARD_SECTOR_SIZE;
    u32 mBlocksFree = 0, mBlocksUsed = 0, mBlocksNeeded = 0;
    u32 mFilesFree = 0, mFilesUsed = 0, mFilesNeeded = 0;
    bool mFileExists = false;
    u32 mBlocksStillNeeded = 0;  // after the walk, with the banner's share
    u32 mFilesStillNeeded = 0;

private:
    void Count(u32 length);
};

class TaskTrcStartGame : public TaskTrc {
public:
    void Clear() override;
    void Step(REVInterface& rev) override;
    StartGameInfo mInfo;
    bool mFirstCardChecked = false;
    CardStatus mSlotStatus = STATUS_UNKNOWN;
};

class TaskTrcCardExists : public TaskTrc {
public:
    void Step(REVInterface& rev) override;
};

class TaskTrcGetCardInfo : public TaskTrc {
public:
    void Clear() override;
    void Step(REVInterface& rev) override;
    CardInfo mCardInfo;
};

// The save and the save check.
class TaskTrcSaveFile : public TaskTrc {
public:
    void Clear() override;
    void Step(REVInterface& rev) override;
    FileInfo mFileInfo;
    bool mFileFound = false;
    char mFileName[13] = {};
    const char16_t* mDeleteScreen = nullptr;
    u32 mBlocksNeeded = 0;
    u32 mFilesNeeded = 0;

private:
    void Fail(REVInterface& rev, CardStatus status);
};

class TaskTrcLoadFile : public TaskTrc {
public:
    void Clear() override;
    void Step(REVInterface& rev) override;
    FileInfo mFileInfo;
    bool mFileFound = false;
    char mFileName[13] = {};

private:
    void Fail(REVInterface& rev, CardStatus status);
};

class TaskTrcDeleteFile : public TaskTrc {
public:
    void Clear() override;
    void Step(REVInterface& rev) override;
    FileInfo mFileInfo;
    bool mFileFound = false;
    char mFileName[13] = {};
};

class TaskTrcListFiles : public TaskTrc {
public:
    void Clear() override;
    void Step(REVInterface& rev) override;
    FileInfo mFileInfo;
    char mFileName[36] = {};
    u32 mNumFilesFound = 0;
    bool mListingStarted = false;
};

}  // namespace Vellic
