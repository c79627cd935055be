/*
 * Feeds prepared remote frames to the platform's remote input layer, so that input can be replayed
 * without hardware. Add and Hold append to a separate list for each channel. Step then plays one
 * frame from each list that still has any, moving that list's cursor, and FramesLeft counts the
 * frames beyond the cursor.
 */
#include "testing/scripted_remote.h"

#include <algorithm>

namespace Testing {

namespace {

bool ValidChannel(s32 chan) { return chan >= 0 && chan < WPAD_MAX_CONTROLLERS; }

Platform::RemoteSample SampleOf(const RemoteFrame& frame) {
    Platform::RemoteSample sample;
    sample.buttons = frame.buttons;
    std::copy(std::begin(frame.acc), std::end(frame.acc), sample.acc);
    std::copy(std::begin(frame.nunchukAcc), std::end(frame.nunchukAcc), sample.fsAcc);
    sample.fsStick[0] = frame.stick[0];
    sample.fsStick[1] = frame.stick[1];
    sample.pointerValid = frame.pointerValid;
    sample.pointerX = frame.pointerX;
    sample.pointerY = frame.pointerY;
    sample.horizonX = frame.horizonX;
    sample.horizonY = frame.horizonY;
    sample.distance = frame.distance;
    sample.error = frame.error;
    return sample;
}

}  // namespace

ScriptedRemote::~ScriptedRemote() { Uninstall(); }

// Clears the platform's input source only while it is still this object, so destroying one script
// leaves a source installed later in place.
void ScriptedRemote::Uninstall() {
    if (Platform::GetRemoteInputSource() == this) {
        Platform::SetRemoteInputSource(nullptr);
    }
}

ScriptedRemote& ScriptedRemote::Add(s32 chan, const RemoteFrame& frame, u32 repeat) {
    if (ValidChannel(chan)) {
        auto& frames = mScripts[static_cast<std::size_t>(chan)].frames;
        frames.insert(frames.end(), repeat, frame);
    }
    return *this;
}

// Copies the last queued frame, not the last played one, and changes only its buttons. Holding
// after a disconnected frame therefore queues more disconnected frames.
ScriptedRemote& ScriptedRemote::Hold(s32 chan, u16 buttons, u32 count) {
    if (!ValidChannel(chan)) {
        return *this;
    }
    const auto& frames = mScripts[static_cast<std::size_t>(chan)].frames;
    RemoteFrame frame = frames.empty() ? RemoteFrame{} : frames.back();
    frame.buttons = buttons;
    return Add(chan, frame, count);
}

// Returns true if a frame was consumed on some channel, so the call that plays the last frame
// still returns true.
bool ScriptedRemote::Step() {
    bool any = false;
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
        Script& script = mScripts[static_cast<std::size_t>(chan)];
        // An ended script leaves the remote alone: the library keeps reporting its last sample.
        if (script.next >= script.frames.size()) {
            continue;
        }
        any = true;
        const RemoteFrame& frame = script.frames[script.next++];

        if (!frame.connected) {
            Platform::RemoteDisconnect(chan);
            continue;
        }
        // The remote must be connected with the right kind before battery and samples are sent.
        if (!Platform::RemoteIsConnected(chan)) {
            Platform::RemoteConnect(chan, frame.kind);
        } else if (Platform::RemoteKind(chan) != frame.kind) {
            Platform::RemoteSetExtension(chan, frame.kind);
        }
        Platform::RemoteSetBattery(chan, frame.battery);
        const Platform::RemoteSample sample = SampleOf(frame);
        // A count of 0 still pushes one sample, and 40 pushes 16.
        const u32 samples = std::clamp<u32>(frame.samples, 1, 16);
        for (u32 i = 0; i < samples; ++i) {
            Platform::RemotePushSample(chan, sample);
        }
    }
    return any;
}

u32 ScriptedRemote::FramesLeft(s32 chan) const {
    if (!ValidChannel(chan)) {
        return 0;
    }
    const Script& script = mScripts[static_cast<std::size_t>(chan)];
    return static_cast<u32>(script.frames.size() - std::min(script.next, script.frames.size()));
}

}  // namespace Testing
