#pragma once
// Keeps characters ("RCB" assets) and their motion banks ("BNK" assets) matched as they load and
// unload, in any order:
//  - a bank is registered with the first loaded character of its character name; a bank whose
//    character is not loaded (or already knows the bank's first state) waits until one loads;
//  - shared banks that a character lists by name are linked into it when the animation plugin asks
//    (FindAndRegisterSharedBanks);
//  - two 16-bit counters, banks registered and banks unloaded, let the plugin notice changes: each
//    character keeps the values it last saw in its nameID[3].
// Every asset reserves its first 16 bytes for the loader; the runtime's blob starts at byte 16. The
// manager's bookkeeping nodes live beside the data, not in it. Blob fields that locate other data
// are checked against the asset's size; an asset that does not hold together is ignored.
// Main thread only (assets arrive through the streaming module's update).
#include "Allocator/IAllocator.h"
#include "Common/Singleton.h"
#include "kettra_rt_cct/ChrCntl.h"
#include "platform/types.h"

namespace Kettra::Framework::Animation {

// A loaded asset: the bookkeeping node in front of a character or bank blob.
struct CCTResource {
    void* m_pData;      // the asset (loader header included)
    u8* m_pBlob;        // m_pData + 16
    u32 m_Size;         // bytes of the asset
    CCTResource* m_pNext;
    CCTResource* m_pPrev;
    struct CCTResourceList* m_pList;  // the list holding the node
};

struct CharacterResource : CCTResource {
    ChrCntl_ChrInfo_s* Character() const { return reinterpret_cast<ChrCntl_ChrInfo_s*>(m_pBlob); }
    bool MatchCharacterID(const u32* ids) const;
    bool MatchUniqueCharacterID(const u32* ids) const;

    bool m_bUsesVariables;
    const ChrCntl_BigU32* m_pReferencedIds;  // the character's 1 to 30 shared-bank ids, or null
};

struct BnkResource : CCTResource {
    ChrCntl_MotionBankHeader_s* Bank() const { return reinterpret_cast<ChrCntl_MotionBankHeader_s*>(m_pBlob); }
    bool MatchCharacterID(const u32* ids) const;
    bool MatchUniqueCharacterID(const u32* ids) const;
    bool MatchBankNameID(u32 id) const;
};

// A doubly linked list of nodes, head and tail.
struct CCTResourceList {
    CCTResource* m_pHead = nullptr;
    CCTResource* m_pTail = nullptr;

    void Append(CCTResource* node);
    void Remove(CCTResource* node);
    bool Contains(const CCTResource* node) const { return node != nullptr && node->m_pList == this; }
};

class CCTDataManager : public Singleton<CCTDataManager> {
public:
    static constexpr u32 kLoaderHeaderSize = 16;
    static constexpr s32 kMaxSharedBanks = 30;

    // Becomes the instance, takes a reference on the allocator (the default allocator when none is
    // given) and registers the "BNK" and "RCB" handlers. `capacity` is the expected number of assets.
    explicit CCTDataManager(Zeph::Allocator::IAllocator* allocator, u32 capacity = 64);
    ~CCTDataManager() override;

    // The generic data-manager slots.
    virtual void Open() {}
    virtual void Close() {}
    // A block of size + 16 bytes (alignment 16) for a "BNK" or "RCB" asset; null for other types or
    // size 0. The stream is not read.
    virtual void* Load(const char* name, const char* type, const char* path, void* stream, u32 size, u32& outSize);
    virtual bool UnLoad(const char*, void*, u32) { return false; }
    virtual void UpdateResource(void*, void*, const char*) {}
    virtual bool IsHandled(const char* type) const;
    virtual void OnLoad(void*, const char*, const char*, const char*, void*, u32) {}

    void CharacterBankLoad(void* data, u32 size, const char* name);
    void CharacterBankUnLoad(void* data, u32 size, const char* name);
    void MotionBankLoad(void* data, u32 size, const char* name);
    void MotionBankUnLoad(void* data, u32 size, const char* name);

    // Queries of the animation plugin; `character` is a character blob.
    void FindAndRegisterSharedBanks(ChrCntl_ChrInfo_s* character);
    bool IsNewBankAvailable(const ChrCntl_ChrInfo_s* character) const;
    bool HasBankBeenUnloaded(const ChrCntl_ChrInfo_s* character) const;
    void UnloadBankChecked(ChrCntl_ChrInfo_s* character) const;
    u32 GetCharacterTimestamp(const ChrCntl_ChrInfo_s* character) const;

    const CCTResourceList& Characters() const { return m_characterArray; }
    const CCTResourceList& RegisteredBanks() const { return m_bnkArray; }
    const CCTResourceList& WaitingBanks() const { return m_unregisteredBnkArray; }

    Zeph::Allocator::IAllocator* m_pAllocator;
    CCTResourceList m_characterArray;
    CCTResourceList m_bnkArray;
    CCTResourceList m_unregisteredBnkArray;
    u32 m_CharacterUnique = 1;
    u16 m_TimestampRegisteredBanks = 0;
    u16 m_TimestampUnregisteredBanks = 0;

private:
    void FindAndRegisterUnregisteredBanks(CharacterResource* character);
    void BankRegistered(BnkResource* bank);
    CharacterResource* FindCharacter(const void* blob) const;
    // Nodes are plain records from the manager's allocator.
    void* NewNode(u32 size);
};

}  // namespace Kettra::Framework::Animation
