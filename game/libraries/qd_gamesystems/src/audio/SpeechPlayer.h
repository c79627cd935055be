#pragma once
// Speech playback as far as lip sync needs it, until the sound runtime streams speech lines:
//  - the main emitter plays a line for its speaker without sound; its stream time is the milliseconds of
//    the active timeline's game clock since the line started, -1 while no line plays;
//  - the user data a speech stream carries ("ADAT" blocks) starts the speaker's lip sync with each
//    "LIP1" entry, the entry's length handed over with its bytes, so a count past the entry is refused.
// A block is big-endian: "ADAT", version 2, length L (the block is L + 12 bytes), entry count; then
// the entries, each a 4-byte kind, a length and that many bytes. Main thread only.
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class Hybrid;
class Babble2Element;
struct Babble2VorskPatch;
namespace CharacterId {
enum ECharacterId : s32;
}

class SpeechEmitter {
public:
    virtual ~SpeechEmitter() = default;
    // Starts line `eventId` for the speaker (null: no line) and the listener (may be null).
    bool PlayInternal(u32 eventId, Hybrid* speaker, Hybrid* listener);
    // Ends the line; with no mixer to fade, at once whatever the fade. Both references are released.
    virtual void Stop(s32 fadeMs);
    bool IsPlaying() const { return m_Playing; }
    // Milliseconds the line has played, -1 with no line.
    s32 GetStreamCurrentTime() const;

    HybridRef m_Speaker;
    HybridRef m_Listener;
    s32 m_PlayTime = 0;  // game-clock milliseconds when the line started
    u32 m_EventId = 0;   // the line playing
    bool m_Playing = false;
};

class SpeechUserDataHandler {
public:
    static constexpr u32 kHeadBytes = 16;
    static constexpr u32 kVersion = 2;
    static constexpr u32 kEntryHeadBytes = 8;

    // Ignores a block whose head is not "ADAT" version 2; a block or an entry that claims more bytes
    // than it has gives one diagnostic line and none of the block is used. Each "LIP1" entry starts lip
    // sync on the main emitter's speaker when it has a lip-sync plugin; other kinds are skipped.
    void UserDataNotify(const void* data, s32 size);
};

class SpeechPlayer {
public:
    // Stops the line at once.
    void Init() { m_MainEmitter.Stop(0); }
    // A chapter change silences the line at once.
    void EmergencyStop() { m_MainEmitter.Stop(0); }
    // The dialogue runtime's lines and emotes; null when nothing plays.
    SpeechEmitter* PlaySpeechLine(Babble2Element* e, const Babble2VorskPatch* table, const char* bankName, s32 bankId);
    SpeechEmitter* PlayEmote(u32 categoryHash, u32 id, CharacterId::ECharacterId speaker);
    void Deinit() { m_MainEmitter.Stop(0); }
    // The game's pause holds speech; the line's clock is not held yet.
    void PauseSpeech(bool pause) { m_bPaused = pause; }
    bool IsSpeechPaused() const { return m_bPaused; }

    bool m_bPaused = false;

    SpeechEmitter m_MainEmitter;
    SpeechUserDataHandler m_SpeechUserDataHandler;
};
