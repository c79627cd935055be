/*
 * Connects motion banks to characters. Character_Init must come first: it allocates one block
 * holding a character's state names, transition rules and filter maps, and later calls find that
 * block again through the character. Registering a bank adds its states and transitions to those
 * tables and prepares its motions in place; unregistering takes them out again. Tables point into
 * the bank rather than copying it, so a bank must outlive its registrations. A file-wide list
 * records which bank is registered with which character, so motion data shared by several
 * characters is cleared only after the last of them lets go.
 */
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Common/PlatformTrace.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/CharacterTables.h"
#include "kettra_rt_cct/ChrCntlFrame.h"
#include "Ska/Ska.h"

namespace Zeph::CCT {

namespace {

const char* const kInitName = "CCT::Character_Init";

// One registration of a bank with a character. A bank's motions keep their data while it has one.
struct BankRegistration {
    ChrCntl_MotionBankHeader_s* bank;
    ChrCntl_ChrInfo_s* character;
    BankRegistration* next;
};

BankRegistration* s_pRegistrations = nullptr;

CharacterTables* TablesOf(const ChrCntl_ChrInfo_s* character) {
    // A null name table marks a character that is not initialised, so callers get null both before
    // Character_Init and after Character_DeInit.
    if (character == nullptr || character->m_nameNodeHash.Address() == 0) {
        return nullptr;
    }
    // The name table is the second member of the one block Character_Init made.
    return reinterpret_cast<CharacterTables*>(reinterpret_cast<u8*>(character->m_nameNodeHash.Get()) -
                                              offsetof(CharacterTables, nameNodeHash));
}

// Maps each filter's id to its array index. When an id occurs twice, the later index wins, because
// inserting an existing key overwrites its value.
void FillFilterMap(SkeletonFilterMap& map, const Ptr32<SkeletonFilterRef>& filters, s32 count) {
    map.Clear();
    const SkeletonFilterRef* refs = filters.Get();
    for (s32 i = 0; refs != nullptr && i < count; ++i) {
        map.Insert(refs[i].m_ID, i);
    }
}

SkeletonFilterRef* FilterByIndex(const Ptr32<SkeletonFilterRef>& filters, s32 count, s32 index) {
    return index >= 0 && index < count ? &filters.Get()[index] : nullptr;
}

SkeletonFilterRef* FilterById(const SkeletonFilterMap* map, const Ptr32<SkeletonFilterRef>& filters, s32 count, s32 id) {
    if (map == nullptr) {
        return nullptr;
    }
    const SkeletonFilterMap::Node* node = map->Find(id);
    // The index from the map is checked again against the current count, so an array that has
    // shrunk since gives null rather than a read past its end.
    return node != nullptr ? FilterByIndex(filters, count, node->value) : nullptr;
}

ChrCntl_StateRef_s* StateOf(const ChrCntl_MotionBankHeader_s* bank, s32 index) {
    // Two steps of indirection and no range check; callers must pass an index below numStates.
    return bank->states.Get()[index].Get();
}

bool SameState(const CCTNameNode& value, const void* state) {
    // Compares the address of the name, not its text. Two banks can both have a state called
    // "idle", and this tells their entries apart.
    return value.m_pName == static_cast<const ChrCntl_StateRef_s*>(state)->stateName.Get();
}

bool IsRegisteredAnywhere(const ChrCntl_MotionBankHeader_s* bank) {
    for (const BankRegistration* r = s_pRegistrations; r != nullptr; r = r->next) {
        if (r->bank == bank) {
            return true;
        }
    }
    return false;
}

// Unlinks one registration of the pair (any character's when `character` is null); false when none.
bool DropRegistration(ChrCntl_MotionBankHeader_s* bank, ChrCntl_ChrInfo_s* character, Zeph::Allocator::IAllocator* allocator) {
    // Walking the links rather than the nodes lets the first registration be unlinked in the same
    // way as a later one.
    for (BankRegistration** link = &s_pRegistrations; *link != nullptr; link = &(*link)->next) {
        BankRegistration* r = *link;
        // A null bank matches any bank, which Character_DeInit uses to drop a character's
        // registrations one by one. The character has to match in either case.
        if ((bank == nullptr || r->bank == bank) && r->character == character) {
            *link = r->next;
            allocator->Free(r, sizeof(BankRegistration));
            return true;
        }
    }
    return false;
}

// SKA blocks are prepared in place once. One that does not fit in the motion's data keeps no bytes a
// decoder may read, so it gives no pose; one that fits narrows the motion's data to the block.
void PrepareMotions(ChrCntl_MotionBankHeader_s* bank) {
    // Shared data is passed on only when the bank flags it and gives it a positive size; otherwise
    // the loader gets null.
    const u8* shared = s32{bank->flags} != 0 && s32{bank->numBytesShared} > 0 ? bank->sharedBuffer.Get() : nullptr;
    const s32 numMotions = bank->numMotions;
    for (s32 i = 0; i < numMotions; ++i) {
        ChrCntl_MotionRef_s* motion = bank->motions.Get()[i].Get();
        // compressedData also serves as the mark for a prepared motion. Motions are prepared and
        // cleared together, so the first marked one settles the question for the whole bank.
        if (motion->motion.compressedData.Address() != 0) {
            break;  // prepared by an earlier registration
        }
        u8* record = reinterpret_cast<u8*>(motion);
        const s32 code = s32{motion->motion.compression} & 0xFFFF;
        if (code != CHRCNTL_COMPRESSION_SKA && code != CHRCNTL_COMPRESSION_TRICKY && code != CHRCNTL_COMPRESSION_NONE &&
            code != CHRCNTL_COMPRESSION_STANNOCK) {
            PlatformTrace("Character_RegisterMotionBank - WARNING motion %d: its compression code %d is unknown; it gives no pose\n",
                          s32{motion->id}, code);
        }
        if (code == CHRCNTL_COMPRESSION_SKA) {
            const u32 extent = SKA_LoadFromMem(record + kChrCntlMotionDataOffset, ChrCntl_Motion_DataSize(motion), nullptr,
                                               Ska::kAlignment, shared);
            if (extent == 0) {
                PlatformTrace("Character_RegisterMotionBank - WARNING motion %d: its SKA data does not fit; it gives no pose\n",
                              s32{motion->id});
            }
            // The size is written back in the record's big-endian form, where
            // ChrCntl_Motion_DataSize reads it. An extent of 0 therefore leaves the motion with no
            // readable bytes.
            Zeph::Endian::big_put(record + kChrCntlMotionDataSizeOffset, extent, 4);
        }
        // Set even when the data did not fit, because the pointer marks the motion as handled; the
        // size of 0 is what stops a decoder.
        motion->motion.compressedData = reinterpret_cast<const u8*>(motion) + kChrCntlMotionDataOffset;
    }
}

// Undoes the marking of PrepareMotions, so that a later registration prepares the bank again. It
// may run only when no character has the bank registered.
void ClearMotions(ChrCntl_MotionBankHeader_s* bank) {
    const s32 numMotions = bank->numMotions;
    for (s32 i = 0; i < numMotions; ++i) {
        ChrCntl_MotionRef_s* motion = bank->motions.Get()[i].Get();
        if (motion->motion.compressedData.Address() == 0) {
            break;
        }
        motion->motion.compressedData = nullptr;
    }
}

}  // namespace

// Drops the list head without freeing the nodes, whose memory has to be discarded separately.
void ForgetRegistrationsForTests() { s_pRegistrations = nullptr; }

// [SECTION] State-name table

bool ChrCntl_NameNodeHash::Init(Zeph::Allocator::IAllocator* allocator, const Zeph::TagValuePair& options) {
    m_AllocatorParms = Kettra::Common::TVPContainer(Kettra::Common::TVPContainer::AddTVP(options, allocator), allocator);
    // The reference is taken before the first allocation that can fail, so a caller must run
    // DeInit even after a false return, as Character_Init does.
    allocator->AddRef();
    m_growable = true;
    m_binArr = static_cast<Entry**>(allocator->Alloc(u32(sizeof(Entry*) * kInitialBins), m_AllocatorParms.GetOptions()));
    if (m_binArr == nullptr) {
        return false;
    }
    std::memset(m_binArr, 0, sizeof(Entry*) * kInitialBins);
    m_numBins = kInitialBins;
    return true;
}

// Also works after a failed Init: with zero bins the loop is skipped and the null bin array is not
// freed.
void ChrCntl_NameNodeHash::DeInit() {
    Zeph::Allocator::IAllocator* allocator = m_AllocatorParms.GetAllocator();
    for (u32 b = 0; b < m_numBins; ++b) {
        while (Entry* entry = m_binArr[b]) {
            m_binArr[b] = entry->next;
            entry->next = m_pFreeList;
            m_pFreeList = entry;
        }
    }
    while (m_pBlockList != nullptr) {
        void* block = m_pBlockList;
        // The link to the next block sits in the block's first bytes, so it must be read before
        // the block is freed.
        std::memcpy(&m_pBlockList, block, sizeof(void*));
        allocator->Free(block, 0);
    }
    if (m_binArr != nullptr) {
        allocator->Free(m_binArr, 0);
    }
    m_binArr = nullptr;
    m_numBins = 0;
    m_pFreeList = nullptr;
    m_numEntries = 0;
    // Released last, since the frees above go through this allocator.
    allocator->Release();
}

bool ChrCntl_NameNodeHash::RefillFreeList() {
    // A block is one link word followed by its entries.
    const u32 header = u32(alignof(Entry) > sizeof(void*) ? alignof(Entry) : sizeof(void*));
    void* block = m_AllocatorParms.GetAllocator()->Alloc(header + u32(sizeof(Entry) * kEntriesPerBlock),
                                                         m_AllocatorParms.GetOptions());
    if (block == nullptr) {
        return false;
    }
    std::memcpy(block, &m_pBlockList, sizeof(void*));
    m_pBlockList = block;
    auto* entries = reinterpret_cast<Entry*>(static_cast<u8*>(block) + header);
    for (u32 i = 0; i < kEntriesPerBlock; ++i) {
        // Entries are pushed one by one, so the last of the block is the first to be handed out.
        entries[i].next = m_pFreeList;
        m_pFreeList = &entries[i];
    }
    return true;
}

// Moves the entries into a larger bin array without allocating new ones, so pointers to values
// stay valid. The bin count goes from n to 2n + 1, for example from 10 to 21.
void ChrCntl_NameNodeHash::Rehash() {
    const u32 bins = 2 * m_numBins + 1;
    auto* fresh = static_cast<Entry**>(
        m_AllocatorParms.GetAllocator()->Alloc(u32(sizeof(Entry*) * bins), m_AllocatorParms.GetOptions()));
    if (fresh == nullptr) {
        return;  // the table stays as it is, only its chains grow longer
    }
    std::memset(fresh, 0, sizeof(Entry*) * bins);
    for (u32 b = 0; b < m_numBins; ++b) {
        while (Entry* entry = m_binArr[b]) {
            m_binArr[b] = entry->next;
            Entry*& head = fresh[entry->key % bins];
            entry->next = head;
            head = entry;
        }
    }
    m_AllocatorParms.GetAllocator()->Free(m_binArr, 0);
    m_binArr = fresh;
    m_numBins = bins;
}

// Adds an entry without looking for an equal key, so two banks may each add the same state name
// and later remove their own. Needs a successful Init, as the bin is found by a modulo with the
// bin count.
bool ChrCntl_NameNodeHash::Add(u32 key, const CCTNameNode& value) {
    // Growth starts at an average of two entries per bin: with 10 bins, adding the 21st entry
    // rehashes. It has to happen before the bin is chosen below, because the bin count changes.
    if (m_growable && m_numEntries >= 2 * m_numBins) {
        Rehash();
    }
    if (m_pFreeList == nullptr && !RefillFreeList()) {
        return false;
    }
    Entry* entry = m_pFreeList;
    m_pFreeList = entry->next;
    Entry*& head = m_binArr[key % m_numBins];
    entry->key = key;
    entry->value = value;
    entry->next = head;
    head = entry;
    ++m_numEntries;
    return true;
}

// Removes the first entry with this key that `match` accepts, or the first with the key when
// `match` is null. Its memory goes to the free list for reuse and returns to the allocator in
// DeInit.
bool ChrCntl_NameNodeHash::Remove(u32 key, bool (*match)(const CCTNameNode&, const void*), const void* context) {
    if (m_numBins == 0) {
        return false;
    }
    for (Entry** link = &m_binArr[key % m_numBins]; *link != nullptr; link = &(*link)->next) {
        Entry* entry = *link;
        if (entry->key == key && (match == nullptr || match(entry->value, context))) {
            *link = entry->next;
            entry->next = m_pFreeList;
            m_pFreeList = entry;
            --m_numEntries;
            return true;
        }
    }
    return false;
}

const CCTNameNode* ChrCntl_NameNodeHash::Find(u32 key) const {
    // Guards the modulo below against a table that has no bins.
    if (m_numBins == 0) {
        return nullptr;
    }
    for (const Entry* entry = m_binArr[key % m_numBins]; entry != nullptr; entry = entry->next) {
        if (entry->key == key) {
            return &entry->value;
        }
    }
    return nullptr;
}

// [SECTION] Transition rules

void ChrCntl_TransitionRulesList::SetCounts(bool dirty, u32 blocks, u32 transitions) {
    // Packs three values into one word: the dirty flag in bit 31, the block count in bits 16 to
    // 30, the transition count in bits 0 to 15. Dirty with 2 blocks and 300 transitions gives
    // 0x8002012C.
    m_bits = (dirty ? 0x80000000u : 0u) | ((blocks & 0x7FFFu) << 16) | (transitions & 0xFFFFu);
}

void ChrCntl_TransitionRulesList::Init(Zeph::Allocator::IAllocator* allocator) {
    m_pAllocator = allocator;
    allocator->AddRef();
}

void ChrCntl_TransitionRulesList::DeInit() {
    MemPool<ChrCntl_RegTransitionBlock>& pool = TransitionBlockPool();
    // Blocks go back to the pool shared by all characters, while the ordered array belongs to this
    // list and goes back to its own allocator.
    while (ChrCntl_RegTransitionBlock* block = m_pBlockList) {
        m_pBlockList = block->pNext;
        pool.FreeEntry(block);
    }
    if (m_orderedTransitionArr != nullptr) {
        m_pAllocator->Free(m_orderedTransitionArr, 0);
        m_orderedTransitionArr = nullptr;
    }
    m_bits = 0;
    m_pAllocator->Release();
}

// Records a bank's transition array by address and marks the order as stale; sorting waits until
// someone asks for it. On failure the list is unchanged.
bool ChrCntl_TransitionRulesList::AddTransitionBlock(Ptr32<ChrCntl_StateTransition_s>* transitions, u32 count) {
    // Adding in 64 bits keeps a huge count from wrapping around to a small sum and passing the
    // limit.
    if (u64{NumTransitions()} + count > kMaxTransitions) {
        return false;
    }
    ChrCntl_RegTransitionBlock* block = TransitionBlockPool().AllocateEntry();
    if (block == nullptr) {
        return false;
    }
    new (block) ChrCntl_RegTransitionBlock{count & 0x7FFFFFFFu, transitions, m_pBlockList};
    m_pBlockList = block;
    SetCounts(true, NumTransitionBlocks() + 1, NumTransitions() + count);
    return true;
}

// Finds the block by the address of its transition array. The ordered array still points at the
// removed rules afterwards, so the dirty mark is needed to have it rebuilt before the next lookup.
void ChrCntl_TransitionRulesList::RemoveTransitionBlock(Ptr32<ChrCntl_StateTransition_s>* transitions) {
    for (ChrCntl_RegTransitionBlock** link = &m_pBlockList; *link != nullptr; link = &(*link)->pNext) {
        ChrCntl_RegTransitionBlock* block = *link;
        if (block->ppTransitions == transitions) {
            *link = block->pNext;
            // Has to come before FreeEntry, because the block's own count is read here.
            SetCounts(true, NumTransitionBlocks() - 1, NumTransitions() - block->NumTransitions());
            TransitionBlockPool().FreeEntry(block);
            return;
        }
    }
}

int ChrCntl_CompareStateTransitions::Compare(const void* a, const void* b) {
    const auto* x = *static_cast<ChrCntl_StateTransition_s* const*>(a);
    const auto* y = *static_cast<ChrCntl_StateTransition_s* const*>(b);
    const s32 xTo = x->toStateId;
    const s32 yTo = y->toStateId;
    // State ids are hashes spread over the whole signed range, so they are compared rather than
    // subtracted, which could overflow.
    if (xTo != yTo) {
        return xTo < yTo ? -1 : 1;
    }
    // Rules with the same target are ordered by address. Since qsort does not keep equal elements
    // in order, this gives a repeatable result.
    return Platform::ToConsoleAddress(x) < Platform::ToConsoleAddress(y) ? -1 : 1;
}

// Rebuilds the sorted array after blocks were added or removed. True means the list is up to date,
// though a list that never had a block can still have a null array, which callers have to allow
// for.
bool ChrCntl_TransitionRulesList::BuildOrderedTransitionsIfDirty() {
    if (!IsDirty()) {
        return true;
    }
    if (m_orderedTransitionArr != nullptr) {
        m_pAllocator->Free(m_orderedTransitionArr, 0);
        m_orderedTransitionArr = nullptr;
    }
    const u32 count = NumTransitions();
    // An empty list keeps its dirty flag and reports false, which callers treat as having no
    // transitions.
    if (count == 0) {
        return false;
    }
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "CCT::BuildOrderedTransitionsIfDirty");
    m_orderedTransitionArr =
        static_cast<ChrCntl_StateTransition_s**>(m_pAllocator->Alloc(u32(sizeof(ChrCntl_StateTransition_s*) * count), name));
    // The flag is still set here, so the next call tries the allocation again.
    if (m_orderedTransitionArr == nullptr) {
        return false;
    }
    u32 n = 0;
    for (const ChrCntl_RegTransitionBlock* block = m_pBlockList; block != nullptr; block = block->pNext) {
        for (u32 i = 0; i < block->NumTransitions() && n < count; ++i) {
            m_orderedTransitionArr[n++] = block->ppTransitions[i].Get();
        }
    }
    SetCounts(false, NumTransitionBlocks(), NumTransitions());
    std::qsort(m_orderedTransitionArr, n, sizeof(ChrCntl_StateTransition_s*), ChrCntl_CompareStateTransitions::Compare);
    return true;
}

