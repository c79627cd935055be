/*
 * Fills the pod wall's overlay once and then relays its input. The constructor finds each object
 * by its hash and writes fixed labels into the prompts that resolved; the title and subtitle get
 * no text here. After that HandleEvent is the one method at work, turning two package messages
 * into calls on whatever callbacks the owner has set.
 */
#include "Frontend/quorvane_screen_implementation/DPR/cFeGamePod.h"

namespace {

// ORed into an object's Flags, so the other flag bits keep their values.
constexpr u32 kHidden = 0x1;

// A prompt whose instance shows no package keeps the package's own texts and icons.
bool Resolved(const cFePromptSmall& prompt) { return prompt.GetPackage() != nullptr; }

}  // namespace

cFeGamePod::cFeGamePod(FEPackage* package)
    : cFeBase(package),
      m_Title(GUIPackageRefGeneric<cFeMenuTitle>::CreatePackageCode(GUIPackageRef(package, kTitle).GetFEPackage())),
      m_Subtitle(package, kSubtitle),
      m_MoveButton(package, kMoveButton, PackageIdentifier<cFePromptSmall>(nullptr)),
      m_MyStuffRoomButton(package, kMyStuffRoomButton, PackageIdentifier<cFePromptSmall>(nullptr)),
      m_SelectGameButton(package, kSelectGameButton, PackageIdentifier<cFePromptSmall>(nullptr)),
      m_MyStuffHighlight(package, kMyStuffHighlight) {
    if (Resolved(m_MoveButton)) {
        m_MoveButton.mText.SetText(GUIStringId("$GamePodMoveText"));
    }
    if (Resolved(m_MyStuffRoomButton)) {
        m_MyStuffRoomButton.SetButtonIcon(GUI_BUTTONICONID_CANCEL);
        m_MyStuffRoomButton.mText.SetText(GUIStringId("$GamePodOverlaySelectMyStuffButton"));
    }
    if (Resolved(m_SelectGameButton)) {
        m_SelectGameButton.mText.SetText(GUIStringId("$GamePodOverlaySelect"));
        m_SelectGameButton.SetButtonIcon(GUI_BUTTONICONID_ACCEPT);
    }
    if (m_MyStuffHighlight.object != nullptr) {
        m_MyStuffHighlight.object->Flags |= kHidden;
    }
}

void cFeGamePod::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Continue();
    } else if (message == FEMSG_Back) {
        // The my-stuff callback may change the wall's set: the cancel that follows then finds it busy.
        const Callback0<> cancel = m_Cancel;
        // The copy above means the cancel called next is the one set when the message came, even
        // if this callback assigns m_Cancel.
        m_MyStuffCallback();
        cancel();
    }
}
