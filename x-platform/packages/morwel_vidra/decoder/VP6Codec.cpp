/*
 * Decodes VP6 movie chunks and shows the result through one shared shape. The first GetFrame
 * consumes the head, builds the frame pool and starts the kit's decoder; later calls first settle
 * how far playback lags, then decode a picture. Frames are mere tokens that move from the free
 * list to the used list and come back through ReleaseFrame, so a caller that keeps them runs the
 * pool dry. The pixels stay in the kit's block, which is why the destructor detaches or destroys
 * the shape before stopping the decoder.
 */
#include "decoder/VP6Codec.h"

#include <algorithm>

#include "av/MyAllocator.h"
#include "av/VidraSystem.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "platform/console_memory.h"
#include "platform/vp6.h"
#include "shape/TarnShape.h"
#include "system/abort.h"

namespace Vidra {

namespace {

constexpr s32 kTexelYuv420 = 28;

u16 Le16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
u32 Le32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

bool IsKeyPicture(const CHUNK& chunk) { return ChunkIdOf(chunk.m_DataToDecode) == ChunkIdBE("MV0K"); }
bool IsPicture(const CHUNK& chunk) { return VP6_CODEC_is_chunk_for_codec(ChunkIdOf(chunk.m_DataToDecode)); }

}  // namespace

void VP6_FRAME_LIST::PushTail(VP6_FRAME* frame) {
    frame->m_Next = nullptr;
    frame->m_Prev = m_Tail;
    if (m_Tail != nullptr) {
        m_Tail->m_Next = frame;
    } else {
        m_Head = frame;
    }
    m_Tail = frame;
}

// The frame must be in this list: a null neighbour is taken to mean the list's own head or tail,
// so an unlinked frame would empty the list.
void VP6_FRAME_LIST::Remove(VP6_FRAME* frame) {
    (frame->m_Prev != nullptr ? frame->m_Prev->m_Next : m_Head) = frame->m_Next;
    (frame->m_Next != nullptr ? frame->m_Next->m_Prev : m_Tail) = frame->m_Prev;
    frame->m_Next = frame->m_Prev = nullptr;
}

bool VP6_FRAME_LIST::Contains(const VP6_FRAME* frame) const {
    for (const VP6_FRAME* f = m_Head; f != nullptr; f = f->m_Next) {
        if (f == frame) return true;
    }
    return false;
}

CODEC* VP6_CODEC_create() { return new ("Vidra::VP6_CODEC_create::VP6_CODEC_INTERNAL") VP6_CODEC_INTERNAL(); }

VP6_CODEC_INTERNAL::VP6_CODEC_INTERNAL() {
    // The hooks go in before the library starts, so that any block it takes from here on is freed
    // by the allocator that gave it.
    Vp6::SetAllocator(&myalloc);
    VP6_VPInitLibrary();
}

VP6_CODEC_INTERNAL::~VP6_CODEC_INTERNAL() {
    for (VP6_FRAME_LIST* list : {&m_UsedFrames, &m_FreeFrames}) {
        while (VP6_FRAME* frame = list->m_Head) {
            list->Remove(frame);
            delete frame;
        }
    }
    if (FRAME::m_Shp != nullptr) {
        if (vidra_sys.m_VideoMemoryLock) {
            // The shape outlives the playback, the kit's block does not: it must not point there.
            if (TarnShape::TextureElement* texture = FRAME::m_Shp->GetTexture()) texture->SetData(nullptr, 0);
        } else {
            TarnShape::ShapeElement::Destroy(FRAME::m_Shp);
        }
        FRAME::m_Shp = nullptr;
    }
    if (m_pPB_INST != nullptr) VP6_StopDecoder(&m_pPB_INST);
    VP6_VPDeInitLibrary();
}

// The chunk is not read here, because the decoder hands the same one out again during the first
// GetFrame.
DETECTED_USABILITY_ENUM VP6_CODEC_INTERNAL::Init(DECODER* decoder, CHUNK*) {
    m_CurrentFrameNumber = 0;
    m_Decoder = decoder;
    return USEABLE;
}

CHUNK* VP6_CODEC_INTERNAL::GetNextChunk() {
    // Counts even when the source has nothing left.
    ++m_CurrentFrameNumber;
    return m_Decoder->GetChunk();
}

bool VP6_CODEC_INTERNAL::ReadHead(const CHUNK& head) {
    // The last field read, the denominator, ends at byte 30; the offsets here include the 8-byte
    // chunk header.
    if (head.m_DataToDecode == nullptr || head.m_DataToDecodeSize < 30) return false;
    const u8* p = head.m_DataToDecode;
    const s32 width = Le16(p + 12);
    const s32 height = Le16(p + 14);
    // Even sides let each chroma plane be exactly a quarter of the luma: 32 by 16 gives 512 and
    // 128 bytes. Nothing is stored for a refused head, so the rate stays 0.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || width > kMaxSide || height > kMaxSide) return false;
    const u16 denominator = Le16(p + 28);
    m_Width = width;
    m_Height = height;
    m_YPlaneSize = static_cast<u32>(width * height);
    m_UVPlaneSize = m_YPlaneSize / 4;
    m_FrameRate = denominator != 0 ? static_cast<f32>(Le32(p + 24)) / static_cast<f32>(denominator) : 0.0f;
    return true;
}

FRAME* VP6_CODEC_INTERNAL::GetFrame(u32 frameNumber) {
    CHUNK* chunk = GetNextChunk();
    if (m_FirstTime != 0) {
        if (chunk == nullptr) return nullptr;
        // A head that gives no usable picture size ends the movie here rather than decoding garbage.
        const bool usable = ReadHead(*chunk);
        m_Decoder->ReleaseChunk(chunk);
        if (!usable) return nullptr;
        // Clamped before the 1 is added, so the sum cannot wrap: 2 gives 3 frames, 1000 gives 64.
        const u32 frames = std::min(m_Decoder->m_IData.m_MaxFramesOutstanding, kMaxFrames - 1) + 1;
        for (u32 i = 0; i < frames; ++i) CreateFrame(m_Width, m_Height);
        m_FirstTime = 0;
        if (VP6_StartDecoder(&m_pPB_INST, m_Width, m_Height) == 0) VP6_SetPbParam(m_pPB_INST, 0, 0);
        chunk = GetNextChunk();
    } else {
        // The fetch above has already raised the counter. The signed difference makes a request
        // below the counter negative rather than huge: with the counter now 4, request 20 is 16
        // behind, 21 is 17 and 2 is -2.
        const s32 behind = static_cast<s32>(frameNumber - m_CurrentFrameNumber);
        if (behind > 16) {
            do {
                if (chunk != nullptr && IsPicture(*chunk)) ++m_Decoder->m_SkippedPictures;
                m_Decoder->ReleaseChunk(chunk);
                chunk = GetNextChunk();
            } while (chunk != nullptr && !IsKeyPicture(*chunk));
        } else if (behind >= 1 && chunk != nullptr && IsPicture(*chunk)) {
            ++m_Decoder->m_ExtraDecodes;
            // Later pictures build on this one, so it is decoded and not dropped; no frame is
            // taken for it and the shape is left as it was.
            Decode(*chunk);
            m_Decoder->ReleaseChunk(chunk);
            chunk = GetNextChunk();
        }
    }
    if (chunk == nullptr) return nullptr;
    FRAME* frame = DecodeChunk(*chunk);
    m_Decoder->ReleaseChunk(chunk);
    return frame;
}

s32 VP6_CODEC_INTERNAL::Decode(const CHUNK& chunk) {
    if (m_pPB_INST == nullptr || chunk.m_DataToDecodeSize <= 8) return -1;
    return VP6_DecodeFrameToYUV(m_pPB_INST, chunk.m_DataToDecode + 8, chunk.m_DataToDecodeSize - 8, m_Width, m_Height);
}

FRAME* VP6_CODEC_INTERNAL::DecodeChunk(const CHUNK& chunk) {
    // Taken before decoding and returned even if decoding fails, in which case the shape keeps the
    // previous picture.
    VP6_FRAME* frame = GetFrameFromList();
    if (Decode(chunk) != 0) return frame;
    VP6_YUVConfig config{};
    VP6_GetYUVConfig(m_pPB_INST, &config);
    TarnShape::TextureElement* texture = FRAME::m_Shp != nullptr ? FRAME::m_Shp->GetTexture() : nullptr;
    if (texture == nullptr) return frame;
    // An address that is not a console one clears the texture instead of leaving the old block
    // attached.
    void* start = Platform::IsConsoleAddress(config.BufferAddress) ? Platform::FromConsoleAddress(config.BufferAddress) : nullptr;
    texture->SetData(start, start != nullptr ? Vp6Layout::BlockBytes(m_Width, m_Height) : 0);
    texture->SetSize(m_Width & 0xFFFF, m_Height & 0xFFFF);
    return frame;
}

VP6_FRAME* VP6_CODEC_INTERNAL::GetFrameFromList() {
    VP6_FRAME* frame = m_FreeFrames.m_Head;
    if (frame == nullptr) {
        TARN_abortmessage("VP6_CODEC_INTERNAL::GetFrameFromList() out of frames did you call CODEC::ReleaseFrame( FRAME *Frame )\n");
        return nullptr;
    }
    m_FreeFrames.Remove(frame);
    m_UsedFrames.PushTail(frame);
    frame->m_ReferenceCount = 1;
    return frame;
}

void VP6_CODEC_INTERNAL::ReleaseFrame(FRAME* base) {
    auto* frame = static_cast<VP6_FRAME*>(base);
    // Only a frame this codec handed out goes back; anything else is ignored.
    if (frame == nullptr || !m_UsedFrames.Contains(frame)) return;
    if (--frame->m_ReferenceCount <= 0) {
        m_UsedFrames.Remove(frame);
        m_FreeFrames.PushTail(frame);
    }
}

void VP6_CODEC_INTERNAL::CreateFrame(s32 width, s32 height) {
    auto* frame = new ("Vidra::VP6_CODEC_INTERNAL::VP6_FRAME") VP6_FRAME();
    frame->m_FrameType = FRAME_VP6;
    // The shape is made once and shared by the whole pool; its texture is external, and
    // DecodeChunk attaches the pixels.
    if (FRAME::m_Shp == nullptr) {
        TarnShape::CreateStruct create;
        create.mElementMask = TarnShape::kElementTexture;
        create.mTexelType = kTexelYuv420;
        create.mWidth = width;
        create.mHeight = height;
        create.mExternalTexture = 1;
        FRAME::m_Shp = TarnShape::Shape::Create(create, vidra_sys.m_DefaultMemDir);
    }
    m_FreeFrames.PushTail(frame);
}

}  // namespace Vidra