// Binary search for the first rule with this target, or -1. For targets 3, 5, 5, 9 and a search
// for 5, `high` drops to 2 and then 1, `low` rises to 1, and the result is 1, the first of the
// two.
s32 ChrCntl_TransitionRulesList::FindFirstTransitionTo(s32 toStateId) const {
    if (m_orderedTransitionArr == nullptr) {
        return -1;
    }
    s32 low = 0;
    s32 high = s32(NumTransitions());
    while (low < high) {
        const s32 mid = low + (high - low) / 2;
        if (s32{m_orderedTransitionArr[mid]->toStateId} < toStateId) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low >= s32(NumTransitions()) || s32{m_orderedTransitionArr[low]->toStateId} != toStateId) {
        return -1;
    }
    return low;
}

// [SECTION] Characters

bool Character_Init(ChrCntl_ChrInfo_s* character, Zeph::Allocator::IAllocator* allocator) {
    if (character == nullptr || allocator == nullptr) {
        return false;
    }
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, kInitName);
    void* memory = allocator->Alloc(sizeof(CharacterTables), name);
    // The character refers to these tables through its own pointer fields, so a block outside
    // console memory is handed back and treated as a failed allocation.
    if (memory != nullptr && !Platform::IsConsoleMemory(memory, sizeof(CharacterTables))) {
        allocator->Free(memory, 0);
        memory = nullptr;
    }
    if (memory == nullptr) {
        PlatformTrace("Zeph::CCT::Character_Init - ERROR no memory for the character's tables\n");
        return false;
    }
    const Zeph::TagValuePair mapName(Zeph::kTagAllocationName, "CCT SkeletonFilterMapBase");
    auto* tables = new (memory) CharacterTables{SkeletonFilterMap(allocator, mapName), ChrCntl_NameNodeHash{},
                                                ChrCntl_TransitionRulesList{}, SkeletonFilterMap(allocator, mapName)};
    if (!tables->nameNodeHash.Init(allocator, name)) {
        // The rules list has not been initialised yet and holds no reference, so only the name
        // table and the maps are undone.
        tables->nameNodeHash.DeInit();
        tables->~CharacterTables();
        allocator->Free(memory, 0);
        PlatformTrace("Zeph::CCT::Character_Init - ERROR no memory for the state table\n");
        return false;
    }
    tables->transitionRulesList.Init(allocator);
    character->skeletonFilterMap = &tables->skeletonFilterMap;
    character->m_nameNodeHash = &tables->nameNodeHash;
    character->transitionRulesList = &tables->transitionRulesList;
    character->animatedUVFilterMap = &tables->animatedUVFilterMap;
    FillFilterMap(tables->skeletonFilterMap, character->skeletonFilterArr, character->numSkeletonFilters);
    FillFilterMap(tables->animatedUVFilterMap, character->animatedUVFilterArr, character->numAnimatedUVFilters);
    return true;
}

