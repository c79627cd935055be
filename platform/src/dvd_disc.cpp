/*
 * Turns disc paths into numbered host files under one root folder and lends open files to reads. A
 * path is split into names and looked up by a case-folded key; on a miss it is resolved name by
 * name on the host, and its index in mEntries becomes the entry number. Open turns that number
 * into a descriptor kept under the caller's DVDFileInfo, which ClaimForRead then lends to one read
 * at a time. One lock guards entries, open files and listings, and binding to a changed root
 * discards the numbers found under the old one.
 */
#include "dvd_disc.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dvd.h"
#include "platform/os_report.h"
#include "platform/settings.h"

namespace Platform::Dvd {
namespace fs = std::filesystem;

// Both slashes separate names, and empty or "." parts vanish: "a//./B\c" gives a, B, c with case
// kept. Any ".." is refused, even in "a/../b", which would stay inside. After a refusal, names may
// still hold the parts before it.
PathCheck SplitDiscPath(std::string_view path, std::vector<std::string>& names) {
    names.clear();
    if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return PathCheck::Refused;
    std::string name;
    auto finish = [&]() {
        if (name == "..") return false;
        if (!name.empty() && name != ".") names.push_back(name);
        name.clear();
        return true;
    };
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!finish()) return PathCheck::Refused;
        } else {
            name.push_back(c);
        }
    }
    // The last name has no separator after it, so it is finished here; for "a/b/" it is empty and
    // dropped.
    if (!finish()) return PathCheck::Refused;
    return names.empty() ? PathCheck::Empty : PathCheck::Ok;
}

// Runs when the last shared owner lets go, so a read still under way keeps the descriptor and
// mapping alive after Close.
HostFile::~HostFile() {
    DropMapping();
    if (fd >= 0) ::close(fd);
}

// Maps the file on first use and remembers a failure too, so later reads go straight to pread. An
// empty file is not tried because mmap rejects a zero length. No lock is taken here: the busy
// claim keeps a second read out.
const u8* HostFile::Mapping() {
    if (!mMapTried) {
        mMapTried = true;
        void* mapped = size == 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        mMapping = mapped == MAP_FAILED ? nullptr : static_cast<const u8*>(mapped);
    }
    return mMapping;
}

void HostFile::DropMapping() {
    if (mMapping != nullptr) ::munmap(const_cast<u8*>(mMapping), size);
    mMapping = nullptr;
    // Keeps Mapping from mapping the file again, so later reads through this open use pread.
    mMapTried = true;
}

