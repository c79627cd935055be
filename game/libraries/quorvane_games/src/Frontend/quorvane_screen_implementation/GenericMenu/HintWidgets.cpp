/*
 * Drives the hint widgets: button pictures with a press or hold animation, and hints that call
 * back once when the package says continue. Callbacks are one-shot and go through TakeAndCall, so
 * an owner arms the widget again for each hint. A gesture hint also reacts to a timeout, which
 * hides it without calling back.
 */
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"

#include "FEngModule/FEng/FEngStandard.h"

namespace {

constexpr u32 kMessagePress = 0x0380A74C;  // "PRESS"
constexpr u32 kMessageHold = 0x0016BCE6;   // "HOLD"
constexpr u32 kNoMessage = 0xFFFFFFFF;

// Releases the old image before its handle is overwritten; otherwise the old registration could no
// longer be released through this widget.
void ShowImage(GUIImageReplace& image, const char* name) {
    UnregisterGUIImage(image.m_ImageHandle.handle);
    image.m_ImageHandle.handle = RegisterGUIImage(name);
}

// The callback is cleared before it runs, so a callback that arms the widget again stays armed.
void TakeAndCall(Callback0<>& callback) {
    // The call runs on a local copy, because the callback may assign a new one to the member while
    // it is running.
    const Callback0<> taken = callback;
    callback = Callback0<>();
    taken();
}

}  // namespace

cFeButtonAnimation::cFeButtonAnimation(FEPackage* package)
    : cFeBase(package),
      m_ButtonUp(package, FEHashUpper("ButtonUp")),
      m_ButtonDown(package, FEHashUpper("ButtonDown")),
      m_ButtonShadow(package, FEHashUpper("ButtonShadow")) {}

// Pictures are swapped before the animation message is sent. Type A with a press puts
// "HintAButtonUP" on the up image and "HintAButtonDOWN" on both the down image and the shadow,
// then sends kMessagePress.
void cFeButtonAnimation::PlayAnimation(HintButtonType type, HintButtonAnimation animation) {
    const char* up = type == HINTBUTTONTYPE_A ? "HintAButtonUP" : type == HINTBUTTONTYPE_B ? "HintBButtonUP" : "";
    const char* down = type == HINTBUTTONTYPE_A ? "HintAButtonDOWN" : type == HINTBUTTONTYPE_B ? "HintBButtonDOWN" : "";
    ShowImage(m_ButtonUp, up);
    ShowImage(m_ButtonDown, down);
    ShowImage(m_ButtonShadow, down);
    // An animation other than press or hold selects kNoMessage, which is still sent.
    const u32 message = animation == HINTBUTTONANIMATION_PRESS  ? kMessagePress
                        : animation == HINTBUTTONANIMATION_HOLD ? kMessageHold
                                                                : kNoMessage;
    SendMessageTo(message, FETargetCode(FETARGET_Package));
}

cFeHintGesture::cFeHintGesture(FEPackage* package)
    : cFeBase(package),
      m_Text(package, FEHashUpper("TEXT")),
      m_Button(package, FEHashUpper("BUTTON"), PackageIdentifier<cFeButtonAnimation>(nullptr)),
      m_Wiimote(package, FEHashUpper("Wiimote"), PackageIdentifier<cFeWiimoteAnimation>(nullptr)),
      m_OtherButton(package, FEHashUpper("OtherButton"), PackageIdentifier<cFeButtonAnimation>(nullptr)) {}

void cFeHintGesture::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        TakeAndCall(m_Callback);
    } else if (message == FEMSG_Timeout && !m_Callback.IsNull() && m_Visible) {
        // A timeout acts only while a callback is armed and the hint is visible. Clearing
        // m_Visible stops a second timeout from sending another outro, and the callback stays
        // armed until the continue message takes it.
        SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
        m_Visible = false;
    }
}

cFeHintMessage::cFeHintMessage(FEPackage* package) : cFeBase(package), m_Text(package, FEHashUpper("MESSAGETEXT")) {}

// Unlike the gesture hint, this one ignores timeouts and waits for the continue message.
void cFeHintDisplay::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        TakeAndCall(mCallback);
    }
}
