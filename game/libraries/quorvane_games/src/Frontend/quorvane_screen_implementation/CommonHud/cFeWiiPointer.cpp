/*
 * Moves, turns, colours and labels an on-screen pointer, and holds the helpers that place and turn
 * a display object, along with the elimination cross and the start countdown. The pointer's state
 * is split over several objects: one group takes position and visibility, another the turn, and
 * each mode has its own cursor. Mode, colour and numeral can therefore be changed while the
 * pointer is hidden. The countdown waits for messages, each known one setting a text and playing a
 * sound, and the last also invoking the callback.
 */
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeWiiPointer.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEKeyTrack.h"
#include "FEngModule/FEng/FEScript.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "FEngModule/FEngIntegration/FEngText.h"
#include "Maths/cQuat.h"

#include <cstdio>

namespace {

constexpr u32 kHidden = 0x1;
// A quarter turn in radians, the angle at which SetRotation applies no turn.
constexpr f32 kUpright = 1.5707964f;

bool IsSharedScript(const FEScript* script) {
    return script->ID == FEScriptID_White || script->ID == FEScriptID_Invisible || script->ID == FEScriptID_Default;
}

void Show(FEObject* object, bool visible) {
    if (object != nullptr) {
        // Only the hidden bit changes; the object's other flags are kept.
        object->Flags = visible ? (object->Flags & ~kHidden) : (object->Flags | kHidden);
    }
}

// "%*.*i" with width 0: at least `digits` digits, a "-" before a negative value.
void PrintNumber(char16_t (&text)[16], s32 value, s32 digits) {
    char narrow[16];
    // The precision pads with zeros after the sign, so -7 with 3 digits gives "-007". With 0
    // digits the value 0 prints nothing at all. Longer output is cut to 15 characters and a
    // terminator.
    std::snprintf(narrow, sizeof narrow, "%*.*i", 0, digits, value);
    u32 i = 0;
    for (; narrow[i] != '\0' && i + 1 < 16; ++i) {
        text[i] = static_cast<char16_t>(narrow[i]);
    }
    text[i] = u'\0';
}

}  // namespace

// Writes the position in two places: the base value of key 0 in the current script's position
// track, and the object itself. When the object has no script, no such track or a script with one
// of the three IDs above, only the object is changed.
void SetGUIObjectPosition(FEObject* object, const FEVector3& position) {
    if (object == nullptr) {
        return;
    }
    if (FEScript* script = object->pCurrentScript; script != nullptr && !IsSharedScript(script)) {
        if (FEKeyTrack* track = script->FindTrack(FETrack_Position)) {
            track->SetBaseValueAt(0, position);
        }
    }
    object->SetPosition(position, false);
}

// Works as SetGUIObjectPosition does, with the rotation track in place of the position track.
void SetGUIObjectRotation(FEObject* object, const FEQuaternion& rotation) {
    if (object == nullptr) {
        return;
    }
    if (FEScript* script = object->pCurrentScript; script != nullptr && !IsSharedScript(script)) {
        if (FEKeyTrack* track = script->FindTrack(FETrack_Rotation)) {
            track->SetBaseValueAt(0, rotation);
        }
    }
    object->SetRotation(rotation, false);
}

// The order must follow WiiPointerMode, because the mode is used directly as the index into
// m_Cursors, which is built from this table.
const u32 cFeWiiPointer::CURSOR_INSTANCES[kModes] = {
    FEHashUpper("FINGER"), FEHashUpper("HAND"),   FEHashUpper("GRAB"),      FEHashUpper("TAP"),
    FEHashUpper("CROSSHAIR"), FEHashUpper("CAMERA"), FEHashUpper("CAMERA_LR"), FEHashUpper("TWEEZERS"),
};

cFeWiiPointer::cFeWiiPointer(FEPackage* package)
    : cFeScreen(package),
      m_TextString(package, FEHashUpper("TEXT")),
      m_PositionGroup(package, FEHashUpper("WII_POINTER")),
      m_RotationGroup(package, 0x8C53DE3B),
      m_Cursors{{package, CURSOR_INSTANCES[0], PackageIdentifier<cFeWiiCursor>(nullptr)},
                {package, CURSOR_INSTANCES[1], PackageIdentifier<cFeWiiCursor>(nullptr)},
                {package, CURSOR_INSTANCES[2], PackageIdentifier<cFeWiiCursor>(nullptr)},
                {package, CURSOR_INSTANCES[3], PackageIdentifier<cFeWiiCursor>(nullptr)},
                {package, CURSOR_INSTANCES[4], PackageIdentifier<cFeWiiCursor>(nullptr)},
                {package, CURSOR_INSTANCES[5], PackageIdentifier<cFeWiiCursor>(nullptr)},
                {package, CURSOR_INSTANCES[6], PackageIdentifier<cFeWiiCursor>(nullptr)},
                {package, CURSOR_INSTANCES[7], PackageIdentifier<cFeWiiCursor>(nullptr)}} {
    // Hiding every cursor first leaves just the current mode's showing, whatever flags the package
    // came with.
    for (GUIPackageGeneric<cFeWiiCursor>& cursor : m_Cursors) {
        Show(cursor.object, false);
    }
    Show(m_Cursors[m_PointerMode].object, true);
    // The crosshair and the two cameras keep upright.
    for (const WiiPointerMode mode : {WII_POINTER_CROSSHAIR, WII_POINTER_CAMERA, WII_POINTER_CAMERA_LR}) {
        m_Cursors[mode].m_allowRotation = false;
    }
    // Hides the position group only; the current cursor keeps its own visible flag for when the
    // pointer is shown.
    SetVisible(false);
    SetText(GUISTRINGID_EMPTY);
}

