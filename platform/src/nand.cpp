/*
 * Serves the console's flash file calls from a folder on the host. A console path is parsed into
 * names, which are then opened one folder at a time from the root descriptor without following
 * links. NANDInit has to succeed first, since it opens that root and sets the home and current
 * directories. A file opened for writing is really a staged copy beside it, which NANDClose
 * renames over the old file and NANDCloseDiscard deletes. One state object, guarded by one lock,
 * holds the open-file table, the attributes and the test hooks.
 */
#include "platform/nand.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/nand_test.h"
#include "platform/os_report.h"
#include "platform/settings.h"

namespace {

using Platform::NandTest::Call;

// A staged copy is named after its file with this suffix: at least 13 characters, so no console path
// (names of at most 12) can name it.
constexpr const char kStagedSuffix[] = ".nand-staged";
// Stands in when the configured game code is not exactly four characters long.
constexpr const char kDefaultTitle[] = "QVNE";

// One slot of the open-file table. It owns both descriptors, but has no destructor: copying it
// copies only the numbers, and Release is what closes them.
struct OpenFile {
    bool used = false;
    int fd = -1;      // the file, or its staged copy when writing
    int dirFd = -1;   // the folder holding it
    std::string name;
    // Joined from the parsed names, so a relative and an absolute path to the same file compare
    // equal when NANDOpen looks for another writer.
    std::string key;  // the console path
    u8 access = 0;
    bool writing = false;
};

// A planned result for one call, used up when it fires. `skip` counts the matching calls that run
// normally first.
struct Injection {
    Call call;
    s32 result;
    u32 skip;
};

struct Nand {
    std::mutex lock;
    // -1 until NANDInit has opened the root; OpenDir then answers with a fatal error.
    int rootFd = -1;
    std::string root;
    std::vector<std::string> home;     // the home directory's names
    std::vector<std::string> current;  // the current directory's names
    OpenFile files[NAND_MAX_OPEN];
    // Keyed by the joined console path. Attributes live only in this map and not on the host's
    // disk, so they do not outlast the process.
    std::map<std::string, u8> attributes;
    Platform::NandStartReport lastStart;
    // Test hooks.
    Platform::NandTest::Quota quota;
    std::vector<Injection> injections;
    // The most bytes one NANDRead may return; 0 means no limit.
    u32 shortReads = 0;
    bool stopArmed = false;
    // Bytes NANDWrite may still write before the process is killed; counts only while `stopArmed`
    // is set.
    u64 stopRemaining = 0;
};

// The object is never deleted, so calls made while static objects are being destroyed at exit
// still find a valid state and lock.
Nand& State() {
    static Nand* nand = new Nand();
    return *nand;
}

// {"a", "b"} becomes "/a/b", and no names at all become "/", the root.
std::string Join(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& name : names) path += "/" + name;
    return path.empty() ? "/" : path;
}

// Looks only at the first entry for this call, so several entries for one call fire in the order
// they were added. With skip 2, two calls pass and the third gets the planned result. Callers test
// this before their own arguments, so a planned result comes back even for bad ones.
bool Injected(Nand& n, Call call, s32& result) {
    for (auto it = n.injections.begin(); it != n.injections.end(); ++it) {
        if (it->call != call) continue;
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        result = it->result;
        n.injections.erase(it);
        return true;
    }
    return false;
}

// Reports the refusal and gives the NAND_RESULT_INVALID its callers return. A very long path is
// cut in the report at twice NAND_MAX_PATH.
s32 Refuse(const char* path, const char* reason) {
    // The path is shown as one line whatever it holds.
    std::string shown = path ? std::string(path, strnlen(path, 2 * NAND_MAX_PATH)) : "(null)";
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    OSReport("NAND: refused \"%s\": %s\n", shown.c_str(), reason);
    return NAND_RESULT_INVALID;
}

// The absolute names of a console path, from the current directory when it is relative.
s32 Parse(const Nand& n, const char* path, std::vector<std::string>& names) {
    if (path == nullptr) return Refuse(path, "no path");
    const std::size_t length = std::strlen(path);
    if (length >= NAND_MAX_PATH) return Refuse(path, "longer than 63 characters");
    // A relative path starts from a copy of the current directory's names, so the result is
    // absolute either way.
    names = path[0] == '/' ? std::vector<std::string>() : n.current;
    std::string name;
    // The loop takes in the terminator so that it ends the last name. Empty names are dropped:
    // "/a//b/" gives {"a", "b"}.
    for (std::size_t i = 0; i <= length; ++i) {
        const char c = path[i];
        if (c == '/' || c == '\0') {
            // These names would mean something to the host's openat, and ".." could climb out of
            // the root folder.
            if (name == "." || name == "..") return Refuse(path, "\".\" and \"..\" are not allowed");
            if (!name.empty()) names.push_back(name);
            name.clear();
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return Refuse(path, "a control character");
        name.push_back(c);
        // Refused at the 13th character. This is also what keeps staged copies, whose names have
        // at least 13, out of a caller's reach.
        if (name.size() > NAND_MAX_NAME) return Refuse(path, "a name longer than 12 characters");
    }
    return NAND_RESULT_OK;
}

// The type of `name` in `dirFd` without following it: 0 missing, or the S_IF bits; a symbolic link is
// refused.
s32 Lookup(int dirFd, const std::string& name, struct stat& st, const char* path) {
    // A missing name gives NAND_RESULT_NOEXISTS, which NANDCreate relies on. For a name that is
    // found, the type is left in `st.st_mode` and the result is NAND_RESULT_OK.
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? NAND_RESULT_NOEXISTS : NAND_RESULT_UNKNOWN;
    }
    if (S_ISLNK(st.st_mode)) return Refuse(path, "a symbolic link");
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return Refuse(path, "not a file or a directory");
    return NAND_RESULT_OK;
}

