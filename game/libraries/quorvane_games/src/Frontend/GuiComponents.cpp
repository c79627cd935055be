/*
 * Builds and measures UI text, hands the pointers over to a modal screen and passes shell events
 * on to screens. A label goes through SetFEStringLabel, which finds the localised template or
 * takes the literal, and SetStringValue then expands its placeholders by letting argument
 * evaluators write into a bounded buffer. Arguments of a localised label stay in the shared
 * labelArguments array, so a later call can use them again. Sign-in and connection states are
 * stored beside their callbacks, so a callback registered late can still be told of them.
 * EndGUIPointerControl relies on the record filled by an earlier BeginGUIPointerControl.
 */
#include "Frontend/GuiComponents.h"

#include <cfloat>
#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeWiiPointer.h"
#include "Wii/Pointer.h"
#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "cCustomGlyphSet.h"
#include "cTarnFont.h"
#include "input/InputManager.h"
#include "modules/FrontEnd/TxData.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

namespace GuiComponentsDetail {

// Either a controller index from 0 to 3 or the value 4, which lies just past the valid indices and
// means the primary controller is looked up on every use.
u32 activeController = kFollowPrimaryController;
Callback0<> gFlowToGUIScreenCallback;
bool userSignInState[kControllers] = {};
Callback1<bool> userSignInStateCallbacks[kControllers];
Callback1<const sQuorvaneGameInput&> gameInputCallbacks[kControllers];
Callback1<u32> connectedCallback;
Callback1<u32> disconnectedCallback;
bool controllerConnected[kControllers] = {};

// A row holds the plain colour, the gradient top and the gradient bottom. The three are equal
// here, so the gradient is flat.
const GUIStringColour PLAYER_COLOURS[kControllers] = {
    {{255, 36, 36, 255}, {255, 36, 36, 255}, {255, 36, 36, 255}},
    {{21, 191, 221, 255}, {21, 191, 221, 255}, {21, 191, 221, 255}},
    {{251, 214, 4, 255}, {251, 214, 4, 255}, {251, 214, 4, 255}},
    {{69, 210, 45, 255}, {69, 210, 45, 255}, {69, 210, 45, 255}},
};
const char16_t* const playerNames[kControllers] = {u"Player 1", u"Player 2", u"Player 3", u"Player 4"};
const char* const playerImageNames[kControllers] = {"", "", "", ""};
const char* const playerImageLargeNames[kControllers] = {"", "", "", ""};
PointerHandOver pointerHandOver;
// Entries from labelArgumentCount on are leftovers of earlier calls and must not be read.
GUIArgumentEvaluator labelArguments[kMaxLabelArguments];
u32 labelArgumentCount = 0;

// Callbacks are replaced without being called. The labelArguments entries stay as they are,
// because a count of 0 already hides them.
void ResetForTests() {
    activeController = kFollowPrimaryController;
    gFlowToGUIScreenCallback = Callback0<>();
    for (u32 c = 0; c < kControllers; ++c) {
        userSignInState[c] = false;
        userSignInStateCallbacks[c] = Callback1<bool>();
        gameInputCallbacks[c] = Callback1<const sQuorvaneGameInput&>();
        controllerConnected[c] = false;
    }
    connectedCallback = Callback1<u32>();
    disconnectedCallback = Callback1<u32>();
    labelArgumentCount = 0;
    pointerHandOver = PointerHandOver();
}

}  // namespace GuiComponentsDetail

