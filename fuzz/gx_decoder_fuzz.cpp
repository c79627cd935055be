// Arbitrary command-stream bytes through the GX decoder and the simulated GPU. The input is split by its
// first two bytes into FIFO bytes and display-list bytes; the display list sits in console memory, the
// FIFO is walked (keeping its state), then a call of the display list is walked with that state, and
// finally the FIFO bytes are handed to the simulated GPU as its FIFO. Array bases point at the display
// list block at first, so indexed vertices and loads read real memory until a record moves them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_stream.h"
#include "platform/os_report.h"

namespace {

constexpr u32 kBlock = 0x10000;

struct Blocks {
    u8* list = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    u8* fifo = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
};

Blocks& TheBlocks() {
    static Blocks blocks;
    return blocks;
}

void Quiet(const char*) {}

bool Count(const Platform::GxEvent& event, void* context) {
    u32& seen = *static_cast<u32*>(context);
    seen += event.vertexCount + event.argCount + 1;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Platform::SetReportSink(&Quiet);
    Blocks& blocks = TheBlocks();
    const std::size_t split = 2 + ((static_cast<std::size_t>(data[0]) << 8 | data[1]) % (size - 1));
    const u8* fifoBytes = data + 2;
    const u32 fifoSize = static_cast<u32>(split - 2 < kBlock ? split - 2 : kBlock);
    const u32 listSize = static_cast<u32>(size - split < kBlock ? size - split : kBlock);
    std::memset(blocks.list, 0, kBlock);
    std::memcpy(blocks.list, data + split, listSize);
    const u32 listPhys = Platform::GxHostToPhys(blocks.list);

    GxDecoder decoder;
    for (u32 attr = 0; attr < GX_VA_MAX_ATTR; ++attr) {
        decoder.state.arrayBase[attr] = listPhys;
        decoder.state.arrayStride[attr] = 4 + attr;
    }
    u32 seen = 0;
    decoder.Walk(fifoBytes, fifoSize, false, &Count, &seen);
    decoder.Walk(fifoBytes, fifoSize, true, &Count, &seen);
    u8 call[12] = {GX_CMD_RECORD, static_cast<u8>(GxCall::CallDisplayList), 0, 2};
    for (u32 i = 0; i < 4; ++i) {
        call[4 + i] = static_cast<u8>(listPhys >> (24 - 8 * i));
        call[8 + i] = static_cast<u8>(listSize >> (24 - 8 * i));
    }
    decoder.Walk(call, sizeof call, false, &Count, &seen);

    // The same bytes as the GPU's FIFO.
    Platform::GxReset();
    std::memcpy(blocks.fifo, fifoBytes, fifoSize);
    GXFifoObj fifo{};
    GXInitFifoBase(&fifo, blocks.fifo, kBlock);
    GXInitFifoPtrs(&fifo, blocks.fifo, blocks.fifo + fifoSize);
    GXSetGPFifo(&fifo);
    GXFlush();
    GXSetGPFifo(nullptr);
    Platform::SetReportSink(nullptr);
    return seen == 0xFFFFFFFFu ? 1 : 0;
}
