#pragma once
// The audio helper's emitter pool emptied for the next test, and the audio interface's slots that
// pointed into it forgotten with it: kept, they would take a later test's emitters for their own.
#include "audio/AudioHelper.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"

namespace QuorvaneAudioTest {

inline void ResetAudioPool() {
    audio::helper::ResetForTests();
    gAudioInterface.ForgetEmittersForTests();
}

}  // namespace QuorvaneAudioTest
