#pragma once
// The disc's file table: disc paths resolved inside the disc folder, and the host files behind
// open DVDFileInfo records. Thread-safe.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host_memory.h"
#include "platform/types.h"

struct DVDFileInfo;

namespace Platform::Dvd {

enum class PathCheck { Ok, Empty, Refused };
// Splits a disc path into its folder and file names ("\" reads as "/", "." and empty names are
// dropped). Absolute paths and ".." are refused.
PathCheck SplitDiscPath(std::string_view path, std::vector<std::string>& names);

// One file opened for reading; closed when the last read that uses it lets go.
struct HostFile {
    int fd = -1;
    u32 size = 0;
    s32 entryNum = -1;
    std::atomic<bool> busy{false};  // a read of this open is queued or under way
    ~HostFile();
    // The file's `size` bytes mapped for reading, made at the first read; null when the file cannot be
    // mapped (it is then read with pread). Only the thread holding the read claim calls it.
    const u8* Mapping();
    // Unmaps the file for good: after a copy found it shorter than its mapping.
    void DropMapping();
    // Ends the read that claimed the file (Disc::ClaimForRead); a later open of the same record has
    // a file of its own, so a read that outlives its open leaves that one alone.
    void Release() { busy.store(false, std::memory_order_release); }

private:
    const u8* mMapping = nullptr;
    bool mMapTried = false;
};

class Disc {
public:
    s32 EntryOf(const char* path);
    // Why the disc folder, or the disc file at `path`, cannot be used (see DvdRootProblem and
    // DvdFileProblem); empty when it can.
    std::string RootProblem();
    std::string FileProblem(const char* path);
    // A file opened for `info`, new on every open.
    bool Open(s32 entryNum, DVDFileInfo* info);
    bool Close(DVDFileInfo* info);
    // Marks the open file busy and hands it out (HostFile::Release ends the claim); fails when `info`
    // is not open or already busy.
    enum class Claim { Ok, NotOpen, Busy };
    Claim ClaimForRead(DVDFileInfo* info, std::shared_ptr<HostFile>& file);
    void Reset();
    // Tests only: the host folders listed while recording is on, in order.
    void RecordListings(bool record);
    std::vector<std::string> TakeListings();

private:
    struct Entry {
        std::filesystem::path hostPath;
    };
    void BindToRoot();
    // The host path of `names` inside the root; empty when missing or refused.
    std::filesystem::path Resolve(const std::vector<std::string>& names, const char* path);
    // The same for any kind of file; `outside` tells a refusal from a missing name.
    std::filesystem::path ResolveAny(const std::vector<std::string>& names, const char* path, bool& outside);
    bool Confined(const std::filesystem::path& hostPath, std::filesystem::path& real) const;
    // The name in the folder `real` (a canonical path inside the root) that matches `name` ignoring
    // case; of several, the first in byte order. Empty when none does.
    std::string FindIgnoringCase(const std::filesystem::path& real, const std::string& name);

    // The names of one folder, sorted ignoring case and then by bytes. A folder is listed once and
    // again only when it has changed (another modification time or inode), so lookups that miss
    // cost no listing of a large folder.
    struct Listing {
        struct timespec modified {};
        ino_t inode = 0;
        // In host memory: a folder of a million names must not take the console's main heap.
        std::basic_string<char, std::char_traits<char>, HostMemory<char>> names;  // each ended by a zero byte
        std::vector<u32, HostMemory<u32>> sorted;  // offsets of the names in `names`
    };

    std::mutex mLock;
    std::string mRoot;
    std::filesystem::path mRootReal;
    bool mBound = false;
    std::vector<Entry> mEntries;
    std::unordered_map<std::string, s32> mByKey;
    std::unordered_map<const DVDFileInfo*, std::shared_ptr<HostFile>> mOpen;
    std::unordered_map<std::string, Listing> mListings;  // by canonical folder path
    bool mRecordListings = false;
    std::vector<std::string> mListed;
};

}  // namespace Platform::Dvd
