#pragma once
// Sound placed in a level without code: players that read audio mail (cAudioMailMessage) from their
// kind's mailbox and react to the line hashes their seed names. The sound-effect player plays its audio
// plugin's sound on its play line and stops it on its stop line. Main thread only.
#include "Common/Endian.h"
#include "audio/AudioHelper.h"
#include "hybrid_system/Hybrid.h"
#include "mailbox/PostOffice.h"
#include "plugins/audio/PluginAudio.h"

struct HybridSeedSoundFXPlayer : HybridSeed {
    Ptr32<const char> mPlayMsg;  // "PlayMsg"
    Ptr32<const char> mStopMsg;  // "StopMsg"
};

// The mail side the players share: a reader of their kind's mailbox and the counts for the report.
class cHybridAudioPlayerBase : public Hybrid {
public:
    // Plays and stops since start (or the last reset), by player kind.
    enum PlayerKind : u32 {
        eAMBIENCE, eAMBIENCE_SPLINE, eCROWD, eCROWD_SPLINE, eSOUND_FX, eMUSIC, eREVERB, eMIXER, ePLAYER_KINDS
    };
    static u32 Plays(PlayerKind kind) { return kind < ePLAYER_KINDS ? msPlays[kind] : 0; }
    static u32 Stops(PlayerKind kind) { return kind < ePLAYER_KINDS ? msStops[kind] : 0; }
    static void ResetCountsForTests();

    cMailboxHandle mMailbox;

protected:
    void OpenMailbox(cMailbox& mailbox);
    void CloseMailbox();
    // Every mail is read and deleted; audio mail with the play or the stop hash (play first) runs the call.
    template <typename OnPlay, typename OnStop>
    void ReadMail(u32 playHash, u32 stopHash, OnPlay onPlay, OnStop onStop);
    void CountPlay(PlayerKind kind, u32 line) const;
    void CountStop(PlayerKind kind, u32 line) const;

private:
    static inline u32 msPlays[ePLAYER_KINDS] = {};
    static inline u32 msStops[ePLAYER_KINDS] = {};
};

class cHybridSoundFXPlayer : public cHybridAudioPlayerBase {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override { CloseMailbox(); }
    void SimUpdate(const cTime& time) override;

    PluginAudio mAudio;
    u32 mPlayHash = 0;
    u32 mStopHash = 0;

    static cMailbox smMailbox;  // "AudioSFX"
    static inline u32 mBaseID = 0;
};

// The players' mailboxes into the post office's list.
void HybridRegisterAudioMailboxes();

extern constinit HybridInfo gHybridSoundFXPlayerInfo;
