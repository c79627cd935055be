/*
 * Turns a loaded block of dialogue data into a tree of elements with a search index, and starts
 * sequences from it. Init reads the block's header, builds the speech bank name and calls FixUp,
 * which lets BlockWalk check the structures first and then overwrites their offsets with console
 * addresses. The element accessors and the index search follow those addresses, so they depend on
 * a finished fix-up. QueueSequence looks an element up by id and plays it on a sequence, and
 * GetBankId resolves the speech bank on demand. A block that fails a check leaves the set without
 * root element or patch tables.
 */
#include "babble/Babble2DataSet.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "VorskMain.h"
#include "Common/PlatformTrace.h"
#include "audio/DataPath.h"
#include "babble/Babble2Manager.h"
#include "framework/toolkits/time/Clocks.h"
#include "AudioMain.h"
#include "modules/Locale/Locale.h"
#include "platform/console_memory.h"
#include "services/AudioHash.h"

namespace {

using Zeph::Endian::big_get;
using Zeph::Endian::big_put;

// Words in the block are big-endian, before and after the fix-up.
u32 ReadWord(const u8* at) { return big_get(at, 4); }

// Address 0 stands for "none" and gives null; FixField writes that 0 where the block held -1.
u8* Address(u32 consoleAddress) {
    return consoleAddress == 0 ? nullptr : static_cast<u8*>(Platform::FromConsoleAddress(consoleAddress));
}

// Where the structures of a block lie: every byte an element, an event head or an index node takes is
// claimed once, so a structure met twice (a cycle, a shared child) or two overlapping are found before
// the fix-up writes a single address.
class BlockWalk {
public:
    // A null patch table switches off the check of the elements' indices into it.
    BlockWalk(const u8* data, u32 size, const Babble2BabblePatch* babble, u32 babbleRoom, const Babble2VorskPatch* vorsk,
              u32 vorskRoom)
        : mData(data), mSize(size), mClaimed(size, 0), mBabble(babble), mBabbleRoom(babbleRoom), mVorsk(vorsk),
          mVorskRoom(vorskRoom) {}

    // An offset read from the block: -1 (none) or a structure of `bytes` inside it.
    bool Inside(s32 offset, u32 bytes) const {
        // The offset is compared with the size first, so the subtraction cannot wrap. In a block
        // of 100 bytes, offset 90 leaves 10, and a 16-byte structure is refused. -1 fails too, so
        // callers that accept "none" test for it beforehand.
        return offset >= 0 && static_cast<u32>(offset) <= mSize && bytes <= mSize - static_cast<u32>(offset);
    }

    // The range must already have passed Inside, as nothing is bounds-checked here. A refused
    // claim leaves its first bytes marked, which does no harm because the whole walk then fails.
    bool Claim(u32 offset, u32 bytes, u8 kind) {
        for (u32 i = 0; i < bytes; ++i) {
            if (mClaimed[offset + i] != 0) return false;
            mClaimed[offset + i] = kind;
        }
        return true;
    }

