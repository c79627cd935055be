#include "platform/gx_device.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "gx_internal.h"
#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_raster.h"
#include "platform/host_memory.h"
#include "platform/os.h"
#include "platform/vi.h"

namespace Platform {

namespace {

// Everything the device holds lives in host memory: the program's operator new serves the console's
// heaps, which pictures must not take from.
template <typename T>
struct HostDelete {
    void operator()(T* object) const {
        object->~T();
        HostMemory<T>().deallocate(object, 1);
    }
};
template <typename T>
using HostPtr = std::unique_ptr<T, HostDelete<T>>;
template <typename T>
HostPtr<T> MakeHost() {
    return HostPtr<T>(new (HostMemory<T>().allocate(1)) T);
}

struct Device {
    HostPtr<GxEfb> efb;
    HostPtr<GxRasterizer> raster;
    std::atomic<u32> copies{0};  // read by other threads than the GPU's
    std::atomic<u32> dropped{0};
    bool enabled = false;
};

Device& TheDevice() {
    static Device* device = MakeHost<Device>().release();  // never destroyed: the GPU may run during exit
    return *device;
}

void OnEvent(const GxEvent& event, void* context) {
    Device& device = *static_cast<Device*>(context);
    GxEfb& efb = *device.efb;
    switch (event.kind) {
        case GxEventKind::CopyTex:
        case GxEventKind::CopyDisp: {
            const GxState& state = GxGpuState();
            const bool clear = event.args[1] != 0;
            const GxCopyResult result = event.kind == GxEventKind::CopyTex ? GxCopyTex(efb, state, event.args[0], clear)
                                                                           : GxCopyDisp(efb, state, event.args[0], clear);
            ++(result == GxCopyResult::Done ? device.copies : device.dropped);
            // A copy may have written a texture's image; display copies end frames, after which the
            // processor may have rewritten images without saying so.
            device.raster->InvalidateTextures();
            break;
        }
        case GxEventKind::Primitive:
            // The vertices live only for this event, so the primitive is drawn now.
            device.raster->Draw(efb, GxGpuState(), event.primitive, event.vertices, event.vertexCount);
            break;
        case GxEventKind::State:
            if (event.call == GxCall::SetPixelFmt) efb.SetPixelFormat(event.args[0]);
            if (event.call == GxCall::InvalidateTexAll || event.call == GxCall::LoadTlut) device.raster->InvalidateTextures();
            break;
        default: break;
    }
}

}  // namespace

void GxDeviceEnable(bool enabled) {
    Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    if (enabled && !device.efb) device.efb = MakeHost<GxEfb>();
    if (enabled && !device.raster) device.raster = MakeHost<GxRasterizer>();
    if (enabled && !device.enabled) device.raster->InvalidateTextures();
    if (enabled && !device.enabled) {
        device.copies.store(0);
        device.dropped.store(0);
    }
    device.enabled = enabled;
    GxSetDevice(enabled ? &OnEvent : nullptr, enabled ? &device : nullptr);
    OSRestoreInterrupts(level);
}

bool GxDeviceEnabled() { return TheDevice().enabled; }

GxEfb& GxDeviceEfb() {
    Device& device = TheDevice();
    if (!device.efb) device.efb = MakeHost<GxEfb>();
    return *device.efb;
}

u32 GxDeviceCopies() { return TheDevice().copies.load(); }
u32 GxDeviceDroppedCopies() { return TheDevice().dropped.load(); }
u64 GxDeviceTrianglesDrawn() {
    const Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    const u64 triangles = device.raster ? device.raster->TrianglesDrawn() : 0;
    OSRestoreInterrupts(level);
    return triangles;
}

u64 GxDevicePixelsDrawn() {
    const Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();  // the GPU's thread counts them
    const u64 pixels = device.raster ? device.raster->PixelsWritten() : 0;
    OSRestoreInterrupts(level);
    return pixels;
}

bool GxShownPicture(u32& width, u32& height, GxPicture& rgb) {
    const VideoOutput shown = ViShown();
    width = shown.fbWidth != 0 ? shown.fbWidth : 640;
    height = shown.xfbHeight != 0 ? shown.xfbHeight : 448;
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    if (shown.black || shown.frameBuffer == nullptr) return true;
    // The frame buffer's rows are its width rounded up to 16 pixels apart.
    const u32 stride = (width + 15u) & ~15u;
    const size_t bytes = static_cast<size_t>(stride) * height * 2;
    if (!IsConsoleMemory(shown.frameBuffer, bytes)) return false;
    const auto* xfb = static_cast<const u8*>(shown.frameBuffer);
    const BOOL level = OSDisableInterrupts();
    std::vector<u8, HostMemory<u8>> rows(static_cast<size_t>(width) * height * 2);
    for (u32 y = 0; y < height; ++y) std::copy_n(xfb + size_t{y} * stride * 2, width * 2, rows.data() + size_t{y} * width * 2);
    OSRestoreInterrupts(level);
    GxXfbToRgb(rows.data(), width, height, rgb.data());
    return true;
}

}  // namespace Platform
