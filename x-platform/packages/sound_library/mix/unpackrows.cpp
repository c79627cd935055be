// The rows of the coded formats whose decoders join the mixer beside the 16-bit PCM family. Until a
// decoder fills its row, a voice of that format builds a chain without a decoder and plays silence.
#include "mix/mixi.h"

void MIXI_initunpacklayer3(void) {}

// Called at start, before or after the mixer exists: the row outlives the mixer's creation.
void SNDSYS_linkzephlayer3(void) { MIXI_initunpacklayer3(); }
