/*
 * Pairs animation characters with motion banks, whichever loads first. The two asset handlers
 * forward load and unload events to the manager singleton, which checks the blob, wraps it in a
 * node and keeps it in one of three lists: characters, registered banks or waiting banks. Loading
 * a character claims the waiting banks of its name; unloading it passes its banks to another
 * instance of that name or back to the waiting list. Ownership and sharing are recorded in the
 * blobs themselves, in chrInfoNameID and nameID, so a blob has to stay in memory until its unload
 * call has finished.
 */
#include "kettra_framework/framework/toolkits/animation/CCTDataManager.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "Common/PlatformTrace.h"
#include "Kettra/Common/DefaultIAllocator.h"
#include "Rill/RillAssetManager.h"

namespace Kettra::Framework::Animation {

namespace {

constexpr s32 kCharacterVersions[] = {25, 26};
constexpr s32 kBankVersion = 11;

const char* NameOf(const cRillFileIdentifier* id) { return id != nullptr ? id->mpFileName : nullptr; }

// Init answers true even when there is no manager or the manager ignores the bank, so a refused
// asset shows only as a missing node.
class cCCTBNKHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override {
        if (CCTDataManager* manager = CCTDataManager::GetSingletonPtr()) {
            manager->MotionBankLoad(data, size, NameOf(id));
        }
        return true;
    }
    bool DeInit(void* data, u32, const cRillFileIdentifier* id) override {
        if (CCTDataManager* manager = CCTDataManager::GetSingletonPtr()) {
            // The size can be 0 because the unload finds its node by the data pointer alone.
            manager->MotionBankUnLoad(data, 0, NameOf(id));
        }
        return true;
    }
};

class cCCTRCBHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override {
        if (CCTDataManager* manager = CCTDataManager::GetSingletonPtr()) {
            manager->CharacterBankLoad(data, size, NameOf(id));
        }
        return true;
    }
    bool DeInit(void* data, u32, const cRillFileIdentifier* id) override {
        if (CCTDataManager* manager = CCTDataManager::GetSingletonPtr()) {
            manager->CharacterBankUnLoad(data, 0, NameOf(id));
        }
        return true;
    }
};

cCCTBNKHandler gCCTBNKHandler;
cCCTRCBHandler gCCTRCBHandler;

// The words of a character's nameID: 0 is the character name, 1 the instance number given at load,
// 2 a bit mask of the shared banks already linked, 3 the two counter values last seen. A bank's
// chrInfoNameID uses words 0 and 1 the same way for its owner.
u32 NameId(const ChrCntl_ChrInfo_s* character, int word) { return character->nameID[word]; }
u32 OwnerId(const ChrCntl_MotionBankHeader_s* bank, int word) { return bank->chrInfoNameID[word]; }

// These casts are unchecked. They hold because m_characterArray receives only CharacterResource
// nodes and the two bank lists only BnkResource nodes.
CharacterResource* AsCharacter(CCTResource* node) { return static_cast<CharacterResource*>(node); }
BnkResource* AsBank(CCTResource* node) { return static_cast<BnkResource*>(node); }

// referencedContainerIds[i] of a character whose id table was checked at load.
u32 ReferencedId(const CharacterResource* character, s32 i) {
    return character->m_pReferencedIds[i];
}

// Answers 0 when no id table was kept at load or the count lies outside 1 to 30, which switches
// off the loops over shared ids. The upper limit also keeps 1u << i within 32 bits.
s32 SharedCount(const CharacterResource* character) {
    const s32 n = character->Character()->numReferencedContainers;
    return character->m_pReferencedIds != nullptr && n >= 1 && n <= CCTDataManager::kMaxSharedBanks ? n : 0;
}

}  // namespace

// [SECTION] Nodes and lists

bool CharacterResource::MatchCharacterID(const u32* ids) const { return ids[0] == NameId(Character(), 0); }

// Two loaded copies of one character share word 0 and differ in word 1, so this test picks out a
// single instance where MatchCharacterID accepts either.
bool CharacterResource::MatchUniqueCharacterID(const u32* ids) const {
    return ids[0] == NameId(Character(), 0) && ids[1] == NameId(Character(), 1);
}

bool BnkResource::MatchCharacterID(const u32* ids) const { return ids[0] == OwnerId(Bank(), 0); }

