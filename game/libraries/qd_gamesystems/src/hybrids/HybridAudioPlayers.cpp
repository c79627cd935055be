/*
 * Eight kinds of entity that play sound, music, reverb and mixer settings when a matching message
 * is mailed to them. Init hashes the names held in the seed and opens a handle on a mailbox;
 * SimUpdate drains that handle through ReadMail, which compares each mailed line with the player's
 * own hashes and runs its play or stop step. The four ambience kinds also share
 * sAmbienceAttributes, whose trigger time and active flag make SimUpdate replay the sound until a
 * stop line arrives. The two curve kinds move their entity to the curve point nearest the camera
 * while they sound. The records and attribute tables near the top describe each kind's layout and
 * must agree with the ordinals used by the Tweak methods.
 */
#include "hybrids/HybridAudioPlayers.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "audio/AudioMailMessage.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrids/HybridKind.h"
#include "AudioMain.h"
#include "presentation/camera_system/CameraManager.h"
#include "random_number_manager/RandomNumberManager.h"
#include "timetable_manager/TimeTableManager.h"

// Shared by all four ambience kinds, so a player can meet lines meant for another; ReadMail
// ignores a line that equals neither of its hashes. The simple players have one mailbox per kind.
cMailbox gAmbienceMailbox("Ambience");
cMailbox cHybridSoundFXPlayer::smMailbox("AudioSFX");
cMailbox cHybridMusicPlayer::smMailbox("Music");
cMailbox cHybridReverbPlayer::smMailbox("AudioReverb");
cMailbox cHybridMixerPlayer::smMailbox("AudioMixer");