    // The element tree from the root, depth first; fills mElements in walk order.
    bool Elements(s32 root) {
        // A set without a tree is valid. mElements then stays empty, so Index accepts only nodes
        // whose element is -1.
        if (root == -1) return true;
        struct Pending {
            s32 offset;
            u32 depth;
        };
        // An explicit stack with a depth per entry keeps deeply nested data off the call stack;
        // the root counts as depth 1.
        std::vector<Pending> stack{{root, 1}};
        while (!stack.empty()) {
            const Pending at = stack.back();
            stack.pop_back();
            // The fixed 16 bytes must lie in the block before the flags and counts in them are
            // read.
            if (at.depth > Babble2DataSet::kMaxDepth || !Inside(at.offset, 16)) return false;
            const u8* e = mData + at.offset;
            const u32 flags = big_get(e + 8, 2);
            const u32 nAlternatives = e[14];
            const u32 nChildren = e[15];
            // Size of the element so far, grown below by its optional lists. With 2 alternatives
            // and 3 children it is 16 + 8 + 12 = 36; a list of 5 words adds 4 + 20 and makes 60; 2
            // events add 4 + 8 and make 72.
            u32 extent = 16 + 4 * nAlternatives + 4 * nChildren;
            if (!Inside(at.offset, extent)) return false;
            if ((flags & Babble2Element::kHasWordList) != 0) {
                if (!Inside(at.offset, extent + 4)) return false;
                const u32 words = ReadWord(e + extent);
                // Dividing the room left, instead of multiplying the count, keeps a huge count
                // from overflowing. The check just above guarantees that the subtraction does not
                // go below zero.
                if (words > (mSize - static_cast<u32>(at.offset) - extent - 4) / 4) return false;
                extent += 4 + 4 * words;
            }
            u32 events = 0;
            u32 eventList = 0;
            if ((flags & Babble2Element::kHasEvents) != 0) {
                if (!Inside(at.offset, extent + 4)) return false;
                events = ReadWord(e + extent);
                if (events > (mSize - static_cast<u32>(at.offset) - extent - 4) / 4) return false;
                // Start of the event offsets, just past their count; in the example above the
                // count lies at 60 and the list at 64.
                eventList = extent + 4;
                extent += 4 + 4 * events;
            }
            // Claimed before its children are looked at, so a child that leads back to this
            // element fails when it is popped.
            if (!Claim(static_cast<u32>(at.offset), extent, kElement)) return false;
            // The index is zero-based: index 4 needs room for five entries between the table's
            // start and the end of the block.
            if (mBabble != nullptr && (e[12] + 1u) * sizeof(Babble2BabblePatch) > mBabbleRoom) return false;
            if (mVorsk != nullptr && (e[13] + 1u) * sizeof(Babble2VorskPatch) > mVorskRoom) return false;
            for (u32 i = 0; i < events; ++i) {
                const auto event = static_cast<s32>(ReadWord(e + eventList + 4 * i));
                // The event's head must be inside before its length at byte 10 can be read. The
                // bytes that follow the head are only bounds-checked, not claimed, while an event
                // head listed twice fails the walk.
                if (!Inside(event, sizeof(Babble2Event))) return false;
                const u32 length = big_get(mData + event + 10, 2);
                if (!Inside(event, sizeof(Babble2Event) + length) || !Claim(static_cast<u32>(event), sizeof(Babble2Event), kEvent)) {
                    return false;
                }
            }
            mElements.push_back(static_cast<u32>(at.offset));
            const u8* children = e + 16 + 4 * nAlternatives;
            // Pushed last to first, so children are met in order.
            for (u32 i = nChildren; i-- > 0;) {
                const auto child = static_cast<s32>(ReadWord(children + 4 * i));
                // An empty child slot is allowed; the fix-up turns it into 0 and GetChild then
                // returns null.
                if (child == -1) continue;
                stack.push_back({child, at.depth + 1});
            }
        }
        return true;
    }

    // The index tree; its elements must be elements of the tree (their links are fixed up only there).
    bool Index(s32 root) {
        if (root == -1) return true;
        std::vector<s32> stack{root};
        while (!stack.empty()) {
            const s32 node = stack.back();
            stack.pop_back();
            if (!Inside(node, sizeof(Babble2IndexNode)) || !Claim(static_cast<u32>(node), sizeof(Babble2IndexNode), kNode)) {
                return false;
            }
            const auto element = static_cast<s32>(ReadWord(mData + node));
            if (element != -1 && (!Inside(element, 16) || !IsElementStart(static_cast<u32>(element)))) return false;
            mNodes.push_back(static_cast<u32>(node));
            // The link at byte 4 is pushed last and so visited first.
            for (const u32 link : {8u, 4u}) {
                const auto next = static_cast<s32>(ReadWord(mData + node + link));
                if (next != -1) stack.push_back(next);
            }
        }
        return true;
    }

    bool IsElementStart(u32 offset) const {
        for (const u32 e : mElements) {
            if (e == offset) return true;
        }
        return false;
    }

    std::vector<u32> mElements;
    std::vector<u32> mNodes;

private:
    static constexpr u8 kElement = 1;
    static constexpr u8 kEvent = 2;
    static constexpr u8 kNode = 3;

    const u8* mData;
    u32 mSize;
    std::vector<u8> mClaimed;
    const Babble2BabblePatch* mBabble;
    u32 mBabbleRoom;
    const Babble2VorskPatch* mVorsk;
    u32 mVorskRoom;
};

// The field holds an offset from the block: it becomes the console address of that byte (0 for -1).
void FixField(u8* field, u8* root) {
    // No check is made here: the offset must have passed the walk. The field is overwritten, so it
    // can be converted only once.
    const auto offset = static_cast<s32>(ReadWord(field));
    big_put(field, offset == -1 ? 0u : Platform::ToConsoleAddress(root + offset), 4);
}

}  // namespace

// [SECTION] Outside services

s32 Babble2ExternalLinkage::GetTimeMs() {
    // The low bit of the active timeline picks one of two clocks, whose ticks are divided down to
    // milliseconds.
    return static_cast<s32>(Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1].mTicks / cTime::kTicksPerMillisecond);
}

