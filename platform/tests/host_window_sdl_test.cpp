// The window on SDL's offscreen driver (no display server needed): the picture it presents, the host's
// events reaching the remotes, the power button, sound, and the refusals.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/gx_device.h"
#include "platform/host_window.h"
#include "platform/input_script.h"
#include "platform/kpad.h"
#include "platform/os.h"
#include "platform/os_report.h"
#include "platform/png.h"
#include "platform/screenshots.h"
#include "platform/settings.h"
#include "platform/vi.h"
#include "platform/wpad.h"
#include "testing/temp_dir.h"

namespace {

std::vector<std::string> gWindowReports;
void KeepWindowReport(const char* text) { gWindowReports.emplace_back(text); }

// A window on the offscreen driver with the given settings; everything it touched is put back after.
class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The offscreen window never has the focus; controllers are still heard.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        // Software drawing: the offscreen driver's GL would load Mesa, whose allocations outlive its
        // unloading and read as leaks of nobody's code.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        Platform::ReloadSettings();
        Platform::ResetRemotes();
        Platform::ViReset();
        Platform::ViSetManualRetrace(true);
        gWindowReports.clear();
        Platform::SetReportSink(KeepWindowReport);
    }
    void TearDown() override {
        Platform::WindowStop();
        Platform::ScreenshotsReset();
        Platform::GxDeviceEnable(false);
        Platform::ResetRemotes();
        Platform::ViReset();
        Platform::SetReportSink(nullptr);
        for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS",
                                 "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION"}) {
            unsetenv(name);
        }
        Platform::ReloadSettings();
    }
    void Open(bool wide = false) {
        Platform::Settings().window = true;
        Platform::Settings().wideScreen = wide;
        std::string problem;
        ASSERT_TRUE(Platform::WindowStart(problem)) << problem;
        ASSERT_TRUE(Platform::WindowOpen());
    }
    // One pass's input: the events pushed so far reach the remotes, and remote `chan` is read.
    static KPADStatus Read(s32 chan) {
        Platform::PumpRemoteInput();
        KPADStatus status{};
        EXPECT_GE(KPADRead(chan, &status, 1), 1) << "remote " << chan;
        return status;
    }
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    static SDL_Event Mouse(Uint32 type, s32 x, s32 y, Uint8 button = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
        }
        return e;
    }
    static SDL_Event Key(Uint32 type, SDL_Keycode key) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = key;
        return e;
    }
};

// A frame buffer of colour bars and a gradient (Y, U, Y, V per pair of pixels), shown by the video
// interface at the next retrace.
void ShowTestFrameBuffer(u32 width, u32 height) {
    auto* xfb = static_cast<u8*>(OSAllocFromMEM1ArenaLo(width * height * 2, 32));
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; x += 2) {
            u8* pair = xfb + (size_t{y} * width + x) * 2;
            pair[0] = static_cast<u8>(16 + (x * 219) / width);
            pair[1] = static_cast<u8>(((x / 80) * 37 + y) & 0xFF);
            pair[2] = static_cast<u8>(16 + ((x + 1) * 219) / width);
            pair[3] = static_cast<u8>((y * 3 + x / 40 * 11) & 0xFF);
        }
    }
    GXRenderModeObj mode{};
    mode.viTVmode = height > 480 ? VI_TVMODE_PAL_INT : VI_TVMODE_NTSC_INT;
    mode.fbWidth = static_cast<u16>(width);
    mode.efbHeight = static_cast<u16>(height);
    mode.xfbHeight = static_cast<u16>(height);
    VIConfigure(&mode);
    VISetNextFrameBuffer(xfb);
    VISetBlack(FALSE);
    VIFlush();
    Platform::ViRaiseRetrace();
}

