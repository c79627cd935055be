/*
 * Turns collision reports into sounds. Notify queues a report, SimUpdate drains the queue, and
 * ProcessCollisions picks the database lookup by mOtherId, which holds either a special code or
 * another object's id. Impacts and movement go to the collision player, which starts them at once;
 * scrapes skip the queue and go to the scrape player, which starts them paused and lets them sound
 * when the object slides. Both players work with a fixed set of emitters made in Init, so Init
 * must come first, and a sound that finds no emitter available is dropped.
 */
#include "audio/AudioCollisionManager.h"

#include <algorithm>
#include <iterator>

#include "Common/PlatformTrace.h"
#include "Maths/cTime.h"
#include "audio/AudioHelper.h"
#include "game_timer/GameTimer.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/collision_audio/PluginCollisionAudio.h"
#include "plugins/physics/PluginPhysics.h"

namespace {

// Serves both players: a pair's impact is not repeated within this time, and a scrape is left
// alone this long after its start.
constexpr u32 kRepeatMs = 300;
// Counted from a scrape's start: how long it may wait for movement, and how long an untriggered
// slot rests before it is used again.
constexpr u32 kScrapeWaitMs = 1000;
constexpr u32 kQueueGapMs = 21;
constexpr f32 kSlideStart = 0.09f;   // squared linear speed that lets a scrape sound
constexpr f32 kSlideKeep = 0.36f;    // squared linear speed below which it stops
constexpr f32 kSpinStop = 4.0f;      // squared angular speed above which it stops

u32 NowMs() { return GameTimer::Now(); }

f32 Clamp100(f32 volume) { return std::clamp(volume, 0.0f, 100.0f); }

// The volume grows with the square of the speed. At speed 1 and scale 0.1, s is 20 and the result
// 0.1 + 0.1 * 400 = 40.1; at speed 2 it would be 160.1 and is cut to 100.
f32 ImpactVolume(f32 speed, f32 scale) {
    const f32 s = 20.0f * speed;
    return Clamp100(0.1f + scale * s * s);
}

// Compared with squared limits, which spares the square root: kSpinStop of 4 means an angular
// speed of 2.
f32 LengthSquared(const cVector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

}  // namespace

s32 AudioVolumeToInt(f32 volume) {
    // Adding a half before the cut rounds volumes from 0 up to the nearest whole number: 40.1
    // gives 40, 60.6 gives 61.
    const f32 value = volume + 0.5f;
    // The test is written in the negative so that NaN fails it too. Casting NaN or a value outside
    // the range of s32 would be undefined, so those get the lowest s32 instead.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return static_cast<s32>(0x80000000u);
    return static_cast<s32>(value);
}

// [SECTION] Queue

void AudioCollisionQueue::Clear() {
    // Goes over the whole array, not just the queued part, so no slot keeps a reference to an
    // entity.
    for (AudioCollisionMessage& message : m_Queue) Forget(message);
    m_QueueSize = 0;
    m_Head = 0;
    m_Tail = 0;
}

void AudioCollisionQueue::Forget(AudioCollisionMessage& message) {
    message.mInfo.mMyHybridRef.UnRegister();
    message.mInfo.mOtherHybridRef.UnRegister();
}

bool AudioCollisionQueue::PushNewMessage(const AudioCollisionInfo& info, bool flag) {
    // The size tells full from empty; head and tail are equal in both cases.
    if (m_QueueSize >= kSize) return false;
    m_Queue[m_Tail].mInfo = info;
    m_Queue[m_Tail].m_bPlayerAction = flag;
    m_Tail = (m_Tail + 1) % kSize;
    ++m_QueueSize;
    return true;
}

AudioCollisionMessage* AudioCollisionQueue::PopNextMessage() {
    if (m_QueueSize == 0) return nullptr;
    // Points into the ring itself. The slot counts as free from here on, so the caller must be
    // done with the message before a push can reuse it.
    AudioCollisionMessage* message = &m_Queue[m_Head];
    m_Head = (m_Head + 1) % kSize;
    --m_QueueSize;
    return message;
}

bool AudioCollisionQueue::IdExistsInQueue(u32 myId) const {
    for (u32 i = 0; i < m_QueueSize; ++i) {
        // Walks from the oldest message and wraps at the end of the array, so stale entries
        // outside the queued part are not matched.
        if (m_Queue[(m_Head + i) % kSize].mInfo.mMyId == myId) return true;
    }
    return false;
}

// [SECTION] Collision player

void AudioCollisionPlayer::Init() {
    for (Slot& slot : mEmitters) {
        // Only slots without a live emitter are filled, so a repeated Init, as in ResetForTests,
        // keeps the emitters it already has.
        if (!audio::helper::IsLiveEmitter(slot.mpEmitter)) slot = Slot{audio::helper::CreateSFXEmitter(0, false)};
    }
}

void AudioCollisionPlayer::DeInit() {
    for (Slot& slot : mEmitters) {
        // An emitter that is no longer live is just forgotten, not removed again.
        if (audio::helper::IsLiveEmitter(slot.mpEmitter)) audio::helper::RemoveEmitter(slot.mpEmitter);
        slot = Slot{};
    }
}

bool AudioCollisionPlayer::Play(u32 myId, u32 otherId, u32 category, u32 event, f32 volume, const cVector& position) {
    const u32 now = NowMs();
    for (const Slot& slot : mEmitters) {
        // The pair matches in either order, since both objects may report the same impact and it
        // should sound once.
        const bool pair = (slot.mMyId == myId && slot.mOtherId == otherId) || (slot.mMyId == otherId && slot.mOtherId == myId);
        // Unsigned: a start time ahead of the clock (a clock set back) is a long time ago.
        if (pair && slot.mpEmitter != nullptr && slot.mpEmitter->IsPlaying() && now - slot.mStartTime < kRepeatMs) return false;
    }
    for (Slot& slot : mEmitters) {
        // The first emitter not playing is taken. If all are busy the new sound is dropped; none
        // is cut short for it.
        if (slot.mpEmitter == nullptr || slot.mpEmitter->IsPlaying()) continue;
        slot.mStartTime = now;
        slot.mMyId = myId;
        slot.mOtherId = otherId;
        slot.mpEmitter->AttachResource(category);
        slot.mpEmitter->SetPos(position.x, position.y, position.z);
        slot.mpEmitter->PlayEvent(event);
        slot.mpEmitter->SetVolume(static_cast<u32>(AudioVolumeToInt(volume)));
        return true;
    }
    return false;
}

void AudioCollisionPlayer::Stop(u32 myId, u32 otherId) {
    for (Slot& slot : mEmitters) {
        // Unlike the check in Play, the ids must match in the order they were given when the sound
        // was started.
        if (slot.mpEmitter != nullptr && slot.mpEmitter->IsPlaying() && slot.mMyId == myId && slot.mOtherId == otherId) {
            slot.mpEmitter->Stop();
        }
    }
}

u32 AudioCollisionPlayer::GetNumCollisions() const {
    return static_cast<u32>(std::count_if(std::begin(mEmitters), std::end(mEmitters), [](const Slot& slot) {
        return slot.mpEmitter != nullptr && slot.mpEmitter->IsPlaying();
    }));
}

// [SECTION] Scrape player

void AudioScrapePlayer::Init() {
    for (Slot& slot : mEmitters) {
        if (!audio::helper::IsLiveEmitter(slot.mpEmitter)) slot = Slot{audio::helper::CreateSFXEmitter(0, false)};
    }
}

void AudioScrapePlayer::DeInit() {
    for (Slot& slot : mEmitters) {
        if (audio::helper::IsLiveEmitter(slot.mpEmitter)) audio::helper::RemoveEmitter(slot.mpEmitter);
        slot = Slot{};
    }
}

void AudioScrapePlayer::Play(const ScrapePlayInfo& info) {
    for (const Slot& slot : mEmitters) {
        // One scrape per pair at a time: repeated reports while it plays, or waits paused, change
        // nothing.
        const bool pair = (slot.mMyId == info.myID && slot.mOtherId == info.otherID) ||
                          (slot.mMyId == info.otherID && slot.mOtherId == info.myID);
        if (pair && slot.mpEmitter != nullptr && slot.mpEmitter->IsPlaying()) return;
    }
    const u32 now = NowMs();
    for (Slot& slot : mEmitters) {
        if (slot.mpEmitter == nullptr || slot.mpEmitter->IsPlaying()) continue;
        // A slot whose scrape never got going, or was stopped, rests until a second after that
        // scrape began. This keeps a steady run of reports from restarting it at once.
        if (!slot.mbTriggered && now - slot.mScrapeTime < kScrapeWaitMs) continue;
        slot.mpMyHybrid = info.pMyHybrid;
        slot.mScrapeTime = now;
        slot.mMyId = info.myID;
        slot.mOtherId = info.otherID;
        slot.mpEmitter->AttachResource(info.playCategory);
        slot.mpEmitter->SetPos(info.scrapePosition.x, info.scrapePosition.y, info.scrapePosition.z);
        slot.mpEmitter->PlayEvent(info.playEvent);
        slot.mpEmitter->SetVolume(static_cast<u32>(AudioVolumeToInt(info.playVolume)));
        // Started and paused at once, so nothing is heard until SimUpdate has seen the object
        // slide. SimUpdate can resume it only if a paused emitter still reports that it is
        // playing.
        slot.mpEmitter->Pause();
        return;
    }
}

void AudioScrapePlayer::SimUpdate(const cTime& time) {
    // Three ticks make a millisecond. The result is compared with start times from NowMs, so both
    // must follow the same clock; as the subtraction is unsigned, a time behind the start would
    // look like a very long wait.
    const u32 now = static_cast<u32>(time.mTicks / 3);
    for (Slot& slot : mEmitters) {
        if (slot.mpEmitter == nullptr) break;
        if (!slot.mpEmitter->IsPlaying() || now - slot.mScrapeTime <= kRepeatMs) continue;
        // These stay zero if there is no entity or no physics plugin, so such a scrape counts as
        // not moving.
        cVector linear(0.0f, 0.0f, 0.0f);
        cVector angular(0.0f, 0.0f, 0.0f);
        if (slot.mpMyHybrid != nullptr) {
            const cVector& at = slot.mpMyHybrid->mPosition.GetAxisW();
            slot.mpEmitter->SetPos(at.x, at.y, at.z);
            if (auto* physics = static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(slot.mpMyHybrid, ePLUGIN_PHYSICS))) {
                physics->GetLinearVelocity(linear);
                physics->GetAngularVelocity(angular);
            }
        }
        if (!slot.mbTriggered) {
            // The first step that sees enough linear speed lets the held scrape be heard; without
            // it the scrape is stopped unheard after kScrapeWaitMs.
            if (LengthSquared(linear) > kSlideStart) {
                slot.mpEmitter->UnPause();
                slot.mbTriggered = true;
            } else if (now - slot.mScrapeTime > kScrapeWaitMs) {
                slot.mpEmitter->Stop();
            }
        } else {
            // An object that spins this fast no longer counts as sliding, even if it is still
            // moving along.
            if (LengthSquared(angular) > kSpinStop) {
                slot.mpEmitter->Stop();
                slot.mbTriggered = false;
            }
            if (LengthSquared(linear) < kSlideKeep) {
                slot.mpEmitter->Stop();
                slot.mbTriggered = false;
            }
        }
    }
}