namespace {

// {"Data", "A.bin"} becomes "data/a.bin". Names hold no slash, so different lists cannot run
// together into one key.
std::string KeyOf(const std::vector<std::string>& names) {
    std::string key;
    for (const std::string& name : names) {
        if (!key.empty()) key.push_back('/');
        for (char c : name) key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return key;
}

// Looks at a link itself, not its target, so a dangling link counts as present here and fails
// later in Confined.
bool Exists(const fs::path& path) {
    std::error_code ec;
    fs::file_type type = fs::symlink_status(path, ec).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

// Adding, removing or renaming an entry changes a folder's modification time; the inode tells
// apart another folder put in its place.
bool SameStamp(const struct stat& st, const struct timespec& modified, ino_t inode) {
    return st.st_ino == inode && st.st_mtim.tv_sec == modified.tv_sec && st.st_mtim.tv_nsec == modified.tv_nsec;
}

// A path that is not confined to the root: a dangling link is only missing, a live one leads out.
bool LeadsOut(const fs::path& hostPath) {
    std::error_code ec;
    return fs::exists(hostPath, ec);
}

// No host path for a disc path that ends up outside the root; a live one is refused by name.
fs::path Outside(const fs::path& hostPath, const char* path) {
    if (LeadsOut(hostPath)) OSReport("DVD: refused \"%s\": it leads outside the disc\n", path);
    return {};
}

}  // namespace

void Disc::BindToRoot() {
    const std::string& root = Settings().discRoot;
    // An empty mRootReal means the root could not be resolved last time, so it is tried again;
    // entries survive that retry while the setting is unchanged.
    if (mBound && root == mRoot && !mRootReal.empty()) return;
    if (!mBound || root != mRoot) {
        mEntries.clear();
        mByKey.clear();
        mListings.clear();
    }
    mRoot = root;
    mBound = true;
    std::error_code ec;
    mRootReal = fs::canonical(mRoot, ec);
    if (ec) mRootReal.clear();
}

// Compares paths with links resolved. With root /d, /d/a becomes "a" and passes, while /e becomes
// "../e" and fails. A missing path fails as well, which is why callers use LeadsOut to tell the
// two apart.
bool Disc::Confined(const fs::path& hostPath, fs::path& real) const {
    if (mRootReal.empty()) return false;
    std::error_code ec;
    real = fs::canonical(hostPath, ec);
    if (ec) return false;
    fs::path relative = real.lexically_relative(mRootReal);
    return !relative.empty() && *relative.begin() != "..";
}

std::string Disc::FindIgnoringCase(const fs::path& real, const std::string& name) {
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    Listing& listing = mListings[real.string()];
    if (!SameStamp(st, listing.modified, listing.inode)) {
        // The stamp dates from before the folder is read, so a change during reading normally
        // shows as a newer stamp and causes another listing.
        listing = Listing{st.st_mtim, st.st_ino, {}, {}};
        if (mRecordListings) mListed.push_back(real.string());
        // Read straight from the folder: a path object per name would cost the heap two blocks each.
        if (DIR* folder = ::opendir(real.c_str())) {
            while (const dirent* entry = ::readdir(folder)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
                // Offsets are stored because the text may move as it grows: "Ab" and "c" lie at 0
                // and 3, each ended by a null.
                listing.sorted.push_back(static_cast<u32>(listing.names.size()));
                listing.names.append(entry->d_name).push_back('\0');
            }
            ::closedir(folder);
        }
        const char* names = listing.names.c_str();
        // Names equal but for case get a fixed order, so "A.bin" is found before "a.bin" whatever
        // order the folder returns them in. The search below relies on the same folded comparison.
        std::sort(listing.sorted.begin(), listing.sorted.end(), [names](u32 a, u32 b) {
            const int folded = strcasecmp(names + a, names + b);
            return folded != 0 ? folded < 0 : std::strcmp(names + a, names + b) < 0;
        });
    }
    const char* names = listing.names.c_str();
    auto first = std::lower_bound(listing.sorted.begin(), listing.sorted.end(), name,
                                  [names](u32 at, const std::string& wanted) { return strcasecmp(names + at, wanted.c_str()) < 0; });
    if (first == listing.sorted.end() || strcasecmp(names + *first, name.c_str()) != 0) return {};
    return names + *first;
}

// For each name the exact spelling wins over a case-folded match. An empty result means missing,
// unless outside is set.
fs::path Disc::ResolveAny(const std::vector<std::string>& names, const char* path, bool& outside) {
    outside = false;
    if (mRootReal.empty()) return {};
    fs::path current = mRoot;
    for (const std::string& name : names) {
        fs::path exact = current / name;
        if (Exists(exact)) {
            current = std::move(exact);
            continue;
        }
        // A folder is listed only once it is known to lie inside the disc: a link to a folder
        // elsewhere must not have that folder's names read.
        fs::path real;
        if (!Confined(current, real)) {
            outside = LeadsOut(current);
            return Outside(current, path);
        }
        std::string match = FindIgnoringCase(real, name);
        if (match.empty()) return {};
        current /= match;
    }
    fs::path real;
    // Exact matches were followed unchecked, so this catches links met along the way or at the
    // last name.
    if (!Confined(current, real)) {
        outside = LeadsOut(current);
        return Outside(current, path);
    }
    return current;
}

fs::path Disc::Resolve(const std::vector<std::string>& names, const char* path) {
    bool outside = false;
    fs::path current = ResolveAny(names, path, outside);
    std::error_code ec;
    if (current.empty() || !fs::is_regular_file(current, ec)) return {};
    return current;
}

// A folder can pass stat and still refuse to be listed, so it is opened as well.
std::string Disc::RootProblem() {
    const std::string root = Settings().discRoot;
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? "was not found" : std::string("cannot be read: ") + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return "is not a folder";
    if (DIR* folder = ::opendir(root.c_str())) {
        ::closedir(folder);
        return {};
    }
    return std::string("cannot be read: ") + std::strerror(errno);
}

std::string Disc::FileProblem(const char* path) {
    std::vector<std::string> names;
    if (!path || SplitDiscPath(path, names) != PathCheck::Ok) return "is not a disc path";
    // Checked first, so an unusable root is not reported as a missing file.
    if (std::string root = RootProblem(); !root.empty()) return "cannot be read: its disc folder " + root;
    std::lock_guard guard(mLock);
    BindToRoot();
    bool outside = false;
    const fs::path hostPath = ResolveAny(names, path, outside);
    if (outside) return "leads outside the disc";
    if (hostPath.empty()) return "is missing";
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0) return std::string("cannot be read: ") + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "is not a file";
    // Sizes are kept in 32 bits: 4294967295 bytes is accepted, one more is not.
    if (st.st_size > 0xFFFFFFFFll) return "is too large for a disc file: " + std::to_string(st.st_size) + " bytes";
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string("cannot be read: ") + std::strerror(errno);
    ::close(fd);
    return {};
}

s32 Disc::EntryOf(const char* path) {
    if (!path) return -1;
    std::vector<std::string> names;
    switch (SplitDiscPath(path, names)) {
    case PathCheck::Refused:
        OSReport("DVD: refused \"%s\": disc paths are relative and stay on the disc\n", path);
        return -1;
    case PathCheck::Empty:
        return -1;
    case PathCheck::Ok:
        break;
    }
    std::lock_guard guard(mLock);
    BindToRoot();
    std::string key = KeyOf(names);
    // A known path keeps its number without a look at the host. Failures are not stored, so a file
    // added later can still be found.
    if (auto found = mByKey.find(key); found != mByKey.end()) return found->second;
    fs::path hostPath = Resolve(names, path);
    if (hostPath.empty()) return -1;
    s32 entryNum = static_cast<s32>(mEntries.size());
    mEntries.push_back({std::move(hostPath)});
    mByKey.emplace(std::move(key), entryNum);
    return entryNum;
}

bool Disc::Open(s32 entryNum, DVDFileInfo* info) {
    if (!info) return false;
    std::lock_guard guard(mLock);
    BindToRoot();
    if (entryNum < 0 || static_cast<std::size_t>(entryNum) >= mEntries.size()) return false;
    const fs::path& hostPath = mEntries[static_cast<std::size_t>(entryNum)].hostPath;
    fs::path real;
    // Checked again at each open, since links may have changed after the entry was found; the
    // resolved path is what gets opened.
    if (!Confined(hostPath, real)) {
        std::error_code ec;
        if (fs::exists(hostPath, ec)) OSReport("DVD: refused \"%s\": it leads outside the disc\n", hostPath.c_str());
        return false;
    }
    auto file = std::make_shared<HostFile>();
    file->fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // fstat describes the file actually opened. On a failure return, the shared pointer closes the
    // descriptor.
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size > 0xFFFFFFFFll) {
        OSReport("DVD: \"%s\" is larger than a disc file can be\n", hostPath.c_str());
        return false;
    }
    file->size = static_cast<u32>(st.st_size);
    file->entryNum = entryNum;

