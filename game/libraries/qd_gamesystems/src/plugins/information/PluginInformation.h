#pragma once
// The character information plugin (kind 13), as far as head bookkeeping goes: the character's id, the
// look it asks for and whether a generic head is linked to it. At its start and every step it asks the
// head manager for its head; when a generic source appears it sets aside the looks it asks for by
// their attributes. The rest of the character's information is not built yet.
#include "head_manager/HeadManager.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginInformation : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_INFORMATION;

    // Sets aside the looks this character asks for with the generic source (nothing when it leaves
    // every attribute to chance).
    void RegisterCharacterHeadTypes();
    // Takes the generic look off the character and forgets the link.
    void RemoveGenericHead();

    void PreUpdate() override;
    void SimUpdate(const cTime& time) override;
    // Returns the look to the generic source.
    void DeInit() override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    CharacterId::ECharacterId m_CharacterId = CharacterId::CHARACTER_NONE;
    cHybridGenericHeads::ForceGenericHeadAttributes m_ForceHead;
    bool m_RingFenceHead = false;  // the looks it asks for are kept for characters that force a hair texture
    bool m_GenericHeadLinked = false;
    GroperSet m_Gropers;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void UpdateHead(bool firstRequest);
};

extern constinit HybridPluginInfo gPluginInformationInfo;
