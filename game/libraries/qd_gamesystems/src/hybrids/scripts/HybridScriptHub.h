#pragma once
// "HybridScriptHub": the hub's level script. Some time after it first steps it has one of the hub's
// characters play a motion through the character's agent animation player, so that whatever the
// motion's events ask for (a line of dialogue, a sound) comes from the motion itself. Its file names
// the character ("Actor"), the motion ("Motion"), the wait in seconds ("Delay") and whether the motion
// loops ("Loop").
//  - Until the character is there, its motions are loaded and it knows the motion's name, the script
//    asks again each step; once the motion is asked for it asks no more.
//  - A file without an actor or a motion asks for nothing.
// Main thread only.
#include "Common/Endian.h"
#include "Maths/cTime.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "plugins/shared/ResourceIdentifier.h"

struct HybridSeedScriptHub : HybridSeed {
    ResourceIdentifierBE m_Actor;   // "Actor": word 0 is the character entity's name hash
    Ptr32<const char> m_Motion;     // "Motion": the motion's name, in the entity file
    Zeph::Endian::BigF32 m_Delay;   // "Delay": seconds from the script's first step
    Zeph::Endian::BigU32 m_Loop;    // "Loop": non-zero loops the motion
};

class cHybridScriptHub : public cHybridScriptBase {
public:
    void Init(HybridSeed* seed) override;
    void Update(const cTime& now) override;

    // True once the character has been asked to play the motion.
    bool HasStartedMotion() const { return m_MotionStarted; }

    HybridRef m_Actor;
    const char* m_Motion = nullptr;  // in the loaded entity file; null: nothing to play
    f32 m_DelaySeconds = 0.0f;
    bool m_Loop = false;
    bool m_Stepping = false;
    bool m_MotionStarted = false;
    cTime m_StartAt = cTime(0);

    static inline u32 mBaseID = 0;

private:
    // Asks the character's agent animation player for the motion; false while it cannot be asked.
    bool PlayMotion();
};

extern constinit HybridInfo gHybridScriptHubInfo;
