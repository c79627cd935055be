#include "hybrids/HybridAudioPlayers.h"

#include "Common/PlatformTrace.h"
#include "audio/AudioMailMessage.h"
#include "hybrids/HybridKind.h"

cMailbox cHybridSoundFXPlayer::smMailbox("AudioSFX");

namespace {

using Base = cHybridAudioPlayerBase;

constinit auto gSoundFXOffsets = HybridPluginTable<1>({{offsetof(cHybridSoundFXPlayer, mAudio), ePLUGIN_AUDIO}});

constexpr HybridAttributeEntry gSoundFXTags[] = {
    {4, 1, offsetof(HybridSeedSoundFXPlayer, mPlayMsg), 0, "PlayMsg"},
    {4, 1, offsetof(HybridSeedSoundFXPlayer, mStopMsg), 1, "StopMsg"},
    {},
};
constexpr HybridAttributeTable gSoundFXTable(gSoundFXTags);

u32 Hash(const char* name) { return audio::helper::MakeHash(name); }

}  // namespace

constinit HybridInfo gHybridSoundFXPlayerInfo("HybridSoundFXPlayer", HybridConstruct<cHybridSoundFXPlayer>,
                                              gSoundFXOffsets.data(), &cHybridSoundFXPlayer::mBaseID,
                                              sizeof(cHybridSoundFXPlayer), sizeof(HybridSeedSoundFXPlayer), &gSoundFXTable,
                                              nullptr);
void HybridRegisterAudioMailboxes() {
    cMailbox* const boxes[] = {&cHybridSoundFXPlayer::smMailbox};
    cPostOffice::RegisterMailboxes(boxes, 1);
}

// [SECTION] Mail

void Base::OpenMailbox(cMailbox& mailbox) {
    mbDontSleep = 1;
    mMailbox.Create();
    mMailbox.Init(&mailbox, true, false);
}

void Base::CloseMailbox() {
    mMailbox.Deinit();
    mMailbox.Destroy();
}

template <typename OnPlay, typename OnStop>
void Base::ReadMail(u32 playHash, u32 stopHash, OnPlay onPlay, OnStop onStop) {
    while (const cMailMessage* mail = mMailbox.GetMail()) {
        if (mail->muID == cAudioMailMessage::suMailMessageClassID && mail->muSize >= sizeof(cAudioMailMessage)) {
            const u32 line = static_cast<const cAudioMailMessage*>(mail)->m_MessageId;
            if (line == playHash) {
                onPlay();
            } else if (line == stopHash) {
                onStop();
            }
        }
        mMailbox.SetMailAsReadAndDelete();
    }
}

void Base::CountPlay(PlayerKind kind, u32 line) const {
    ++msPlays[kind];
    PlatformTrace("Sound player %s: play %08x\n", mpEntityName != nullptr ? mpEntityName : "?", line);
}

void Base::CountStop(PlayerKind kind, u32 line) const {
    ++msStops[kind];
    PlatformTrace("Sound player %s: stop %08x\n", mpEntityName != nullptr ? mpEntityName : "?", line);
}

void Base::ResetCountsForTests() {
    for (u32 k = 0; k < ePLAYER_KINDS; ++k) {
        msPlays[k] = 0;
        msStops[k] = 0;
    }
}

// [SECTION] Simple players

void cHybridSoundFXPlayer::Init(HybridSeed* seed) {
    OpenMailbox(smMailbox);
    if (const auto* own = static_cast<const HybridSeedSoundFXPlayer*>(seed)) {
        mPlayHash = Hash(own->mPlayMsg.Get());
        mStopHash = Hash(own->mStopMsg.Get());
    }
}

void cHybridSoundFXPlayer::SimUpdate(const cTime&) {
    ReadMail(
        mPlayHash, mStopHash,
        [this] {
            mAudio.Play();
            CountPlay(eSOUND_FX, mPlayHash);
        },
        [this] {
            mAudio.Stop();
            CountStop(eSOUND_FX, mStopHash);
        });
}
