/*
 * Decodes XA ADPCM blocks of 28 samples, coded or raw, from fed bytes into a float buffer. Decode
 * first hands out samples left from the previous call, then lets NextBlock write whole blocks
 * straight into the caller's buffer, and sends a last partial one through mBlock. The two history
 * samples in mPacket link each block to the one before, so blocks must be decoded in order.
 */
#include "codec/xadec.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Snd {

const f32 xafilterf[4][2] = {{0.0f, 0.0f}, {0.9375f, 0.0f}, {1.796875f, -0.8125f}, {1.53125f, -0.859375f}};

namespace {

// Each sign-extended nibble scaled by 2^(12 - shift); shifts 13 to 15 silence the block's residual.
constexpr std::array<std::array<f32, 16>, 16> MakeXaTable() {
    std::array<std::array<f32, 16>, 16> table{};
    for (int shift = 0; shift <= 12; ++shift) {
        for (int nibble = 0; nibble < 16; ++nibble) {
            // Nibble 9 stands for -7; with shift 10 it is scaled by 4 to -28.
            const int value = nibble < 8 ? nibble : nibble - 16;
            table[shift][nibble] = static_cast<f32>(value * (1 << (12 - shift)));
        }
    }
    return table;
}
constexpr auto xatablef = MakeXaTable();

}  // namespace

void decodexac(MXAPACKETF* packet) {
    const u8 header = packet->in[0];
    const int filter = std::min(header >> 4, 3);
    const auto& residual = xatablef[header & 0x0F];
    const f32 k0 = xafilterf[filter][0];
    const f32 k1 = xafilterf[filter][1];
    f32 y1 = packet->y1;
    f32 y2 = packet->y2;
    for (s32 i = 0; i < packet->samples; ++i) {
        const u8 byte = packet->in[1 + i / 2];
        // The high nibble comes first: sample 4 is the upper half of in[3], sample 5 the lower
        // half.
        const int nibble = (i & 1) == 0 ? byte >> 4 : byte & 0x0F;
        const f32 x = residual[nibble] + k0 * y1 + k1 * y2;
        packet->out[i] = x;
        y2 = y1;
        y1 = x;
    }
    packet->y1 = y1;
    packet->y2 = y2;
}

void process_raw_block(MXAPACKETF* packet) {
    // The layout is the lead byte, two history samples and 28 output samples: 1 + 4 + 56 = 61
    // bytes. The next coded block predicts from the stored history, not from the last samples
    // copied.
    packet->y1 = ReadBE16Sample(packet->in + 1);
    packet->y2 = ReadBE16Sample(packet->in + 3);
    for (s32 i = 0; i < packet->samples; ++i) packet->out[i] = ReadBE16Sample(packet->in + 5 + 2 * i);
}

s32 CZephXABLKDecf::Feed(const void* data, s32 size, s32 frames) {
    if (data == nullptr || mFramesLeft > 0) return -1;
    mPacket.in = static_cast<const u8*>(data);
    mSize = std::max(size, 0);
    mEnd = mPacket.in + mSize;
    mFramesLeft = std::max(frames, 0);
    mLeftoverCount = 0;
    return 0;
}

void CZephXABLKDecf::SetState(const XAFSTATE& state) {
    mPacket.y1 = state.y1;
    mPacket.y2 = state.y2;
}

bool CZephXABLKDecf::NextBlock(f32* out) {
    const std::ptrdiff_t available = mEnd - mPacket.in;
    if (available < 1) return false;
    const bool raw = mPacket.in[0] == XA_RAWLEAD;
    const s32 bytes = raw ? XA_RAWBLOCKBYTES : XA_BLOCKBYTES;
    // Checked before anything is decoded, so a cut block leaves the history and the read position
    // as they were.
    if (available < bytes) return false;
    mPacket.samples = XA_BLOCKSAMPLES;
    mPacket.out = out;
    if (raw) {
        process_raw_block(&mPacket);
    } else {
        decodexac(&mPacket);
    }
    mPacket.in += bytes;
    return true;
}

s32 CZephXABLKDecf::Decode(f32** outputs, s32 count) {
    f32* out = outputs[0];
    const s32 wanted = std::min(count, mFramesLeft);
    s32 produced = 0;
    if (wanted > 0) {
        produced = std::min(mLeftoverCount, wanted);
        if (produced > 0) {
            std::memcpy(out, mLeftover, sizeof(f32) * static_cast<std::size_t>(produced));
            mLeftover += produced;
            mLeftoverCount -= produced;
        }
        bool dry = false;
        while (wanted - produced >= XA_BLOCKSAMPLES && !dry) {
            dry = !NextBlock(out + produced);
            if (!dry) produced += XA_BLOCKSAMPLES;
        }
        const s32 rest = wanted - produced;
        // mBlock is free to overwrite: samples are still wanted here, so the leftovers have been
        // used up. A request for 40 writes 28 directly, copies 12 and keeps 16.
        if (rest > 0 && !dry && NextBlock(mBlock)) {
            std::memcpy(out + produced, mBlock, sizeof(f32) * static_cast<std::size_t>(rest));
            mLeftover = mBlock + rest;
            mLeftoverCount = XA_BLOCKSAMPLES - rest;
            produced = wanted;
        }
        // A block cut short by the end of the fed bytes ends the fed block.
        mFramesLeft = produced < wanted ? 0 : mFramesLeft - produced;
    }
    // The rest of the last block is padding. A feed of 30 frames uses 2 samples of its second
    // block and drops 26.
    if (mFramesLeft == 0) mLeftoverCount = 0;
    outputs[0] = out + produced;
    return produced;
}

}  // namespace Snd
