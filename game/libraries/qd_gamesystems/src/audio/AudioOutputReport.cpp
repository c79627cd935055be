#include "audio/AudioOutputReport.h"

#include <cstdio>

#include "drv/snddrv.h"
#include "mix/mix.h"
#include "platform/ai.h"
#include "snd/sndbank.h"
#include "snd/sndvoice.h"
#include "VorskMain.h"
#include "audio/AudioManager.h"
#include "AudioMain.h"
#include "services/AudioServicesHandler.h"
#include "services/MusicHandler.h"

std::string AudioOutputReportLines() {
    const Platform::AudioStats stats = Platform::AudioOutputStats();
    const bool started = Snd::System::IsInited();
    const bool mono = started && sndgs.opts.set.outchannels == 1;
    char line[512];
    std::string text;
    std::snprintf(line, sizeof line, "quorvane: audio: 32000 Hz %s, %llu frames (%.3f s), peak %d, loud frames %llu, audio digest %016llx; ",
                  mono ? "mono" : "stereo", static_cast<unsigned long long>(stats.frames),
                  static_cast<double>(stats.frames) * AX_SAMPLES_PER_FRAME / AX_SAMPLE_RATE, stats.peak,
                  static_cast<unsigned long long>(stats.loudFrames), static_cast<unsigned long long>(stats.digest));
    text += line;
    if (started) {
        SNDPROFVOICES busy{};
        SNDSYS_entercritical();
        SNDPROFILE_voices(&busy);
        const SNDVOICESTATS voices = SNDVOICEI_stats();
        const SNDBANKSTATS banks = SNDBANKI_stats();
        const SNDMIXSTATS mixer = MIXI_stats();
        SNDSYS_leavecritical();
        std::snprintf(line, sizeof line,
                      "sound library started (voices %u + %u, output channels %u, heap high-water %d %%), driver services %llu, "
                      "100 Hz ticks %u, voices allocated %u, stolen %u, busy %d, banks added %u, removed %u, software voices busy %u "
                      "(at most %u), mixer frames %u, effect buses %u\n",
                      sndgs.opts.set.devvoices[0], sndgs.opts.set.devvoices[4], sndgs.opts.set.outchannels, SNDMEM_gethighwater(),
                      static_cast<unsigned long long>(SNDDRV_servicecount()), sndgs.ticks100hz, voices.allocated, voices.stolen,
                      busy.currentmaincpu + busy.currentdsp, banks.added, banks.removed, mixer.busy, mixer.busiest, mixer.frames,
                      mixer.buses);
    } else {
        std::snprintf(line, sizeof line, "sound library not started\n");
    }
    text += line;
    // The sound-bank runtime, once something has started it.
    if (audio::VorskRT::gVorskMain.IsUp()) {
        const audio::VorskRT::VorskMain::Stats runtime = audio::VorskRT::gVorskMain.GetStats();
        std::snprintf(line, sizeof line,
                      "quorvane: sound runtime: categories registered %u, banks registered %u, loaded %u, bank loads waiting %u\n",
                      runtime.categories, runtime.banks, runtime.loaded, runtime.pending);
        text += line;
        std::snprintf(line, sizeof line,
                      "quorvane: sound runtime playback: placeholders alive %u (at most %u), filtered %u, streams %u, packet streams %u\n",
                      runtime.placeholders, runtime.placeholdersMost, runtime.filtered, runtime.streams, runtime.packetStreams);
        text += line;
    }
    // The audio services and the mixer, while audio is on.
    if (audio::AudioServicesHandler* services = (gAudioMain != nullptr ? gAudioMain->GetServices() : nullptr)) {
        const audio::AudioServicesHandler::Stats counts = services->GetStats();
        const audio::MixerHandler* mixer = (gAudioMain != nullptr ? gAudioMain->GetMixerHandler() : nullptr);
        std::snprintf(line, sizeof line,
                      "quorvane: audio services: categories %u, banks %u (loaded %u), faders %u, snapshot 0x%08x, music resources %u "
                      "(ready %u), emitters %u (category emitters %u of %u), resources %u\n",
                      counts.categories, counts.banks, counts.banksLoaded, mixer != nullptr ? mixer->FaderCount() : 0u,
                      mixer != nullptr ? mixer->GetCurrentSnapshotHash() : 0u, counts.music, counts.musicReady, counts.emitters,
                      counts.categoryEmitters, audio::AudioServicesHandler::kCategoryEmitterPool, counts.resources);
        text += line;
    }
    // The audio asset handlers, registered with audio off too.
    const std::string handlers = AudioAssetHandlerTypes();
    std::snprintf(line, sizeof line, "quorvane: audio asset handlers: %s\n", handlers.empty() ? "none" : handlers.c_str());
    text += line;
    // The music handler, while music is on.
    if (audio::MusicHandler* music = (gAudioMain != nullptr ? gAudioMain->GetMusicHandler() : nullptr)) {
        const audio::MusicHandler::Stats counts = music->GetStats();
        std::snprintf(line, sizeof line, "quorvane: music: assets %u on channels %u, registered %u, ready %u, events played %u\n",
                      counts.resources, counts.channels, counts.registered, counts.ready, counts.events);
        text += line;
    }
    std::snprintf(line, sizeof line, "quorvane: audio clock: started at tick %lld, stopped at tick %lld\n",
                  static_cast<long long>(stats.clockStart), static_cast<long long>(stats.clockEnd));
    text += line;
    return text;
}
