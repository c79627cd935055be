#pragma once
// The run report's lines of audio output: what the output clock played (frames, peak, loud frames, the
// audio digest) and the sound library's state (voices, output channels, heap high-water, driver passes
// and 100 Hz ticks), the sound-bank runtime's categories and banks once it runs, the music handler's assets,
// channels and events while music is on; and the clock's start and end on the time base.
namespace Quorvane { class ReportFacts; }

void AudioOutputReportLines(Quorvane::ReportFacts& report);
