#pragma once
// The message screen of the storage popup: a generic menu on "MenuTemplate.fng" with the cloud title
// and no back button, showing a guideline message or a storage question with none, one or two
// answers. Its package tells when its script runs, so the popup never removes a screen mid-animation.
// Main thread only.
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "platform/types.h"

class cFeMemoryCardScreen : public cFeGenericMenu {
public:
    static constexpr const char* kPackage = "MenuTemplate.fng";
    static constexpr u32 kScriptStarted = 0xB16F50C6;
    static constexpr u32 kScriptEnded = 0xD40D0B94;

    explicit cFeMemoryCardScreen(FEPackage* package);

    // A message box without buttons.
    void SetAsNoPrompts();
    void SetAsSinglePrompt() { cFeGenericMenu::SetAsSinglePrompt(); }
    void SetAsTwoPrompts() { cFeGenericMenu::SetAsYesNoBox(); }
    // The message in both of the menu's message fields.
    void SetMessage(GUIStringId label);
    void SetMessage(const char16_t* text);

    void SetUniqueId(u32 id) { m_UniqueId = id; }
    u32 GetUniqueId() const { return m_UniqueId; }
    // Asks the package to play out ("REMOVE"), at once.
    void RemoveScreen();
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    u32 m_UniqueId = 0;
    bool m_RunningScript = false;
};
