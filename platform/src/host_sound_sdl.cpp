// The host's sound device, fed with the frames the audio output renders.
#include <atomic>

#include "host_sdl.h"
#include "platform/ai.h"
#include "platform/os.h"
#include "platform/os_report.h"

namespace Platform::HostDetail {

namespace {

constexpr int kRate = 32000;
// The most sound kept waiting for the device (a tenth of a second): when the game runs ahead of the
// device's clock, frames are dropped rather than heard ever later.
constexpr Uint32 kMostQueuedBytes = kRate * 4 / 10;

std::atomic<SDL_AudioDeviceID> gDevice{0};

void Queue(const s16* frame, u32 samples) {
    const SDL_AudioDeviceID device = gDevice.load();
    if (device == 0 || Sdl().GetQueuedAudioSize(device) > kMostQueuedBytes) return;
    Sdl().QueueAudio(device, frame, samples * 2 * sizeof(s16));
}

}  // namespace

void HostSoundStart() {
    if (Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) {
        OSReport("window: no sound: the host's sound cannot start (%s); the game goes on silent\n", Sdl().GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    const SDL_AudioDeviceID device = Sdl().OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        OSReport("window: no sound: the host's sound device cannot open (%s); the game goes on silent\n", Sdl().GetError());
        Sdl().QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    gDevice.store(device);
    Sdl().PauseAudioDevice(device, 0);
    AudioSetHostSink(Queue);
}

void HostSoundStop() {
    // The sink runs with interrupts disabled: once they are, it is not running and will not start.
    const BOOL level = OSDisableInterrupts();
    AudioSetHostSink(nullptr);
    const SDL_AudioDeviceID device = gDevice.exchange(0);
    OSRestoreInterrupts(level);
    if (device != 0) {
        Sdl().CloseAudioDevice(device);
        Sdl().QuitSubSystem(SDL_INIT_AUDIO);
    }
}

}  // namespace Platform::HostDetail
