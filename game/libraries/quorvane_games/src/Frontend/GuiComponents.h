#pragma once
// Services every screen, flow and HUD of the party game calls around the UI engine: which controller
// drives the UI, the current-screen hook, text arguments and localised texts, widget sounds, player
// colours and names, and the per-controller callbacks through which the shell hands sign-in state,
// game input and connection changes to screens. State lives in GuiComponentsDetail. Main thread only.
// UI text is 16-bit. An evaluator writes its text from range.first on, never at or past range.last,
// and answers the position after its last character.
#include "Common/Callback.h"
#include "FEngModule/Interfaces/FEInterfacePlatform.h"
#include "Frontend/GUIStringId.h"
#include "input/InputRecords.h"
#include "platform/types.h"

struct FEString;

// A text argument of a label.
using GUIArgumentEvaluator = Callback1<const ArrayRange<char16_t>&, char16_t*>;

struct GUIColour {
    u8 r;
    u8 g;
    u8 b;
    u8 a;
};

struct GUIStringColour {
    GUIColour colour;
    GUIColour gradientTop;
    GUIColour gradientBottom;
};

// One row of a screen's sound map: a message hash and the sample it plays.
struct GUISoundMapElement {
    u32 soundId;
    const char* sampleName;
};

struct S32String {
    s32 i;
    u32 width;   // minimum field width
    u32 digits;  // minimum digits
};

struct NumberString {
    s32 value;
    u32 digits;  // minimum digits, with room for the thousands separators
};

enum OnlineTalkState : s32 {
    ONLINETALKSTATE_NONE = 0,
    ONLINETALKSTATE_SILENT = 0,
    ONLINETALKSTATE_TALKING = 1,
    ONLINETALKSTATE_PRIVATE_CHAT = 2,
    ONLINETALKSTATE_MUTED = 3,
};

namespace GuiComponentsDetail {

constexpr u32 kControllers = 4;
// The UI follows the input manager's primary controller.
constexpr u32 kFollowPrimaryController = 4;

extern u32 activeController;
extern Callback0<> gFlowToGUIScreenCallback;
extern bool userSignInState[kControllers];
extern Callback1<bool> userSignInStateCallbacks[kControllers];
extern Callback1<const sQuorvaneGameInput&> gameInputCallbacks[kControllers];
extern Callback1<u32> connectedCallback;
extern Callback1<u32> disconnectedCallback;
extern bool controllerConnected[kControllers];
extern const GUIStringColour PLAYER_COLOURS[kControllers];
extern const char16_t* const playerNames[kControllers];
extern const char* const playerImageNames[kControllers];
extern const char* const playerImageLargeNames[kControllers];
// The arguments the labels are resolved with, and their count (at most kMaxLabelArguments).
constexpr u32 kMaxLabelArguments = 9;
extern GUIArgumentEvaluator labelArguments[kMaxLabelArguments];
extern u32 labelArgumentCount;

// The pointers' states saved by BeginGUIPointerControl.
struct PointerHandOver {
    u32 pointerOverridePosition = 0;
    u32 pointerActive = 0;
    u32 pointerHidden = 0;
    s32 pointerMode = 0;
    bool pointerControlled = false;
    bool pointerButtonExpand = false;
};
extern PointerHandOver pointerHandOver;

// Tests only: every global back to its start value.
void ResetForTests();

}  // namespace GuiComponentsDetail

// [UI mode and current screen]
// 1 << the UI controller; 0 for a controller index of 32 or more.
u32 GetGUIActiveControlMask();
// Packages pushed while the game is paused by the UI are error-screen packages.
bool GetGUIIsErrorScreenMode();
void SetFlowToGUIScreenCallback(const Callback0<>& callback);
void FlowToGUIScreen();

