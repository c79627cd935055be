#pragma once
// The studio's TV screen that presents a round's mini-game ("TvScreen.fng"): its element carries the
// game's header, the title, the description and the controls, each text with its shadow. Main thread
// only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "QuorvaneGame.h"

class cFeGameShowTvScreenElement : public cFeBase {
public:
    static constexpr u32 kHeader = 0xA488F772;

    explicit cFeGameShowTvScreenElement(FEPackage* package);
    // Unloads the header shown before, then loads the named one into the header's instance.
    void SetHeader(const PackageIdentifier<cFeGenericTitle>& header) { m_Title.SetPackage(header); }
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Callback;
    cFeStringShadow m_TitleText;
    cFeStringShadow m_InformationText;
    cFeStringShadow m_ControlText;
    GUIPackageGeneric<cFeGenericTitle> m_Title;
};

class cFeGameShowTvScreen : public cFeBase {
public:
    static constexpr u32 kElement = 0x89849EC9;

    explicit cFeGameShowTvScreen(FEPackage* package);
    // The game's header; any game without one of its own shows the cloud header.
    void SetGame(QuorvaneGame game);
    // A null text leaves its pair as it is; "$key" is localised, "$$" stands for one dollar sign.
    void SetGameText(const char* title, const char* description, const char* controls);
    void PlayIntro() { SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package)); }
    void PlayOutro();
    void HandleEvent(u32, FEObject*, u32) override {}

    GUIPackageGeneric<cFeGameShowTvScreenElement> m_Element;
    Callback0<> m_Callback;
};

// The text into both strings of the pair (a missing or fixed string keeps its own), unless it is null.
void SetShownText(const cFeStringShadow& pair, const char* text);
