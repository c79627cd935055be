#pragma once
// Animation audio: characters' animation events post a cCCTAudioMailMessage into the "cctaudio"
// mailbox; each step the manager reads its mail, changes the category where it must and plays the event
// on one of its 30 emitters at the character's position (a full pool drops the event):
//  - a footstep category is swapped for the surface underfoot (the message's surface, else the type of
//    the object underfoot, else the last surface that swapped one), and a character other than the
//    player gets the category's "_npc" variant;
//  - the mascot's emote banks are swapped for their female variants while the custom mascot is female.
// Mail posted while the manager is not started stays in the mailbox. Main thread only.
#include <cstddef>

#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "mailbox/PostOffice.h"
#include "platform/types.h"

namespace audio {
class IEmitter;
}

struct cCCTAudioMailMessage : cMailMessage {
    // Takes the message's bytes from the post office and stamps its class; null when none are left.
    static cCCTAudioMailMessage* CreateNewMessage();

    u32 m_MessageId;        // set by the sender
    u32 m_CategoryId;       // audio name hash of the event's category
    u32 m_EventId;          // audio name hash of the event
    cMatrix m_Position;     // the character's world matrix; its translation is the sound position
    u32 m_CharacterId;
    bool m_PlayerCharacter;
    u32 m_SurfaceId;        // surface under the character, 0 unknown
    u32 m_ObjectType;       // collision-audio type of what it stands on, when the surface is unknown

    static inline u32 suMailMessageClassID = 0;
    static cMailMessageClassInfo sClassInfo;
};

// One base category's swaps: up to 30 (type or surface, category) pairs.
class CatTypeRemapper {
public:
    static constexpr u32 kMaxTypes = 30;
    struct CatTypePair {
        u32 mCat = 0;
        u32 mType = 0;
    };
    // A known type gets the new category; a new one is added while there is room.
    void SetRemapCategory(u32 type, u32 category);
    const CatTypePair* FindType(u32 type) const;

    u32 mBaseCat = 0;
    CatTypePair mRemappedCat[kMaxTypes];
    u32 mNumTypes = 0;
};

// Up to three base categories' swaps.
class CatMultiTypeRemapper {
public:
    static constexpr u32 kMaxLists = 3;
    // The base's list, a new one while there is room, else null.
    CatTypeRemapper* CreateNewBaseCategory(u32 base);
    // True when the category is a base and the type is in its list: the category is swapped.
    bool RemapCategory(u32& category, u32 type) const;
    const CatTypeRemapper* FindBaseCat(u32 category) const;

    u32 mNumRemapLists = 0;
    u32 mCurrentList = 0;
    CatTypeRemapper mRemapList[kMaxLists];
};

class CCTAudioManager {
public:
    static constexpr u32 kEmitterCount = 30;
    struct CCTAudioEmitter {
        audio::IEmitter* mpEmitter = nullptr;
        u32 mCharacterId = 0;
        u32 mEventId = 0;
    };

    // Reads the mailbox, takes the 30 emitters and sets up the footstep swaps.
    void Init();
    // Gives the emitters back and stops reading.
    void DeInit();
    // Plays every message posted since the last step.
    void SimUpdate(const cTime& time);
    void Trigger(cCCTAudioMailMessage* message);
    CCTAudioEmitter* GetFreeEmitter();
    void RemapKRPBanks(cCCTAudioMailMessage* message) const;
    void DoRemappings(cCCTAudioMailMessage* message);
    // The surface's name ("Invalid" past the table), cut to the buffer.
    static void GetSurfaceTypeName(u32 surface, char* buffer, std::size_t size);

    // The mailbox "cctaudio" that animation audio mail goes to.
    static cMailbox smMailbox;
    // 1 selects the female variant banks of the mascot's animation sounds, 0 the male ones; set by the
    // mascot's dress-up.
    static inline s32 mKRPGender = 0;

    cMailboxHandle mhMailbox;
    CCTAudioEmitter mEmitterPool[kEmitterCount];
    CatMultiTypeRemapper mSurfaceRemapper;
    u32 mEventType = 0;    // 1 when the last message was swapped by surface
    u32 mLastSurface = 0;  // the last surface that swapped a category
    bool mDebugFootsteps = false;
    // Played and dropped (no free emitter), for the sound report.
    u32 mPlayed = 0;
    u32 mDropped = 0;
    u32 mFootsteps = 0;  // of those played, swapped by surface
};
