#pragma once
// The VP6 picture decoder kit: one compressed picture in, one bordered YUV 4:2:0 block out.
// The block is (w + 96) x (h + 96) x 3 / 2 bytes: the Y plane with a 48-pixel border on every side,
// then U and then V, each ((w + 96) / 2) x ((h + 96) / 2) with a 24-pixel border. It comes from the
// memory hooks (VP6_SetMemoryHooks; the C library's heap while none are set), so a movie library
// that hands the kit console memory finds the block's console address in the configuration record.
// A decode that fails leaves the block as it was: the previous picture stays. The picture's rows lie
// bottom row first, as VP6 codes them.
#include <cstddef>

#include "platform/types.h"

struct VP6_INSTANCE;

// What VP6_GetYUVConfig fills. Offsets are from the block's start.
struct VP6_YUVConfig {
    s32 YWidth;
    s32 YHeight;
    s32 YStride;
    s32 UVWidth;
    s32 UVHeight;
    s32 UVStride;
    u32 YOffset;          // first visible Y pixel
    u32 UOffset;          // first visible U pixel
    u32 VOffset;          // first visible V pixel
    u32 BufferAddress;    // console address of the block; 0 when the block is not console memory
    u8* Buffer;           // the block as the host sees it
};
static_assert(offsetof(VP6_YUVConfig, BufferAddress) == 36);

namespace Vp6Layout {
constexpr s32 kBorder = 48;
constexpr s32 kChromaBorder = 24;
constexpr u32 YStride(s32 width) { return static_cast<u32>(width + 2 * kBorder); }
constexpr u32 UVStride(s32 width) { return YStride(width) / 2; }
constexpr u32 YPlaneBytes(s32 width, s32 height) { return YStride(width) * static_cast<u32>(height + 2 * kBorder); }
constexpr u32 UVRows(s32 height) { return static_cast<u32>(height + 2 * kBorder) / 2; }
constexpr u32 UVPlaneBytes(s32 width, s32 height) { return UVStride(width) * UVRows(height); }
constexpr u32 BlockBytes(s32 width, s32 height) { return YPlaneBytes(width, height) * 3 / 2; }
}  // namespace Vp6Layout

using VP6_AllocHook = void* (*)(u32 size);
using VP6_FreeHook = void (*)(void* block);

extern "C" {
// Set-up and tear-down; nested calls are counted.
s32 VP6_VPInitLibrary();
s32 VP6_VPDeInitLibrary();
// The hooks through which the kit takes its picture blocks (null, null: the C library's heap).
void VP6_SetMemoryHooks(VP6_AllocHook alloc, VP6_FreeHook free);
// A decoder for pictures of width x height (both positive and even); 0 on success.
s32 VP6_StartDecoder(VP6_INSTANCE** instance, s32 width, s32 height);
// Accepted and ignored.
s32 VP6_SetPbParam(VP6_INSTANCE* instance, s32 parameter, s32 value);
// Decodes one picture into the block; 0 when a picture was decoded, non-zero otherwise.
s32 VP6_DecodeFrameToYUV(VP6_INSTANCE* instance, const void* payload, u32 size, s32 width, s32 height);
// Describes the block; 0 on success.
s32 VP6_GetYUVConfig(VP6_INSTANCE* instance, VP6_YUVConfig* config);
// Ends the decoder, frees its block and clears *instance.
s32 VP6_StopDecoder(VP6_INSTANCE** instance);
}
