#pragma once
// The set-up screen of a hosted game: a Play button and up to four option rows, each row bound by
// pointer to one field of the settings flow's working copy. Stepping a row writes the field at once
// and redraws its value; the screen keeps no copy, never validates, and reports only play and back
// (restoring values on back is the flow's task). The fourteen per-game screens only pick their title,
// back card, row count and bindings. All are built on "GameSettings.fng". Main thread only.
#include "Common/Callback.h"
#include "Frontend/Flows/GameSettingsFlow.h"
#include "Frontend/GameOptions.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "platform/types.h"

// Messages the set-up package sends.
constexpr u32 FEMSG_Play = 0x001B11D5;             // "PLAY"
constexpr u32 FEMSG_OptionDecrement = 0xC6EDF3EF;  // "OPTIONDECREMENT"
constexpr u32 FEMSG_OptionIncrement = 0x5BACA4DD;  // "OPTIONINCREMENT"

// The code object of one row package ("MenuOptionMed.fng"): label, value, the two arrows and the
// button icon.
class cFeMenuItemOptionMed : public cFeBase {
public:
    explicit cFeMenuItemOptionMed(FEPackage* package);

    void SetText(GUIStringId label) const { m_Text.SetText(label); }
    void SetIcon(const char16_t* iconName) { m_ButtonIcon.SetIcon(iconName); }

    cFeStringShadow m_Text;
    cFeStringShadow m_Option;
    GUIGroup m_ArrowLeft;
    GUIGroup m_ArrowRight;
    cFeMenuButtonIcon m_ButtonIcon;
};

// A row bound to an instance of the parent screen, with the option behind it. The option is written
// into the row's value text and its shadow.
template <typename Widget, typename Option>
class OptionMenuItemGeneric : public GUIPackageGeneric<Widget> {
public:
    OptionMenuItemGeneric() = default;
    OptionMenuItemGeneric(FEPackage* parent, u32 nameHash, const PackageIdentifier<Widget>& id)
        : GUIPackageGeneric<Widget>(parent, nameHash, id) {}

    // Rewrites the value text from the option.
    void Apply() {
        OptionOf().Apply(Widget::m_Option.mText);
        OptionOf().Apply(Widget::m_Option.mShadow);
    }
    void Increment() { OptionOf().Increment(); }
    void Decrement() { OptionOf().Decrement(); }

    // Installs a copy of the option in place of the one held and shows its value. A value-table row
    // starts at the table position of the field's current value.
    template <typename T>
    void SetOption(const T& option) {
        static_assert(std::is_same_v<Option, GameOptionDynamic>, "only a dynamic row takes other options");
        if constexpr (std::is_same_v<T, GameOptionU32>) {
            GameOptionU32 copy = option;
            if (copy.mValues != nullptr && copy.mValue != nullptr) {
                for (u32 i = copy.mMinimum; i <= copy.mMaximum; ++i) {
                    if (copy.mValues[i] == *copy.mValue) {
                        copy.mValuesIndex = i;
                        break;
                    }
                    if (i == copy.mMaximum) {
                        break;
                    }
                }
            }
            m_Option.Set(copy);
        } else {
            m_Option.Set(option);
        }
        Apply();
    }

    Option m_Option;

private:
    GameOptionBase& OptionOf() {
        if constexpr (std::is_same_v<Option, GameOptionDynamic>) {
            return *m_Option.Get();
        } else {
            return m_Option;
        }
    }
};

using GameSetupOptionItem = OptionMenuItemGeneric<cFeMenuItemOptionMed, GameOptionDynamic>;
using GameSetupBoolItem = OptionMenuItemGeneric<cFeMenuItemOptionMed, GameOptionBool>;

// Row packages and the Play button's.
inline constexpr PackageIdentifier<cFeMenuItemOptionMed> kMenuOptionMed("MenuOptionMed.fng");
inline constexpr PackageIdentifier<cFeMenuButtonItem> kMenuButtonMed("MenuButtonMed.fng");

class cFeGameSetup : public cFeGameMenu {
public:
    static constexpr u32 kRows = 4;
    // The index reported when the current button is not a row.
    static constexpr u32 kNoRow = 4;

    // `rows` (1 to 4) is how many rows the subclass fills; the title and back card are the game's.
    cFeGameSetup(FEPackage* package, u32 rows, const PackageIdentifier<cFeGenericTitle>& title,
                 const PackageIdentifier<cFeGenericMessageBackCard>& backCard);
    ~cFeGameSetup() override;