bool BnkResource::MatchUniqueCharacterID(const u32* ids) const {
    return ids[0] == OwnerId(Bank(), 0) && ids[1] == OwnerId(Bank(), 1);
}

// Compares the bank's own name, not its owner's; this is the id that characters list for shared
// banks.
bool BnkResource::MatchBankNameID(u32 id) const { return id == Bank()->sourceCharNameId; }

// The node must not be in a list already: its old links are overwritten without being unhooked.
void CCTResourceList::Append(CCTResource* node) {
    node->m_pNext = nullptr;
    node->m_pPrev = m_pTail;
    (m_pTail != nullptr ? m_pTail->m_pNext : m_pHead) = node;
    m_pTail = node;
    node->m_pList = this;
}

// Does nothing for null or for a node held by another list, so the head and tail of this list
// cannot be damaged by a foreign node.
void CCTResourceList::Remove(CCTResource* node) {
    if (!Contains(node)) {
        return;
    }
    (node->m_pPrev != nullptr ? node->m_pPrev->m_pNext : m_pHead) = node->m_pNext;
    (node->m_pNext != nullptr ? node->m_pNext->m_pPrev : m_pTail) = node->m_pPrev;
    node->m_pNext = nullptr;
    node->m_pPrev = nullptr;
    node->m_pList = nullptr;
}

// [SECTION] Manager

CCTDataManager::CCTDataManager(Zeph::Allocator::IAllocator* allocator, u32)
    : m_pAllocator(allocator != nullptr ? allocator : Common::DefaultIAllocator::GetSingletonPtr()) {
    m_pAllocator->AddRef();
    gRillAssetManager.AssetHandlerAdd(&gCCTBNKHandler, "BNK");
    gRillAssetManager.AssetHandlerAdd(&gCCTRCBHandler, "RCB");
}

// The handlers go first, so no asset event arrives while the lists are emptied. Only the nodes are
// freed here, not the asset data, and the allocator reference is dropped last because the frees
// still need it.
CCTDataManager::~CCTDataManager() {
    gRillAssetManager.AssetHandlerRemove(&gCCTBNKHandler);
    gRillAssetManager.AssetHandlerRemove(&gCCTRCBHandler);
    for (CCTResourceList* list : {&m_characterArray, &m_bnkArray, &m_unregisteredBnkArray}) {
        while (CCTResource* node = list->m_pHead) {
            if (list == &m_characterArray) {
                Zeph::CCT::Character_DeInit(AsCharacter(node)->Character(), m_pAllocator);
            }
            list->Remove(node);
            m_pAllocator->Free(node, 0);
        }
    }
    m_pAllocator->Release();
}

void* CCTDataManager::Load(const char*, const char* type, const char*, void*, u32 size, u32& outSize) {
    outSize = size;
    // The upper bound keeps size + 16 from wrapping to a tiny allocation. A size of 100 asks for
    // 116 bytes, while outSize still reports 100.
    if (type == nullptr || size == 0 || size > 0xFFFFFFFFu - kLoaderHeaderSize) {
        return nullptr;
    }
    const bool bank = std::strcmp(type, "BNK") == 0;
    if (!bank && std::strcmp(type, "RCB") != 0) {
        return nullptr;
    }
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, bank ? "CCT::Data::MotionBank" : "CCT::Data::Character");
    Zeph::TagValuePair options(Zeph::kTagAlignment, 16u);
    // The tags are chained by pointer, so name has to live until Alloc returns.
    options.mNext = &name;
    return m_pAllocator->Alloc(size + kLoaderHeaderSize, options);
}

bool CCTDataManager::IsHandled(const char* type) const {
    return type != nullptr && (std::strcmp(type, "BNK") == 0 || std::strcmp(type, "RCB") == 0);
}

void* CCTDataManager::NewNode(u32 size) {
    const Zeph::TagValuePair options(Zeph::kTagAllocationName, "CCT::Data::Resource");
    return m_pAllocator->Alloc(size, options);
}

CharacterResource* CCTDataManager::FindCharacter(const void* blob) const {
    for (CCTResource* node = m_characterArray.m_pHead; node != nullptr; node = node->m_pNext) {
        if (node->m_pBlob == blob) {
            return AsCharacter(node);
        }
    }
    return nullptr;
}