// The window presents, pixel for pixel, the picture the screenshot of the same pass holds; larger, each
// picture pixel covers a square of window pixels; a PAL mode resizes the window to it.
TEST_F(HostWindowTest, PresentsTheScreenshotsPicture) {
    Testing::TempDir shots;
    Platform::Settings().screenshotFolder = shots.Path().string();
    Platform::Settings().screenshotEvery = 1;
    ASSERT_NO_FATAL_FAILURE(Open());
    Platform::ScreenshotsStart();
    ShowTestFrameBuffer(640, 448);
    Platform::ScreenshotsEndPass(1);
    Platform::WindowEndPass();

    u32 width = 0, height = 0, pngWidth = 0, pngHeight = 0;
    std::vector<u8> shown, png;
    ASSERT_TRUE(Platform::WindowSurfacePicture(width, height, shown));
    ASSERT_TRUE(Platform::ReadPng(shots.Path().string() + "/pass-000001.png", pngWidth, pngHeight, png));
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 448u);
    ASSERT_EQ(pngWidth, 640u);
    ASSERT_EQ(pngHeight, 448u);
    std::vector<u8> pngRgb;
    for (size_t i = 0; i < png.size(); i += 4) pngRgb.insert(pngRgb.end(), png.begin() + i, png.begin() + i + 3);
    EXPECT_TRUE(shown == pngRgb) << "the window's picture differs from the screenshot";
    EXPECT_NE(std::count(shown.begin(), shown.end(), 0), static_cast<long>(shown.size())) << "not blank";

    Platform::WindowResize(1280, 896);
    Platform::WindowEndPass();
    std::vector<u8> large;
    ASSERT_TRUE(Platform::WindowSurfacePicture(width, height, large));
    ASSERT_EQ(width, 1280u);
    ASSERT_EQ(height, 896u);
    for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{333u, 17u}, std::pair{639u, 447u}, std::pair{80u, 300u}}) {
        for (u32 c = 0; c < 3; ++c) {
            const u8 expected = shown[(y * 640 + x) * 3 + c];
            EXPECT_EQ(large[((2 * y) * 1280 + 2 * x) * 3 + c], expected) << x << "," << y;
            EXPECT_EQ(large[((2 * y + 1) * 1280 + 2 * x + 1) * 3 + c], expected) << x << "," << y;
        }
    }

    ShowTestFrameBuffer(640, 512);
    Platform::WindowEndPass();
    ASSERT_TRUE(Platform::WindowSurfacePicture(width, height, large));
    EXPECT_EQ(width, 640u) << "the window follows the video mode";
    EXPECT_EQ(height, 512u);
}

// The mouse is remote 0's pointer and A and B; the keys are its other buttons and its shake.
TEST_F(HostWindowTest, MouseAndKeysDriveRemoteZero) {
    ASSERT_NO_FATAL_FAILURE(Open());
    KPADStatus status = Read(0);
    EXPECT_TRUE(Platform::RemoteIsConnected(0)) << "remote 0 is there from the first pass";
    EXPECT_EQ(Platform::RemoteKind(0), WPAD_DEV_CORE);
    EXPECT_EQ(status.dpd_valid_fg, 0) << "no pointer before the mouse moves";

    Push(Mouse(SDL_MOUSEMOTION, 160, 336));
    status = Read(0);
    EXPECT_EQ(status.dpd_valid_fg, 2);
    EXPECT_FLOAT_EQ(status.pos.x, -0.5f);
    EXPECT_FLOAT_EQ(status.pos.y, 0.5f);

    // A click within one pass still presses A for that pass.
    Push(Mouse(SDL_MOUSEBUTTONDOWN, 320, 224, SDL_BUTTON_LEFT));
    Push(Mouse(SDL_MOUSEBUTTONUP, 320, 224, SDL_BUTTON_LEFT));
    status = Read(0);
    EXPECT_EQ(status.trig, static_cast<u32>(WPAD_BUTTON_A));
    EXPECT_FLOAT_EQ(status.pos.x, 0.0f);
    status = Read(0);
    EXPECT_EQ(status.hold, 0u);
    EXPECT_EQ(status.release, static_cast<u32>(WPAD_BUTTON_A));

    Push(Mouse(SDL_MOUSEBUTTONDOWN, 320, 224, SDL_BUTTON_RIGHT));
    const struct {
        SDL_Keycode key;
        u16 button;
    } keys[] = {{SDLK_UP, WPAD_BUTTON_UP},     {SDLK_DOWN, WPAD_BUTTON_DOWN}, {SDLK_LEFT, WPAD_BUTTON_LEFT},
                {SDLK_RIGHT, WPAD_BUTTON_RIGHT}, {SDLK_1, WPAD_BUTTON_1},       {SDLK_2, WPAD_BUTTON_2},
                {SDLK_PLUS, WPAD_BUTTON_PLUS},   {SDLK_EQUALS, WPAD_BUTTON_PLUS}, {SDLK_MINUS, WPAD_BUTTON_MINUS},
                {SDLK_HOME, WPAD_BUTTON_HOME},   {SDLK_h, WPAD_BUTTON_HOME},    {SDLK_RETURN, WPAD_BUTTON_A},
                {SDLK_BACKSPACE, WPAD_BUTTON_B}};
    for (const auto& k : keys) {
        Push(Key(SDL_KEYDOWN, k.key));
        status = Read(0);
        EXPECT_EQ(status.hold, static_cast<u32>(WPAD_BUTTON_B | k.button)) << SDL_GetKeyName(k.key) << ", B held";
        Push(Key(SDL_KEYUP, k.key));
        status = Read(0);
        EXPECT_EQ(status.hold, static_cast<u32>(WPAD_BUTTON_B)) << SDL_GetKeyName(k.key);
    }

    // S held shakes: the acceleration swings 3 g either way, a swing every four passes; let go, it rests.
    Push(Key(SDL_KEYDOWN, SDLK_s));
    std::vector<f32> swings;
    for (int pass = 0; pass < 4; ++pass) swings.push_back(Read(0).acc.x);
    EXPECT_EQ(swings, (std::vector<f32>{3.0f, 3.0f, -3.0f, -3.0f}));
    Push(Key(SDL_KEYUP, SDLK_s));
    EXPECT_EQ(Read(0).acc.x, 0.0f);

    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    Push(leave);
    EXPECT_EQ(Read(0).dpd_valid_fg, 0) << "outside the window the remote points away";
}

