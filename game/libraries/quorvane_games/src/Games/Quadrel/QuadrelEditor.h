#pragma once
// A development tool inside the connect game for authoring the challenge rounds' prepared racks: chips
// are placed with the grid selector, the top chip of a column removed, layouts and layout types stepped
// through, a layout wiped, copied, pasted and tested as the round it belongs to. Nothing in the program
// switches it on: the game class's static flags do (tests set them). Types 0..4 of 30 layouts each; a
// type without a loaded file gets a blank one so it can be edited. Main thread only.
#include <deque>

#include "Games/Quadrel/QuadrelLayout.h"
#include "Maths/cTime.h"
#include "platform/types.h"

class QuadrelChip;
struct sQuorvaneGameInput;

class QuadrelEditor {
public:
    static constexpr u32 kLastLayout = QuadrelLayoutResource::kLayouts - 1;
    static constexpr u32 kLastLayoutType = eLayout_NumTypes - 1;

    QuadrelEditor() { Init(); }
    ~QuadrelEditor();
    QuadrelEditor(const QuadrelEditor&) = delete;
    QuadrelEditor& operator=(const QuadrelEditor&) = delete;

    void Init();
    void DeInit() {}
    void SetActive(bool on);
    void SimUpdate(const cTime& time);
    void UpdateInput(const sQuorvaneGameInput& input);
    // The grid selector placed a chip.
    void ChipInserted(QuadrelChip* chip);

    void RemoveTopChip();
    void PreviousPlayer();
    void NextPlayer();
    void SwitchToPreviousLayout();
    void SwitchToNextLayout();
    void SwitchToPreviousLayoutType();
    void SwitchToNextLayoutType();
    void ClearCurrentLayout();
    void CopyLayout();
    void PasteLayout();
    void TestLayout(bool on);
    // What the editor would show; its text and rectangle primitives draw nothing.
    void DrawHelp() const;
    // A blank file for every type that has none loaded.
    void InitLayouts();

    bool m_Active = false;
    std::deque<QuadrelChip*> m_ChipsInserted;
    u32 m_CurrentLayout = 0;
    u32 m_CurrentLayoutType = 0;
    QuadrelLayout m_CopiedLayout = {};
    bool m_Testing = false;

private:
    void ShowLayout();
    void ChangePlayer(s32 step);

    // The blank files made for types without one, owned here and registered with the layout handler.
    QuadrelLayoutResource* m_BlankResources[eLayout_NumTypes] = {};
};
