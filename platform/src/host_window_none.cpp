// A build without SDL2: no window, and the setting that asks for one is refused.
#include "platform/host_window.h"
#include "platform/settings.h"

namespace Platform {

bool WindowStart(std::string& problem) {
    if (!Settings().window) return true;
    problem = "QUORVANE_WINDOW=1: this build has no window support (SDL2 was not found when it was configured)";
    return false;
}

bool WindowOpen() { return false; }
void WindowEndPass() {}
void WindowStop() {}
bool WindowSurfacePicture(u32&, u32&, std::vector<u8>&) { return false; }
void WindowResize(s32, s32) {}

}  // namespace Platform
