/*
 * Plays dialogue and emotes and keeps their emitters in step with the people who speak. A dialogue
 * line goes from PlaySpeechLine to the main emitter, which registers its built category, fills the
 * records in for that line and then starts the event through PlayInternal. Update has to run
 * regularly: it moves fades and positions along, and for the main emitter it watches whether the
 * stream really starts. Lip-sync data comes back from the sound runtime through the notifier and
 * is applied to the main emitter's speaker.
 */
#include "audio/SpeechPlayer.h"

#include <cstdio>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "babble/Babble2DataSet.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridAudioPlayers.h"
#include "AudioMain.h"
#include "Modules/Tarn/TarnModule.h"
#include "plugins/lip_sync/PluginLipSync.h"
#include "services/SFXHandler.h"

namespace {

// Fades, the start timeout and the age of a line are all measured on this clock. The mask keeps
// the timeline index at 0 or 1.
s32 NowMs() {
    return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1].mTicks / cTime::kTicksPerMillisecond;
}

// Reading byte by byte works at any address and on any host byte order. Entries follow each other
// without padding, so a field may sit on an odd address. The bytes 00 00 00 18 give 24.
u32 ReadBE32(const u8* at) {
    return (static_cast<u32>(at[0]) << 24) | (static_cast<u32>(at[1]) << 16) | (static_cast<u32>(at[2]) << 8) | at[3];
}

// The array size of 5 admits four characters and the terminator, so a tag of another length does
// not compile. The byte order matches ReadBE32, so the two results can be compared directly.
constexpr u32 Tag(const char (&text)[5]) {
    return (static_cast<u32>(static_cast<u8>(text[0])) << 24) | (static_cast<u32>(static_cast<u8>(text[1])) << 16) |
           (static_cast<u32>(static_cast<u8>(text[2])) << 8) | static_cast<u8>(text[3]);
}

constexpr const char* kBankNotLoaded = "##BankNotLoaded##";
constexpr u16 kEventFlag2d = 0x0200;

Hybrid* Participant(CharacterId::ECharacterId id) { return gGameBabbleInterface.GetParticipant(id); }

// The disc-streaming log's line for a line's stream that started or gave up.
void LogSpeechStream(const char* outcome, s32 nowMs, s32 waitMs, u32 id, const Hybrid* speaker) {
    if (!audio::helper::LogDiscStreaming()) return;
    const char* name = speaker != nullptr && speaker->mpEntityName != nullptr ? speaker->mpEntityName : "";
    PlatformTrace("DebugAudioDiscStreaming: SNDSpeechEmitter::Update - %s,%d%%,%d,%d,%s,%s,%s\r\n", outcome, nowMs, waitMs,
                  static_cast<s32>(id), name, audio::helper::StreamingChapterName(), audio::helper::StreamingZoneName());
}

// What the sound runtime hands a stream's user data to: the audio module's speech player.
class SpeechUserDataNotifier final : public audio::IUserDataNotifier {
public:
    void UserDataNotify(void* data, int size) override {
        gAudioManager.mSpeechPlayer.m_SpeechUserDataHandler.UserDataNotify(data, static_cast<s32>(size));
    }
};

// The address of this object also tells Deinit whether the registration in force is still its own.
SpeechUserDataNotifier gSpeechUserDataNotifier;

}  // namespace

// [SECTION] Emitter base

bool SpeechEmitter::PlayInternal(u32 eventId, CharacterId::ECharacterId speaker, CharacterId::ECharacterId listener) {
    if (m_Disabled || m_pEmitter == nullptr) return false;
    if (Hybrid* entity = Participant(speaker)) {
        m_Speaker.Register(entity);
    } else {
        // An id that is not in the conversation clears the binding, so the emitter does not go on
        // following the previous line's speaker.
        m_Speaker.UnRegister();
    }
    m_PlayTime = NowMs();
    // Listener 0 means none was given and leaves the earlier reference as it is.
    if (static_cast<s32>(listener) != 0) {
        if (Hybrid* entity = Participant(listener)) {
            m_Listener.Register(entity);
        } else {
            m_Listener.UnRegister();
        }
    }
    // A fade left over from the previous line would otherwise lower this one and stop it.
    m_FadeStartTime = 0;
    m_FadeEndTime = 0;
    const bool started = m_pEmitter->PlayEvent(eventId);
    if (started) {
        UpdateSpeakerPosition();
        m_pEmitter->SetVolume(100);
        // This mirrors the volume last sent to the emitter, so that Update sends a volume only
        // when it changes.
        m_CurrentVolume = 100;
    }
    return started;
}

