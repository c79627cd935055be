#include "platform/screenshots.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/gx_device.h"
#include "platform/gx_efb.h"
#include "platform/host_window.h"
#include "platform/os_report.h"
#include "platform/png.h"
#include "platform/settings.h"

namespace Platform {

namespace {

// How many passes back the lag of the frames shown is remembered: a second's worth spans any rhythm of
// frames that take one, two or three passes.
constexpr u32 kLagPasses = 60;

struct Shots {
    bool on = false;
    // The lag of each recent pass (GxDeviceEndPass), the oldest overwritten.
    std::array<u32, kLagPasses> lags{};
    u32 lagsSeen = 0;
    std::vector<std::string> written;
    u32 inexact = 0;
    // The frame buffer's bytes of the last picture written and its file: a pass that shows the same frame
    // again (frames often take two passes) gets a copy of the file instead of converting and packing the
    // same pixels again.
    GxPicture last;
    u32 lastWidth = 0, lastHeight = 0;
    std::string lastPath;
    // The next picture's frame-buffer rows and RGB bytes: kept from one picture to the next, so that a run
    // writing hundreds of pictures converts each into storage already in use instead of fresh pages.
    GxPicture rows, rgb;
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

// Frames are wanted during the passes whose frames a chosen pass may show. How long a frame stays on
// the television is known only when the next one replaces it: the lag now says little of the frame
// being made (one frame taking one pass, the next two, shows the second longer than the first was). So
// the window reaches as far as the longest lag of the last passes, and one pass beyond it for a frame
// slower than any of them.
void WantFramesFor(Shots& shots, const HostSettings& settings, u32 next, u32 lag) {
    shots.lags[shots.lagsSeen++ % kLagPasses] = lag;
    const u32 reach = *std::max_element(shots.lags.begin(), shots.lags.end()) + 1;
    bool wanted = false;
    for (u32 pass = next; pass <= next + reach && !wanted; ++pass) wanted = Chosen(settings, pass);
    GxDeviceWantFrames(wanted);
}

// Whether the frame buffer shows what the last picture written did (`same`: its rows are the last
// picture's), whose file is then copied to `path`.
bool SameAsLast(const Shots& shots, u32 width, u32 height, bool same, const std::string& path) {
    if (shots.lastPath.empty() || width != shots.lastWidth || height != shots.lastHeight || !same) return false;
    std::error_code failed;
    return std::filesystem::copy_file(shots.lastPath, path, std::filesystem::copy_options::overwrite_existing, failed) && !failed;
}

}  // namespace

void ScreenshotsStart() {
    Shots& shots = TheShots();
    const HostSettings& settings = Settings();
    shots.on = !settings.screenshotFolder.empty();
    if (!shots.on) return;
    GxDeviceEnable(true);
    GxDeviceSetRasterThreads(settings.rasterThreads);
    GxDeviceRecordFrames(settings.recordFrames);
    // A window shows every frame: none may be left undrawn.
    GxDeviceSetSelective(!settings.drawEveryFrame && !WindowOpen());
    GxDeviceDrawOnlyShown(true);
    WantFramesFor(shots, settings, 1, GxDeviceEndPass(0));
}

bool ScreenshotsOn() { return TheShots().on; }

void ScreenshotsEndPass(u32 pass) {
    Shots& shots = TheShots();
    const HostSettings& settings = Settings();
    if (!shots.on) return;
    WantFramesFor(shots, settings, pass + 1, GxDeviceEndPass(pass));
    if (!Chosen(settings, pass)) return;
    if (!GxDeviceShownExact()) {
        // Some frame it shows read what a skipped frame should have written: say so rather than pass it off.
        ++shots.inexact;
        OSReport("screenshots: pass %u: the shown frame read a frame that was not drawn; QUORVANE_DRAW_EVERY_FRAME=1 draws them all\n", pass);
    }
    u32 width = 0, height = 0;
    GxPicture& rows = shots.rows;
    bool same = false;
    if (!GxShownFrameBuffer(width, height, rows, shots.lastPath.empty() ? nullptr : &shots.last, &same)) {
        OSReport("screenshots: pass %u: the shown frame buffer is not in console memory\n", pass);
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "pass-%06u.png", pass);
    std::string error;
    const std::string path = settings.screenshotFolder + "/" + name;
    if (!SameAsLast(shots, width, height, same, path)) {
        // The last picture's rows when they are the shown ones (its file could not be copied, or its
        // size differs); no rows: the video is blanked, the picture black (the kept bytes hold the last
        // picture's).
        const GxPicture& shown = same ? shots.last : rows;
        GxPicture& rgb = shots.rgb;
        rgb.resize(static_cast<size_t>(width) * height * 3);
        if (shown.empty()) {
            std::fill(rgb.begin(), rgb.end(), u8{0});
        } else {
            GxXfbToRgb(shown.data(), width, height, rgb.data());
        }
        if (!WritePng(path, width, height, 3, rgb.data(), &error, PngPacking::Fast)) {
            OSReport("screenshots: %s not written: %s\n", name, error.c_str());
            shots.lastPath.clear();
            return;
        }
        // The rows written become the last picture's, and its storage the next picture's rows.
        if (!same) shots.last.swap(rows);
        shots.lastWidth = width;
        shots.lastHeight = height;
        shots.lastPath = path;
    }
    shots.written.push_back(name);
    if (settings.recordFrames) {
        std::snprintf(name, sizeof name, "pass-%06u.gxframe", pass);
        if (!GxDeviceWriteRecordedFrame(settings.screenshotFolder + "/" + name, &error)) {
            OSReport("screenshots: %s not written: %s\n", name, error.c_str());
        }
    }
}

const std::vector<std::string>& ScreenshotsWritten() { return TheShots().written; }

u32 ScreenshotsInexact() { return TheShots().inexact; }

void ScreenshotsReset() {
    TheShots() = Shots{};
    GxDeviceRecordFrames(false);
    GxDeviceDrawOnlyShown(false);
    GxDeviceSetSelective(false);
    GxDeviceEnable(false);
}

}  // namespace Platform
