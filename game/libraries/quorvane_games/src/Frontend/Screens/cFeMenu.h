#pragma once
// The pieces menu screens share: the text with its drop shadow, the back card behind a menu or message
// box, the menu base whose back card the owner swaps, and the generic menu that reports the button
// picked as a GenericMenuChoice through its adaptor. What the buttons look like and how the package
// lays them out is the package's business; the code needs only the object names. Main thread only.
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GenericMenuChoice.h"
#include "Frontend/cFeBase.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

// A text drawn twice: the text and, under it, its shadow.
class cFeStringShadow {
public:
    cFeStringShadow() = default;
    cFeStringShadow(FEPackage* package, u32 textHash, u32 shadowHash)
        : mText(package, textHash), mShadow(package, shadowHash) {}
    virtual ~cFeStringShadow() = default;

    void SetText(GUIStringId label) const;

    GUIString mText;
    GUIString mShadow;
};

// The card behind a menu or message box; in a message box its text is the message.
class cFeGenericMessageBackCard : public cFeBase, public cFeStringShadow {
public:
    explicit cFeGenericMessageBackCard(FEPackage* package);
};

// The instance objects of a menu package's items, MENUBUTTONMED1 to MENUBUTTONMED7.
extern const u32 GENERICMENUITEM_IDENTIFIERS[7];

// The back card that frames the menus of a game: its own for the hosted games and the game show, the
// plain card for every other id.
PackageIdentifier<cFeGenericMessageBackCard> GetMenuBackCard(QuorvaneGame game);

// Swaps what the back-card instance of the package shows: the previous instance package is unloaded,
// the named one loaded in its place (nothing when it is unknown) and the card's code rebuilt on it.
void SwapBackCard(GUIPackageGeneric<cFeGenericMessageBackCard>& card, FEPackage* parent,
                  const PackageIdentifier<cFeGenericMessageBackCard>& id);

// A menu screen whose items the derived screen builds itself.
class cFeMenu : public cFeScreen {
public:
    cFeMenu(FEPackage* package, const PackageIdentifier<cFeGenericMessageBackCard>& backCard);

    void SetBackground(const PackageIdentifier<cFeGenericMessageBackCard>& id) { SwapBackCard(m_BackCard, m_pPackage, id); }
    // The MENUBUTTONMED index (0 to 6) of the last button pressed; -1 for any other.
    s32 LastPressedItem() const;

    GUIPackageGeneric<cFeGenericMessageBackCard> m_BackCard;
};

// The one menu most choices go through: CONTINUE reports the item of the button pressed (item 1 to 7),
// BACK reports back unless the back button is disabled.
class cFeGenericMenu : public cFeMenu {
public:
    // Framed by the plain card.
    explicit cFeGenericMenu(FEPackage* package)
        : cFeGenericMenu(package, PackageIdentifier<cFeGenericMessageBackCard>("BackCard.fng")) {}
    cFeGenericMenu(FEPackage* package, const PackageIdentifier<cFeGenericMessageBackCard>& backCard)
        : cFeMenu(package, backCard) {}

    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    void DisableBackButton() { mBackButtonDisabled = true; }
    // The message shown on the back card.
    void SetMessageBoxText(GUIStringId text) const { m_BackCard.SetText(text); }

    ChoiceCallbackAdaptor<GenericMenuChoice> m_Callback;
    bool mBackButtonDisabled = false;
};
