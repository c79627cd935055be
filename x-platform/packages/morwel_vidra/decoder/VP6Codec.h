#pragma once
// The VP6 codec adapter over the platform's VP6 kit. It reads the picture size and frame rate from
// the head chunk, keeps a pool of frames (the decoder's frames outstanding + 1), decodes one extra
// picture per fetch while playback is 1 to 16 frames behind and skips to the next key picture beyond
// that, and points the shared video shape at the kit's bordered YUV block after every decoded picture.
// Its frame counter counts every chunk taken, the head included. Main thread only.
#include "decoder/Decoder.h"

struct VP6_INSTANCE;

namespace Vidra {

struct VP6_FRAME : FRAME {
    VP6_FRAME* m_Next = nullptr;
    VP6_FRAME* m_Prev = nullptr;
    s32 m_ReferenceCount = 0;
};

// A doubly linked list of frames, appended at the tail.
struct VP6_FRAME_LIST {
    VP6_FRAME* m_Head = nullptr;
    VP6_FRAME* m_Tail = nullptr;
    void PushTail(VP6_FRAME* frame);
    void Remove(VP6_FRAME* frame);
    bool Contains(const VP6_FRAME* frame) const;
};

class VP6_CODEC_INTERNAL final : public CODEC {
public:
    // The head's size fields beyond which a picture is refused (the bordered block stays modest).
    static constexpr s32 kMaxSide = 4096;
    // Frames beyond which the pool is not grown, whatever the caller asks.
    static constexpr u32 kMaxFrames = 64;

    VP6_CODEC_INTERNAL();
    ~VP6_CODEC_INTERNAL() override;

    DETECTED_USABILITY_ENUM Init(DECODER* decoder, CHUNK* firstChunk) override;
    FRAME* GetFrame(u32 frameNumber) override;
    u32 GetCurrentFrameNumber() override { return m_CurrentFrameNumber; }
    f32 GetFrameRate() override { return m_FrameRate; }
    void ReleaseFrame(FRAME* frame) override;

    VP6_INSTANCE* m_pPB_INST = nullptr;
    s32 m_Width = 0;
    s32 m_Height = 0;
    u32 m_YPlaneSize = 0;
    u32 m_UVPlaneSize = 0;
    f32 m_FrameRate = 0.0f;
    s32 m_FirstTime = 1;
    u32 m_CurrentFrameNumber = 0;
    VP6_FRAME_LIST m_UsedFrames;
    VP6_FRAME_LIST m_FreeFrames;
    DECODER* m_Decoder = nullptr;

private:
    CHUNK* GetNextChunk();
    bool ReadHead(const CHUNK& head);
    void CreateFrame(s32 width, s32 height);
    VP6_FRAME* GetFrameFromList();
    s32 Decode(const CHUNK& chunk);
    FRAME* DecodeChunk(const CHUNK& chunk);
};

}  // namespace Vidra