// Pass the allocator that was given to Character_Init, since the block is freed through it. A
// character without tables is left alone, so a second call does nothing.
void Character_DeInit(ChrCntl_ChrInfo_s* character, Zeph::Allocator::IAllocator* allocator) {
    CharacterTables* tables = TablesOf(character);
    if (tables == nullptr) {
        return;
    }
    // Registrations were allocated through the rules list's allocator, so they are freed before
    // that list gives up its reference.
    while (DropRegistration(nullptr, character, tables->transitionRulesList.m_pAllocator)) {
    }
    tables->nameNodeHash.DeInit();
    tables->transitionRulesList.DeInit();
    tables->~CharacterTables();
    allocator->Free(tables, sizeof(CharacterTables));
    // Clearing the pointers makes TablesOf return null from here on.
    character->skeletonFilterMap = nullptr;
    character->m_nameNodeHash = nullptr;
    character->transitionRulesList = nullptr;
    character->animatedUVFilterMap = nullptr;
}

// Hash of a name regardless of ASCII case, as h * 65599 + c with 32-bit wraparound. "Ab" is read
// as "ab" and gives 97 * 65599 + 98 = 6363201. Null and empty names give 0. Lookup tables sorted
// by this hash depend on it staying the same.
u32 Character_HashName(const char* name) {
    u32 h = 0;
    for (; name != nullptr && *name != '\0'; ++name) {
        // The cast keeps bytes above 127 positive where char is signed, so the hash is the same on
        // every platform.
        u32 c = static_cast<u8>(*name);
        if (c >= 'A' && c <= 'Z') {
            c += 32;
        }
        h = h * 65599u + c;
    }
    return h;
}

