#pragma once
// Sound placed in a level without code: four ambience players (a point one, one that slides along a
// curve to stay nearest the camera, and the two crowd variants) and four simple players (sound effect,
// music event, reverb setting, mixer change). Each reads audio mail (cAudioMailMessage) from its kind's
// mailbox and reacts to the two line hashes its seed names, a play and usually a stop line.
// - The ambience players retrigger themselves while active: the next play may come after the retrigger
//   time plus 0 to 30 percent (drawn from the cosmetic stream), on the active timeline's game clock in ms.
//   They are active after a play when they have a stop line, until the stop line or DeInit.
// - The point ambience and the curve ambience play only in the times of day their mask allows.
// - The crowds only ever play their positive event; a crowd whose emitter cannot be made tries again at
//   its next retrigger.
// - The curve players follow the point of their curve nearest the camera (the debug camera's while it is
//   active or enabled), or with snapping the nearest control point; a curve without points places nothing.
// Main thread only.
#include "Common/Endian.h"
#include "audio/AudioHelper.h"
#include "audio/StreamEmitter.h"
#include "hybrid_system/BezierAttribute.h"
#include "hybrid_system/Hybrid.h"
#include "mailbox/PostOffice.h"
#include "plugins/audio/PluginAmbience.h"
#include "plugins/audio/PluginAudio.h"
#include "plugins/audio/PluginMixer.h"
#include "plugins/audio/PluginMusic.h"
#include "plugins/audio/PluginReverb.h"

// The ambience players' mailbox, "Ambience".
extern cMailbox gAmbienceMailbox;

// A curve field of a seed: the count of vectors and their address in the entity file.
struct HybridAudioCurveField {
    Zeph::Endian::BigU32 mCount;
    Ptr32<BezierVector> mpData;

    BezierAttribute Get() const {
        BezierAttribute curve;
        curve.mCount = mCount;
        curve.mpData = mpData.Get();
        return curve;
    }
};
static_assert(sizeof(HybridAudioCurveField) == 8);

struct HybridSeedAmbiencePlayer : HybridSeed {
    Ptr32<const char> mPlayMsg;      // "PlayMsg"
    Ptr32<const char> mStopMsg;      // "StopMsg"
    Zeph::Endian::BigU32 mRetrigger;  // "Retrigger": seconds
    Zeph::Endian::BigU32 mTimeofDay;  // "TimeofDay": mask over ETimeOfDay
    Zeph::Endian::BigU32 mPriority;   // "Priority": EAudioPriority
};

struct HybridSeedAmbienceSplinePlayer : HybridSeed {
    Ptr32<const char> mPlayMsg;         // "PlayMsg"
    Ptr32<const char> mStopMsg;         // "StopMsg"
    HybridAudioCurveField mBezier;      // "Bezier"
    Zeph::Endian::BigU32 mRetrigger;    // "Retrigger": ms
    Zeph::Endian::BigU32 mTimeofDay;    // "TimeofDay"
    Zeph::Endian::BigU32 mPriority;     // "Priority"
    Zeph::Endian::BigU32 mStreamed;     // "Streamed?"
    Zeph::Endian::BigU32 mSnapTo;       // "SnapTo Ctrl Pts"
};

struct HybridSeedAmbienceCrowdPlayer : HybridSeed {
    Ptr32<const char> mPlayMsg;        // "PlayMsg"
    Ptr32<const char> mStopMsg;        // "StopMsg"
    Zeph::Endian::BigU32 mRetrigger;   // "Retrigger": seconds
    Zeph::Endian::BigU32 mPriority;    // "Priority"
    Ptr32<const char> mCategory;       // "Category"
    Ptr32<const char> mPositive;       // "Event - Crowd (Positive)"
    Ptr32<const char> mNegative;       // "Event - Crowd (Negative)"
    Ptr32<const char> mNoCrowd;        // "Event - No Crowd"
    Zeph::Endian::BigU32 mStreamed;    // "Streamed?"
};

struct HybridSeedAmbienceCrowdSplinePlayer : HybridSeed {
    Ptr32<const char> mPlayMsg;       // "PlayMsg"
    Ptr32<const char> mStopMsg;       // "StopMsg"
    HybridAudioCurveField mBezier;    // "Bezier"
    Zeph::Endian::BigU32 mRetrigger;  // "Retrigger": ms
    Ptr32<const char> mCategory;      // "Category"
    Ptr32<const char> mPositive;      // "Event - Positive Crowd"
    Ptr32<const char> mNegative;      // "Event - Negative SCrowd"
    Ptr32<const char> mNoCrowd;       // "Event - No Crowd"
    Zeph::Endian::BigU32 mPriority;   // "Priority"
    Zeph::Endian::BigU32 mStreamed;   // "Streamed?"
    Zeph::Endian::BigU32 mSnapTo;     // "SnapTo Ctrl Pts"
};

struct HybridSeedSoundFXPlayer : HybridSeed {
    Ptr32<const char> mPlayMsg;  // "PlayMsg"
    Ptr32<const char> mStopMsg;  // "StopMsg"
};

struct HybridSeedMusicPlayer : HybridSeed {
    Ptr32<const char> mPlayMsg;  // "PlayMsg"
};

struct HybridSeedReverbPlayer : HybridSeed {
    Ptr32<const char> mSetReverbMsg;  // "SetReverbMsg"
    Zeph::Endian::BigF32 mLevel;      // "Level": 0 to 1
    Zeph::Endian::BigU32 mType;       // "Type": EReverbType
};

struct HybridSeedMixerPlayer : HybridSeed {
    Ptr32<const char> mApplyMsg;  // "ApplyMsg"
};