namespace {

using Ambience = cHybridAmbiencePlayer;
using AmbienceSpline = cHybridAmbienceSplinePlayer;
using Crowd = cHybridAmbienceCrowdPlayer;
using CrowdSpline = cHybridAmbienceCrowdSplinePlayer;
using Base = cHybridAudioPlayerBase;

// 15 sets bits 0 to 3, so TimeOfDayAllowed passes for times 0, 1, 2 and 3.
constexpr u32 kNoTimeOfDayMask = 15;

// [SECTION] Registration records

constinit auto gAmbienceOffsets = HybridPluginTable<1>({{offsetof(Ambience, mAmbience), ePLUGIN_AMBIENCE}});
constinit auto gAmbienceSplineOffsets = HybridPluginTable<1>({{offsetof(AmbienceSpline, mAudio), ePLUGIN_AUDIO}});
// The crowd kinds list no plugins: they hold raw emitter and stream pointers that StartCrowd fills
// and DeInit lets go.
constinit auto gCrowdOffsets = HybridPluginTable<0>({});
constinit auto gCrowdSplineOffsets = HybridPluginTable<0>({});
constinit auto gSoundFXOffsets = HybridPluginTable<1>({{offsetof(cHybridSoundFXPlayer, mAudio), ePLUGIN_AUDIO}});
constinit auto gMusicOffsets = HybridPluginTable<1>({{offsetof(cHybridMusicPlayer, mMusic), ePLUGIN_MUSIC}});
constinit auto gReverbOffsets = HybridPluginTable<1>({{offsetof(cHybridReverbPlayer, mReverb), ePLUGIN_REVERB}});
constinit auto gMixerOffsets = HybridPluginTable<1>({{offsetof(cHybridMixerPlayer, mMixer), ePLUGIN_MIXER}});

using SA = HybridSeedAmbiencePlayer;
// In each of these tables the number before the name is the field's ordinal, the same number Tweak
// receives as its field. Renumbering a row means changing the ordinals in that kind's Tweak as
// well. The second number is 1 on the fields that Init reads as text and hashes.
constexpr HybridAttributeEntry gAmbienceTags[] = {
    {4, 1, offsetof(SA, mPlayMsg), 0, "PlayMsg"},      {4, 1, offsetof(SA, mStopMsg), 1, "StopMsg"},
    {4, 0, offsetof(SA, mRetrigger), 2, "Retrigger"},  {4, 0, offsetof(SA, mTimeofDay), 3, "TimeofDay"},
    {4, 0, offsetof(SA, mPriority), 4, "Priority"},    {},
};
using SS = HybridSeedAmbienceSplinePlayer;
constexpr HybridAttributeEntry gAmbienceSplineTags[] = {
    {4, 1, offsetof(SS, mPlayMsg), 0, "PlayMsg"},
    {4, 1, offsetof(SS, mStopMsg), 1, "StopMsg"},
    {8, 0, offsetof(SS, mBezier), 2, "Bezier", eHYBRIDFIELD_VECTORS},
    {4, 0, offsetof(SS, mRetrigger), 3, "Retrigger"},
    {4, 0, offsetof(SS, mTimeofDay), 4, "TimeofDay"},
    {4, 0, offsetof(SS, mPriority), 5, "Priority"},
    {4, 0, offsetof(SS, mStreamed), 6, "Streamed?"},
    {4, 0, offsetof(SS, mSnapTo), 7, "SnapTo Ctrl Pts"},
    {},
};
using SC = HybridSeedAmbienceCrowdPlayer;
constexpr HybridAttributeEntry gCrowdTags[] = {
    {4, 1, offsetof(SC, mPlayMsg), 0, "PlayMsg"},
    {4, 1, offsetof(SC, mStopMsg), 1, "StopMsg"},
    {4, 0, offsetof(SC, mRetrigger), 2, "Retrigger"},
    {4, 0, offsetof(SC, mPriority), 3, "Priority"},
    {4, 1, offsetof(SC, mCategory), 4, "Category"},
    {4, 1, offsetof(SC, mPositive), 5, "Event - Crowd (Positive)"},
    {4, 1, offsetof(SC, mNegative), 6, "Event - Crowd (Negative)"},
    {4, 1, offsetof(SC, mNoCrowd), 7, "Event - No Crowd"},
    {4, 0, offsetof(SC, mStreamed), 8, "Streamed?"},
    {},
};
using SCS = HybridSeedAmbienceCrowdSplinePlayer;
// Ordinals 4 to 7 mean the same as in the point crowd's table, but the curve at 2 moves the
// retrigger time to 3, and priority and streaming sit at 8 and 9 instead of 3 and 8. The two kinds
// therefore cannot share one set of ordinals.
constexpr HybridAttributeEntry gCrowdSplineTags[] = {
    {4, 1, offsetof(SCS, mPlayMsg), 0, "PlayMsg"},
    {4, 1, offsetof(SCS, mStopMsg), 1, "StopMsg"},
    {8, 0, offsetof(SCS, mBezier), 2, "Bezier", eHYBRIDFIELD_VECTORS},
    {4, 0, offsetof(SCS, mRetrigger), 3, "Retrigger"},
    {4, 1, offsetof(SCS, mCategory), 4, "Category"},
    {4, 1, offsetof(SCS, mPositive), 5, "Event - Positive Crowd"},
    {4, 1, offsetof(SCS, mNegative), 6, "Event - Negative SCrowd"},
    {4, 1, offsetof(SCS, mNoCrowd), 7, "Event - No Crowd"},
    {4, 0, offsetof(SCS, mPriority), 8, "Priority"},
    {4, 0, offsetof(SCS, mStreamed), 9, "Streamed?"},
    {4, 0, offsetof(SCS, mSnapTo), 10, "SnapTo Ctrl Pts"},
    {},
};
constexpr HybridAttributeEntry gSoundFXTags[] = {
    {4, 1, offsetof(HybridSeedSoundFXPlayer, mPlayMsg), 0, "PlayMsg"},
    {4, 1, offsetof(HybridSeedSoundFXPlayer, mStopMsg), 1, "StopMsg"},
    {},
};
constexpr HybridAttributeEntry gMusicTags[] = {
    {4, 1, offsetof(HybridSeedMusicPlayer, mPlayMsg), 0, "PlayMsg"},
    {},
};
constexpr HybridAttributeEntry gReverbTags[] = {
    {4, 1, offsetof(HybridSeedReverbPlayer, mSetReverbMsg), 0, "SetReverbMsg"},
    {4, 0, offsetof(HybridSeedReverbPlayer, mLevel), 1, "Level"},
    {4, 0, offsetof(HybridSeedReverbPlayer, mType), 2, "Type"},
    {},
};
constexpr HybridAttributeEntry gMixerTags[] = {
    {4, 1, offsetof(HybridSeedMixerPlayer, mApplyMsg), 0, "ApplyMsg"},
    {},
};
constexpr HybridAttributeTable gAmbienceTable(gAmbienceTags);
constexpr HybridAttributeTable gAmbienceSplineTable(gAmbienceSplineTags);
constexpr HybridAttributeTable gCrowdTable(gCrowdTags);
constexpr HybridAttributeTable gCrowdSplineTable(gCrowdSplineTags);
constexpr HybridAttributeTable gSoundFXTable(gSoundFXTags);
constexpr HybridAttributeTable gMusicTable(gMusicTags);
constexpr HybridAttributeTable gReverbTable(gReverbTags);
constexpr HybridAttributeTable gMixerTable(gMixerTags);

void AmbienceDefaults(HybridSeed* seed) {
    auto* own = static_cast<SA*>(seed);
    own->mRetrigger = 0u;
    own->mTimeofDay = kNoTimeOfDayMask;
    own->mPriority = static_cast<u32>(AudioPriority::HIGH);
}
void AmbienceSplineDefaults(HybridSeed* seed) {
    auto* own = static_cast<SS*>(seed);
    own->mRetrigger = 30u;
    own->mTimeofDay = kNoTimeOfDayMask;
    own->mPriority = static_cast<u32>(AudioPriority::MEDIUM);
    own->mStreamed = 1u;
    own->mSnapTo = 0u;
}
void CrowdDefaults(HybridSeed* seed) {
    auto* own = static_cast<SC*>(seed);
    own->mRetrigger = 30u;
    own->mPriority = static_cast<u32>(AudioPriority::HIGH);
    own->mStreamed = 1u;
}
void CrowdSplineDefaults(HybridSeed* seed) {
    auto* own = static_cast<SCS*>(seed);
    own->mRetrigger = 30u;
    own->mPriority = static_cast<u32>(AudioPriority::MEDIUM);
    own->mStreamed = 1u;
    own->mSnapTo = 0u;
}

// [SECTION] Shared steps

u32 Hash(const char* name) { return audio::helper::MakeHash(name); }

AudioPriority::EAudioPriority Priority(u32 value) { return static_cast<AudioPriority::EAudioPriority>(value); }

// The active timeline's game clock in ms.
u32 NowMs() {
    return static_cast<u32>(Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline].mTicks) /
           static_cast<u32>(cTime::kTicksPerMillisecond);
}