// Same bits as the hash, only signed; lookups cast the id back, so a negative id is normal.
s32 Character_MakeStateId(const char* name) { return static_cast<s32>(Character_HashName(name)); }

bool Character_IsValidStateId(ChrCntl_ChrInfo_s* character, int id) {
    const CharacterTables* tables = TablesOf(character);
    return tables != nullptr && tables->nameNodeHash.Find(u32(id)) != nullptr;
}

ChrCntl_AnimNode_s* Character_GetStateNode(ChrCntl_ChrInfo_s* character, int id) {
    const CharacterTables* tables = TablesOf(character);
    const CCTNameNode* entry = tables != nullptr ? tables->nameNodeHash.Find(u32(id)) : nullptr;
    // Null can mean an unknown id or a state whose tree pointer is null; Character_IsValidStateId
    // tells the two apart.
    return entry != nullptr ? entry->m_pNode : nullptr;
}

SkeletonFilterRef* Character_GetSkeletonFilterById(ChrCntl_ChrInfo_s* character, s32 id) {
    const CharacterTables* tables = TablesOf(character);
    return tables != nullptr ? FilterById(&tables->skeletonFilterMap, character->skeletonFilterArr,
                                          character->numSkeletonFilters, id)
                             : nullptr;
}

SkeletonFilterRef* Character_GetSkeletonFilterByIndex(ChrCntl_ChrInfo_s* character, s32 index) {
    return character != nullptr ? FilterByIndex(character->skeletonFilterArr, character->numSkeletonFilters, index)
                                : nullptr;
}

