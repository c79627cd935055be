#pragma once
// The HUD's help prompt: a button glyph and a label shown while the game offers help. It plays in when
// it gains a glyph and out when it loses one; parameters without a glyph leave the label and image as
// they were, so the prompt plays out showing what it showed. Main thread only.
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "platform/types.h"

// A prompt's glyph (a custom glyph's name; null or empty for none) and its label.
struct ButtonPromptParams {
    const char16_t* glyph = nullptr;
    const char* label = "";

    bool HasGlyph() const { return glyph != nullptr && glyph[0] != u'\0'; }
};

// No glyph, the empty label: the prompt hidden.
inline constexpr ButtonPromptParams BUTTONPROMPTPARAMS_DEFAULT{nullptr, ""};
// The remote's 2 (the logical button that skips) with the skip label.
inline constexpr ButtonPromptParams BUTTONPROMPTPARAMS_SKIP{u"BUTTON_2", "$HUDPromptSkip"};
// The remote's shake glyph with the help label.
inline constexpr ButtonPromptParams BUTTONPROMPTPARAMS_HELP{u"BUTTON_SHAKE", "$HUDPromptHelp"};

class cFeHelpPrompt : public cFeButtonPrompt {
public:
    static constexpr u32 kIntro = 0x030009EB;  // "INTRO"
    static constexpr u32 kOutro = 0x03707398;  // "OUTRO"

    explicit cFeHelpPrompt(FEPackage* package) : cFeButtonPrompt(package) {}

    // The help parameters when available, else the default ones.
    void SetAvailable(bool available) { SetParams(available ? BUTTONPROMPTPARAMS_HELP : BUTTONPROMPTPARAMS_DEFAULT); }
    // With a glyph: the label (unless the text is fixed) and the glyph's image, the old image given back.
    // "INTRO" or "OUTRO" only when having a glyph changes. The parameters are kept.
    void SetParams(const ButtonPromptParams& params);

    ButtonPromptParams m_State = BUTTONPROMPTPARAMS_DEFAULT;
};
