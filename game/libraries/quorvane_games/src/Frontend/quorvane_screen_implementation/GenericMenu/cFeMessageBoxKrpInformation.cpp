/*
 * Fills a one-button box on the mascot back card and puts the same texture on the part image and
 * on its shadow.
 */
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMessageBoxKrpInformation.h"

#include <cstdio>

namespace {

const PackageIdentifier<cFeGenericMessageBackCard> kBackCard("BackCard_KrpInformation.fng");
const PackageIdentifier<cFeGenericTitle> kTitle(kTitlePackageSmall);

}  // namespace

// The pictures lie on the back card, which the generic menu has swapped in by now.
cFeMessageBoxKrpInformation::cFeMessageBoxKrpInformation(FEPackage* package)
    : cFeGenericMenu(package, kBackCard, kTitle),
      mPartImage(m_BackCard.GetFEPackage(), kPartImage),
      mPartShadowImage(m_BackCard.GetFEPackage(), kPartShadowImage) {
    RemoveUnusedButtons(1);
    SetMenuItemText(0, GUIStringId("$OptionContinue"));
}

cFeMessageBoxKrpInformation::~cFeMessageBoxKrpInformation() = default;

void cFeMessageBoxKrpInformation::SetPartPicture(const char* bodyPartTypeName) {
    char name[64];
    // snprintf returns the length it wanted, so a cut-off name shows as 64 or more. "FE_" and
    // ".tga" take 7 characters, which leaves 56 for the type name; null gives "FE_.tga".
    const int length = std::snprintf(name, sizeof name, "FE_%s.tga", bodyPartTypeName != nullptr ? bodyPartTypeName : "");
    const char* texture = length > 0 && static_cast<std::size_t>(length) < sizeof name ? name : "";
    // Registered once per image, because each image gives back its own handle when it is replaced.
    ReplaceGUIImage(mPartImage, RegisterGUIImage(texture));
    ReplaceGUIImage(mPartShadowImage, RegisterGUIImage(texture));
}
