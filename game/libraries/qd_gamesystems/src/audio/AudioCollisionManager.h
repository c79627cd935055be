#pragma once
// Collision audio: entities with a collision-audio plugin report their contacts here; each is queued
// (six at most between two steps, one per entity while its last contact is under 21 ms old), then a
// sound is chosen from the collision database by material, size and type and played on one of ten
// emitters with a volume that grows with the impact speed. Scrapes start paused on one of three
// emitters and sound only while the object slides. Times are ms of the active game clock; the same
// pair of entities sounds at most once in 300 ms. Main thread only.
#include "Maths/cVector.h"
#include "audio/collision/AudioCollisionDatabase.h"
#include "hybrid_reference/HybridRef.h"
#include "physics/PhysicsHelper.h"
#include "platform/types.h"

class Hybrid;
class cTime;

namespace audio {
class IEmitter;
}

// What a sounding entity reports of one collision.
struct AudioCollisionInfo {
    u32 mObjectMaterial = 0;  // name hashes of the sounding entity as a collision object
    u32 mObjectSize = 0;
    u32 mObjectType = 0;
    f32 mXObjectPos = 0.0f;
    f32 mYObjectPos = 0.0f;
    f32 mZObjectPos = 0.0f;
    f32 mWObjectPos = 0.0f;
    cVector mCollisionNormal = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 mMySpeed = 0.0f;
    u32 mMyId = 0;     // entity name hashes; mOtherId may be one of the manager's kinds instead
    u32 mOtherId = 0;
    HybridRef mMyHybridRef;
    HybridRef mOtherHybridRef;
    CollisionFilterInfo mFilterInfo;
    u32 mTimeFromLastCollision = 0;  // ms
};

// FNV-1 over the lower-cased name, as the game's audio names hash.
constexpr u32 AudioCollisionNameHash(const char* name) {
    u32 h = 0x811C9DC5u;
    for (; *name != '\0'; ++name) {
        s32 c = static_cast<signed char>(*name);
        if (c >= 'A' && c <= 'Z') {
            c += 32;
        }
        h = (h * 16777619u) ^ static_cast<u32>(c);
    }
    return h;
}

// A float volume + 0.5 as the console's truncating conversion gives it: 0x80000000 for a value that
// is not a number or is out of the 32-bit range (undefined in C++).
s32 AudioVolumeToInt(f32 volume);

struct AudioCollisionMessage {
    AudioCollisionInfo mInfo;
    bool m_bPlayerAction = false;
};

// Six pending notifications in a ring.
class AudioCollisionQueue {
public:
    static constexpr u32 kSize = 6;
    void Init() { Clear(); }
    void Clear();
    // False when full.
    bool PushNewMessage(const AudioCollisionInfo& info, bool flag);
    // Null when empty.
    AudioCollisionMessage* PopNextMessage();
    bool IdExistsInQueue(u32 myId) const;
    u32 Size() const { return m_QueueSize; }
    // Lets go of the message's entity references.
    static void Forget(AudioCollisionMessage& message);

private:
    u32 m_QueueSize = 0;
    AudioCollisionMessage m_Queue[kSize];
    u32 m_Head = 0;
    u32 m_Tail = 0;
};

class AudioCollisionPlayer {
public:
    static constexpr u32 kEmitters = 10;
    void Init();
    void DeInit();
    // False when the pair sounded less than 300 ms ago (still playing) or every emitter plays.
    bool Play(u32 myId, u32 otherId, u32 category, u32 event, f32 volume, const cVector& position);
    void Stop(u32 myId, u32 otherId);
    u32 GetNumCollisions() const;

    struct Slot {
        audio::IEmitter* mpEmitter = nullptr;
        u32 mMyId = 0;
        u32 mOtherId = 0;
        u32 mStartTime = 0;
    };
    Slot mEmitters[kEmitters];
};

struct ScrapePlayInfo {
    Hybrid* pMyHybrid = nullptr;
    u32 myID = 0;
    u32 otherID = 0;
    u32 playCategory = 0;
    u32 playEvent = 0;
    f32 playVolume = 0.0f;
    cVector scrapePosition = cVector(0.0f, 0.0f, 0.0f);
};

class AudioScrapePlayer {
public:
    static constexpr u32 kEmitters = 3;
    void Init();
    void DeInit();
    // Lets a paused scrape sound while its entity slides, and stops it when it does not.
    void SimUpdate(const cTime& time);
    // Started paused; nothing when the pair already scrapes or no emitter is free.
    void Play(const ScrapePlayInfo& info);

    struct Slot {
        audio::IEmitter* mpEmitter = nullptr;
        Hybrid* mpMyHybrid = nullptr;
        u32 mScrapeTime = 0;
        u32 mMyId = 0;
        u32 mOtherId = 0;
        bool mbTriggered = false;
    };
    Slot mEmitters[kEmitters];
};

class AudioCollisionManager {
public:
    static constexpr u32 OBJECT_HAS_HIT_WORLD = AudioCollisionNameHash("HasHitWorld");
    static constexpr u32 OBJECT_MOVE = AudioCollisionNameHash("ObjectMove");
    static constexpr u32 SCRAPE = AudioCollisionNameHash("scrape");
    static constexpr u32 FIND_IMPACT = AudioCollisionNameHash("impact");
    static constexpr u32 FIND_MOVE = AudioCollisionNameHash("move");
    static constexpr u32 NOVALUE = AudioCollisionNameHash("0");  // an attribute not given
    // The size and type the content tools give a world surface.
    static constexpr u32 kSurfaceSize = 0x9B8E862Fu;
    static constexpr u32 kDefaultGroup = 0x36B5C2EFu;

    // The last notification, for the program's readers.
    struct Report {
        u32 mMyId = 0;
        u32 mOtherId = 0;
        u32 mObjectMaterial = 0;
        u32 mObjectSize = 0;
        u32 mObjectType = 0;
        u32 mTimeFromLastCollision = 0;
        f32 mMySpeed = 0.0f;
        bool mFlag = false;
    };

    void Init();
    void DeInit();
    // Processes what was queued when the step began, oldest first; then the scrapes.
    void SimUpdate(const cTime& time);
    void Notify(AudioCollisionInfo& info, bool start);
    void ProcessCollisions(AudioCollisionInfo& info, bool start);
    void PlayWorldSound(AudioCollisionInfo& info, u32 kind);
    void PlayWorldSoundWithSurfaceMapping(AudioCollisionInfo& info, u32 kind);
    void PlayObjectSound(AudioCollisionInfo& info, u32 kind);
    void PlayWorldScrape(AudioCollisionInfo& info, u32 kind);
    void Stop(AudioCollisionInfo& info);
    // The material hash of a world surface's group.
    static u32 GetMaterialGroup(u32 surface);

    u32 NotifyCount() const { return mNotifyCount; }
    u32 PlayedCount() const { return mPlayedCount; }
    u32 DroppedCount() const { return mDroppedCount; }
    const Report& LastReport() const { return mLastReport; }
    void ResetForTests();

    AudioCollisionDatabase mDatabase;
    AudioCollisionPlayer mCollisionPlayer;
    AudioScrapePlayer mScrapePlayer;
    AudioCollisionQueue mAudioCollisionQueue;

private:
    void PlayFound(const AudioCollisionInfo& info, const CollisionSound* sound, f32 volume);

    u32 mNotifyCount = 0;
    u32 mPlayedCount = 0;
    u32 mDroppedCount = 0;
    Report mLastReport;
};
