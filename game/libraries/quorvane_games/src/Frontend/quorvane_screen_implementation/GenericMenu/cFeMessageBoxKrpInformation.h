#pragma once
// The dress-up menus' information box about a mascot part: a single Continue box on the mascot's back
// card, with the part's picture and its shadow copy on the card. The caller sets the title, the text
// and the picture, and installs its callback. Main thread only.
#include "Frontend/GUIObjects.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "platform/types.h"

class cFeMessageBoxKrpInformation : public cFeGenericMenu {
public:
    static constexpr u32 kPartImage = 0xD0FCEAD9;
    static constexpr u32 kPartShadowImage = 0x6079CA7F;

    explicit cFeMessageBoxKrpInformation(FEPackage* package);
    ~cFeMessageBoxKrpInformation() override;

    // Both images show "FE_<part type name>.tga", each with its own registration; the pictures shown
    // before are given back first. A name too long for a texture name shows nothing.
    void SetPartPicture(const char* bodyPartTypeName);

    GUIImageReplace mPartImage;
    GUIImageReplace mPartShadowImage;
};