void SpeechEmitter::Stop(s32 fadeMs) {
    if (m_pEmitter != nullptr) {
        if (fadeMs < 1) {
            m_pEmitter->Stop();
            m_FadeStartTime = 0;
            m_FadeEndTime = 0;
        } else {
            // The end time holds only the length for now; Update turns it into a real time. With
            // the speaker released below, the emitter stays where it last was while it fades.
            m_FadeStartTime = -1;
            m_FadeEndTime = fadeMs;
        }
    }
    m_Speaker.UnRegister();
}

void SpeechEmitter::Update(const cTime&) {
    if (m_pEmitter == nullptr) return;
    const s32 now = NowMs();
    s32 volume = 100;
    if (m_FadeStartTime == -1) {
        m_FadeStartTime = now;
        // With a length of 400 ms seen at 10,000, the end becomes 10,400.
        m_FadeEndTime = now + m_FadeEndTime;
    }
    if (m_FadeStartTime != 0) {
        if (now >= m_FadeEndTime) {
            // The call is virtual, so the main emitter also drops its start state. The local
            // volume is still 100, so the code below puts the emitter back to full for its next
            // sound.
            Stop(0);
        } else {
            // In that fade, 10,100 gives 100 - 100 * 100 / 400 = 75. The divisor is at least 1,
            // because Stop starts a fade only for a length of 1 ms or more.
            volume = 100 - (now - m_FadeStartTime) * 100 / (m_FadeEndTime - m_FadeStartTime);
        }
    }
    if (volume != m_CurrentVolume) {
        m_pEmitter->SetVolume(static_cast<u32>(volume));
        m_CurrentVolume = volume;
    }
    // The speaker reference also marks a line that is being followed; once the sound has ended
    // both references are let go.
    if (m_Speaker.GetpHybrid() != nullptr) {
        if (IsPlaying()) {
            UpdateSpeakerPosition();
        } else {
            m_Speaker.UnRegister();
            m_Listener.UnRegister();
        }
    }
}

void SpeechEmitter::UpdateSpeakerPosition() {
    const Hybrid* speaker = m_Speaker.GetpHybrid();
    if (m_pEmitter == nullptr || speaker == nullptr) return;
    m_pEmitter->SetPos(speaker->mPosition.wa.x, speaker->mPosition.wa.y, speaker->mPosition.wa.z);
}

void SpeechEmitter::Pause() {
    if (m_pEmitter != nullptr) m_pEmitter->Pause();
}

void SpeechEmitter::UnPause() {
    if (m_pEmitter != nullptr) m_pEmitter->UnPause();
}

bool SpeechEmitter::IsPlaying() const { return m_pEmitter != nullptr && m_pEmitter->IsPlaying(); }

s32 SpeechEmitter::GetStreamCurrentTime() const {
    if (ms_StreamTime != nullptr) return ms_StreamTime(*this);
    if (m_pEmitter == nullptr) return -1;
    // What the sound runtime's stream has played: the voice starts after the disc has delivered its
    // first blocks, which the game clock since the request knows nothing of.
    audio::SFXHandler* sfx = (gAudioMain != nullptr ? gAudioMain->GetSFXHandler() : nullptr);
    // An emitter that is not playing reports -1 before either stream is asked, so a finished
    // line's last time is not returned.
    if (!IsPlaying()) return -1;
    return static_cast<s32>(sfx != nullptr ? sfx->GetStreamCurrentTime(m_pEmitter) : m_pEmitter->GetStreamCurrentTime());
}