u32 Babble2ExternalLinkage::MakeAudioHash(const char* text) { return ::audio::MakeAudioHash(text); }

// Without an installed callback the answer is no.
bool Babble2ExternalLinkage::IsCutscenePlaying() { return ms_IsCutscenePlaying != nullptr && ms_IsCutscenePlaying(); }

// [SECTION] Elements and index

u32 Babble2Element::GetAlternative(u32 index) const { return index < m_NAlternatives ? ReadWord(Tail() + 4 * index) : 0; }

Babble2Element* Babble2Element::GetChild(u32 index) const {
    if (index >= m_NChildren) return nullptr;
    // Child addresses follow the alternatives in the tail, so with 2 alternatives child 0 is the
    // tail's third word.
    return reinterpret_cast<Babble2Element*>(Address(ReadWord(Tail() + 4 * (m_NAlternatives + index))));
}

// Offset of the event count within the tail. With 2 alternatives, 3 children and a list of 5 words
// it is 20 + 4 + 20 = 44. The result means something only when the element has events.
u32 Babble2Element::EventListOffset() const {
    u32 at = 4u * (m_NAlternatives + m_NChildren);
    if (HasFlag(kHasWordList)) at += 4 + 4 * ReadWord(Tail() + at);
    return at;
}

u32 Babble2Element::GetNEvents() const { return HasFlag(kHasEvents) ? ReadWord(Tail() + EventListOffset()) : 0; }

Babble2Event* Babble2Element::GetEvent(u32 index) const {
    if (index >= GetNEvents()) return nullptr;
    return reinterpret_cast<Babble2Event*>(Address(ReadWord(Tail() + EventListOffset() + 4 + 4 * index)));
}

// Draws among the element's own id and its alternatives: 0 picks the own id, r picks alternative r
// - 1. With 2 alternatives the draw is out of three.
u32 Babble2Element::PickRandomId() const {
    const u32 r = Babble2ExternalLinkage::GetRandom(m_NAlternatives + 1u);
    return r == 0 ? static_cast<u32>(m_Id) : GetAlternative(r - 1);
}

const Babble2BabblePatch& Babble2Element::GetBabblePatch(const Babble2BabblePatch* table) const {
    // Stands in when the set has no patch table. It is static because a reference to it is
    // returned.
    static constexpr Babble2BabblePatch kNone{};
    return table != nullptr ? table[m_BabblePatchIndex] : kNone;
}

// Binary search that compares ids as unsigned numbers, so it relies on the tree being ordered that
// way. A node without an element ends the search with null, as there is no id to choose a side by.
Babble2Element* Babble2Index::Find(u32 id) const {
    const Babble2IndexNode* node = m_pRoot;
    while (node != nullptr) {
        const auto* element = reinterpret_cast<Babble2Element*>(Address(node->m_Element));
        if (element == nullptr) return nullptr;
        const u32 nodeId = element->m_Id;
        if (id == nodeId) return const_cast<Babble2Element*>(element);
        node = reinterpret_cast<const Babble2IndexNode*>(Address(id < nodeId ? node->m_Left : node->m_Right));
    }
    return nullptr;
}

// [SECTION] Data set

u32 Babble2DataSet::CreateHashFromFilename(const char* path) {
    // The hash is made from the bare name, which is also stored in m_Filename for the warnings:
    // "speech\town.dat" gives "town". Only backslashes separate folders here. A name too long for
    // the buffer is cut before hashing, and null counts as an empty name.
    if (path == nullptr) path = "";
    const char* start = std::strrchr(path, '\\');
    start = start != nullptr ? start + 1 : path;
    const char* end = std::strrchr(start, '.');
    size_t length = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
    if (length >= kFilenameSize) length = kFilenameSize - 1;
    std::memcpy(m_Filename, start, length);
    m_Filename[length] = '\0';
    return Babble2ExternalLinkage::MakeAudioHash(m_Filename);
}