SkeletonFilterRef* Character_GetAnimatedUVFilterById(ChrCntl_ChrInfo_s* character, s32 id) {
    const CharacterTables* tables = TablesOf(character);
    return tables != nullptr ? FilterById(&tables->animatedUVFilterMap, character->animatedUVFilterArr,
                                          character->numAnimatedUVFilters, id)
                             : nullptr;
}

SkeletonFilterRef* Character_GetAnimatedUVFilterByIndex(ChrCntl_ChrInfo_s* character, s32 index) {
    return character != nullptr ? FilterByIndex(character->animatedUVFilterArr, character->numAnimatedUVFilters, index)
                                : nullptr;
}

// Returns the number of rules and points `out` at the sorted array, or gives 0 and null. The array
// belongs to the character's list and may be freed by the next rebuild, so do not keep it after
// registering or unregistering a bank.
s32 Character_GetOrderedTransitions(ChrCntl_ChrInfo_s* character, ChrCntl_StateTransition_s*** out) {
    *out = nullptr;
    CharacterTables* tables = TablesOf(character);
    if (tables == nullptr || !tables->transitionRulesList.BuildOrderedTransitionsIfDirty()) {
        return 0;
    }
    *out = tables->transitionRulesList.m_orderedTransitionArr;
    return *out != nullptr ? s32(tables->transitionRulesList.NumTransitions()) : 0;
}