// [SECTION] Manager

void AudioCollisionManager::Init() {
    mCollisionPlayer.Init();
    mScrapePlayer.Init();
    mDatabase.Init(NOVALUE);
    mAudioCollisionQueue.Init();
}

void AudioCollisionManager::DeInit() {
    mCollisionPlayer.DeInit();
    mScrapePlayer.DeInit();
    mAudioCollisionQueue.Clear();
}

void AudioCollisionManager::ResetForTests() {
    mAudioCollisionQueue.Clear();
    mDatabase.UnRegisterData();
    mNotifyCount = 0;
    mPlayedCount = 0;
    mDroppedCount = 0;
    mLastReport = Report{};
    Init();
}

// Maps a surface number to the hashed name of a material group, the form the database lookup
// takes. Surface 12 gives "carpet"; an unlisted one, such as 4, gives kDefaultGroup.
u32 AudioCollisionManager::GetMaterialGroup(u32 surface) {
    switch (surface) {
        case 1: case 2: case 3: return AudioCollisionNameHash("Wood");
        case 5: case 6: case 7: case 20: return AudioCollisionNameHash("GRASS");
        case 8: case 9: case 10: case 11: case 14: case 15: case 18: return AudioCollisionNameHash("Stone");
        case 12: return AudioCollisionNameHash("carpet");
        case 13: case 19: return AudioCollisionNameHash("Metal");
        default: return kDefaultGroup;
    }
}

