/*
 * Puts a help prompt's label and glyph on screen, and weighs the new parameters against the kept
 * ones to choose between intro, outro and silence.
 */
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeHelpPrompt.h"

#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"

void cFeHelpPrompt::SetParams(const ButtonPromptParams& params) {
    const bool hasGlyph = params.HasGlyph();
    if (hasGlyph) {
        if (m_MessageText.IsChangeable()) {
            SetFEStringLabel(m_MessageText.GetFEString(), params.label != nullptr ? params.label : "", nullptr, 0);
        }
        if (m_ButtonIcon.object != nullptr) {
            ReplaceGUIImage(m_ButtonIcon, RegisterGUIImage(MakeGUIButtonIcon(params.glyph)));
        }
    }
    if (hasGlyph != m_State.HasGlyph()) {
        SendMessageTo(hasGlyph ? kIntro : kOutro, FETargetCode(FETARGET_Package));
    }
    // Kept last, because the comparison above needs the previous parameters.
    m_State = params;
}