void cFeWiiPointer::SetMode(WiiPointerMode mode) {
    if (mode < 0 || mode >= WII_POINTER_COUNT) {
        return;
    }
    // The old cursor has to be hidden before m_PointerMode is overwritten, or its index would be
    // lost and two cursors would show. Setting the same mode again hides the cursor and shows it
    // once more. The rotation group is not touched, so a mode with a different rotation rule takes
    // effect at the next SetRotation.
    Show(m_Cursors[m_PointerMode].object, false);
    m_PointerMode = mode;
    Show(m_Cursors[m_PointerMode].object, true);
}

void cFeWiiPointer::SetColour(const GUIStringColour& colour) {
    for (GUIPackageGeneric<cFeWiiCursor>& cursor : m_Cursors) {
        // Cursors that refuse colour changes keep their own colours. SetPlayer writes the same
        // scripts, so whichever of the two is called last decides the colour.
        if (cursor.m_allowColourChange && cursor.GetFEPackage() != nullptr) {
            FEngSetScriptColourCallback recolour(FEHash("PLAYERCOLOUR"), colour);
            cursor.GetFEPackage()->ForAllObjects(recolour);
        }
    }
}

void cFeWiiPointer::SetPlayer(s32 seat) {
    if (seat < 0 || seat >= static_cast<s32>(GuiComponentsDetail::kControllers)) {
        return;
    }
    char16_t numeral[16];
    // Seats count from 0 and the numeral from 1, so seat 2 shows "3".
    PrintNumber(numeral, seat + 1, 1);
    for (GUIPackageGeneric<cFeWiiCursor>& cursor : m_Cursors) {
        if (cursor.m_allowColourChange && cursor.GetFEPackage() != nullptr) {
            FEngSetScriptColourCallback recolour(FEHash("PLAYERCOLOUR"), GetPlayerColour(static_cast<u32>(seat)));
            cursor.GetFEPackage()->ForAllObjects(recolour);
        }
        // Independent of the colour test above: a cursor that refuses the colour still gets the
        // numeral.
        if (cursor.m_PlayerNumeral.IsChangeable()) {
            SetFEStringValue(cursor.m_PlayerNumeral.GetFEString(), numeral);
        }
    }
}

void cFeWiiPointer::SetVisible(bool visible) {
    m_Visible = visible;
    Show(m_PositionGroup.object, visible);
}

void cFeWiiPointer::SetText(s32 value, s32 digits) const {
    if (!m_TextString.IsChangeable()) {
        return;
    }
    char16_t text[16];
    PrintNumber(text, value, digits);
    SetFEStringValue(m_TextString.GetFEString(), text);
}

void cFeWiiPointer::SetPosition(const cVector& position) const {
    const FEInterface* ui = gFEngManager.GetFEInterface();
    // Without an interface the position is used untransformed. Unlike HudPositionOfWorldPoint, no
    // axis is flipped here.
    const cVector screen = ui != nullptr ? ui->mScreenTransform.Apply(position) : position;
    SetGUIObjectPosition(m_PositionGroup.object, FEVector3{screen.x, screen.y, screen.z});
}

void cFeWiiPointer::SetRotation(f32 angle) const {
    // A cursor that may not rotate is given the upright angle whatever the caller passes, which
    // makes the turn below zero.
    const f32 used = m_Cursors[m_PointerMode].m_allowRotation ? angle : kUpright;
    cQuat turn;
    // The turn is about the z axis and runs against the angle: an angle of 0 gives a quarter turn,
    // and kUpright gives none.
    turn.Build(cVector(0.0f, 0.0f, 1.0f, 0.0f), kUpright - used);
    SetGUIObjectRotation(m_RotationGroup.object, FEQuaternion{turn.x, turn.y, turn.z, turn.w});
}

void cFeCross::PlayIntro() const { SendMessageTo(FEHashUpper("ACTIVATE"), FETargetCode(FETARGET_Package)); }

void cFeCross::PlayOutro() const { SendMessageTo(FEHashUpper("DEACTIVATE"), FETargetCode(FETARGET_Package)); }

void cFeCountdown::HandleEvent(u32 message, FEObject*, u32) {
    static const struct Step {
        u32 message;
        const char* label;
        const char* sound;
    } kSteps[] = {
        {FEHash("countdown3"), "$HUDInterstitialCountdownThree", "countdown3"},
        {FEHash("countdown2"), "$HUDInterstitialCountdownTwo", "countdown2"},
        {FEHash("countdown1"), "$HUDInterstitialCountdownOne", "countdown1"},
        {FEHash("countdown0"), "$HUDInterstitialCountdownStart", "countdown0"},
    };
    // A message that matches no step falls out of the loop with no effect.
    for (const Step& step : kSteps) {
        if (message != step.message) {
            continue;
        }
        m_Message.SetStringId(step.label);
        gAudioInterface.PlaySFX(step.sound);
        // The last step is recognised by its place in the table, so the index must change if steps
        // are added or removed. It plays a second sound and invokes the callback after the text
        // and sounds are done.
        if (&step == &kSteps[3]) {
            gAudioInterface.PlaySFX("round_start");
            m_Callback();
        }
        return;
    }
}
