// The VP6 kit over libavcodec's VP6 decoder. The codec writes its own frames; each decoded picture is
// copied into the kit's one bordered block, which is what the movie library addresses with fixed strides.
#include "platform/vp6.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "platform/console_memory.h"

struct VP6_INSTANCE {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    u8* block = nullptr;
    s32 width = 0;
    s32 height = 0;
    std::vector<u8> payload;  // the compressed picture with the decoder's zeroed read-ahead room
    bool lastFailed = false;
};

namespace {

std::mutex gLibraryLock;
s32 gLibraryUsers = 0;
VP6_AllocHook gAlloc = nullptr;
VP6_FreeHook gFree = nullptr;

void* TakeBlock(u32 size) { return gAlloc != nullptr ? gAlloc(size) : std::malloc(size); }

void GiveBlock(void* block) {
    if (gFree != nullptr) {
        gFree(block);
    } else {
        std::free(block);
    }
}

void Release(VP6_INSTANCE* instance) {
    avcodec_free_context(&instance->context);
    av_packet_free(&instance->packet);
    av_frame_free(&instance->frame);
    if (instance->block != nullptr) GiveBlock(instance->block);
    delete instance;
}

// VP6 pictures are coded bottom row first, and the block keeps them so, as the console's decoder left
// them (the movie's video driver draws VP6 pictures without the flip it gives other codecs' pictures);
// libavcodec turns them the right way up, so its rows go into the block in reverse.
void CopyPlane(const u8* source, int sourceStride, u8* target, u32 targetStride, s32 width, s32 height) {
    for (s32 row = 0; row < height; ++row) {
        std::memcpy(target + static_cast<std::size_t>(height - 1 - row) * targetStride,
                    source + static_cast<std::ptrdiff_t>(row) * sourceStride, static_cast<std::size_t>(width));
    }
}

// The decoded picture into the block; false when the codec's picture is smaller than the decoder's.
bool CopyPicture(VP6_INSTANCE& in) {
    const AVFrame& f = *in.frame;
    if (f.format != AV_PIX_FMT_YUV420P || f.width < in.width || f.height < in.height) return false;
    const u32 yStride = Vp6Layout::YStride(in.width);
    const u32 uvStride = Vp6Layout::UVStride(in.width);
    u8* y = in.block + Vp6Layout::kBorder * yStride + Vp6Layout::kBorder;
    u8* u = in.block + Vp6Layout::YPlaneBytes(in.width, in.height) + Vp6Layout::kChromaBorder * uvStride +
            Vp6Layout::kChromaBorder;
    u8* v = u + Vp6Layout::UVPlaneBytes(in.width, in.height);
    CopyPlane(f.data[0], f.linesize[0], y, yStride, in.width, in.height);
    CopyPlane(f.data[1], f.linesize[1], u, uvStride, in.width / 2, in.height / 2);
    CopyPlane(f.data[2], f.linesize[2], v, uvStride, in.width / 2, in.height / 2);
    return true;
}

// One packet through the codec. Everything it gives is drained, errors included, so that no failure is
// left to spoil the next packet.
bool SendAndReceive(VP6_INSTANCE& in, u32 size) {
    in.packet->data = in.payload.data();
    in.packet->size = static_cast<int>(size);
    const int sent = avcodec_send_packet(in.context, in.packet);
    av_packet_unref(in.packet);
    if (sent < 0) return false;
    bool decoded = false;
    for (int tries = 0; tries < 8; ++tries) {
        const int received = avcodec_receive_frame(in.context, in.frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
        if (received == 0) {
            decoded = CopyPicture(in) || decoded;
            av_frame_unref(in.frame);
        }
    }
    return decoded;
}

}  // namespace

extern "C" {

s32 VP6_VPInitLibrary() {
    std::lock_guard lock(gLibraryLock);
    if (gLibraryUsers++ == 0) av_log_set_level(AV_LOG_QUIET);  // a damaged picture answers non-zero instead
    return avcodec_find_decoder(AV_CODEC_ID_VP6) != nullptr ? 0 : -1;
}

s32 VP6_VPDeInitLibrary() {
    std::lock_guard lock(gLibraryLock);
    if (gLibraryUsers > 0) --gLibraryUsers;
    return 0;
}

void VP6_SetMemoryHooks(VP6_AllocHook alloc, VP6_FreeHook free) {
    std::lock_guard lock(gLibraryLock);
    gAlloc = alloc;
    gFree = free;
}

s32 VP6_StartDecoder(VP6_INSTANCE** instance, s32 width, s32 height) {
    if (instance == nullptr) return -1;
    *instance = nullptr;
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || width > 4096 || height > 4096) return -1;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_VP6);
    if (codec == nullptr) return -1;
    auto* in = new VP6_INSTANCE;
    in->width = width;
    in->height = height;
    in->context = avcodec_alloc_context3(codec);
    in->packet = av_packet_alloc();
    in->frame = av_frame_alloc();
    if (in->context != nullptr) {
        in->context->width = width;
        in->context->height = height;
        in->context->thread_count = 1;  // one picture in, the same picture out: no frame-thread delay
        in->context->error_concealment = 0;  // a damaged picture fails rather than showing patched blocks
    }
    const u32 bytes = Vp6Layout::BlockBytes(width, height);
    in->block = static_cast<u8*>(TakeBlock(bytes));
    if (in->context == nullptr || in->packet == nullptr || in->frame == nullptr || in->block == nullptr ||
        avcodec_open2(in->context, codec, nullptr) < 0) {
        Release(in);
        return -1;
    }
    std::memset(in->block, 0, bytes);
    *instance = in;
    return 0;
}

