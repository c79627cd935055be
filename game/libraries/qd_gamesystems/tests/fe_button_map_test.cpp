// The button map's direction search (distance and cone, wrap passes, ties, left-right movement off),
// direction presses moving the current button, and pointer-aware objects turning a pointer into
// enter, over, exit and left-button messages.
#include <gtest/gtest.h>

#include <vector>

#include "FEngModule/FEng/FEngine.h"
#include "fe_test_support.h"

namespace {

using FEngTesting::FEngTest;
using FEngTesting::RecordingInterface;

// Hits are rectangles of the object's size around its position.
struct PointerInterface : RecordingInterface {
    // The edges themselves do not count: a 40 unit button at (100, 100) is hit between 80 and 120
    // on each axis, so (105, 95) touches it and (300, 300) does not.
    bool DoesPointTouchObject(float x, float y, FEObject* o, FEPackage*) override {
        const FEObjData* d = o->GetObjData();
        return x > d->Pos.x - d->Size.x / 2 && x < d->Pos.x + d->Size.x / 2 && y > d->Pos.y - d->Size.y / 2 &&
               y < d->Pos.y + d->Size.y / 2;
    }
    // Just pointer 0 has a reading; for another index the caller's info is left as it was passed
    // in.
    void GetMouseInfo(FEMouseInfo& info, unsigned char pointer) override {
        if (pointer == 0) {
            info = mouse;
        }
    }
    // Starts at the largest s16 on both axes, far outside the buttons used here, so nothing is hit
    // until a test moves the pointer.
    FEMouseInfo mouse{0x7FFF, 0x7FFF, 0, 0};
};

// A test adds its buttons and calls MapButtons before searching with From. Tests that step the
// engine must also put the package on its list, which SetUp does not do.
class ButtonMapTest : public FEngTest {
protected:
    void SetUp() override {
        FEngTest::SetUp();
        engine = new FEngine;
        engine->SetInterface(&iface);
        engine->SetNumJoyPads(1);
        engine->SetNumMice(1);
        package = new FEPackage;
        package->pEnginePtr = engine;
        package->Controllers = 1;
        package->bInputEnabled = true;
    }
    void TearDown() override {
        // The switch is static and outlives the fixture, so it is reset here, even after a failed
        // test, to keep it from leaking into the next one.
        FEButtonMap::s_DisableLeftRightMovement = false;
        // The package leaves the engine's list before it is deleted. This also runs for tests that
        // never added it.
        engine->PackList.RemovePackage(package);
        delete package;
        delete engine;
        FEngTest::TearDown();
    }
    // The flags argument replaces the default instead of adding to it: without FEOBJ_Button in it,
    // MapButtons passes the object over.
    FEObject* Button(float x, float y, u32 flags = FEOBJ_Button) {
        // No scripts, so that the engine step keeps the position and size set here.
        FEObject* o = engine->TypeLib.CreateFEObject(FE_Image, false);
        o->Flags |= flags;
        o->GetObjData()->Pos = {x, y, 0.0f};
        o->GetObjData()->Size = {40.0f, 40.0f, 1.0f};
        package->Objects.AddTail(o);
        return o;
    }
    // Fills the map in creation order, which decides ties. The map holds plain pointers, so it
    // must be rebuilt after buttons are added or deleted.
    void MapButtons() {
        std::vector<FEObject*> buttons;
        for (FEObject* o = package->Objects.GetFirst(); o != nullptr; o = FEGenericList<FEObject>::Next(o)) {
            if ((o->Flags & FEOBJ_Button) != 0) {
                buttons.push_back(o);
            }
        }
        package->ButtonMap.SetCount(static_cast<u32>(buttons.size()));
        for (u32 i = 0; i < buttons.size(); ++i) {
            package->ButtonMap.SetButton(i, buttons[i]);
        }
    }
    // Asks the map directly, with no pad input, engine step or current button involved.
    FEObject* From(FEObject* current, s32 direction, FEButtonWrapMode wrap = Wrap_None) {
        return package->ButtonMap.GetButtonFrom(current, direction, &iface, wrap);
    }

