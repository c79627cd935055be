/*
 * Implements the HUD's widgets as thin drivers of their FEng packages: a method sets texts,
 * textures or visibility and then sends a hashed message that the package's scripts act on. The
 * shared GlimsyHud helpers do the sending and turn card types and textures into messages. A card
 * face changes its own look itself but sends its movement through mpParent, because the scripts
 * that move it belong to the package around it. Dice and doors update their state when the package
 * reports back, not when an action is requested. Several setters remember their last value and
 * ignore a repeat, which keeps animations from restarting.
 */
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyWidgets.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEngText.h"
#include "Frontend/GuiComponents.h"
#include "NGC/Texture.h"

namespace {

// [SECTION] Messages and objects
constexpr u32 kError = 0x02B9D089;             // "ERROR"
constexpr u32 kEnableRoundText = 0xFA0E9C53;   // "ENABLEROUNDTEXT"
constexpr u32 kDisableRoundText = 0x66E6C720;  // "DISABLEROUNDTEXT"
constexpr u32 kRoundText = 0x7E28A30C;         // "ROUNDTEXT"
constexpr u32 kRoundNumber = 0x9DF9DED0;       // "ROUNDNUMBER"

constexpr u32 kArrowImage = 0x4023E2F2;
constexpr u32 kArrowShadow = 0x036AB158;

constexpr u32 kHideAll = 0x94F4D192;  // "HIDE ALL"
constexpr u32 kOffset = 0x7067CD06;   // "OFFSET"
constexpr u32 kDigit1 = 0xC6BF8A81;
constexpr u32 kDigit2 = 0xC6BF8A82;
constexpr u32 kSet0 = 0x03B0111A;  // "SET_0"; SET_1 to SET_9 follow

constexpr u32 kCardString = 0x0448B970;  // "CARDSTRING"
constexpr u32 kCardGreen = 0x1F5B5049;
constexpr u32 kCardRed = 0xB092B6B3;
constexpr u32 kCardBlue = 0xC2E0E740;
constexpr u32 kCardOrange = 0x1D6C9294;
constexpr u32 kCardYellow = 0x33DAEB14;
constexpr u32 kCardPurple = 0x20016050;
constexpr u32 kCardSpeaker = 0xFA7ED943;
constexpr u32 kCardImage = 0xC158A3BC;
constexpr u32 kFirstLetter = 0x951B7240;  // "LETTER1"; LETTER2 to LETTER5 follow
constexpr u32 kShapeSquare = 0x39236937;
constexpr u32 kShapeTall = 0x7A8B6BF4;
constexpr u32 kShapeWide = 0xD63A8ECD;
constexpr u32 kSet3 = 0x001C9B7E;
constexpr u32 kSet4 = 0x001C9B7F;
constexpr u32 kSet5 = 0x001C9B80;
constexpr u32 kCardIntro = 0x8C8891A5;  // "CARD INTRO"
constexpr u32 kDock = 0xF72B9E4F;
constexpr u32 kUnDock = 0xC268C35C;
constexpr u32 kReDock = 0x31ED8351;  // "CARD REDOCK"

constexpr u32 kPlayerTxt = 0xE69781CC;  // "PLAYERTXT"
constexpr u32 kPlayerTxtShadow = 0x72B48BB2;
constexpr u32 kMessageTxt = 0x42A08244;  // "MESSAGETXT"
constexpr u32 kMessageTxtShadow = 0x06CA062A;
constexpr u32 kFinished = 0xD4293449;  // "FINISHED"

constexpr u32 kInstructionMedium = 0xF5027B13;
constexpr u32 kInstructionLarge = 0xC1872B3D;
constexpr u32 kFindText = 0xD3CF3BE5;  // "FINDTEXT"
constexpr u32 kNumbers = 0xC6BF8AA3;
constexpr u32 kTimes = 0x03C43A21;  // "TIMES"

constexpr u32 kSymbol = 0x0B740642;
constexpr u32 kCardNumber = 0x1B5414C1;  // "CARD_NUMBER"
constexpr u32 kFirstPanelCard = 0xD6988117;
constexpr u32 kFoundPanelCards = 6;

constexpr u32 kClose = 0x029248F5;        // "CLOSE"
constexpr u32 kOpen = 0x001A96F1;         // "OPEN"
constexpr u32 kDoorsClosed = 0xB163F7A0;  // "DOORSCLOSED"
constexpr u32 kDoorsOpen = 0x5BDE88F8;    // "DOORSOPEN"
constexpr u32 kPlayerColourScript = 0x12162760;  // "PLAYERCOLOUR"

// Sounds under the hash of their upper-cased name.
u32 SoundHash(const char* name) { return FEHashUpper(name); }

// Plays the sound whose hashed name equals the message; a message that matches no name is silent.
// The caller gives the table's length, so adding a name means raising the count at the call as
// well.
void PlayMapped(u32 message, const char* const* names, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        if (SoundHash(names[i]) == message) {
            gAudioInterface.PlaySFX(names[i]);
            return;
        }
    }
}

