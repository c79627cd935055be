// The speaker layout as far as the driver needs it: mono or not, and a pair of equal-power gains for
// an azimuth (index 0 the right speaker at 90 degrees, index 1 the left at 270). The per-speaker
// tables of the full layout are still to come.
#include <cmath>

#include "snd/sndi.h"

namespace Snd {
u8 gFoldDownTarget = 1;
}

void SNDI_speakerinit(void) { Snd::gFoldDownTarget = Snd::gTotalOutputChannels == 1 ? 0 : 1; }
void SNDI_speakerrestore(void) {}

void SNDI_speakergains(const CHANPUB& voice, s32 channel, f32* gains) {
    const u16 azimuth = static_cast<u16>(voice.azimuth + voice.azoffset[channel < 0 || channel > 5 ? 0 : channel]);
    const f32 side = std::sin(static_cast<f32>(azimuth) * (6.28318530718f / 65536.0f));
    gains[0] = std::sqrt((1.0f + side) * 0.5f);
    gains[1] = std::sqrt((1.0f - side) * 0.5f);
    for (s32 i = 2; i < 6; ++i) gains[i] = 0.0f;
}
