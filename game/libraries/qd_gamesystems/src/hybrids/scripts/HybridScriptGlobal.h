#pragma once
// The global script entity ("HybridScriptGlobal", script id GLOBAL): it holds the global save flags and
// integers that option and camera code read through the script layer, one reference per character of
// the older content, and that content's per-step state. Placed by a level, it fades the picture in from
// black once, kFadeInDelaySeconds after it starts.
#include "hybrids/scripts/HybridScriptBase.h"

struct GlobalSaveData {
    u32 SaveFlags = 0;  // bit n: flag n
    s32 SaveInts[GlobalSaveInts::eGlobalSaveInts_LIMIT] = {};
};

class cHybridScriptGlobal : public cHybridScriptBase {
public:
    static constexpr u32 kCharacterCount = 155;
    static constexpr u32 kSaveFlagCount = 32;
    static constexpr f32 kFadeInDelaySeconds = 5.0f;
    static constexpr f32 kFadeInSeconds = 1.0f;

    enum RORFadeState : s32 { eRFS_Inactive = 0, eRFS_FadingIn = 1, eRFS_FadingOut = 2 };

    ScriptId::EScriptId GetScriptId() const override { return ScriptId::GLOBAL; }
    void Init(HybridSeed* seed) override;
    void PostInit() override;
    void Update(const cTime& now) override;

    // Bit `index` of the flags; false (nothing written) outside the 32 stored flags.
    bool GetSaveFlag(s32 index) const;
    void SetSaveFlag(s32 index, bool value);
    // Integer `index`; 0 (nothing written) outside the 25 stored integers.
    s32 GetSaveInt(s32 index) const;
    void SetSaveInt(s32 index, s32 value);
    cTime GetLastProcess() const { return m_LastProcess; }

    GlobalSaveData Data;
    HybridRef m_Characters[kCharacterCount];
    cVector m_LastPosition = cVector(0.0f, 0.0f, 0.0f);
    bool m_FadedIn = false;
    f32 m_TimeTillFadeIn = 0.0f;
    cTime m_LastProcess = cTime(0);
    s32 m_DiscoveryLevel = -1;
    bool m_bDontPowerUp = true;
    HybridRef m_RoomTransitionCharacters[4];
    HybridRef m_RoomTransitionPosition;
    RORFadeState m_RoomTransitionState = eRFS_Inactive;

    static inline u32 mBaseID = 0;
};

extern HybridPluginOffset gHybridScriptGlobalOffsetEntries[1];
extern const HybridAttributeTable gHybridScriptGlobalAttributeTable;
extern HybridInfo gHybridScriptGlobalInfo;