// Offers each rule leading to `toStateId` from the given state to the callback, in sorted order,
// until one is accepted. Returns that rule's index in the ordered array, or -1 when none was
// accepted.
s32 Character_EnumerateTransitionsFromTo(ChrCntl_ChrInfo_s* character, s32 fromStateId, s32 toStateId,
                                         TransitionCallback callback, void* user) {
    CharacterTables* tables = TablesOf(character);
    if (tables == nullptr || !tables->transitionRulesList.BuildOrderedTransitionsIfDirty()) {
        return -1;
    }
    ChrCntl_TransitionRulesList& list = tables->transitionRulesList;
    const s32 first = list.FindFirstTransitionTo(toStateId);
    if (first < 0) {
        return -1;
    }
    for (s32 i = first; i < s32(list.NumTransitions()); ++i) {
        ChrCntl_StateTransition_s* rule = list.m_orderedTransitionArr[i];
        // Rules with one target are adjacent after sorting, so the first different target ends the
        // run.
        if (s32{rule->toStateId} != toStateId) {
            break;
        }
        const s32 from = rule->fromStateId;
        // A source of -1 in a rule fits any state. The callback accepts by setting bit 0 of its
        // result: 1 or 3 stops the search, 0 or 2 continues it.
        if ((from == -1 || from == fromStateId) && (callback(rule, user) & 1u) != 0) {
            return i;
        }
    }
    return -1;
}

}  // namespace Zeph::CCT

