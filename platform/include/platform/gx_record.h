#pragma once
// A frame of the GPU's commands as the pixel device received them, kept to be drawn again without the
// game: each draw with its state and decoded vertices, the copies and pixel-format changes in order, and
// the console memory its textures read (as the frame first read it). The rasterizer's benchmark replays
// the hub frame of the test disc from such a file (QUORVANE_RECORD_FRAMES, docs/settings.md).
//
// The file is the host's own: "QVGXFRM1", then u32 words (little-endian) giving the sizes of a state and
// a vertex of the build that wrote it (a reader of another build refuses it), the counts of states,
// vertices, operations and memory blocks; then the states, the vertices, the operations (kind, primitive,
// clear, state, first vertex, vertex count, argument: 7 u32 words each) and the memory blocks (physical
// address, size, bytes).
#include <memory>
#include <string>
#include <vector>

#include "platform/gx_efb.h"
#include "platform/gx_stream.h"
#include "platform/host_memory.h"
#include "platform/types.h"

namespace Platform {

struct GxRecordedFrame {
    enum class Kind : u32 { Draw, CopyTex, CopyDisp, PixelFormat, InvalidateTextures };
    struct Op {
        Kind kind = Kind::Draw;
        u32 primitive = 0;
        u32 clear = 0;
        u32 state = 0;
        u32 first = 0, count = 0;
        u32 arg = 0;  // a copy's destination, a pixel format
    };
    struct Block {
        u32 phys = 0;
        std::vector<u8, HostMemory<u8>> bytes;
    };
    std::vector<GxState, HostMemory<GxState>> states;
    std::vector<GxVertex, HostMemory<GxVertex>> vertices;
    std::vector<Op, HostMemory<Op>> ops;
    std::vector<Block, HostMemory<Block>> memory;

    bool Empty() const { return ops.empty(); }
};

bool GxWriteRecordedFrame(const std::string& path, const GxRecordedFrame& frame, std::string* error);
// False with one line in `error` for a file that is not such a frame, is cut short, or names a state, a
// vertex or console memory outside itself.
bool GxReadRecordedFrame(const std::string& path, GxRecordedFrame& frame, std::string* error);
bool GxParseRecordedFrame(const u8* data, size_t size, GxRecordedFrame& frame, std::string* error);

// Draws recorded frames into a frame buffer of its own with `threads` host threads (see
// GxDeviceSetRasterThreads): each replay clears the frame buffer, makes console memory hold the frame's
// memory blocks, then runs its operations in order. Returns the pixels written.
// A frame given by reference is put back whole every time and its textures decoded afresh. A shared
// frame (not changed while shared) is too the first time; replayed again by the same replayer, with no
// other frame replayed by any replayer in between, it puts back only what its own copies may have
// changed that a draw reads before a copy writes it, keeps the textures it decoded where their bytes
// are still the same, and clears only the parts of its frame buffer the frame may write. Writes to
// console memory by anything else between two replays (the processor, the device's copies) are not
// seen: replay by reference after them. A null frame draws nothing.
class GxFrameReplayer {
public:
    explicit GxFrameReplayer(u32 threads);
    ~GxFrameReplayer();
    GxFrameReplayer(const GxFrameReplayer&) = delete;
    GxFrameReplayer& operator=(const GxFrameReplayer&) = delete;
    u64 Replay(const GxRecordedFrame& frame);
    u64 Replay(const std::shared_ptr<const GxRecordedFrame>& frame);
    const GxEfb& Efb() const;

private:
    struct Impl;
    Impl* mImpl;
};

}  // namespace Platform