void AudioCollisionManager::Notify(AudioCollisionInfo& info, bool start) {
    mLastReport = {info.mMyId, info.mOtherId, info.mObjectMaterial, info.mObjectSize, info.mObjectType,
                   info.mTimeFromLastCollision, info.mMySpeed, start};
    // Recorded and counted before the filtering below, so the number includes reports that are
    // then dropped.
    ++mNotifyCount;
    if (info.mOtherId == SCRAPE) {
        ProcessCollisions(info, start);
        return;
    }
    // Both conditions are needed to drop a report: 20 ms after the last collision it goes only if
    // the same object is already waiting, and from 21 ms on it is queued in any case.
    if (info.mTimeFromLastCollision < kQueueGapMs && mAudioCollisionQueue.IdExistsInQueue(info.mMyId)) {
        ++mDroppedCount;
        return;
    }
    // A full queue loses the new report, not an old one, and it is counted with those dropped
    // above.
    if (!mAudioCollisionQueue.PushNewMessage(info, start)) ++mDroppedCount;
}

void AudioCollisionManager::SimUpdate(const cTime& time) {
    // The count is taken once, so a report queued while these are processed waits for the next
    // step.
    for (u32 n = mAudioCollisionQueue.Size(); n > 0; --n) {
        AudioCollisionMessage* message = mAudioCollisionQueue.PopNextMessage();
        if (message == nullptr) break;
        ProcessCollisions(message->mInfo, message->m_bPlayerAction);
        // A processed message holds no entity: the references would outlive what they point at.
        AudioCollisionQueue::Forget(*message);
    }
    mScrapePlayer.SimUpdate(time);
}

