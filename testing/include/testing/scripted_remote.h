#pragma once
// A scripted remote input source: per remote, a list of frames (buttons, pointer, distance, acceleration,
// extension kind, connection). Each Step applies the next frame of every scripted remote: connection and
// extension changes raise the library's callbacks, then the frame's samples are queued for the next read.
// After its last frame a remote is left alone and keeps reporting its last sample. Installing makes
// Platform::PumpRemoteInput step it.
#include <array>
#include <vector>

#include "platform/wpad.h"

namespace Testing {

struct RemoteFrame {
    bool connected = true;
    s32 kind = WPAD_DEV_CORE;  // WPAD_DEV_*: what is plugged into the remote
    u16 buttons = 0;           // WPAD_BUTTON_* held during the frame
    s16 acc[3] = {0, 0, 0};    // remote acceleration, raw counts (512 about 1 g)
    s16 nunchukAcc[3] = {0, 0, 0};
    s8 stick[2] = {0, 0};
    s8 pointerValid = 0;   // 2 or more: a usable pointer position
    f32 pointerX = 0.0f;   // -1..+1, left to right
    f32 pointerY = 0.0f;   // -1..+1, top to bottom
    f32 horizonX = 1.0f;
    f32 horizonY = 0.0f;
    f32 distance = 1.0f;
    s8 error = WPAD_ERR_NONE;
    u8 battery = 4;
    u32 samples = 1;  // samples of these values the frame brings (1 to 16)

    RemoteFrame& Buttons(u16 held) {
        buttons = held;
        return *this;
    }
    RemoteFrame& Kind(s32 k) {
        kind = k;
        return *this;
    }
    RemoteFrame& Pointer(f32 x, f32 y, s8 valid = 2) {
        pointerX = x;
        pointerY = y;
        pointerValid = valid;
        return *this;
    }
    RemoteFrame& Accel(s16 x, s16 y, s16 z) {
        acc[0] = x;
        acc[1] = y;
        acc[2] = z;
        return *this;
    }
    RemoteFrame& NunchukAccel(s16 x, s16 y, s16 z) {
        nunchukAcc[0] = x;
        nunchukAcc[1] = y;
        nunchukAcc[2] = z;
        return *this;
    }
    RemoteFrame& Disconnected() {
        connected = false;
        return *this;
    }
};

class ScriptedRemote : public Platform::RemoteInputSource {
public:
    ScriptedRemote() = default;
    // Uninstalls itself when it is the installed source.
    ~ScriptedRemote() override;
    ScriptedRemote(const ScriptedRemote&) = delete;
    ScriptedRemote& operator=(const ScriptedRemote&) = delete;

    // Appends frames to the script of remote `chan` (0 to 3).
    ScriptedRemote& Add(s32 chan, const RemoteFrame& frame, u32 repeat = 1);
    // Appends a frame that holds `buttons` for `count` frames on the remote's last kind.
    ScriptedRemote& Hold(s32 chan, u16 buttons, u32 count = 1);

    // Applies the next frame of every remote with a script. Answers false once every script has ended.
    bool Step();
    void Pump() override { Step(); }

    void Install() { Platform::SetRemoteInputSource(this); }
    void Uninstall();

    u32 FramesLeft(s32 chan) const;

private:
    struct Script {
        std::vector<RemoteFrame> frames;
        std::size_t next = 0;
    };
    std::array<Script, WPAD_MAX_CONTROLLERS> mScripts{};
};

}  // namespace Testing
