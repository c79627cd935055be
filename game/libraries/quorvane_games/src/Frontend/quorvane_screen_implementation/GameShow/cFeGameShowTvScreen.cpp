/*
 * Presents a mini-game on the TV screen by handing the header and three texts to the element
 * nested in it. SetGame picks the header package and SetGameText fills the text pairs; the two are
 * independent and can be called again for another round. The element's continue message calls the
 * element's m_Callback, not the screen's.
 */
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowTvScreen.h"

#include "FEngModule/FEng/FEngStandard.h"

// Writes the same id to the text and its shadow, so the two can't show different words.
void SetShownText(const cFeStringShadow& pair, const char* text) {
    if (text == nullptr) {
        return;
    }
    pair.mText.SetStringId(GUIStringId(text));
    pair.mShadow.SetStringId(GUIStringId(text));
}

cFeGameShowTvScreenElement::cFeGameShowTvScreenElement(FEPackage* package)
    : cFeBase(package),
      m_TitleText(package, 0xEB709D3D, 0x552AB7E3),
      m_InformationText(package, 0x741CE9FB, 0x1A991B21),
      m_ControlText(package, 0x279E32CA, 0x4A478330),
      m_Title(package, kHeader, PackageIdentifier<cFeGenericTitle>(nullptr)) {}

void cFeGameShowTvScreenElement::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback();
    }
}

cFeGameShowTvScreen::cFeGameShowTvScreen(FEPackage* package)
    : cFeBase(package), m_Element(package, kElement, PackageIdentifier<cFeGameShowTvScreenElement>(nullptr)) {
    // The element starts with an empty callback; an owner that wants the continue message sets its
    // own after construction.
    m_Element.m_Callback = Callback0<>();
    PlayIntro();
}

void cFeGameShowTvScreen::SetGame(QuorvaneGame game) {
    // The fallback is set before the switch, so a game without a case keeps it: eSURJO gives
    // "Surjo_Header.fng", an unlisted value "Cloud_Header.fng".
    const char* header = "Cloud_Header.fng";
    switch (game) {
        case eQUADREL: header = "QUADREL_Header.fng"; break;
        case eTORREL: header = "Torrel_Header.fng"; break;
        case eGLIMSY: header = "Glimsy_Header.fng"; break;
        case eSURJO: header = "Surjo_Header.fng"; break;
        case eVIMBO: header = "Vimbo_Header.fng"; break;
        case eGAMESHOW: header = "Gameshow_Header.fng"; break;
        default: break;
    }
    m_Element.SetHeader(PackageIdentifier<cFeGenericTitle>(header));
}

// Each text is checked for null on its own, so passing null for title and controls changes just
// the description.
void cFeGameShowTvScreen::SetGameText(const char* title, const char* description, const char* controls) {
    SetShownText(m_Element.m_TitleText, title);
    SetShownText(m_Element.m_InformationText, description);
    SetShownText(m_Element.m_ControlText, controls);
}

void cFeGameShowTvScreen::PlayOutro() {
    // Hashed on the first call and kept for later ones.
    static const u32 exit = FEHashUpper("EXIT");
    SendMessageTo(exit, FETargetCode(FETARGET_Package));
}
