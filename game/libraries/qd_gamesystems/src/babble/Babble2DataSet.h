#pragma once
// Dialogue data sets ("BAB"): one self-contained big-endian block per set, loaded as an asset and
// registered with the dialogue manager. Loading rewrites the block's offsets (children, events, index
// links) into console addresses in the same 32-bit fields, so the block must lie in console memory and
// stay there while the set is registered; the dialogue runtime also writes each element's last play
// time and its enabled/mark flags into the block. Everything the fix-up will follow is checked first:
// an offset or a list outside the block, two structures sharing bytes (a cycle, a shared child) or a tree
// deeper than kMaxDepth leave the set registered but empty. The speech bank name is built in the set's
// own buffer; the block's bytes after the name are never touched. Main thread only.
#include <cstddef>

#include "Common/Endian.h"
#include "platform/types.h"

class Babble2Manager;
class Babble2Sequence;
class Babble2Callback;
class Babble2InputData;
class SpeechEmitter;

namespace CharacterId {
enum ECharacterId : s32;
}

// The babble-patch table's record: how an element is chosen and queued.
struct Babble2BabblePatch {
    Zeph::Endian::BigU16 m_ResetTime;  // tenths of a second before a played element is playable again; 0 = no wait
    u8 m_Weighting;                    // weight in a random choice
    u8 m_Priority;                     // queue priority; above 79 forces subtitles
    u8 m_ExpireTime;                   // tenths of a second a queued line may wait; 0 = never expires
    u8 m_Pad[3];
};
static_assert(sizeof(Babble2BabblePatch) == 8);

// The sound-patch table's record: placement and range of a speech line.
struct Babble2VorskPatch {
    u8 m_MinDistance;
    u8 m_MaxDistance;
    u8 m_MinVolume;
    u8 m_MaxVolume;
    u8 m_DuckVolume;
    s8 m_MinPitch;
    s8 m_MaxPitch;
    u8 m_MinReverb;
    u8 m_MaxReverb;
    u8 m_Pad[3];
};
static_assert(sizeof(Babble2VorskPatch) == 12);

struct Babble2Event {
    Zeph::Endian::BigU32 m_FourCC;
    Zeph::Endian::BigF32 m_StartTimeMS;  // not used by the runtime
    Zeph::Endian::BigU16 m_Flags;        // bit 0: started mark
    Zeph::Endian::BigU16 m_DataLengthBytes;

    // A "TRI1" event hands the conversation camera to the scripted camera object; false.
    bool Start();
    // Clear a "TRI1" event's started mark; true when it was set.
    bool Skip();
    bool Stop();
};
static_assert(sizeof(Babble2Event) == 12);

class Babble2Element {
public:
    enum ElementType : u32 { ELEMENT = 0, SPEECH = 1, EMOTE = 2, SILENCE = 3, TRIGGER = 4 };
    enum PlayType : u32 { SINGLERANDOM = 0, SINGLEFIRST = 1, ALL = 2 };
    enum Flags : u16 {
        kDisableSelfOnPlay = 0x0020,
        kDisableChildOnPlay = 0x0040,
        kReenableChildren = 0x0080,
        kDisableWhenExhausted = 0x0100,
        kKeepDuckVolume = 0x0200,
        kPlay2d = 0x0400,
        kHasWordList = 0x0800,
        kHasEvents = 0x1000,
        kEnabled = 0x4000,
        kMarked = 0x8000,
    };

    ElementType GetType() const { return static_cast<ElementType>(m_TypesAndFlags & 7u); }
    PlayType GetPlayType() const { return static_cast<PlayType>((m_TypesAndFlags >> 3) & 3u); }
    bool HasFlag(u16 flag) const { return (m_TypesAndFlags & flag) != 0; }
    void SetFlag(u16 flag, bool on) {
        m_TypesAndFlags = static_cast<u16>(on ? (m_TypesAndFlags | flag) : (m_TypesAndFlags & ~flag));
    }
    bool IsEnabled() const { return HasFlag(kEnabled); }
    u32 GetSilenceDuration() const { return m_Id; }

    u32 GetAlternative(u32 index) const;
    // Valid after the set's fix-up only.
    Babble2Element* GetChild(u32 index) const;
    u32 GetNEvents() const;
    Babble2Event* GetEvent(u32 index) const;
    // m_Id for r = 0, else the r-th alternative, r from GetRandom(alternatives + 1).
    u32 PickRandomId() const;

    const Babble2BabblePatch& GetBabblePatch(const Babble2BabblePatch* table) const;

    // The element choice (see the dialogue runtime): plays this element into the sequence when playable.
    void Play(Babble2Sequence* sequence, const Babble2BabblePatch* patches);
    void ForcePlay(Babble2Sequence* sequence, const Babble2BabblePatch* patches);
    bool Playable(const Babble2BabblePatch* patches) const;

    Zeph::Endian::BigU32 m_Id;
    Zeph::Endian::BigS32 m_LastPlayedTime;
    Zeph::Endian::BigU16 m_TypesAndFlags;
    u8 m_Speaker;
    u8 m_Listener;
    u8 m_BabblePatchIndex;
    u8 m_VorskPatchIndex;
    u8 m_NAlternatives;
    u8 m_NChildren;

private:
    void PlayChild(Babble2Element* child, Babble2Sequence* sequence, const Babble2BabblePatch* patches);
    void PostCheck(Babble2Sequence* sequence, const Babble2BabblePatch* patches);
    const u8* Tail() const { return reinterpret_cast<const u8*>(this) + 16; }
    u32 EventListOffset() const;
};
static_assert(sizeof(Babble2Element) == 16 && offsetof(Babble2Element, m_TypesAndFlags) == 8 &&
              offsetof(Babble2Element, m_NChildren) == 15);