void Babble2DataSet::Init(const char* fileName, void* data, s32 size, Babble2Manager* manager) {
    // All fields that depend on the block are reset before the first check, so an early return
    // leaves an empty set and nothing from a previous block.
    m_pManager = manager;
    m_pData = static_cast<u8*>(data);
    m_DataSize = size;
    m_CategoryHash = CreateHashFromFilename(fileName);
    m_pBankName = nullptr;
    m_BankID = -1;
    m_BankMissingTold = false;
    m_Index.Deinit();
    m_pRootEl = nullptr;
    m_pBabblePatches = nullptr;
    m_pVorskPatches = nullptr;
    // The size is tested before the magic and version are read. A block refused here is kept as
    // m_pData but gets no tree and no warning.
    if (m_pData == nullptr || size < static_cast<s32>(kHeaderBytes) || ReadWord(m_pData) != kMagic || m_pData[4] != kVersion) {
        return;
    }
    // The name ends inside the block; the language's speech bank is named in the set's own buffer.
    const auto bankOffset = static_cast<s32>(ReadWord(m_pData + 8));
    if (bankOffset != -1) {
        const char* name = bankOffset >= 0 && bankOffset < size ? reinterpret_cast<const char*>(m_pData + bankOffset) : nullptr;
        // The terminator must be found before the block ends, or the name would be read past it;
        // without one, written becomes -1 and the set has no bank name.
        const void* end = name != nullptr ? std::memchr(name, 0, static_cast<size_t>(size - bankOffset)) : nullptr;
        const char* language = Morwel::Modules::Locale::GameLanguage();
        // A name "vo\town" with a language "en" becomes "vo/town_en_S.sdt" once the slashes are
        // turned.
        const int written = end != nullptr ? std::snprintf(m_BankName, sizeof(m_BankName), "%s/%s_S.sdt", name, language) : -1;
        // The sound runtime registers its banks under forward slashes, and the disc's names use
        // backslashes: the name is asked for as registered (and checked as it will be used), or the set's
        // bank is never found.
        for (char* c = m_BankName; written > 0 && *c != '\0'; ++c) {
            if (*c == '\\') *c = '/';
        }
        // snprintf returns the length it wanted, so a value of the buffer's size or more means
        // that the name was cut.
        if (written < 0 || written >= static_cast<int>(sizeof(m_BankName)) || !audio::IsSafeDataPath(m_BankName)) {
            PlatformTrace("Babble2DataSet::Init - WARNING %s: the speech bank name is unusable; its lines stay silent\n",
                          m_Filename);
        } else {
            m_pBankName = m_BankName;
        }
    }
    if (!FixUp()) {
        PlatformTrace("Babble2DataSet::Init - WARNING %s: damaged dialogue data (%d bytes); the set is empty\n", m_Filename, size);
    }
}

bool Babble2DataSet::FixUp() {
    const u32 size = static_cast<u32>(m_DataSize);
    // The links are stored as console addresses, so the block has to lie in console memory.
    if (!Platform::IsConsoleMemory(m_pData, size)) return false;
    // Gives the table's place and the bytes from there to the block's end. An offset of -1 or
    // outside the block gives null and no room, and the set then works without that table.
    auto table = [&](u32 at, u32& room) -> u8* {
        const auto offset = static_cast<s32>(ReadWord(m_pData + at));
        room = 0;
        if (offset < 0 || static_cast<u32>(offset) >= size) return nullptr;
        room = size - static_cast<u32>(offset);
        return m_pData + offset;
    };
    u32 babbleRoom = 0;
    u32 vorskRoom = 0;
    auto* babble = reinterpret_cast<const Babble2BabblePatch*>(table(16, babbleRoom));
    auto* vorsk = reinterpret_cast<const Babble2VorskPatch*>(table(20, vorskRoom));
    const auto root = static_cast<s32>(ReadWord(m_pData + 12));
    const auto indexRoot = static_cast<s32>(ReadWord(m_pData + 24));
    BlockWalk walk(m_pData, size, babble, babbleRoom, vorsk, vorskRoom);
    // Nothing has been written up to this point, so a refused block keeps its offsets.
    if (!walk.Elements(root) || !walk.Index(indexRoot)) return false;

    // Every structure was checked: now the offsets become addresses.
    for (const u32 node : walk.mNodes) {
        // A node's three words are its element and its two links.
        for (u32 field = 0; field < 3; ++field) FixField(m_pData + node + 4 * field, m_pData);
    }
    for (const u32 at : walk.mElements) {
        auto* e = reinterpret_cast<Babble2Element*>(m_pData + at);
        u8* children = m_pData + at + 16 + 4 * e->m_NAlternatives;
        for (u32 i = 0; i < e->m_NChildren; ++i) FixField(children + 4 * i, m_pData);
        if (e->HasFlag(Babble2Element::kHasEvents)) {
            u8* count = children + 4 * e->m_NChildren;
            // The word list lies between the children and the event count; its words are not
            // offsets and stay as they are.
            if (e->HasFlag(Babble2Element::kHasWordList)) count += 4 + 4 * ReadWord(count);
            // The count is read again on each pass, which works because the writes start after it.
            for (u32 i = 0; i < ReadWord(count); ++i) FixField(count + 4 + 4 * i, m_pData);
        }
    }
    m_pBabblePatches = babble;
    m_pVorskPatches = vorsk;
    m_pRootEl = root == -1 ? nullptr : reinterpret_cast<Babble2Element*>(m_pData + root);
    m_Index.Init(indexRoot == -1 ? nullptr : reinterpret_cast<Babble2IndexNode*>(m_pData + indexRoot));
    return true;
}

