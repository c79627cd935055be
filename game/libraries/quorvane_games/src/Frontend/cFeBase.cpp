/*
 * Ties screen code to its UI package and gives full screens their shared behaviour. The
 * constructor writes the object into the package handle and the destructor takes it out again, so
 * the engine can reach the code in between. Messages sent through SendMessageTo are processed
 * before it returns, which means handlers can run inside the caller. cFeScreen keeps the sound
 * map, default button and last press that derived screens build on.
 */
#include "Frontend/cFeBase.h"

#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "FEngModule/FEngIntegration/FEngManager.h"

namespace {

void SetScreenCode(FEPackage* package, FEngPackageCode* code) {
    // A package without a handle is left alone, so its code is simply not registered.
    if (FEngPackageHandle* handle = FEInterface::GetPackageHandle(package)) {
        handle->screen = code;
    }
}

}  // namespace

cFeBase::cFeBase(FEPackage* package) : m_pPackage(package) { SetScreenCode(package, this); }

cFeBase::~cFeBase() {
    // Only a package still driven by this code is detached: another code object may own it by now.
    if (FEInterface::GetScreen(m_pPackage) == this) {
        SetScreenCode(m_pPackage, nullptr);
    }
}

void cFeBase::SendMessageTo(u32 message, FEObject* target) const {
    FEngine* engine = gFEngManager.GetFEngine();
    if (engine == nullptr) {
        return;
    }
    engine->QueueMessage(message, nullptr, m_pPackage, target, 0);
    engine->ProcessMessageQueue();
}

// The row count appears three times: here, in the header and in the cFeScreen constructor's end
// pointer. All three must change together.
const GUISoundMapElement GLOBAL_FRONTEND_SOUND_MAP[11] = {
    {0x0C407210, "accept"},     {0x7B6B89D7, "accept"},         {0x911AB364, "back"},
    {FEMSG_Intro, "menu_in"},   {FEMSG_Outro, "menu_out"},      {0xABC08912, "selection_move"},
    {0xBE89D63F, "wheel_move"}, {0x903365B2, "wheel_move"},     {0x695DEC2F, "type_letter"},
    {0x4ADDE9D5, "start"},      {0x49975FF2, "arrow"},
};

u32 cFeScreen::m_WiiActiveControllerState = 0;

cFeScreen::cFeScreen(FEPackage* package)
    : cFeBase(package),
      m_soundMap_first(GLOBAL_FRONTEND_SOUND_MAP),
      m_soundMap_last(GLOBAL_FRONTEND_SOUND_MAP + 11) {
    m_WiiActiveControllerState = 0;
    // This runs while the object is still a cFeScreen: the sound map is already set, but an event
    // answered now cannot reach a derived class's override. Derived screens must not count on
    // seeing their own intro messages.
    SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
    SendMessageTo(FEMSG_Wobble, FETargetCode(FETARGET_AllPackages));
}

void cFeScreen::SetSoundMap(const GUISoundMapElement* first, const GUISoundMapElement* last) {
    m_soundMap_first = first;
    m_soundMap_last = last;
}

bool cFeScreen::HandleDefaultButtonMsg(u32 message) {
    if (message != FEMSG_SetDefaultButton || m_pPackage == nullptr) {
        return false;
    }
    FEObject* button = nullptr;
    // A hash of 0 means no default was set; the request is then not consumed and the caller may
    // handle it.
    if (m_DefaultButtonHash != 0) {
        const FEButtonMap& map = m_pPackage->ButtonMap;
        for (u32 i = 0; i < map.GetCount() && button == nullptr; ++i) {
            FEObject* candidate = map.GetButton(i);
            button = candidate != nullptr && candidate->NameHash == m_DefaultButtonHash ? candidate : nullptr;
        }
    }
    if (button == nullptr) {
        return false;
    }
    // A button excluded from navigation still counts as found, so the request is consumed without
    // moving the selection.
    if ((button->Flags & FEOBJ_SkipNavigation) == 0) {
        FEInterface* iface = gFEngManager.GetFEInterface();
        const bool events = iface != nullptr ? iface->GetButtonEventsEnabled() : true;
        m_pPackage->SetCurrentButton(button, events, true);
    }
    return true;
}

void cFeScreen::HandleSpecialEvent(u32 message, FEObject* object, u32) {
    // Only presses on real buttons are stored; other events leave the last press as it was. Menus
    // read this hash when CONTINUE arrives.
    if (object != nullptr && (object->Flags & FEOBJ_Button) != 0 &&
        (message == FEMSG_ButtonPressed || message == FEMSG_MouseLeftPressed)) {
        m_LastButtonPressed = object->NameHash;
    }
    if (m_soundMap_first != nullptr && m_soundMap_last != nullptr) {
        PlayGUISoundSample(message, m_soundMap_first, m_soundMap_last);
    }
}