    PointerInterface iface;
    FEngine* engine = nullptr;
    FEPackage* package = nullptr;
};

// Directions count clockwise in eighths of a turn from up, so the odd values are diagonals. Screen
// y grows downwards.
constexpr s32 kUp = 0, kRight = 2, kDown = 4, kLeft = 6;

TEST_F(ButtonMapTest, ARowWithAndWithoutWrap) {
    FEObject* a = Button(100, 200);
    FEObject* b = Button(300, 200);
    FEObject* c = Button(500, 200);
    MapButtons();
    struct Case {
        FEObject* from;
        s32 direction;
        FEButtonWrapMode wrap;
        FEObject* to;
    } cases[] = {
        {a, kRight, Wrap_None, b},     {b, kRight, Wrap_None, c},  {c, kRight, Wrap_None, nullptr},
        {c, kRight, Wrap_Horizontal, a}, {a, kLeft, Wrap_Both, c},   {a, kLeft, Wrap_Vertical, nullptr},
        {b, kUp, Wrap_None, nullptr},  {c, kLeft, Wrap_None, b},
        // Seen one screen below, the row lies above b: the nearer of the equal candidates, the first, wins.
        {b, kUp, Wrap_Vertical, a},
    };
    // Wrapping helps only along its own axis: left from a reaches c with Wrap_Both, but finds
    // nothing with Wrap_Vertical.
    for (const Case& t : cases) {
        EXPECT_EQ(From(t.from, t.direction, t.wrap), t.to) << t.direction << " wrap " << t.wrap;
    }
}

TEST_F(ButtonMapTest, StraightBeatsFortyFiveDegreesAndSixtyOneIsOutside) {
    FEObject* origin = Button(0, 0);
    FEObject* diagonal = Button(70.7107f, -70.7107f);  // 45 degrees off "right" at distance 100: score 200
    FEObject* ahead = Button(100, 0);                   // straight at distance 100: score 100
    MapButtons();
    EXPECT_EQ(From(origin, kRight), ahead);
    // The scores swap: the diagonal is now straight on at 100, while the button ahead is 45
    // degrees off and scores 200.
    EXPECT_EQ(From(origin, 1), diagonal);  // up-right finds the diagonal straight on

    // 61 degrees off the direction is never chosen, however near; 59 degrees is.
    FEObject* o2 = Button(1000, 1000);
    // The factors are the cosine and sine of 61 degrees, which puts the button only 10 units away.
    FEObject* wide = Button(1000 + 10 * 0.48481f, 1000 + 10 * 0.87462f);  // 61 degrees below "right"
    package->ButtonMap.SetCount(0);
    package->Objects.RemNode(origin);
    package->Objects.RemNode(diagonal);
    package->Objects.RemNode(ahead);
    // The map was emptied and the list unlinked first, so nothing still points at these three when
    // they go.
    delete origin;
    delete diagonal;
    delete ahead;
    MapButtons();
    EXPECT_EQ(From(o2, kRight), nullptr);
    // Moving the button needs no new MapButtons, because the search reads positions when it is
    // asked.
    wide->GetObjData()->Pos = {1000 + 10 * 0.51504f, 1000 + 10 * 0.85717f, 0};  // 59 degrees
    EXPECT_EQ(From(o2, kRight), wide);
}

TEST_F(ButtonMapTest, TiesKeepTheEarlierButtonAndSkippedButtonsAreNeverChosen) {
    FEObject* origin = Button(0, 0);
    FEObject* first = Button(0, 100);
    FEObject* twin = Button(0, 100);
    // Straight down at half the distance, it would beat both others on score; only its flag keeps
    // it out.
    FEObject* skipped = Button(0, 50, FEOBJ_Button | FEOBJ_SkipNavigation);
    MapButtons();
    EXPECT_EQ(From(origin, kDown), first);
    EXPECT_NE(From(origin, kDown), twin);
    EXPECT_NE(From(origin, kDown), skipped);
}

TEST_F(ButtonMapTest, WithLeftRightMovementOffOnlyUpAndDownMove) {
    FEObject* a = Button(100, 100);
    FEObject* b = Button(300, 100);
    FEObject* below = Button(300, 300);
    MapButtons();
    FEButtonMap::s_DisableLeftRightMovement = true;
    EXPECT_EQ(From(a, kRight), nullptr);
    EXPECT_EQ(From(b, kLeft), nullptr);
    EXPECT_EQ(From(a, kDown), below);
    // By the usual score b, straight overhead, would win. Here a is expected, equally high and
    // earlier in the map, so lying to the side costs it nothing.
    EXPECT_EQ(From(below, kUp), a);
}

TEST_F(ButtonMapTest, ADirectionPressMovesTheCurrentButtonAndReleasesWhatWasHeldOnIt) {
    FEObject* a = Button(100, 100);
    FEObject* b = Button(300, 100);
    auto* released = new FEMessageResponse;
    released->MsgID = FEMSG_ButtonReleased;
    a->Responses.AddTail(released);
    MapButtons();
    engine->PackList.AddPackage(package);
    package->SetCurrentButton(a, false, true);
    // Marks a as held, so that moving away from it has something to release.
    engine->HeldButtons[4] = a;
    iface.padMask[0] = 1u << 3;  // right
    engine->Update(48);
    EXPECT_EQ(package->pCurrentButton, b);
    EXPECT_EQ(engine->HeldButtons[4], nullptr);
    std::vector<u32> special;
    for (const auto& n : iface.special) {
        special.push_back(n.msg);
    }
    // The order is part of the check: the press is reported first, then the held button is let go
    // before the highlight moves.
    EXPECT_EQ(special, (std::vector<u32>{FEDirection_Message[kRight], FEMSG_ButtonReleased, FEMSG_ButtonUnhighlight,
                                         FEMSG_ButtonHighlight}));
    // A button that keeps its own navigation does not move.
    b->Flags |= FEOBJ_NoAutoNavigate;
    // One step with the pad at rest makes left a fresh press. Since a lies to the left, only the
    // flag explains staying on b.
    iface.padMask[0] = 0;
    engine->Update(48);
    iface.padMask[0] = 1u << 2;  // left
    engine->Update(48);
    EXPECT_EQ(package->pCurrentButton, b);
}

TEST_F(ButtonMapTest, PointerStatesBecomeMessages) {
    FEObject* target = Button(100, 100, FEOBJ_Button | FEOBJ_MouseObject);
    // Shares the target's place, so each hit on the target would also hit this object if its flag
    // were ignored.
    FEObject* never = Button(100, 100, FEOBJ_NeverUnderPointer | FEOBJ_MouseObject);
    package->BuildMouseObjectStateList();
    // Both objects are listed, so the exclusion has to show in the messages and not in the count.
    ASSERT_EQ(package->NumMouseObjects, 2);
    engine->PackList.AddPackage(package);
    // Each step builds on the state left by the one before: the same reading twice gives pressed,
    // then held. Leaving with the button down gives an exit and no left-button message.
    struct Step {
        s16 x, y;
        u16 buttons;
        std::vector<u32> messages;  // special events of the target, in order
    } steps[] = {
        {0x7FFF, 0x7FFF, 0, {}},
        {100, 100, 0, {FEMSG_MouseEnter}},
        {105, 95, 1, {FEMSG_MouseOver, FEMSG_MouseLeftPressed}},
        {105, 95, 1, {FEMSG_MouseOver, FEMSG_MouseLeftHeld}},
        {105, 95, 0, {FEMSG_MouseOver, FEMSG_MouseLeftReleased}},
        {300, 300, 1, {FEMSG_MouseExit}},
        {300, 300, 0, {}},
    };
    for (const Step& s : steps) {
        iface.special.clear();
        iface.mouse = FEMouseInfo{s.x, s.y, 0, s.buttons};
        engine->Update(48);
        std::vector<u32> got;
        for (const auto& n : iface.special) {
            EXPECT_NE(n.obj, never) << "an excluded object is never under the pointer";
            if (n.obj == target) {
                got.push_back(n.msg);
                EXPECT_EQ(n.param, 1u);
            }
        }
        EXPECT_EQ(got, s.messages) << s.x << "," << s.y << " buttons " << s.buttons;
    }
}

}  // namespace