    void SetCallback(const Callback1<GameSetupChoice>& callback) { m_Callback = callback; }
    // Rows 0 to 3; null for any other index.
    GameSetupOptionItem* GetOption(u32 index);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback1<GameSetupChoice> m_Callback;
    // Called after every step message with the row stepped (0 to 3) or kNoRow.
    Callback1<u32> m_OptionChangedCallback;
    GUIPackageGeneric<cFeMenuButtonItem> m_Play;
    GameSetupOptionItem m_FirstOption;
    GameSetupOptionItem m_SecondOption;
    GameSetupOptionItem m_ThirdOption;
    GameSetupOptionItem m_FourthOption;

protected:
    // Fills a row: its label, then the option.
    template <typename T>
    void SetRow(u32 index, GUIStringId label, const T& option) {
        if (GameSetupOptionItem* row = GetOption(index)) {
            row->SetText(label);
            row->SetOption(option);
        }
    }
    // A numeric row over a whole label table.
    template <std::size_t N>
    void SetRow(u32 index, GUIStringId label, u32* field, const GUIStringId (&names)[N]) {
        SetRow(index, label, GameOptionU32(field, 0, static_cast<u32>(N - 1), names));
    }
    void SetRow(u32 index, GUIStringId label, bool* field) { SetRow(index, label, GameOptionBool(field)); }
};

// [Per-game screens]
class cFeQUADRELSetup : public cFeGameSetup {
public:
    explicit cFeQUADRELSetup(FEPackage* package);
    ~cFeQUADRELSetup() override = default;
};
class cFeQUADRELSetupAdvanced : public cFeGameSetup {
public:
    explicit cFeQUADRELSetupAdvanced(FEPackage* package);
    ~cFeQUADRELSetupAdvanced() override = default;
};
class cFeQUADRELSetupClassic : public cFeGameSetup {
public:
    explicit cFeQUADRELSetupClassic(FEPackage* package);
    ~cFeQUADRELSetupClassic() override = default;
};
class cFeTorrelSetup : public cFeGameSetup {
public:
    explicit cFeTorrelSetup(FEPackage* package);
    ~cFeTorrelSetup() override = default;
};
class cFeTorrelSetupAdvanced1 : public cFeGameSetup {
public:
    explicit cFeTorrelSetupAdvanced1(FEPackage* package);
    ~cFeTorrelSetupAdvanced1() override = default;
};
class cFeTorrelSetupAdvanced2 : public cFeGameSetup {
public:
    explicit cFeTorrelSetupAdvanced2(FEPackage* package);
    ~cFeTorrelSetupAdvanced2() override = default;
};
class cFeGlimsySetup : public cFeGameSetup {
public:
    explicit cFeGlimsySetup(FEPackage* package);
    ~cFeGlimsySetup() override = default;
};
class cFeGlimsySetupAdvanced : public cFeGameSetup {
public:
    explicit cFeGlimsySetupAdvanced(FEPackage* package);
    ~cFeGlimsySetupAdvanced() override = default;
};
class cFeSurjoSetup : public cFeGameSetup {
public:
    explicit cFeSurjoSetup(FEPackage* package);
    ~cFeSurjoSetup() override = default;
};
class cFeSurjoSetupAdvanced : public cFeGameSetup {
public:
    explicit cFeSurjoSetupAdvanced(FEPackage* package);
    ~cFeSurjoSetupAdvanced() override = default;
};
class cFeVimboSetup1 : public cFeGameSetup {
public:
    explicit cFeVimboSetup1(FEPackage* package);
    ~cFeVimboSetup1() override = default;
};
class cFeVimboSetup2 : public cFeGameSetup {
public:
    explicit cFeVimboSetup2(FEPackage* package);
    ~cFeVimboSetup2() override = default;
};
class cFeVimboSetupAdvanced1 : public cFeGameSetup {
public:
    explicit cFeVimboSetupAdvanced1(FEPackage* package);
    ~cFeVimboSetupAdvanced1() override = default;
};
class cFeVimboSetupAdvanced2 : public cFeGameSetup {
public:
    explicit cFeVimboSetupAdvanced2(FEPackage* package);
    ~cFeVimboSetupAdvanced2() override = default;
    // Row 1 follows row 2: extra life while the multiplayer mode is passing, the time limit otherwise.
    // Other rows change nothing.
    static void SetOptionsCallback(cFeVimboSetupAdvanced2* screen, u32 row);
};