void SpeechEmitter::Disable() {
    m_Disabled = true;
    // The flag is set first and refuses new lines until Enable; Enable does not bring back what
    // was stopped here.
    Stop(0);
}

// [SECTION] The line's category

bool SNDSpeechEmitter::DummyVORSKData::Build() {
    if (mpRecords == nullptr) {
        // The sound runtime follows the records' links as console addresses.
        void* block = Morwel::GlobalAllocator::GetSingleton()->Alloc(sizeof(DummyVORSKRecords) + kBankNameSize, "DummyVORSKData", 0);
        if (block == nullptr) return false;
        // The fields that are not set below stay zero. A repeated Build keeps the block and only
        // writes the values again.
        std::memset(block, 0, sizeof(DummyVORSKRecords) + kBankNameSize);
        mpRecords = static_cast<DummyVORSKRecords*>(block);
        // The name shares the records' allocation, so Free must give back the size of both
        // together.
        mBankName = static_cast<char*>(block) + sizeof(DummyVORSKRecords);
    }
    using audio::VorskRT::SetFixedUp;
    DummyVORSKRecords& r = *mpRecords;
    std::snprintf(mBankName, kBankNameSize, "%s", kBankNotLoaded);
    r.mBank.mFileType = audio::VorskRT::kCategoryFileType;
    r.mBank.mVersion = 12;
    r.mBank.mFlags = 2;
    SetFixedUp(r.mBank.mName, mBankName);
    // The chain runs from the category to one event and one sound, and from there to one sample
    // and one sound data record. The counts must agree with these links.
    r.mCategory.mNumberOfEvents = 1;
    SetFixedUp(r.mCategory.mpEvents, &r.mEvent);
    r.mCategory.mClass = 0xFD0C8FF3u;
    r.mCategory.mVolume = 100;
    r.mEvent.mNumberOfSounds = 1;
    r.mEvent.mPriority = 6000;
    SetFixedUp(r.mEvent.mpSounds, &r.mSound);
    r.mEvent.mVolume = 100;
    SetFixedUp(r.mSound.mpSamples, &r.mSample);
    r.mSound.mFlags = 66;
    r.mSound.mNumberOfSamples = 1;
    SetFixedUp(r.mSound.mpData, &r.mSoundData);
    r.mSample.mWeight = 1000;
    r.mSample.mFlags = 0;
    r.mSample.mBankIndex = 1;
    // Id 0 is a placeholder; this call also fills in the distances, reverb and volume ranges that
    // the lines above leave out.
    PrepareForPlaying(0);
    return true;
}

void SNDSpeechEmitter::DummyVORSKData::Free() {
    if (mpRecords != nullptr) Morwel::GlobalAllocator::GetSingleton()->Free(mpRecords, sizeof(DummyVORSKRecords) + kBankNameSize);
    mpRecords = nullptr;
    mBankName = nullptr;
}

void SNDSpeechEmitter::DummyVORSKData::Defaults() {
    // Callers check the records for null first. Running this before each line removes the previous
    // line's patch values and its 2-D flag.
    DummyVORSKRecords& r = *mpRecords;
    r.mEvent.mFlags = 0x0824;
    r.mEvent.mMinDistance = 5;
    r.mEvent.mMaxDistance = 24;
    r.mEvent.mMaxDistanceGain = 0;
    r.mEvent.mOffScreenDuckingVol = 50;
    const bool small = g_pCurrentReverb != nullptr && g_pCurrentReverb->mType == SMALL;
    // Without a current reverb the lower bound is 10, as for any type other than SMALL.
    r.mEvent.mMinReverb = small ? 40 : 10;
    r.mEvent.mMaxReverb = 100;
    r.mSoundData.mWeight = 1000;
    r.mSoundData.mMinTime = 0;
    r.mSoundData.mMaxTime = 0;
    r.mSoundData.mMinVolume = 0;
    r.mSoundData.mMaxVolume = 75;
    r.mSoundData.mMinPan = 50;
    r.mSoundData.mMaxPan = 50;
    r.mSoundData.mMinPitch = 0;
    r.mSoundData.mMaxPitch = 0;
}