// Strictly later, not equal: after a play with no retrigger time the trigger time is the current
// millisecond, so a second attempt in that same millisecond is refused. A trigger time of 0 is
// ready as soon as the clock has passed 0 ms.
bool ReadyToRetrigger(const sAmbienceAttributes& a) { return NowMs() > a.mTriggerTime; }

bool TimeOfDayAllowed(const sAmbienceAttributes& a) {
    const s32 bit = static_cast<s32>(gTimeTableManager.m_CurrentTimeOfDay);
    // The range test comes first because shifting a 32-bit value by a negative count or by 32 or
    // more is undefined. With a mask of 5 (bits 0 and 2), times 0 and 2 pass and time 1 does not.
    return bit >= 0 && bit < 32 && (a.mTimeOfDay & (1u << bit)) != 0;
}

// Now plus the retrigger time plus 0 to 30 percent of it: r in [-0.3, 0.3) from the cosmetic stream, a
// negative share counting as none.
u32 NextTriggerTime(const sAmbienceAttributes& a) {
    RandomNumberManager* random = RandomNumberManager::ms_pInstance;
    // Without a random manager the interval is used exactly, with nothing added.
    const f32 r = random != nullptr ? random->NonCriticalFRand(-0.3f, 0.3f) : 0.0f;
    const f32 share = r * static_cast<f32>(a.mRetriggerTime);
    // The sign is tested before the cast, since converting a negative float to unsigned is
    // undefined. For a retrigger time of 30000 ms, r = 0.25 adds 7500 and gives now + 37500, while
    // r = -0.25 adds nothing and gives now + 30000. The wait is thus never shorter than the
    // retrigger time.
    const u32 extra = share > 0.0f ? static_cast<u32>(share) : 0u;
    return NowMs() + a.mRetriggerTime + extra;
}

// Runs after every start. A nonzero stop hash leaves the player active, so SimUpdate keeps
// replaying it until the stop line comes; a stop hash of zero gives one play per message. The
// trigger time is set in both cases, so a one-shot player also ignores play lines that come too
// soon.
void AfterPlay(sAmbienceAttributes& a) {
    a.mbActive = a.mStopHash != 0;
    a.mTriggerTime = NextTriggerTime(a);
}

// The camera's position: the debug camera's while it is active or enabled.
bool CameraPosition(cVector& position) {
    const CameraManager* cameras = CameraManager::ms_pInstance;
    if (cameras == nullptr) {
        return false;
    }
    const DebugCam& debug = cameras->m_DebugCam;
    // The condition groups as (active or enabled), since the conditional operator binds more
    // loosely than the or.
    position = debug.m_Active || debug.m_Enabled ? debug.m_Matrix.wa : cameras->m_ViewMatrix.wa;
    return true;
}

// Puts the entity on its curve nearest the camera; false when there is no camera or no curve.
bool PlaceOnCurve(Hybrid* entity, const BezierAttribute& curve, bool snap, s32& closest) {
    cVector camera;
    // The order matters: the data pointer is tested before the point count is asked for, and the
    // camera is read last, filling in the position used below. On failure neither the entity nor
    // the closest index has been touched, so the sound stays where it was.
    if (curve.mpData == nullptr || curve.GetControlPointCount() == 0 || !CameraPosition(camera)) {
        return false;
    }
    cVector point;
    // Snapping places the entity exactly on a control point, by evaluating the curve at offset 0
    // from it. Otherwise the entity can sit anywhere along the curve. Both ways go through the
    // caller's index, which it keeps from one update to the next.
    if (snap) {
        closest = curve.GetClosestControlPoint(camera, false, true);
        point = curve.EvaluateFromControlPoint(closest, 0.0f);
    } else {
        float u = 0.0f;
        point = curve.GetClosestPointOnSpline(camera, closest, u);
    }
    // Only the translation row is replaced, with w set to 1 as for a point; the entity's
    // orientation is kept.
    entity->mPosition.wa = cVector(point.x, point.y, point.z, 1.0f);
    return true;
}

// Sends an audio mail with the line through the handle (the crowd restarting itself).
void PostLine(cMailboxHandle& handle, u32 line) {
    // When no message can be created nothing is sent, and the crowd stays stopped until some other
    // play line reaches it.
    if (cAudioMailMessage* message = cAudioMailMessage::CreateNewMessage()) {
        message->m_MessageId = line;
        handle.SendMail(message);
    }
}

