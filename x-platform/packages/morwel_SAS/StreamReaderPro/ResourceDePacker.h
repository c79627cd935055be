#pragma once
// The resource de-packer: a resumable decoder of the byte-oriented LZ packing of asset files.
// - Packed layout (big-endian): type 0x10FB, 0x11FB (3-byte packed size follows, skipped), 0x15FB or
//   0x16FB (4-byte unpacked size; the others have 3 bytes), then the command stream.
// - The last 16384 output bytes are the dictionary; output leaves the window in whole 16 KB blocks,
//   and the final partial block when the stream ends.
// - Every partial value lives in the object, so a call may stop after any output byte and the next call
//   continues; the window survives between calls in the static save area.
// - Never allocates, never writes outside the destination given to Start, and never overwrites packed
//   input it has not read yet (in-place de-packing); a corrupt or truncated file fails with one
//   diagnostic line. Main thread only.
#include "platform/types.h"

namespace SAS {

class ResourceDePacker {
public:
    static constexpr u32 kWindowSize = 16384;
    static constexpr s32 kSliceBytes = 8192;     // output bytes per Update call inside Decompress
    static constexpr s32 kStepBudget = 0x40000;  // output bytes the stream asks for per step

    // Starts a de-pack of `packedSize` bytes into a destination of `destinationSize` bytes.
    void Start(const void* packed, u32 packedSize, void* destination, u32 destinationSize);
    // De-packs up to `budget` output bytes (in slices of 8192). True when the whole file is de-packed,
    // or when de-packing has ended with a failure (see Failed).
    bool Decompress(s32 budget);
    // Runs the decoder for up to `budget` output bytes and lowers `budget` by the bytes produced. True
    // when the input cannot satisfy the current state (end of file or failure), false when the budget
    // ran out. Decompress wraps it with the window's save and restore.
    bool Update(s32& budget);

    // True when the file was corrupt, truncated, or did not fit its destination.
    bool Failed() const { return mFailed; }
    // Bytes produced so far.
    u32 OutputSize() const { return mOutputCount; }

    u32 State = 0;
    u32 NeededBytes = 0;          // input bytes the current state needs before it can run
    u32 RunLength2 = 0;           // bytes of the current back-reference still to copy
    u32 AvailableBytes = 0;       // input bytes not yet consumed
    const u8* pSrc = nullptr;     // next input byte
    u8* pDst = nullptr;           // where the next finished block of output goes
    u32 DepackLength = 0;         // unpacked size from the header; 0 until the header has been read
    u32 RefData_WriteOffset = 0;  // next write position in the window
    u32 RefData_ReadOffset = 0;   // back-reference read position in the window
    bool FinishedFlag = false;
    u32 Type = 0;     // the header type word
    u8 Command = 0;   // first byte of the current command
    u8 Data[3] = {};  // its further bytes
    u32 mCountLeft = 0;  // literals of the current command still to copy
    u32 mReadLeftOver = 0;

    static ResourceDePacker msSingleton;
    static u8 ReferenceData[kWindowSize];

private:
    u8* Window() const;
    bool Fail(const char* reason);
    bool DecodeCommand();
    // Counts bytes just written to the window, which is flushed to the output once full.
    bool Produced(u32 bytes);
    bool EmitLiterals(u32 count);
    bool EmitCopy(u32 count);
    bool FlushWindow(u32 bytes);

    u8* mpDstEnd = nullptr;  // end of the destination given to Start
    u32 mOutputCount = 0;
    u32 mDistance = 0;        // distance of the current back-reference
    bool mFailed = false;
    bool mComplete = false;   // the final block has left the window
};

}  // namespace SAS
