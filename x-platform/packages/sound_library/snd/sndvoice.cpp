// What the system layer and the driver need of the voices so far: a voice record's release and the
// 100 Hz step. Allocation, handles and the per-voice envelope and LFO steps are still to come.
#include "snd/sndi.h"

void SNDI_freevoice(s32 voice) {
    if (sndgs.voices == nullptr || voice < 0 || voice >= sndgs.totalvoices) return;
    CHANPUB& v = sndgs.voices[voice];
    v.state = 0;
    v.handle = -1;
    v.stamp = sndgs.ticks100hz;
}

void SNDI_tickvoices(void) {}
