#pragma once
// The collision-sound manager as the plugins reach it: each collision reported is traced and recorded
// for its readers; choosing and playing the sound from the collision database is not attached yet.
// Main thread only.
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "physics/PhysicsHelper.h"
#include "platform/types.h"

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
class AudioCollisionManager {
public:
    static constexpr u32 OBJECT_HAS_HIT_WORLD = AudioCollisionNameHash("HasHitWorld");
    static constexpr u32 NOVALUE = AudioCollisionNameHash("0");  // an attribute not given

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

    void Init() {}
    // Forgets every collision heard (a chapter change).
    void DeInit() { *this = AudioCollisionManager(); }
    void Notify(AudioCollisionInfo& info, bool flag);
    u32 NotifyCount() const { return mNotifyCount; }
    const Report& LastReport() const { return mLastReport; }
    void ResetForTests() { *this = AudioCollisionManager(); }

private:
    u32 mNotifyCount = 0;
    Report mLastReport;
};
