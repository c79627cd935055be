/*
 * Keeps a fixed set of prompt slots and shows one at a time, as a button glyph or as a subtitle
 * line. SetPrompt fills a free slot; Process clears expired prompts, picks the active one by
 * priority or trigger box and advances its fades; Render draws what Process left.
 * m_ActivePromptHandle ties these together, and the subtitle alpha and text buffer are shared by
 * all slots. Icon and subtitle states use the same numbers: 0 hidden or waiting, 1 fading in, 2
 * shown, 3 fading out.
 */
#include "presentation/frontend2D/InGamePrompts.h"

#include <cmath>
#include <cstdint>

#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "modules/FrontEnd/FontDataManager.h"
#include "modules/FrontEnd/QuilletDataBase.h"
#include "modules/Locale/Locale.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/region/PluginRegion.h"
#include "plugins/region/PluginTrigger.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/frontend2D/Manager2D.h"
#include "presentation/frontend2D/shared/SharedOverlays.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "script_manager/ScriptManager.h"

namespace FE {

InGamePrompts gInGamePrompts;

namespace {

constexpr u32 kTextRGB = 0x00F3F3F3;
constexpr u32 kGlyphRGB = 0x00808080;
// Alpha runs from 0 to 128 here, so 0x80 is the top of each fade.
constexpr s32 kFullAlpha = 0x80;

// The program's kinds: every kind a plain, unlimited, normal-priority text at every difficulty.
PromptType gGenericTypes[InGamePrompts::kNumPromptTypes];
// Set by SetPromptTypes, which keeps only the pointer: the table must outlive its use and have
// kNumPromptTypes rows, indexed by kind.
const PromptType* gpPromptTypes = nullptr;

// Null for NONE and for kinds outside the table, which makes SetPrompt refuse them.
const PromptType* TypeOf(s32 kind) {
    const PromptType* table = InGamePrompts::PromptTypes();
    return kind > Prompt::NONE && kind < InGamePrompts::kNumPromptTypes ? &table[kind] : nullptr;
}

s32 NowMs() { return Morwel::Clocks::m_Clocks[1].Milliseconds(); }

bool MoviePlaying() {
    const auto* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr();
    return movies != nullptr && movies->IsStarted();
}

bool GamePausedByGui() {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    return flow != nullptr && flow->GetState() == GAMESTATE_GUI_CONTROL_GAME_PAUSED;
}

// A byte of 0..1 scaled by `full`, through a 64-bit integer: NaN and values out of range stay in 0..full.
u32 ScaledByte(f64 value, s32 full) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // The fraction is cut off, not rounded: 0.5 of 128 gives 64, and 0.999 gives 127.
    const f64 scaled = std::fmax(std::fmin(value, 1.0), 0.0) * static_cast<f64>(full);
    return static_cast<u32>(static_cast<int64_t>(scaled) & 0xFF);
}

// The alpha goes into the top byte: 0x80 with 0x00F3F3F3 gives 0x80F3F3F3.
u32 WithAlpha(u32 rgb, u32 alpha) { return (alpha << 24) | (rgb & 0x00FFFFFFu); }

void Decimal(char16_t* out, u32 size, s32 value) {
    if (size == 0) {
        return;
    }
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also covers the lowest value: -2147483648 gives 2147483648
    // without signed overflow.
    const u32 magnitude = negative ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
    // The localised writer is given only the magnitude, so a negative number takes the plain path
    // below, which writes its own minus sign.
    if (!negative && Morwel::Modules::Locale::GetInstance() != nullptr) {
        Morwel::Modules::Locale::itoaLocalised(out, size, magnitude);
        return;
    }
    char16_t digits[12];
    u32 n = 0;
    u32 v = magnitude;
    do {
        // Digits come out last first, so 407 is stored as 7, 0, 4 and read back from the end. Ten
        // digits are the most a 32-bit value needs.
        digits[n++] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    u32 at = 0;
    if (negative && at + 1 < size) {
        out[at++] = u'-';
    }
    // One place is kept for the terminator, so a buffer that is too short loses the last digits.
    while (n > 0 && at + 1 < size) {
        out[at++] = digits[--n];
    }
    out[at] = u'\0';
}

}  // namespace

// [SECTION] Table and helpers

void InGamePrompts::SetPromptTypes(const PromptType* table) { gpPromptTypes = table; }

const PromptType* InGamePrompts::PromptTypes() {
    if (gpPromptTypes != nullptr) {
        return gpPromptTypes;
    }
    // Row 1 holding its own number marks the generic table as filled, so the fill runs on the
    // first request only.
    if (gGenericTypes[1].m_ePromptID != 1) {
        for (s32 kind = 0; kind < kNumPromptTypes; ++kind) {
            gGenericTypes[kind].m_ePromptID = kind;
            gGenericTypes[kind].m_szPromptStringID = "GUI_HELP_PROMPT";
        }
    }
    return gGenericTypes;
}

// Replaces each "%d" in turn by the next set parameter. With 3, -1, -1 the text "%d of %d" becomes
// "3 of %d": a marker without a parameter stays as text. Since -1 means unset, it can't be shown
// as a number.
void InGamePrompts::ExpandParameters(char16_t* out, u32 size, const char16_t* text, s32 p1, s32 p2, s32 p3) {
    if (out == nullptr || size == 0) {
        return;
    }
    const s32 params[3] = {p1, p2, p3};
    // Parameters count from the first: an unset one ends them.
    u32 set = 0;
    while (set < 3 && params[set] != -1) {
        ++set;
    }
    u32 at = 0;
    u32 next = 0;
    // A null text gives an empty string, and output that doesn't fit is cut with room left for the
    // terminator. Looking one character ahead reads at most the text's own terminator.
    for (u32 i = 0; text != nullptr && text[i] != u'\0' && at + 1 < size; ++i) {
        if (text[i] == u'%' && text[i + 1] == u'd' && next < set) {
            char16_t number[16];
            Decimal(number, 16, params[next++]);
            for (u32 d = 0; number[d] != u'\0' && at + 1 < size; ++d) {
                out[at++] = number[d];
            }
            ++i;
            continue;
        }
        out[at++] = text[i];
    }
    out[at] = u'\0';
}

// An alpha of 0.5 gives 0x40F3F3F3.
u32 InGamePrompts::SubtitleColour(f32 alpha) { return WithAlpha(kTextRGB, ScaledByte(alpha, 128)); }

u32 InGamePrompts::ActiveCount() const {
    u32 count = 0;
    for (const PromptInfoData& slot : m_PromptInfoBuffer) {
        count += slot.mbPromptActive ? 1u : 0u;
    }
    return count;
}

bool InGamePrompts::IsPromptActive(s32 handle) const { return Valid(handle) && m_PromptInfoBuffer[handle].mbPromptActive; }

// [SECTION] Life cycle

void InGamePrompts::PlaceTextRecords() {
    f32 w, h;
    ActiveRegionSize(w, h);
    // In a region of 1280 by 720 the text box runs from (100, 613) to (1180, 700), a band along
    // the bottom. The shadow's box lies 2 units further right and down.
    m_Cliprect = {100.0f, h - 107.0f, w - 100.0f, h - 20.0f};
    m_DropShadowCliprect = {m_Cliprect.x1 + 2.0f, m_Cliprect.y1 + 2.0f, m_Cliprect.x2 + 2.0f, m_Cliprect.y2 + 2.0f};
    for (auto* record : {&m_RenderInfo, &m_DropShadowRenderInfo}) {
        record->xScale = GetPlatformFontScaler();
        record->yScale = GetPlatformFontScaler();
        record->justification = 2;
        // A starting value for both records; Process sets the colours from the fade afterwards.
        record->colour = 0x80F3F3F3;
    }
    m_RenderInfo.cliprect = m_Cliprect;
    m_DropShadowRenderInfo.cliprect = m_DropShadowCliprect;
}

void InGamePrompts::Initialise() {
    if (m_bInitialised) {
        return;
    }
    m_bInitialised = true;
    PlaceTextRecords();
    m_ActivePromptHandle = -1;
    m_ActiveSubtitleVisible = false;
    m_bUpdateInRender = false;
    // Makes the first Process measure no elapsed time, however long after this call it comes.
    m_bFirstUpdate = true;
    m_Visible = true;
    m_SubtitleAlpha = 0.0f;
    m_LastProcessTimeInMs = NowMs();
    Reset();
}

void InGamePrompts::DeInitialise() {
    Reset();
    m_bInitialised = false;
}

// Frees a slot at once, without a fade. The elapsed times stay as they are, because SetPrompt
// resets them when it takes the slot again.
void InGamePrompts::ClearPrompt(s32 handle) {
    if (!Valid(handle)) {
        return;
    }
    PromptInfoData& slot = m_PromptInfoBuffer[handle];
    slot.mbPromptActive = false;
    slot.mIconState = 0;
    slot.mSubtitleState = 0;
    // The text control exists only if Render has drawn this prompt's glyph, so the flag decides
    // whether there is one to give back.
    if (slot.mbPromptIconTextControlRegistered) {
        slot.mPromptIconTextControl.UnRegister();
        slot.mbPromptIconTextControlRegistered = false;
    }
    slot.mLinkedMission = 0;
    slot.mpMyHybrid.UnRegister();
    slot.mTriggerBox.UnRegister();
    slot.mScript.UnRegister();
    if (m_ActivePromptHandle == handle) {
        m_ActivePromptHandle = -1;
    }
}

void InGamePrompts::Reset() {
    for (s32 i = 0; i < kMaxPrompts; ++i) {
        ClearPrompt(i);
    }
    m_ActivePromptHandle = -1;
}

// [SECTION] Setting and removing

s32 InGamePrompts::SetPrompt(s32 kind, const HybridRef& entity, const HybridRef& triggerBox, f32 offsetY, s32 linkedMission,
                             const HybridRef& script, bool triggerBoxUsed) {
    // The checks that can refuse a prompt all come before the slot is written, so a refusal
    // returns -1 and changes no slot.
    const PromptType* type = TypeOf(kind);
    if (type == nullptr) {
        return -1;
    }
    if (gScriptManager.GetGlobalScript() != nullptr) {
        const s32 difficulty = cHybridScriptBase::GetDifficultyLevel();
        // The mask has one bit for each difficulty: level 2 tests bit value 4. A level outside 0
        // to 31 gives no bit and is refused. Without a global script this filter is skipped.
        const u32 bit = difficulty >= 0 && difficulty < 32 ? 1u << difficulty : 0u;
        if ((type->m_PromptDifficulty & bit) == 0) {
            return -1;
        }
    }
    s32 handle = -1;
    // Takes the lowest free slot. When all are in use the new prompt is refused, whatever its
    // priority; no prompt is pushed out.
    for (s32 i = 0; i < kMaxPrompts && handle < 0; ++i) {
        handle = m_PromptInfoBuffer[i].mbPromptActive ? -1 : i;
    }
    if (handle < 0) {
        return -1;
    }
    if (type->m_PromptDurationMS != -1 && type->m_PromptButtonType == 0 && type->m_szPromptButtonIcon != nullptr) {
        return -1;
    }
    PromptInfoData& slot = m_PromptInfoBuffer[handle];
    slot.mbPromptActive = true;
    slot.mIconState = 0;
    slot.mSubtitleState = 0;
    slot.mIconTimeElapsedMS = 0;
    slot.mSubtitleTimeElapsedMS = 0;
    slot.mpMyHybrid.Register(entity);
    slot.mTriggerBox.Register(triggerBox);
    slot.mScript.Register(script);
    slot.mOffsetY = offsetY;
    slot.mLinkedMission = linkedMission;
    slot.mPromptID = kind;
    slot.mButtonType = type->m_PromptButtonType;
    slot.mLifeDurationMS = type->m_PromptDurationMS;
    slot.mFadeDurationMS = type->m_PromptDurationMS;
    slot.mIconDelayMS = type->m_PromptIconDelayMS;
    // ExpandParameters reads -1 as unset, so markers in the text stay until SetTokenisedPrompt
    // stores real values.
    slot.mParam1 = slot.mParam2 = slot.mParam3 = -1;
    slot.mTriggerBoxUsed = triggerBoxUsed;
    slot.mpLocalisedString = Morwel::gQuilletDataBase.GetLocalizedString(type->m_szPromptStringID);
    slot.mPromptPriority = type->m_PromptyPriority;
    slot.mGlyphColour = 0;
    if (triggerBoxUsed) {
        slot.mFadeDurationMS = 0;
        // Starts the time past the delay and the glyph's fade-in, so once the player is in the box
        // the icon leaves state 0 on its first advance and reaches full alpha on the next. A
        // limited life counts from this time too.
        slot.mIconTimeElapsedMS = slot.mIconDelayMS + kFadeMs;
    }
    PlaceTextRecords();
    // A glyph needs both a button type and an icon. Kinds with button type 0 show the subtitle
    // instead, as AdvanceIcon starts it only for them.
    slot.mIconControlEnabled = type->m_PromptButtonType != 0 && type->m_szPromptButtonIcon != nullptr;
    slot.mbPromptIconTextControlRegistered = false;
    return handle;
}

s32 InGamePrompts::SetPrompt(s32 kind, const HybridRef& entity, f32 offsetY, s32 linkedMission, const HybridRef& script) {
    const HybridRef none;
    return SetPrompt(kind, entity, none, offsetY, linkedMission, script, false);
}

s32 InGamePrompts::SetTokenisedPrompt(s32 kind, s32 p1, s32 p2, s32 p3, f32 offsetY, const HybridRef& entity,
                                      const HybridRef& triggerBox, s32 linkedMission, const HybridRef& script) {
    // A box that is named but not yet bound counts as one: until it resolves, PlayerInTriggerBox
    // answers false and the prompt is not picked.
    const bool box = triggerBox.GetHash() != 0 || triggerBox.IsBound();
    const s32 handle = SetPrompt(kind, entity, triggerBox, offsetY, linkedMission, script, box);
    if (handle >= 0) {
        // Storing these after SetPrompt is early enough, because the text is expanded only when
        // the subtitle starts to fade in.
        m_PromptInfoBuffer[handle].mParam1 = p1;
        m_PromptInfoBuffer[handle].mParam2 = p2;
        m_PromptInfoBuffer[handle].mParam3 = p3;
    }
    return handle;
}

// Returns -1 on each path, for an unknown handle as well, so a caller can overwrite its handle
// with the result.
s32 InGamePrompts::RemovePrompt(s32 handle) {
    if (!IsPromptActive(handle)) {
        return -1;
    }
    // A prompt that never showed has nothing to fade: left in place it would show later.
    if (m_PromptInfoBuffer[handle].mIconState == 0) {
        ClearPrompt(handle);
        return -1;
    }
    FadeOutPromptToClear(handle);
    return -1;
}

void InGamePrompts::FadeInPrompt(s32 handle) {
    if (Valid(handle) && m_PromptInfoBuffer[handle].mIconState != 2) {
        m_PromptInfoBuffer[handle].mFadeDurationMS = m_PromptInfoBuffer[handle].mLifeDurationMS;
    }
}

void InGamePrompts::FadeOutPromptOnly(s32 handle) {
    if (!Valid(handle) || m_PromptInfoBuffer[handle].mIconState == 0) {
        return;
    }
    PromptInfoData& slot = m_PromptInfoBuffer[handle];
    // Ends the life one fade from now and returns to state 2, so the next AdvanceIcon finds the
    // fade-out due and starts it for icon and subtitle. At 3000 ms elapsed, the fade is due from
    // 3000 on. This also gives an unlimited prompt an end.
    slot.mLifeDurationMS = slot.mIconTimeElapsedMS + kFadeMs;
    slot.mIconState = 2;
}

void InGamePrompts::FadeOutPromptToClear(s32 handle) {
    if (!Valid(handle)) {
        return;
    }
    PromptInfoData& slot = m_PromptInfoBuffer[handle];
    if (slot.mIconState != 0) {
        // Starts the fade-out directly in state 3. When the elapsed time reaches this new end,
        // AdvanceIcon gives up the active place and the next unpaused Process clears the slot.
        slot.mLifeDurationMS = slot.mIconTimeElapsedMS + kFadeMs;
        slot.mFadeDurationMS = slot.mLifeDurationMS;
        slot.mIconState = 3;
        if (slot.mButtonType == 0) {
            FadeSubtitleOut(slot);
        }
    } else {
        slot.mFadeDurationMS = slot.mIconTimeElapsedMS;
    }
}

// [SECTION] Stepping

void InGamePrompts::PrioritisePrompts() {
    // The priority a waiting prompt must exceed. An active trigger box prompt leaves it at NONE,
    // so a prompt with any higher priority can take over from it.
    EPromptPriority beat = EPromptPriority::NONE;
    if (Valid(m_ActivePromptHandle) && !m_PromptInfoBuffer[m_ActivePromptHandle].mTriggerBoxUsed) {
        beat = m_PromptInfoBuffer[m_ActivePromptHandle].mPromptPriority;
    }
    bool any = false;
    for (s32 i = 0; i < kMaxPrompts; ++i) {
        PromptInfoData& slot = m_PromptInfoBuffer[i];
        if (!slot.mbPromptActive) {
            continue;
        }
        // A linked prompt is dropped when its script is no longer bound or its mission is
        // complete. Mission 0 has only the script test, and kUnlinkedMissionForScripts skips both.
        if (slot.mLinkedMission != kUnlinkedMissionForScripts &&
            (!slot.mScript.IsBound() ||
             (slot.mLinkedMission != 0 && gScriptManager.GetMissionComplete(static_cast<ScriptId::EScriptId>(slot.mLinkedMission))))) {
            ClearPrompt(i);
            continue;
        }
        any = true;
        // The comparison is strict: an equal priority does not displace the active prompt, and
        // among equal waiting prompts the lowest slot wins. Trigger box prompts are left for
        // Process to choose.
        if (i == m_ActivePromptHandle || slot.mPromptPriority <= beat || slot.mTriggerBoxUsed) {
            continue;
        }
        // An active prompt still in its delay shows nothing, so it can be replaced at once. This
        // keeps a nonzero icon state to the active slot alone.
        if (!Valid(m_ActivePromptHandle) || m_PromptInfoBuffer[m_ActivePromptHandle].mIconState == 0) {
            m_ActivePromptHandle = i;
            // Later slots in the same pass must now beat this prompt as well.
            beat = slot.mPromptPriority;
        } else if (m_PromptInfoBuffer[m_ActivePromptHandle].mIconState != 3) {
            // The visible prompt must fade out before the other takes its place in a later step. A
            // fade already in state 3 is left alone, since another call would move its end time.
            FadeOutPromptOnly(m_ActivePromptHandle);
        }
    }
    if (!any) {
        m_ActivePromptHandle = -1;
    }
}

bool InGamePrompts::PlayerInTriggerBox(const PromptInfoData& slot) const {
    Hybrid* box = slot.mTriggerBox.GetpHybrid();
    if (box == nullptr) {
        return false;
    }
    // A trigger plugin is preferred to a plain region. An entity with neither counts as outside,
    // like a reference that does not resolve.
    const auto* region = static_cast<const PluginRegion*>(gHybridManager.GetpPlugin(box, PluginTrigger::kKind));
    if (region == nullptr) {
        region = static_cast<const PluginRegion*>(gHybridManager.GetpPlugin(box, PluginRegion::kKind));
    }
    return region != nullptr && region->Contains(cHybridScriptBase::GetActivePlayer());
}

void InGamePrompts::FadeSubtitleIn(PromptInfoData& slot) {
    // Expanded once into the shared buffer, so parameters changed later do not reach a subtitle
    // already started.
    ExpandParameters(m_CurrentLocalisedString, kTextSize, slot.mpLocalisedString, slot.mParam1, slot.mParam2, slot.mParam3);
    slot.mSubtitleState = 1;
    slot.mSubtitleTimeElapsedMS = 0;
}

void InGamePrompts::FadeSubtitleOut(PromptInfoData& slot) {
    // A subtitle that is already hidden must stay in state 0; state 3 would start a fade with
    // nothing to show.
    if (slot.mSubtitleState != 0) {
        slot.mSubtitleState = 3;
    }
}

// Only the active prompt comes here, so a waiting prompt does not age. With a delay of 500 the
// fade-in starts at 500 and ends at 500 + kFadeMs; a limited life L starts the fade-out at L -
// kFadeMs and ends at L. A call makes at most one state change, however long the step.
void InGamePrompts::AdvanceIcon(PromptInfoData& slot, s32 elapsed) {
    slot.mIconTimeElapsedMS += elapsed;
    const s32 t = slot.mIconTimeElapsedMS;
    switch (slot.mIconState) {
        case 0:
            if (t >= slot.mIconDelayMS) {
                slot.mIconState = 1;
                if (slot.mButtonType == 0) {
                    FadeSubtitleIn(slot);
                }
                slot.mGlyphColour = WithAlpha(kGlyphRGB, 0);
            }
            break;
        case 1:
            if (t >= slot.mIconDelayMS + kFadeMs) {
                slot.mIconState = 2;
                slot.mGlyphColour = WithAlpha(kGlyphRGB, kFullAlpha);
            } else {
                // Halfway through the fade the fraction is 0.5, which gives an alpha of 64.
                slot.mGlyphColour =
                    WithAlpha(kGlyphRGB, ScaledByte(static_cast<f64>(t - slot.mIconDelayMS) / kFadeMs, kFullAlpha));
            }
            break;
        case 2:
            slot.mGlyphColour = WithAlpha(kGlyphRGB, kFullAlpha);
            // A life of -1 has no end of its own; the prompt stays until a fade-out call gives it
            // one or it is cleared.
            if (slot.mLifeDurationMS != -1 && t >= slot.mLifeDurationMS - kFadeMs) {
                slot.mIconState = 3;
                if (slot.mButtonType == 0) {
                    FadeSubtitleOut(slot);
                }
            }
            break;
        case 3:
            if (slot.mLifeDurationMS == -1 || t >= slot.mLifeDurationMS) {
                slot.mIconState = 0;
                slot.mGlyphColour = WithAlpha(kGlyphRGB, 0);
                // Leaves the active place open. The next unpaused Process clears a slot whose time
                // has reached its life and can then pick another prompt.
                m_ActivePromptHandle = -1;
            } else {
                slot.mGlyphColour =
                    WithAlpha(kGlyphRGB, ScaledByte(static_cast<f64>(slot.mLifeDurationMS - t) / kFadeMs, kFullAlpha));
            }
            break;
        default:
            break;
    }
}

void InGamePrompts::AdvanceSubtitle(s32 elapsed) {
    if (!Valid(m_ActivePromptHandle)) {
        return;
    }
    PromptInfoData& slot = m_PromptInfoBuffer[m_ActivePromptHandle];
    // The share of a whole fade this step covers, so the alpha needs kFadeMs to go from 0 to 1.
    const f32 step = static_cast<f32>(elapsed) / static_cast<f32>(kFadeMs);
    if (slot.mSubtitleState == 1) {
        m_SubtitleAlpha += step;
        if (m_SubtitleAlpha >= 1.0f) {
            m_SubtitleAlpha = 1.0f;
            slot.mSubtitleState = 2;
        }
    } else if (slot.mSubtitleState == 3) {
        m_SubtitleAlpha -= step;
        if (m_SubtitleAlpha <= 0.0f) {
            m_SubtitleAlpha = 0.0f;
            slot.mSubtitleState = 0;
        }
    }
    m_ActiveSubtitleVisible = m_SubtitleAlpha > 0.0f;
    m_RenderInfo.colour = SubtitleColour(m_SubtitleAlpha);
    // The shadow is black with the text's alpha, so both fade together.
    m_DropShadowRenderInfo.colour = m_ActiveSubtitleVisible ? WithAlpha(0, ScaledByte(m_SubtitleAlpha, 128)) : 0u;
}

bool InGamePrompts::Process(int) {
    const s32 now = NowMs();
    // Moving the time stamp on keeps the paused time out of the next step. A playing movie lets
    // prompts run on through the pause.
    if (GamePausedByGui() && !MoviePlaying()) {
        m_LastProcessTimeInMs = now;
        return true;
    }
    for (s32 i = 0; i < kMaxPrompts; ++i) {
        const PromptInfoData& slot = m_PromptInfoBuffer[i];
        // Expired prompts go before the choice below, so the active place is free for another
        // prompt in the same step.
        if (slot.mbPromptActive && slot.mLifeDurationMS != -1 && slot.mIconTimeElapsedMS >= slot.mLifeDurationMS) {
            ClearPrompt(i);
        }
    }
    PrioritisePrompts();
    // Trigger boxes are tried only when no prompt is active or the active one is a box prompt that
    // is still hidden. The first slot whose box holds the player wins; priority plays no part.
    if (!Valid(m_ActivePromptHandle) ||
        (m_PromptInfoBuffer[m_ActivePromptHandle].mIconState == 0 && m_PromptInfoBuffer[m_ActivePromptHandle].mTriggerBoxUsed)) {
        for (s32 i = 0; i < kMaxPrompts; ++i) {
            const PromptInfoData& slot = m_PromptInfoBuffer[i];
            if (slot.mbPromptActive && slot.mTriggerBoxUsed && PlayerInTriggerBox(slot)) {
                m_ActivePromptHandle = i;
                FadeInPrompt(i);
                break;
            }
        }
    }
    if (m_bFirstUpdate) {
        m_LastProcessTimeInMs = now;
        m_bFirstUpdate = false;
    }
    if (Valid(m_ActivePromptHandle)) {
        PromptInfoData& slot = m_PromptInfoBuffer[m_ActivePromptHandle];
        if (slot.mTriggerBoxUsed && !PlayerInTriggerBox(slot)) {
            FadeOutPromptOnly(m_ActivePromptHandle);
        }
        const s32 elapsed = now - m_LastProcessTimeInMs;
        // The icon goes first, because it can start or end the subtitle; the subtitle then moves
        // in the same step.
        AdvanceIcon(slot, elapsed);
        AdvanceSubtitle(elapsed);
    } else {
        m_RenderInfo.colour = kTextRGB;
        m_DropShadowRenderInfo.colour = 0;
    }
    m_LastProcessTimeInMs = now;
    return true;
}

// Over an entity with a physics body: the screen point 0.5 above the top of its box, plus the offset.
void InGamePrompts::PlaceGlyphAtEntity(PromptInfoData& slot) const {
    Hybrid* entity = slot.mpMyHybrid.GetpHybrid();
    const auto* physics = entity != nullptr ? static_cast<const PluginPhysics*>(gHybridManager.GetpPlugin(entity, PluginPhysics::kKind))
                                            : nullptr;
    CameraManager* cameras = CameraManager::GetInstance();
    // Without a physics body or a camera manager the glyph keeps its present place, which is at
    // first the fixed one Render registered it with.
    if (physics == nullptr || cameras == nullptr) {
        return;
    }
    cVector low, high;
    physics->GetObjectWorldAABB(low, high);
    // With a box top at 1.8 and no offset the point is at height 2.3, centred over the box.
    const cVector above(0.5f * (low.x + high.x), high.y + 0.5f + slot.mOffsetY, 0.5f * (low.z + high.z));
    cVector screen;
    if (!cameras->CalculateScreenCoordinates(above, screen, false)) {
        return;
    }
    f32 w, h;
    ActiveRegionSize(w, h);
    cMatrix place = slot.mPromptIconTextControl.GetTransform();
    // Maps -1 to 1 onto the region with y turned over, since screen y points up and region y down.
    // In 1280 by 720 the point (0, 0) lands on (640, 360), and y 1 on the top edge.
    place.SetWaxisX(0.5f * (screen.x + 1.0f) * w);
    place.SetWaxisY(0.5f * (1.0f - screen.y) * h);
    slot.mPromptIconTextControl.SetTransform(place);
}

void InGamePrompts::Render(int) {
    if (!Valid(m_ActivePromptHandle)) {
        return;
    }
    PromptInfoData& slot = m_PromptInfoBuffer[m_ActivePromptHandle];
    if (slot.mIconControlEnabled) {
        const PromptType* type = TypeOf(slot.mPromptID);
        // Registered on the first draw and kept until ClearPrompt. It must come before the placing
        // below, which reads and changes the control's transform.
        if (!slot.mbPromptIconTextControlRegistered && type != nullptr) {
            UIComponentText::SRegisterInfo info;
            info.pText = type->m_wszPromptButtonIconID;
            info.pDatabase = Morwel::CQuilletDataBase::g_pFrontend;
            info.m_Transform.SetWaxisX(MapToScreenX(6.944445f));
            info.m_Transform.SetWaxisY(MapToScreenY(12.345679f));
            info.Scale = GetPlatformFontScaler();
            info.Colour = 0x00808080;
            info.Justification = 2;
            info.DropShadow = false;
            slot.mPromptIconTextControl.Register(&info);
            slot.mbPromptIconTextControlRegistered = true;
        }
        PlaceGlyphAtEntity(slot);
        slot.mPromptIconTextControl.SetColour(slot.mGlyphColour, true);
        cMatrix identity;
        identity.BuildIdentity();
        slot.mPromptIconTextControl.Render(identity);
    }
    if (!m_ActiveSubtitleVisible || m_CurrentLocalisedString[0] == u'\0') {
        return;
    }
    Morwel::FontDataManager* fonts = Morwel::FontDataManager::GetSingletonPtr();
    Morwel::FontDataManager::SFontResource* resource = fonts != nullptr ? fonts->GetResource(0) : nullptr;
    // Until the font is loaded no subtitle is drawn, but its fade and life still run in Process.
    if (resource == nullptr || !resource->m_TarnFont.IsLoaded()) {
        return;
    }
    m_DropShadowRenderInfo.str = m_CurrentLocalisedString;
    m_RenderInfo.str = m_CurrentLocalisedString;
    // The shadow is drawn first so that the text lies over it.
    resource->m_TarnFont.drawcolouredtext_clipped(&m_DropShadowRenderInfo);
    resource->m_TarnFont.drawcolouredtext_clipped(&m_RenderInfo);
}

}  // namespace FE