namespace {

using namespace GuiComponentsDetail;

// Room for 15 digits and separators plus a minus sign, or for 15 printf characters plus the
// terminator.
constexpr u32 kNumberBuffer = 16;

// "$SCORE" is a key, while "$$5" is literal text. A lone "$" also counts as a key, with an empty
// name.
bool IsLocalisedKey(const char* label) { return label != nullptr && label[0] == '$' && label[1] != '$'; }

// The localised text of a name of the loaded string tables, or null.
const char16_t* FindLocalisedText(const char* name) {
    return Morwel::g_TxData.GetLocalizedString(Morwel::TxData::GetLocalizedStringHash(name));
}

u32 Length(const char16_t* text) {
    u32 length = 0;
    while (text[length] != u'\0') {
        ++length;
    }
    return length;
}

u32 Length(const char* text) {
    u32 length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

// Widens 8-bit text and stops at the length or at range.last, whichever comes first. No terminator
// is written; the caller adds one at the returned position if it needs it. The step through
// unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes 0x00E9, not
// 0xFFE9.
template <typename Char>
char16_t* CopyBounded(const Char* text, u32 length, const ArrayRange<char16_t>& range) {
    char16_t* out = range.first;
    for (u32 i = 0; i < length && out < range.last; ++i) {
        *out++ = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    }
    return out;
}

// 16-bit text needs its own version, because the cast to unsigned char in the general one would
// cut each character to its low 8 bits.
template <>
char16_t* CopyBounded<char16_t>(const char16_t* text, u32 length, const ArrayRange<char16_t>& range) {
    char16_t* out = range.first;
    for (u32 i = 0; i < length && out < range.last; ++i) {
        *out++ = text[i];
    }
    return out;
}

bool ValidController(u32 controller) { return controller < kControllers; }


// Null arguments count as none, and arguments past the ninth are dropped, since a template can
// name no more than "%9".
void StoreArguments(const GUIArgumentEvaluator* arguments, u32 count) {
    labelArgumentCount = arguments != nullptr ? (count < kMaxLabelArguments ? count : kMaxLabelArguments) : 0;
    for (u32 i = 0; i < labelArgumentCount; ++i) {
        labelArguments[i] = arguments[i];
    }
}

// Sets the string's text from a template: "%1" to "%9" are replaced by the text of that argument when
// there are that many, "%%" gives one "%", any other "%" stays with the character after it.
void SetStringValue(FEString* string, const char16_t* text, const GUIArgumentEvaluator* arguments, u32 count) {
    // One element more than the text limit, so the terminator fits even when out has reached end.
    char16_t buffer[kMaxGUITextLength + 1];
    char16_t* out = buffer;
    char16_t* const end = buffer + kMaxGUITextLength;
    // Reading p[1] stays inside the text: p[0] is not the terminator, so p[1] is at worst the
    // terminator itself. With two arguments, "%1 of %2" takes both texts, while "%3" fails the
    // count test and is copied as two ordinary characters.
    for (const char16_t* p = text; *p != u'\0' && out < end; ++p) {
        if (p[0] == u'%' && p[1] == u'%') {
            *out++ = u'%';
            // Steps over the second "%" so that it cannot start a placeholder: "%%1" gives the
            // text "%1", not the first argument.
            ++p;
        } else if (p[0] == u'%' && p[1] >= u'1' && p[1] <= u'9' && static_cast<u32>(p[1] - u'0') <= count &&
                   arguments != nullptr) {
            // The evaluator gets just the space that is left and returns the new write position.
            // It must not return a position past end, or the terminator below would be written
            // outside the buffer.
            out = arguments[p[1] - u'1'](ArrayRange<char16_t>(out, end));
            ++p;
        } else {
            *out++ = *p;
        }
    }
    *out = u'\0';
    string->string = buffer;
    // Marks the string as changed, as is done wherever its text or label hash is replaced.
    string->Flags |= FEOBJ_Changed;
}

// The localised text of the string's label hash with the kept arguments; "$" and the key when the
// tables have no text for it.
void ResolveLabel(FEString* string, const char* key) {
    // LabelHash must already be set by the caller; key serves just for the fallback text.
    const char16_t* text = Morwel::g_TxData.GetLocalizedString(string->LabelHash);
    if (text != nullptr) {
        SetStringValue(string, text, labelArguments, labelArgumentCount);
        return;
    }
    char16_t missing[kMaxGUITextLength + 1];
    char16_t* out = missing;
    *out++ = u'$';
    // The "$" takes one place, so up to 510 characters of the key fit before the terminator.
    out = CopyBounded(key, Length(key), ArrayRange<char16_t>(out, missing + kMaxGUITextLength));
    *out = u'\0';
    string->string = missing;
    string->Flags |= FEOBJ_Changed;
}

}  // namespace

namespace {

u32 GUIController() {
    // The mask keeps the low 8 bits of the index, so a result of -1 would become 255. The range
    // checks of the callers then reject it, instead of it indexing a pointer or shifting a mask.
    return activeController == kFollowPrimaryController ? InputManager::GetPrimaryControllerIndex() & 0xFFu
                                                        : activeController;
}

void ShowCursor(const Wii::Pointer::Data& data) {
    if (data.fengPointer != nullptr) {
        data.fengPointer->SetVisible(true);
    }
}

}  // namespace

u32 GetGUIActiveControlMask() {
    const u32 controller = GUIController();
    // Controller 2 gives 4. A shift by 32 or more is undefined for a 32-bit value, so such an
    // index gives 0.
    return controller < 32 ? 1u << controller : 0u;
}

// Saves the pointer states first and changes them afterwards. There is a single record, so a
// second call before EndGUIPointerControl would overwrite the saved states with those of the modal
// screen.
void BeginGUIPointerControl() {
    Wii::Pointer& pointer = Wii::gPointer;
    pointerHandOver.pointerOverridePosition = pointer.SaveOverridePositionState();
    pointerHandOver.pointerActive = pointer.SaveActiveState();
    pointerHandOver.pointerHidden = pointer.SaveHiddenState();
    pointerHandOver.pointerMode = pointer.mPointerMode;
    // Highlighted buttons may grow while the modal screen is up; the record notes that they already could.
    if (FEInterface* iface = gFEngManager.GetFEInterface()) {
        pointerHandOver.pointerButtonExpand = !iface->SetButtonScaling(false);
    }
    // The screen rectangles are not part of pointerHandOver; the pointer object keeps them until
    // RestoreScreenRect.
    pointer.SaveScreenRect(Wii::Pointer::kAllControllers);
    pointer.SetDefaultScreenRect(Wii::Pointer::kAllControllers);
    const u32 controller = GUIController();
    // An index outside the pointer range leaves the active pointer as it was, but the mode and
    // texts below are still changed.
    if (controller < Wii::Pointer::kControllers) {
        Wii::Pointer::Data& data = pointer.mData[controller];
        data.hidden = false;
        pointer.SetActivePointer(controller);
        data.bOverridePosition = false;
        ShowCursor(data);
    }
    pointer.SetMode(WII_POINTER_FINGER);
    for (u32 c = 0; c < Wii::Pointer::kControllers; ++c) {
        pointer.SetText(c, GUISTRINGID_EMPTY);
    }
    pointerHandOver.pointerControlled = true;
}

void EndGUIPointerControl() {
    Wii::Pointer& pointer = Wii::gPointer;
    // Starts from all pointers off, so that the active state restored below is not mixed with the
    // one the modal screen used.
    pointer.TurnOffAllPointers();
    pointer.RestoreOverridePositionState(pointerHandOver.pointerOverridePosition);
    pointer.RestoreActiveState(pointerHandOver.pointerActive);
    // Clears the hidden flag and shows the cursor of every pointer. This has to come before
    // RestoreHiddenState, because the loop would otherwise undo the hidden flags just given back.
    for (Wii::Pointer::Data& data : pointer.mData) {
        data.hidden = false;
        ShowCursor(data);
    }
    pointer.RestoreHiddenState(pointerHandOver.pointerHidden);
    pointer.SetMode(static_cast<WiiPointerMode>(pointerHandOver.pointerMode));
    pointer.RestoreScreenRect(Wii::Pointer::kAllControllers);
    pointerHandOver.pointerControlled = false;
}

// Switching on with a UI controller outside the pointer range changes nothing; switching off does
// not depend on the controller.
void SetGUIPointerActive(bool active) {
    if (!active) {
        Wii::gPointer.TurnOffAllPointers();
        return;
    }
    const u32 controller = GUIController();
    if (controller < Wii::Pointer::kControllers) {
        Wii::gPointer.SetActivePointer(controller);
    }
}

bool GetGUIIsErrorScreenMode() {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    // Without a flow controller the answer is false, so the mode counts as normal.
    return flow != nullptr && flow->GetState() == GAMESTATE_GUI_CONTROL_GAME_PAUSED;
}

void SetFlowToGUIScreenCallback(const Callback0<>& callback) { gFlowToGUIScreenCallback = callback; }

void FlowToGUIScreen() { gFlowToGUIScreenCallback(); }

// The result is not null, so callers may read its first character without a check.
const char16_t* GetLocalisedString(const char* key) {
    if (!IsLocalisedKey(key)) {
        return u"";
    }
    const char16_t* text = FindLocalisedText(key + 1);
    return text != nullptr ? text : u"";
}

char16_t* CopyStringSafe(const char* text, u32 length, const ArrayRange<char16_t>& range) {
    return CopyBounded(text, length, range);
}

char16_t* CopyStringSafe(const char16_t* text, u32 length, const ArrayRange<char16_t>& range) {
    return CopyBounded(text, length, range);
}

char16_t* EvaluateNonLocalisedArgument(const char* text, const ArrayRange<char16_t>& range) {
    // Null text writes nothing and returns range.first, so the placeholder simply disappears from
    // the label.
    return text != nullptr ? CopyStringSafe(text, Length(text), range) : range.first;
}

char16_t* EvaluateWideArgument(const char16_t* text, const ArrayRange<char16_t>& range) {
    return text != nullptr ? CopyStringSafe(text, Length(text), range) : range.first;
}

char16_t* EvaluateLabelArgument(const char* key, const ArrayRange<char16_t>& range) {
    if (key == nullptr) {
        return range.first;
    }
    const char16_t* text = GetLocalisedString(key);
    // Empty means that the key has no "$", is missing from the tables or has an empty text there.
    // In each case the key itself is written, so the gap can be seen on screen.
    if (text[0] != u'\0') {
        return EvaluateWideArgument(text, range);
    }
    return EvaluateNonLocalisedArgument(key, range);
}

// Writes digits from the lowest up, from the end of the buffer towards its start, then copies the
// finished part. With "," as separator, -1234567 and digits 0 give "-1,234,567". Value 5 with
// digits 4 gives "0,005". To show a zero the caller must ask for at least one digit, because the
// loop ends as soon as nothing is left and the minimum is met.
char16_t* EvaluateNumberArgument(const NumberString* number, const ArrayRange<char16_t>& range) {
    if (number == nullptr) {
        return range.first;
    }
    const s32 value = number->value;
    // Negates in unsigned arithmetic, because the lowest s32 has no positive counterpart:
    // -2147483648 gives 2147483648 without overflow.
    const u32 magnitude = value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
    char16_t separator = u'\0';
    // The table lookup is skipped when fewer than four digits can appear, since no separator would
    // be placed.
    if (magnitude >= 1000 || number->digits >= 4) {
        if (const char16_t* text = FindLocalisedText("ThousandsSeparator")) {
            separator = text[0];
        }
    }
    // The digits, separators and sign are built backwards in a buffer of 16; minimum lengths beyond
    // what it holds are cut, not written past it.
    const u32 digits = number->digits;
    // Adds one place per full group of three below the top group: 7 digits need 7 + 2 = 9 places,
    // 12 need 12 + 3 = 15. Zero is handled apart because digits - 1 would wrap round.
    u32 minimum = digits == 0 ? 0 : digits + (digits - 1) / 3;
    // Stops at 15 to keep the last place free for the sign.
    if (minimum > kNumberBuffer - 1) {
        minimum = kNumberBuffer - 1;
    }
    char16_t buffer[kNumberBuffer];
    u32 produced = 0;
    u32 sinceMark = 0;
    u32 rest = magnitude;
    while ((rest != 0 || produced < minimum) && produced < kNumberBuffer - 1) {
        // The separator is placed just before the next digit and not right after the third, so 123
        // does not become ",123".
        if (separator != u'\0' && sinceMark == 3) {
            buffer[kNumberBuffer - 1 - produced++] = separator;
            sinceMark = 0;
            if (produced == kNumberBuffer - 1) {
                break;
            }
        }
        buffer[kNumberBuffer - 1 - produced++] = static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
        ++sinceMark;
    }
    if (value < 0 && produced < kNumberBuffer) {
        buffer[kNumberBuffer - 1 - produced++] = u'-';
    }
    // The text ends at the buffer's end, so it starts produced characters before that.
    return CopyStringSafe(buffer + kNumberBuffer - produced, produced, range);
}

char16_t* EvaluateS32Argument(const S32String* number, const ArrayRange<char16_t>& range) {
    if (number == nullptr) {
        return range.first;
    }
    char buffer[kNumberBuffer];
    // Value 7 with width 4 and digits 2 gives two spaces and "07". A longer result is cut to its
    // first 15 characters, and snprintf still adds the terminator.
    std::snprintf(buffer, sizeof buffer, "%*.*i", static_cast<int>(number->width), static_cast<int>(number->digits),
                  number->i);
    return EvaluateNonLocalisedArgument(buffer, range);
}

void SetFEStringLabel(FEString* string, const char* label, const GUIArgumentEvaluator* arguments, u32 count) {
    // Returns before StoreArguments, so a null string or label leaves the kept arguments
    // untouched.
    if (string == nullptr || label == nullptr) {
        return;
    }
    if (IsLocalisedKey(label)) {
        // Must come before ResolveLabel, which reads the kept arguments and not the ones passed
        // in.
        StoreArguments(arguments, count);
        if (string->pLabelName != nullptr) {
            string->pLabelName[0] = '\0';
        }
        // The hash is taken of the name without its "$", the same form that FindLocalisedText
        // receives. SetFEStringArguments later finds the template again through this hash.
        string->LabelHash = Morwel::TxData::GetLocalizedStringHash(label + 1);
        string->Flags |= FEOBJ_Changed;
        ResolveLabel(string, label + 1);
        return;
    }
    // Drops the first "$" of an escaped label: "$$5" shows "$5".
    const char* literal = label[0] == '$' ? label + 1 : label;
    char16_t wide[kMaxGUITextLength + 1];
    char16_t* end = CopyBounded(literal, Length(literal), ArrayRange<char16_t>(wide, wide + kMaxGUITextLength));
    *end = u'\0';
    // A literal takes its arguments straight from the caller. They are not kept, so labelArguments
    // still holds those of an earlier label.
    SetStringValue(string, wide, arguments, count);
    string->Format |= kGUITextLiteral;
}

void SetFEStringLabel(FEString* string, const char* label) {
    // Works on a copy, because the call below may store its arguments into labelArguments, the
    // very array they come from.
    GUIArgumentEvaluator stored[kMaxLabelArguments];
    const u32 count = labelArgumentCount;
    for (u32 i = 0; i < count; ++i) {
        stored[i] = labelArguments[i];
    }
    SetFEStringLabel(string, label, stored, count);
    // The arguments serve one label. They are dropped even if the string or label was null, so
    // they cannot slip into an unrelated text later.
    labelArgumentCount = 0;
}

void SetFEStringArguments(FEString* string, const GUIArgumentEvaluator* arguments, u32 count) {
    // Stores the arguments before the null check, so a caller without a string can use this to
    // prepare them for the next SetFEStringLabel without arguments.
    StoreArguments(arguments, count);
    if (string == nullptr) {
        return;
    }
    // If the tables have no text for the hash, the string keeps its present text; there is no "$"
    // fallback here.
    if (const char16_t* text = Morwel::g_TxData.GetLocalizedString(string->LabelHash)) {
        SetStringValue(string, text, labelArguments, labelArgumentCount);
    }
}

namespace {

constexpr f32 kTextScale = 1.5f;

// Lets the font lay the text out and returns the length it reports. Null text or a missing font
// measures 0.
f32 MeasureLine(const char16_t* text, Morwel::RFW::cTarnFont* font) {
    if (text == nullptr || font == nullptr) {
        return 0.0f;
    }
    Morwel::RFW::RenderInfo request;
    request.str = text;
    request.cliprect = {0.0f, 0.0f, 0.0f, FLT_MAX};
    request.xScale = kTextScale;
    request.yScale = kTextScale;
    request.bWrap = true;
    font->GetFormatInfo(&request);
    return request.stringLength;
}

}  // namespace

f32 CalculateStringWidth(const char16_t* text, const char* fontName) {
    return MeasureLine(text, cFEInterfacePlatform::FindFont(fontName).main);
}

// Builds the text in a temporary string through the overload that forgets the held arguments.
// Measuring thus uses them up, and they must be stored again before the same label is set on a
// real string.
f32 CalculateStringWidth(GUIStringId id, const char* fontName) {
    FEString text;
    SetFEStringLabel(&text, id.value);
    return CalculateStringWidth(text.string.GetString(), fontName);
}

// Lays the current text out with the string's own font, scale and box width. Strings that are
// null, empty or without object data, width or font count as one line.
u32 CalculateFEStringLineCount(FEString* string) {
    if (string == nullptr || string->string.GetString() == nullptr || string->string.GetString()[0] == u'\0' ||
        string->GetObjData() == nullptr) {
        return 1;
    }
    const FEVector3& size = string->GetObjData()->Size;
    // Without flag 0x10 the width is 0 and the count is 1. With it the box scales with the string:
    // MaxWidth 200 at size.x 0.5 wraps at 100.
    const f32 width = (string->Flags & 0x10) != 0 ? static_cast<f32>(string->MaxWidth) * size.x : 0.0f;
    const auto* fonts = reinterpret_cast<const FEngFontHandle*>(string->Handle);
    if (width == 0.0f || fonts == nullptr || fonts->main == nullptr) {
        return 1;
    }
    Morwel::RFW::RenderInfo request;
    request.str = string->string.GetString();
    request.cliprect = {0.0f, 0.0f, width, FLT_MAX};
    request.xScale = kTextScale * size.x;
    request.yScale = kTextScale * size.y;
    request.bWrap = true;
    fonts->main->GetFormatInfo(&request);
    // LineCount is one less than the number of lines returned, so 0 means a single line.
    return request.LineCount + 1;
}

FEngImageHandle MakeGUIButtonIcon(const char16_t* name) {
    const char16_t* end = name;
    while (end != nullptr && *end != u'\0') {
        ++end;
    }
    // A null name skips the loop above and is looked up with length 0.
    const auto* glyph = Morwel::RFW::gCustomGlyphSet.GetGlyph(name, static_cast<s32>(end - name));
    return glyph != nullptr ? FEngImageHandle{glyph->m_texture_id, glyph->m_material_id} : FEngImageHandle{};
}

FEngImageHandle RegisterGUIImage(const char* name) {
    FEInterface* iface = gFEngManager.GetFEInterface();
    return iface != nullptr ? iface->RegisterImage(name) : FEngImageHandle{};
}

// The texture and the material are counted separately, and an id that is no longer known is passed
// over. The returned handle has the same ids as the one given.
FEngImageHandle RegisterGUIImage(const FEngImageHandle& image) {
    if (EngineTexture* texture = EngineTextureManager::TextureGetFromId(image.texture)) {
        ++texture->refcount;
    }
    if (EngineMaterialManager::MaterialGetFromId(image.material) != nullptr) {
        EngineMaterialManager::AddRef(image.material);
    }
    return image;
}

void UnregisterGUIImage(FEngImageHandle& image) {
    if (FEInterface* iface = gFEngManager.GetFEInterface()) {
        iface->UnregisterImage(image);
    }
}

void PlayGUISoundSample(const char* name) { gAudioInterface.PlaySFX(name); }

// The range excludes last, and the first matching row wins, so a second row for the same message
// is not reached. A null first plays nothing.
void PlayGUISoundSample(u32 message, const GUISoundMapElement* first, const GUISoundMapElement* last) {
    for (const GUISoundMapElement* row = first; row != nullptr && row < last; ++row) {
        if (row->soundId == message) {
            PlayGUISoundSample(row->sampleName);
            return;
        }
    }
}

// A seat outside 0 to 3 falls back to seat 0, which keeps the table read in bounds; the name
// lookups below do the same.
const GUIStringColour& GetPlayerColour(u32 seat) { return PLAYER_COLOURS[seat < kControllers ? seat : 0]; }

const char16_t* GetPlayerName(u32 seat) { return playerNames[seat < kControllers ? seat : 0]; }

const char* GetPlayerImageName(u32 seat) { return playerImageNames[seat < kControllers ? seat : 0]; }

void SetGUIUserSignInStateCallback(u32 controller, const Callback1<bool>& callback) {
    if (!ValidController(controller)) {
        return;
    }
    userSignInStateCallbacks[controller] = callback;
    callback(userSignInState[controller]);
}

void SetGUIUserSignInState(u32 controller, bool signedIn) {
    // A repeated state is ignored, so the callback hears about changes and not about every report.
    if (!ValidController(controller) || userSignInState[controller] == signedIn) {
        return;
    }
    // Called before the new state is stored: a callback that reads userSignInState still finds the
    // old value and must use its argument.
    userSignInStateCallbacks[controller](signedIn);
    userSignInState[controller] = signedIn;
}

void SetGUIGameInputCallback(u32 controller, const Callback1<const sQuorvaneGameInput&>& callback) {
    if (ValidController(controller)) {
        gameInputCallbacks[controller] = callback;
    }
}

void SetGUIGameInput(u32 controller, const sQuorvaneGameInput& input) {
    if (ValidController(controller)) {
        gameInputCallbacks[controller](input);
    }
}

void SetGUIControllerConnectedCallback(const Callback1<u32>& callback) {
    connectedCallback = callback;
    // Replays the connections made before the callback was registered, so a screen opened late
    // does not miss them.
    for (u32 c = 0; c < kControllers; ++c) {
        if (controllerConnected[c]) {
            connectedCallback(c);
        }
    }
}

void SetGUIControllerDisconnectedCallback(const Callback1<u32>& callback) {
    // To the outgoing callback this looks as if the connected controllers had left. The
    // controllerConnected flags do not change, and the new callback is told nothing yet.
    for (u32 c = 0; c < kControllers; ++c) {
        if (controllerConnected[c]) {
            disconnectedCallback(c);
        }
    }
    disconnectedCallback = callback;
}

void SetGUIControllerConnected(u32 controller, bool connected) {
    if (!ValidController(controller) || controllerConnected[controller] == connected) {
        return;
    }
    // Stored before the callback runs, so a handler that registers a new connected callback gets
    // this controller in the replay.
    controllerConnected[controller] = connected;
    if (connected) {
        connectedCallback(controller);
    } else {
        disconnectedCallback(controller);
    }
}

void SetGUIOnlineTalkStateCallback(u32, const Callback1<OnlineTalkState>&, u32) {}