// [SECTION] Banks

using namespace Zeph::CCT;

// Checks and allocates first, and touches the shared list, the name table and the motions only
// once those steps have succeeded.
bool Character_RegisterMotionBank(ChrCntl_MotionBankHeader_s* bank, ChrCntl_ChrInfo_s* character) {
    CharacterTables* tables = TablesOf(character);
    if (bank == nullptr || tables == nullptr) {
        PlatformTrace("Character_RegisterMotionBank - WARNING no bank or an uninitialised character\n");
        return false;
    }
    ChrCntl_TransitionRulesList& rules = tables->transitionRulesList;
    const s32 numTransitions = bank->numTransitions;
    // With 65000 rules present, 600 more make 65600 and are refused, as the count has 16 bits. A
    // negative count becomes at least 2147483648 as u32 and is refused too.
    if (u64{rules.NumTransitions()} + u32(numTransitions) > ChrCntl_TransitionRulesList::kMaxTransitions) {
        PlatformTrace("Character_RegisterMotionBank - WARNING more than 65535 transitions for one character\n");
        return false;
    }
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, kInitName);
    void* memory = rules.m_pAllocator->Alloc(sizeof(BankRegistration), name);
    // If the first allocation failed, the short circuit skips adding the block; if adding the
    // block failed, the registration is freed below. Either way no half registration remains.
    if (memory == nullptr || (numTransitions > 0 && !rules.AddTransitionBlock(bank->transitions.Get(), u32(numTransitions)))) {
        if (memory != nullptr) {
            rules.m_pAllocator->Free(memory, sizeof(BankRegistration));
        }
        PlatformTrace("Character_RegisterMotionBank - WARNING no memory to register the bank\n");
        return false;
    }
    s_pRegistrations = new (memory) BankRegistration{bank, character, s_pRegistrations};
    for (s32 i = 0; i < bank->numStates; ++i) {
        ChrCntl_StateRef_s* state = StateOf(bank, i);
        tables->nameNodeHash.Add(Character_HashName(state->stateName.Get()),
                                 CCTNameNode{state->stateName.Get(), state->stateTree.Get()});
    }
    PrepareMotions(bank);
    return true;
}

// Takes out the bank's transitions, state names and one registration; the result is 0 on every
// path.
s32 Character_UnregisterMotionBank(ChrCntl_MotionBankHeader_s* bank, ChrCntl_ChrInfo_s* character) {
    CharacterTables* tables = TablesOf(character);
    if (bank == nullptr || tables == nullptr) {
        return 0;
    }
    if (s32{bank->numTransitions} > 0) {
        tables->transitionRulesList.RemoveTransitionBlock(bank->transitions.Get());
    }
    // Only this bank's entries go: another bank's state of the same name stays visible.
    for (s32 i = 0; i < bank->numStates; ++i) {
        const ChrCntl_StateRef_s* state = StateOf(bank, i);
        tables->nameNodeHash.Remove(Character_HashName(state->stateName.Get()), SameState, state);
    }
    DropRegistration(bank, character, tables->transitionRulesList.m_pAllocator);
    // Checked after this registration is gone, so the motions are cleared only when no character
    // uses the bank any longer.
    if (!IsRegisteredAnywhere(bank)) {
        ClearMotions(bank);
    }
    return 0;
}