// Opens the directory made of the first `count` names, following no link; -1 with `result` set.
int OpenDir(const Nand& n, const std::vector<std::string>& names, std::size_t count, s32& result, const char* path) {
    if (n.rootFd < 0) {
        result = NAND_RESULT_FATAL_ERROR;
        return -1;
    }
    // A duplicate, because the loop closes each folder once the next is open and the root has to
    // stay open. The caller owns the descriptor returned; with a count of 0 it is the root's
    // duplicate.
    int fd = fcntl(n.rootFd, F_DUPFD_CLOEXEC, 0);
    for (std::size_t i = 0; i < count && fd >= 0; ++i) {
        struct stat st {};
        result = Lookup(fd, names[i], st, path);
        if (result == NAND_RESULT_OK && !S_ISDIR(st.st_mode)) result = NAND_RESULT_INVALID;
        // O_NOFOLLOW repeats the check made by Lookup, in case the name turned into a link between
        // the two calls.
        const int next = result == NAND_RESULT_OK
                             ? openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                             : -1;
        if (result == NAND_RESULT_OK && next < 0) result = NAND_RESULT_UNKNOWN;
        close(fd);
        fd = next;
    }
    // When the duplicate itself failed, the loop never ran and `result` may still say OK, so it is
    // changed to an error here.
    if (fd >= 0) result = NAND_RESULT_OK;
    else if (result == NAND_RESULT_OK) result = NAND_RESULT_UNKNOWN;
    return fd;
}

// The folder of a path's last name and that name; -1 with `result` set.
int OpenParent(const Nand& n, const char* path, std::vector<std::string>& names, s32& result) {
    result = Parse(n, path, names);
    if (result != NAND_RESULT_OK) return -1;
    // The root has no parent and no last name, so paths such as "/" are invalid here. Callers can
    // therefore use `names.back()` once they hold a descriptor.
    if (names.empty()) {
        result = NAND_RESULT_INVALID;
        return -1;
    }
    return OpenDir(n, names, names.size() - 1, result, path);
}

// Translates bit by bit, so the console's and the host's permission layouts need not agree.
// PermissionOf is the reverse.
mode_t ModeOf(u8 permission) {
    mode_t mode = 0;
    if (permission & NAND_PERM_OWNER_READ) mode |= S_IRUSR;
    if (permission & NAND_PERM_OWNER_WRITE) mode |= S_IWUSR;
    if (permission & NAND_PERM_GROUP_READ) mode |= S_IRGRP;
    if (permission & NAND_PERM_GROUP_WRITE) mode |= S_IWGRP;
    if (permission & NAND_PERM_OTHER_READ) mode |= S_IROTH;
    if (permission & NAND_PERM_OTHER_WRITE) mode |= S_IWOTH;
    return mode;
}

// Host bits with no counterpart here, such as execute, are dropped.
u8 PermissionOf(mode_t mode) {
    u8 permission = 0;
    if (mode & S_IRUSR) permission |= NAND_PERM_OWNER_READ;
    if (mode & S_IWUSR) permission |= NAND_PERM_OWNER_WRITE;
    if (mode & S_IRGRP) permission |= NAND_PERM_GROUP_READ;
    if (mode & S_IWGRP) permission |= NAND_PERM_GROUP_WRITE;
    if (mode & S_IROTH) permission |= NAND_PERM_OTHER_READ;
    if (mode & S_IWOTH) permission |= NAND_PERM_OTHER_WRITE;
    return permission;
}

bool IsStaged(const char* name) {
    const std::size_t length = std::strlen(name);
    const std::size_t suffix = sizeof kStagedSuffix - 1;
    // Strictly longer than the suffix: a file named only ".nand-staged" has no file name in front
    // and is not a staged copy.
    return length > suffix && std::strcmp(name + length - suffix, kStagedSuffix) == 0;
}