Babble2DataSet& Babble2DataSet::operator=(const Babble2DataSet& other) {
    if (this == &other) return *this;
    std::memcpy(m_Filename, other.m_Filename, sizeof(m_Filename));
    std::memcpy(m_BankName, other.m_BankName, sizeof(m_BankName));
    // The name pointer aims into the set's own buffer, so it is set to this copy's buffer; copying
    // it would tie this set to the other's lifetime.
    m_pBankName = other.m_pBankName != nullptr ? m_BankName : nullptr;
    m_BankID = other.m_BankID;
    m_BankMissingTold = other.m_BankMissingTold;
    // Only the pointer is copied: both sets now use the same block and the addresses inside it.
    m_pData = other.m_pData;
    m_DataSize = other.m_DataSize;
    m_Index = other.m_Index;
    m_pRootEl = other.m_pRootEl;
    m_pBabblePatches = other.m_pBabblePatches;
    m_pVorskPatches = other.m_pVorskPatches;
    m_pManager = other.m_pManager;
    m_CategoryHash = other.m_CategoryHash;
    return *this;
}

// Lets go of the block without freeing it, so its owner has to do that.
void Babble2DataSet::Deinit() {
    m_pData = nullptr;
    m_DataSize = 0;
    m_Index.Deinit();
    m_pRootEl = nullptr;
    m_pBabblePatches = nullptr;
    m_pVorskPatches = nullptr;
    m_pBankName = nullptr;
    m_BankID = -1;
    m_BankMissingTold = false;
    m_Filename[0] = '\0';
}

s32 Babble2DataSet::GetBankId() {
    // The lookup is delayed until the id is needed and repeated while it is -1, so a bank
    // registered later is still found. A found id is kept.
    if (m_BankID == -1 && m_pBankName != nullptr) {
        // An installed callback takes precedence over the sound runtime's map streamer.
        if (ms_BankExists != nullptr) {
            m_BankID = ms_BankExists(m_pBankName);
        } else if ((gAudioMain != nullptr ? gAudioMain->GetServices() : nullptr) != nullptr && audio::VorskRT::gVorskMain.GetMapStreamer() != nullptr) {
            m_BankID = audio::VorskRT::gVorskMain.GetMapStreamer()->BankExists(m_pBankName);
        }
        if (m_BankID < 0) {
            m_BankID = -1;
            // The flag keeps the repeated lookups from printing the warning each time.
            if (!m_BankMissingTold) {
                m_BankMissingTold = true;
                PlatformTrace("Babble2DataSet::GetBankId - WARNING %s: the speech bank %s is not registered; its lines stay silent\n",
                              m_Filename, m_pBankName);
            }
        }
    }
    return m_BankID;
}

Babble2Sequence* Babble2DataSet::QueueSequence(u32 id, Babble2InputData* input, Babble2Callback* callback,
                                               Babble2Sequence* sequence) {
    // An unknown id gives a null element, which the other overload answers with null.
    return QueueSequence(FindElement(id), input, callback, sequence);
}

Babble2Sequence* Babble2DataSet::QueueSequence(Babble2Element* e, Babble2InputData* input, Babble2Callback* callback,
                                               Babble2Sequence* sequence) {
    if (e == nullptr) return nullptr;
    // The caller's sequence is preferred; otherwise a free one is taken from the manager's queue,
    // and null is returned if there is none.
    if (sequence == nullptr && m_pManager != nullptr) sequence = m_pManager->GetQueue().GetFreeSequence();
    if (sequence == nullptr) return nullptr;
    // A sequence that is not clear keeps the input and callback it was prepared with, and the ones
    // passed here are ignored.
    if (sequence->GetStatus() == IBabble2Sequence::CLEAR) sequence->Prepare({e, input, this, callback});
    e->Play(sequence, m_pBabblePatches);
    // If playing left no current element the sequence is cleared for reuse, yet it is still
    // returned. A non-null result therefore does not mean that something is queued.
    if (sequence->GetCurrentElement() == nullptr) sequence->Clear();
    return sequence;
}
