#pragma once
// The console's internal flash memory. The flash is a host folder (Platform::Settings().nandRoot, env
// QUORVANE_NAND); console paths ("/title/...") map under it.
//  - Nothing resolves outside the root: "." and ".." components, names over 12 characters, paths over
//    63 characters and control characters are refused with NAND_RESULT_INVALID and one diagnostic line,
//    and so is any symbolic link met on the way (nothing is followed).
//  - The title's home directory is one folder inside the root, made by NANDInit, which also makes it the
//    current directory. Relative paths start from the current directory.
//  - Writes are crash-safe: a file opened for writing is written to a staged copy beside it, and only
//    NANDClose puts it in place (written, flushed to disk, renamed over the file, directory flushed).
//    Until then every open, and every later run, sees the whole old file. A staged copy left by an
//    interrupted write has a name no console path can reach: it is never listed or opened, and NANDInit
//    removes it.
//  - Space is counted in blocks of NAND_FS_BLOCK_SIZE bytes; a file occupies its length rounded up to
//    whole blocks.
// Every call is safe from any thread.
#include <string>
#include <vector>

#include "platform/types.h"

constexpr s32 NAND_RESULT_OK = 0;
constexpr s32 NAND_RESULT_ACCESS = -1;          // the file's permission refuses the access
constexpr s32 NAND_RESULT_BUSY = -3;            // the file is open for writing elsewhere
constexpr s32 NAND_RESULT_CORRUPT = -4;
constexpr s32 NAND_RESULT_ECC_CRIT = -5;        // error correction failed
constexpr s32 NAND_RESULT_EXISTS = -6;
constexpr s32 NAND_RESULT_INVALID = -8;         // a refused path or argument
constexpr s32 NAND_RESULT_MAXBLOCKS = -9;
constexpr s32 NAND_RESULT_MAXFD = -10;          // too many open files
constexpr s32 NAND_RESULT_MAXFILES = -11;
constexpr s32 NAND_RESULT_NOEXISTS = -12;
constexpr s32 NAND_RESULT_AUTHENTICATION = -15;
constexpr s32 NAND_RESULT_UNKNOWN = -64;
constexpr s32 NAND_RESULT_FATAL_ERROR = -128;

constexpr u32 NAND_FS_BLOCK_SIZE = 16384;
constexpr u32 NAND_MAX_PATH = 64;   // with the terminator
constexpr u32 NAND_MAX_NAME = 12;   // without the terminator
constexpr s32 NAND_MAX_OPEN = 15;   // files open at once

// Access of NANDOpen. NAND_ACCESS_REPLACE (ours) starts the staged copy empty instead of as a copy of
// the file, so that closing replaces the file whole at the length written.
constexpr u8 NAND_ACCESS_READ = 1;
constexpr u8 NAND_ACCESS_WRITE = 2;
constexpr u8 NAND_ACCESS_RW = 3;
constexpr u8 NAND_ACCESS_REPLACE = 4;

// Permission bits of NANDCreate and NANDStatus.
constexpr u8 NAND_PERM_OTHER_READ = 0x01;
constexpr u8 NAND_PERM_OTHER_WRITE = 0x02;
constexpr u8 NAND_PERM_GROUP_READ = 0x04;
constexpr u8 NAND_PERM_GROUP_WRITE = 0x08;
constexpr u8 NAND_PERM_OWNER_READ = 0x10;
constexpr u8 NAND_PERM_OWNER_WRITE = 0x20;

constexpr s32 NAND_SEEK_SET = 0;
constexpr s32 NAND_SEEK_CUR = 1;
constexpr s32 NAND_SEEK_END = 2;

// Bits of NANDCheck's answer: what the request would run short of.
constexpr u32 NAND_CHECK_HOME_NO_SPACE = 0x1;
constexpr u32 NAND_CHECK_HOME_NO_INODE = 0x2;
constexpr u32 NAND_CHECK_SYS_NO_SPACE = 0x4;
constexpr u32 NAND_CHECK_SYS_NO_INODE = 0x8;

