#include "Games/Quadrel/QuadrelLine.h"

bool QuadrelLine::Equals(const QuadrelLine& other) const {
    if (m_ChipsInLine.empty()) {
        return false;
    }
    return m_ChipsInLine.front() == other.GetFront() && m_ChipsInLine.back() == other.GetBack();
}

void QuadrelLine::Highlight() {
    for (QuadrelChip* chip : m_ChipsInLine) {
        chip->DoHighlight();
    }
}

void QuadrelLine::EnableLoopingHighlight(bool on) {
    for (QuadrelChip* chip : m_ChipsInLine) {
        if (on) {
            chip->EffectOn(QuadrelChip::eEffect_LoopingHighlight);
        } else {
            chip->EffectOff(QuadrelChip::eEffect_LoopingHighlight);
        }
    }
}

void QuadrelLine::FadeOut() {
    for (QuadrelChip* chip : m_ChipsInLine) {
        if (chip != nullptr && !chip->m_FadedOut) {
            chip->FadeOut(true);
        }
    }
}

QuadrelChip* QuadrelLine::PopFront() {
    if (m_ChipsInLine.empty()) {
        return nullptr;
    }
    QuadrelChip* chip = m_ChipsInLine.front();
    m_ChipsInLine.pop_front();
    return chip;
}

u32 QuadrelLine::GetLength() const {
    if (m_ChipsInLine.empty()) {
        return 0;
    }
    const QuadrelChipLocator& first = m_ChipsInLine.front()->m_Locator;
    const QuadrelChipLocator& last = m_ChipsInLine.back()->m_Locator;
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
    for (const QuadrelChip* chip : m_ChipsInLine) {
        if (chip->IsBlocker()) {
            return true;
        }
    }
    return false;
}
