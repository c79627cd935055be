// FIFO objects, the processor and GPU FIFOs, and the simulated GPU that reads them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "gx_internal.h"
#include "platform/console_memory.h"
#include "platform/gx_stream.h"
#include "platform/os.h"
#include "platform/os_report.h"

namespace Platform::Gx {

namespace {

// Before GXInit every write lands here and is dropped.
GXFifoObj gNoFifo{};
GXFifoObj gStartupFifo{};

struct Gpu {
    GXFifoObj* gp = nullptr;
    GxDecoder decoder;
    bool running = false;
    std::atomic<bool> stalled{false};
    std::atomic<u16> lastToken{0};
    std::atomic<u32> drawDones{0};
    std::atomic<u32> displayLists{0};
    std::atomic<u32> overflows{0};
    GXDrawSyncCallback drawSync = nullptr;
    GXDrawDoneCallback drawDone = nullptr;
    GXBreakPtCallback breakPt = nullptr;
    GxEventSink sink = nullptr;
    void* sinkContext = nullptr;
    GxEventSink device = nullptr;
    void* deviceContext = nullptr;
    GxVertexUseOf deviceVertices = nullptr;
    std::mutex waitLock;
    std::condition_variable progress;  // the GPU read something, or was un-stalled
};

Gpu& TheGpu() {
    static Gpu* gpu = new Gpu;  // never destroyed: callbacks may run during exit
    return *gpu;
}

// Interrupts disabled for the scope: the callbacks and the FIFO switch see one consistent GPU.
class InterruptsOff {
public:
    InterruptsOff() : mLevel(OSDisableInterrupts()) {}
    ~InterruptsOff() { OSRestoreInterrupts(mLevel); }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

private:
    BOOL mLevel;
};

// Replaces a callback the GPU may be about to call; returns the previous one.
template <typename T>
T Exchange(T& slot, T value) {
    InterruptsOff off;
    T old = slot;
    slot = value;
    return old;
}

struct RunContext {
    Gpu* gpu;
    GXFifoObj* fifo;
};

bool Visit(const Platform::GxEvent& event, void* context) {
    auto& run = *static_cast<RunContext*>(context);
    Gpu& gpu = *run.gpu;
    if (gpu.sink != nullptr) gpu.sink(event, gpu.sinkContext);
    if (gpu.device != nullptr) gpu.device(event, gpu.deviceContext);
    if (event.kind == GxEventKind::CallList) gpu.displayLists.fetch_add(1);
    if (event.kind == GxEventKind::Token) {
        const u16 token = static_cast<u16>(event.args[0]);
        gpu.lastToken.store(token);
        if (gpu.drawSync != nullptr) gpu.drawSync(token);
    } else if (event.kind == GxEventKind::DrawDone) {
        gpu.drawDones.fetch_add(1);
        if (gpu.drawDone != nullptr) gpu.drawDone();
    } else {
        return true;
    }
    // A callback that attached another FIFO switches the GPU over once it has returned.
    return gpu.gp == run.fifo && !gpu.stalled.load();
}

}  // namespace

GXFifoObj* gCpuFifo = &gNoFifo;

// Hands what the processor wrote to the FIFO over to the GPU (the write-gather pipe's flush). Only the
// thread that writes the FIFO calls it.
void Flush(GXFifoObj* fifo) { std::atomic_ref<u8*>(fifo->gpWritePtr).store(fifo->writePtr, std::memory_order_release); }

void RunGpu() {
    Gpu& gpu = TheGpu();
    InterruptsOff off;
    if (gpu.running) return;  // from inside a callback: the loop below picks the new FIFO up
    gpu.running = true;
    while (!gpu.stalled.load() && gpu.gp != nullptr) {
        GXFifoObj* fifo = gpu.gp;
        u8* const written = std::atomic_ref<u8*>(fifo->gpWritePtr).load(std::memory_order_acquire);
        u8* const read = fifo->readPtr;
        if (read == nullptr || read >= written) break;
        RunContext context{&gpu, fifo};
        // With nothing to look at vertices (no pictures, no test watching), they are only checked.
        gpu.decoder.wantsVertices = [](void* c, u8 primitive, u16 count) {
            const Gpu& g = *static_cast<RunContext*>(c)->gpu;
            if (g.sink != nullptr) return GxVertexUse::Values;
            if (g.device == nullptr) return GxVertexUse::Checked;
            return g.deviceVertices != nullptr ? g.deviceVertices(g.deviceContext, primitive, count) : GxVertexUse::Values;
        };
        const GxDecoder::Result result = gpu.decoder.Walk(read, static_cast<u32>(written - read), true, Visit, &context);
        // Bad data is skipped whole: the GPU goes on with whatever is written after it.
        fifo->readPtr = result.ok ? read + result.consumed : written;
        gpu.progress.notify_all();
        if (result.ok && !result.stopped) break;  // all read, or a command still being written
    }
    if (gpu.device != nullptr) DeviceIdle();
    gpu.running = false;
}

u8* ReserveSlow(u32 bytes) {
    static thread_local u8 discard[256];
    GXFifoObj* fifo = gCpuFifo;
    Gpu& gpu = TheGpu();
    if (fifo->overflowed == 0 && fifo->base != nullptr) {
        // The GPU reading this FIFO frees it once it has caught up.
        if (fifo == gpu.gp) {
            Flush(fifo);
            RunGpu();
            InterruptsOff off;
            if (fifo->readPtr == fifo->writePtr) {
                fifo->readPtr = fifo->writePtr = fifo->base;
                Flush(fifo);
            } else if (fifo->readPtr > fifo->base && fifo->readPtr < fifo->writePtr &&
                       static_cast<u32>(fifo->writePtr - fifo->readPtr) + bytes <= fifo->size) {
                // The GPU waits on a command still being written (a primitive's vertices): what is
                // written of it moves to the start, or the FIFO would never empty again.
                const size_t pending = static_cast<size_t>(fifo->writePtr - fifo->readPtr);
                std::memmove(fifo->base, fifo->readPtr, pending);
                fifo->readPtr = fifo->base;
                fifo->writePtr = fifo->base + pending;
                Flush(fifo);
            }
        }
        u8* const at = fifo->writePtr;
        if (static_cast<u32>(at - fifo->base) + bytes <= fifo->size) {
            fifo->writePtr = at + bytes;
            return at;
        }
        fifo->overflowed = 1;
        fifo->writeEnd = fifo->base;
        OSReport("GX: FIFO at 0x%08X is full (%u bytes): commands dropped until it is initialised again\n",
                 fifo->base != nullptr ? Platform::ToConsoleAddress(fifo->base) : 0u, fifo->size);
    }
    gpu.overflows.fetch_add(1);
    if (bytes > sizeof discard) OSPanic(__FILE__, __LINE__, "GX: a single write of %u bytes", bytes);
    return discard;
}

}  // namespace Platform::Gx

