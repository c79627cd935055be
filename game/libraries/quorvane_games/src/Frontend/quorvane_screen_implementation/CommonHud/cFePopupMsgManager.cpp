/*
 * Hands score messages to a fixed pool of pop-ups and converts world points to display
 * coordinates. PlayMessage takes a free pop-up, positions it, sets its text, starts it and, if
 * asked, tints and starts its stars. Update passes the time to every pop-up, busy or not. Whether
 * one is free is read from its own state, as the manager keeps no separate list.
 * HudPositionOfWorldPoint uses none of the pool and can supply a start point for PlayMessage.
 */
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePopupMsgManager.h"

#include "Common/PlatformTrace.h"
#include "FEngModule/FEng/FEKeyTrack.h"
#include "FEngModule/FEng/FEScript.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeWiiPointer.h"
#include "presentation/camera_system/CameraManager.h"

namespace {

// PlayMessage leaves the tracks of scripts with these three IDs unedited, so a star group resting
// on one of them gets no tint.
bool IsSharedScript(const FEScript* script) {
    return script->ID == FEScriptID_White || script->ID == FEScriptID_Invisible || script->ID == FEScriptID_Default;
}

GUIPackageGeneric<cFeScoreVisuals> Bind(FEPackage* hud, u32 nameHash) {
    return GUIPackageGeneric<cFeScoreVisuals>(hud, nameHash, PackageIdentifier<cFeScoreVisuals>(nullptr));
}

}  // namespace

// Popup 0's instance by the hash its package gives it; the others 33 apart.
const u32 cFePopupMsgManager::POPUP_INSTANCES[kPopups] = {0xD661CEA5, 0xBA59703C, 0xBA59705D, 0xBA59707E, 0xBA59709F,
                                                          0xBA5970C0, 0xBA5970E1, 0xBA597102, 0xBA597123, 0xBA597144};

// The elements are bound in index order, so m_PopupMsg[i] belongs to POPUP_INSTANCES[i].
cFePopupMsgManager::cFePopupMsgManager(FEPackage* hud)
    : m_PopupMsg{Bind(hud, POPUP_INSTANCES[0]), Bind(hud, POPUP_INSTANCES[1]), Bind(hud, POPUP_INSTANCES[2]),
                 Bind(hud, POPUP_INSTANCES[3]), Bind(hud, POPUP_INSTANCES[4]), Bind(hud, POPUP_INSTANCES[5]),
                 Bind(hud, POPUP_INSTANCES[6]), Bind(hud, POPUP_INSTANCES[7]), Bind(hud, POPUP_INSTANCES[8]),
                 Bind(hud, POPUP_INSTANCES[9])} {}

void cFePopupMsgManager::Update(const cTime& now) {
    for (GUIPackageGeneric<cFeScoreVisuals>& popup : m_PopupMsg) {
        popup.Update(now);
    }
}

// Finding a pop-up does not reserve it: a second call returns the same one until its m_State
// leaves kFree.
GUIPackageGeneric<cFeScoreVisuals>* cFePopupMsgManager::GetFreePopupMsg() {
    for (u32 i = 0; i < kPopups; ++i) {
        if (m_PopupMsg[i].m_State == cFeScoreVisuals::kFree) {
            PlatformTrace("popup msg %d\n", static_cast<s32>(i));
            return &m_PopupMsg[i];
        }
    }
    return nullptr;
}

bool cFePopupMsgManager::IsPlayingMsg() const {
    for (const GUIPackageGeneric<cFeScoreVisuals>& popup : m_PopupMsg) {
        if (popup.m_State != cFeScoreVisuals::kFree) {
            return true;
        }
    }
    return false;
}

void cFePopupMsgManager::SetScoreCallback(IScoreCallback* callback) {
    for (GUIPackageGeneric<cFeScoreVisuals>& popup : m_PopupMsg) {
        popup.m_ScoreCallback = callback;
    }
}

bool cFePopupMsgManager::PlayMessage(GUIStringId label, s32 panelId, s32 player, bool stars, s32 score, u32 type,
                                     const cVector& start, const cVector& end, bool delay) {
    // The empty range makes the argument count in the other overload 0.
    return PlayMessage(label, ArrayConstRange<GUIArgumentEvaluator>(), panelId, player, stars, score, type, start, end, delay);
}

bool cFePopupMsgManager::PlayMessage(GUIStringId label, ArrayConstRange<GUIArgumentEvaluator> arguments, s32 panelId,
                                     s32 player, bool stars, s32 score, u32 type, const cVector& start, const cVector& end,
                                     bool delay) {
    GUIPackageGeneric<cFeScoreVisuals>* popup = GetFreePopupMsg();
    // The check comes before anything is touched, so a dropped request leaves the running pop-ups
    // as they are.
    if (popup == nullptr) {
        return false;
    }
    // The start point is set before PlayMsg, which receives only the end point.
    SetGUIObjectPosition(popup->GUIInstance::object, FEVector3{start.x, start.y, start.z});
    if (popup->m_Message.IsChangeable()) {
        SetFEStringLabel(popup->m_Message.GetFEString(), label.value, arguments.first,
                         static_cast<u32>(arguments.last - arguments.first));
    }
    popup->PlayMsg(panelId, player, score, type, end, delay);
    if (stars) {
        FEObject* group = popup->m_StarGroup.object;
        // A negative m_Colour or a missing group skips only the tint; the "Stars" message below is
        // still sent.
        if (popup->m_Colour >= 0 && group != nullptr) {
            if (FEScript* script = group->pCurrentScript; script != nullptr && !IsSharedScript(script)) {
                if (FEKeyTrack* track = script->FindTrack(FETrack_Color)) {
                    // m_Colour is used as a player index here, and the colour is written to key 0
                    // of the group's current script before the stars are started.
                    const GUIColour& colour = GetPlayerColour(static_cast<u32>(popup->m_Colour)).colour;
                    track->SetBaseValueAt(0, FEColor(colour.b, colour.g, colour.r, colour.a));
                }
            }
        }
        popup->SendMessageTo(FEHash("Stars"), FETargetCode(FETARGET_Package));
    }
    return true;
}

bool HudPositionOfWorldPoint(const cVector& world, cVector& out) {
    // Cleared first, so that the failing return below leaves the origin in place.
    out = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    CameraManager* cameras = CameraManager::GetInstance();
    cVector screen;
    if (cameras == nullptr || !cameras->CalculateScreenCoordinates(world, screen, false)) {
        return false;
    }
    // Both axes are flipped before the display's transform is applied: a camera result of (10, -5)
    // goes in as (-10, 5). With no interface the flipped point is returned as it is.
    screen.x = -screen.x;
    screen.y = -screen.y;
    const FEInterface* ui = gFEngManager.GetFEInterface();
    out = ui != nullptr ? ui->mScreenTransform.Apply(screen) : screen;
    return true;
}