void AudioCollisionManager::ProcessCollisions(AudioCollisionInfo& info, bool start) {
    // The special codes are tested first; whatever is left is taken as the id of another object.
    // Impacts sound only on start, while OBJECT_MOVE also uses the end of the contact, to stop its
    // sound.
    if (info.mOtherId == OBJECT_HAS_HIT_WORLD) {
        if (start) PlayWorldSoundWithSurfaceMapping(info, FIND_IMPACT);
    } else if (info.mOtherId == OBJECT_MOVE) {
        if (start) {
            PlayWorldSound(info, FIND_MOVE);
        } else {
            Stop(info);
        }
    } else if (info.mOtherId == SCRAPE) {
        // The start flag is not looked at here, so a scrape report with either value asks for the
        // sound.
        PlayWorldScrape(info, SCRAPE);
    } else if (start) {
        PlayObjectSound(info, FIND_IMPACT);
    }
}

void AudioCollisionManager::PlayFound(const AudioCollisionInfo& info, const CollisionSound* sound, f32 volume) {
    if (sound == nullptr) return;
    const cVector at(info.mXObjectPos, info.mYObjectPos, info.mZObjectPos);
    // Counts only sounds that really started, not those refused as repeats or for lack of an
    // emitter.
    if (mCollisionPlayer.Play(info.mMyId, info.mOtherId, sound->mCategory, sound->mEvent, volume, at)) ++mPlayedCount;
}

void AudioCollisionManager::PlayWorldSound(AudioCollisionInfo& info, u32 kind) {
    const CollisionObject me{info.mObjectMaterial, info.mObjectSize, info.mObjectType};
    // The larger scale makes movement louder than an impact at equal speed: 60.1 against 40.1 at
    // speed 1.
    PlayFound(info, mDatabase.Find(me, kind), ImpactVolume(info.mMySpeed, 0.15f));
}

void AudioCollisionManager::PlayWorldSoundWithSurfaceMapping(AudioCollisionInfo& info, u32 kind) {
    const CollisionObject me{info.mObjectMaterial, info.mObjectSize, info.mObjectType};
    // The world is described by the surface that was hit, not by an entity: its group comes from
    // the collision identifier, its size and type are fixed values.
    const CollisionObject surface{GetMaterialGroup(info.mFilterInfo.m_CollisionIdentifier), kSurfaceSize, kDefaultGroup};
    PlayFound(info, mDatabase.Find(me, surface, kind), ImpactVolume(info.mMySpeed, 0.1f));
}

void AudioCollisionManager::PlayObjectSound(AudioCollisionInfo& info, u32 kind) {
    const CollisionObject me{info.mObjectMaterial, info.mObjectSize, info.mObjectType};
    // Keeps its default description if the other entity can no longer be reached or has no
    // collision audio plugin; the lookup is made all the same.
    CollisionObject other;
    if (Hybrid* hybrid = info.mOtherHybridRef.GetpHybrid()) {
        if (auto* plugin = static_cast<PluginCollisionAudio*>(gHybridManager.GetpPlugin(hybrid, ePLUGIN_COLLISION_AUDIO))) {
            const AudioCollisionInfo& theirs = plugin->mCollisionInfo;
            other = {theirs.mObjectMaterial, theirs.mObjectSize, theirs.mObjectType};
        }
    }
    PlayFound(info, mDatabase.Find(me, other, kind), ImpactVolume(info.mMySpeed, 0.1f));
}

void AudioCollisionManager::PlayWorldScrape(AudioCollisionInfo& info, u32 kind) {
    const CollisionObject me{info.mObjectMaterial, info.mObjectSize, info.mObjectType};
    const CollisionSound* sound = mDatabase.Find(me, kind);
    if (sound == nullptr) return;
    ScrapePlayInfo play;
    play.pMyHybrid = info.mMyHybridRef.GetpHybrid();
    play.myID = info.mMyId;
    play.otherID = info.mOtherId;
    play.playCategory = sound->mCategory;
    play.playEvent = sound->mEvent;
    // Linear in speed, unlike an impact, and with a floor: 20 at rest, 40 at speed 1.
    play.playVolume = 20.0f * (1.0f + info.mMySpeed);
    play.scrapePosition = cVector(info.mXObjectPos, info.mYObjectPos, info.mZObjectPos);
    mScrapePlayer.Play(play);
}

// For movement the other id is the OBJECT_MOVE code, the same one the sound was started with, so
// the ordered match in the player finds it.
void AudioCollisionManager::Stop(AudioCollisionInfo& info) { mCollisionPlayer.Stop(info.mMyId, info.mOtherId); }