// Walks a folder without following links: staged leftovers are removed (when `removed` is given), the
// other files counted with their blocks.
void Walk(int dirFd, const std::string& prefix, std::vector<std::string>* removed, u64& blocks, u64& files) {
    // closedir closes the descriptor it was given, so the stream gets a duplicate and `dirFd`
    // stays usable for the calls below and for the caller.
    const int fd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0) close(fd);
        return;
    }
    std::vector<std::string> folders;
    bool removedHere = false;
    while (dirent* entry = readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
        struct stat st {};
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // Subfolders are visited after this stream is closed, so only one stream is open at a
            // time however deep the tree; each level still holds one descriptor.
            folders.push_back(entry->d_name);
        } else if (S_ISREG(st.st_mode) && IsStaged(entry->d_name)) {
            // A staged copy is left out of the counts whether or not it is removed, so a file
            // being written counts with its old size until it is closed.
            if (removed && unlinkat(dirFd, entry->d_name, 0) == 0) {
                removed->push_back(prefix + entry->d_name);
                removedHere = true;
            }
        } else if (S_ISREG(st.st_mode)) {
            // Rounds up to whole blocks: an empty file takes 0, a 1-byte file 1, a file of exactly
            // one block 1.
            blocks += (static_cast<u64>(st.st_size) + NAND_FS_BLOCK_SIZE - 1) / NAND_FS_BLOCK_SIZE;
            ++files;
        }
    }
    closedir(dir);
    if (removedHere) fsync(dirFd);  // the removals last
    for (const std::string& folder : folders) {
        const int sub = openat(dirFd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        Walk(sub, prefix + folder + "/", removed, blocks, files);
        close(sub);
    }
}

// Writes the four characters of the title as eight hex digits: "ABCD" becomes "41424344". The
// ninth byte of the buffer is for the terminator.
std::string TitleFolder() {
    const std::string& code = Platform::Settings().gameCode;
    const std::string title = code.size() == 4 ? code : kDefaultTitle;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", static_cast<unsigned char>(title[0]),
                  static_cast<unsigned char>(title[1]), static_cast<unsigned char>(title[2]),
                  static_cast<unsigned char>(title[3]));
    return hex;
}

// Closes a slot's descriptors and marks it free. With `commitFailed` set, a writer's staged copy
// is deleted too, which is also how a discard works; for a reader the flag changes nothing.
void Release(OpenFile& file, bool commitFailed) {
    if (file.fd >= 0) close(file.fd);
    // Has to come before `dirFd` is closed, as the name is looked up in that folder.
    if (file.writing && commitFailed) unlinkat(file.dirFd, (file.name + kStagedSuffix).c_str(), 0);
    if (file.dirFd >= 0) close(file.dirFd);
    file = OpenFile();
}

// Turns a caller's handle into its slot, or nullptr when the number is out of range or the slot is
// free. Closing sets the handle to -1, so using it again ends up here as nullptr.
OpenFile* FileOf(Nand& n, const NANDFileInfo* info) {
    if (info == nullptr || info->fileDescriptor < 0 || info->fileDescriptor >= NAND_MAX_OPEN) return nullptr;
    OpenFile& file = n.files[info->fileDescriptor];
    return file.used ? &file : nullptr;
}

// Goes on after partial writes and interrupted calls. A write that makes no progress counts as a
// failure, as retrying it could loop for ever. A length of 0 succeeds without writing.
bool WriteAll(int fd, const u8* bytes, u64 length) {
    while (length > 0) {
        const ssize_t done = write(fd, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        length -= static_cast<u64>(done);
    }
    return true;
}

bool CopyInto(int from, int to) {
    u8 buffer[65536];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        // At the end of the source the copy is rewound, so the caller's first read or write starts
        // at byte 0. Without this, writes would land after the copied contents.
        if (got == 0) return lseek(to, 0, SEEK_SET) == 0;
        if (!WriteAll(to, buffer, static_cast<u64>(got))) return false;
    }
}

// Stores the low 16 bits, high byte first, whatever the host's byte order: 0x1234 becomes 0x12,
// 0x34.
void PutBE16(u8* at, u32 value) {
    at[0] = static_cast<u8>(value >> 8);
    at[1] = static_cast<u8>(value);
}

void PutLine(u8* line, const char16_t* text) {
    // Stops one unit short of NAND_BANNER_COMMENT_MAX so the last stays 0 and ends the text. This
    // relies on the line being zeroed beforehand; longer text is cut and a null text leaves the
    // line empty.
    for (u32 i = 0; text != nullptr && i + 1 < NAND_BANNER_COMMENT_MAX && text[i] != 0; ++i) {
        PutBE16(line + 2 * i, text[i]);
    }
}

}  // namespace