void SNDSpeechEmitter::DummyVORSKData::PrepareForPlaying(u32 id) {
    if (mpRecords == nullptr) return;
    // The event and its sample carry the same id, so the id given to PlayEvent must be the one
    // prepared here.
    mpRecords->mEvent.mEventID = id;
    mpRecords->mSample.mNameHash = id;
    mpRecords->mSample.mSampleIndex = 0;
    Defaults();
}

void SNDSpeechEmitter::DummyVORSKData::PrepareForPlaying(u32 id, const Babble2Element* e, const Babble2VorskPatch* table,
                                                         const char* bankName, s32 bankId) {
    if (mpRecords == nullptr) return;
    PrepareForPlaying(id);
    DummyVORSKRecords& r = *mpRecords;
    if (table != nullptr && e != nullptr) {
        const Babble2VorskPatch& patch = table[e->m_VorskPatchIndex];
        r.mEvent.mMinDistance = patch.m_MinDistance;
        r.mEvent.mMaxDistance = patch.m_MaxDistance;
        r.mSoundData.mMaxVolume = patch.m_MaxVolume;
        r.mEvent.mOffScreenDuckingVol = patch.m_DuckVolume;
        r.mSoundData.mMinPitch = patch.m_MinPitch;
        r.mSoundData.mMaxPitch = patch.m_MaxPitch;
    } else {
        // With no patch to give distances the line is played without a place in the world.
        PrepareAs2d();
    }
    // A longer name is cut to 255 characters. A null name, like a bank id of -1, keeps what the
    // records already hold.
    if (bankName != nullptr) std::snprintf(mBankName, kBankNameSize, "%s", bankName);
    if (bankId != -1) r.mSample.mBankIndex = static_cast<u16>(bankId);
    // This must follow the patch, since it copies the final maximum volume. A patch with maximum
    // 80 and duck volume 50 ends at 80 without the flag and at 50 with it; with no element the
    // defaults 50 and 75 end at 75.
    if (e == nullptr || !e->HasFlag(Babble2Element::kKeepDuckVolume)) r.mEvent.mOffScreenDuckingVol = r.mSoundData.mMaxVolume;
}

void SNDSpeechEmitter::DummyVORSKData::PrepareAs2d() {
    if (mpRecords == nullptr) return;
    mpRecords->mEvent.mFlags = static_cast<u16>(mpRecords->mEvent.mFlags | kEventFlag2d);
    // The default range of 10 to 100 becomes 10 to 10. PrepareForPlaying resets both the flag and
    // the range, so this has to be called after it.
    mpRecords->mEvent.mMaxReverb = mpRecords->mEvent.mMinReverb;
}

// [SECTION] Main emitter

void SNDSpeechEmitter::Init(SpeechPlayer* player) {
    m_pSpeechPlayer = player;
    m_DummyVORSKData.Build();
    m_CategoryHash = Morwel::Framework::AudioMain::MakeHash("##DummyVORSKMap");
    // The category is registered with the sound runtime when the first line plays (Register), so that a
    // run without dialogue leaves the runtime's category and bank slots as its data makes them.
    if (m_pEmitter == nullptr) m_pEmitter = audio::helper::CreateEmitter(m_CategoryHash, true);
    m_StartState = NONE;
    m_LastPlayedHash = 0;
    m_RetryCount = 0;
    m_LastStreamTime = -1;
}

void SNDSpeechEmitter::Register() {
    audio::SFXHandler* sfx = (gAudioMain != nullptr ? gAudioMain->GetSFXHandler() : nullptr);
    DummyVORSKRecords* records = m_DummyVORSKData.Records();
    // A tag other than 0 means the category is registered, so each play can call this freely.
    if (sfx == nullptr || records == nullptr || m_ResourceTag != 0) return;
    s32 tag = static_cast<s32>(m_CategoryHash);
    if (sfx->CreateAlreadyFixedUpResource(tag) && sfx->RegisterFixedUpResource(nullptr, tag, records, sizeof(DummyVORSKRecords))) {
        // The tag is kept only when both steps succeed; after a failure the next line tries again.
        m_ResourceTag = tag;
    }
}

