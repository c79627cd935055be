/*
 * Writes and reads a save as three consecutive parts: a file header, a user header and a user
 * body. The file header records the sizes and signatures of the other two, so the write path
 * builds it first from the caller's buffers, and the read path loads it first to learn how much
 * follows. Reading then moves from size checks to the data and last to the signatures. Card
 * results are narrowed to a SaveFileCheck, and refusals are traced with the entry name.
 */
#include "rev/REVSaveFile.h"

#include "Common/PlatformTrace.h"
#include "cmn/VellicUtils.h"

namespace Vellic {
namespace {

SaveFileCheck FromCard(ICardResult result) {
    switch (result) {
        case CR_SUCCESS: return SaveFileCheck::Good;
        case CR_NOFILE: return SaveFileCheck::NoFile;
        case CR_CORRUPT: return SaveFileCheck::Corrupt;
        case CR_DAMAGED: return SaveFileCheck::Damaged;
        default: return SaveFileCheck::Failed;
    }
}

// Returns `check` unchanged, so a caller can trace the reason and return the outcome in one
// statement.
SaveFileCheck Refuse(const char* entryName, const char* reason, SaveFileCheck check) {
    PlatformTrace("Vellic::ReadSaveFile - WARNING \"%s\": %s", entryName ? entryName : "", reason);
    return check;
}

}  // namespace

const char* CheckFileHeader(const FileHeader& header, u32 lengthOnFlash) {
    if (!header.IsValid(lengthOnFlash)) return "its file header is not valid for the length on flash";
    // The sum is taken in 64 bits because recorded sizes such as 0xFFFFFFF0 and 0x20 would wrap to
    // 0x10 in 32 bits and seem to fit.
    if (u64{kSystemHeaderSize} + kFileHeaderSize + u32{header.mUserHeaderSize} + u32{header.mUserBodySize} > lengthOnFlash) {
        return "the sizes it records do not fit the file";
    }
    return nullptr;
}

// A null part is skipped. A non-null one must hold as many bytes as the header records, so sizes
// have to be checked against the buffers before this call.
const char* CheckUserData(const FileHeader& header, const void* userHeader, const void* userBody) {
    if (userHeader != nullptr &&
        VellicUtils::_CalcSignature(userHeader, header.mUserHeaderSize) != header.mUserHeaderSignature) {
        return "its user header does not match its signature";
    }
    if (userBody != nullptr && VellicUtils::_CalcSignature(userBody, header.mUserBodySize) != header.mUserBodySignature) {
        return "its user body does not match its signature";
    }
    return nullptr;
}

ICardResult WriteSaveFile(REVDriver& driver, const char* entryName, REVFilePermission permission, const void* header,
                          u32 headerSize, const void* body, u32 bodySize) {
    if ((header == nullptr && headerSize != 0) || (body == nullptr && bodySize != 0)) return CR_ERROR;
    const u64 byteSize = u64{headerSize} + bodySize + kFileHeaderSize;
    // Keeps the size within s32 for the cast below, with 65535 bytes to spare.
    if (byteSize > 0x7FFF0000u) return CR_ERROR;
    FileInfo info;
    info.fileName = entryName;
    info.fileByteSize = static_cast<s32>(byteSize);
    info.filePermission = permission;
    FileHeader fileHeader;
    fileHeader.Build(driver.GetFileBlocks(0, info, nullptr) * static_cast<u32>(driver.GetSectorSize()), header,
                     headerSize, body, bodySize);
    REVFileDescriptor* file = nullptr;
    ICardResult result = driver.OpenFile(0, info, FOM_CREATE | FOM_WRITE, &file);
    if (result != CR_SUCCESS) return result;
    result = driver.WriteFile(file, &fileHeader, kFileHeaderSize, nullptr);
    if (result == CR_SUCCESS && headerSize != 0) result = driver.WriteFile(file, header, headerSize, nullptr);
    if (result == CR_SUCCESS && bodySize != 0) result = driver.WriteFile(file, body, bodySize, nullptr);
    // The file is closed even after a failed write, but the close result is reported only when
    // every write succeeded.
    const ICardResult closed = driver.CloseFile(file);
    return result != CR_SUCCESS ? result : closed;
}

SaveFileCheck ReadSaveFile(REVDriver& driver, const char* entryName, void* header, u32 headerCapacity, void* body,
                           u32 bodyCapacity, SaveFileContents* contents) {
    FileInfo info;
    info.fileName = entryName;
    REVFileDescriptor* file = nullptr;
    ICardResult result = driver.OpenFile(0, info, FOM_READ, &file);
    if (result != CR_SUCCESS) {
        // A missing file is an ordinary outcome and is not traced.
        return result == CR_NOFILE ? SaveFileCheck::NoFile : Refuse(entryName, "cannot be opened", FromCard(result));
    }
    SaveFileContents read;
    read.lengthOnFlash = file->length;
    u32 got = 0;
    result = driver.ReadFile(file, &read.header, kFileHeaderSize, &got);
    if (result != CR_SUCCESS) {
        driver.CloseFile(file);
        return Refuse(entryName, "its file header cannot be read", FromCard(result));
    }
    read.headerSize = read.header.mUserHeaderSize;
    read.bodySize = read.header.mUserBodySize;
    // Filled before the checks, so the caller sees the recorded sizes even when the result is
    // Corrupt; they are unverified then. If the open or the header read fails, `contents` stays
    // untouched.
    if (contents != nullptr) *contents = read;
    SaveFileCheck check = SaveFileCheck::Good;
    const char* reason = CheckFileHeader(read.header, read.lengthOnFlash);
    // Only requested parts are measured against their capacity; passing null for both buffers
    // checks the file header alone.
    if (reason == nullptr &&
        ((header != nullptr && read.headerSize > headerCapacity) || (body != nullptr && read.bodySize > bodyCapacity))) {
        reason = "the sizes it records do not fit the buffers";
    }
    if (reason != nullptr) {
        driver.CloseFile(file);
        return Refuse(entryName, reason, SaveFileCheck::Corrupt);
    }
    if (header != nullptr && read.headerSize != 0) {
        result = driver.ReadFile(file, header, read.headerSize, &got);
    } else if (body != nullptr && read.bodySize != 0 && read.headerSize != 0) {
        result = driver.Seek(file, static_cast<s32>(read.headerSize), SF_CUR);
    }
    if (result == CR_SUCCESS && body != nullptr && read.bodySize != 0) {
        result = driver.ReadFile(file, body, read.bodySize, &got);
    }
    const ICardResult closed = file->mOpen ? driver.CloseFile(file) : CR_SUCCESS;
    if (result != CR_SUCCESS) return Refuse(entryName, "its data cannot be read", FromCard(result));
    if (closed != CR_SUCCESS) return Refuse(entryName, "cannot be closed", FromCard(closed));
    // Signatures are compared after the data is in the caller's buffers, so a Corrupt result here
    // leaves them filled with the mismatched data.
    reason = CheckUserData(read.header, header, body);
    if (reason != nullptr) check = Refuse(entryName, reason, SaveFileCheck::Corrupt);
    return check;
}

}  // namespace Vellic
