// The host's remotes: mouse, keyboard and game controllers as the console's remotes and nunchuks.
#include <algorithm>
#include <cstdlib>

#include "host_sdl.h"

namespace Platform::HostDetail {

namespace {

// 512 counts are about 1 g: a shake swings the remote 3 g either way, a full swing every four passes.
constexpr s16 kShakePattern[] = {1536, 1536, -1536, -1536};
// The right stick moves the pointer across the whole picture in about a second (60 passes).
constexpr f32 kAimPerPass = 2.0f / 60.0f;
// Sticks rest a little off centre: less than this (of 32767) reads as centred.
constexpr s32 kDeadZone = 6000;

// A key without a button gives 0, and Press with no bits changes nothing, so Handle passes every
// key through unchecked. S is such a key: its shake is kept apart in keyShake.
u16 KeyButton(SDL_Keycode key) {
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return WPAD_BUTTON_A;
        case SDLK_BACKSPACE:
            return WPAD_BUTTON_B;
        case SDLK_UP:
            return WPAD_BUTTON_UP;
        case SDLK_DOWN:
            return WPAD_BUTTON_DOWN;
        case SDLK_LEFT:
            return WPAD_BUTTON_LEFT;
        case SDLK_RIGHT:
            return WPAD_BUTTON_RIGHT;
        case SDLK_1:
        case SDLK_KP_1:
            return WPAD_BUTTON_1;
        case SDLK_2:
        case SDLK_KP_2:
            return WPAD_BUTTON_2;
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS:
            return WPAD_BUTTON_PLUS;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
            return WPAD_BUTTON_MINUS;
        case SDLK_HOME:
        case SDLK_h:
            return WPAD_BUTTON_HOME;
        default:
            return 0;
    }
}

// The left shoulder is C, but Z has no case here: it comes from the left trigger, which SDL
// reports as an axis. The right shoulder falls to 0 because Handle turns it into a shake.
u16 PadButton(u8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return WPAD_BUTTON_A;
        case SDL_CONTROLLER_BUTTON_B:
            return WPAD_BUTTON_B;
        case SDL_CONTROLLER_BUTTON_X:
            return WPAD_BUTTON_1;
        case SDL_CONTROLLER_BUTTON_Y:
            return WPAD_BUTTON_2;
        case SDL_CONTROLLER_BUTTON_START:
            return WPAD_BUTTON_PLUS;
        case SDL_CONTROLLER_BUTTON_BACK:
            return WPAD_BUTTON_MINUS;
        case SDL_CONTROLLER_BUTTON_GUIDE:
            return WPAD_BUTTON_HOME;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return WPAD_BUTTON_UP;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return WPAD_BUTTON_DOWN;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return WPAD_BUTTON_LEFT;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return WPAD_BUTTON_RIGHT;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return WPAD_BUTTON_C;
        default:
            return 0;
    }
}

u16 MouseButton(u8 button) {
    return button == SDL_BUTTON_LEFT ? WPAD_BUTTON_A : button == SDL_BUTTON_RIGHT ? WPAD_BUTTON_B : 0;
}

// An axis of SDL's (-32768..32767, down positive) as a deflection of -1..1, centred within the dead zone.
f32 Deflection(s16 value) {
    // The range beyond the dead zone is not stretched: 5999 gives 0, while 6000 gives about 0.18
    // at once.
    if (std::abs(static_cast<s32>(value)) < kDeadZone) return 0.0f;
    // SDL's lowest value, -32768, divides to just below -1. The clamp brings it back, so callers
    // can scale by 127 and stay within an s8.
    return std::clamp(static_cast<f32>(value) / 32767.0f, -1.0f, 1.0f);
}

}  // namespace

// Gives null for a controller that no remote took, so callers must check before use.
HostRemotes::Remote* HostRemotes::ByPad(SDL_JoystickID id) {
    for (Remote& remote : mRemotes) {
        if (remote.pad != nullptr && remote.padId == id) return &remote;
    }
    return nullptr;
}