extern "C" {

// Opens the root folder, makes the home directory and moves the current directory there. It may be
// called again: with the same root, the descriptor and open files are kept and only the
// directories are set up anew. A failure leaves its reason in `lastStart`.
s32 NANDInit(void) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    const std::string& root = Platform::Settings().nandRoot;
    n.lastStart = Platform::NandStartReport();
    // Leftovers are cleared only when a root is newly opened. On a repeated call with the same
    // root, the walk would delete staged copies that open files are still writing.
    const bool fresh = n.rootFd < 0 || root != n.root;
    if (fresh) {
        if (n.rootFd >= 0) close(n.rootFd);
        n.rootFd = -1;
        n.root = root;
        std::error_code ec;
        // The error is not looked at, since a folder that could not be made also fails to open
        // just below.
        std::filesystem::create_directories(root, ec);
        n.rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (n.rootFd < 0) {
            n.lastStart.problem = "is not a folder the flash can use (" + std::string(std::strerror(errno)) + ")";
            return NAND_RESULT_FATAL_ERROR;
        }
        u64 blocks = 0;
        u64 files = 0;
        // Run here only to remove leftovers; the counts are not used.
        Walk(n.rootFd, "", &n.lastStart.leftoversRemoved, blocks, files);
    }
    // With the game code "ABCD" this is "/title/00010000/41424344/data".
    n.home = {"title", "00010000", TitleFolder(), "data"};
    n.lastStart.homeDir = Join(n.home);
    int fd = fcntl(n.rootFd, F_DUPFD_CLOEXEC, 0);
    for (const std::string& name : n.home) {
        if (fd < 0) break;
        // A folder that already exists is fine. If a plain file or a link has the name instead,
        // the openat below fails, and so does the start.
        if (mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) {
            close(fd);
            fd = -1;
            break;
        }
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    if (fd < 0) {
        n.lastStart.problem = "cannot hold the home directory " + n.lastStart.homeDir + " (" + std::strerror(errno) + ")";
        return NAND_RESULT_FATAL_ERROR;
    }
    close(fd);
    // Set only once the whole home path has been opened.
    n.current = n.home;
    return NAND_RESULT_OK;
}

// Writes up to NAND_MAX_PATH bytes with the terminator, so the caller's buffer needs that much
// room. Fails with a fatal error before a successful NANDInit.
s32 NANDGetHomeDir(char* path) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    if (path == nullptr) return NAND_RESULT_INVALID;
    if (n.rootFd < 0) return NAND_RESULT_FATAL_ERROR;
    std::snprintf(path, NAND_MAX_PATH, "%s", Join(n.home).c_str());
    return NAND_RESULT_OK;
}

s32 NANDChangeDir(const char* path) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    std::vector<std::string> names;
    s32 result = Parse(n, path, names);
    if (result != NAND_RESULT_OK) return result;
    // Opened only to prove that the folder exists; the names are kept, not the descriptor. If the
    // folder is deleted later, relative paths fail at their next use.
    const int fd = OpenDir(n, names, names.size(), result, path);
    if (fd < 0) return result;
    close(fd);
    n.current = names;
    return NAND_RESULT_OK;
}

// Makes an empty file and does not open it. An existing file or folder of that name gives
// NAND_RESULT_EXISTS and is left alone.
s32 NANDCreate(const char* path, u8 permission, u8 attribute) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    s32 result = NAND_RESULT_OK;
    if (Injected(n, Call::Create, result)) return result;
    std::vector<std::string> names;
    const int dirFd = OpenParent(n, path, names, result);
    if (dirFd < 0) return result;
    struct stat st {};
    result = Lookup(dirFd, names.back(), st, path);
    if (result != NAND_RESULT_NOEXISTS) {
        close(dirFd);
        return result == NAND_RESULT_OK ? NAND_RESULT_EXISTS : result;
    }
    result = NAND_RESULT_OK;
    // O_EXCL makes the creation fail if another process made the file after the lookup, so its
    // contents are never taken over.
    const int fd = openat(dirFd, names.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          ModeOf(permission));
    if (fd < 0) {
        result = errno == EEXIST ? NAND_RESULT_EXISTS : NAND_RESULT_UNKNOWN;
    } else {
        fchmod(fd, ModeOf(permission));  // past the process's umask
        close(fd);
        fsync(dirFd);
        n.attributes[Join(names)] = attribute;
    }
    close(dirFd);
    return result;
}

s32 NANDDelete(const char* path) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    s32 result = NAND_RESULT_OK;
    if (Injected(n, Call::Delete, result)) return result;
    std::vector<std::string> names;
    const int dirFd = OpenParent(n, path, names, result);
    if (dirFd < 0) return result;
    struct stat st {};
    result = Lookup(dirFd, names.back(), st, path);
    // A folder goes with all it holds, a file by a plain unlink. A missing name skips both
    // branches and returns NAND_RESULT_NOEXISTS.
    if (result == NAND_RESULT_OK && S_ISDIR(st.st_mode)) {
        // Only below the root, through the opened folder: remove_all does not follow links it meets.
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path("/proc/self/fd") / std::to_string(dirFd) / names.back(), ec);
        if (ec) result = NAND_RESULT_UNKNOWN;
    } else if (result == NAND_RESULT_OK && unlinkat(dirFd, names.back().c_str(), 0) != 0) {
        result = NAND_RESULT_UNKNOWN;
    }
    if (result == NAND_RESULT_OK) {
        fsync(dirFd);
        n.attributes.erase(Join(names));
    }
    close(dirFd);
    return result;
}

