/*
 * Decodes a packed asset through a 16 KB window in the locked cache and hands the output on one
 * window at a time. Start resets the object; each Decompress call then restores the window, runs
 * Update in slices and saves the window again if the stream has not ended. Update is a state
 * machine that runs a state once NeededBytes of input are there, and spends its budget on literals
 * and back-references. EmitLiterals and EmitCopy write into the window, and Produced passes it to
 * FlushWindow when it is full.
 */
#include "StreamReaderPro/ResourceDePacker.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "Models/LockedCache.h"
#include "platform/cache.h"

namespace SAS {

namespace {

enum : u32 {
    kStateType = 0,
    kStatePackedSize,     // 0x11FB only: the packed size, skipped
    kStateUnpackedSize,   // the first three bytes of the unpacked size
    kStateUnpackedLow,    // 0x15FB and 0x16FB: its fourth byte
    kStateCommand,
    kStateCommandData,    // the command's further bytes (or its whole literal run) are awaited
    kStateLiterals,
    kStateCopy,
    kStateDone,
};

// Wraps window offsets with a single AND, which works because the window size is a power of two:
// 16384 & 0x3FFF is 0.
constexpr u32 kWindowMask = ResourceDePacker::kWindowSize - 1;
// Stored in NeededBytes, this makes the input check at the top of Update's loop end the run.
constexpr u32 kNeverEnough = 0xFFFFFFFFu;

u32 Min(u32 a, u32 b) { return a < b ? a : b; }

}  // namespace

ResourceDePacker ResourceDePacker::msSingleton;
// Holds the dictionary between two Decompress calls. It is shared by all objects, so a second
// unfinished de-pack would overwrite the dictionary of the first.
alignas(32) u8 ResourceDePacker::ReferenceData[kWindowSize];

// Decompress enables the locked cache before it uses this address and disables it afterwards. Code
// that calls Update directly has to do the same and keep the window's contents itself.
u8* ResourceDePacker::Window() const { return static_cast<u8*>(LCGetBase()); }

// A null source counts as zero bytes and fails on the first Update; a null destination fails once
// the unpacked size has been read. The window is not cleared, because DecodeCommand refuses
// distances that reach back before the first output byte.
void ResourceDePacker::Start(const void* packed, u32 packedSize, void* destination, u32 destinationSize) {
    State = kStateType;
    NeededBytes = 0;
    RunLength2 = 0;
    AvailableBytes = packed != nullptr ? packedSize : 0;
    pSrc = static_cast<const u8*>(packed);
    pDst = static_cast<u8*>(destination);
    DepackLength = 0;
    RefData_WriteOffset = 0;
    RefData_ReadOffset = 0;
    FinishedFlag = false;
    Type = 0;
    Command = 0;
    Data[0] = Data[1] = Data[2] = 0;
    mCountLeft = 0;
    mReadLeftOver = 0;
    mpDstEnd = destination != nullptr ? pDst + destinationSize : nullptr;
    mOutputCount = 0;
    mDistance = 0;
    mFailed = false;
    mComplete = false;
}

// Returns false so that callers can pass the result straight on. With the state already
// kStateDone, Update's input check ends the run without a second diagnostic.
bool ResourceDePacker::Fail(const char* reason) {
    PlatformTrace("SAS::ResourceDePacker::Update - WARNING %s\n", reason);
    mFailed = true;
    State = kStateDone;
    NeededBytes = kNeverEnough;
    return false;
}

bool ResourceDePacker::FlushWindow(u32 bytes) {
    // Compared as integers because source and destination may be separate buffers, whose pointers
    // have no defined order.
    const auto to = reinterpret_cast<std::uintptr_t>(pDst);
    const auto unread = reinterpret_cast<std::uintptr_t>(pSrc);
    if (pDst == nullptr || mpDstEnd == nullptr || bytes > static_cast<std::uintptr_t>(mpDstEnd - pDst)) {
        return Fail("output does not fit its destination");
    }
    // De-packing in place: the output must never reach packed bytes that are still to be read. Once
    // the end command is read, what follows (a disc file's padding) is never read again.
    if (!FinishedFlag && AvailableBytes != 0 && to < unread + AvailableBytes && unread < to + bytes) {
        return Fail("output would overwrite unread packed data");
    }
    std::memcpy(pDst, Window(), bytes);
    pDst += bytes;
    return true;
}

// Callers cut their chunks at the window's end, so the offset can reach kWindowSize but not pass
// it: 16000 + 384 gives 16384, a flush and offset 0. mOutputCount includes bytes still in the
// window and so runs ahead of pDst.
bool ResourceDePacker::Produced(u32 bytes) {
    RefData_WriteOffset += bytes;
    mOutputCount += bytes;
    if (RefData_WriteOffset < kWindowSize) {
        return true;
    }
    if (!FlushWindow(kWindowSize)) {
        return false;
    }
    // The flushed bytes stay in place as the dictionary for later back-references and are
    // overwritten gradually.
    RefData_WriteOffset = 0;
    return true;
}

bool ResourceDePacker::EmitLiterals(u32 count) {
    u8* window = Window();
    while (count > 0) {
        // At write offset 16300 a run of 112 is split into 84 bytes up to the window's end and 28
        // from its start.
        const u32 chunk = Min(count, kWindowSize - RefData_WriteOffset);
        std::memcpy(window + RefData_WriteOffset, pSrc, chunk);
        // The input is advanced before Produced, so that the overlap check of a flush counts just
        // the bytes still unread.
        pSrc += chunk;
        AvailableBytes -= chunk;
        count -= chunk;
        if (!Produced(chunk)) {
            return false;
        }
    }
    return true;
}

// Gives the same bytes as copying one byte at a time forward, in blocks.
bool ResourceDePacker::EmitCopy(u32 count) {
    u8* window = Window();
    while (count > 0) {
        const u32 write = RefData_WriteOffset;
        const u32 read = RefData_ReadOffset;
        // A chunk ends where either offset reaches the window's end. With write 100, read 16380
        // and count 10, the first chunk is 4 bytes and the second reads 6 from offset 0.
        const u32 chunk = Min(count, Min(kWindowSize - write, kWindowSize - read));
        if (read < write && write - read < chunk) {
            // The copy reads bytes it writes itself: a pattern of period write - read, which may be
            // doubled after each block because everything from `read` on repeats it.
            const u32 period = write - read;
            if (period == 1) {
                std::memset(window + write, window[read], chunk);
            } else {
                for (u32 done = 0; done < chunk;) {
                    // Period 3 and chunk 10 give blocks of 3, 6 and 1. A block is at most done +
                    // period long, so it ends reading where writing begins and memcpy gets no
                    // overlap.
                    const u32 block = Min(done + period, chunk - done);
                    std::memcpy(window + write + done, window + read, block);
                    done += block;
                }
            }
        } else {
            // Source ahead of or far enough behind the destination (or the very byte being written):
            // a forward byte copy never reads what it wrote, which is what memmove gives.
            std::memmove(window + write, window + read, chunk);
        }
        RefData_ReadOffset = (read + chunk) & kWindowMask;
        // Kept up to date per chunk together with the read offset, so a copy cut short by the
        // budget resumes from these two fields.
        RunLength2 -= chunk;
        count -= chunk;
        if (!Produced(chunk)) {
            return false;
        }
    }
    return true;
}

// Reads the command's further bytes and checks what it will produce against the file.
bool ResourceDePacker::DecodeCommand() {
    // Update has already waited for the further bytes, so pSrc may be read here without a check. A
    // command's literals come before its copy.
    const u32 b0 = Command;
    u32 literals = 0;
    u32 length = 0;
    u32 distance = 0;
    u32 further = 0;
    if (b0 < 0x80) {
        // Lengths 3 to 10, distances 1 to 1024. Bytes 0x25 0x10 give 1 literal, length 1 + 3 = 4
        // and distance 256 + 16 + 1 = 273.
        further = 1;
        const u32 b1 = pSrc[0];
        literals = b0 & 3;
        length = ((b0 >> 2) & 7) + 3;
        distance = ((b0 & 0x60) << 3) + b1 + 1;
    } else if (b0 < 0xC0) {
        // Lengths 4 to 67, distances 1 to 16384. Bytes 0x82 0x41 0x02 give 1 literal, length 6 and
        // distance 256 + 2 + 1 = 259.
        further = 2;
        const u32 b1 = pSrc[0];
        const u32 b2 = pSrc[1];
        literals = b1 >> 6;
        length = (b0 & 0x3F) + 4;
        distance = ((b1 & 0x3F) << 8) + b2 + 1;
    } else if (b0 < 0xE0) {
        // Lengths 5 to 1028. The distance can be coded up to 131072, far beyond the window, which
        // is why it is compared with kWindowSize below.
        further = 3;
        const u32 b1 = pSrc[0];
        const u32 b2 = pSrc[1];
        const u32 b3 = pSrc[2];
        literals = b0 & 3;
        length = ((b0 & 0x0C) << 6) + b3 + 5;
        distance = ((b0 & 0x10) << 12) + (b1 << 8) + b2 + 1;
    } else if (b0 < 0xFC) {
        // Literals alone, 4 to 112 in steps of 4. The end command below adds 0 to 3, so a stream
        // can end at any length.
        literals = ((b0 & 0x1F) << 2) + 4;
    } else {
        literals = b0 & 3;
    }
    for (u32 i = 0; i < further; ++i) {
        Data[i] = pSrc[i];
    }
    pSrc += further;
    AvailableBytes -= further;

    // Summed in 64 bits so that it cannot wrap, and checked before the command writes anything.
    if (u64{mOutputCount} + literals + length > DepackLength) {
        return Fail("output larger than the unpacked size in the header");
    }
    // The command's own literals count as output because they are written first: at the very
    // start, 1 literal makes distance 1 valid.
    if (length != 0 && (distance > kWindowSize || distance > mOutputCount + literals)) {
        return Fail("back-reference before the start of the output");
    }
    mCountLeft = literals;
    RunLength2 = length;
    mDistance = distance;
    return true;
}

bool ResourceDePacker::Update(s32& budget) {
    u32 room = budget > 0 ? static_cast<u32>(budget) : 0;
    const u32 asked = room;
    bool ended = false;
    for (bool running = true; running;) {
        if (AvailableBytes < NeededBytes) {
            if (State != kStateDone) {
                Fail("packed data ends before its end command");
            }
            ended = true;
            break;
        }
        switch (State) {
            case kStateType:
                // Start leaves NeededBytes at 0, so this state asks for its two bytes itself and
                // is then run again.
                if (AvailableBytes < 2) {
                    NeededBytes = 2;
                    break;
                }
                Type = Zeph::Endian::big_get(pSrc, 2);
                pSrc += 2;
                AvailableBytes -= 2;
                if (Type != 0x10FB && Type != 0x11FB && Type != 0x15FB && Type != 0x16FB) {
                    char reason[48];
                    std::snprintf(reason, sizeof(reason), "unknown packed type 0x%04X", static_cast<unsigned>(Type));
                    Fail(reason);
                    break;
                }
                State = Type == 0x11FB ? kStatePackedSize : kStateUnpackedSize;
                NeededBytes = 3;
                break;
            case kStatePackedSize:
                pSrc += 3;
                AvailableBytes -= 3;
                State = kStateUnpackedSize;
                NeededBytes = 3;
                break;
            case kStateUnpackedSize:
            case kStateUnpackedLow:
                if (State == kStateUnpackedSize) {
                    DepackLength = Zeph::Endian::big_get(pSrc, 3);
                    pSrc += 3;
                    AvailableBytes -= 3;
                    if (Type == 0x15FB || Type == 0x16FB) {
                        State = kStateUnpackedLow;
                        NeededBytes = 1;
                        break;
                    }
                } else {
                    // The fourth byte is appended at the low end: 00 01 00 followed by 80 gives
                    // 0x10080.
                    DepackLength = (DepackLength << 8) | *pSrc++;
                    --AvailableBytes;
                }
                if (mpDstEnd == nullptr || pDst == nullptr || DepackLength > static_cast<u32>(mpDstEnd - pDst)) {
                    char reason[80];
                    std::snprintf(reason, sizeof(reason), "unpacked size %u larger than the destination",
                                  static_cast<unsigned>(DepackLength));
                    Fail(reason);
                    break;
                }
                State = kStateCommand;
                NeededBytes = 1;
                break;
            case kStateCommand: {
                const u32 b0 = *pSrc++;
                --AvailableBytes;
                Command = static_cast<u8>(b0);
                if (b0 < 0x80) {
                    NeededBytes = 1;
                } else if (b0 < 0xC0) {
                    NeededBytes = 2;
                } else if (b0 < 0xE0) {
                    NeededBytes = 3;
                } else if (b0 < 0xFC) {
                    NeededBytes = ((b0 & 0x1F) << 2) + 4;  // the whole literal run
                } else {
                    NeededBytes = b0 & 3;
                }
                State = kStateCommandData;
                break;
            }
            case kStateCommandData:
                if (!DecodeCommand()) {
                    break;
                }
                State = kStateLiterals;
                // Waiting for the whole run lets EmitLiterals copy without checking the input.
                NeededBytes = mCountLeft;
                break;
            case kStateLiterals: {
                // With nothing left to copy the state moves on even when room is 0, so commands
                // themselves cost no budget.
                const u32 count = Min(mCountLeft, room);
                if (count != 0) {
                    if (!EmitLiterals(count)) {
                        break;
                    }
                    room -= count;
                    mCountLeft -= count;
                }
                if (mCountLeft != 0) {
                    // Lowered to the rest of the run. With the old count, a run resumed near the
                    // end of the input would be taken for truncated.
                    NeededBytes = mCountLeft;
                    running = false;  // budget spent in the middle of the literals
                    break;
                }
                if (Command >= 0xFC) {
                    FinishedFlag = true;
                    State = kStateDone;
                    NeededBytes = kNeverEnough;
                    if (mOutputCount != DepackLength) {
                        Fail("packed data ends before the unpacked size in the header");
                    }
                } else if (Command >= 0xE0) {
                    State = kStateCommand;
                    NeededBytes = 1;
                } else {
                    // Worked out after the literals, since the distance counts back from the byte
                    // after them. Write offset 10 and distance 20 wrap to 16374.
                    RefData_ReadOffset = (RefData_WriteOffset - mDistance) & kWindowMask;
                    State = kStateCopy;
                    NeededBytes = 0;
                }
                break;
            }
            case kStateCopy: {
                const u32 count = Min(RunLength2, room);
                if (count != 0) {
                    if (!EmitCopy(count)) {
                        break;
                    }
                    room -= count;
                }
                if (RunLength2 != 0) {
                    running = false;  // budget spent in the middle of the back-reference
                    break;
                }
                State = kStateCommand;
                NeededBytes = 1;
                break;
            }
            default:
                NeededBytes = kNeverEnough;
                break;
        }
    }
    budget -= static_cast<s32>(asked - room);
    return ended;
}

bool ResourceDePacker::Decompress(s32 budget) {
    if (mComplete) {
        return true;
    }
    LCEnable();
    LockedCache::msLCEnabled = true;
    u8* window = Window();
    // Until the header has been read there is no output, hence no dictionary to restore.
    if (DepackLength != 0) {
        std::memcpy(window, ReferenceData, kWindowSize);
    }
    bool done = false;
    s32 remaining = budget;
    do {
        s32 slice = remaining < kSliceBytes ? remaining : kSliceBytes;
        const s32 sliceAsked = slice;
        done = Update(slice);
        remaining -= sliceAsked - slice;
        if (done) {
            // The last partial block has not been through Produced's flush. If it does not fit,
            // FlushWindow sets mFailed, and the call still returns true.
            if (!mFailed && RefData_WriteOffset != 0) {
                FlushWindow(RefData_WriteOffset);
            }
            mComplete = true;
        }
    } while (!done && remaining > 0);
    if (!done) {
        std::memcpy(ReferenceData, window, kWindowSize);
    }
    LCDisable();
    LockedCache::msLCEnabled = false;
    return done;
}

}  // namespace SAS
