/*
 * Implements the menu base, its swappable back card and the generic menu's event handling. A press
 * is first remembered by the screen base in m_LastButtonPressed; the CONTINUE message that follows
 * carries no item, so HandleEvent looks the remembered hash up in GENERICMENUITEM_IDENTIFIERS and
 * reports its position. The press must therefore be recorded before CONTINUE arrives.
 */
#include "Frontend/Screens/cFeMenu.h"

#include <memory>

#include "FEngModule/FEng/FEngStandard.h"

void cFeStringShadow::SetText(GUIStringId label) const {
    mText.SetStringId(label);
    mShadow.SetStringId(label);
}

cFeGenericMessageBackCard::cFeGenericMessageBackCard(FEPackage* package)
    : cFeBase(package), cFeStringShadow(package, FEHashUpper("TextString"), 0x1A991B21) {}

// The order is the item order: LastPressedItem returns the position in this table.
const u32 GENERICMENUITEM_IDENTIFIERS[7] = {0x034D3B37, 0x034D3B38, 0x034D3B39, 0x034D3B3A,
                                            0x034D3B3B, 0x034D3B3C, 0x034D3B3D};

PackageIdentifier<cFeGenericMessageBackCard> GetMenuBackCard(QuorvaneGame game) {
    const char* name = "BackCard.fng";
    switch (game) {
        case eQUADREL: name = "BackCard_QUADREL.fng"; break;
        case eTORREL: name = "BackCard_Torrel.fng"; break;
        case eGLIMSY: name = "BackCard_glimsy.fng"; break;
        case eSURJO: name = "BackCard_surjo.fng"; break;
        case eVIMBO: name = "BackCard_Vimbo.fng"; break;
        case eGAMESHOW: name = "BackCard_Gameshow.fng"; break;
        default: break;
    }
    return PackageIdentifier<cFeGenericMessageBackCard>(name);
}

void SwapBackCard(GUIPackageGeneric<cFeGenericMessageBackCard>& card, FEPackage* parent,
                  const PackageIdentifier<cFeGenericMessageBackCard>& id) {
    // The whole member is rebuilt: its code detaches from the old package before the instance binds
    // the new one, which unloads the old.
    std::destroy_at(&card);
    // The instance name must match the one in the cFeMenu constructor, so that the new card takes
    // the old one's place. The member must be constructed again here, since its owner will destroy
    // it later.
    std::construct_at(&card, parent, FEHashUpper("BackCard"), id);
}

cFeMenu::cFeMenu(FEPackage* package, const PackageIdentifier<cFeGenericMessageBackCard>& backCard)
    : cFeScreen(package), m_BackCard(package, FEHashUpper("BackCard"), backCard) {}

s32 cFeMenu::LastPressedItem() const {
    for (s32 i = 0; i < 7; ++i) {
        if (m_LastButtonPressed == GENERICMENUITEM_IDENTIFIERS[i]) {
            return i;
        }
    }
    return -1;
}

void cFeGenericMenu::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Continue) {
        const s32 item = LastPressedItem();
        // A button outside the table, or no press yet, gives -1 and reports nothing.
        if (item >= 0) {
            // The third identifier has index 2, so it is reported as item 3. The remembered press
            // is not cleared by this.
            m_Callback.Report(static_cast<GenericMenuChoice>(GENERICMENUCHOICE_ITEM1 + item));
        }
    } else if (message == FEMSG_Back && !mBackButtonDisabled) {
        m_Callback.Report(GENERICMENUCHOICE_BACK);
    }
}
