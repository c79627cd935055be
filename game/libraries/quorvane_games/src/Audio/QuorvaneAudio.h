#pragma once
// The facade lives in quorvane_audio_interface; this name stays for code written against the old path.
#include "quorvane_audio_interface/QuorvaneAudio.h"