s32 VP6_SetPbParam(VP6_INSTANCE*, s32, s32) { return 0; }

s32 VP6_DecodeFrameToYUV(VP6_INSTANCE* in, const void* payload, u32 size, s32 width, s32 height) {
    if (in == nullptr || payload == nullptr || size == 0 || size > 0x1000000u || width != in->width ||
        height != in->height) {
        return -1;
    }
    in->payload.assign(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(in->payload.data(), payload, size);
    // After a damaged picture the codec refuses the next one while it lets go of the damaged picture's
    // frame; that one is offered again.
    bool decoded = SendAndReceive(*in, size);
    if (!decoded && in->lastFailed) decoded = SendAndReceive(*in, size);
    in->lastFailed = !decoded;
    return decoded ? 0 : -1;
}

s32 VP6_GetYUVConfig(VP6_INSTANCE* in, VP6_YUVConfig* config) {
    if (in == nullptr || config == nullptr) return -1;
    const u32 yStride = Vp6Layout::YStride(in->width);
    const u32 uvStride = Vp6Layout::UVStride(in->width);
    const u32 uStart = Vp6Layout::YPlaneBytes(in->width, in->height);
    config->YWidth = in->width;
    config->YHeight = in->height;
    config->YStride = static_cast<s32>(yStride);
    config->UVWidth = in->width / 2;
    config->UVHeight = in->height / 2;
    config->UVStride = static_cast<s32>(uvStride);
    config->YOffset = Vp6Layout::kBorder * yStride + Vp6Layout::kBorder;
    config->UOffset = uStart + Vp6Layout::kChromaBorder * uvStride + Vp6Layout::kChromaBorder;
    config->VOffset = config->UOffset + Vp6Layout::UVPlaneBytes(in->width, in->height);
    const u32 bytes = Vp6Layout::BlockBytes(in->width, in->height);
    config->BufferAddress = Platform::IsConsoleMemory(in->block, bytes) ? Platform::ToConsoleAddress(in->block) : 0;
    config->Buffer = in->block;
    return 0;
}

s32 VP6_StopDecoder(VP6_INSTANCE** instance) {
    if (instance == nullptr || *instance == nullptr) return -1;
    Release(*instance);
    *instance = nullptr;
    return 0;
}

}  // extern "C"
