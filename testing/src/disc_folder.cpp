/*
 * Points the platform's disc root at its own folder while the object lives, resetting the DVD
 * layer before each switch and putting the previous root back afterwards.
 */
#include "testing/disc_folder.h"

#include "platform/dvd.h"
#include "platform/settings.h"

namespace Testing {

DiscFolder::DiscFolder() : mPreviousRoot(Platform::Settings().discRoot) {
    Platform::DvdReset();
    Platform::Settings().discRoot = mFolder.Path().string();
}

DiscFolder::~DiscFolder() {
    Platform::DvdReset();
    Platform::Settings().discRoot = mPreviousRoot;
}

std::filesystem::path DiscFolder::Write(std::string_view discPath, std::string_view bytes) const {
    return mFolder.Write(discPath, bytes);
}

}  // namespace Testing
