#pragma once
// One run of same-coloured chips on the rack: the work line a direction scan fills cell by cell and,
// once four cells or longer and new, one of the rack's recorded lines. It owns none of its chips. A
// blocker fills both slots of its cell, so a line through one lists it twice. Main thread only.
#include <deque>

#include "Games/Quadrel/QuadrelChip.h"

enum ELineType : u32 {
    eLineType_Verticle = 0,
    eLineType_Horizontal = 1,
    eLineType_DiagonalUp = 2,
    eLineType_DiagonalDown = 3,
};

class QuadrelLine {
public:
    void Init(ELineType type) {
        m_Type = type;
        Clear();
    }
    void Clear() { m_ChipsInLine.clear(); }
    // A null chip is ignored.
    void AddChip(QuadrelChip* chip) {
        if (chip != nullptr) {
            m_ChipsInLine.push_back(chip);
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
    EChipColour GetColour() const { return m_ChipsInLine.empty() ? eChipColour_Red : m_ChipsInLine.front()->m_Colour; }
    u32 GetNumChips() const { return static_cast<u32>(m_ChipsInLine.size()); }
    QuadrelChip* GetFront() const { return m_ChipsInLine.empty() ? nullptr : m_ChipsInLine.front(); }
    QuadrelChip* GetBack() const { return m_ChipsInLine.empty() ? nullptr : m_ChipsInLine.back(); }
    // Null past the end.
    QuadrelChip* GetChip(u32 index) const { return index < m_ChipsInLine.size() ? m_ChipsInLine[index] : nullptr; }
    bool ContainsBlocker() const;

    ELineType m_Type = eLineType_Verticle;
    std::deque<QuadrelChip*> m_ChipsInLine;
};
