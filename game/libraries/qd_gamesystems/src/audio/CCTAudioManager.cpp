/*
 * Turns queued animation sound mail into events playing on a fixed pool of emitters. SimUpdate
 * drains the mailbox and hands each message to Trigger, which rewrites the category inside the
 * message, first by surface and then by mascot bank, before it looks for an idle emitter. Init
 * fills the swap tables from name hashes, and playing only reads them. The last surface that
 * matched is carried from one message to the next, whichever character sent it, so the order of
 * the mail affects what is heard.
 */
#include "audio/CCTAudioManager.h"

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <new>

#include "audio/AudioHelper.h"

cMailMessageClassInfo cCCTAudioMailMessage::sClassInfo("cCCTAudioMailMessage", &cCCTAudioMailMessage::suMailMessageClassID,
                                                       sizeof(cCCTAudioMailMessage));

cMailbox CCTAudioManager::smMailbox("cctaudio");

// The message is constructed in the post office's memory, so it must not be freed with delete. The
// id and size are written after construction; SimUpdate compares the id before it casts, and mail
// with another id is not played.
cCCTAudioMailMessage* cCCTAudioMailMessage::CreateNewMessage() {
    void* data = gPostOffice.AllocateMessageData(sizeof(cCCTAudioMailMessage));
    if (data == nullptr) {
        return nullptr;
    }
    auto* message = new (data) cCCTAudioMailMessage();
    message->muID = suMailMessageClassID;
    message->muSize = sizeof(cCCTAudioMailMessage);
    return message;
}

// When a type occurs twice in a list, the later category wins. A new type that finds the list full
// is ignored without notice.
void CatTypeRemapper::SetRemapCategory(u32 type, u32 category) {
    for (u32 i = 0; i < mNumTypes; ++i) {
        if (mRemappedCat[i].mType == type) {
            mRemappedCat[i].mCat = category;
            return;
        }
    }
    // The pair holds the category first and the type second, the reverse of this method's
    // parameters.
    if (mNumTypes < kMaxTypes) mRemappedCat[mNumTypes++] = {category, type};
}

const CatTypeRemapper::CatTypePair* CatTypeRemapper::FindType(u32 type) const {
    for (u32 i = 0; i < mNumTypes; ++i) {
        if (mRemappedCat[i].mType == type) return &mRemappedCat[i];
    }
    return nullptr;
}

// An existing list comes back with its pairs intact. The pointer leads into this object's own
// array, so assigning a new remapper replaces what it points to.
CatTypeRemapper* CatMultiTypeRemapper::CreateNewBaseCategory(u32 base) {
    for (u32 i = 0; i < mNumRemapLists; ++i) {
        if (mRemapList[i].mBaseCat == base) return &mRemapList[i];
    }
    if (mNumRemapLists >= kMaxLists) return nullptr;
    mCurrentList = mNumRemapLists++;
    mRemapList[mCurrentList] = CatTypeRemapper();
    mRemapList[mCurrentList].mBaseCat = base;
    return &mRemapList[mCurrentList];
}

const CatTypeRemapper* CatMultiTypeRemapper::FindBaseCat(u32 category) const {
    for (u32 i = 0; i < mNumRemapLists; ++i) {
        if (mRemapList[i].mBaseCat == category) return &mRemapList[i];
    }
    return nullptr;
}

// The category is changed only on success. A pair that maps a category to itself still returns
// true, and DoRemappings relies on that.
bool CatMultiTypeRemapper::RemapCategory(u32& category, u32 type) const {
    const CatTypeRemapper* list = FindBaseCat(category);
    const CatTypeRemapper::CatTypePair* pair = list != nullptr ? list->FindType(type) : nullptr;
    if (pair == nullptr) return false;
    category = pair->mCat;
    return true;
}