// `held` picks the field of the device that sent the press. Keyboard, mouse and controller each
// keep their own bits, so letting go of the mouse's A does not release an A still held with Enter.
// A release leaves `latched` alone; only SampleOf clears it.
void HostRemotes::Press(Remote& remote, u16 bits, bool down, u16 Remote::*held) {
    if (down) {
        remote.*held |= bits;
        remote.latched |= bits;
    } else {
        remote.*held &= static_cast<u16>(~bits);
    }
}

void HostRemotes::AddPad(s32 deviceIndex) {
    // The first remote without a controller that no input script drives.
    const RemoteInputSource* installed = GetRemoteInputSource();
    Remote* free = nullptr;
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS && free == nullptr; ++chan) {
        Remote& remote = mRemotes[static_cast<std::size_t>(chan)];
        if (remote.pad == nullptr && (installed == nullptr || !installed->Drives(chan))) free = &remote;
    }
    // The place is sought before the controller is opened, so with no remote left there is nothing
    // to close.
    if (free == nullptr) return;
    SDL_GameController* pad = Sdl().GameControllerOpen(deviceIndex);
    if (pad == nullptr) return;
    const SDL_JoystickID id = Sdl().JoystickInstanceID(Sdl().GameControllerGetJoystick(pad));
    // SDL counts the opens of one controller, so this close only takes back the open just made;
    // the remote already holding the controller keeps it.
    if (ByPad(id) != nullptr) {  // told twice of one controller
        Sdl().GameControllerClose(pad);
        return;
    }
    free->pad = pad;
    free->padId = id;
}

// Clears only what the controller set, since no release or centring events will follow for it.
// Keys, mouse and pointer stay, as remote 0 goes on without a controller, and `fed` stays so that
// Feed still knows to disconnect remotes 1 to 3.
void HostRemotes::RemovePad(SDL_JoystickID id) {
    Remote* remote = ByPad(id);
    if (remote == nullptr) return;
    Sdl().GameControllerClose(remote->pad);
    remote->pad = nullptr;
    remote->padId = -1;
    remote->padButtons = 0;
    remote->padShake = false;
    remote->aim[0] = remote->aim[1] = 0.0f;
    remote->stick[0] = remote->stick[1] = 0;
}