constexpr const char* kCannonSounds[] = {"cannon_enter", "cannon_exit", "cannon_enter_fire", "egg_enter",
                                         "rooster_exit", "dice_enter", "dice_exit"};
constexpr const char* kDoorSounds[] = {"open", "close", "slam"};

// Fills a localised label with up to two numbers; further values are ignored. The evaluators are
// bound to the addresses of the entries in numbers and not to their values, so the caller must
// pass storage that lasts as long as the label may be evaluated. SetRound passes a member for this
// reason.
void SetNumberLabel(const GUIString& string, const char* label, S32String* numbers, const u32* values, u32 count) {
    if (!string.IsChangeable()) {
        return;
    }
    GUIArgumentEvaluator arguments[2];
    for (u32 i = 0; i < count && i < 2; ++i) {
        numbers[i] = S32String{static_cast<s32>(values[i]), 0, 1};
        arguments[i] = MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&numbers[i]));
    }
    SetFEStringLabel(string.GetFEString(), label, arguments, count);
}

}  // namespace

// [SECTION] Shared helpers

void GlimsyHud::SetHidden(FEObject* object, bool hidden) {
    if (object != nullptr) {
        object->Flags = hidden ? (object->Flags | 0x1u) : (object->Flags & ~0x1u);
    }
}

