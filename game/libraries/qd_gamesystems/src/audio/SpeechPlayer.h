#pragma once
// Speech playback: one main emitter for dialogue lines, streamed from the language's speech bank through a
// one-event category built in code (DummyVORSKData), and four emitters for emotes, which are ordinary
// category events. Emitters fade by volume (0-100, milliseconds of the active timeline), follow their
// speaker while they play, and a line whose stream reports no time within 5,000 ms is stopped; a stream
// that ends before it started is played again, at most five times more. The user data a speech stream
// carries ("ADAT" blocks, big-endian: "ADAT", version 2, length L (the block is L + 12 bytes), entry count;
// then entries of a 4-byte kind, a length and that many bytes) starts the speaker's lip sync with each
// "LIP1" entry. Main thread only.
#include "Maths/cTime.h"
#include "Engine/Info/CategoryData.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class Hybrid;
class Babble2Element;
class SpeechPlayer;
struct Babble2VorskPatch;
namespace CharacterId {
enum ECharacterId : s32;
}
namespace audio {
class IEmitter;
}

class SpeechEmitter {
public:
    SpeechEmitter() = default;
    SpeechEmitter(const SpeechEmitter&) = default;
    SpeechEmitter& operator=(const SpeechEmitter&) = default;

    // fadeMs < 1 stops at once; otherwise the volume falls to 0 over fadeMs from the next Update. Either
    // way the speaker is let go.
    virtual void Stop(s32 fadeMs);
    virtual ~SpeechEmitter() = default;
    virtual void Init(SpeechPlayer* player) { m_pSpeechPlayer = player; }
    virtual void Deinit() {}
    // Fades, and follows the speaker while the line plays.
    virtual void Update(const cTime& time);

    // The speaker and listener are the current conversation's participants of those ids. False when
    // disabled, without an emitter, or when the event does not start.
    bool PlayInternal(u32 eventId, CharacterId::ECharacterId speaker, CharacterId::ECharacterId listener);
    void UpdateSpeakerPosition();
    void Pause();
    void UnPause();
    bool IsPlaying() const;
    // Milliseconds the sound runtime's stream has played, -1 while it reports none; a line the runtime
    // did not take counts the game clock since it started.
    s32 GetStreamCurrentTime() const;
    void Disable();
    void Enable() { m_Disabled = false; }

    // Tests: the stream time an emitter reports (null: the time since the line started, while it plays).
    static inline s32 (*ms_StreamTime)(const SpeechEmitter& emitter) = nullptr;

    SpeechPlayer* m_pSpeechPlayer = nullptr;
    audio::IEmitter* m_pEmitter = nullptr;
    HybridRef m_Speaker;
    HybridRef m_Listener;
    s32 m_PlayTime = 0;
    bool m_Disabled = false;
    s32 m_FadeStartTime = 0;  // 0 no fade, -1 requested and not started
    s32 m_FadeEndTime = 0;    // the fade's length until it starts, then its end
    s32 m_CurrentVolume = 100;
};

// The line's one-event category, in console memory (the sound runtime reads it there): 116 bytes of
// records linked by console addresses.
struct DummyVORSKRecords {
    audio::VorskRT::CBankData mBank;
    audio::VorskRT::CCategoryData mCategory;
    audio::VorskRT::CEventData mEvent;
    audio::VorskRT::CSoundData mSound;
    audio::VorskRT::CSoundDataData mSoundData;
    audio::VorskRT::CSampleData mSample;
};
static_assert(sizeof(DummyVORSKRecords) == 116);

class SNDSpeechEmitter final : public SpeechEmitter {
public:
    enum StartState : s32 { NONE = 0, STARTING = 1, STARTED = 2 };
    static constexpr s32 kStartTimeoutMs = 5000;
    static constexpr s32 kMaxRetries = 5;
    static constexpr u32 kBankNameSize = 256;

    class DummyVORSKData {
    public:
        // Builds the records in console memory (once until Free) with the bank "##BankNotLoaded##".
        bool Build();
        void Free();
        void PrepareForPlaying(u32 id);
        void PrepareForPlaying(u32 id, const Babble2Element* e, const Babble2VorskPatch* table, const char* bankName, s32 bankId);
        // No 3-D placement, and no reverb range.
        void PrepareAs2d();
        DummyVORSKRecords* Records() const { return mpRecords; }
        const char* BankName() const { return mBankName; }

    private:
        void Defaults();
        DummyVORSKRecords* mpRecords = nullptr;
        char* mBankName = nullptr;  // kBankNameSize bytes after the records
    };

    void Init(SpeechPlayer* player) override;
    void Deinit() override;
    void Stop(s32 fadeMs) override;
    // The start watch, after the base step.
    void Update(const cTime& time) override;
    // A line of the data set (one of its ids picked at random), 2-D for flag 0x0400, in a conversation with
    // the camera, or with the audio module's 2-D speech set.
    bool Play(Babble2Element* e, const Babble2VorskPatch* table, const char* bankName, s32 bankId);
    bool Play(u32 id, CharacterId::ECharacterId speaker, CharacterId::ECharacterId listener);
    bool Play2d(u32 id);
    StartState GetStartState() const { return m_StartState; }

    DummyVORSKData m_DummyVORSKData;
    u32 m_CategoryHash = 0;
    StartState m_StartState = NONE;
    u32 m_LastPlayedHash = 0;
    s32 m_RetryCount = 0;
    s32 m_LastStreamTime = -1;
    u32 mPlayEvents = 0;  // every PlayEvent asked of the emitter (the report)

private:
    bool PlayInternalWrapper(u32 id, CharacterId::ECharacterId speaker, CharacterId::ECharacterId listener);
    void Register();
    s32 m_ResourceTag = 0;
};

class VORSKSpeechEmitter final : public SpeechEmitter {
public:
    bool Play(u32 categoryHash, u32 eventId, CharacterId::ECharacterId speaker, CharacterId::ECharacterId listener);
    void Deinit() override;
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
    void Process() {}

    u32 mBlocks = 0;      // blocks handed over (the report)
    u32 mLipSyncs = 0;    // lip syncs started
};

class SpeechPlayer {
public:
    static constexpr u32 kEmoteEmitters = 4;

    void Init();
    void Deinit();
    void Update(const cTime& time);
    // The first emote emitter bound to a speaker; with none, the one started longest ago, stopped.
    VORSKSpeechEmitter* GetEmoteEmitter();
    void PauseSpeech(bool pause);
    // A chapter change silences every emitter at once.
    void EmergencyStop();
    void Disable();
    void Enable();

    // The dialogue runtime's lines and emotes; null when nothing plays.
    SpeechEmitter* PlaySpeechLine(Babble2Element* e, const Babble2VorskPatch* table, const char* bankName, s32 bankId);
    SpeechEmitter* PlayEmote(u32 categoryHash, u32 id, CharacterId::ECharacterId speaker);
    // Whether the game's pause holds speech (the last PauseSpeech).
    bool IsSpeechPaused() const { return m_bPaused; }

    bool m_bPaused = false;

    SNDSpeechEmitter m_MainEmitter;
    VORSKSpeechEmitter m_EmoteEmitters[kEmoteEmitters];
    void* m_pListener = nullptr;
    SpeechUserDataHandler m_SpeechUserDataHandler;
};