// The bank must already be out of the waiting list. Raising the counter is what makes
// IsNewBankAvailable answer true for characters with an older stamp.
void CCTDataManager::BankRegistered(BnkResource* bank) {
    m_bnkArray.Append(bank);
    ++m_TimestampRegisteredBanks;
}

void CCTDataManager::CharacterBankLoad(void* data, u32 size, const char* name) {
    // The size test comes before the version is read, because the version lies inside the blob.
    if (data == nullptr || size < kLoaderHeaderSize + sizeof(ChrCntl_ChrInfo_s)) {
        PlatformTrace("CCTDataManager::CharacterBankLoad - WARNING %s is too short\n", name != nullptr ? name : "(unnamed)");
        return;
    }
    auto* character = reinterpret_cast<ChrCntl_ChrInfo_s*>(static_cast<u8*>(data) + kLoaderHeaderSize);
    const s32 version = character->version;
    if (version != kCharacterVersions[0] && version != kCharacterVersions[1]) {
        return;
    }
    if (Character_HookUpPointers(character, size - kLoaderHeaderSize) == 0) {
        PlatformTrace("CCTDataManager::CharacterBankLoad - WARNING %s refused by the animation runtime: %s\n",
                      name != nullptr ? name : "(unnamed)", ChrCntl_HookUpProblem());
        return;
    }
    void* memory = NewNode(sizeof(CharacterResource));
    // The node is allocated before Character_Init, so a failed allocation leaves nothing to undo,
    // and a failed Init leaves only the node to free.
    if (memory == nullptr || !Zeph::CCT::Character_Init(character, m_pAllocator)) {
        if (memory != nullptr) {
            m_pAllocator->Free(memory, 0);
        }
        PlatformTrace("CCTDataManager::CharacterBankLoad - WARNING no memory for %s\n", name != nullptr ? name : "(unnamed)");
        return;
    }
    // The counter starts at 1 and is raised before use, so the first character gets instance
    // number 2.
    ++m_CharacterUnique;
    character->nameID[1] = m_CharacterUnique;
    const s32 shared = character->numReferencedContainers;
    auto* node = new (memory) CharacterResource{};
    node->m_pData = data;
    node->m_pBlob = reinterpret_cast<u8*>(character);
    node->m_Size = size;
    node->m_bUsesVariables = true;
    node->m_pReferencedIds = shared >= 1 && shared <= kMaxSharedBanks ? character->referencedContainerIds.Get() : nullptr;
    m_characterArray.Append(node);
    // The node has to be in the list by now, because FindAndRegisterSharedBanks looks the
    // character up there. Waiting banks go first so that the stamp includes them: with the counter
    // at 4 and two banks claimed, the character is stamped 6 and does not see them as new.
    FindAndRegisterUnregisteredBanks(node);
    FindAndRegisterSharedBanks(character);
}

void CCTDataManager::FindAndRegisterUnregisteredBanks(CharacterResource* character) {
    const u32 ids[2] = {NameId(character->Character(), 0), NameId(character->Character(), 1)};
    CCTResource* node = m_unregisteredBnkArray.m_pHead;
    while (node != nullptr) {
        // Taken before the bank changes lists, since Append clears m_pNext and the walk would end
        // early.
        CCTResource* next = node->m_pNext;
        BnkResource* bank = AsBank(node);
        if (bank->MatchCharacterID(ids)) {
            Character_RegisterMotionBank(bank->Bank(), character->Character());
            bank->Bank()->chrInfoNameID[1] = ids[1];
            m_unregisteredBnkArray.Remove(bank);
            BankRegistered(bank);
        }
        node = next;
    }
}

// Links at most one bank per listed id and leaves the banks in their lists; a waiting bank can be
// shared too. The stamp is refreshed even when nothing matched, so the plugin is not told of the
// same banks again.
void CCTDataManager::FindAndRegisterSharedBanks(ChrCntl_ChrInfo_s* character) {
    if (character == nullptr) {
        return;
    }
    const CharacterResource* resource = FindCharacter(character);
    const s32 n = resource != nullptr ? SharedCount(resource) : 0;
    if (n > 0) {
        // One bit per listed id: three ids give full = 7, and the search stops once nameID[2]
        // reaches it.
        const u32 full = (1u << n) - 1;
        for (const CCTResourceList* list : {&m_bnkArray, &m_unregisteredBnkArray}) {
            for (CCTResource* node = list->m_pHead; node != nullptr && u32{character->nameID[2]} < full;
                 node = node->m_pNext) {
                BnkResource* bank = AsBank(node);
                const u32 bits = character->nameID[2];
                for (s32 i = 0; i < n; ++i) {
                    if ((bits & (1u << i)) == 0 && bank->MatchBankNameID(ReferencedId(resource, i))) {
                        Character_RegisterMotionBank(bank->Bank(), character);
                        character->nameID[2] = bits | (1u << i);
                        break;
                    }
                }
            }
        }
    }
    const u32 stamp = character->nameID[3];
    character->nameID[3] = (stamp & 0xFFFF0000u) | m_TimestampRegisteredBanks;
}