// Does not check the index; the caller must keep `i` below numChildren. Child 2, for example, is
// read 8 bytes after `descendants`.
ChrCntl_AnimNode_s* ChrCntl_AnimNode_s::Child(s32 i) const {
    // The child pointers run on from the record's last word; the fix-up checked numChildren of them.
    Ptr32<ChrCntl_AnimNode_s> child;
    std::memcpy(&child, reinterpret_cast<const u8*>(this) + offsetof(ChrCntl_AnimNode_s, descendants) + 4 * u32(i), 4);
    return child.Get();
}

// Reads the same word that Child(0) reads, here as a motion. Only the caller knows which kind of
// node it has, so it must pick the matching accessor.
ChrCntl_MotionRef_s* ChrCntl_AnimNode_s::MotionRef() const {
    return static_cast<ChrCntl_MotionRef_s*>(const_cast<void*>(descendants.Get()));
}

// The four bytes are a big-endian IEEE float: 3F 80 00 00 reads as 1.0.
f32 ChrCntl_EventParam::FloatValue() const { return std::bit_cast<f32>(Zeph::Endian::big_get(paramVal, 4)); }

// Takes the same four bytes as a 32-bit pointer to text, so the parameter's kind must be known
// before calling this or FloatValue.
const char* ChrCntl_EventParam::Text() const {
    Ptr32<const char> text;
    std::memcpy(&text, paramVal, 4);
    return text.Get();
}

const char* ChrCntl_Motion_GetStateName(const ChrCntl_MotionBankHeader_s* bank, s32 index) {
    if (bank == nullptr || index < 0 || index >= bank->numStates) {
        return nullptr;
    }
    return StateOf(bank, index)->stateName.Get();
}

// Binary search by name hash, returning the entry's stored index rather than its position, or -1.
// The table must be sorted by ascending unsigned hash; the text itself is not compared.
s32 ChrCntl_IndexLookup_IndexFromName(const char* name, const ChrCntl_IndexLookupEntry_s* table, s32 count) {
    if (table == nullptr || count <= 0) {
        return -1;
    }
    const u32 hash = Character_HashName(name);
    s32 low = 0;
    s32 high = count;
    while (low < high) {
        const s32 mid = low + (high - low) / 2;
        if (u32{table[mid].resourceID[0]} < hash) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low < count && u32{table[low].resourceID[0]} == hash ? s32{table[low].index} : -1;
}

f32 ChrCntl_Motion_NumDataFrames(const ChrCntl_MotionRef_s* motion) { return f32(s32{motion->motion.numFrames}); }

s32 ChrCntl_Motion_ModelIndex(const ChrCntl_MotionRef_s* motion) { return motion->motion.modelIndex; }

ChrCntl_Motion_s* ChrCntl_Motion_FromRef(ChrCntl_MotionRef_s* motion) { return &motion->motion; }

// Null until the bank has been registered with a character, and null again after ClearMotions.
const u8* ChrCntl_Motion_Data(const ChrCntl_MotionRef_s* motion) { return motion->motion.compressedData.Get(); }

// Reads the stored size, which registration replaces for SKA motions with the extent of the block,
// or 0 when the block did not fit.
u32 ChrCntl_Motion_DataSize(const ChrCntl_MotionRef_s* motion) {
    return Zeph::Endian::big_get(reinterpret_cast<const u8*>(motion) + kChrCntlMotionDataSizeOffset, 4);
}

// Returns 1 when the name is a registered state of the viewed character, else 0. `outId` may be
// null and is written only on success.
s32 Character_StateIdFromName(const char* name, ChrCntl_AnimViewInfo_s* view, s32* outId) {
    if (view == nullptr || view->character == nullptr) {
        return 0;
    }
    const s32 id = Character_MakeStateId(name);
    if (!Character_IsValidStateId(view->character, id)) {
        return 0;
    }
    if (outId != nullptr) {
        *outId = id;
    }
    return 1;
}