s32 NANDGetStatus(const char* path, NANDStatus* status) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    s32 result = NAND_RESULT_OK;
    if (Injected(n, Call::GetStatus, result)) return result;
    if (status == nullptr) return NAND_RESULT_INVALID;
    std::vector<std::string> names;
    const int dirFd = OpenParent(n, path, names, result);
    if (dirFd < 0) return result;
    struct stat st {};
    result = Lookup(dirFd, names.back(), st, path);
    close(dirFd);
    if (result != NAND_RESULT_OK) return result;
    const auto attribute = n.attributes.find(Join(names));
    status->ownerId = 0;
    status->groupId = 0;
    // A path without an entry, such as a file made by an earlier run, reads as attribute 0.
    status->attribute = attribute == n.attributes.end() ? 0 : attribute->second;
    status->permission = PermissionOf(st.st_mode);
    return NAND_RESULT_OK;
}

s32 NANDSetStatus(const char* path, const NANDStatus* status) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    s32 result = NAND_RESULT_OK;
    if (Injected(n, Call::SetStatus, result)) return result;
    if (status == nullptr) return NAND_RESULT_INVALID;
    std::vector<std::string> names;
    const int dirFd = OpenParent(n, path, names, result);
    if (dirFd < 0) return result;
    struct stat st {};
    result = Lookup(dirFd, names.back(), st, path);
    // This call would follow a link, but the lookup just before has refused links.
    if (result == NAND_RESULT_OK && fchmodat(dirFd, names.back().c_str(), ModeOf(status->permission), 0) != 0) {
        result = NAND_RESULT_UNKNOWN;
    }
    close(dirFd);
    // The attribute is kept only if the permission was set, so a failed call changes neither.
    if (result == NAND_RESULT_OK) n.attributes[Join(names)] = status->attribute;
    return result;
}

s32 NANDOpen(const char* path, NANDFileInfo* info, u8 access) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    s32 result = NAND_RESULT_OK;
    if (Injected(n, Call::Open, result)) return result;
    // Read or write must be asked for, and no bits beyond those and NAND_ACCESS_REPLACE are
    // accepted. The replace bit has an effect only when writing.
    if (info == nullptr || (access & NAND_ACCESS_RW) == 0 || (access & ~(NAND_ACCESS_RW | NAND_ACCESS_REPLACE)) != 0) {
        return NAND_RESULT_INVALID;
    }
    // From here on a failed open leaves a handle that FileOf turns away.
    info->fileDescriptor = -1;
    s32 slot = 0;
    while (slot < NAND_MAX_OPEN && n.files[slot].used) ++slot;
    if (slot == NAND_MAX_OPEN) return NAND_RESULT_MAXFD;
    std::vector<std::string> names;
    const int dirFd = OpenParent(n, path, names, result);
    if (dirFd < 0) return result;
    OpenFile file;
    file.dirFd = dirFd;
    file.name = names.back();
    file.key = Join(names);
    file.access = access;
    file.writing = (access & NAND_ACCESS_WRITE) != 0;
    struct stat st {};
    result = Lookup(dirFd, file.name, st, path);
    if (result == NAND_RESULT_OK && !S_ISREG(st.st_mode)) result = NAND_RESULT_INVALID;
    // The mode bits are checked here because the host does not apply them to a privileged user
    // such as root.
    if (result == NAND_RESULT_OK && (access & NAND_ACCESS_READ) && !(st.st_mode & S_IRUSR)) result = NAND_RESULT_ACCESS;
    if (result == NAND_RESULT_OK && file.writing && !(st.st_mode & S_IWUSR)) result = NAND_RESULT_ACCESS;
    for (const OpenFile& other : n.files) {
        // Only one writer per path. Readers are allowed beside it and keep seeing the old
        // contents, even after the writer's close, because their descriptor stays on the old file.
        if (result == NAND_RESULT_OK && file.writing && other.used && other.writing && other.key == file.key) {
            result = NAND_RESULT_BUSY;
        }
    }
    if (result == NAND_RESULT_OK) {
        // Opened for reading even when writing is asked for: the real file is only the source of
        // the staged copy and is never written through.
        const int real = openat(dirFd, file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (real < 0) {
            result = errno == EACCES ? NAND_RESULT_ACCESS : NAND_RESULT_UNKNOWN;
        } else if (!file.writing) {
            file.fd = real;
        } else {
            const std::string staged = file.name + kStagedSuffix;
            // Truncating clears any copy left under this name. The mode is taken from the real
            // file because the staged copy later replaces it, and fchmod sets it past the umask.
            file.fd = openat(dirFd, staged.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
            const bool copied = file.fd >= 0 && fchmod(file.fd, st.st_mode & 0777) == 0 &&
                                ((access & NAND_ACCESS_REPLACE) || CopyInto(real, file.fd));
            close(real);
            if (!copied) {
                if (file.fd >= 0) close(file.fd);
                file.fd = -1;
                unlinkat(dirFd, staged.c_str(), 0);
                result = NAND_RESULT_UNKNOWN;
            }
        }
    }
    if (result != NAND_RESULT_OK) {
        close(dirFd);
        return result;
    }
    file.used = true;
    // From here the slot owns the descriptors, and Release closes them.
    n.files[slot] = file;
    info->fileDescriptor = slot;
    info->access = access;
    return NAND_RESULT_OK;
}

s32 NANDRead(NANDFileInfo* info, void* buffer, u32 length) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    s32 result = NAND_RESULT_OK;
    if (Injected(n, Call::Read, result)) return result;
    OpenFile* file = FileOf(n, info);
    // The count comes back as an s32, so longer lengths could not be told from errors. A null
    // buffer is accepted only with length 0.
    if (file == nullptr || (buffer == nullptr && length > 0) || length > 0x7FFFFFFFu) return NAND_RESULT_INVALID;
    if (!(file->access & NAND_ACCESS_READ)) return NAND_RESULT_ACCESS;
    if (n.shortReads != 0) length = std::min(length, n.shortReads);
    u32 done = 0;
    // Repeats until the request is filled or the file ends, so a short count means the end was
    // reached or the test limit applied. At the end of the file the result is 0.
    while (done < length) {
        const ssize_t got = read(file->fd, static_cast<u8*>(buffer) + done, length - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return NAND_RESULT_UNKNOWN;
        if (got == 0) break;
        done += static_cast<u32>(got);
    }
    return static_cast<s32>(done);
}

s32 NANDWrite(NANDFileInfo* info, const void* buffer, u32 length) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    s32 result = NAND_RESULT_OK;
    if (Injected(n, Call::Write, result)) return result;
    OpenFile* file = FileOf(n, info);
    if (file == nullptr || (buffer == nullptr && length > 0) || length > 0x7FFFFFFFu) return NAND_RESULT_INVALID;
    if (!file->writing) return NAND_RESULT_ACCESS;
    const auto* bytes = static_cast<const u8*>(buffer);
    // With 10 bytes left, a write of 6 leaves 4; a following write of 8 then puts down 4 bytes and
    // the process dies. SIGKILL cannot be caught, so no cleanup runs and the staged copy stays
    // behind, as after a sudden stop.
    if (n.stopArmed && n.stopRemaining <= length) {
        WriteAll(file->fd, bytes, n.stopRemaining);
        raise(SIGKILL);
    }
    if (n.stopArmed) n.stopRemaining -= length;
    // The bytes go to the staged copy, so the real file does not change before NANDClose.
    return WriteAll(file->fd, bytes, length) ? static_cast<s32>(length) : NAND_RESULT_UNKNOWN;
}

