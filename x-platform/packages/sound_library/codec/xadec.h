#pragma once
// The XA ADPCM block decoder: 15-byte blocks of 28 samples with the CD-ROM XA prediction filters, and
// 61-byte raw blocks (lead byte 0xEE) of 16-bit PCM that also carry the history. One channel of floats
// on the 16-bit scale. Nothing is read outside the fed bytes: a block cut short ends the fed block.
#include "codec/codecalloc.h"

namespace Snd {

constexpr s32 XA_BLOCKSAMPLES = 28;
constexpr s32 XA_BLOCKBYTES = 15;
constexpr s32 XA_RAWBLOCKBYTES = 61;
constexpr u8 XA_RAWLEAD = 0xEE;

// Prediction history: the previous sample and the one before it.
struct XAFSTATE {
    f32 y1 = 0.0f;
    f32 y2 = 0.0f;
};

// Filter coefficients K0, K1 by filter number.
extern const f32 xafilterf[4][2];

struct MXAPACKETF {
    s32 samples;  // to decode from the block, at most 28
    f32 y1;
    f32 y2;
    const u8* in;
    f32* out;
};

// Decodes one coded block; filter numbers past the table use the last filter.
void decodexac(MXAPACKETF* packet);
// Copies a raw block's samples and takes its history from the block's header.
void process_raw_block(MXAPACKETF* packet);

class CZephXABLKDecf : public CodecObject {
public:
    // Takes a block of coded data good for `frames` frames; -1 for no data or while frames are left.
    s32 Feed(const void* data, s32 size, s32 frames);
    // Decodes up to count frames into outputs[0], advancing it; returns the frames produced.
    s32 Decode(f32** outputs, s32 count);
    XAFSTATE GetState() const { return {mPacket.y1, mPacket.y2}; }
    void SetState(const XAFSTATE& state);

private:
    // Decodes the next block of the fed data into `out`; false when the fed bytes hold no whole block.
    bool NextBlock(f32* out);

    const f32* mLeftover = nullptr;
    s32 mLeftoverCount = 0;
    s32 mFramesLeft = 0;
    s32 mSize = 0;
    f32 mBlock[XA_BLOCKSAMPLES] = {};
    MXAPACKETF mPacket = {0, 0.0f, 0.0f, nullptr, nullptr};
    const u8* mEnd = nullptr;
};

}  // namespace Snd
