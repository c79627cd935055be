#pragma once
// A whole save file through the driver: written in the save format, and read back with every check a
// load makes, for the library object's save and load to call.
#include "cmn/FileHeader.h"
#include "rev/REVDriver.h"

namespace Vellic {

// Writes the save `entryName`: the file header, then `headerSize` bytes of `header` and `bodySize` of
// `body` (a buffer may be null only when its size is 0). The file replaces an existing one whole, at
// the new length, only once everything is written.
ICardResult WriteSaveFile(REVDriver& driver, const char* entryName, REVFilePermission permission, const void* header,
                          u32 headerSize, const void* body, u32 bodySize);

enum class SaveFileCheck {
    Good,
    NoFile,
    Corrupt,  // the format's checks failed: length, magic, signatures, sizes
    Damaged,  // the flash reports damage
    Failed,   // another failure of the flash (a short file among them)
};

struct SaveFileContents {
    u32 lengthOnFlash = 0;
    FileHeader header{};
    u32 headerSize = 0;  // H and B as the file records them
    u32 bodySize = 0;
};

// The checks of a load, shared by every reader. Each answers null when the file passes, else the reason.
// The header: valid for the length on flash (length, magic, its own signature) and recording sizes
// that fit the file.
const char* CheckFileHeader(const FileHeader& header, u32 lengthOnFlash);
// The data: the signature of what was read into each buffer given (a null buffer is not checked).
const char* CheckUserData(const FileHeader& header, const void* userHeader, const void* userBody);

// Reads and checks the save `entryName`: the header is valid for the length on flash, the recorded
// sizes fit the file and the given buffers, and the signatures match what was read into each buffer
// given (a null buffer is neither read nor checked). A failure gives one diagnostic line.
SaveFileCheck ReadSaveFile(REVDriver& driver, const char* entryName, void* header, u32 headerCapacity, void* body,
                           u32 bodyCapacity, SaveFileContents* contents = nullptr);

}  // namespace Vellic