void CCTDataManager::CharacterBankUnLoad(void* data, u32, const char*) {
    CharacterResource* character = nullptr;
    for (CCTResource* node = m_characterArray.m_pHead; node != nullptr; node = node->m_pNext) {
        if (node->m_pData == data) {
            character = AsCharacter(node);
            break;
        }
    }
    if (character == nullptr) {
        return;
    }
    Zeph::CCT::Character_DeInit(character->Character(), m_pAllocator);
    // Removed before the search for another instance, which would otherwise find this same
    // character by name. The node is freed last because the ids are read through it.
    m_characterArray.Remove(character);
    const u32 ids[2] = {NameId(character->Character(), 0), NameId(character->Character(), 1)};
    CCTResource* node = m_bnkArray.m_pHead;
    while (node != nullptr) {
        CCTResource* next = node->m_pNext;
        BnkResource* bank = AsBank(node);
        if (bank->MatchUniqueCharacterID(ids)) {
            CharacterResource* other = nullptr;
            for (CCTResource* candidate = m_characterArray.m_pHead; candidate != nullptr; candidate = candidate->m_pNext) {
                if (AsCharacter(candidate)->MatchCharacterID(ids)) {
                    other = AsCharacter(candidate);
                    break;
                }
            }
            if (other != nullptr) {
                // The bank now counts as the other instance's, without registering it again.
                bank->Bank()->chrInfoNameID[1] = NameId(other->Character(), 1);
            } else {
                m_bnkArray.Remove(bank);
                m_unregisteredBnkArray.Append(bank);
            }
        }
        node = next;
    }
    m_pAllocator->Free(character, 0);
}

void CCTDataManager::MotionBankLoad(void* data, u32 size, const char* name) {
    if (data == nullptr || size < kLoaderHeaderSize + sizeof(ChrCntl_MotionBankHeader_s)) {
        PlatformTrace("CCTDataManager::MotionBankLoad - WARNING %s is too short\n", name != nullptr ? name : "(unnamed)");
        return;
    }
    auto* header = reinterpret_cast<ChrCntl_MotionBankHeader_s*>(static_cast<u8*>(data) + kLoaderHeaderSize);
    if (header->version != kBankVersion) {
        return;
    }
    if (ChrCntl_Motion_HookUpBankPointers(header, size - kLoaderHeaderSize) == 0) {
        PlatformTrace("CCTDataManager::MotionBankLoad - WARNING %s refused by the animation runtime: %s\n",
                      name != nullptr ? name : "(unnamed)", ChrCntl_HookUpProblem());
        return;
    }
    void* memory = NewNode(sizeof(BnkResource));
    if (memory == nullptr) {
        return;
    }
    auto* bank = new (memory) BnkResource{};
    bank->m_pData = data;
    bank->m_pBlob = reinterpret_cast<u8*>(header);
    bank->m_Size = size;
    // Only word 0 decides the match here; word 1 is filled in below once an instance has been
    // chosen.
    const u32 owner[2] = {OwnerId(header, 0), OwnerId(header, 1)};
    CharacterResource* character = nullptr;
    for (CCTResource* node = m_characterArray.m_pHead; node != nullptr; node = node->m_pNext) {
        if (AsCharacter(node)->MatchCharacterID(owner)) {
            character = AsCharacter(node);
            break;
        }
    }
    // The first state stands for the whole bank: if the character already knows it, the bank waits
    // instead of being registered twice. A bank without states waits as well.
    if (character != nullptr && header->numStates > 0 &&
        !Zeph::CCT::Character_IsValidStateId(character->Character(),
                                             Zeph::CCT::Character_MakeStateId(ChrCntl_Motion_GetStateName(header, 0)))) {
        Character_RegisterMotionBank(header, character->Character());
        header->chrInfoNameID[1] = NameId(character->Character(), 1);
        BankRegistered(bank);
    } else {
        m_unregisteredBnkArray.Append(bank);
    }
}