// The crowd's start: a fresh stream, or the sound-effect emitter it has (re-pointed) or a new one.
void StartCrowd(audio::IEmitter*& emitter, audio::StreamEmitter*& stream, const sAmbienceAttributes& a, u32 category,
                u32 positive) {
    // The stream pointer is overwritten without stopping what it held, so callers must first make
    // sure nothing is playing; both OnPlay methods do this with IsPlaying. The result may be null,
    // which they test before counting a play.
    if (a.mbStreamed) {
        stream = audio::helper::CreateStreamingEmitter(category, positive, a.mPriority);
        return;
    }
    // An emitter is kept between plays and given the category again, so a category changed by
    // Tweak takes effect at the next start. It is stopped before the resource is attached.
    if (emitter != nullptr) {
        emitter->Stop();
        emitter->AttachResource(category);
    } else {
        emitter = audio::helper::CreateSFXEmitter(category, false);
    }
    if (emitter != nullptr) {
        emitter->PlayEvent(positive);
    }
}

// Tweaks of the fields every ambience kind has, by the kind's own ordinals; true when handled.
struct AmbienceOrdinals {
    // The ordinal of each shared field in one kind's attribute table, or -1 where the kind has no
    // such field. The initialiser lists in the Tweak methods are positional, so the order here
    // must not change without changing them.
    s32 play, stop, retrigger, timeOfDay, priority, streamed, snap;
};

