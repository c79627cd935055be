/*
 * Checks a heap's bookkeeping for consistency and gathers usage totals, without changing the heap.
 * One pass over the cores records where each chunk starts, its size and its state. The top chunk,
 * the fast lists and the bins are then followed link by link and matched against that record, so
 * the order of the sections matters. Closing counts catch chunks that no list reaches. The heap
 * stays locked throughout, and the first inconsistency ends the check.
 */
#include "vantrel/HeapWalker.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "platform/console_memory.h"
#include "vantrel/GeneralAllocator.h"

namespace Zeph::Allocator {
namespace {

using Chunk = u8*;
using GA = GeneralAllocator;

// Word 1 holds a chunk's size and flag bits, words 2 and 3 its back and forward links. Word 0 is
// the size of the chunk before, meaningful only while that one is free.
inline u32 Word(Chunk c, int i) { return reinterpret_cast<const u32*>(c)[i]; }
inline u32 SizeOf(Chunk c) { return Word(c, 1) & GA::kSizeMask; }

// Bounds every walk, so a corrupted link ends the check instead of looping.
constexpr u32 kMaxSteps = 1u << 24;

// Fast chunks sit in a fast list but still look used to their neighbours, so they need a state of
// their own.
enum class Kind { Used, Free, Fast };

struct ChunkInfo {
    Kind kind;
    u32 size;
    // Set when the top or a list claims the chunk; meeting it set again means two owners or a
    // loop.
    bool listed = false;
};

// Rounds up to a multiple of 8: 0x1003 becomes 0x1008, and 0x1008 stays as it is.
u8* AlignUp8(u8* p) { return reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(p) + 7) & ~std::uintptr_t(7)); }

}  // namespace