s32 NANDSeek(NANDFileInfo* info, s32 offset, s32 whence) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    s32 result = NAND_RESULT_OK;
    if (Injected(n, Call::Seek, result)) return result;
    OpenFile* file = FileOf(n, info);
    if (file == nullptr) return NAND_RESULT_INVALID;
    struct stat st {};
    const off_t position = lseek(file->fd, 0, SEEK_CUR);
    if (fstat(file->fd, &st) != 0 || position < 0) return NAND_RESULT_UNKNOWN;
    s64 target = offset;
    if (whence == NAND_SEEK_CUR) target += position;
    else if (whence == NAND_SEEK_END) target += st.st_size;
    else if (whence != NAND_SEEK_SET) return NAND_RESULT_INVALID;
    // The end itself is allowed, but nothing past it, so seeking cannot make a gap. In a 100-byte
    // file at position 40, moving on by 70 gives 110 and is refused with the position unchanged.
    if (target < 0 || target > st.st_size || target > 0x7FFFFFFF) return NAND_RESULT_INVALID;
    return lseek(file->fd, target, SEEK_SET) == target ? static_cast<s32>(target) : NAND_RESULT_UNKNOWN;
}

s32 NANDGetLength(NANDFileInfo* info, u32* length) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    s32 result = NAND_RESULT_OK;
    if (Injected(n, Call::GetLength, result)) return result;
    OpenFile* file = FileOf(n, info);
    struct stat st {};
    if (file == nullptr || length == nullptr) return NAND_RESULT_INVALID;
    // For a writer this is the staged copy's size: 0 right after opening with NAND_ACCESS_REPLACE,
    // then growing with the writes.
    if (fstat(file->fd, &st) != 0) return NAND_RESULT_UNKNOWN;
    *length = static_cast<u32>(st.st_size);
    return NAND_RESULT_OK;
}

