#pragma once
// Two layer-0 shared objects of the legacy 2D layer: the debug object (reloads the game's localised
// data when asked; idle otherwise) and the mission status (the localised start or end text of a
// mission, kept for three seconds). Main thread only.
#include "Maths/cTime.h"
#include "cTarnFont.h"
#include "platform/types.h"
#include "presentation/frontend2D/SharedObject.h"

namespace FE {

class DebugObject : public ISharedObject {
public:
    enum EState : s32 {
        eState_Idle = 0,
        eState_GameLocalisedStreamUnloading = 1,
        eState_GameLocalisedStreamLoading = 2,
    };

    void Initialise() override { m_TextColour = 0x80808080; }
    void DeInitialise() override {}
    bool Process(int layer) override;
    void Render(int) override {}

    u32 m_TextColour = 0;
    EState m_bState = eState_Idle;

    // Loads the game's localised data for a language; installed at start-up by the program's services.
    static inline bool (*ms_pLoadGameLocalised)(const char* language) = nullptr;
};

class MissionStatus : public ISharedObject {
public:
    static constexpr u32 kTextSize = 128;
    static constexpr s32 kShowMs = 3000;

    // The text records from the region's size (once; later calls change nothing).
    void Initialise() override;
    void DeInitialise() override { m_bInitialised = false; }
    bool Process(int) override { return true; }
    void Render(int) override {}
    // "GUI_MISSION_STARTED" or "GUI_MISSION_COMPLETED" localised, else "String error"; shown 3 s.
    void ShowScriptText(const char* name, bool started);

    Morwel::RFW::FP32RECT m_Cliprect;
    Morwel::RFW::RenderInfo m_RenderInfo;
    Morwel::RFW::FP32RECT m_DropShadowCliprect;
    Morwel::RFW::RenderInfo m_DropShadowRenderInfo;
    char16_t m_ScriptText[kTextSize] = {};
    cTime m_ScriptTextStartTime = cTime(0);
    s32 m_ScriptTextMilliseconds = 0;
    bool m_Visible = false;

    // Texts shown since start-up and whether the last was a start.
    u32 m_ShownCount = 0;
    bool m_LastStarted = false;
    bool m_bInitialised = false;
};

extern DebugObject gDebugObject;
extern MissionStatus gMissionStatus;

// Copies at most size - 1 characters of src and terminates; an empty text for null.
void CopyWide(char16_t* dst, u32 size, const char16_t* src);

}  // namespace FE