void SNDSpeechEmitter::Deinit() {
    if (m_pEmitter != nullptr) audio::helper::RemoveEmitter(m_pEmitter);
    m_pEmitter = nullptr;
    // The runtime reads the records in place, so the resource is removed before their memory is
    // freed below.
    if (audio::SFXHandler* sfx = (gAudioMain != nullptr ? gAudioMain->GetSFXHandler() : nullptr); sfx != nullptr && m_ResourceTag != 0) sfx->RemoveResource(m_ResourceTag);
    m_ResourceTag = 0;
    // The runtime no longer knows the records: the next Init builds them afresh, in whatever heap is
    // there then.
    m_DummyVORSKData.Free();
}

void SNDSpeechEmitter::Stop(s32 fadeMs) {
    SpeechEmitter::Stop(fadeMs);
    // Without this, Update would find a silent emitter still marked as starting and play the
    // stopped line again.
    m_StartState = NONE;
}

bool SNDSpeechEmitter::PlayInternalWrapper(u32 id, CharacterId::ECharacterId speaker, CharacterId::ECharacterId listener) {
    Register();
    m_StartState = STARTING;
    m_LastStreamTime = -1;
    m_RetryCount = 0;
    ++mPlayEvents;
    const bool started = PlayInternal(id, speaker, listener);
    // Update plays this same id again when the stream ends before it has started.
    m_LastPlayedHash = started ? id : 0;
    return started;
}

bool SNDSpeechEmitter::Play(Babble2Element* e, const Babble2VorskPatch* table, const char* bankName, s32 bankId) {
    if (e == nullptr) return false;
    // Registered before the line's bank is set: the runtime points the records' sample at the bank it
    // registers with them, which would undo the line's bank at its first play.
    Register();
    // The id is drawn once and then used for the records, the play and any retry, so a retry
    // repeats the same variant of the line.
    const u32 id = e->PickRandomId();
    m_DummyVORSKData.PrepareForPlaying(id, e, table, bankName, bankId);
    if (e->HasFlag(Babble2Element::kPlay2d) || gGameBabbleInterface.IsUsingConversationCamera() || gAudioManager.mbPlaySpeech2d) {
        m_DummyVORSKData.PrepareAs2d();
    }
    return PlayInternalWrapper(id, static_cast<CharacterId::ECharacterId>(e->m_Speaker),
                               static_cast<CharacterId::ECharacterId>(e->m_Listener));
}

bool SNDSpeechEmitter::Play(u32 id, CharacterId::ECharacterId speaker, CharacterId::ECharacterId listener) {
    Register();
    // Only the id and the defaults are set here, so the bank name and index stay as the last line
    // left them.
    m_DummyVORSKData.PrepareForPlaying(id);
    if (gGameBabbleInterface.IsUsingConversationCamera() || gAudioManager.mbPlaySpeech2d) m_DummyVORSKData.PrepareAs2d();
    return PlayInternalWrapper(id, speaker, listener);
}

bool SNDSpeechEmitter::Play2d(u32 id) {
    Register();
    m_DummyVORSKData.PrepareForPlaying(id);
    m_DummyVORSKData.PrepareAs2d();
    // Speaker id 1 is bound if that participant exists, and no listener is given.
    return PlayInternalWrapper(id, static_cast<CharacterId::ECharacterId>(1), static_cast<CharacterId::ECharacterId>(0));
}

