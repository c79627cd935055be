#pragma once
// Scripted remotes: per remote, a list of frames (connection, extension, buttons, pointer, stick,
// acceleration), one frame per Step. Each Step applies the next frame of every scripted remote:
// connection and extension changes raise the library's callbacks, then the frame's samples are queued
// for the next read. After its last frame a remote is left alone and keeps reporting its last sample.
// The program plays a script file named by QUORVANE_INPUT; tests build scripts in code or from the same
// text (Testing::ScriptedRemote).
//
// The text: one rule per line, "#" starts a comment, blank lines are skipped.
//   <frames> <remote> <item>...
//   <frames>  N, or A-B inclusive: frame numbers from 0, one frame per main-loop pass
//   <remote>  0 to 3
//   <item>    connect | connect=core|nunchuk|classic   connected, with what is plugged in
//             disconnect                               not connected during these frames
//             buttons=A+B+1+2+UP+DOWN+LEFT+RIGHT+PLUS+MINUS+HOME+Z+C   held during these frames
//             pointer=X,Y (-1..1, a usable position) | pointer=off
//             distance=D   the remote's distance from the sensor bar in metres (0.1..10; else 1)
//             stick=X,Y (-128..127)   acc=X,Y,Z   nunchukacc=X,Y,Z   (raw counts, 512 about 1 g)
// A rule without "disconnect" connects its remote. A connected remote that no rule covers in a frame
// reports nothing held, no pointer, the stick centred, no acceleration and a distance of 1; so does
// every remote in the frame after its last rule. Later rules override earlier ones item by item. A remote no rule names is
// never touched.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_memory.h"
#include "platform/wpad.h"

namespace Platform {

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

// Script frames live in host memory, never in the console's heaps: a script is the host's input, and
// an hour of frames for four remotes (about 48 MB) would not fit the program's main heap.
using RemoteFrames = std::vector<RemoteFrame, HostMemory<RemoteFrame>>;
using RemoteScript = std::array<RemoteFrames, WPAD_MAX_CONTROLLERS>;

// Parses the text above. False on the first line that cannot be used, with `error` naming its number,
// e.g. "line 3: unknown button \"X\"".
bool ParseRemoteScript(std::string_view text, RemoteScript& script, std::string& error);
// Reads and parses a script file; a file that cannot be read is an error too.
bool LoadRemoteScript(const std::string& path, RemoteScript& script, std::string& error);

class ScriptedRemoteSource : public RemoteInputSource {
public:
    ScriptedRemoteSource() = default;
    // Uninstalls itself when it is the installed source.
    ~ScriptedRemoteSource() override;
    ScriptedRemoteSource(const ScriptedRemoteSource&) = delete;
    ScriptedRemoteSource& operator=(const ScriptedRemoteSource&) = delete;

    // Appends frames to the script of remote `chan` (0 to 3).
    ScriptedRemoteSource& Add(s32 chan, const RemoteFrame& frame, u32 repeat = 1);
    // Appends a frame that holds `buttons` for `count` frames on the remote's last kind.
    ScriptedRemoteSource& Hold(s32 chan, u16 buttons, u32 count = 1);
    // Appends every remote's frames of a parsed script.
    ScriptedRemoteSource& Add(const RemoteScript& script);

    // Applies the next frame of every remote with a script. Answers false once every script has ended.
    bool Step();
    void Pump() override { Step(); }
    // The remotes the script names, even after their last frame.
    bool Drives(s32 chan) const override;

    void Install() { SetRemoteInputSource(this); }
    void Uninstall();

    u32 FramesLeft(s32 chan) const;

private:
    struct Script {
        RemoteFrames frames;
        std::size_t next = 0;
    };
    std::array<Script, WPAD_MAX_CONTROLLERS> mScripts{};
};

}  // namespace Platform