// At 16:9 the picture is 4/3 wider and the pointer spans it.
TEST_F(HostWindowTest, PointerSpansTheWidePicture) {
    ASSERT_NO_FATAL_FAILURE(Open(true));
    Platform::WindowResize(1920, 1008);
    Push(Mouse(SDL_MOUSEMOTION, 1440, 252));
    const KPADStatus status = Read(0);
    EXPECT_FLOAT_EQ(status.pos.x, 0.5f);
    EXPECT_FLOAT_EQ(status.pos.y, -0.5f);
}

// The first controller drives remote 0 with its nunchuk, the next one remote 1; a controller gone
// takes its remote with it.
TEST_F(HostWindowTest, ControllersDriveRemotesAndNunchuks) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(first, 0) << SDL_GetError();
    Read(0);
    EXPECT_EQ(Platform::RemoteKind(0), WPAD_DEV_FREESTYLE);
    const int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(second, 0) << SDL_GetError();
    Read(0);
    ASSERT_TRUE(Platform::RemoteIsConnected(1));
    EXPECT_EQ(Platform::RemoteKind(1), WPAD_DEV_FREESTYLE);
    EXPECT_FALSE(Platform::RemoteIsConnected(2));

    SDL_Joystick* pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(second));
    ASSERT_NE(pad, nullptr);
    const struct {
        SDL_GameControllerButton button;
        u16 remote;
    } buttons[] = {{SDL_CONTROLLER_BUTTON_A, WPAD_BUTTON_A},          {SDL_CONTROLLER_BUTTON_B, WPAD_BUTTON_B},
                   {SDL_CONTROLLER_BUTTON_X, WPAD_BUTTON_1},          {SDL_CONTROLLER_BUTTON_Y, WPAD_BUTTON_2},
                   {SDL_CONTROLLER_BUTTON_START, WPAD_BUTTON_PLUS},   {SDL_CONTROLLER_BUTTON_BACK, WPAD_BUTTON_MINUS},
                   {SDL_CONTROLLER_BUTTON_GUIDE, WPAD_BUTTON_HOME},   {SDL_CONTROLLER_BUTTON_DPAD_UP, WPAD_BUTTON_UP},
                   {SDL_CONTROLLER_BUTTON_DPAD_LEFT, WPAD_BUTTON_LEFT}, {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, WPAD_BUTTON_C}};
    for (const auto& b : buttons) {
        SDL_JoystickSetVirtualButton(pad, b.button, 1);
        EXPECT_EQ(Read(1).hold, b.remote) << SDL_GameControllerGetStringForButton(b.button);
        SDL_JoystickSetVirtualButton(pad, b.button, 0);
        // SDL holds the guide button's release back a quarter of a second, so that a press is never missed.
        if (b.button == SDL_CONTROLLER_BUTTON_GUIDE) SDL_Delay(300);
        EXPECT_EQ(Read(1).hold, 0u) << SDL_GameControllerGetStringForButton(b.button);
    }
    EXPECT_EQ(Read(0).hold, 0u) << "the second controller's buttons are remote 1's alone";

    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 32767);  // down
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    KPADStatus status = Read(1);
    EXPECT_FLOAT_EQ(status.ex_status.fs.stick.x, 1.0f);
    EXPECT_FLOAT_EQ(status.ex_status.fs.stick.y, -1.0f) << "the nunchuk's stick is positive up";
    EXPECT_EQ(status.hold, static_cast<u32>(WPAD_BUTTON_Z));
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 3000);  // inside the dead zone
    EXPECT_FLOAT_EQ(Read(1).ex_status.fs.stick.x, 0.0f);

    ASSERT_EQ(SDL_JoystickDetachVirtual(second), 0);
    Read(0);
    EXPECT_FALSE(Platform::RemoteIsConnected(1));
    ASSERT_EQ(SDL_JoystickDetachVirtual(first), 0);
    Read(0);
    EXPECT_TRUE(Platform::RemoteIsConnected(0)) << "the mouse and keys still drive remote 0";
    EXPECT_EQ(Platform::RemoteKind(0), WPAD_DEV_CORE);
}

