#pragma once
// The MT speech codec's block decoder: 12th-order linear prediction with pitch prediction and an
// entropy-coded excitation, 432 samples a frame in four subframes of 108. One channel of floats on the
// 16-bit scale. Codec version 1 frames are byte-aligned behind lead bytes, and a lead byte 0xEE
// announces raw 16-bit samples patched over the next frame. A frame that runs past the fed block
// ends the block.
#include "codec/codecalloc.h"
#include "codec/mtbits.h"

namespace Snd {

constexpr s32 MT_FRAMESAMPLES = 432;
constexpr s32 MT_SUBFRAMESAMPLES = 108;
constexpr s32 MT_HISTORYSAMPLES = 324;
constexpr s32 MT_ORDER = 12;
constexpr u8 MT_PATCHLEAD = 0xEE;

// What the unpack filters carry between blocks.
struct MTFSTATE {
    u32 accumulator;
    s32 waiting;  // samples of the current frame still to deliver
    s32 reset;    // 1: the next Feed reads a stream header
};

// The synthesis state of the codec.
struct MtCodecState {
    MtBitReader reader;
    s32 mode = 0;       // 0: every excitation position coded; 1: every other one
    s32 threshold = 0;  // first coefficient index below it selects the prefix codes
    f32 gains[64] = {};
    f32 reflection[MT_ORDER] = {};
    f32 history[MT_ORDER] = {};  // the latest output first
    f32 excitation[MT_HISTORYSAMPLES + MT_FRAMESAMPLES] = {};
};

// Reads the stream header: excitation mode, threshold and the gain ladder; clears the synthesis.
void initmut(MtCodecState* state);
// Decodes one frame into state->excitation[324...]; false when it ran past the fed block.
bool decodemut(MtCodecState* state);
// Runs the lattice's direct form over blocks of 12 samples in place.
void filter(MtCodecState* state, f32* first, s32 blocks);

class CMTBLKDecf : public CodecObject {
public:
    // Takes a block of coded data good for `frames` frames; -1 for no data or while frames are left.
    s32 Feed(const void* data, s32 size, s32 frames);
    // Decodes up to count frames into outputs[0], advancing it; returns the frames produced.
    s32 Decode(f32** outputs, s32 count);
    void GetState(MTFSTATE* state) const;
    void SetState(const MTFSTATE& state);
    void SetCodecVersion(s32 version) { mCodecVersion = version != 0 ? 1 : 0; }

private:
    bool NextFrame();
    // After a frame of codec version 1: the pending patch, then the next lead byte.
    bool FinishFrame();
    const f32* Frame() const { return mCodec.excitation + MT_HISTORYSAMPLES; }

    MtCodecState mCodec;
    s32 mWaiting = 0;
    s32 mFramesLeft = 0;
    s32 mSize = 0;
    s32 mReset = 1;
    bool mPatchPending = false;
    s32 mCodecVersion = 1;
};

}  // namespace Snd