// Only records state: the remote library sees none of it until Feed takes the next sample. Mouse
// and keyboard always act on remote 0, controller events on the remote that ByPad finds.
void HostRemotes::Handle(const SDL_Event& event, const PictureRect& picture) {
    Remote& first = mRemotes[0];
    const auto point = [&](s32 x, s32 y) {
        PointerFromWindow(picture, x, y, first.pointer[0], first.pointer[1]);
        first.pointerOn = true;
    };
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Auto-repeat sends further key-downs for a key already held, which change nothing.
            if (event.key.repeat != 0) break;
            if (event.key.keysym.sym == SDLK_s) first.keyShake = event.type == SDL_KEYDOWN;
            Press(first, KeyButton(event.key.keysym.sym), event.type == SDL_KEYDOWN, &Remote::keys);
            break;
        case SDL_MOUSEMOTION:
            point(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // The click carries its own position, so the pointer is moved there before the button
            // goes down.
            point(event.button.x, event.button.y);
            Press(first, MouseButton(event.button.button), event.type == SDL_MOUSEBUTTONDOWN, &Remote::mouse);
            break;
        case SDL_WINDOWEVENT:
            // Outside the window the remote points away from the screen.
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) first.pointerOn = false;
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // Here `which` is a device index, good only for opening the controller. In the removal
            // and input events it is the instance id, which is what AddPad stores in padId.
            AddPad(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            RemovePad(event.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (Remote* remote = ByPad(event.cbutton.which)) {
                const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
                if (event.cbutton.button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) remote->padShake = down;
                Press(*remote, PadButton(event.cbutton.button), down, &Remote::padButtons);
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (Remote* remote = ByPad(event.caxis.which)) {
                const f32 value = Deflection(event.caxis.value);
                switch (event.caxis.axis) {
                    case SDL_CONTROLLER_AXIS_LEFTX:
                        remote->stick[0] = static_cast<s8>(value * 127.0f);
                        break;
                    case SDL_CONTROLLER_AXIS_LEFTY:  // the nunchuk's stick is positive up
                        remote->stick[1] = static_cast<s8>(-value * 127.0f);
                        break;
                    case SDL_CONTROLLER_AXIS_RIGHTX:
                        // Only stored here: a stick held still sends no more events, so SampleOf
                        // applies the deflection on every pass.
                        remote->aim[0] = value;
                        break;
                    case SDL_CONTROLLER_AXIS_RIGHTY:
                        // Not negated, unlike the nunchuk's stick: the pointer's y grows
                        // downwards, as SDL's axis does.
                        remote->aim[1] = value;
                        break;
                    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                        // The trigger counts as pressed just past half way: 16384 gives slightly
                        // more than 0.5, 16383 slightly less.
                        Press(*remote, WPAD_BUTTON_Z, value > 0.5f, &Remote::padButtons);
                        break;
                    default:
                        break;
                }
            }
            break;
        default:
            break;
    }
}

// Taking a sample changes the remote: it empties `latched`, moves the pointer and steps the shake.
// Call it once a pass for each remote, or presses are lost and the motion runs too fast.
RemoteSample HostRemotes::SampleOf(Remote& remote) {
    RemoteSample sample;
    // If a click goes down and up between two samples, `mouse` is already 0 but `latched` still
    // holds A, so this sample shows A and the next does not.
    sample.buttons = static_cast<u16>(remote.keys | remote.mouse | remote.padButtons | remote.latched);
    remote.latched = 0;
    if (remote.aim[0] != 0.0f || remote.aim[1] != 0.0f) {
        for (int axis = 0; axis < 2; ++axis) {
            // Moves on from wherever the mouse or stick last left the pointer, and stops at the
            // picture's edge. Half deflection adds about 0.017 a pass.
            remote.pointer[axis] = std::clamp(remote.pointer[axis] + remote.aim[axis] * kAimPerPass, -1.0f, 1.0f);
        }
        remote.pointerOn = true;
    }
    if (remote.pointerOn) {
        sample.pointerValid = 2;
        sample.pointerX = remote.pointer[0];
        sample.pointerY = remote.pointer[1];
    }
    if (remote.keyShake || remote.padShake) {
        // Steps 0 to 3 give 1536, 1536, -1536, -1536, then start over. The pattern's length
        // divides 2^32, so even a wrapped counter keeps the rhythm.
        const s16 swing = kShakePattern[remote.shakeStep++ % std::size(kShakePattern)];
        sample.acc[0] = swing;
        sample.fsAcc[0] = swing;
    } else {
        // Makes each new shake begin at the pattern's first entry.
        remote.shakeStep = 0;
    }
    sample.fsStick[0] = remote.stick[0];
    sample.fsStick[1] = remote.stick[1];
    return sample;
}

void HostRemotes::Feed(const RemoteInputSource* installed) {
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
        Remote& remote = mRemotes[static_cast<std::size_t>(chan)];
        if (installed != nullptr && installed->Drives(chan)) continue;
        // Remote 0 is fed even without a controller, because mouse and keyboard drive it.
        if (chan != 0 && remote.pad == nullptr) {
            // `fed` limits this to remotes connected by the host's feeding, and to one disconnect
            // each.
            if (remote.fed) RemoteDisconnect(chan);
            remote.fed = false;
            continue;
        }
        const s32 kind = remote.pad != nullptr ? WPAD_DEV_FREESTYLE : WPAD_DEV_CORE;
        if (!RemoteIsConnected(chan)) {
            RemoteConnect(chan, kind);
        } else if (RemoteKind(chan) != kind) {
            // A controller that comes or goes on remote 0 swaps the extension while the remote
            // stays connected.
            RemoteSetExtension(chan, kind);
        }
        remote.fed = true;
        RemotePushSample(chan, SampleOf(remote));
    }
}

// Closes through SDL's calls, so it must run while SDL is still up. The reset leaves no controller
// and `fed` false, so a second call does nothing.
void HostRemotes::Release() {
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
        Remote& remote = mRemotes[static_cast<std::size_t>(chan)];
        if (remote.pad != nullptr) Sdl().GameControllerClose(remote.pad);
        if (remote.fed) RemoteDisconnect(chan);
        remote = Remote{};
    }
}

}  // namespace Platform::HostDetail