// What every ambience player keeps between its plays.
struct sAmbienceAttributes {
    u32 mPlayHash = 0;
    u32 mStopHash = 0;
    u32 mRetriggerTime = 0;  // ms
    u32 mTriggerTime = 0;    // game clock in ms from which it may play again
    u32 mTimeOfDay = 15;     // mask over ETimeOfDay, where the kind has one
    bool mbStreamed = false;
    bool mbSnap = false;
    bool mbActive = false;
    AudioPriority::EAudioPriority mPriority = AudioPriority::LOW;
};

// The mail side the eight players share: a reader of their kind's mailbox and the counts for the report.
class cHybridAudioPlayerBase : public Hybrid {
public:
    // Plays and stops since start (or the last reset), by player kind.
    enum PlayerKind : u32 {
        eAMBIENCE, eAMBIENCE_SPLINE, eCROWD, eCROWD_SPLINE, eSOUND_FX, eMUSIC, eREVERB, eMIXER, ePLAYER_KINDS
    };
    // The crowds' state: what they play (only ever the positive event).
    enum CROWD_STATE : u32 { ePOSITIVE = 0, eNEGATIVE = 1, eNONE = 2 };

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

class cHybridAmbiencePlayer : public cHybridAudioPlayerBase {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& time) override;
    void OnPlay();
    void OnStop();

    PluginAmbience mAmbience;
    sAmbienceAttributes mAttributes;

    static inline u32 mBaseID = 0;
};

class cHybridAmbienceSplinePlayer : public cHybridAudioPlayerBase {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& time) override;
    void OnPlay();
    void OnStop();

    PluginAudio mAudio;
    sAmbienceAttributes mAttributes;
    BezierAttribute mBezier;
    s32 mClosestIndex = 0;

    static inline u32 mBaseID = 0;
};

class cHybridAmbienceCrowdPlayer : public cHybridAudioPlayerBase {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& time) override;
    void OnPlay();
    void OnStop();
    bool IsPlaying() const {
        return (mpCurrentEmitter != nullptr && mpCurrentEmitter->IsPlaying()) ||
               (mpCurrentStream != nullptr && mpCurrentStream->IsPlaying());
    }

    sAmbienceAttributes mAttributes;
    u32 mCategory = 0;
    u32 mPositiveEvent = 0;
    u32 mNegativeEvent = 0;
    u32 mNoCrowdEvent = 0;
    audio::IEmitter* mpCurrentEmitter = nullptr;
    audio::StreamEmitter* mpCurrentStream = nullptr;  // the ambience manager's
    CROWD_STATE mCrowdState = eNONE;
    bool mbNeutral = false;  // the negative event is the positive one, or empty

    static inline u32 mBaseID = 0;
};

class cHybridAmbienceCrowdSplinePlayer : public cHybridAudioPlayerBase {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& time) override;
    void OnPlay();
    void OnStop();
    bool IsPlaying() const {
        return (mpCurrentEmitter != nullptr && mpCurrentEmitter->IsPlaying()) ||
               (mpCurrentStream != nullptr && mpCurrentStream->IsPlaying());
    }

    sAmbienceAttributes mAttributes;
    u32 mCategory = 0;
    u32 mPositiveEvent = 0;
    u32 mNegativeEvent = 0;
    u32 mNoCrowdEvent = 0;
    audio::IEmitter* mpCurrentEmitter = nullptr;
    audio::StreamEmitter* mpCurrentStream = nullptr;  // the ambience manager's
    CROWD_STATE mCrowdState = eNONE;
    BezierAttribute mBezier;
    s32 mClosestIndex = 0;

    static inline u32 mBaseID = 0;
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

class cHybridMusicPlayer : public cHybridAudioPlayerBase {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override { CloseMailbox(); }
    void SimUpdate(const cTime& time) override;

    PluginMusic mMusic;
    u32 mPlayHash = 0;

    static cMailbox smMailbox;  // "Music"
    static inline u32 mBaseID = 0;
};

enum EReverbType : u32 { LARGE = 0, SMALL = 1 };

class cHybridReverbPlayer : public cHybridAudioPlayerBase {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& time) override;

    PluginReverb mReverb;
    u32 mSetReverbHash = 0;
    f32 mLevel = 0.0f;
    EReverbType mType = LARGE;

    static cMailbox smMailbox;  // "AudioReverb"
    static inline u32 mBaseID = 0;
};

// The reverb player whose setting was applied last, for as long as it exists.
inline constinit cHybridReverbPlayer* g_pCurrentReverb = nullptr;

class cHybridMixerPlayer : public cHybridAudioPlayerBase {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override { CloseMailbox(); }
    void SimUpdate(const cTime& time) override;

    PluginMixer mMixer;
    u32 mApplyHash = 0;

    static cMailbox smMailbox;  // "AudioMixer"
    static inline u32 mBaseID = 0;
};

// The five audio mailboxes, in the order the audio trigger sends to them.
void HybridRegisterAudioMailboxes();

extern constinit HybridInfo gHybridAmbiencePlayerInfo;
extern constinit HybridInfo gHybridAmbienceSplinePlayerInfo;
extern constinit HybridInfo gHybridAmbienceCrowdPlayerInfo;
extern constinit HybridInfo gHybridAmbienceCrowdSplinePlayerInfo;
extern constinit HybridInfo gHybridSoundFXPlayerInfo;
extern constinit HybridInfo gHybridMusicPlayerInfo;
extern constinit HybridInfo gHybridReverbPlayerInfo;
extern constinit HybridInfo gHybridMixerPlayerInfo;
