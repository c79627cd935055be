#pragma once
// Three small heads-up widgets: the on-screen cursor of one remote (eight shapes, each a sub-package
// with the player's number, coloured and turned as the remote points, with a text beside it), the
// cross over an eliminated player's panel, and the three-two-one-go countdown whose package counts by
// itself and reports each step. Missing objects make their calls do nothing. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Wii/Pointer.h"
#include "platform/types.h"

class cMatrix;

// One cursor shape; the player's number on it.
class cFeWiiCursor : public cFeBase {
public:
    explicit cFeWiiCursor(FEPackage* package) : cFeBase(package), m_PlayerNumeral(package, 0xB395042B) {}

    GUIString m_PlayerNumeral;
    bool m_allowColourChange = true;
    bool m_allowRotation = true;
};

class cFeWiiPointer : public cFeScreen {
public:
    static constexpr u32 kModes = WII_POINTER_COUNT;
    // The cursor instance of each mode.
    static const u32 CURSOR_INSTANCES[kModes];

    // Built hidden, in finger mode, with an empty text.
    explicit cFeWiiPointer(FEPackage* package = nullptr);
    ~cFeWiiPointer() override = default;

    // Modes 0 to 7; any other changes nothing.
    void SetMode(WiiPointerMode mode);
    // The cursors that take colours get the colour on their "PLAYERCOLOUR" scripts.
    void SetColour(const GUIStringColour& colour);
    // Seats 0 to 3: their colour, and seat + 1 on every cursor; other seats change nothing.
    void SetPlayer(s32 seat);
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }
    void SetText(GUIStringId label) const { m_TextString.SetStringId(label); }
    // The value with at least `digits` digits, zero-padded, as literal text.
    void SetText(s32 value, s32 digits) const;
    // Game coordinates through the UI's screen transform.
    void SetPosition(const cVector& position) const;
    // Radians; a cursor that does not turn stays upright whatever the angle.
    void SetRotation(f32 angle) const;

    GUIString m_TextString;
    GUIGroup m_PositionGroup;
    GUIGroup m_RotationGroup;
    GUIPackageGeneric<cFeWiiCursor> m_Cursors[kModes];
    WiiPointerMode m_PointerMode = WII_POINTER_FINGER;
    // Mirrors the position group's hidden flag, so a pointer without a package still answers.
    bool m_Visible = false;
};

class cFeCross : public cFeBase {
public:
    explicit cFeCross(FEPackage* package) : cFeBase(package) {}
    void PlayIntro() const;
    void PlayOutro() const;
};

class cFeCountdown : public cFeBase {
public:
    explicit cFeCountdown(FEPackage* package) : cFeBase(package), m_Message(package, FEHashUpper("MESSAGE")) {}
    // Each step's text and sounds; "go" also calls the callback, every time it comes.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Callback;
    GUIString m_Message;
};

// Moves the object to x, y, z: the position key at the start of its current script (unless that is
// one of the engine's shared scripts) and its shown position.
void SetGUIObjectPosition(FEObject* object, const FEVector3& position);
// The same for its rotation.
void SetGUIObjectRotation(FEObject* object, const FEQuaternion& rotation);
