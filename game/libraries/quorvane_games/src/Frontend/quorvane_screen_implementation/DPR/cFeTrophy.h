#pragma once
// The trophy information screen: a generic menu whose back card shows the trophy's name and the text
// that tells how to win it or that it was won, with one Continue button. Its answer goes through the
// generic menu's callback; the trophy flow closes it on any answer. Main thread only.
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"

// The trophy's back card: its own text is the trophy's name, the description below it.
class cFeBackCardTrophy : public cFeGenericMessageBackCard {
public:
    static constexpr u32 kDescription = 0xF7BA298D;
    static constexpr u32 kDescriptionShadow = 0x9BA04033;

    explicit cFeBackCardTrophy(FEPackage* package)
        : cFeGenericMessageBackCard(package), mDescription(package, kDescription, kDescriptionShadow) {}

    cFeStringShadow mDescription;
};

class cFeTrophy : public cFeGenericMenu {
public:
    static constexpr u32 kMessageBox = 0xA1C28AAA;  // "BACKCARD"
    static constexpr const char* kBackCardPackage = "BackCard_Trophy.fng";

    explicit cFeTrophy(FEPackage* package);
    // The back card's text shows the name, its description the text.
    void SetMessageText(GUIStringId name, GUIStringId text);

    GUIPackageGeneric<cFeBackCardTrophy> m_MessageBox;
};
