#pragma once
// The movie decoder: takes picture chunks from a data source given as callbacks, lets the source
// choose the codec when the movie's head chunk arrives, and forwards picture requests to that codec.
// Picture chunks are a 4-byte identifier ("MVhd" head, "MV0K" key picture, "MV0F" picture) compared
// as a big-endian number, a little-endian size counting the 8-byte header, and the payload.
// Main thread only.
#include "platform/types.h"

namespace TarnShape {
class Shape;
}

namespace Vidra {

enum CODEC_TYPE : s32 { NONE_CODEC = 0, MPC_CODEC = 1, MAD_CODEC = 2, PS2_SONY_CODEC = 3, VP6_HEAD_CODEC = 4, VP6_CODEC = 5 };
enum FRAME_TYPE_ENUM : s32 { FRAME_MPC = 0, FRAME_MAD = 1, FRAME_PS2_SONY = 2, FRAME_VP6 = 3, FRAME_PSP_SONY = 4 };
enum DETECTED_USABILITY_ENUM : s32 { NOT_USEABLE = 0, USABILITY_UNSURE = 1, USEABLE = 2 };

// A decoded picture. Pictures carry no pixels of their own: the one shared video shape shows the
// latest decoded picture.
struct FRAME {
    FRAME_TYPE_ENUM m_FrameType = FRAME_VP6;
    static TarnShape::Shape* m_Shp;
};

struct CHUNK {
    void* m_UserChunkData = nullptr;      // the source's own handle of the chunk
    const u8* m_DataToDecode = nullptr;   // the chunk's start, header included
    u32 m_DataToDecodeSize = 0;           // the chunk size from its header
};

struct STREAMER;
class DECODER;

struct CODEC_IDATA {
    STREAMER* m_Streamer = nullptr;
    void (*m_GetDataFunc)(DECODER* decoder, STREAMER* streamer, CHUNK** out) = nullptr;
    void (*m_ReleaseDataFunc)(DECODER* decoder, STREAMER* streamer, CHUNK* chunk) = nullptr;
    u32 m_MaxFramesOutstanding = 2;
};

class CODEC {
public:
    virtual ~CODEC() = default;
    virtual DETECTED_USABILITY_ENUM Init(DECODER* decoder, CHUNK* firstChunk) = 0;
    virtual FRAME* GetFrame(u32 frameNumber) = 0;
    virtual u32 GetCurrentFrameNumber() = 0;
    virtual f32 GetFrameRate() = 0;
    virtual void ReleaseFrame(FRAME* frame) = 0;
};

class DECODER {
public:
    explicit DECODER(const CODEC_IDATA* data);
    virtual ~DECODER();
    DECODER(const DECODER&) = delete;
    DECODER& operator=(const DECODER&) = delete;

    DETECTED_USABILITY_ENUM ChooseCodec(CODEC* codec, CHUNK* firstChunk);
    void FreeChosenCodec();
    FRAME* GetFrame(u32 frameNumber);
    // The chunk that chose the codec once, then the source's next chunk (null when it has none).
    CHUNK* GetChunk();
    void ReleaseChunk(CHUNK* chunk);
    u32 GetCurrentFrameNumber();
    f32 GetFrameRate();

    CHUNK* m_FirstChunk = nullptr;
    CODEC_IDATA m_IData;
    CODEC* m_codec = nullptr;
    // Kept by the codec for the run report: picture chunks dropped by a skip to the next key picture,
    // and the one extra decode of a picture that is a little behind.
    u32 m_SkippedPictures = 0;
    u32 m_ExtraDecodes = 0;
};

// A big-endian four-character code, as picture chunk identifiers are compared.
constexpr u32 ChunkIdBE(const char (&id)[5]) {
    return static_cast<u32>(static_cast<u8>(id[0])) << 24 | static_cast<u32>(static_cast<u8>(id[1])) << 16 |
           static_cast<u32>(static_cast<u8>(id[2])) << 8 | static_cast<u8>(id[3]);
}
// The identifier of the chunk at `chunk` (its first 4 bytes) as a big-endian number.
u32 ChunkIdOf(const u8* chunk);

CODEC* VP6_CODEC_create();
bool VP6_CODEC_is_head_chunk_for_codec(u32 identifier);
bool VP6_CODEC_is_chunk_for_codec(u32 identifier);

}  // namespace Vidra
