#pragma once
// The screens of the boot sequence: the wrist-strap notice, the maker and licensor legal notice and
// the press-start screen. Each calls its m_Callback, set by the boot flow, when its package sends
// "CONTINUE". The press-start screen keeps the typing sound going once the splash movie has ended.
// Main thread only.
#include <cstddef>

#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "Frontend/cFeBase.h"

// The strap picture for the SKU key and the system language code, written into `out` (always ended).
// A US key ("WII_NA", any case) takes "StrapA_US_<code>.tga", any other key "StrapA_EU_<code>.tga";
// English (UK) shows the US English picture on a US key and the language-neutral one elsewhere. The
// code is used only when it is letters with at most one '-', 5 characters at most; any other code
// (or none) gets the English (UK) picture.
void MakeWiiStrapImageName(char* out, std::size_t size, const char* skuKey, const char* languageCode);

// Keeps the typing sound going: started again whenever it is no longer playing. The sound is one
// named effect for the program's life.
void KeepTypingSoundPlaying();

class cFeWiiStrap : public cFeScreen {
public:
    static constexpr std::size_t kImageNameSize = 64;

    explicit cFeWiiStrap(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    GUIImageReplace m_Image;
    Callback0<> m_Callback;
};

class cFeZephQuorvaneLegalScreen : public cFeBase {
public:
    explicit cFeZephQuorvaneLegalScreen(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // The notice goes to the back card's text and its shadow.
    void SetText(GUIStringId text) const { m_MessageBox.SetText(text); }

    Callback0<> m_Callback;
    GUIPackageGeneric<cFeGenericMessageBackCard> m_MessageBox;
};

class cFePressStart : public cFeScreen {
public:
    static constexpr u32 kButton = 0xBF37830F;
    static constexpr u32 kExitSound = 0xA9A81D38;

    explicit cFePressStart(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    GUIPackageGeneric<cFeMenuButtonItem> m_PressStart;
    Callback0<> m_Callback;
};