// [Texts]
// Label syntax: "$name" is a localised key (its text from the loaded string tables, or "$name" when it
// has none); "$$..." is literal text from the second "$"; anything else is literal text. The text is
// built with the arguments: "%1" to "%9" take the text of that argument when there are that many, "%%"
// gives one "%", any other "%" stays as written. A string with Format bit 0x80 is fixed and keeps its
// text. Texts are cut at kMaxGUITextLength characters.
constexpr u32 kMaxGUITextLength = 511;
// Format bits of a string: its text is fixed; its text is literal, not a localised label.
constexpr u32 kGUITextFixed = 0x80;
constexpr u32 kGUITextLiteral = 0x100;
// The arguments are kept for later resolutions of the string's label.
void SetFEStringLabel(FEString* string, const char* label, const GUIArgumentEvaluator* arguments, u32 count);
// Uses the arguments kept by the last call that stored some, then forgets them.
void SetFEStringLabel(FEString* string, const char* label);
// Keeps the arguments and builds the string's text again with them.
void SetFEStringArguments(FEString* string, const GUIArgumentEvaluator* arguments, u32 count);
// The front-end string table's text of a localised key ("$" and its name); the empty text for other
// labels or a missing text.
const char16_t* GetLocalisedString(const char* key);
// Copy `length` characters of the text to range.first, stopping at range.last.
char16_t* CopyStringSafe(const char* text, u32 length, const ArrayRange<char16_t>& range);
char16_t* CopyStringSafe(const char16_t* text, u32 length, const ArrayRange<char16_t>& range);
char16_t* EvaluateNonLocalisedArgument(const char* text, const ArrayRange<char16_t>& range);
char16_t* EvaluateWideArgument(const char16_t* text, const ArrayRange<char16_t>& range);
// The localised text of the key, or the key itself (with its "$") when it has none.
char16_t* EvaluateLabelArgument(const char* key, const ArrayRange<char16_t>& range);
// Digits grouped by the front-end table's "ThousandsSeparator"; at least `digits` digits, at most 12.
char16_t* EvaluateNumberArgument(const NumberString* number, const ArrayRange<char16_t>& range);
// printf's "%*.*i" of the value.
char16_t* EvaluateS32Argument(const S32String* number, const ArrayRange<char16_t>& range);

// [Measuring] Widths in screen units at the UI's text scale of 1.5, on one line.
f32 CalculateStringWidth(const char16_t* text, const char* fontName);
// The label's text as a string would show it (localised keys and the held arguments apply).
f32 CalculateStringWidth(GUIStringId id, const char* fontName);
// The lines the string's current text takes in its box; at least 1.
u32 CalculateFEStringLineCount(FEString* string);

// [Images] Handles of the UI interface's images; without the UI interface they are empty.
// The controller-button icon of that name from the custom glyphs; empty for an unknown name.
FEngImageHandle MakeGUIButtonIcon(const char16_t* name);
FEngImageHandle RegisterGUIImage(const char* name);
// One more reference to an image already registered (its texture and its material).
FEngImageHandle RegisterGUIImage(const FEngImageHandle& image);
void UnregisterGUIImage(FEngImageHandle& image);

// [Sounds]
void PlayGUISoundSample(const char* name);
// The sample of the first row from first to last whose message matches; nothing without one.
void PlayGUISoundSample(u32 message, const GUISoundMapElement* first, const GUISoundMapElement* last);

// [Players] Seats 0 to 3.
const GUIStringColour& GetPlayerColour(u32 seat);
const char16_t* GetPlayerName(u32 seat);
const char* GetPlayerImageName(u32 seat);

// [Per-controller hand-over] Controllers 0 to 3; others are ignored.
// Stores the callback and reports the controller's current state to it at once.
void SetGUIUserSignInStateCallback(u32 controller, const Callback1<bool>& callback);
// Reports a change of state to the controller's callback.
void SetGUIUserSignInState(u32 controller, bool signedIn);
void SetGUIGameInputCallback(u32 controller, const Callback1<const sQuorvaneGameInput&>& callback);
void SetGUIGameInput(u32 controller, const sQuorvaneGameInput& input);
// Stores the callback, then reports every connected controller to it in index order.
void SetGUIControllerConnectedCallback(const Callback1<u32>& callback);
// First reports every connected controller to the callback being replaced, then stores the new one.
void SetGUIControllerDisconnectedCallback(const Callback1<u32>& callback);
void SetGUIControllerConnected(u32 controller, bool connected);
// [Pointer hand-over] A modal screen takes the pointers over (the UI controller's pointer alone,
// shown, finger mode, default screen rectangles, no texts) and gives every saved state back.
void BeginGUIPointerControl();
void EndGUIPointerControl();
// The UI controller's pointer becomes the active one, or every pointer goes off.
void SetGUIPointerActive(bool active);

void SetGUIOnlineTalkStateCallback(u32 controller, const Callback1<OnlineTalkState>& callback, u32 slot);