// With an input script, the script drives the remotes it names and the host the others.
TEST_F(HostWindowTest, AScriptKeepsItsRemotes) {
    Platform::ScriptedRemoteSource script;
    script.Hold(0, WPAD_BUTTON_2, 10);
    script.Install();
    ASSERT_NO_FATAL_FAILURE(Open());
    Push(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT));
    EXPECT_EQ(Read(0).hold, static_cast<u32>(WPAD_BUTTON_2)) << "the script's, not the mouse's";
    const int pad = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(pad, 0);
    Read(0);
    EXPECT_EQ(Platform::RemoteKind(0), WPAD_DEV_CORE) << "the script's remote keeps its own extension";
    EXPECT_TRUE(Platform::RemoteIsConnected(1)) << "the first controller goes to the first remote the script leaves";
    SDL_JoystickDetachVirtual(pad);
}

std::atomic<int> gPowerPresses{0};

// Closing the window presses the power button, once.
TEST_F(HostWindowTest, ClosingIsThePowerButton) {
    gPowerPresses = 0;
    OSSetPowerCallback([] { ++gPowerPresses; });
    ASSERT_NO_FATAL_FAILURE(Open());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    Push(quit);
    Platform::PumpRemoteInput();
    for (int wait = 0; wait < 500 && gPowerPresses.load() == 0; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(gPowerPresses.load(), 1);
    OSSetPowerCallback(nullptr);
}

// No display, or SDL cannot open a window: one line naming the setting, and nothing started.
TEST_F(HostWindowTest, RefusedWithoutADisplay) {
    Platform::Settings().window = true;
    const char* saved[2] = {std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")};
    const std::string display = saved[0] ? saved[0] : "", wayland = saved[1] ? saved[1] : "";
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string problem;
    EXPECT_FALSE(Platform::WindowStart(problem));
    EXPECT_EQ(problem, "QUORVANE_WINDOW=1: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    EXPECT_FALSE(Platform::WindowOpen());
    EXPECT_FALSE(Platform::GxDeviceEnabled());

    setenv("SDL_VIDEODRIVER", "nonexistent", 1);
    problem.clear();
    EXPECT_FALSE(Platform::WindowStart(problem));
    EXPECT_EQ(problem.rfind("QUORVANE_WINDOW=1: no window can open: ", 0), 0u) << problem;
    EXPECT_FALSE(Platform::WindowOpen());
    if (saved[0]) setenv("DISPLAY", display.c_str(), 1);
    if (saved[1]) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);

    Platform::Settings().window = false;
    EXPECT_TRUE(Platform::WindowStart(problem)) << "headless, nothing to refuse";
    EXPECT_FALSE(Platform::WindowOpen());
}

// A sound device that cannot open is named in one line; the window opens and the output goes on.
TEST_F(HostWindowTest, NoSoundDeviceIsOneLine) {
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(gWindowReports.size(), 1u);
    EXPECT_EQ(gWindowReports[0].rfind("window: no sound: ", 0), 0u) << gWindowReports[0];
    EXPECT_NE(gWindowReports[0].find("the game goes on silent"), std::string::npos) << gWindowReports[0];
}

}  // namespace
