// The window over SDL: the picture the television shows, the host's events, the power button.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host_sdl.h"
#include "platform/gx_device.h"
#include "platform/host_power.h"
#include "platform/settings.h"
#include "platform/window_events.h"

namespace Platform {

namespace {

using HostDetail::HostRemotes;
using HostDetail::Sdl;

// The first picture's size until the video interface shows one: the NTSC mode's.
constexpr u32 kStartWidth = 640;
// WindowStart sizes the first window from this pair. WindowEndPass replaces the copies in Window
// as soon as a shown picture has other dimensions.
constexpr u32 kStartHeight = 448;

// The host's remotes as a source of the remote library, after the installed one: SDL's events are
// read here, once a pass, on the main thread.
class HostInput final : public RemoteInputSource {
public:
    void Pump() override;
};

// Everything that lives as long as the open window. WindowStart allocates it and WindowStop
// deletes it; the remote library holds a pointer to the input member in between, so the object
// must stay at one address.
struct Window {
    SDL_Window* window = nullptr;
    // Taken from the settings at start and handed to both picture-fitting functions, so drawing,
    // pointer mapping and capture agree on the picture's shape.
    bool wide = false;
    u32 width = kStartWidth;  // the picture's frame buffer
    u32 height = kStartHeight;
    bool powerPressed = false;
    HostRemotes remotes;
    HostInput input;
    // The SDL surface made in WindowEndPass points straight into these pixels, so they must not be
    // resized until that surface has been freed.
    GxPicture rgb;
    // QUORVANE_WINDOW_EVENTS: the script's events, the next one due and the passes pumped so far.
    std::vector<WindowEvent> script;
    std::size_t nextEvent = 0;
    u32 pass = 0;
    // Where the script last put the mouse. A scripted button event names no position of its own,
    // so PushButton takes it from here; before the first Mouse event it is 0,0.
    s32 mouseX = 0, mouseY = 0;
};

// Null means that no window is open, which is what the public functions test. It returns a
// reference so that WindowStart and WindowStop can replace the pointer itself.
Window*& TheWindow() {
    static Window* window = nullptr;
    return window;
}

// Worked out afresh from the window's present size, because the user can resize the window between
// two events.
PictureRect CurrentPicture(const Window& w) {
    s32 width = 0, height = 0;
    Sdl().GetWindowSize(w.window, &width, &height);
    return FitPicture(width, height, w.width, w.height, w.wide);
}

// Carries the window's id and the full button state, so that it reads like a button event from the
// host when Pump polls it.
void PushButton(const Window& w, bool right, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = Sdl().GetWindowID(w.window);
    event.button.button = static_cast<u8>(right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = w.mouseX;
    event.button.y = w.mouseY;
    Sdl().PushEvent(&event);
}

void PushKey(const Window& w, SDL_Keycode key, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = Sdl().GetWindowID(w.window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    Sdl().PushEvent(&event);
}

// The script's events due at this pass join SDL's queue, to be read with the host's own.
void PushScriptedEvents(Window& w) {
    using Kind = WindowEvent::Kind;
    // The loop stops at the first event that is not yet due, so it relies on the script being in
    // ascending pass order. With events at passes 0, 0 and 5, the first pump sends two, and the
    // third waits for the sixth pump, when pass is 5.
    for (; w.nextEvent < w.script.size() && w.script[w.nextEvent].pass <= w.pass; ++w.nextEvent) {
        const WindowEvent& scripted = w.script[w.nextEvent];
        SDL_Event event{};
        switch (scripted.kind) {
            case Kind::Mouse:
                // The position is remembered as well as sent, so a later Click or Press lands
                // where the pointer was moved.
                w.mouseX = scripted.x;
                w.mouseY = scripted.y;
                event.type = SDL_MOUSEMOTION;
                event.motion.windowID = Sdl().GetWindowID(w.window);
                event.motion.x = scripted.x;
                event.motion.y = scripted.y;
                Sdl().PushEvent(&event);
                break;
            case Kind::Click:
                // Both halves of a click are queued in the same pass, down before up. Press and
                // Release exist for a button that has to stay down over several passes.
                PushButton(w, scripted.right, true);
                PushButton(w, scripted.right, false);
                break;
            case Kind::Press:
            case Kind::Release:
                PushButton(w, scripted.right, scripted.kind == Kind::Press);
                break;
            case Kind::Key:
                PushKey(w, Sdl().GetKeyFromName(scripted.key.c_str()), true);
                PushKey(w, Sdl().GetKeyFromName(scripted.key.c_str()), false);
                break;
            case Kind::Leave:
                event.type = SDL_WINDOWEVENT;
                event.window.windowID = Sdl().GetWindowID(w.window);
                event.window.event = SDL_WINDOWEVENT_LEAVE;
                Sdl().PushEvent(&event);
                break;
        }
    }
    // Counts pumps, not pictures shown, and moves on even when nothing was due.
    ++w.pass;
}

// Scripted events are queued first, then the whole queue is drained, so an event due at this pass
// is also handled in this pass.
void HostInput::Pump() {
    Window* w = TheWindow();
    if (w == nullptr) return;
    PushScriptedEvents(*w);
    SDL_Event event;
    while (Sdl().PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) {
            // Closing the window presses the power button, once: the program ends in order and reports.
            if (!w->powerPressed) PressPowerButton();
            // Remembered for the window's lifetime, so a second SDL_QUIT does not press the button
            // again.
            w->powerPressed = true;
            continue;
        }
        w->remotes.Handle(event, CurrentPicture(*w));
    }
    // Runs once a pass after the queue is empty, even if no event came, so the remotes are fed
    // from the state left by the last event. It is given the installed source, which
    // PumpRemoteInput has already pumped.
    w->remotes.Feed(GetRemoteInputSource());
}

// A window can open where SDL names a driver of its own choosing (SDL_VIDEODRIVER), or on a display
// server; SDL's fallbacks that show nobody anything do not count as a window.
std::string DisplayProblem() {
    // An empty variable counts as unset, here and for the two display variables below.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && *driver != '\0') return {};
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
        return "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    }
    return {};
}

// Needs SDL's video to be initialised, as it asks which driver was really picked. DISPLAY may be
// set while its server is out of reach, and SDL can then settle on "offscreen" or "dummy". A
// driver named in SDL_VIDEODRIVER is accepted whatever it is, so a run without a screen can still
// be asked for.
bool HeadlessDriver() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && *driver != '\0') return false;
    const char* current = Sdl().GetCurrentVideoDriver();
    return current == nullptr || std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "dummy") == 0;
}