// For a reader this only closes. For a writer it is the commit: the staged copy is synced, closed
// and renamed over the real file, and if a step fails the copy is deleted and the old file
// remains.
s32 NANDClose(NANDFileInfo* info) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    OpenFile* file = FileOf(n, info);
    if (file == nullptr) return NAND_RESULT_INVALID;
    // Cleared before the outcome is known, so a failed close cannot be retried with the same
    // handle.
    info->fileDescriptor = -1;
    s32 result = NAND_RESULT_OK;
    if (Injected(n, Call::Close, result)) {
        Release(*file, true);  // a failed close commits nothing
        return result;
    }
    if (!file->writing) {
        Release(*file, false);
        return NAND_RESULT_OK;
    }
    // The old file stays whole until the rename; the rename is made durable with its folder.
    const std::string staged = file->name + kStagedSuffix;
    // Has to come before the rename. Otherwise the new name could reach the disk before the data,
    // and a power loss would leave a damaged file.
    bool committed = fsync(file->fd) == 0;
    // `close` stands first in the condition so that it runs even when the sync failed.
    committed = close(file->fd) == 0 && committed;
    // Keeps Release from closing the number a second time, when it might already belong to another
    // file.
    file->fd = -1;
    committed = committed && renameat(file->dirFd, staged.c_str(), file->dirFd, file->name.c_str()) == 0;
    if (committed) fsync(file->dirFd);
    Release(*file, !committed);
    return committed ? NAND_RESULT_OK : NAND_RESULT_UNKNOWN;
}

// Drops the staged copy, so the real file stays as it was before the open. For a reader it is the
// same as NANDClose.
s32 NANDCloseDiscard(NANDFileInfo* info) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    OpenFile* file = FileOf(n, info);
    if (file == nullptr) return NAND_RESULT_INVALID;
    info->fileDescriptor = -1;
    Release(*file, true);
    return NAND_RESULT_OK;
}

// Lists the files and folders directly inside a folder, without descending. `count` works both
// ways: with a name buffer it gives the room in names, not bytes, and comes back as the number
// written; without one it receives the total.
s32 NANDReadDir(const char* path, char* nameList, u32* count) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    s32 result = NAND_RESULT_OK;
    if (Injected(n, Call::ReadDir, result)) return result;
    if (count == nullptr) return NAND_RESULT_INVALID;
    std::vector<std::string> names;
    result = Parse(n, path, names);
    if (result != NAND_RESULT_OK) return result;
    const int fd = OpenDir(n, names, names.size(), result, path);
    if (fd < 0) return result;
    // On success the stream owns `fd`, and closedir closes it; only the failure branch closes it
    // by hand.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return NAND_RESULT_UNKNOWN;
    }
    std::vector<std::string> listed;
    while (dirent* entry = readdir(dir)) {
        const std::size_t length = std::strlen(entry->d_name);
        // The length limit also hides staged copies, whose names have at least 13 characters.
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..") || length > NAND_MAX_NAME) continue;
        struct stat st {};
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) listed.push_back(entry->d_name);
    }
    closedir(dir);
    // The host returns entries in no fixed order; sorting makes the list repeatable.
    std::sort(listed.begin(), listed.end());
    if (nameList == nullptr) {
        *count = static_cast<u32>(listed.size());
        return NAND_RESULT_OK;
    }
    const u32 written = std::min<u32>(*count, static_cast<u32>(listed.size()));
    for (u32 i = 0; i < written; ++i) {
        // Names are packed one after another with their terminators: "a" and "save" take 2 + 5 = 7
        // bytes. A buffer of NAND_MAX_NAME + 1 bytes per name is enough.
        std::memcpy(nameList, listed[i].c_str(), listed[i].size() + 1);
        nameList += listed[i].size() + 1;
    }
    *count = written;
    return NAND_RESULT_OK;
}

namespace {

// Free blocks and files of the whole flash and of the home directory.
bool FreeSpace(Nand& n, u64& systemBlocks, u64& systemFiles, u64& homeBlocks, u64& homeFiles) {
    s32 result = NAND_RESULT_OK;
    const int home = OpenDir(n, n.home, n.home.size(), result, "(home)");
    if (home < 0) return false;
    u64 usedBlocks = 0;
    u64 usedFiles = 0;
    // Passing no list makes this a pure count, so staged copies of open files are not touched.
    Walk(home, "", nullptr, usedBlocks, usedFiles);
    close(home);
    systemBlocks = n.quota.systemFreeBlocks;
    systemFiles = n.quota.systemFreeFiles;
    struct statvfs host {};
    if (fstatvfs(n.rootFd, &host) == 0) {
        // The quota is an upper limit: when the host's disk has less room, the smaller figure
        // counts. The number of files is not compared with the host.
        systemBlocks = std::min<u64>(systemBlocks, static_cast<u64>(host.f_bavail) * host.f_frsize / NAND_FS_BLOCK_SIZE);
    }
    // The numbers are unsigned, so a home already over its limit must give 0 here; 100 - 120 would
    // wrap to a huge value.
    homeBlocks = n.quota.homeBlockLimit > usedBlocks ? n.quota.homeBlockLimit - usedBlocks : 0;
    homeFiles = n.quota.homeFileLimit > usedFiles ? n.quota.homeFileLimit - usedFiles : 0;
    return true;
}

}  // namespace

