#pragma once
// Points the disc at a fresh temporary folder for the life of the object. The disc layer is reset
// on the way in and out, and the previous disc root comes back afterwards.
#include <filesystem>
#include <string>
#include <string_view>

#include "testing/temp_dir.h"

namespace Testing {

class DiscFolder {
public:
    DiscFolder();
    ~DiscFolder();
    DiscFolder(const DiscFolder&) = delete;
    DiscFolder& operator=(const DiscFolder&) = delete;

    const std::filesystem::path& Root() const { return mFolder.Path(); }
    // Writes a file on the disc (creating its folders) and returns its host path.
    std::filesystem::path Write(std::string_view discPath, std::string_view bytes) const;

private:
    TempDir mFolder;
    std::string mPreviousRoot;
};

}  // namespace Testing