std::string Refuse(const std::string& why) { return "QUORVANE_WINDOW=1: " + why; }

// The events QUORVANE_WINDOW_EVENTS names, or a line saying why they cannot be used.
bool ReadScriptedEvents(std::vector<WindowEvent>& events, std::string& problem) {
    const std::string& file = Settings().windowEvents;
    // No script is a normal case: the list stays empty and PushScriptedEvents then only counts
    // passes.
    if (file.empty()) return true;
    const std::string refused = "QUORVANE_WINDOW_EVENTS=" + file + ": ";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problem = refused + "cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    if (!ParseWindowEvents(text.str(), events, why)) {
        problem = refused + why;
        return false;
    }
    return true;
}

// SDL knows every key the script names (only once SDL has started).
bool KeysKnown(const std::vector<WindowEvent>& events, std::string& problem) {
    for (const WindowEvent& event : events) {
        if (event.kind == WindowEvent::Kind::Key && Sdl().GetKeyFromName(event.key.c_str()) == SDLK_UNKNOWN) {
            problem = "QUORVANE_WINDOW_EVENTS=" + Settings().windowEvents + ": no key is called \"" + event.key + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace

// Checks go from cheap to costly: environment and script file first, then loading SDL, then
// starting it. Each failure after Init has succeeded calls Quit before returning, so a refused
// start leaves SDL stopped and TheWindow null. A call while a window is open succeeds and changes
// nothing.
bool WindowStart(std::string& problem) {
    if (!Settings().window || TheWindow() != nullptr) return true;
    if (std::string why = DisplayProblem(); !why.empty()) {
        problem = Refuse(why);
        return false;
    }
    std::vector<WindowEvent> script;
    if (!ReadScriptedEvents(script, problem)) return false;
    if (std::string why; !HostDetail::LoadSdl(why)) {
        problem = Refuse("no window can open: " + why);
        return false;
    }
    // The power button stays the program's own (SIGINT and SIGTERM), not an event of SDL's.
    Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (Sdl().Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        problem = Refuse(std::string("no window can open: ") + Sdl().GetError());
        return false;
    }
    if (HeadlessDriver()) {
        Sdl().Quit();
        problem = Refuse("no window can open: the display cannot be reached");
        return false;
    }
    // A misspelt key is reported at start, before a window appears, rather than being sent as an
    // unknown key in the middle of a run.
    if (!KeysKnown(script, problem)) {
        Sdl().Quit();
        return false;
    }
    auto* w = new Window;
    w->wide = Settings().wideScreen;
    w->script = std::move(script);
    const PictureRect size = NaturalPicture(w->width, w->height, w->wide);
    w->window = Sdl().CreateWindow("Quorvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.w, size.h,
                                 SDL_WINDOW_RESIZABLE);
    // The surface is fetched here as a test, since the picture is drawn through it: a window that
    // cannot give one is refused.
    if (w->window == nullptr || Sdl().GetWindowSurface(w->window) == nullptr) {
        // SDL's error text is copied into the message before the clean-up calls, which could
        // change it.
        problem = Refuse(std::string("no window can open: ") + Sdl().GetError());
        if (w->window != nullptr) Sdl().DestroyWindow(w->window);
        delete w;
        Sdl().Quit();
        return false;
    }
    // From here on WindowStop is responsible for the object and for SDL.
    TheWindow() = w;
    // Every frame is drawn: each one may be shown.
    GxDeviceEnable(true);
    GxDeviceSetRasterThreads(Settings().rasterThreads);
    GxDeviceSetSelective(false);
    SetHostRemoteInput(&w->input);
    HostDetail::HostSoundStart();
    return true;
}

bool WindowOpen() { return TheWindow() != nullptr; }

void WindowEndPass() {
    Window* w = TheWindow();
    if (w == nullptr) return;
    u32 width = 0, height = 0;
    // With no picture to show, the window keeps what it last displayed.
    if (!GxShownPicture(width, height, w->rgb)) return;
    if (width != w->width || height != w->height) {
        // The window follows the video mode.
        w->width = width;
        w->height = height;
        const PictureRect size = NaturalPicture(width, height, w->wide);
        Sdl().SetWindowSize(w->window, size.w, size.h);
    }
    // Fetched again each pass, because resizing a window makes its earlier surface invalid.
    SDL_Surface* target = Sdl().GetWindowSurface(w->window);
    if (target == nullptr) return;
    // This wraps the pixels without copying them. Rows are packed with no padding, so the pitch is
    // three bytes a pixel: 1920 for a width of 640.
    SDL_Surface* picture = Sdl().CreateRGBSurfaceWithFormatFrom(w->rgb.data(), static_cast<int>(width), static_cast<int>(height),
                                                              24, static_cast<int>(width * 3), SDL_PIXELFORMAT_RGB24);
    if (picture == nullptr) return;
    const PictureRect at = FitPicture(target->w, target->h, width, height, w->wide);
    SDL_Rect place{at.x, at.y, at.w, at.h};
    // The whole surface is blacked out first, so the borders around a fitted picture hold nothing
    // from an earlier size.
    Sdl().FillRect(target, nullptr, Sdl().MapRGB(target->format, 0, 0, 0));
    if (at.w == static_cast<s32>(width) && at.h == static_cast<s32>(height)) {
        Sdl().UpperBlit(picture, nullptr, target, &place);
    } else {
        Sdl().UpperBlitScaled(picture, nullptr, target, &place);
    }
    Sdl().FreeSurface(picture);
    Sdl().UpdateWindowSurface(w->window);
}

// The input is withdrawn before the Window is deleted, since the library's pointer leads into it.
// Remotes, sound and window are released while SDL is still running, and Quit comes last. A second
// call finds null and does nothing.
void WindowStop() {
    Window* w = TheWindow();
    if (w == nullptr) return;
    SetHostRemoteInput(nullptr);
    HostDetail::HostSoundStop();
    w->remotes.Release();
    Sdl().DestroyWindow(w->window);
    TheWindow() = nullptr;
    delete w;
    Sdl().Quit();
}

// Reads back what is in the window's surface, without the black borders. The output is packed RGB,
// so a 640 by 448 picture gives 860160 bytes. The arguments are untouched if there is no window or
// surface.
bool WindowSurfacePicture(u32& width, u32& height, std::vector<u8>& rgb) {
    Window* w = TheWindow();
    if (w == nullptr) return false;
    SDL_Surface* surface = Sdl().GetWindowSurface(w->window);
    if (surface == nullptr) return false;
    const PictureRect at = FitPicture(surface->w, surface->h, w->width, w->height, w->wide);
    width = static_cast<u32>(at.w);
    height = static_cast<u32>(at.h);
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    // Skips the border: at.y whole rows by the surface's own pitch, which may include padding,
    // then at.x pixels.
    const auto* pixels = static_cast<const u8*>(surface->pixels) + static_cast<size_t>(at.y) * surface->pitch +
                         static_cast<size_t>(at.x) * surface->format->BytesPerPixel;
    return Sdl().ConvertPixels(at.w, at.h, surface->format->format, pixels, surface->pitch, SDL_PIXELFORMAT_RGB24, rgb.data(),
                             at.w * 3) == 0;
}

void WindowResize(s32 width, s32 height) {
    if (Window* w = TheWindow()) {
        Sdl().SetWindowSize(w->window, width, height);
        // Lets SDL take in the resize now; the events stay queued for the next Pump.
        Sdl().PumpEvents();
    }
}

}  // namespace Platform
