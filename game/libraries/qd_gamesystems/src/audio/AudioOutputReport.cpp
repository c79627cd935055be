/*
 * Collects counters from the audio parts and writes them as keyed facts into the run report. One
 * function goes through the layers in order: output clock, sound library, sound-bank runtime,
 * services and mixer, asset handlers, music, and the clock again. Each layer's figures are copied
 * into a local first and formatted from that copy. A layer that is not up has its facts left out,
 * so the set of lines depends on what is running at the time.
 */
#include "audio/AudioOutputReport.h"

#include <string>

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
#include "report/ReportFacts.h"

// Three lines are written in every case: "audio", "audio_asset_handlers" and "audio_clock". The
// others depend on a running part, so whoever reads the report has to accept their absence.
void AudioOutputReportLines(Quorvane::ReportFacts& report) {
    using Line = Quorvane::ReportFacts::Line;
    // Taken once and used for both the first line and the closing clock line, so the two describe
    // the same reading of the output.
    const Platform::AudioStats stats = Platform::AudioOutputStats();
    const bool started = Snd::System::IsInited();
    // The library's channel setting counts only once the library has started; until then this is
    // false and the line says stereo.
    const bool mono = started && sndgs.opts.set.outchannels == 1;
    {
        // The block ends this Line's lifetime before the next report.Start.
        Line line = report.Start("audio");
        // The rate in this text is a literal, while the seconds below come from AX_SAMPLE_RATE; a
        // change of rate has to touch both.
        line.Say("audio: 32000 Hz ").Fact("output", mono ? "mono" : "stereo").Say(", ").Fact("frames", stats.frames).Say(" frames (");
        // The cast comes first so that the whole expression is computed in floating point: the
        // fraction of a second survives and a long run cannot overflow an integer product.
        line.Fact("seconds", static_cast<double>(stats.frames) * AX_SAMPLES_PER_FRAME / AX_SAMPLE_RATE, 3).Say(" s), peak ");
        line.Fact("peak", stats.peak).Say(", loud frames ").Fact("loud_frames", stats.loudFrames).Say(", audio digest ");
        line.Hex("digest", stats.digest, 16).Say("; sound library ").Fact("sound_library", started ? "started" : "not started");
        if (started) {
            SNDPROFVOICES busy{};
            // The four readings share one critical section, so that busy, allocated, stolen and
            // mixer counts belong to the same moment. Formatting waits until the section is left,
            // which keeps it short.
            SNDSYS_entercritical();
            SNDPROFILE_voices(&busy);
            const SNDVOICESTATS voices = SNDVOICEI_stats();
            const SNDBANKSTATS banks = SNDBANKI_stats();
            const SNDMIXSTATS mixer = MIXI_stats();
            SNDSYS_leavecritical();
            line.Say(" (voices ").Fact("device_voices", sndgs.opts.set.devvoices[0]).Say(" + ").Fact("software_voices", sndgs.opts.set.devvoices[4]);
            line.Say(", output channels ").Fact("output_channels", sndgs.opts.set.outchannels).Say(", heap high-water ");
            line.Fact("heap_high_water", SNDMEM_gethighwater()).Say(" %), driver services ").Fact("driver_services", SNDDRV_servicecount());
            line.Say(", 100 Hz ticks ").Fact("ticks_100hz", sndgs.ticks100hz).Say(", voices allocated ").Fact("voices_allocated", voices.allocated);
            // Busy voices are the sum of two profile counts, the main processor's and the DSP's: 3
            // and 5 are reported as 8.
            line.Say(", stolen ").Fact("voices_stolen", voices.stolen).Say(", busy ").Fact("voices_busy", busy.currentmaincpu + busy.currentdsp);
            line.Say(", banks added ").Fact("banks_added", banks.added).Say(", removed ").Fact("banks_removed", banks.removed);
            line.Say(", software voices busy ").Fact("mixer_busy", mixer.busy).Say(" (at most ").Fact("mixer_busiest", mixer.busiest);
            line.Say("), mixer frames ").Fact("mixer_frames", mixer.frames).Say(", effect buses ").Fact("effect_buses", mixer.buses);
        }
    }
    // The sound-bank runtime, once something has started it.
    if (audio::VorskRT::gVorskMain.IsUp()) {
        // One copy of the runtime's figures feeds both this line and the playback line after it.
        const audio::VorskRT::VorskMain::Stats runtime = audio::VorskRT::gVorskMain.GetStats();
        report.Start("sound_runtime")
            .Say("sound runtime: categories registered ")
            .Fact("categories", runtime.categories)
            .Say(", banks registered ")
            .Fact("banks", runtime.banks)
            .Say(", loaded ")
            .Fact("loaded", runtime.loaded)
            .Say(", bank loads waiting ")
            .Fact("loads_waiting", runtime.pending);
        report.Start("sound_runtime_playback")
            .Say("sound runtime playback: placeholders alive ")
            .Fact("placeholders", runtime.placeholders)
            .Say(" (at most ")
            .Fact("placeholders_most", runtime.placeholdersMost)
            .Say("), filtered ")
            .Fact("filtered", runtime.filtered)
            .Say(", streams ")
            .Fact("streams", runtime.streams)
            .Say(", packet streams ")
            .Fact("packet_streams", runtime.packetStreams);
    }
    // The audio services and the mixer, while audio is on.
    if (audio::AudioServicesHandler* services = (gAudioMain != nullptr ? gAudioMain->GetServices() : nullptr)) {
        const audio::AudioServicesHandler::Stats counts = services->GetStats();
        // The mixer is looked up apart from the services and may be null while they exist. Its
        // fader count and snapshot hash then read 0, so the line keeps the same keys.
        const audio::MixerHandler* mixer = (gAudioMain != nullptr ? gAudioMain->GetMixerHandler() : nullptr);
        Line line = report.Start("audio_services");
        line.Say("audio services: categories ").Fact("categories", counts.categories).Say(", banks ").Fact("banks", counts.banks);
        line.Say(" (loaded ").Fact("banks_loaded", counts.banksLoaded).Say("), faders ").Fact("faders", mixer != nullptr ? mixer->FaderCount() : 0u);
        line.Say(", snapshot 0x").Hex("snapshot", mixer != nullptr ? mixer->GetCurrentSnapshotHash() : 0u, 8);
        line.Say(", music resources ").Fact("music", counts.music).Say(" (ready ").Fact("music_ready", counts.musicReady);
        line.Say("), emitters ").Fact("emitters", counts.emitters).Say(" (category emitters ").Fact("category_emitters", counts.categoryEmitters);
        // The pool's fixed size stands beside the number in use, to show how close the category
        // emitters are to running out.
        line.Say(" of ").Fact("category_emitter_pool", audio::AudioServicesHandler::kCategoryEmitterPool).Say("), resources ");
        line.Fact("resources", counts.resources);
    }
    // The audio asset handlers, registered with audio off too.
    const std::string handlers = AudioAssetHandlerTypes();
    // An empty list is written as "none", so the fact has a visible value even when no handler is
    // registered.
    report.Start("audio_asset_handlers").Say("audio asset handlers: ").Fact("types", handlers.empty() ? std::string("none") : handlers);
    // The music handler, while music is on.
    if (audio::MusicHandler* music = (gAudioMain != nullptr ? gAudioMain->GetMusicHandler() : nullptr)) {
        const audio::MusicHandler::Stats counts = music->GetStats();
        report.Start("music_assets")
            .Say("music: assets ")
            .Fact("assets", counts.resources)
            .Say(" on channels ")
            .Fact("channels", counts.channels)
            .Say(", registered ")
            .Fact("registered", counts.registered)
            .Say(", ready ")
            .Fact("ready", counts.ready)
            .Say(", events played ")
            .Fact("events", counts.events);
    }
    // Uses the reading from the top of the function, not a new one, so ticks that pass while the
    // report is being written do not show here.
    report.Start("audio_clock")
        .Say("audio clock: started at tick ")
        .Fact("started", static_cast<long long>(stats.clockStart))
        .Say(", stopped at tick ")
        .Fact("stopped", static_cast<long long>(stats.clockEnd));
}
