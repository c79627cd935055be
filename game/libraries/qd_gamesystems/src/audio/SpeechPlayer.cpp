#include "audio/SpeechPlayer.h"

#include "Common/PlatformTrace.h"
#include "audio/AudioManager.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/lip_sync/PluginLipSync.h"

namespace {

s32 NowMs() {
    return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1].mTicks / cTime::kTicksPerMillisecond;
}

u32 ReadBE32(const u8* at) {
    return (static_cast<u32>(at[0]) << 24) | (static_cast<u32>(at[1]) << 16) | (static_cast<u32>(at[2]) << 8) | at[3];
}

constexpr u32 Tag(const char (&text)[5]) {
    return (static_cast<u32>(static_cast<u8>(text[0])) << 24) | (static_cast<u32>(static_cast<u8>(text[1])) << 16) |
           (static_cast<u32>(static_cast<u8>(text[2])) << 8) | static_cast<u8>(text[3]);
}

}  // namespace

bool SpeechEmitter::PlayInternal(u32 eventId, Hybrid* speaker, Hybrid* listener) {
    if (speaker == nullptr) {
        return false;
    }
    m_Speaker.Register(speaker);
    if (listener != nullptr) {
        m_Listener.Register(listener);
    } else {
        m_Listener.UnRegister();
    }
    m_EventId = eventId;
    m_PlayTime = NowMs();
    m_Playing = true;
    return true;
}

void SpeechEmitter::Stop(s32) {
    m_Playing = false;
    m_Speaker.UnRegister();
    m_Listener.UnRegister();
}

s32 SpeechEmitter::GetStreamCurrentTime() const { return m_Playing ? NowMs() - m_PlayTime : -1; }

void SpeechUserDataHandler::UserDataNotify(const void* data, s32 size) {
    const auto* block = static_cast<const u8*>(data);
    if (block == nullptr || size < static_cast<s32>(kHeadBytes) || ReadBE32(block) != Tag("ADAT") ||
        ReadBE32(block + 4) != kVersion) {
        return;
    }
    // The length and count come with the stream: every entry must lie inside the block as handed over.
    const u32 total = ReadBE32(block + 8);
    if (total < kHeadBytes - 12u || total > static_cast<u32>(size) - 12u) {
        PlatformTrace("SpeechUserDataHandler::UserDataNotify - WARNING a block of %u bytes claims %u\n",
                      static_cast<u32>(size), total + 12u);
        return;
    }
    const u32 end = total + 12u;
    const u32 count = ReadBE32(block + 12);
    // Every entry is checked before any is used, so a damaged block starts nothing.
    u32 at = kHeadBytes;
    for (u32 n = 0; n < count; ++n) {
        if (end - at < kEntryHeadBytes || ReadBE32(block + at + 4) > end - at - kEntryHeadBytes) {
            PlatformTrace("SpeechUserDataHandler::UserDataNotify - WARNING entry %u of %u runs past the block\n", n, count);
            return;
        }
        at += kEntryHeadBytes + ReadBE32(block + at + 4);
    }
    at = kHeadBytes;
    for (u32 n = 0; n < count; ++n) {
        const u32 kind = ReadBE32(block + at);
        const u32 length = ReadBE32(block + at + 4);
        const u8* bytes = block + at + kEntryHeadBytes;
        at += kEntryHeadBytes + length;
        if (kind != Tag("LIP1")) {
            continue;
        }
        Hybrid* speaker = gAudioManager.mSpeechPlayer.m_MainEmitter.m_Speaker.GetpHybrid();
        if (auto* lip = speaker != nullptr ? static_cast<PluginLipSync*>(gHybridManager.GetpPlugin(speaker, ePLUGIN_LIP_SYNC))
                                           : nullptr) {
            const LipSyncBuffer buffer{bytes, length};
            lip->StartLipSync(&buffer, false);
        }
    }
}

SpeechEmitter* SpeechPlayer::PlaySpeechLine(Babble2Element*, const Babble2VorskPatch*, const char*, s32) { return nullptr; }

SpeechEmitter* SpeechPlayer::PlayEmote(u32, u32, CharacterId::ECharacterId) { return nullptr; }
