/*
 * Writes option values into a row's text and steps the numeric ones. Apply shows the current
 * value, while ApplyAll runs through the candidates without touching the stored value, calling
 * back after each. Null value pointers and fixed texts are skipped.
 */
#include "Frontend/GameOptions.h"

#include <cstdio>

#include "QuorvaneGameOptions.h"

void GameOptionNull::Apply(GUIString& text) const {
    if (text.IsChangeable()) {
        SetFEStringLabel(text.GetFEString(), "", nullptr, 0);
    }
}

void GameOptionNull::ApplyAll(GUIString& text, const Callback0<>& each) const {
    Apply(text);
    each();
}

void GameOptionU32::Show(GUIString& text, u32 value) const {
    if (!text.IsChangeable()) {
        return;
    }
    // Names are indexed by the value itself, not by its distance from the minimum: bounds 2 to 5
    // read entries 2 to 5.
    if (mNames != nullptr && value >= mMinimum && value <= mMaximum) {
        SetFEStringLabel(text.GetFEString(), mNames[value].value);
        return;
    }
    char number[16];
    // Precision 1 prints zero as "0"; the largest u32 has ten digits, so it fits.
    std::snprintf(number, sizeof number, "%*.*u", 0, 1, value);
    SetFEStringLabel(text.GetFEString(), number, nullptr, 0);
}

void GameOptionU32::Apply(GUIString& text) const {
    if (mValue != nullptr) {
        Show(text, *mValue);
    }
}

void GameOptionU32::Increment() {
    if (mValue == nullptr) {
        return;
    }
    if (mValues == nullptr) {
        *mValue = *mValue == mMaximum ? mMinimum : *mValue + 1;
        return;
    }
    // The position alone decides the next entry; the field's present value is not looked up.
    mValuesIndex = mValuesIndex == mMaximum ? mMinimum : mValuesIndex + 1;
    *mValue = mValues[mValuesIndex];
}

void GameOptionU32::Decrement() {
    if (mValue == nullptr) {
        return;
    }
    if (mValues == nullptr) {
        *mValue = *mValue == mMinimum ? mMaximum : *mValue - 1;
        return;
    }
    mValuesIndex = mValuesIndex == mMinimum ? mMaximum : mValuesIndex - 1;
    *mValue = mValues[mValuesIndex];
}

void GameOptionU32::ApplyAll(GUIString& text, const Callback0<>& each) const {
    if (mMinimum > mMaximum) {
        return;
    }
    for (u32 i = mMinimum;; ++i) {
        Show(text, i);
        each();
        // Tested inside the loop because i <= mMaximum would always hold for the largest u32.
        if (i == mMaximum) {
            break;
        }
    }
}

void GameOptionBool::Apply(GUIString& text) const {
    if (mValue != nullptr && text.IsChangeable()) {
        SetFEStringLabel(text.GetFEString(), MENU_OPTION_YESNO_VALUES[*mValue ? 1 : 0].value);
    }
}

void GameOptionBool::ApplyAll(GUIString& text, const Callback0<>& each) const {
    for (const GUIStringId& label : MENU_OPTION_YESNO_VALUES) {
        if (text.IsChangeable()) {
            SetFEStringLabel(text.GetFEString(), label.value);
        }
        // Called even when the text is fixed.
        each();
    }
}