// Only stores values; a sound already playing is not restarted, and the new settings count from
// the next message or start. Returning false lets the crowd kinds go on to try their own four name
// fields. The value must not be null, which each caller checks first.
bool TweakAmbience(sAmbienceAttributes& a, const AmbienceOrdinals& o, u32 field, const void* value) {
    const auto f = static_cast<s32>(field);
    if (f == o.play) {
        a.mPlayHash = Hash(static_cast<const char*>(value));
    } else if (f == o.stop) {
        a.mStopHash = Hash(static_cast<const char*>(value));
    } else if (f == o.retrigger) {
        // Stored as given, in ms, by every kind.
        a.mRetriggerTime = HybridTweakValue<u32>(value);
        // Drops the wait worked out from the old interval, so a shorter time takes effect at once
        // instead of after the old one runs out.
        a.mTriggerTime = 0;
    } else if (f == o.timeOfDay) {
        a.mTimeOfDay = HybridTweakValue<u32>(value);
    } else if (f == o.priority) {
        a.mPriority = Priority(HybridTweakValue<u32>(value));
    } else if (f == o.streamed) {
        a.mbStreamed = *static_cast<const u8*>(value) != 0;
    } else if (f == o.snap) {
        a.mbSnap = HybridTweakValue<u32>(value) == 0;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// The object size, seed size, plugin table and attribute table in a record must all belong to the
// class that HybridConstruct is given. constinit makes the compiler reject a record that would
// need code at start-up, so the records are ready before any dynamic initialiser runs.
constinit HybridInfo gHybridAmbiencePlayerInfo("HybridAmbiencePlayer", HybridConstruct<Ambience>, gAmbienceOffsets.data(),
                                               &Ambience::mBaseID, sizeof(Ambience), sizeof(SA), &gAmbienceTable,
                                               AmbienceDefaults);
constinit HybridInfo gHybridAmbienceSplinePlayerInfo("HybridAmbienceSplinePlayer", HybridConstruct<AmbienceSpline>,
                                                     gAmbienceSplineOffsets.data(), &AmbienceSpline::mBaseID,
                                                     sizeof(AmbienceSpline), sizeof(SS), &gAmbienceSplineTable,
                                                     AmbienceSplineDefaults);
constinit HybridInfo gHybridAmbienceCrowdPlayerInfo("HybridAmbienceCrowdPlayer", HybridConstruct<Crowd>, gCrowdOffsets.data(),
                                                    &Crowd::mBaseID, sizeof(Crowd), sizeof(SC), &gCrowdTable, CrowdDefaults);
constinit HybridInfo gHybridAmbienceCrowdSplinePlayerInfo("HybridAmbienceCrowdSplinePlayer", HybridConstruct<CrowdSpline>,
                                                          gCrowdSplineOffsets.data(), &CrowdSpline::mBaseID,
                                                          sizeof(CrowdSpline), sizeof(SCS), &gCrowdSplineTable,
                                                          CrowdSplineDefaults);
constinit HybridInfo gHybridSoundFXPlayerInfo("HybridSoundFXPlayer", HybridConstruct<cHybridSoundFXPlayer>,
                                              gSoundFXOffsets.data(), &cHybridSoundFXPlayer::mBaseID,
                                              sizeof(cHybridSoundFXPlayer), sizeof(HybridSeedSoundFXPlayer), &gSoundFXTable,
                                              nullptr);
constinit HybridInfo gHybridMusicPlayerInfo("HybridMusicPlayer", HybridConstruct<cHybridMusicPlayer>, gMusicOffsets.data(),
                                            &cHybridMusicPlayer::mBaseID, sizeof(cHybridMusicPlayer),
                                            sizeof(HybridSeedMusicPlayer), &gMusicTable, nullptr);
constinit HybridInfo gHybridReverbPlayerInfo("HybridReverbPlayer", HybridConstruct<cHybridReverbPlayer>,
                                             gReverbOffsets.data(), &cHybridReverbPlayer::mBaseID,
                                             sizeof(cHybridReverbPlayer), sizeof(HybridSeedReverbPlayer), &gReverbTable,
                                             nullptr);
constinit HybridInfo gHybridMixerPlayerInfo("HybridMixerPlayer", HybridConstruct<cHybridMixerPlayer>, gMixerOffsets.data(),
                                            &cHybridMixerPlayer::mBaseID, sizeof(cHybridMixerPlayer),
                                            sizeof(HybridSeedMixerPlayer), &gMixerTable, nullptr);

void HybridRegisterAudioMailboxes() {
    cMailbox* const boxes[] = {&cHybridSoundFXPlayer::smMailbox, &cHybridMusicPlayer::smMailbox,
                               &cHybridReverbPlayer::smMailbox, &gAmbienceMailbox, &cHybridMixerPlayer::smMailbox};
    // The 5 is the length of the list above and must change with it.
    cPostOffice::RegisterMailboxes(boxes, 5);
}

// [SECTION] Mail

void Base::OpenMailbox(cMailbox& mailbox) {
    // Mail is only noticed by polling from SimUpdate, so the entity is marked not to sleep before
    // the handle is opened.
    mbDontSleep = 1;
    mMailbox.Create();
    mMailbox.Init(&mailbox, true, false);
}

// Undoes OpenMailbox in reverse order: the handle leaves the mailbox before it is destroyed.
void Base::CloseMailbox() {
    mMailbox.Deinit();
    mMailbox.Destroy();
}

// Empties the handle in one call, so several lines mailed since the last update are handled in the
// order GetMail returns them: play then stop in one batch starts and stops. When both hashes are
// equal the line counts as a play. The template's body lives in this source file, so it can only
// be instantiated from here unless it moves to the header.
template <typename OnPlay, typename OnStop>
void Base::ReadMail(u32 playHash, u32 stopHash, OnPlay onPlay, OnStop onStop) {
    while (const cMailMessage* mail = mMailbox.GetMail()) {
        // The class id and size are checked before the downcast, because a mailbox message is only
        // known by its base type; anything else is dropped.
        if (mail->muID == cAudioMailMessage::suMailMessageClassID && mail->muSize >= sizeof(cAudioMailMessage)) {
            const u32 line = static_cast<const cAudioMailMessage*>(mail)->m_MessageId;
            if (line == playHash) {
                onPlay();
            } else if (line == stopHash) {
                onStop();
            }
        }
        // Every message is removed, matching or not; a message left in place would keep the loop
        // from ending. It runs after the handlers, so the mail is still valid while they work.
        mMailbox.SetMailAsReadAndDelete();
    }
}

// Can be const because the counters are static, shared by all players of a kind. The name is
// replaced by a question mark when null, since passing null for %s is undefined.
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

// [SECTION] Point ambience

void cHybridAmbiencePlayer::Init(HybridSeed* seed) {
    OpenMailbox(gAmbienceMailbox);
    mAttributes = sAmbienceAttributes();
    if (const auto* own = static_cast<const SA*>(seed)) {
        mAttributes.mPlayHash = Hash(own->mPlayMsg.Get());
        mAttributes.mStopHash = Hash(own->mStopMsg.Get());
        // The seed holds seconds while the trigger time is compared in milliseconds: 2 becomes
        // 2000.
        mAttributes.mRetriggerTime = static_cast<u32>(own->mRetrigger) * 1000u;
        // A mask of 0 would allow no time of day at all, so it is taken as no restriction given.
        mAttributes.mTimeOfDay = own->mTimeofDay != 0u ? static_cast<u32>(own->mTimeofDay) : kNoTimeOfDayMask;
        mAttributes.mPriority = Priority(own->mPriority);
    }
}

void cHybridAmbiencePlayer::DeInit() {
    CloseMailbox();
    mAttributes.mbActive = false;
}

void cHybridAmbiencePlayer::Tweak(u32 field, const void* value) {
    if (value != nullptr) {
        TweakAmbience(mAttributes, {0, 1, 2, 3, 4, -1, -1}, field, value);
    }
}

// Mail comes first, so a stop line clears the active flag before the replay below is considered.
// In an update whose mail has just started the sound, the second OnPlay does nothing, because the
// new trigger time is not yet past.
void cHybridAmbiencePlayer::SimUpdate(const cTime&) {
    ReadMail(mAttributes.mPlayHash, mAttributes.mStopHash, [this] { OnPlay(); }, [this] { OnStop(); });
    if (mAttributes.mbActive) {
        OnPlay();
    }
}

void cHybridAmbiencePlayer::OnPlay() {
    // A play line that fails one of these tests is dropped, not queued. If the player is already
    // active, SimUpdate tries again each update; if not, another play line is needed.
    if (!ReadyToRetrigger(mAttributes) || !TimeOfDayAllowed(mAttributes) || mAmbience.IsPlaying()) {
        return;
    }
    mAmbience.Play(false, mAttributes.mPriority);
    CountPlay(eAMBIENCE, mAttributes.mPlayHash);
    AfterPlay(mAttributes);
}

// Leaves the trigger time alone, so a play line soon after a stop still has to wait out the rest
// of the interval.
void cHybridAmbiencePlayer::OnStop() {
    mAmbience.Stop();
    mAttributes.mbActive = false;
    CountStop(eAMBIENCE, mAttributes.mStopHash);
}

// [SECTION] Curve ambience

void cHybridAmbienceSplinePlayer::Init(HybridSeed* seed) {
    OpenMailbox(gAmbienceMailbox);
    mAttributes = sAmbienceAttributes();
    if (const auto* own = static_cast<const SS*>(seed)) {
        mAttributes.mPlayHash = Hash(own->mPlayMsg.Get());
        mAttributes.mStopHash = Hash(own->mStopMsg.Get());
        mAttributes.mRetriggerTime = own->mRetrigger;
        mAttributes.mTimeOfDay = own->mTimeofDay;
        mAttributes.mPriority = Priority(own->mPriority);
        mAttributes.mbStreamed = own->mStreamed != 0u;
        mAttributes.mbSnap = own->mSnapTo != 0u;
        mBezier = own->mBezier.Get();
    }
    mClosestIndex = 0;
}

void cHybridAmbienceSplinePlayer::DeInit() {
    CloseMailbox();
    mAttributes.mbActive = false;
}

void cHybridAmbienceSplinePlayer::Tweak(u32 field, const void* value) {
    // Ordinal 2, the curve, is not among these and is left unhandled: the curve can only come from
    // the seed.
    if (value != nullptr) {
        TweakAmbience(mAttributes, {0, 1, 3, 4, 5, 6, 7}, field, value);
    }
}

void cHybridAmbienceSplinePlayer::SimUpdate(const cTime&) {
    ReadMail(mAttributes.mPlayHash, mAttributes.mStopHash, [this] { OnPlay(); }, [this] { OnStop(); });
    // Position only matters while something sounds, so a silent player just tries to replay and
    // skips the curve search. A sound started here is placed on the curve from a later update.
    if (!mAudio.IsPlaying()) {
        if (mAttributes.mbActive) {
            OnPlay();
        }
        return;
    }
    if (PlaceOnCurve(this, mBezier, mAttributes.mbSnap, mClosestIndex)) {
        // The plugin is given the address of the entity's own translation, not a copy, so each
        // later move along the curve is visible through it. The address is valid only as long as
        // the entity is.
        mAudio.mpPosition = &mPosition.wa;
    }
}

void cHybridAmbienceSplinePlayer::OnPlay() {
    if (!ReadyToRetrigger(mAttributes) || !TimeOfDayAllowed(mAttributes) || mAudio.IsPlaying()) {
        return;
    }
    if (mAttributes.mbStreamed) {
        mAudio.PlayStreamed(mAttributes.mPriority, Callback0<void>());
    } else {
        mAudio.Play();
    }
    CountPlay(eAMBIENCE_SPLINE, mAttributes.mPlayHash);
    AfterPlay(mAttributes);
}

void cHybridAmbienceSplinePlayer::OnStop() {
    mAudio.Stop();
    mAttributes.mbActive = false;
    CountStop(eAMBIENCE_SPLINE, mAttributes.mStopHash);
}

// [SECTION] Point crowd

void cHybridAmbienceCrowdPlayer::Init(HybridSeed* seed) {
    OpenMailbox(gAmbienceMailbox);
    mAttributes = sAmbienceAttributes();
    if (const auto* own = static_cast<const SC*>(seed)) {
        mAttributes.mPlayHash = Hash(own->mPlayMsg.Get());
        mAttributes.mStopHash = Hash(own->mStopMsg.Get());
        mAttributes.mRetriggerTime = static_cast<u32>(own->mRetrigger) * 1000u;
        mAttributes.mPriority = Priority(own->mPriority);
        mAttributes.mbStreamed = own->mStreamed != 0u;
        mCategory = Hash(own->mCategory.Get());
        mPositiveEvent = Hash(own->mPositive.Get());
        mNegativeEvent = Hash(own->mNegative.Get());
        mNoCrowdEvent = Hash(own->mNoCrowd.Get());
    }
    mbNeutral = mNegativeEvent == mPositiveEvent || mNegativeEvent == 0;
    // The pointers are cleared without releasing anything, so DeInit must have run before a second
    // Init.
    mpCurrentEmitter = nullptr;
    mpCurrentStream = nullptr;
    mCrowdState = eNONE;
}

void cHybridAmbienceCrowdPlayer::DeInit() {
    CloseMailbox();
    mAttributes.mbActive = false;
    // The two sounds are let go differently: the sound-effect emitter belongs to this player and
    // is removed, while the stream is only stopped, because the ambience manager owns it.
    audio::helper::RemoveEmitter(mpCurrentEmitter);
    mpCurrentEmitter = nullptr;
    if (mpCurrentStream != nullptr) mpCurrentStream->Stop();
    mpCurrentStream = nullptr;
}

void cHybridAmbienceCrowdPlayer::Tweak(u32 field, const void* value) {
    // The -1 entries are time of day and snapping, which this kind lacks; OnPlay does not test the
    // time of day either.
    if (value == nullptr || TweakAmbience(mAttributes, {0, 1, 2, -1, 3, 8, -1}, field, value)) {
        return;
    }
    const char* name = static_cast<const char*>(value);
    switch (field) {
        case 4: mCategory = Hash(name); break;
        case 5: mPositiveEvent = Hash(name); break;
        case 6: mNegativeEvent = Hash(name); break;
        case 7: mNoCrowdEvent = Hash(name); break;
        default: break;
    }
}

void cHybridAmbienceCrowdPlayer::SimUpdate(const cTime&) {
    ReadMail(mAttributes.mPlayHash, mAttributes.mStopHash, [this] { OnPlay(); }, [this] { OnStop(); });
    // Read once, before the restart below can stop the sound. In an update that restarts, the
    // stream pointer is therefore kept, and it is cleared in a later update once IsPlaying reports
    // silence.
    const bool playing = IsPlaying();
    // A crowd that sounds in any other state is stopped and asks itself to start again by mail.
    // The line is sent after ReadMail has finished, so it cannot be handled in this same update,
    // and OnStop has cleared the active flag, so the replay below is skipped too. The restart
    // still has to pass OnPlay's tests.
    if (playing && mCrowdState != ePOSITIVE) {
        OnStop();
        mCrowdState = ePOSITIVE;
        PostLine(mMailbox, mAttributes.mPlayHash);
    }
    if (!playing && mAttributes.mbStreamed) {
        // The stream's emitter is the ambience manager's.
        mpCurrentStream = nullptr;
    }
    if (mAttributes.mbActive) {
        OnPlay();
    }
}

void cHybridAmbienceCrowdPlayer::OnPlay() {
    if (!ReadyToRetrigger(mAttributes) || IsPlaying()) {
        return;
    }
    StartCrowd(mpCurrentEmitter, mpCurrentStream, mAttributes, mCategory, mPositiveEvent);
    // The pointer that matters depends on the mode, and a failed start leaves it null and is not
    // counted. The state and trigger time are set all the same, so the next attempt waits for the
    // interval instead of coming every update.
    if (mAttributes.mbStreamed ? mpCurrentStream != nullptr : mpCurrentEmitter != nullptr) {
        CountPlay(eCROWD, mPositiveEvent);
    }
    mCrowdState = ePOSITIVE;
    AfterPlay(mAttributes);
}

// Both are stopped whichever mode is set now, since Tweak may have changed the streaming flag
// after the sound began. The emitter is kept for reuse by StartCrowd.
void cHybridAmbienceCrowdPlayer::OnStop() {
    if (mpCurrentEmitter != nullptr) {
        mpCurrentEmitter->Stop();
    }
    if (mpCurrentStream != nullptr) {
        mpCurrentStream->Stop();
    }
    mAttributes.mbActive = false;
    CountStop(eCROWD, mAttributes.mStopHash);
}

// [SECTION] Curve crowd

void cHybridAmbienceCrowdSplinePlayer::Init(HybridSeed* seed) {
    OpenMailbox(gAmbienceMailbox);
    mAttributes = sAmbienceAttributes();
    if (const auto* own = static_cast<const SCS*>(seed)) {
        mAttributes.mPlayHash = Hash(own->mPlayMsg.Get());
        mAttributes.mStopHash = Hash(own->mStopMsg.Get());
        mAttributes.mRetriggerTime = own->mRetrigger;
        mAttributes.mPriority = Priority(own->mPriority);
        mAttributes.mbStreamed = own->mStreamed != 0u;
        mAttributes.mbSnap = own->mSnapTo != 0u;
        mCategory = Hash(own->mCategory.Get());
        mPositiveEvent = Hash(own->mPositive.Get());
        mNegativeEvent = Hash(own->mNegative.Get());
        mNoCrowdEvent = Hash(own->mNoCrowd.Get());
        mBezier = own->mBezier.Get();
    }
    mpCurrentEmitter = nullptr;
    mpCurrentStream = nullptr;
    mCrowdState = eNONE;
    mClosestIndex = 0;
}

void cHybridAmbienceCrowdSplinePlayer::DeInit() {
    CloseMailbox();
    mAttributes.mbActive = false;
    audio::helper::RemoveEmitter(mpCurrentEmitter);
    mpCurrentEmitter = nullptr;
    if (mpCurrentStream != nullptr) mpCurrentStream->Stop();
    mpCurrentStream = nullptr;
}

void cHybridAmbienceCrowdSplinePlayer::Tweak(u32 field, const void* value) {
    if (value == nullptr || TweakAmbience(mAttributes, {0, 1, 3, -1, 8, 9, 10}, field, value)) {
        return;
    }
    const char* name = static_cast<const char*>(value);
    switch (field) {
        case 4: mCategory = Hash(name); break;
        case 5: mPositiveEvent = Hash(name); break;
        case 6: mNegativeEvent = Hash(name); break;
        case 7: mNoCrowdEvent = Hash(name); break;
        default: break;
    }
}

void cHybridAmbienceCrowdSplinePlayer::SimUpdate(const cTime&) {
    ReadMail(mAttributes.mPlayHash, mAttributes.mStopHash, [this] { OnPlay(); }, [this] { OnStop(); });
    // A finished stream is forgotten before OnPlay can run, because its emitter is not this
    // player's to keep.
    if (!IsPlaying()) {
        if (mAttributes.mbStreamed) {
            mpCurrentStream = nullptr;
        }
        if (mAttributes.mbActive) {
            OnPlay();
        }
        return;
    }
    if (PlaceOnCurve(this, mBezier, mAttributes.mbSnap, mClosestIndex)) {
        // These emitters are told their position by value, so it has to be sent again on every
        // update in which the entity is placed.
        if (mpCurrentEmitter != nullptr) mpCurrentEmitter->SetPos(mPosition.wa.x, mPosition.wa.y, mPosition.wa.z);
        if (mpCurrentStream != nullptr) mpCurrentStream->SetPos(mPosition.wa.x, mPosition.wa.y, mPosition.wa.z);
    }
    // The same restart by mail as the point crowd, but placed after the early return, since it
    // only concerns a crowd that is sounding.
    if (mCrowdState != ePOSITIVE) {
        OnStop();
        mCrowdState = ePOSITIVE;
        PostLine(mMailbox, mAttributes.mPlayHash);
    }
}

void cHybridAmbienceCrowdSplinePlayer::OnPlay() {
    if (!ReadyToRetrigger(mAttributes) || IsPlaying()) {
        return;
    }
    StartCrowd(mpCurrentEmitter, mpCurrentStream, mAttributes, mCategory, mPositiveEvent);
    if (mAttributes.mbStreamed ? mpCurrentStream != nullptr : mpCurrentEmitter != nullptr) {
        CountPlay(eCROWD_SPLINE, mPositiveEvent);
    }
    mCrowdState = ePOSITIVE;
    AfterPlay(mAttributes);
}

void cHybridAmbienceCrowdSplinePlayer::OnStop() {
    if (mpCurrentEmitter != nullptr) {
        mpCurrentEmitter->Stop();
    }
    if (mpCurrentStream != nullptr) {
        mpCurrentStream->Stop();
    }
    mAttributes.mbActive = false;
    CountStop(eCROWD_SPLINE, mAttributes.mStopHash);
}

// [SECTION] Simple players

void cHybridSoundFXPlayer::Init(HybridSeed* seed) {
    OpenMailbox(smMailbox);
    if (const auto* own = static_cast<const HybridSeedSoundFXPlayer*>(seed)) {
        mPlayHash = Hash(own->mPlayMsg.Get());
        mStopHash = Hash(own->mStopMsg.Get());
    }
}

// No retrigger time or active flag here: each play line plays once, even if the sound is still
// going.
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

void cHybridMusicPlayer::Init(HybridSeed* seed) {
    OpenMailbox(smMailbox);
    if (const auto* own = static_cast<const HybridSeedMusicPlayer*>(seed)) {
        mPlayHash = Hash(own->mPlayMsg.Get());
    }
}

void cHybridMusicPlayer::SimUpdate(const cTime&) {
    ReadMail(
        mPlayHash, 0,
        [this] {
            mMusic.Play();
            CountPlay(eMUSIC, mPlayHash);
        },
        [] {});
}

void cHybridReverbPlayer::Init(HybridSeed* seed) {
    OpenMailbox(smMailbox);
    if (const auto* own = static_cast<const HybridSeedReverbPlayer*>(seed)) {
        mSetReverbHash = Hash(own->mSetReverbMsg.Get());
        mLevel = own->mLevel;
        mType = static_cast<EReverbType>(static_cast<u32>(own->mType));
    }
}

void cHybridReverbPlayer::DeInit() {
    CloseMailbox();
    // The global is a raw pointer to the last reverb applied, so it must not outlive this entity.
    // It is cleared only when it points here; if another player has taken over since, its claim
    // stays.
    if (g_pCurrentReverb == this) {
        g_pCurrentReverb = nullptr;
    }
}

// Only ordinal 1, the level, can be changed live. It is stored for later messages and also passed
// to the plugin at once, without waiting for one.
void cHybridReverbPlayer::Tweak(u32 field, const void* value) {
    if (field == 1 && value != nullptr) {
        mLevel = HybridTweakValue<f32>(value);
        mReverb.SetLevel(mLevel);
    }
}

void cHybridReverbPlayer::SimUpdate(const cTime&) {
    ReadMail(
        mSetReverbHash, 0,
        [this] {
            mReverb.SetLevel(mLevel);
            g_pCurrentReverb = this;
            // Both sizes start at 5 and differ in the second value, 40 for large and 20 for small.
            // Any other type leaves the 3D reverb settings as they were, though this player still
            // becomes the current reverb. Without an audio main only this step is skipped.
            if (mType == LARGE) {
                if (gAudioMain != nullptr) gAudioMain->Set3DReverbInfo(5.0f, 40.0f);
            } else if (mType == SMALL) {
                if (gAudioMain != nullptr) gAudioMain->Set3DReverbInfo(5.0f, 20.0f);
            }
            CountPlay(eREVERB, mSetReverbHash);
        },
        [] {});
}

void cHybridMixerPlayer::Init(HybridSeed* seed) {
    OpenMailbox(smMailbox);
    if (const auto* own = static_cast<const HybridSeedMixerPlayer*>(seed)) {
        mApplyHash = Hash(own->mApplyMsg.Get());
    }
}

void cHybridMixerPlayer::SimUpdate(const cTime&) {
    ReadMail(
        mApplyHash, 0,
        [this] {
            // The mix is applied again for each matching line; there is no stop line that undoes
            // it.
            mMixer.Apply();
            CountPlay(eMIXER, mApplyHash);
        },
        [] {});
}
