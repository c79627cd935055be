#include "Frontend/Screens/cFeGameSetupScreens.h"

#include "FEngModule/FEng/FEngStandard.h"

namespace {

// The item of a menu answer, 0 for item 1; -1 for back, continue and anything past item 7.
s32 ItemOf(GenericMenuChoice choice) {
    return choice >= GENERICMENUCHOICE_ITEM1 && choice <= GENERICMENUCHOICE_ITEM7 ? choice - GENERICMENUCHOICE_ITEM1 : -1;
}

}  // namespace

GenericChoice GetGameOptionsSelectChoice(GenericMenuChoice choice) {
    if (choice == GENERICMENUCHOICE_BACK) {
        return GAMEOPTIONSSELECTCHOICE_BACK;
    }
    const s32 item = ItemOf(choice);
    return item >= 0 && item < 6 ? GAMEOPTIONSSELECTCHOICE_ORIGINAL + item : GAMESOPTIONSELECTCHOICE_COUNT;
}

GenericChoice GetGamePresetChoice(GenericMenuChoice choice) {
    static constexpr GamePresetChoice kItems[] = {GAMEPRESETCHOICE_CLASSIC, GAMEPRESETCHOICE_ADVANCED,
                                                  GAMEPRESETCHOICE_OPTION3, GAMEPRESETCHOICE_CUSTOM,
                                                  GAMEPRESETCHOICE_INSTRUCTIONS, GAMEPRESETCHOICE_LOAD};
    const s32 item = ItemOf(choice);
    if (choice == GENERICMENUCHOICE_BACK) {
        return GAMEPRESETCHOICE_BACK;
    }
    return item >= 0 && item < 6 ? kItems[item] : kUnknownChoice;
}

GenericChoice GetPartyHowLongChoice(GenericMenuChoice choice) {
    if (choice == GENERICMENUCHOICE_BACK) {
        return PARTYHOWLONG_BACK;
    }
    const s32 item = ItemOf(choice);
    return item >= 0 && item < 4 ? PARTYHOWLONG_SHORT + item : PARTYHOWLONG_COUNT;
}

PackageIdentifier<cFeGenericTitle> GetGameHeader(QuorvaneGame game) {
    switch (game) {
        case eQUADREL: return PackageIdentifier<cFeGenericTitle>("QUADREL_Header.fng");
        case eTORREL: return PackageIdentifier<cFeGenericTitle>("Torrel_Header.fng");
        case eGLIMSY: return PackageIdentifier<cFeGenericTitle>("Glimsy_Header.fng");
        case eSURJO: return PackageIdentifier<cFeGenericTitle>("Surjo_Header.fng");
        case eVIMBO: return PackageIdentifier<cFeGenericTitle>("Vimbo_Header.fng");
        default: return PackageIdentifier<cFeGenericTitle>(nullptr);
    }
}

cFeGameSelectTemplate::cFeGameSelectTemplate(FEPackage* package)
    : cFeGenericMenu(package, PackageIdentifier<cFeGenericMessageBackCard>(nullptr)),
      m_Header(package, FEHashUpper("Header"), PackageIdentifier<cFeGenericTitle>(nullptr)) {}

void cFeGameSelectTemplate::SetGameTexture(QuorvaneGame game) {
    m_Game = game;
    SetBackground(GetMenuBackCard(game));
    SwapInstancePackage(m_Header, m_pPackage, FEHashUpper("Header"), GetGameHeader(game));
}

PackageIdentifier<cFeGamePreset> GetGamePresetPackage(QuorvaneGame game) {
    switch (game) {
        case eWRINDLE: return PackageIdentifier<cFeGamePreset>("WrindleSetup.fng");
        case eDOVETTA: return PackageIdentifier<cFeGamePreset>("DovettaSetup.fng");
        case eLINTU: return PackageIdentifier<cFeGamePreset>("LintuSetup.fng");
        case ePELLMARK: return PackageIdentifier<cFeGamePreset>("PellmarkSetup.fng");
        case ePELLMARKSLIDERS: return PackageIdentifier<cFeGamePreset>("PellmarkSlidersSetup.fng");
        case eTESSELT: return PackageIdentifier<cFeGamePreset>("TesseltSetup.fng");
        case eBROADSY: return PackageIdentifier<cFeGamePreset>("BroadsySetup.fng");
        default: return PackageIdentifier<cFeGamePreset>(nullptr);
    }
}
