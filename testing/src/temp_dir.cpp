/*
 * Gives a test its own directory under the system's temporary path and removes it with its
 * contents when the object dies.
 */
#include "testing/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace Testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself; on failure mPath stays empty and the
    // destructor removes nothing.
    if (char* made = mkdtemp(pattern.data())) mPath = made;
}

TempDir::~TempDir() {
    // Given an error code, remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
}

std::filesystem::path TempDir::Write(std::string_view relative, std::string_view bytes) const {
    std::filesystem::path file = mPath / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return file;
}

}  // namespace Testing
