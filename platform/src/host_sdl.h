#pragma once
// The window's parts over SDL, shared by its files: the host's remotes and the sound device. Main
// thread, but for the sound's feed.
#include <SDL.h>

#include <array>
#include <string>

#include "platform/host_window.h"
#include "platform/wpad.h"

namespace Platform::HostDetail {

// SDL2 is loaded when the window opens, not when the program starts: a headless run (the default) never
// maps it or the many libraries it needs. The calls the window, its remotes and its sound make, by
// their names without the prefix (SDL_BlitSurface and SDL_BlitScaled are SDL's UpperBlit calls).
#define QUORVANE_SDL_CALLS(X)                                                                                                \
    X(Init) X(Quit) X(InitSubSystem) X(QuitSubSystem) X(SetHint) X(GetError) X(GetCurrentVideoDriver) X(CreateWindow)        \
    X(DestroyWindow) X(GetWindowID) X(GetWindowSize) X(SetWindowSize) X(GetWindowSurface) X(UpdateWindowSurface)             \
    X(CreateRGBSurfaceWithFormatFrom) X(FreeSurface) X(FillRect) X(MapRGB) X(UpperBlit) X(UpperBlitScaled) X(ConvertPixels)  \
    X(PollEvent) X(PumpEvents) X(PushEvent) X(GetKeyFromName) X(GameControllerOpen) X(GameControllerClose)                  \
    X(GameControllerGetJoystick) X(JoystickInstanceID) X(OpenAudioDevice) X(CloseAudioDevice) X(PauseAudioDevice)          \
    X(QueueAudio) X(GetQueuedAudioSize)

struct SdlCalls {
#define QUORVANE_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
    QUORVANE_SDL_CALLS(QUORVANE_SDL_POINTER)
#undef QUORVANE_SDL_POINTER
};

// Loads SDL2 the first time it is asked (later calls answer at once, from any thread); false with
// `problem` saying in one line why it cannot be loaded.
bool LoadSdl(std::string& problem);
// SDL2's calls, once LoadSdl has answered true.
const SdlCalls& Sdl();

// The remotes the host drives: remote 0 from the mouse, the keyboard and the first controller, remotes
// 1 to 3 from further controllers. Built from SDL's events; fed to the remote library once a pass.
class HostRemotes {
public:
    // `picture` is where the picture lies in the window now, for the mouse's pointer.
    void Handle(const SDL_Event& event, const PictureRect& picture);
    // One sample for every remote the host drives and the installed source (`installed`, may be null)
    // does not: connected, with the nunchuk while a controller drives it, and disconnected once its
    // controller is gone.
    void Feed(const RemoteInputSource* installed);
    // Closes the controllers and disconnects the remotes the host fed.
    void Release();

private:
    struct Remote {
        SDL_GameController* pad = nullptr;
        SDL_JoystickID padId = -1;
        u16 keys = 0;
        u16 mouse = 0;
        u16 padButtons = 0;
        u16 latched = 0;  // pressed since the last sample: a click within one pass still reaches the game
        bool keyShake = false;
        bool padShake = false;
        u32 shakeStep = 0;
        bool pointerOn = false;
        f32 pointer[2] = {0.0f, 0.0f};
        f32 aim[2] = {0.0f, 0.0f};  // the right stick, -1..1: moves the pointer
        s8 stick[2] = {0, 0};
        bool fed = false;
    };
    Remote* ByPad(SDL_JoystickID id);
    void Press(Remote& remote, u16 bits, bool down, u16 Remote::*held);
    void AddPad(s32 deviceIndex);
    void RemovePad(SDL_JoystickID id);
    static RemoteSample SampleOf(Remote& remote);

    std::array<Remote, WPAD_MAX_CONTROLLERS> mRemotes{};
};

// Opens the host's default sound device for the audio output, or names in one line why it cannot.
void HostSoundStart();
void HostSoundStop();

}  // namespace Platform::HostDetail
