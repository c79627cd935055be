#pragma once
// The auto-save screens the memory-card message task shows: the notice that the game saves by itself
// (a one-prompt generic menu with the front-end movie behind it) and the saving indicator with its
// animated icon. The notice plays "BG_02" once and then "BG_loop2" over and over until it is
// confirmed. Its movie flags live for the program's life and are never reset, so a later notice plays
// "BG_02" once and does not loop. Main thread only.
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GenericMenuChoice.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "platform/types.h"

// The notice was confirmed; which loop handler a confirmation names (1 movieBG11, 2 movieBG22); the
// loop has started.
extern s32 m_Aflagbg1;
extern s32 m_Aflagbg2;
extern s32 m_Aflagbgloop1;

class cFeAutoSaveMessage : public cFeGenericMenu {
public:
    static constexpr const char* kPackage = "Autosave_AVI.fng";

    explicit cFeAutoSaveMessage(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    // The front-end movie's end handlers that keep "BG_loop2" going behind the notice.
    static void movieBG11(cFeAutoSaveMessage* screen);
    static void movieBG22(cFeAutoSaveMessage* screen);

    bool mRunningScript = false;
};

// Whatever the notice's menu answers, the message task hears 1.
GenericChoice GetAutoSaveMessageScreenChoice(GenericMenuChoice choice);

// The icon of the saving indicator: whether its saving animation runs.
class cFeAutoSave : public cFeScreen {
public:
    explicit cFeAutoSave(FEPackage* package) : cFeScreen(package) {}
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    bool m_Running = false;
};

class cFeAutoSaveScreen : public cFeBase {
public:
    static constexpr const char* kPackage = "InGameAutoSave.fng";
    static constexpr u32 kSaveIcon = 0x7E0A70F7;

    explicit cFeAutoSaveScreen(FEPackage* package)
        : cFeBase(package), m_saveIcon(package, kSaveIcon, PackageIdentifier<cFeAutoSave>(nullptr)) {}

    GUIPackageGeneric<cFeAutoSave> m_saveIcon;
};