namespace {

using audio::helper::MakeHash;

// The footstep categories, named as the sound content names them. A swap is a surface id (or the
// hash of a surface-type name) and the category played on it.
struct Swap {
    u32 type;
    const char* category;
};

// A base that gets no list is skipped silently. Init uses three bases, which is all kMaxLists
// allows, so a fourth needs a larger limit.
void AddList(CatMultiTypeRemapper& remapper, const char* base, std::initializer_list<Swap> swaps) {
    CatTypeRemapper* list = remapper.CreateNewBaseCategory(MakeHash(base));
    if (list == nullptr) return;
    for (const Swap& swap : swaps) list->SetRemapCategory(swap.type, MakeHash(swap.category));
}

// The position in this table is the surface id, so the order must stay: 8 is "Stone", 12 is
// "Carpet", 18 is "Brick".
constexpr const char* kSurfaceNames[] = {"None",   "Wood",   "Wood_2", "Wood_3", "Water", "Grass",  "Forest", "Herb",
                                         "Stone",  "StoneWet", "Marble", "Roof", "Carpet", "Grate", "Cobble", "Gravel",
                                         "Snow",   "Ice",    "Brick",  "Metal",  "LillyPads", "System"};

}  // namespace

void CCTAudioManager::Init() {
    mhMailbox.Create();
    mhMailbox.Init(&smMailbox, true, false);
    for (CCTAudioEmitter& slot : mEmitterPool) {
        // A second start gives back the emitters of the first.
        if (audio::helper::IsLiveEmitter(slot.mpEmitter)) audio::helper::RemoveEmitter(slot.mpEmitter);
        // Footsteps and the other animation sounds play from memory banks, not from disc.
        slot = {audio::helper::CreateSFXEmitter(0, false), 0, 0};
    }
    mSurfaceRemapper = CatMultiTypeRemapper();
    // Small numbers match surface ids and the hashes match object types, which are tried when the
    // surface is 0. The entry from 8 to "footsteps_stone" is not redundant: it makes plain stone
    // count as a match, so the surface is remembered and other characters get their "_npc"
    // variant.
    AddList(mSurfaceRemapper, "footsteps_stone",
            {{1, "footsteps_wood"},
             {2, "footsteps_wood"},
             {3, "footsteps_wood"},
             {8, "footsteps_stone"},
             {12, "footsteps_carpet"},
             {18, "footsteps_ledge"},
             {5, "footsteps_forest"},
             {6, "footsteps_forest"},
             {15, "footsteps_gravel"},
             {11, "footsteps_tiles"},
             {7, "footsteps_swamp"},
             {10, "footsteps_parquet"},
             {19, "footsteps_metal"},
             {MakeHash("wood"), "footsteps_wood"},
             {MakeHash("stone"), "footsteps_stone"},
             {MakeHash("carpet"), "footsteps_carpet"},
             {MakeHash("brick"), "footsteps_ledge"}});
    // A surface outside the list leaves the category alone: grass, 5, on stairs keeps
    // "footsteps_stairs" without an "_npc" variant.
    AddList(mSurfaceRemapper, "footsteps_stairs",
            {{8, "footsteps_stairs"}, {1, "footsteps_wood"}, {2, "footsteps_wood"}, {3, "footsteps_wood"},
             {12, "footsteps_carpet"}, {18, "footsteps_ledge"}});
    AddList(mSurfaceRemapper, "slide", {{8, "pipe_slide"}, {19, "pipe_slide_iron"}});
    mEventType = 0;
    mLastSurface = 0;
    mDebugFootsteps = false;
    mPlayed = mDropped = mFootsteps = 0;
}

void CCTAudioManager::DeInit() {
    for (CCTAudioEmitter& slot : mEmitterPool) {
        audio::helper::RemoveEmitter(slot.mpEmitter);
        // Clearing the slot drops the pointer to the emitter just given back; GetFreeEmitter
        // passes over null slots.
        slot = {};
    }
    mhMailbox.Deinit();
    mhMailbox.Destroy();
}