    std::memset(&info->cb, 0, sizeof info->cb);
    info->cb.state = DVD_STATE_END;
    info->entryNum = entryNum;
    info->length = file->size;
    info->callback = nullptr;
    // Opening an info again replaces its file; a read in progress holds its own reference to the
    // old one.
    mOpen[info] = std::move(file);
    return true;
}

bool Disc::Close(DVDFileInfo* info) {
    if (!info) return false;
    std::lock_guard guard(mLock);
    info->entryNum = -1;
    return mOpen.erase(info) != 0;
}

Disc::Claim Disc::ClaimForRead(DVDFileInfo* info, std::shared_ptr<HostFile>& file) {
    std::lock_guard guard(mLock);
    auto found = mOpen.find(info);
    if (found == mOpen.end()) return Claim::NotOpen;
    // The exchange tests and sets the claim in one step. Drive::Finish releases it before the
    // callback runs, so a callback can read the same file again.
    if (found->second->busy.exchange(true, std::memory_order_acq_rel)) return Claim::Busy;
    file = found->second;
    return Claim::Ok;
}

void Disc::Reset() {
    std::lock_guard guard(mLock);
    mRoot.clear();
    mRootReal.clear();
    // Forces the next call to resolve the root anew, even if the setting is unchanged.
    mBound = false;
    mEntries.clear();
    mByKey.clear();
    mOpen.clear();
    mListings.clear();
    mRecordListings = false;
    mListed.clear();
}

void Disc::RecordListings(bool record) {
    std::lock_guard guard(mLock);
    mRecordListings = record;
}

std::vector<std::string> Disc::TakeListings() {
    std::lock_guard guard(mLock);
    return std::exchange(mListed, {});
}

}  // namespace Platform::Dvd