namespace Platform {

void GxSetEventSink(GxEventSink sink, void* context) {
    Gx::Gpu& gpu = Gx::TheGpu();
    Gx::InterruptsOff off;
    gpu.sink = sink;
    gpu.sinkContext = context;
}

void GxStall(bool stalled) {
    Gx::Gpu& gpu = Gx::TheGpu();
    gpu.stalled.store(stalled);
    if (!stalled) {
        Gx::RunGpu();
        gpu.progress.notify_all();
    }
}

void GxSetDevice(GxEventSink device, void* context, GxVertexUseOf vertexUse) {
    Gx::Gpu& gpu = Gx::TheGpu();
    Gx::InterruptsOff off;
    gpu.device = device;
    gpu.deviceContext = context;
    gpu.deviceVertices = vertexUse;
}

u32 GxDrawDoneCount() { return Gx::TheGpu().drawDones.load(); }
u32 GxDisplayListCount() { return Gx::TheGpu().displayLists.load(); }

void GxReset() {
    Gx::Gpu& gpu = Gx::TheGpu();
    Gx::InterruptsOff off;
    gpu.gp = nullptr;
    gpu.decoder.Reset();
    gpu.stalled.store(false);
    gpu.lastToken.store(0);
    gpu.drawDones.store(0);
    gpu.displayLists.store(0);
    gpu.overflows.store(0);
    gpu.drawSync = nullptr;
    gpu.drawDone = nullptr;
    gpu.breakPt = nullptr;
    gpu.sink = nullptr;
    gpu.sinkContext = nullptr;
    Gx::gCpuFifo = &Gx::gNoFifo;
}

const GxState& GxGpuState() { return Gx::TheGpu().decoder.state; }
GxStatePieces GxGpuStateTakeChanged() { return Gx::TheGpu().decoder.TakeChanged(); }

}  // namespace Platform

using Platform::Gx::TheGpu;

