#pragma once
// The in-game prompts: help texts shown over play, each known by a handle until it is removed. The
// drawing is the prompt screen's; this keeps which prompts are shown. Main thread only.
#include "platform/types.h"

namespace FE {

class InGamePrompts {
public:
    static constexpr u32 kMaxPrompts = 8;

    // The handle of the new prompt, or -1 when every prompt place is taken or the text is null.
    static s32 ShowPrompt(const char* text);
    static void RemovePrompt(s32 handle);
    // Whether the prompt of that handle is still shown; false for -1 and stale handles.
    static bool IsPromptActive(s32 handle);
    static bool IsAnyPromptVisible();

    // Tests only: every prompt removed.
    static void ResetForTests();
};

// The mission-status display: the start or end text of a mission, shown until the next one.
class MissionStatus {
public:
    static void ShowScriptText(const char* text, bool start);

    static const char* LastText() { return ms_pLastText; }
    static bool LastWasStart() { return ms_bLastStart; }
    static u32 ShownCount() { return ms_ShownCount; }
    // Tests only.
    static void ResetForTests();

private:
    static inline const char* ms_pLastText = nullptr;
    static inline bool ms_bLastStart = false;
    static inline u32 ms_ShownCount = 0;
};

// The developer command-line menu screen object.
class CLIMenuObject {
public:
    void Activate() { m_bActive = true; }
    void DeActivate() { m_bActive = false; }

    bool m_bActive = false;

    static CLIMenuObject ms_Instance;
};

}  // namespace FE