// Writes the digits backwards from the end of the buffer, so no reversal is needed: 305 stores 5,
// then 0, then 3, and the text starts at the 3. A 32-bit value has at most ten digits, which with
// the terminator fits in twelve characters.
void GlimsyHud::SetDecimal(const GUIString& string, u32 value) {
    if (!string.IsChangeable()) {
        return;
    }
    char16_t text[12];
    char16_t* at = text + 11;
    *at = 0;
    // The body runs before the test, so a value of 0 gives "0" and not an empty text.
    do {
        *--at = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    SetFEStringValue(string.GetFEString(), at);
}

// Returns 0 for a type without a colour, which callers take to mean that there is no card to show.
// The pairing of type and colour must agree with cFeGlimsyCards::SetCardColour, or the win card
// and the card face would differ.
u32 GlimsyHud::CardColourMessage(GlimsyCard::CardType type) {
    switch (type) {
        case GlimsyCard::eFindItFirst:
            return kSetBlue;
        case GlimsyCard::ePersonal:
            return kSetGreen;
        case GlimsyCard::eOutbid:
            return kSetRed;
        case GlimsyCard::eSilhouette:
            return kSetOrange;
        case GlimsyCard::eSoundsLike:
            return kSetPurple;
        case GlimsyCard::eWordMatch:
            return kSetYellow;
        default:
            return 0;
    }
}

// A widget without a package drops the message, so callers can send without checking first.
void GlimsyHud::SendToPackage(const cFeBase& widget, u32 message) {
    if (widget.m_pPackage != nullptr) {
        widget.SendMessageTo(message, FETargetCode(FETARGET_Package));
    }
}

// Chooses the frame by comparing width with height: 128 by 256 is tall, 256 by 128 is wide. A null
// name or a texture that is not found falls back to square.
u32 GlimsyHud::CardShapeMessage(const char* textureName) {
    const EngineTexture* texture = textureName != nullptr ? EngineTextureManager::TextureGetFromName(textureName, false) : nullptr;
    if (texture == nullptr || texture->GetWidth() == texture->GetHeight()) {
        return kShapeSquare;
    }
    return texture->GetWidth() < texture->GetHeight() ? kShapeTall : kShapeWide;
}

// [SECTION] Clocks

cFeGlimsyClock::cFeGlimsyClock(FEPackage* package)
    : cFeClock(package), mRoundText(package, kRoundText), mRoundNumber(package, kRoundNumber) {}

// Can be called repeatedly with the time left. Just the first call after HideTimer or Reset
// records the total, switches the tick sound on and brings in the round text; later calls update
// the time alone. The total drops the fraction, so 30.9 becomes 30.
void cFeGlimsyClock::ShowTimer(f32 seconds) {
    if (!m_bIsTimerEnabled) {
        mPlaySFX = true;
        m_TotalTime = static_cast<s32>(seconds);
        if (m_bIsRoundTextEnabled) {
            IntroRoundText();
        }
    }
    m_bIsTimerEnabled = true;
    SetTimeRemaining(seconds);
    Show();
}

// The round text is sent away but its flag stays set, so the next ShowTimer brings it back.
void cFeGlimsyClock::HideTimer() {
    Hide();
    m_bIsTimerEnabled = false;
    if (m_bIsRoundTextEnabled) {
        OutroRoundText();
    }
}

// Unlike HideTimer, this sends no outro for the round text.
void cFeGlimsyClock::Reset() {
    Hide();
    m_bIsTimerEnabled = false;
}

// Clearing mPlaySFX mutes the ticks of the current countdown; the next fresh ShowTimer sets it
// again.
void cFeGlimsyClock::PlayTickSFX(f32 seconds) {
    if (mPlaySFX) {
        cFeClock::PlayTickSFX(seconds);
    }
}

void cFeGlimsyClock::Error() const { GlimsyHud::SendToPackage(*this, kError); }

void cFeGlimsyClock::SetRound(u32 round, u32 rounds) {
    const u32 values[2] = {round, rounds};
    SetNumberLabel(mRoundNumber, "$GlimsyHUDClockRoundFormat", mRoundArguments, values, 2);
    mRoundText.SetStringId("$GlimsyHUDClockRound");
}

// Plays the intro or outro just on a change. The flag also tells ShowTimer and HideTimer whether
// the round text comes and goes with the clock.
void cFeGlimsyClock::EnableRoundText(bool on) {
    if (on == m_bIsRoundTextEnabled) {
        return;
    }
    if (on) {
        IntroRoundText();
    } else {
        OutroRoundText();
    }
    m_bIsRoundTextEnabled = on;
}

void cFeGlimsyClock::IntroRoundText() const { GlimsyHud::SendToPackage(*this, kEnableRoundText); }
void cFeGlimsyClock::OutroRoundText() const { GlimsyHud::SendToPackage(*this, kDisableRoundText); }

// [SECTION] Arrows and numbers

cFeGlimsyScreenArrow::cFeGlimsyScreenArrow(FEPackage* package)
    : cFeMenuButtonIcon(package, kArrowImage, kArrowShadow), cFeBase(package) {
    SetIcon(GUI_BUTTONICONID_DPAD);
}

cFeGlimsyNumbers::cFeGlimsyNumbers(FEPackage* package)
    : cFeBase(package),
      mNumber1(package, kDigit1, PackageIdentifier<cFeBase>(nullptr)),
      mNumber2(package, kDigit2, PackageIdentifier<cFeBase>(nullptr)) {}

// Shows a number after clearing the digits before it. For 7 the first digit widget gets kSet0 + 7
// and the second is hidden; 0 leaves nothing showing. The same number again returns early, so
// offset takes effect just together with a new number.
void cFeGlimsyNumbers::SetNumber(u32 n, bool offset) {
    if (n == mValue) {
        return;
    }
    GlimsyHud::SendToPackage(*this, kHideAll);
    const u32 digit = kSet0 + n % 10;
    if (n >= 1 && n <= 9) {
        GlimsyHud::SendToPackage(*this, FEMSG_Intro);
        GlimsyHud::SendToPackage(mNumber2, kHideAll);
        if (offset) {
            GlimsyHud::SendToPackage(*this, kOffset);
        }
        GlimsyHud::SendToPackage(mNumber1, digit);
    } else if (n > 9) {
        GlimsyHud::SendToPackage(*this, FEMSG_Intro);
        GlimsyHud::SendToPackage(mNumber1, digit);
        GlimsyHud::SendToPackage(mNumber2, digit);
    }
    mValue = n;
}

// [SECTION] Card face

cFeGlimsyCards::cFeGlimsyCards(FEPackage* package)
    : cFeBase(package),
      mCardText(package, kCardString),
      mGreenCard(package, kCardGreen),
      mRedCard(package, kCardRed),
      mBlueCard(package, kCardBlue),
      mOrangeCard(package, kCardOrange),
      mYellowCard(package, kCardYellow),
      mPurpleCard(package, kCardPurple),
      mSpeakerIcon(package, kCardSpeaker),
      mCardImage(package, kCardImage) {
    // The letters were default-constructed before this body ran, so each is destroyed and rebuilt
    // in place with the package. Their hashes are consecutive, which lets the index be added to
    // the first.
    for (u32 i = 0; i < kLetters; ++i) {
        mLetters[i].~GUIImageReplace();
        new (&mLetters[i]) GUIImageReplace(package, kFirstLetter + i);
    }
}

void cFeGlimsyCards::HideCards() {
    for (const GUIObject* part : {static_cast<const GUIObject*>(&mGreenCard), static_cast<const GUIObject*>(&mRedCard),
                                  static_cast<const GUIObject*>(&mBlueCard), static_cast<const GUIObject*>(&mOrangeCard),
                                  static_cast<const GUIObject*>(&mYellowCard), static_cast<const GUIObject*>(&mPurpleCard),
                                  static_cast<const GUIObject*>(&mCardText), static_cast<const GUIObject*>(&mCardImage),
                                  static_cast<const GUIObject*>(&mSpeakerIcon)}) {
        GlimsyHud::Show(*part, false);
    }
    for (const GUIImageReplace& letter : mLetters) {
        GlimsyHud::Show(letter, false);
    }
}

// Hides the six faces and their contents before showing one, so nothing from the previous card
// type shows through. Each colour setter must therefore turn on its own content after this call:
// text for green and red, the picture for blue and orange, letters for yellow, the speaker for
// purple.
void cFeGlimsyCards::ShowOnly(const GUIImage& card) {
    HideCards();
    GlimsyHud::Show(card, true);
}

void cFeGlimsyCards::SetGreenCard() {
    ShowOnly(mGreenCard);
    GlimsyHud::Show(mCardText, true);
}

void cFeGlimsyCards::SetRedCard() {
    ShowOnly(mRedCard);
    GlimsyHud::Show(mCardText, true);
}

void cFeGlimsyCards::SetBlueCard() {
    ShowOnly(mBlueCard);
    GlimsyHud::Show(mCardImage, true);
}

void cFeGlimsyCards::SetOrangeCard() {
    ShowOnly(mOrangeCard);
    GlimsyHud::Show(mCardImage, true);
}

void cFeGlimsyCards::SetYellowCard() {
    ShowOnly(mYellowCard);
    for (const GUIImageReplace& letter : mLetters) {
        GlimsyHud::Show(letter, true);
    }
}

void cFeGlimsyCards::SetPurpleCard() {
    ShowOnly(mPurpleCard);
    GlimsyHud::Show(mSpeakerIcon, true);
}

// A type outside the six leaves the face as it was; it does not hide the card.
void cFeGlimsyCards::SetCardColour(GlimsyCard::CardType type) {
    switch (type) {
        case GlimsyCard::ePersonal:
            SetGreenCard();
            break;
        case GlimsyCard::eOutbid:
            SetRedCard();
            break;
        case GlimsyCard::eFindItFirst:
            SetBlueCard();
            break;
        case GlimsyCard::eWordMatch:
            SetYellowCard();
            break;
        case GlimsyCard::eSilhouette:
            SetOrangeCard();
            break;
        case GlimsyCard::eSoundsLike:
            SetPurpleCard();
            break;
        default:
            break;
    }
}

// Null is turned into an empty text, so it clears the card.
void cFeGlimsyCards::SetCardText(const char16_t* text) const {
    if (mCardText.IsChangeable()) {
        SetFEStringValue(mCardText.GetFEString(), text != nullptr ? text : u"");
    }
}

// The shape message is derived from the same texture name, so frame and picture stay matched; a
// null name selects the square frame.
void cFeGlimsyCards::SetCardImage(const char* name) {
    GlimsyHud::SendToPackage(*this, GlimsyHud::CardShapeMessage(name));
    SetGUIImageTexture(mCardImage, name);
}

void cFeGlimsyCards::SetCardLetter(u32 i, const char* name) {
    if (i < kLetters) {
        SetGUIImageTexture(mLetters[i], name);
    }
}

// The outro goes to the letter's own object and not to the whole package, so one letter leaves
// while the others stay.
void cFeGlimsyCards::HideLetter(u32 i) const {
    if (i < kLetters && mLetters[i].object != nullptr) {
        SendMessageTo(FEMSG_Outro, mLetters[i].object);
    }
}

// Lengths 3 and 4 have their own layouts; any other value uses the layout for five letters.
void cFeGlimsyCards::SetLength(u32 n) const { GlimsyHud::SendToPackage(*this, n == 3 ? kSet3 : n == 4 ? kSet4 : kSet5); }

// mpParent is set by the owner, the HUD or a player panel, after construction. A card without a
// parent drops the message.
void cFeGlimsyCards::SendToParent(u32 message) const {
    if (mpParent != nullptr) {
        GlimsyHud::SendToPackage(*mpParent, message);
    }
}

void cFeGlimsyCards::ShowCard() const { SendToParent(kCardIntro); }

// Besides moving the card, this opens the rollover gate that the HUD reads in HandleEvent before
// it grows or shrinks the card. UnDockCard and ReDockCard close it again.
void cFeGlimsyCards::DockCard() {
    SendToParent(kDock);
    mbRollOverEnabled = true;
}

void cFeGlimsyCards::UnDockCard() {
    SendToParent(kUnDock);
    mbRollOverEnabled = false;
}

void cFeGlimsyCards::ReDockCard() {
    SendToParent(kReDock);
    mbRollOverEnabled = false;
}

// [SECTION] Banner and dice

void cFeGlimsyCardWin::Play(s32 player, GUIStringId title) {
    m_Title.SetStringId(title);
    // A negative player is shown as seat 0, since the value is used unsigned for the name and the
    // colour.
    const u32 seat = player >= 0 ? static_cast<u32>(player) : 0;
    if (m_Player.IsChangeable()) {
        SetFEStringValue(m_Player.GetFEString(), GetPlayerName(seat));
    }
    GlimsyHud::SendToPackage(*this, GlimsyHud::kPlayIntro);
    // Gives the objects of the package the winner's colour through their PLAYERCOLOUR script. The
    // package is used directly here, so it needs its own null check, unlike the message above.
    if (m_pPackage != nullptr) {
        FEngSetScriptColourCallback recolour(kPlayerColourScript, GetPlayerColour(seat));
        m_pPackage->ForAllObjects(recolour);
    }
    gAudioInterface.PlaySFX("win");
}

void cFeGlimsyCardWin::PlayWinner(s32 player) { Play(player, "$GlimsyHUDCardWon"); }
void cFeGlimsyCardWin::PlayHighestBidder(s32 player) { Play(player, "$GlimsyHUDHighestBidder"); }

cFeGlimsyCannonRollDice::cFeGlimsyCannonRollDice(FEPackage* package)
    : cFeBase(package),
      mPlayerName(package, kPlayerTxt, kPlayerTxtShadow),
      mPressButtonString(package, kMessageTxt, kMessageTxtShadow) {
    mPlayerName.SetText(GUISTRINGID_EMPTY);
    mPressButtonString.SetText(GUISTRINGID_EMPTY);
}

// The package's FINISHED message is what ends a roll, so mbRolling stays as it is until the
// animation has run out.
void cFeGlimsyCannonRollDice::HandleEvent(u32 message, FEObject*, u32) {
    if (message == kFinished) {
        mbRolling = false;
    }
}

void cFeGlimsyCannonRollDice::HandleSpecialEvent(u32 message, FEObject*, u32) {
    PlayMapped(message, kCannonSounds, 7);
}

// [SECTION] Instruction bar

cFeGlimsyInstruction::cFeGlimsyInstruction(FEPackage* package)
    : cFeBase(package),
      mInstructionTextMedium(package, kInstructionMedium),
      mInstructionTextLarge(package, kInstructionLarge),
      mFindText(package, kFindText),
      mNumbersComponent(package, kNumbers, PackageIdentifier<cFeGlimsyNumbers>(nullptr)),
      mTimes(package, kTimes) {
    HideAll();
}

void cFeGlimsyInstruction::HideAll() {
    for (const GUIObject* part : {static_cast<const GUIObject*>(&mInstructionTextMedium),
                                  static_cast<const GUIObject*>(&mInstructionTextLarge), static_cast<const GUIObject*>(&mFindText),
                                  static_cast<const GUIObject*>(&mNumbersComponent), static_cast<const GUIObject*>(&mTimes)}) {
        GlimsyHud::Show(*part, false);
    }
}

// Starts from a hidden bar and turns on just the "find n times" parts. With n = 0 those parts stay
// hidden, yet the intro message is still sent.
void cFeGlimsyInstruction::ShowNumber(u32 n) {
    HideAll();
    if (n != 0) {
        GlimsyHud::Show(mFindText, true);
        GlimsyHud::Show(mNumbersComponent, true);
        GlimsyHud::Show(mTimes, true);
        mNumbersComponent.SetNumber(n);
        mFindText.SetStringId("$GlimsyHUDFind");
    }
    GlimsyHud::SendToPackage(*this, FEMSG_Intro);
}

// [SECTION] Player panel

cFeGlimsyPlayerPanel::cFeGlimsyPlayerPanel(FEPackage* package)
    : cFePlayerPanel(package), m_Symbol(package, kSymbol, PackageIdentifier<cFeBase>(nullptr)), mCardCount(package, kCardNumber) {
    // Only six card instances carry a hash; the last three look for none and stay empty.
    for (u32 i = 0; i < kCards; ++i) {
        // The six hashes are consecutive, so index 5 looks for 0xD698811C.
        const u32 hash = i < kFoundPanelCards ? kFirstPanelCard + i : 0;
        std::destroy_at(&mCards[i]);
        std::construct_at(&mCards[i], hash != 0 ? package : nullptr, hash, PackageIdentifier<cFeGlimsyCards>(nullptr));
        // The address of the rebuilt card is the final one, so the parent is set after
        // construction; setting it earlier would be undone by the rebuild.
        mCards[i].mpParent = this;
    }
    SetSymboltypeVisible(false);
}

// Takes name, colour and picture from the same player index, so the three always belong together.
void cFeGlimsyPlayerPanel::SetPlayer(u32 player) {
    SetPlayerName(GetPlayerName(player));
    SetPlayerColour(GetPlayerColour(player));
    SetPlayerImage(player);
}

// Fills the slots from the end of the list, so the last card won takes slot 0. For Personal,
// Invalid, Outbid the first three slots are hidden, slot 0 turns red, slot 1 turns green and slot
// 2 stays hidden, because a type without a colour uses up no slot. The list may be longer than the
// slots; filling stops when they are full.
void cFeGlimsyPlayerPanel::SetPlayerCards(u32 total, const GlimsyCard::CardType* types, u32 count) {
    const u32 shown = count < kCards ? count : kCards;
    for (u32 i = 0; i < shown; ++i) {
        GlimsyHud::Show(mCards[i], false);
    }
    u32 next = 0;
    for (u32 k = count; types != nullptr && k > 0 && next < kCards; --k) {
        const u32 message = GlimsyHud::CardColourMessage(types[k - 1]);
        if (message == 0) {
            continue;
        }
        GlimsyHud::Show(mCards[next], true);
        GlimsyHud::SendToPackage(mCards[next], message);
        ++next;
    }
    // The printed number comes from total and not from the cards drawn. A total of 0 or a null
    // list hides it.
    if (total != 0 && types != nullptr) {
        GlimsyHud::SetDecimal(mCardCount, total);
        GlimsyHud::Show(mCardCount, true);
    } else {
        GlimsyHud::Show(mCardCount, false);
    }
}

// Repeated calls with the same value send nothing, so this can be called freely without restarting
// the highlight.
void cFeGlimsyPlayerPanel::SetHighlight(bool on) {
    if (on == mbHighlight) {
        return;
    }
    GlimsyHud::SendToPackage(*this, on ? GlimsyHud::kHighlight : GlimsyHud::kUnhighlight);
    mbHighlight = on;
}

// [SECTION] Doors

void cFeGlimsyDoors::PlayIntro() const { GlimsyHud::SendToPackage(*this, kClose); }
void cFeGlimsyDoors::PlayOutro() const { GlimsyHud::SendToPackage(*this, kOpen); }

// m_DoorsOpen follows the package's reports, so it keeps its old value while the doors are still
// moving after PlayIntro, which closes them, or PlayOutro, which opens them.
void cFeGlimsyDoors::HandleEvent(u32 message, FEObject*, u32) {
    if (message == kDoorsClosed) {
        m_DoorsOpen = false;
    } else if (message == kDoorsOpen) {
        m_DoorsOpen = true;
    }
}

void cFeGlimsyDoors::HandleSpecialEvent(u32 message, FEObject*, u32) { PlayMapped(message, kDoorSounds, 3); }
