/*
 * The debug object steps through a reload: once its state is set to unloading it waits for the
 * streams to fall quiet, calls the installed loader, then waits again before going idle. The
 * mission status lays out two text records and stores a localised text with its start time and
 * duration. Neither object draws anything itself; they only hold state.
 */
#include "presentation/frontend2D/shared/SharedOverlays.h"

#include "Stream/StreamQueue.h"
#include "framework/toolkits/time/Clocks.h"
#include "modules/FrontEnd/QuilletDataBase.h"
#include "modules/Locale/Locale.h"
#include "presentation/frontend2D/Manager2D.h"
#include "presentation/frontend2D/ui_component/UIComponents.h"

namespace FE {

DebugObject gDebugObject;
MissionStatus gMissionStatus;

namespace {

bool StreamsBusy() {
    const SAS::AsyncStreamManager& streams = SAS::AsyncStreamManager::msSingleton;
    return streams.StreamsPending() || streams.IsStreaming();
}

void TextRecord(Morwel::RFW::RenderInfo& info, const Morwel::RFW::FP32RECT& rect) {
    info = Morwel::RFW::RenderInfo{};
    info.cliprect = rect;
    info.colour = 0x80F3F3F3;
    info.xScale = GetPlatformFontScaler();
    info.yScale = GetPlatformFontScaler();
    info.justification = 2;
}

}  // namespace

void CopyWide(char16_t* dst, u32 size, const char16_t* src) {
    if (dst == nullptr || size == 0) {
        return;
    }
    u32 i = 0;
    // Stopping one short of the size keeps room for the terminator: a size of 4 turns "START" into
    // "STA".
    for (; src != nullptr && src[i] != u'\0' && i + 1 < size; ++i) {
        dst[i] = src[i];
    }
    dst[i] = u'\0';
}

bool DebugObject::Process(int) {
    // At most one transition happens per call, so the loading state lasts until at least the next
    // step. Without an installed loader the states still advance, and the loader's answer is not
    // used.
    if (m_bState == eState_GameLocalisedStreamUnloading && !StreamsBusy()) {
        if (ms_pLoadGameLocalised != nullptr) {
            ms_pLoadGameLocalised(Morwel::Modules::Locale::GameLanguage());
        }
        m_bState = eState_GameLocalisedStreamLoading;
    } else if (m_bState == eState_GameLocalisedStreamLoading && !SAS::AsyncStreamManager::msSingleton.StreamsPending()) {
        m_bState = eState_Idle;
    }
    return true;
}

void MissionStatus::Initialise() {
    if (m_bInitialised) {
        return;
    }
    m_bInitialised = true;
    m_ScriptText[0] = u'\0';
    m_ScriptTextStartTime = cTime(0);
    m_ScriptTextMilliseconds = 0;
    f32 w, h;
    ActiveRegionSize(w, h);
    // For a 640 x 480 region this is 25, 360 to 615, 420, and the shadow's rectangle is 27, 362 to
    // 617, 422.
    m_Cliprect = {25.0f, h - 120.0f, w - 25.0f, h - 60.0f};
    m_DropShadowCliprect = {m_Cliprect.x1 + 2.0f, m_Cliprect.y1 + 2.0f, m_Cliprect.x2 + 2.0f, m_Cliprect.y2 + 2.0f};
    TextRecord(m_RenderInfo, m_Cliprect);
    TextRecord(m_DropShadowRenderInfo, m_DropShadowCliprect);
    m_Visible = true;
}

// The mission's name is ignored; only the started flag picks the text.
void MissionStatus::ShowScriptText(const char*, bool started) {
    const char16_t* text = Morwel::gQuilletDataBase.GetLocalizedString(started ? "GUI_MISSION_STARTED" : "GUI_MISSION_COMPLETED");
    CopyWide(m_ScriptText, kTextSize, text != nullptr ? text : u"String error");
    // Taken from the timeline active at this moment, so elapsed time has to be measured on that
    // same timeline.
    m_ScriptTextStartTime = Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline];
    m_ScriptTextMilliseconds = kShowMs;
    ++m_ShownCount;
    m_LastStarted = started;
}

}  // namespace FE