void SNDSpeechEmitter::Update(const cTime& time) {
    // The base step comes first because it may end a fade and stop the emitter, which the test
    // below must already see.
    SpeechEmitter::Update(time);
    if (m_pEmitter == nullptr) return;
    if (IsPlaying()) {
        const s32 streamTime = GetStreamCurrentTime();
        if (streamTime != -1) m_LastStreamTime = streamTime;
        if (m_StartState == STARTING) {
            // For a line asked for at 20,000, the timeout is reached after 25,000, not at it.
            // Retries do not move the play time, so the wait counts from the first request.
            if (m_LastStreamTime == -1 && NowMs() - m_PlayTime > kStartTimeoutMs) {
                LogSpeechStream("Speech timed out", NowMs(), NowMs() - m_PlayTime, m_LastPlayedHash, m_Speaker.GetpHybrid());
                m_pEmitter->Stop();
                // With the state cleared the timed-out line is not retried; the base step of the
                // next Update lets the speaker go.
                m_StartState = NONE;
            } else if (m_LastStreamTime != -1) {
                LogSpeechStream("Speech stream started", NowMs(), NowMs() - m_PlayTime, m_LastPlayedHash, m_Speaker.GetpHybrid());
                m_StartState = STARTED;
                // From here on the play time is the moment the stream was seen to run, not the
                // moment it was requested.
                m_PlayTime = NowMs();
            }
        }
        return;
    }
    // A silent emitter that is still starting lost its stream early. Five retries on top of the
    // first play make six attempts, after which the state falls back to NONE.
    if (m_StartState == STARTING && m_RetryCount < kMaxRetries) {
        ++mPlayEvents;
        m_pEmitter->PlayEvent(m_LastPlayedHash);
        ++m_RetryCount;
    } else {
        m_StartState = NONE;
    }
    m_LastStreamTime = -1;
}

// [SECTION] Emote emitters

bool VORSKSpeechEmitter::Play(u32 categoryHash, u32 eventId, CharacterId::ECharacterId speaker, CharacterId::ECharacterId listener) {
    // The emitter is kept between emotes and only given another category, so it is created once
    // until Deinit.
    if (m_pEmitter != nullptr) {
        m_pEmitter->AttachResource(categoryHash);
    } else {
        m_pEmitter = audio::helper::CreateEmitter(categoryHash, false);
    }
    return PlayInternal(eventId, speaker, listener);
}

void VORSKSpeechEmitter::Deinit() {
    if (m_pEmitter != nullptr) audio::helper::RemoveEmitter(m_pEmitter);
    m_pEmitter = nullptr;
}

// [SECTION] Player

void SpeechPlayer::Init() {
    m_MainEmitter.Init(this);
    for (VORSKSpeechEmitter& e : m_EmoteEmitters) e.Init(this);
    // Registered here rather than at construction, so no static constructor depends on another's: until
    // it is, a line's "LIP1" data never reaches the speaker.
    if (this == &gAudioManager.mSpeechPlayer) audio::RegisterUserDataNotifier(&gSpeechUserDataNotifier);
}

void SpeechPlayer::Deinit() {
    m_MainEmitter.Deinit();
    for (VORSKSpeechEmitter& e : m_EmoteEmitters) e.Deinit();
    // Another notifier may have been installed since, and that one is left in place.
    if (audio::g_pUserDataNotifier == &gSpeechUserDataNotifier) audio::RegisterUserDataNotifier(nullptr);
}

void SpeechPlayer::Update(const cTime& time) {
    m_MainEmitter.Update(time);
    for (VORSKSpeechEmitter& e : m_EmoteEmitters) e.Update(time);
    m_SpeechUserDataHandler.Process();
}

VORSKSpeechEmitter* SpeechPlayer::GetEmoteEmitter() {
    for (VORSKSpeechEmitter& e : m_EmoteEmitters) {
        if (e.m_Speaker.GetpHybrid() != nullptr) return &e;
    }
    VORSKSpeechEmitter* oldest = &m_EmoteEmitters[0];
    for (VORSKSpeechEmitter& e : m_EmoteEmitters) {
        if (e.m_PlayTime < oldest->m_PlayTime) oldest = &e;
    }
    oldest->Stop(0);
    return oldest;
}

