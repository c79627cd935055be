#pragma once
// The library's card results, file descriptions and open modes, shared by the driver and its callers.
#include "platform/types.h"

namespace Vellic {

constexpr u32 MEMCARD_SECTOR_SIZE = 16384;

// Results of the device driver's operations.
enum ICardResult : s32 {
    CR_SUCCESS = 0,
    CR_BUSY = 1,
    CR_WRONGDEVICE = 2,
    CR_NOCARD = 3,
    CR_NOFILE = 4,
    CR_DAMAGED = 5,
    CR_CORRUPT = 6,
    CR_FILE_EXIST = 7,
    CR_ENTRY_FULL = 8,
    CR_INSUFFICIENT_SPACE = 9,
    CR_NOPERM = 10,
    CR_RANGE_ERROR = 11,
    CR_NAMETOOLONG = 12,
    CR_ENCODINGERROR = 13,
    CR_CANCELLED = 14,
    CR_ERROR = 15,
    CR_OTHERERROR = 16,
};

enum FileOpenMode : s32 {
    FOM_UNKNOWN = 0,
    FOM_READ = 1,
    FOM_WRITE = 2,
    FOM_READ_WRITE = 3,
    FOM_CREATE = 512,  // a flag over the others
};

enum SeekFrom : s32 { SF_SET = 0, SF_CUR = 1, SF_END = 2 };

// Who may read and write a created file.
enum REVFilePermission : s32 {
    REV_FILE_PERM_OWNER = 0,
    REV_FILE_PERM_GROUP = 1,
    REV_FILE_PERM_EVERYBODY = 2,
};

// The description of a file the upper layers pass in.
struct FileInfo {
    const char* fileName = nullptr;  // the entry name
    s32 fileByteSize = 0;            // file header + user header + user body
    const char16_t* gameTitle = nullptr;
    REVFilePermission filePermission = REV_FILE_PERM_OWNER;
    const char16_t* fileTypeName = nullptr;
    const char16_t* fileContentName = nullptr;
    const char16_t* deleteScreen = nullptr;
};

// One file of a directory listing.
struct FindInfoStruct {
    s32 cardID = 0;
    char fileName[36] = {};
    u32 fileSize = 0;
    u32 userDataOffset = 0;
    u32 time = 0;
    s32 fileID = 0;
};

}  // namespace Vellic