void CCTAudioManager::SimUpdate(const cTime&) {
    if (mhMailbox.mpMailbox == nullptr) return;
    while (cMailMessage* mail = mhMailbox.GetMail()) {
        if (mail->muID == cCCTAudioMailMessage::suMailMessageClassID) Trigger(static_cast<cCCTAudioMailMessage*>(mail));
        // Runs for mail of other classes too, and ends the message's life, so Trigger must not
        // keep the pointer.
        mhMailbox.SetMailAsReadAndDelete();
    }
}

// Takes the first idle slot in pool order; a sound that is still playing is not cut off to make
// room.
CCTAudioManager::CCTAudioEmitter* CCTAudioManager::GetFreeEmitter() {
    for (CCTAudioEmitter& slot : mEmitterPool) {
        if (slot.mpEmitter != nullptr && !slot.mpEmitter->IsPlaying()) return &slot;
    }
    return nullptr;
}

void CCTAudioManager::Trigger(cCCTAudioMailMessage* message) {
    // The swaps come before the search for an emitter, so even a dropped event updates the
    // remembered surface.
    DoRemappings(message);
    RemapKRPBanks(message);
    CCTAudioEmitter* slot = GetFreeEmitter();
    if (slot == nullptr) {
        ++mDropped;
        return;
    }
    slot->mCharacterId = message->m_CharacterId;
    slot->mEventId = message->m_EventId;
    slot->mpEmitter->AttachResource(message->m_CategoryId);
    const cVector& at = message->m_Position.wa;
    // The position is set once, before the event starts. The slot keeps no link to the character's
    // matrix, so the sound does not follow a character who walks on.
    slot->mpEmitter->SetPos(at.x, at.y, at.z);
    slot->mpEmitter->PlayEvent(message->m_EventId);
    ++mPlayed;
    // The event type was set by DoRemappings for this same message.
    if (mEventType == 1) ++mFootsteps;
}

void CCTAudioManager::DoRemappings(cCCTAudioMailMessage* message) {
    u32 surface = message->m_SurfaceId;
    if (surface == 0) surface = message->m_ObjectType;
    // With surface and object type both 0 and 12 remembered, "footsteps_stone" becomes
    // "footsteps_carpet". A nonzero surface missing from the list does not fall back to the
    // remembered one.
    if (surface == 0) surface = mLastSurface;
    u32 category = message->m_CategoryId;
    if (mSurfaceRemapper.RemapCategory(category, surface)) {
        // The suffix is hashed with the swapped category as the second argument, so it must follow
        // the swap.
        if (!message->m_PlayerCharacter) category = MakeHash("_npc", category);
        mLastSurface = surface;
        mEventType = 1;
    } else {
        mEventType = 0;
    }
    message->m_CategoryId = category;
}

// The two tables are paired by index and hashed once, on the first call. A new pair needs an entry
// at the same place in both and a higher loop bound.
void CCTAudioManager::RemapKRPBanks(cCCTAudioMailMessage* message) const {
    static const u32 sKrpRemapFrom[] = {MakeHash("vimbo_krp_emotes"), MakeHash("krp_torrel"), MakeHash("krp_dpr"),
                                        MakeHash("quadrel_krp_emotes")};
    static const u32 sKrpRemapTo[] = {MakeHash("vimbo_krps_emotes"), MakeHash("krps_torrel"), MakeHash("krps_dpr"),
                                      MakeHash("quadrel_krps_emotes")};
    for (u32 i = 0; i < 4; ++i) {
        if (sKrpRemapFrom[i] == message->m_CategoryId) {
            if (mKRPGender == 1) message->m_CategoryId = sKrpRemapTo[i];
            return;
        }
    }
}

void CCTAudioManager::GetSurfaceTypeName(u32 surface, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return;
    const char* name = surface < std::size(kSurfaceNames) ? kSurfaceNames[surface] : "Invalid";
    // A name that is too long is cut and still terminated: "Carpet" in a buffer of 5 becomes
    // "Carp".
    std::snprintf(buffer, size, "%s", name);
}
