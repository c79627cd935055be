/*
 * Binds the card's texts and player panel to objects in the package, then turns the package's end
 * message into a call of m_Callback.
 */
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowBonusSquares.h"

#include "FEngModule/FEng/FEngStandard.h"

cFeGameShowBonusSquares::cFeGameShowBonusSquares(FEPackage* package)
    : cFeBase(package),
      mTypeString(package, 0x9D5970FD, 0xD0D35BA3),
      mString(package, FEHashUpper("TEXTSTRING"), FEHashUpper("TEXTSTRINGSHADOW")),
      mPlayer(package, kPlayerInstance, PackageIdentifier<cFeScoresPlayer>(nullptr)) {}


void cFeGameShowBonusSquares::HandleEvent(u32 message, FEObject*, u32) {
    if (message == kDone) {
        // The callback stays set, so a second kDone would call it again.
        m_Callback();
    }
}