HeapReport HeapWalker::Check(GeneralAllocator& heap) {
    HeapReport report;
    // Keeps only the first message, since later ones may just follow from the same damage. Text
    // beyond 255 characters is cut off.
    auto fail = [&report](const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!report.ok) return;
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        report.ok = false;
        report.error = text;
    };
    // Gives 0 for a pointer outside console memory, so a damaged pointer can still be reported.
    auto addr = [](const void* p) { return Platform::IsConsoleMemory(p) ? Platform::ToConsoleAddress(p) : 0u; };

    // From here on, every exit has to unlock, which is why the sections below use break and fall
    // through instead of returning.
    heap.Lock();
    if (!heap.mbInitialized) {
        heap.Unlock();
        return report;
    }

    std::unordered_map<Chunk, ChunkInfo> chunks;
    Chunk top = heap.mpTopChunk;
    // With no top chunk, the top pointer refers to the header of bin 1, which must then read as
    // size zero.
    const bool emptyTop = top == heap.Bin(1);
    // The low bits of this field are not part of the size; bit 0 is the flag tested with the fast
    // lists.
    const u32 fastLimit = heap.mnMaxFastBinChunkSize & ~7u;

    // [SECTION] Cores and their chunks
    u32 steps = 0;
    const CoreBlock* head = &heap.mHeadCoreBlock;
    for (const CoreBlock* core = head->mpNextCoreBlock; core != head && report.ok; core = core->mpNextCoreBlock) {
        if (++steps > kMaxSteps) {
            fail("core list does not close");
            break;
        }
        if (core->mpNextCoreBlock->mpPrevCoreBlock != core) fail("core %08x: broken core list links", addr(core));
        if (reinterpret_cast<const u8*>(core) != AlignUp8(core->mpMemory)) fail("core %08x: record misplaced", addr(core));
        if (core->mnSize != core->mnReservedSize || core->mnSize % 16 || core->mnSize < GA::kMinCoreSize) {
            fail("core %08x: bad size %u", addr(core), core->mnSize);
        }
        if (!Platform::IsConsoleMemory(core->mpMemory, core->mnSize)) fail("core %p: not console memory", static_cast<void*>(core->mpMemory));
        // The steps below read memory through these fields, so they must have passed first.
        if (!report.ok) break;
        // Comparing only with the cores earlier in the list tests each pair once.
        for (const CoreBlock* other = head->mpNextCoreBlock; other != core; other = other->mpNextCoreBlock) {
            if (core->mpMemory < other->mpMemory + other->mnSize && other->mpMemory < core->mpMemory + core->mnSize) {
                fail("core %08x overlaps core %08x", addr(core), addr(other));
            }
        }
        Chunk first = core->mpCore;
        if (first != AlignUp8(reinterpret_cast<u8*>(const_cast<CoreBlock*>(core) + 1))) fail("core %08x: first chunk misplaced", addr(core));
        Chunk fence = heap.CoreEndFence(core);
        // The two 8-byte fence records must fit, with less than 8 bytes left over. In a 4096-byte
        // core, a fence at offset 4080 passes, while 4072 fails because 4072 + 24 reaches the end.
        if (fence + 16 > core->mpMemory + core->mnSize || fence + 24 <= core->mpMemory + core->mnSize) {
            fail("core %08x: end fence misplaced", addr(core));
        }
        if (!report.ok) break;
        ++report.cores;
        report.coreBytes += core->mnSize;
        if (!(Word(first, 1) & GA::kPrevInUse)) fail("chunk %08x: first chunk of a core without its in-use bit", addr(first));

        Chunk c = first;
        bool prevFree = false;
        u32 prevSize = 0;
        while (c < fence && report.ok) {
            const u32 word = Word(c, 1);
            const u32 size = word & GA::kSizeMask;
            // Must come before reading the next chunk's words: it keeps that read at or before the
            // fence, and the minimum size guarantees that the walk advances.
            if (size < GA::kMinChunkSize || c + size > fence) {
                fail("chunk %08x: size %u runs outside its core", addr(c), size);
                break;
            }
            if (word & GA::kMapped) fail("chunk %08x: marked separately mapped", addr(c));
            const u32 marks = word & GA::kFastBinMarks;
            if (marks != 0 && marks != GA::kFastBinMarks) fail("chunk %08x: half a fast-list mark", addr(c));
            Chunk next = c + size;
            // A chunk's own state is stored in the chunk after it; for the last chunk, the end
            // fence carries the bit.
            const bool used = (Word(next, 1) & GA::kPrevInUse) != 0;
            const bool prevInUseBit = (word & GA::kPrevInUse) != 0;
            if (prevInUseBit == prevFree && c != first) {
                fail("chunk %08x: in-use bit says %s but the chunk before is %s", addr(c), prevInUseBit ? "used" : "free",
                     prevFree ? "free" : "used");
            }
            if (!prevInUseBit && Word(c, 0) != prevSize) fail("chunk %08x: prior size %u, chunk before is %u", addr(c), Word(c, 0), prevSize);
            Kind kind = Kind::Used;
            // Counted in the free bytes although its in-use bit stays set, so it may lie beside a
            // free chunk without counting as an unmerged pair.
            if (marks) {
                if (!used) fail("chunk %08x: in a fast list but looks free", addr(c));
                kind = Kind::Fast;
                ++report.fastChunks;
                report.freeBytes += size;
            } else if (!used) {
                if (prevFree) fail("chunk %08x: two free chunks side by side", addr(c));
                if (Word(next, 0) != size) fail("chunk %08x: end word %u for size %u", addr(c), Word(next, 0), size);
                kind = Kind::Free;
                ++report.freeChunks;
                report.freeBytes += size;
            } else {
                ++report.usedChunks;
                report.usedBytes += size;
            }
            chunks[c] = ChunkInfo{kind, size};
            prevFree = kind == Kind::Free;
            prevSize = size;
            c = next;
        }
        if (!report.ok) break;
        if (c != fence) fail("core %08x: chunks do not end at the end fence", addr(core));
        // The first record is compared by size alone because its in-use bit varies with the last
        // chunk. The second must match exactly.
        if ((Word(fence, 1) & GA::kSizeMask) != 8 || Word(fence + 8, 0) != 8 || Word(fence + 8, 1) != 9) {
            fail("core %08x: end fence words damaged", addr(core));
        }
    }

    // [SECTION] Top chunk
    if (report.ok && !emptyTop) {
        auto it = chunks.find(top);
        if (it == chunks.end() || it->second.kind != Kind::Free) {
            fail("top %08x: not a free chunk of a core", addr(top));
        } else {
            // The top belongs to no bin, so claiming it here makes a bin that also holds it fail.
            it->second.listed = true;
            report.topSize = it->second.size;
            report.top = top;
            if (Word(top, 2) != heap.Link(top) || Word(top, 3) != heap.Link(top)) fail("top %08x: not linked to itself", addr(top));
        }
    } else if (report.ok && SizeOf(top) != 0) {
        fail("empty top reads size %u", SizeOf(top));
    }

    // [SECTION] Fast lists
    u32 fastListed = 0;
    for (u32 i = 0; i < GA::kFastBinCount && report.ok; ++i) {
        u32 link = heap.mpFastBinArray[i];
        if (link && !(heap.mnMaxFastBinChunkSize & 1)) fail("fast list %u holds chunks but the fast-bin flag is clear", i);
        // List i holds chunks of (i + 2) * 8 bytes and owns mask bit i + 2: list 3 takes 40-byte
        // chunks and uses bit 5.
        if ((link != 0) != ((heap.mFastBinMask >> (i + 2)) & 1)) fail("fast list %u: its mask bit says otherwise", i);
        for (u32 n = 0; link && report.ok; ++n) {
            Chunk c = heap.At(link);
            auto it = chunks.find(c);
            // Looking the link up first means that chunk words are read only at starts found by
            // the core walk.
            if (it == chunks.end() || it->second.kind != Kind::Fast) {
                fail("fast list %u: %08x is not a marked chunk", i, link);
                break;
            }
            // This also ends a circular list, at the second visit to a chunk.
            if (it->second.listed) fail("fast list %u: %08x listed twice", i, link);
            if (it->second.size != (i + 2) * 8 || it->second.size > fastLimit) fail("fast list %u: %08x has size %u", i, link, it->second.size);
            it->second.listed = true;
            ++fastListed;
            link = Word(c, 3);
        }
    }
    const u64 fastMaskBits = ((u64{1} << GA::kFastBinCount) - 1) << 2;
    if (report.ok && (heap.mFastBinMask & ~fastMaskBits)) fail("fast-list mask has bits of no fast list");
    // Each listed chunk was marked and counted once, so equal totals prove that no marked chunk is
    // missing from the lists.
    if (report.ok && fastListed != report.fastChunks) fail("%u marked chunks but %u in the fast lists", report.fastChunks, fastListed);

    // [SECTION] Bins and the unsorted list
    u32 binListed = 0;
    // Bin 1 is the unsorted list, exempt from the size and bitmap rules. Each bin is a ring that
    // starts and ends at its header.
    for (u32 i = 1; i < GA::kBinCount && report.ok; ++i) {
        Chunk header = heap.Bin(i);
        const u32 headerLink = GA::BinLink(i);
        // Bin 70, for example, is bit 6 of bitmap word 2.
        const bool bitSet = (heap.mBinBitmap[i >> 5] >> (i & 31)) & 1;
        u32 prevLink = headerLink;
        // The largest value lets the first chunk pass the order test; after it, sizes in large
        // bins may stay equal or fall.
        u32 previousSize = 0xFFFFFFFF;
        u32 n = 0;
        for (u32 link = Word(header, 3); link != headerLink && report.ok; ++n) {
            if (n > kMaxSteps) {
                fail("bin %u does not close", i);
                break;
            }
            Chunk c = heap.At(link);
            auto it = chunks.find(c);
            if (it == chunks.end() || it->second.kind != Kind::Free) {
                fail("bin %u: %08x is not a free chunk", i, link);
                break;
            }
            if (it->second.listed) fail("bin %u: %08x is listed twice (or is the top)", i, link);
            it->second.listed = true;
            ++binListed;
            if (Word(c, 2) != prevLink) fail("bin %u: %08x has a broken back link", i, link);
            const u32 size = it->second.size;
            if (i >= 2) {
                // Small bins hold a single size each, so 40 bytes belong in bin 5. Large chunks
                // are only kept out of bins 2 to 63 and 127 here; their exact bin is checked
                // afterwards.
                const u32 expected = size < GA::kSmallBinLimit ? size >> 3 : 0;
                if (size < GA::kSmallBinLimit ? expected != i : (i < 64 || i == 127)) fail("bin %u: %08x has size %u", i, link, size);
                if (size >= GA::kSmallBinLimit && size > previousSize) fail("bin %u: %08x breaks the size order", i, link);
            }
            previousSize = size;
            prevLink = link;
            link = Word(c, 3);
        }
        if (report.ok && Word(header, 2) != prevLink) fail("bin %u: header's back link is wrong", i);
        if (report.ok && n > 0 && i >= 2 && !bitSet) fail("bin %u holds chunks but its bitmap bit is clear", i);
        // A set bit over an empty bin is tolerated and merely counted, unlike a clear bit over a
        // filled one.
        if (n == 0 && bitSet) ++report.staleBinBits;
    }
    // Large-bin membership by the index rule.
    if (report.ok) {
        // Runs only once the links have proved sound, so it can follow them without looking chunks
        // up.
        for (u32 i = 64; i < GA::kBinCount && report.ok; ++i) {
            Chunk header = heap.Bin(i);
            for (u32 link = Word(header, 3), n = 0; link != GA::BinLink(i) && n < kMaxSteps; ++n) {
                Chunk c = heap.At(link);
                const u32 s = SizeOf(c);
                // Bin spacing widens with size: 600 bytes give 56 + 9 = bin 65, and 3000 give 91 +
                // 5 = bin 96. Sizes beyond the last step share bin 126.
                u32 index = 126;
                if ((s >> 6) <= 32) index = 56 + (s >> 6);
                else if ((s >> 9) <= 20) index = 91 + (s >> 9);
                else if ((s >> 12) <= 10) index = 110 + (s >> 12);
                else if ((s >> 15) <= 4) index = 119 + (s >> 15);
                else if ((s >> 18) <= 2) index = 124 + (s >> 18);
                if (index != i) {
                    fail("bin %u: %08x of size %u belongs in bin %u", i, link, s, index);
                    break;
                }
                link = Word(c, 3);
            }
        }
    }
    if (report.ok) {
        // The top is counted as free but sits in no bin, so it is taken off unless the top is
        // empty.
        const u32 freeOutsideTop = report.freeChunks - (emptyTop ? 0 : 1);
        if (binListed != freeOutsideTop) fail("%u free chunks outside the top but %u in the bins", freeOutsideTop, binListed);
    }
    heap.Unlock();
    return report;
}

}  // namespace Zeph::Allocator
