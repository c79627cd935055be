/*
 * Connects a chunk source to the codec that source picks. The first GetFrame pulls a chunk so that
 * the source can call ChooseCodec from inside its callback. That chunk waits in m_FirstChunk until
 * GetChunk hands it to the codec, so the head is not lost. Without a codec, the queries answer
 * null or 0.
 */
#include "decoder/Decoder.h"

namespace Vidra {

TarnShape::Shape* FRAME::m_Shp = nullptr;

DECODER::DECODER(const CODEC_IDATA* data) : m_IData(*data) {}

DECODER::~DECODER() { FreeChosenCodec(); }

DETECTED_USABILITY_ENUM DECODER::ChooseCodec(CODEC* codec, CHUNK* firstChunk) {
    m_codec = codec;
    m_FirstChunk = firstChunk;
    return codec->Init(this, firstChunk);
}

// The decoder owns the codec it was given; clearing the pointer makes a second call, such as the
// destructor's, harmless.
void DECODER::FreeChosenCodec() {
    delete m_codec;
    m_codec = nullptr;
}

FRAME* DECODER::GetFrame(u32 frameNumber) {
    if (m_codec == nullptr && m_FirstChunk == nullptr && m_IData.m_GetDataFunc != nullptr) {
        m_IData.m_GetDataFunc(this, m_IData.m_Streamer, &m_FirstChunk);
    }
    return m_codec != nullptr ? m_codec->GetFrame(frameNumber) : nullptr;
}

CHUNK* DECODER::GetChunk() {
    if (m_FirstChunk != nullptr) {
        CHUNK* first = m_FirstChunk;
        m_FirstChunk = nullptr;
        return first;
    }
    // Stays null if the callback writes nothing, which the codec reads as the end of the source.
    CHUNK* chunk = nullptr;
    if (m_IData.m_GetDataFunc != nullptr) m_IData.m_GetDataFunc(this, m_IData.m_Streamer, &chunk);
    return chunk;
}

void DECODER::ReleaseChunk(CHUNK* chunk) {
    if (chunk != nullptr && m_IData.m_ReleaseDataFunc != nullptr) m_IData.m_ReleaseDataFunc(this, m_IData.m_Streamer, chunk);
}

u32 DECODER::GetCurrentFrameNumber() { return m_codec != nullptr ? m_codec->GetCurrentFrameNumber() : 0; }

f32 DECODER::GetFrameRate() { return m_codec != nullptr ? m_codec->GetFrameRate() : 0.0f; }

u32 ChunkIdOf(const u8* chunk) {
    return static_cast<u32>(chunk[0]) << 24 | static_cast<u32>(chunk[1]) << 16 | static_cast<u32>(chunk[2]) << 8 | chunk[3];
}

bool VP6_CODEC_is_head_chunk_for_codec(u32 identifier) { return identifier == ChunkIdBE("MVhd"); }

bool VP6_CODEC_is_chunk_for_codec(u32 identifier) {
    return identifier == ChunkIdBE("MV0K") || identifier == ChunkIdBE("MV0F");
}

}  // namespace Vidra
