#pragma once
// One run of same-coloured chips on the rack: the work line a direction scan fills cell by cell and,
// once four cells or longer and new, one of the rack's recorded lines. It owns none of its chips. A
// blocker fills both slots of its cell, so a line through one lists it twice; at most seven cells of two
// slots, so the chips are held in place (the opponent's search fills work lines thousands of times a
// turn). Main thread only.

#include "Games/Quadrel/QuadrelChip.h"

enum ELineType : u32 {
    eLineType_Verticle = 0,
    eLineType_Horizontal = 1,
    eLineType_DiagonalUp = 2,
    eLineType_DiagonalDown = 3,
};

class QuadrelLine {
public:
    static constexpr u32 kMaxChips = 14;

    void Init(ELineType type) {
        m_Type = type;
        Clear();
    }
    void Clear() { m_First = m_End = 0; }
    // A null chip is ignored, and so is a chip past the seven cells' fourteen slots.
    void AddChip(QuadrelChip* chip) {
        if (chip != nullptr && m_End < kMaxChips) {
            m_Chips[m_End++] = chip;
        }
    }
    // Same first and last chip (the types are not compared); an empty line equals nothing.
    bool Equals(const QuadrelLine& other) const;
    void Highlight();
    void EnableLoopingHighlight(bool on);
    void FadeOut();
    QuadrelChip* PopFront();
    // Cells spanned: rows for a vertical line, columns for the others.
    u32 GetLength() const;
    EChipColour GetColour() const { return Empty() ? eChipColour_Red : GetFront()->m_Colour; }
    u32 GetNumChips() const { return m_End - m_First; }
    QuadrelChip* GetFront() const { return Empty() ? nullptr : m_Chips[m_First]; }
    QuadrelChip* GetBack() const { return Empty() ? nullptr : m_Chips[m_End - 1]; }
    // Null past the end.
    QuadrelChip* GetChip(u32 index) const { return index < GetNumChips() ? m_Chips[m_First + index] : nullptr; }
    bool ContainsBlocker() const;

    ELineType m_Type = eLineType_Verticle;

private:
    bool Empty() const { return m_First == m_End; }

    QuadrelChip* m_Chips[kMaxChips] = {};
    u32 m_First = 0;
    u32 m_End = 0;
};
