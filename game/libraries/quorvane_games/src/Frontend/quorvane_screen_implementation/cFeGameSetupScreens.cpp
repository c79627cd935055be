/*
 * Runs the screen where the player picks one of up to three modes of a game, or that mode's
 * options, and turns the pressed button into a single reported choice. An index from 0 to 2 ties
 * the parts together: one slot covers a mode's instance ids, label, picture and options button.
 * The constructor builds both button arrays with default texts, SetGameTexture then fits the
 * screen to one game, and HandleEvent searches the id arrays to find what to pass to m_Callback.
 */
#include "Frontend/quorvane_screen_implementation/cFeGameSetupScreens.h"

#include "FEngModule/FEng/FEngStandard.h"

namespace {

constexpr u32 kGameImage = 0x91146277;
constexpr u32 kUnselectable = 0x04000000;

}  // namespace

GenericChoice GetGameOptionsSelectChoice(GameOptionsSelectChoice choice) {
    // Both -1 and 9 come back as 7, so the flow has a single out-of-range answer to handle.
    return choice >= GAMEOPTIONSSELECTCHOICE_BACK && choice < GAMESOPTIONSELECTCHOICE_COUNT ? choice
                                                                                             : GAMESOPTIONSELECTCHOICE_COUNT;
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

cFeGameSelectButton::cFeGameSelectButton(FEPackage* package)
    : cFeMenuButtonItem(package), mGameImage(package, kGameImage) {}

void cFeGameSelectButton::SetGameImage(const char* textureName) {
    ReplaceGUIImage(mGameImage, RegisterGUIImage(textureName));
}

cFeGameSelectTemplate::cFeGameSelectTemplate(FEPackage* package)
    : cFeScreen(package),
      m_Header(package, kHeaderInstance, PackageIdentifier<cFeGenericTitle>(nullptr)),
      m_BackCard(package, FEHashUpper("BackCard"), PackageIdentifier<cFeGenericMessageBackCard>(nullptr)) {
    for (u32 i = 0; i < 3; ++i) {
        // The array elements are already default-constructed when the body runs, so each is ended
        // and rebuilt in place with its own instance id. Text or icons set before this loop would
        // be lost.
        std::destroy_at(&m_GameModeItems[i]);
        std::construct_at(&m_GameModeItems[i], package, kModeInstances[i], PackageIdentifier<cFeGameSelectButton>(nullptr));
        std::destroy_at(&m_OptionItems[i]);
        std::construct_at(&m_OptionItems[i], package, kOptionsInstances[i], PackageIdentifier<cFeMenuButtonItem>(nullptr));
    }
    SetGameModeItemText(0, "$GamePresetOptionOriginal");
    SetGameModeItemText(1, "$GamePresetOptionAdvanced");
    SetGameModeItemText(2, "$GamePresetOptionClassic");
    SetDefaultButtons();
}

cFeGameSelectTemplate::~cFeGameSelectTemplate() = default;

void cFeGameSelectTemplate::SetGameModeItemText(u32 index, GUIStringId label) {
    if (index < 3) {
        m_GameModeItems[index].SetText(label);
    }
}

void cFeGameSelectTemplate::SetDefaultButtons() {
    for (u32 i = 0; i < 3; ++i) {
        m_GameModeItems[i].SetIcon(GUI_BUTTONICONID_ACCEPT);
        m_OptionItems[i].SetIcon(GUI_BUTTONICONID_ACCEPT);
    }
}

void cFeGameSelectTemplate::SetGameTexture(QuorvaneGame game) {
    for (const GameTextureRow& row : GameTextures) {
        if (row.game != game) {
            continue;
        }
        for (u32 i = 0; i < 3; ++i) {
            // A null texture leaves that button's present picture alone.
            if (row.textures[i] != nullptr) {
                m_GameModeItems[i].SetGameImage(row.textures[i]);
            }
        }
        // A third picture is what reveals the third mode; in GameTextures only eQUADREL's row has
        // one.
        if (row.textures[2] != nullptr) {
            ShowGameMode3();
        }
        return;
    }
}

void cFeGameSelectTemplate::ShowGameMode3() {
    SendMessageTo(kShowGameMode3, FETargetCode(FETARGET_Package));
    // The bit has to go from the mode button and its options button alike; a null object is
    // skipped.
    for (FEObject* object : {m_GameModeItems[2].object, m_OptionItems[2].object}) {
        if (object != nullptr) {
            object->Flags &= ~kUnselectable;
        }
    }
}

void cFeGameSelectTemplate::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Back) {
        m_Callback.Report(GAMEOPTIONSSELECTCHOICE_BACK);
        return;
    }
    if (message != FEMSG_Continue) {
        return;
    }
    // This value stays, and is still reported, when the last button pressed is none of the six.
    GameOptionsSelectChoice choice = GAMESOPTIONSELECTCHOICE_COUNT;
    for (u32 i = 0; i < 3; ++i) {
        if (m_LastButtonPressed == kModeInstances[i]) {
            // Modes and options alternate in the enumeration, hence the step of two: slot 1 gives
            // 1 + 2 = 3 for its mode and 2 + 2 = 4 for its options. Reordering the enumeration
            // would break this.
            choice = static_cast<GameOptionsSelectChoice>(GAMEOPTIONSSELECTCHOICE_ORIGINAL + 2 * i);
        } else if (m_LastButtonPressed == kOptionsInstances[i]) {
            choice = static_cast<GameOptionsSelectChoice>(GAMEOPTIONSSELECTCHOICE_ORIGINALOPTIONS + 2 * i);
        }
    }
    m_Callback.Report(choice);
}