// The banner file's record. Multi-byte fields are big-endian bytes, as the record is written raw.
constexpr u32 NAND_BANNER_SIGNATURE = 0x51424E31;  // "QBN1"
constexpr u32 NAND_BANNER_FLAG_ANIM_BOUNCE = 0x10;  // the icon animation runs back and forth
constexpr u32 NAND_BANNER_TEXTURE_SIZE = 192 * 64 * 2;
constexpr u32 NAND_BANNER_ICON_SIZE = 48 * 48 * 2;
constexpr u32 NAND_BANNER_ICON_MAX = 8;
constexpr u32 NAND_BANNER_COMMENT_MAX = 32;  // UTF-16 units a line, with the terminator

extern "C" {

struct NANDStatus {
    u32 ownerId;
    u16 groupId;
    u8 attribute;
    u8 permission;
};

// An open file: a small index into the layer's table, -1 when closed.
struct NANDFileInfo {
    s32 fileDescriptor;
    u8 access;
    u8 padding[3];
};

struct NANDBanner {
    u8 signature[4];
    u8 flag[4];
    u8 iconSpeed[2];  // two bits an icon, icon 0 in the lowest; 0 after the last icon
    u8 reserved[22];
    u8 comment[2][NAND_BANNER_COMMENT_MAX * 2];  // title and comment, UTF-16
    u8 bannerTexture[NAND_BANNER_TEXTURE_SIZE];
    u8 iconTexture[NAND_BANNER_ICON_MAX][NAND_BANNER_ICON_SIZE];
};
static_assert(sizeof(NANDBanner) == 61600);

// Opens the flash folder (made when missing), removes the leftovers of interrupted writes, makes the
// title's home directory and changes into it. It traces nothing: Platform::NandLastStart() says what it
// did and, on failure, why. Called again with the same folder it only remakes the home directory and
// changes into it, so files open meanwhile keep their staged copies.
s32 NANDInit(void);
// The home directory's console path into `path` (NAND_MAX_PATH bytes).
s32 NANDGetHomeDir(char* path);
s32 NANDChangeDir(const char* path);
s32 NANDCreate(const char* path, u8 permission, u8 attribute);
// Deletes a file, or a directory with everything in it.
s32 NANDDelete(const char* path);
s32 NANDGetStatus(const char* path, NANDStatus* status);
s32 NANDSetStatus(const char* path, const NANDStatus* status);
s32 NANDOpen(const char* path, NANDFileInfo* info, u8 access);
// The bytes transferred, or a negative result.
s32 NANDRead(NANDFileInfo* info, void* buffer, u32 length);
s32 NANDWrite(NANDFileInfo* info, const void* buffer, u32 length);
// The new position, or a negative result; a position past the file's end is refused.
s32 NANDSeek(NANDFileInfo* info, s32 offset, s32 whence);
s32 NANDGetLength(NANDFileInfo* info, u32* length);
s32 NANDClose(NANDFileInfo* info);
// Ours: closes a file without putting what was written in place (a write that failed part-way must not
// replace a whole file with a broken one). A file opened for reading is simply closed.
s32 NANDCloseDiscard(NANDFileInfo* info);
// With `nameList` null, `*count` receives the number of names in the directory; otherwise at most
// `*count` names are written one after the other, each zero-terminated, and `*count` becomes the number
// written. Names are in byte order.
s32 NANDReadDir(const char* path, char* nameList, u32* count);
// Whether `blocks` more blocks and `files` more files fit: `*answer` gets NAND_CHECK_ bits, 0 when they do.
s32 NANDCheck(u32 blocks, u32 files, u32* answer);
s32 NANDGetAvailableArea(u32* blocks, u32* files);
// Zero-fills the record, then sets the signature, the flags and the two lines (null is an empty line;
// at most 31 units are kept).
void NANDInitBanner(NANDBanner* banner, u32 flag, const char16_t* title, const char16_t* comment);
// Sets icon `icon`'s two-bit speed (0 ends the animation).
void NANDSetIconSpeed(NANDBanner* banner, u32 icon, u32 speed);

}  // extern "C"

namespace Platform {
// The last NANDInit's outcome, for the program's report: the flash folder's problem (empty when it is
// usable), the home directory, and the paths (relative to the folder) of the leftovers it removed.
struct NandStartReport {
    std::string problem;
    std::string homeDir;
    std::vector<std::string> leftoversRemoved;
};
NandStartReport NandLastStart();
}  // namespace Platform
