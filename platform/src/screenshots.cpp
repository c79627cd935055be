#include "platform/screenshots.h"

#include <algorithm>
#include <cstdio>

#include "platform/gx_device.h"
#include "platform/os_report.h"
#include "platform/png.h"
#include "platform/settings.h"

namespace Platform {

namespace {

struct Shots {
    bool on = false;
    std::vector<std::string> written;
};

Shots& TheShots() {
    static Shots shots;
    return shots;
}

bool Chosen(const HostSettings& settings, u32 pass) {
    if (!settings.screenshotPassList.empty()) {
        return std::find(settings.screenshotPassList.begin(), settings.screenshotPassList.end(), pass) != settings.screenshotPassList.end();
    }
    return settings.screenshotEvery != 0 && pass % settings.screenshotEvery == 0;
}

}  // namespace

void ScreenshotsStart() {
    Shots& shots = TheShots();
    shots.on = !Settings().screenshotFolder.empty();
    if (shots.on) GxDeviceEnable(true);
}

bool ScreenshotsOn() { return TheShots().on; }

void ScreenshotsEndPass(u32 pass) {
    Shots& shots = TheShots();
    const HostSettings& settings = Settings();
    if (!shots.on || !Chosen(settings, pass)) return;
    u32 width = 0, height = 0;
    GxPicture rgb;
    if (!GxShownPicture(width, height, rgb)) {
        OSReport("screenshots: pass %u: the shown frame buffer is not in console memory\n", pass);
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "pass-%06u.png", pass);
    std::string error;
    if (!WritePng(settings.screenshotFolder + "/" + name, width, height, 3, rgb.data(), &error)) {
        OSReport("screenshots: %s not written: %s\n", name, error.c_str());
        return;
    }
    shots.written.push_back(name);
}

const std::vector<std::string>& ScreenshotsWritten() { return TheShots().written; }

void ScreenshotsReset() {
    TheShots() = Shots{};
    GxDeviceEnable(false);
}

}  // namespace Platform
