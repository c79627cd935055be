/*
 * Compares, measures and animates one run of chips. The loops walk the part of the array between
 * m_First and m_End; PopFront only moves m_First forward, so popped slots are not reused until
 * Clear.
 */
#include "Games/Quadrel/QuadrelLine.h"

// An empty other line yields null ends, which cannot match the real chips of this one.
bool QuadrelLine::Equals(const QuadrelLine& other) const {
    if (Empty()) {
        return false;
    }
    return GetFront() == other.GetFront() && GetBack() == other.GetBack();
}

void QuadrelLine::Highlight() {
    for (u32 i = m_First; i < m_End; ++i) {
        m_Chips[i]->DoHighlight();
    }
}

void QuadrelLine::EnableLoopingHighlight(bool on) {
    for (u32 i = m_First; i < m_End; ++i) {
        QuadrelChip* chip = m_Chips[i];
        if (on) {
            chip->EffectOn(QuadrelChip::eEffect_LoopingHighlight);
        } else {
            chip->EffectOff(QuadrelChip::eEffect_LoopingHighlight);
        }
    }
}

void QuadrelLine::FadeOut() {
    for (u32 i = m_First; i < m_End; ++i) {
        QuadrelChip* chip = m_Chips[i];
        if (!chip->m_FadedOut) {
            chip->FadeOut(true);
        }
    }
}

QuadrelChip* QuadrelLine::PopFront() { return Empty() ? nullptr : m_Chips[m_First++]; }

// Measures from the end chips' locators, not the chip count, so a blocker listed twice counts as
// one cell. The front must have the lower row or column: columns 2 to 5 give 4.
u32 QuadrelLine::GetLength() const {
    if (Empty()) {
        return 0;
    }
    const QuadrelChipLocator& first = GetFront()->m_Locator;
    const QuadrelChipLocator& last = GetBack()->m_Locator;
    switch (m_Type) {
        case eLineType_Verticle:
            return static_cast<u32>(last.m_Row - first.m_Row + 1);
        case eLineType_Horizontal:
        case eLineType_DiagonalUp:
        case eLineType_DiagonalDown:
            return static_cast<u32>(last.m_Column - first.m_Column + 1);
    }
    return 0;
}

bool QuadrelLine::ContainsBlocker() const {
    for (u32 i = m_First; i < m_End; ++i) {
        if (m_Chips[i]->IsBlocker()) {
            return true;
        }
    }
    return false;
}
