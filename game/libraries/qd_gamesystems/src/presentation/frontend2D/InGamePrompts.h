#pragma once
// The in-game prompts, the fourth layer-0 shared object: context help texts, each attached to an entity,
// optionally armed by a trigger box, with a lifetime, a priority and 250 ms fades. 70 slots; a handle
// is its slot. The highest-priority live prompt is the active one, the only one shown.
//  - Times are milliseconds of the framework's render clock; while the game is paused by a GUI and no
//    movie plays, the prompts' timers stand still.
//  - Texts are copied into 128 wide characters, parameters expanded into the same room: a longer
//    text is cut and always terminated.
//  - The kinds' table is the implementer's: the program installs a generic one, tests their own.
// Main thread only.
#include "cTarnFont.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"
#include "presentation/frontend2D/SharedObject.h"
#include "presentation/frontend2D/ui_component/UIComponents.h"

namespace FE {

namespace Prompt {
enum EPrompt : s32 {
    NONE = 0,
    eNumPrompts = 263,
};
}

enum class EPromptPriority : s32 {
    NONE = 0,
    LOW = 1,
    NORMAL = 2,
    HIGH = 3,
    URGENT = 4,
};

struct PromptType {
    s32 m_ePromptID = 0;
    const char* m_szPromptStringID = nullptr;
    s32 m_PromptButtonType = 0;  // 0: no button
    const char16_t* m_wszPromptButtonIconID = nullptr;
    const char* m_szPromptButtonIcon = nullptr;
    s32 m_PromptDurationMS = -1;  // -1: unlimited
    s32 m_PromptIconDelayMS = 0;
    EPromptPriority m_PromptyPriority = EPromptPriority::NORMAL;
    u32 m_PromptDifficulty = 0xFFFFFFFFu;  // bit n: allowed at difficulty n
};

struct PromptInfoData {
    HybridRef mpMyHybrid;
    HybridRef mTriggerBox;
    HybridRef mScript;
    s32 mLinkedMission = 0;
    UIComponentText mPromptIconTextControl;
    s32 mPromptID = 0;
    s32 mButtonType = 0;
    s32 mFadeDurationMS = 0;
    s32 mLifeDurationMS = -1;
    s32 mIconDelayMS = 0;
    s32 mIconTimeElapsedMS = 0;
    s32 mIconState = 0;
    s32 mSubtitleTimeElapsedMS = 0;
    s32 mSubtitleState = 0;
    s32 mParam1 = -1;
    s32 mParam2 = -1;
    s32 mParam3 = -1;
    f32 mOffsetY = 0.0f;
    const char16_t* mpLocalisedString = nullptr;
    EPromptPriority mPromptPriority = EPromptPriority::NONE;
    bool mbPromptActive = false;
    bool mbPromptIconTextControlRegistered = false;
    bool mTriggerBoxUsed = false;
    bool mIconControlEnabled = false;
    u32 mGlyphColour = 0;  // 0xAABBGGRR, 0x80 opaque
};

class InGamePrompts : public ISharedObject {
public:
    static constexpr s32 kMaxPrompts = 70;
    static constexpr s32 kFadeMs = 250;
    static constexpr u32 kTextSize = 128;
    static constexpr s32 kNumPromptTypes = 262;
    static constexpr s32 kUnlinkedMissionForScripts = 44;  // a prompt linked to it outlives its script

    // Once; later calls change nothing.
    void Initialise() override;
    // Every slot cleared.
    void DeInitialise() override;
    bool Process(int layer) override;
    void Render(int layer) override;

    virtual s32 SetPrompt(s32 kind, const HybridRef& entity, const HybridRef& triggerBox, f32 offsetY, s32 linkedMission,
                          const HybridRef& script, bool triggerBoxUsed);
    virtual s32 SetPrompt(s32 kind, const HybridRef& entity, f32 offsetY, s32 linkedMission, const HybridRef& script);
    virtual s32 SetTokenisedPrompt(s32 kind, s32 p1, s32 p2, s32 p3, f32 offsetY, const HybridRef& entity,
                                   const HybridRef& triggerBox, s32 linkedMission, const HybridRef& script);
    // Fades the prompt out and clears it; one that never showed is cleared at once. -1.
    virtual s32 RemovePrompt(s32 handle);
    virtual void FadeInPrompt(s32 handle);
    virtual void FadeOutPromptOnly(s32 handle);
    virtual void FadeOutPromptToClear(s32 handle);
    virtual void ClearPrompt(s32 handle);
    virtual void Reset();
    virtual void PrioritisePrompts();
    virtual bool IsPromptActive(s32 handle) const;

    // The kinds' table (kNumPromptTypes rows, indexed by kind); null restores the generic one.
    static void SetPromptTypes(const PromptType* table);
    static const PromptType* PromptTypes();
    // Slots in use.
    u32 ActiveCount() const;
    // The text's integer fields ("%d") replaced by the parameters set (-1: unset), in `size` characters.
    static void ExpandParameters(char16_t* out, u32 size, const char16_t* text, s32 p1, s32 p2, s32 p3);
    // 0xF3F3F3 with the alpha of a 0..1 value (128 at 1), through a 64-bit integer.
    static u32 SubtitleColour(f32 alpha);

    Morwel::RFW::FP32RECT m_Cliprect;
    Morwel::RFW::RenderInfo m_RenderInfo;
    Morwel::RFW::FP32RECT m_DropShadowCliprect;
    Morwel::RFW::RenderInfo m_DropShadowRenderInfo;
    PromptInfoData m_PromptInfoBuffer[kMaxPrompts];
    s32 m_ActivePromptHandle = -1;
    bool m_ActiveSubtitleVisible = false;
    bool m_bRepositionForSubtitle = false;
    bool m_bUpdateInRender = false;
    bool m_bFirstUpdate = true;
    bool m_Visible = true;
    char16_t m_CurrentLocalisedString[kTextSize] = {};
    s32 m_LastProcessTimeInMs = 0;
    f32 m_SubtitleAlpha = 0.0f;
    bool m_bInitialised = false;

private:
    bool Valid(s32 handle) const { return handle >= 0 && handle < kMaxPrompts; }
    void PlaceTextRecords();
    void FadeSubtitleIn(PromptInfoData& slot);
    void FadeSubtitleOut(PromptInfoData& slot);
    void AdvanceIcon(PromptInfoData& slot, s32 elapsed);
    void AdvanceSubtitle(s32 elapsed);
    bool PlayerInTriggerBox(const PromptInfoData& slot) const;
    void PlaceGlyphAtEntity(PromptInfoData& slot) const;
};

extern InGamePrompts gInGamePrompts;

}  // namespace FE