void CCTDataManager::MotionBankUnLoad(void* data, u32, const char*) {
    BnkResource* bank = nullptr;
    for (const CCTResourceList* list : {&m_unregisteredBnkArray, &m_bnkArray}) {
        for (CCTResource* node = list->m_pHead; node != nullptr && bank == nullptr; node = node->m_pNext) {
            if (node->m_pData == data) {
                bank = AsBank(node);
            }
        }
    }
    if (bank != nullptr) {
        ChrCntl_MotionBankHeader_s* header = bank->Bank();
        const u32 bankName = header->sourceCharNameId;
        // Another bank of the same name, waiting banks first, that can take over for characters
        // sharing the one being unloaded.
        BnkResource* replacement = nullptr;
        for (const CCTResourceList* list : {&m_unregisteredBnkArray, &m_bnkArray}) {
            for (CCTResource* node = list->m_pHead; node != nullptr && replacement == nullptr; node = node->m_pNext) {
                if (node != bank && AsBank(node)->MatchBankNameID(bankName)) {
                    replacement = AsBank(node);
                }
            }
        }
        // Both words are compared, so only the instance that owns the bank unregisters it, not
        // another copy with the same name.
        const u32 owner[2] = {OwnerId(header, 0), OwnerId(header, 1)};
        for (CCTResource* node = m_characterArray.m_pHead; node != nullptr; node = node->m_pNext) {
            if (AsCharacter(node)->MatchUniqueCharacterID(owner)) {
                Character_UnregisterMotionBank(header, AsCharacter(node)->Character());
                break;
            }
        }
        // Several characters may share the bank, so the walk does not stop at the first one found.
        for (CCTResource* node = m_characterArray.m_pHead; node != nullptr; node = node->m_pNext) {
            CharacterResource* character = AsCharacter(node);
            ChrCntl_ChrInfo_s* info = character->Character();
            const s32 n = SharedCount(character);
            const u32 bits = info->nameID[2];
            for (s32 i = 0; i < n; ++i) {
                if ((bits & (1u << i)) == 0 || ReferencedId(character, i) != bankName) {
                    continue;
                }
                Character_UnregisterMotionBank(header, info);
                // With a replacement the bit stays set, as the id is still served. Without one it
                // is cleared, for example 5 becomes 1 for i = 2, so that a later bank of that name
                // can be linked.
                if (replacement != nullptr) {
                    Character_RegisterMotionBank(replacement->Bank(), info);
                } else {
                    info->nameID[2] = bits & ~(1u << i);
                }
                break;
            }
        }
        if (bank->m_pList != nullptr) {
            bank->m_pList->Remove(bank);
        }
        m_pAllocator->Free(bank, 0);
    }
    // Counted even when no node matched the data pointer.
    ++m_TimestampUnregisteredBanks;
}

// The low half of nameID[3] holds the registered count last seen. With a stamp of 0x00020005 and a
// counter of 6, the answer is true.
bool CCTDataManager::IsNewBankAvailable(const ChrCntl_ChrInfo_s* character) const {
    return character != nullptr && m_TimestampRegisteredBanks > (u32{character->nameID[3]} & 0xFFFFu);
}

bool CCTDataManager::HasBankBeenUnloaded(const ChrCntl_ChrInfo_s* character) const {
    return character != nullptr && m_TimestampUnregisteredBanks > (u32{character->nameID[3]} >> 16);
}

// Replaces only the high half, so the registered count survives: 0x00020005 with an unload counter
// of 3 becomes 0x00030005. HasBankBeenUnloaded then answers false until the next unload.
void CCTDataManager::UnloadBankChecked(ChrCntl_ChrInfo_s* character) const {
    if (character != nullptr) {
        const u32 stamp = character->nameID[3];
        character->nameID[3] = (stamp & 0xFFFFu) | (u32{m_TimestampUnregisteredBanks} << 16);
    }
}

u32 CCTDataManager::GetCharacterTimestamp(const ChrCntl_ChrInfo_s* character) const {
    return character != nullptr ? u32{character->nameID[3]} : 0;
}

}  // namespace Kettra::Framework::Animation