void SpeechPlayer::PauseSpeech(bool pause) {
    m_bPaused = pause;
    auto apply = [pause](SpeechEmitter& e) { pause ? e.Pause() : e.UnPause(); };
    apply(m_MainEmitter);
    for (VORSKSpeechEmitter& e : m_EmoteEmitters) apply(e);
}

void SpeechPlayer::EmergencyStop() {
    // A length of 0 also cancels fades that are under way.
    for (VORSKSpeechEmitter& e : m_EmoteEmitters) e.Stop(0);
    m_MainEmitter.Stop(0);
}

void SpeechPlayer::Disable() {
    m_MainEmitter.Disable();
    for (VORSKSpeechEmitter& e : m_EmoteEmitters) e.Disable();
}

void SpeechPlayer::Enable() {
    m_MainEmitter.Enable();
    for (VORSKSpeechEmitter& e : m_EmoteEmitters) e.Enable();
}

SpeechEmitter* SpeechPlayer::PlaySpeechLine(Babble2Element* e, const Babble2VorskPatch* table, const char* bankName, s32 bankId) {
    // A set without a speech bank has nothing to stream.
    if (bankName == nullptr) return nullptr;
    m_MainEmitter.Play(e, table, bankName, bankId);
    return &m_MainEmitter;
}

SpeechEmitter* SpeechPlayer::PlayEmote(u32 categoryHash, u32 id, CharacterId::ECharacterId speaker) {
    VORSKSpeechEmitter* emitter = GetEmoteEmitter();
    emitter->Play(categoryHash, id, speaker, static_cast<CharacterId::ECharacterId>(0));
    return emitter;
}

// [SECTION] Stream user data

void SpeechUserDataHandler::UserDataNotify(const void* data, s32 size) {
    const auto* block = static_cast<const u8*>(data);
    if (block == nullptr || size < static_cast<s32>(kHeadBytes) || ReadBE32(block) != Tag("ADAT") ||
        ReadBE32(block + 4) != kVersion) {
        return;
    }
    // Counted before the length is checked, so a block that is turned down below is included.
    ++mBlocks;
    // The length and count come with the stream: every entry must lie inside the block as handed over.
    const u32 total = ReadBE32(block + 8);
    // The length must cover at least the count word, which is 4 bytes, and fit the size received:
    // a block of 48 bytes allows at most 36. The size is known to be 16 or more, so the
    // subtraction cannot wrap.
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
        // The position never passes the end, so these subtractions cannot wrap. With the end at 48
        // and the first entry at 16, a length of 24 just fits and moves the position to 48; a
        // second entry then finds 0 bytes left and the block is refused. An inflated count
        // therefore stops at the first entry that does not fit.
        if (end - at < kEntryHeadBytes || ReadBE32(block + at + 4) > end - at - kEntryHeadBytes) {
            PlatformTrace("SpeechUserDataHandler::UserDataNotify - WARNING entry %u of %u runs past the block\n", n, count);
            return;
        }
        at += kEntryHeadBytes + ReadBE32(block + at + 4);
    }
    at = kHeadBytes;
    // The same walk again, now without bounds checks because the first pass has proved every
    // entry.
    for (u32 n = 0; n < count; ++n) {
        const u32 kind = ReadBE32(block + at);
        const u32 length = ReadBE32(block + at + 4);
        const u8* bytes = block + at + kEntryHeadBytes;
        at += kEntryHeadBytes + length;
        if (kind != Tag("LIP1")) {
            continue;
        }
        // Emotes have no part in this: the data goes to whoever the main emitter is bound to now,
        // and with no speaker the entry is passed over.
        Hybrid* speaker = gAudioManager.mSpeechPlayer.m_MainEmitter.m_Speaker.GetpHybrid();
        if (auto* lip = speaker != nullptr ? static_cast<PluginLipSync*>(gHybridManager.GetpPlugin(speaker, ePLUGIN_LIP_SYNC))
                                           : nullptr) {
            const LipSyncBuffer buffer{bytes, length};
            lip->StartLipSync(&buffer, false);
            ++mLipSyncs;
        }
    }
}