extern "C" {

GXFifoObj* GXInit(void* base, u32 size) {
    GXFifoObj* fifo = &Platform::Gx::gStartupFifo;
    GXInitFifoBase(fifo, base, size);
    GXSetCPUFifo(fifo);
    GXSetGPFifo(fifo);
    return fifo;
}

void GXInitFifoBase(GXFifoObj* fifo, void* base, u32 size) {
    auto* bytes = static_cast<u8*>(base);
    if (bytes == nullptr || !Platform::IsConsoleMemory(bytes, size)) {
        OSReport("GX: FIFO memory %p (%u bytes) refused: not console memory\n", base, size);
        bytes = nullptr;
        size = 0;
    }
    fifo->base = bytes;
    fifo->size = size;
    fifo->hiWatermark = size > 0x4000 ? size - 0x4000 : size;
    fifo->loWatermark = (size / 2) & ~31u;
    fifo->readPtr = fifo->writePtr = fifo->gpWritePtr = bytes;
    fifo->writeEnd = bytes + size;
    fifo->overflowed = 0;
}

void GXInitFifoPtrs(GXFifoObj* fifo, void* readPtr, void* writePtr) {
    auto* read = static_cast<u8*>(readPtr);
    auto* write = static_cast<u8*>(writePtr);
    const u8* end = fifo->base + fifo->size;
    if (read < fifo->base || read > end || write < fifo->base || write > end) {
        OSReport("GX: FIFO pointers outside the FIFO refused\n");
        return;
    }
    const BOOL level = OSDisableInterrupts();
    fifo->readPtr = read;
    fifo->writePtr = fifo->gpWritePtr = write;
    fifo->writeEnd = fifo->base + fifo->size;
    fifo->overflowed = 0;
    OSRestoreInterrupts(level);
}

void GXInitFifoLimits(GXFifoObj* fifo, u32 hiWatermark, u32 loWatermark) {
    fifo->hiWatermark = hiWatermark;
    fifo->loWatermark = loWatermark;
}

void GXSetCPUFifo(GXFifoObj* fifo) {
    Platform::Gx::Flush(Platform::Gx::gCpuFifo);
    Platform::Gx::gCpuFifo = fifo != nullptr ? fifo : &Platform::Gx::gNoFifo;
}

void GXSetGPFifo(GXFifoObj* fifo) {
    {
        const BOOL level = OSDisableInterrupts();
        TheGpu().gp = fifo;
        OSRestoreInterrupts(level);
    }
    Platform::Gx::RunGpu();
}

void GXGetCPUFifo(GXFifoObj* out) {
    if (out != Platform::Gx::gCpuFifo) *out = *Platform::Gx::gCpuFifo;
}

void GXGetGPFifo(GXFifoObj* out) {
    const BOOL level = OSDisableInterrupts();
    GXFifoObj* gp = TheGpu().gp;
    if (gp != nullptr && out != gp) *out = *gp;
    OSRestoreInterrupts(level);
}

void GXGetFifoPtrs(const GXFifoObj* fifo, void** readPtr, void** writePtr) {
    *readPtr = fifo->readPtr;
    *writePtr = fifo->writePtr;
}

void GXFlush() {
    Platform::Gx::Flush(Platform::Gx::gCpuFifo);
    Platform::Gx::RunGpu();
}

u32 GXGetOverflowCount() { return TheGpu().overflows.load(); }

u32 GXResetOverflowCount() { return TheGpu().overflows.exchange(0); }

u16 GXReadDrawSync() { return TheGpu().lastToken.load(); }

void GXDrawDone() {
    GXSetDrawDone();
    GXFifoObj* fifo = Platform::Gx::gCpuFifo;
    u8* const target = fifo->writePtr;
    GXFlush();
    Platform::Gx::Gpu& gpu = TheGpu();
    // Only a FIFO the GPU reads can finish; a stalled GPU is waited for until it is let go.
    for (;;) {
        const BOOL level = OSDisableInterrupts();
        const bool done = gpu.gp != fifo || fifo->readPtr >= target || fifo->writePtr < target;
        OSRestoreInterrupts(level);
        if (done) return;
        std::unique_lock guard(gpu.waitLock);
        gpu.progress.wait_for(guard, std::chrono::milliseconds(1));
    }
}

void GXAbortFrame() {
    Platform::Gx::Gpu& gpu = TheGpu();
    const BOOL level = OSDisableInterrupts();
    if (gpu.gp == Platform::Gx::gCpuFifo) Platform::Gx::Flush(gpu.gp);  // what the caller wrote goes too
    if (gpu.gp != nullptr) gpu.gp->readPtr = std::atomic_ref<u8*>(gpu.gp->gpWritePtr).load(std::memory_order_acquire);
    OSRestoreInterrupts(level);
}

GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback callback) { return Platform::Gx::Exchange(TheGpu().drawSync, callback); }

GXDrawDoneCallback GXSetDrawDoneCallback(GXDrawDoneCallback callback) { return Platform::Gx::Exchange(TheGpu().drawDone, callback); }

GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback callback) { return Platform::Gx::Exchange(TheGpu().breakPt, callback); }

}  // extern "C"