// An index node: element, left and right links (console addresses after the fix-up).
struct Babble2IndexNode {
    Zeph::Endian::BigU32 m_Element;
    Zeph::Endian::BigU32 m_Left;
    Zeph::Endian::BigU32 m_Right;
};
static_assert(sizeof(Babble2IndexNode) == 12);

class Babble2MemoryIterator {
public:
    Babble2MemoryIterator(u8* root, u8* mem) : m_pRoot(root), m_pMem(mem) {}
    // Null for -1.
    u8* Fixup(s32 offset) const { return offset == -1 ? nullptr : m_pRoot + offset; }

    u8* m_pRoot;
    u8* m_pMem;
};

class Babble2Index {
public:
    // The node's root from a fixed-up block.
    void Init(Babble2IndexNode* root) { m_pRoot = root; }
    void Deinit() { m_pRoot = nullptr; }
    // Ids compare unsigned: smaller to the left, larger or equal to the right; the first match from the
    // root wins.
    Babble2Element* Find(u32 id) const;

    Babble2IndexNode* m_pRoot = nullptr;
};

// The static functions through which the dialogue code reaches the rest of the game. The play hooks and
// the random source can be replaced (tests); null keeps the speech player and the non-critical generator.
class Babble2ExternalLinkage {
public:
    using PlaySpeechFn = SpeechEmitter* (*)(Babble2Element*, const Babble2VorskPatch*, const char*, s32);
    using PlayEmoteFn = SpeechEmitter* (*)(u32 categoryHash, u32 id, CharacterId::ECharacterId speaker);
    using RandomFn = u32 (*)(u32 n);

    // Active timeline's game clock in ms.
    static s32 GetTimeMs();
    // 0 <= r < n (0 for n 0).
    static u32 GetRandom(u32 n);
    static SpeechEmitter* PlaySpeechEvent(Babble2Element* e, const Babble2VorskPatch* table, const char* bankName,
                                          s32 bankId);
    static SpeechEmitter* PlayEmoteEvent(u32 categoryHash, u32 id, CharacterId::ECharacterId speaker);
    static bool IsCutscenePlaying();
    static bool IsGamePaused();
    // The one audio hash.
    static u32 MakeAudioHash(const char* text);
    static void OnHadToReenableChildren(u32) {}

    static inline PlaySpeechFn ms_PlaySpeech = nullptr;
    static inline PlayEmoteFn ms_PlayEmote = nullptr;
    static inline RandomFn ms_Random = nullptr;
    static inline bool (*ms_IsCutscenePlaying)() = nullptr;  // installed by the cutscene player; null: none
};

class Babble2DataSet {
public:
    static constexpr u32 kMagic = 0x20424242u;
    static constexpr u8 kVersion = 27;
    static constexpr u32 kHeaderBytes = 32;
    static constexpr u32 kFilenameSize = 128;
    // Longest bank name kept, and room for "/<language>_S.sdt".
    static constexpr u32 kBankNameSize = 256;
    // Deepest element tree accepted; the choice recurses this deep at most.
    static constexpr u32 kMaxDepth = 64;

    Babble2DataSet() = default;
    // A copy names its bank from its own buffer.
    Babble2DataSet(const Babble2DataSet& other) { *this = other; }
    Babble2DataSet& operator=(const Babble2DataSet& other);

    void Init(const char* fileName, void* data, s32 size, Babble2Manager* manager);
    void Deinit();
    bool IsUsed() const { return m_pData != nullptr; }
    Babble2Element* FindElement(u32 id) const { return m_Index.Find(id); }
    Babble2Sequence* QueueSequence(u32 id, Babble2InputData* input, Babble2Callback* callback, Babble2Sequence* sequence);
    Babble2Sequence* QueueSequence(Babble2Element* e, Babble2InputData* input, Babble2Callback* callback,
                                   Babble2Sequence* sequence);
    // -1 until the speech bank is known to the audio root (asked again each time), and for a set without a
    // bank.
    s32 GetBankId();
    u32 CreateHashFromFilename(const char* path);
    const char* GetBankName() const { return m_pBankName; }
    // Whether the last Init found the block sound (false: the set is registered but empty).
    bool IsLoaded() const { return m_pRootEl != nullptr || m_Index.m_pRoot != nullptr; }

    // The speech bank's id for a name (tests and start-up may replace it); null gives the audio root's answer.
    static inline s32 (*ms_BankExists)(const char* name) = nullptr;

    char m_Filename[kFilenameSize] = {};
    const char* m_pBankName = nullptr;
    s32 m_BankID = -1;
    bool m_BankMissingTold = false;  // the missing bank is said once
    u8* m_pData = nullptr;
    s32 m_DataSize = 0;
    Babble2Index m_Index;
    Babble2Element* m_pRootEl = nullptr;
    const Babble2BabblePatch* m_pBabblePatches = nullptr;
    const Babble2VorskPatch* m_pVorskPatches = nullptr;
    Babble2Manager* m_pManager = nullptr;
    u32 m_CategoryHash = 0;

private:
    bool FixUp();
    char m_BankName[kBankNameSize] = {};
};