// Success only means that the answer was worked out. Whether the request fits is in `answer`: 0
// when it does, else one flag for each limit passed. Asking for exactly what is free fits, so 5
// blocks with 5 free set no flag.
s32 NANDCheck(u32 blocks, u32 files, u32* answer) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    s32 result = NAND_RESULT_OK;
    if (Injected(n, Call::Check, result)) return result;
    u64 systemBlocks = 0, systemFiles = 0, homeBlocks = 0, homeFiles = 0;
    if (answer == nullptr) return NAND_RESULT_INVALID;
    if (!FreeSpace(n, systemBlocks, systemFiles, homeBlocks, homeFiles)) return NAND_RESULT_FATAL_ERROR;
    *answer = (blocks > homeBlocks ? NAND_CHECK_HOME_NO_SPACE : 0) | (files > homeFiles ? NAND_CHECK_HOME_NO_INODE : 0) |
              (blocks > systemBlocks ? NAND_CHECK_SYS_NO_SPACE : 0) | (files > systemFiles ? NAND_CHECK_SYS_NO_INODE : 0);
    return NAND_RESULT_OK;
}

// Reports the tighter of the home and whole-flash limits, so the two figures may come from
// different limits.
s32 NANDGetAvailableArea(u32* blocks, u32* files) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    s32 result = NAND_RESULT_OK;
    if (Injected(n, Call::GetAvailableArea, result)) return result;
    u64 systemBlocks = 0, systemFiles = 0, homeBlocks = 0, homeFiles = 0;
    if (blocks == nullptr || files == nullptr) return NAND_RESULT_INVALID;
    if (!FreeSpace(n, systemBlocks, systemFiles, homeBlocks, homeFiles)) return NAND_RESULT_FATAL_ERROR;
    *blocks = static_cast<u32>(std::min(systemBlocks, homeBlocks));
    *files = static_cast<u32>(std::min(systemFiles, homeFiles));
    return NAND_RESULT_OK;
}

void NANDInitBanner(NANDBanner* banner, u32 flag, const char16_t* title, const char16_t* comment) {
    if (banner == nullptr) return;
    // The text lines need this: PutLine writes only the characters and leaves their terminator to
    // the zeros.
    std::memset(banner, 0, sizeof *banner);
    PutBE16(banner->signature, NAND_BANNER_SIGNATURE >> 16);
    PutBE16(banner->signature + 2, NAND_BANNER_SIGNATURE & 0xFFFF);
    // A 32-bit value goes out as two halves, high one first: 0x00010002 is stored as 00 01 00 02.
    PutBE16(banner->flag, flag >> 16);
    PutBE16(banner->flag + 2, flag & 0xFFFF);
    PutLine(banner->comment[0], title);
    PutLine(banner->comment[1], comment);
}

// Each icon has two bits in a big-endian 16-bit field, icon 0 in the lowest. The field is read,
// changed and written back, so other icons keep their speeds. Icon 3 with speed 2 clears bits 6
// and 7 and sets 0x80; a speed above 3 keeps only its low two bits.
void NANDSetIconSpeed(NANDBanner* banner, u32 icon, u32 speed) {
    if (banner == nullptr || icon >= NAND_BANNER_ICON_MAX) return;
    u32 speeds = (u32{banner->iconSpeed[0]} << 8) | banner->iconSpeed[1];
    speeds = (speeds & ~(3u << (2 * icon))) | ((speed & 3u) << (2 * icon));
    PutBE16(banner->iconSpeed, speeds);
}

}  // extern "C"

namespace Platform {

// Returns a copy taken under the lock, so a later NANDInit does not change what the caller holds.
NandStartReport NandLastStart() {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    return n.lastStart;
}

namespace NandTest {

// Puts the state back to before the first NANDInit, which has to be called again before paths
// work. Open writers are discarded, not committed; files already on the host's disk stay.
void Reset() {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    for (OpenFile& file : n.files) {
        if (file.used) Release(file, true);
    }
    if (n.rootFd >= 0) close(n.rootFd);
    n.rootFd = -1;
    n.root.clear();
    n.home.clear();
    n.current.clear();
    n.attributes.clear();
    n.lastStart = NandStartReport();
    n.quota = Quota();
    n.injections.clear();
    n.shortReads = 0;
    n.stopArmed = false;
    n.stopRemaining = 0;
}

void SetQuota(const Quota& quota) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    n.quota = quota;
}

// Entries add up until they fire or Reset clears them; a second one for the same call waits behind
// the first.
void InjectResult(Call call, s32 result, u32 skip) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    n.injections.push_back({call, result, skip});
}

void SetShortReads(u32 bytes) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    n.shortReads = bytes;
}

// Counts bytes over all files together, from the next NANDWrite on. With 0 the next write that
// gets past its checks ends the process before storing anything. Only Reset disarms it.
void StopAfterBytesWritten(u64 bytes) {
    Nand& n = State();
    std::lock_guard<std::mutex> guard(n.lock);
    n.stopArmed = true;
    n.stopRemaining = bytes;
}

}  // namespace NandTest
}  // namespace Platform
