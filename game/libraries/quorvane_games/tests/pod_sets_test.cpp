// Pod sets on the hub's own entities: the box layouts, the free-cell search, selection with its hover
// highlight, box animation lists, the pod animation's reversal, the highlight effect's placement and
// the accessors' guards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DPR/GamePod.h"
#include "DPR/PodSets.h"
#include "hub_world_fixture.h"

namespace {

// A set of n pods on the default boxes, placed by the n-pod layout.
class TestSet : public IGamePodSet {
public:
    // The constructor just records the count. Pods and boxes come into being in OnEnumerated, so a
    // set is empty until that has been called.
    explicit TestSet(s32 pods) : mPods(pods) {}
    // The set never chooses a pod for itself, which leaves selection to the tests' own SelectPod
    // calls.
    bool ChooseSelectedPod() override { return false; }
    // The list passed in is ignored and the pods come from the fixed table below, so callers can
    // pass an empty one.
    void OnEnumerated(const std::vector<PodInfo>&) override {
        static const char* const kBoxes[9] = {"Gamepod_Quadrel", "Gamepod_Torrel",   "Gamepod_Glimsy",
                                              "Gamepod_Surjo",   "Gamepod_Vimbo",    "Gamepod_GameShow",
                                              "Gamepod_Trophies", "Gamepod_JukeBox", "Gamepod_Options"};
        // All nine entries are filled whatever the size of the set, and mPods tells BuildPods how
        // many to use. Types start at 100 so that a type can't be mistaken for a pod index: pod 2
        // has type 102.
        GamePodMapping mappings[9];
        s32 types[9];
        const char* titles[9];
        for (s32 i = 0; i < 9; ++i) {
            mappings[i] = {-1, kBoxes[i]};
            types[i] = 100 + i;
            titles[i] = "$Title";
        }
        BuildPods(mappings, types, titles, mPods);
    }
    void FlowHud() override {}
    // Counts the refreshes, so that a test can tell that a selection updated the HUD exactly once.
    void UpdateHud() override { ++mHudUpdates; }

    s32 mPods;
    u32 mHudUpdates = 0;
};

class PodSetTest : public HubWorld::HubWorldFixture {
protected:
    void SetUp() override {
        HubWorldFixture::SetUp();
        // The pod light belongs to a global that outlives each test, so it is replaced with a
        // fresh one; otherwise a blend begun in one test could still be marked as running in the
        // next.
        gGamePod.m_GamePodLight = cGamePodLight();
        LoadHub();
    }
    void TearDown() override {
        // The light may have been registered by the test, so it is released before the base
        // fixture takes the hub world down.
        gGamePod.m_GamePodLight.m_LightHybrid.UnRegister();
        HubWorldFixture::TearDown();
    }
    // Makes a set that is ready for selection. The order matters: OnEnumerated creates the boxes,
    // and Register then binds them to the hub's entities, which LoadHub has already put in place.
    static std::unique_ptr<TestSet> Built(s32 pods) {
        auto set = std::make_unique<TestSet>(pods);
        set->OnEnumerated({});
        set->Register();
        return set;
    }
    // Writes each pod's cell as a row digit followed by a column digit, in pod order, so "10 11"
    // means pod 0 at row 1, column 0 and pod 1 at row 1, column 1.
    static std::string Cells(IGamePodSet& set) {
        std::string cells;
        for (s32 pod = 0; pod < set.TotalNumPods(); ++pod) {
            cells += (cells.empty() ? "" : " ") + std::to_string(set.GetPodRow(pod)) + std::to_string(set.GetPodColumn(pod));
        }
        return cells;
    }
};

TEST_F(PodSetTest, EachSizeOfSetTakesItsLayoutsCellsInPodOrder) {
    // Entry n - 1 is the layout for n pods. The order within a string counts: with six pods the
    // fifth sits at row 2, column 2 and the sixth at row 2, column 1, so sorting the cells would
    // break the mapping from pods to cells.
    const char* const expected[9] = {
        "11",
        "10 11",
        "10 11 12",
        "00 01 02 11",
        "00 01 02 10 11",
        "10 11 12 20 22 21",
        "00 01 02 10 11 12 21",
        "00 01 02 10 11 12 20 21",
        "00 01 02 10 11 12 20 21 22",
    };
    for (s32 n = 1; n <= 9; ++n) {
        // The set is not registered, because cells and boxes depend on OnEnumerated alone and need
        // no entities.
        TestSet set(n);
        set.OnEnumerated({});
        EXPECT_EQ(Cells(set), expected[n - 1]) << n << " pods";
        EXPECT_EQ(set.m_Boxes.size(), static_cast<std::size_t>(n));
    }
}

// A test set whose pods sit in the cells given.
class CellsSet : public TestSet {
public:
    // Fills the pod list directly and skips BuildPods, so any pattern of taken cells can be set
    // up, including ones that no layout produces. Such a set has pods but no boxes, which is
    // enough for the free-cell search.
    explicit CellsSet(const std::vector<std::pair<s32, s32>>& cells) : TestSet(0) {
        for (const auto& cell : cells) {
            PodInfo info;
            info.row = cell.first;
            info.col = cell.second;
            m_PodInfo.push_back(info);
        }
    }
};

TEST_F(PodSetTest, TheFreeCellSearchPrefersTheMiddleRowDownwardsAndTheLeftOfTheMiddle) {
    struct Case {
        std::vector<std::pair<s32, s32>> taken;
        bool found;
        s32 row, col;
    };
    const Case cases[] = {
        // Only (1,0) and (1,2) free: the left of the middle wins.
        {{{0, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 0}, {2, 1}, {2, 2}}, true, 1, 0},
        // The middle row full: the row below comes before the row above.
        {{{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}}, true, 2, 2},
        {{{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {0, 1}, {0, 0}}, true, 0, 2},
        // An empty grid: the middle cell.
        {{}, true, 1, 1},
        {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}, false, -7, -7},
    };
    for (const Case& c : cases) {
        CellsSet set(c.taken);
        // No cell has the value -7, so finding it unchanged after the full grid shows that a
        // failed search leaves both outputs alone.
        s32 row = -7;
        s32 col = -7;
        EXPECT_EQ(set.GetNextAvailableRowAndColumn(row, col), c.found);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
    }
}

TEST_F(PodSetTest, SelectingLightsTheBoxAndMovesThePodLightAndAnEmptyCellChangesNothing) {
    // Four pods take cells 00, 01, 02 and 11, so row 0, column 1 is pod 1 on Gamepod_Torrel, and
    // row 1, column 1 is pod 3.
    auto set = Built(4);
    gGamePod.m_GamePodLight.m_LightHybrid.Register("GamepodLight");
    // The box is moved before the selection, because the light's target is worked out from where
    // the box stands at that moment: z goes from -40 to -40 - 25 = -65.
    Entity("Gamepod_Torrel")->mPosition.wa = cVector(10.0f, 4.0f, -40.0f, 1.0f);
    set->SelectPod(0, 1);
    EXPECT_EQ(set->GetSelectedPod(), 1);
    EXPECT_TRUE(EffectOn("Pod2_HighlightEffect"));
    // TakeSounds also empties the record, so the later check for no sounds covers just the failed
    // selection.
    EXPECT_EQ(TakeSounds(), std::vector<std::string>{"box_highlight"});
    EXPECT_EQ(set->mHudUpdates, 1u);
    ASSERT_TRUE(gGamePod.m_GamePodLight.m_IsBlending);
    const cVector target = gGamePod.m_GamePodLight.m_BlendToMatrix.wa;
    EXPECT_FLOAT_EQ(target.x, 10.0f);
    EXPECT_FLOAT_EQ(target.y, 4.0f);
    EXPECT_FLOAT_EQ(target.z, -65.0f) << "25 behind the box";

    set->SelectPod(2, 2);  // no pod there in the four-pod layout
    EXPECT_EQ(set->GetSelectedPod(), 1);
    EXPECT_TRUE(EffectOn("Pod2_HighlightEffect"));
    EXPECT_TRUE(TakeSounds().empty());

    // Effect names count from one, so pod 3 lights Pod4_HighlightEffect.
    set->SelectPod(1, 1);
    EXPECT_EQ(set->GetSelectedPod(), 3);
    EXPECT_FALSE(EffectOn("Pod2_HighlightEffect")) << "the previous pod is unselected";
    EXPECT_TRUE(EffectOn("Pod4_HighlightEffect"));
}

TEST_F(PodSetTest, TheHoverHighlightStartsOnceAfterMoreThanHalfASecondAndReselectionRestartsIt) {
    auto set = Built(6);
    set->SelectPod(1, 1);
    // Throws away the sound of the first selection so that the reselection can be checked by
    // itself.
    TakeSounds();
    Advance(500);
    set->Update();
    EXPECT_EQ(Playing("Gamepod_Torrel"), "") << "0.5 s is not more than 0.5 s";
    // Reselection restarts the timer and plays the sound again, without unselecting.
    set->SelectPod(1, 1);
    EXPECT_EQ(TakeSounds(), std::vector<std::string>{"box_highlight"});
    EXPECT_TRUE(EffectOn("Pod2_HighlightEffect"));
    // This makes 980 ms since the first selection but 480 ms since the second. A timer that had
    // not been restarted would fire here; the next 40 ms bring it to 520 ms, past the half second.
    Advance(480);
    set->Update();
    EXPECT_EQ(Playing("Gamepod_Torrel"), "");
    Advance(40);
    set->Update();
    EXPECT_EQ(Playing("Gamepod_Torrel"), "gs_box_hi_light");
    EXPECT_EQ(set->m_Boxes[1].m_AnimationSequencer.mAnimSet, 3u);
    // Counting starts, not just reading the name, catches a highlight that is started again under
    // the same name.
    const u32 starts = Started();
    Advance(1000);
    set->Update();
    EXPECT_EQ(Started(), starts) << "once per selection";

    // Moving away plays the un-highlight idle of the pod left.
    set->SelectPod(1, 2);
    // The un-highlight idle is started by SelectPod itself, with no Update in between, and the box
    // moves from animation set 3 to set 2.
    EXPECT_EQ(Playing("Gamepod_Torrel"), "gs_box_idle_02");
    EXPECT_EQ(set->m_Boxes[1].m_AnimationSequencer.mAnimSet, 2u);
    EXPECT_FALSE(EffectOn("Pod2_HighlightEffect"));
}

TEST_F(PodSetTest, SequencerListsLoopTheirLastNameAndEndAtOnceWhenNothingStarts) {
    static const char* const kList[] = {"first", "second"};
    PluginAnimate* animate = Animate("Gamepod_Quadrel");
    PodAnimationSequencer sequencer;
    u32 done = 0;
    const auto count = [](u32* calls) { ++*calls; };
    // The plus sign turns the captureless lambda into a plain function pointer, the form in which
    // MakeCallback is given its function here.
    const Callback0<void> onDone = MakeCallback(+count, &done);

    // The names are passed as a begin and end pair. The flag after them makes the list loop, and
    // the number after that is the delay in milliseconds.
    sequencer.Start(animate, kList, kList + 2, true, 0, true, onDone);
    EXPECT_EQ(Playing("Gamepod_Quadrel"), "first");
    FinishAnimation("Gamepod_Quadrel");
    EXPECT_EQ(Playing("Gamepod_Quadrel"), "second");
    const u32 starts = Started();
    FinishAnimation("Gamepod_Quadrel");
    FinishAnimation("Gamepod_Quadrel");
    EXPECT_EQ(Playing("Gamepod_Quadrel"), "second");
    // Finishing "second" twice starts it twice more. The list never wraps back to "first", and a
    // looping list doesn't report that it is done.
    EXPECT_EQ(Started(), starts + 2) << "the last name repeats";
    EXPECT_EQ(done, 0u);
    // Ending the list by hand doesn't call onDone either: the count is still 0 when the next list
    // starts and reaches 1 when that one has played out.
    sequencer.End();
    EXPECT_TRUE(sequencer.IsIdle());

    sequencer.Start(animate, kList, kList + 2, false, 0, false, onDone);
    FinishAnimation("Gamepod_Quadrel");
    FinishAnimation("Gamepod_Quadrel");
    EXPECT_EQ(done, 1u) << "the list played to its end";

    // Names the character does not know: the list is over at once.
    static const char* const kUnknown[] = {"third", "fourth"};
    const u32 before = Started();
    sequencer.Start(animate, kUnknown, kUnknown + 2, false, 0, true, onDone);
    // The callback comes from within Start, before any update, so a caller must be ready for it to
    // run at that point.
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(Started(), before);

    // A delayed list starts when its milliseconds of the game clock have passed.
    sequencer.Start(animate, kList, kList + 1, false, 200, true, onDone);
    Advance(150);
    sequencer.Update();
    EXPECT_EQ(Started(), before);
    // 150 + 60 = 210 ms, which is past the 200 ms delay. The sequencer looks at the clock in
    // Update, so advancing time alone starts nothing.
    Advance(60);
    sequencer.Update();
    EXPECT_EQ(Started(), before + 1);
}

TEST_F(PodSetTest, APodAnimationLeavesItselfAloneAndReversesFromTheMirroredFrame) {
    Hybrid* door = Entity("GameDoor05");
    PluginAnimate* animate = Animate("GameDoor05");
    // The open and close animations are shared objects, and the door is handed to each call to
    // Start.
    PodAnimation& open = PodAnimation::Shared(PodAnimation::e_OPEN);
    PodAnimation& close = PodAnimation::Shared(PodAnimation::e_CLOSE);
    ASSERT_TRUE(open.Start(door, Callback0<void>()));
    EXPECT_EQ(Playing("GameDoor05"), "Open");
    const u32 starts = Started();
    // Start still returns true when the animation is already playing, so its result says that the
    // door is animating, not that a new animation began.
    EXPECT_TRUE(open.Start(door, Callback0<void>()));
    EXPECT_EQ(Started(), starts) << "the same animation playing is left alone";

    // Reversed mid-way: "Close" starts at the frame that mirrors the one "Open" had reached.
    animate->GetView()->frameNum = 1.0f;
    // With N frames in total, frame 1 of "Open" matches frame N - 1 of "Close", so the door
    // carries on from where it stands without a jump. The value is taken before close.Start
    // replaces the animation.
    const f32 mirrored = animate->GetNumFrames() - 1.0f;
    ASSERT_TRUE(close.Start(door, Callback0<void>()));
    EXPECT_EQ(Playing("GameDoor05"), "Close");
    EXPECT_EQ(Started(), starts + 1);
    EXPECT_FLOAT_EQ(animate->GetCurrentFrameNumber(), mirrored);

    // The mirrored start applies to an animation cut short. Once "Close" has run out, "Open"
    // begins at frame 0.
    FinishAnimation("GameDoor05");
    ASSERT_TRUE(open.Start(door, Callback0<void>()));
    EXPECT_FLOAT_EQ(animate->GetCurrentFrameNumber(), 0.0f) << "after a finished one it starts afresh";

    close.ForceStartAnimLastFrame(door);
    EXPECT_EQ(Playing("GameDoor05"), "Close");
    // The door is put straight into its closed pose at the last frame, with a single 40 ms step
    // left before the animation counts as complete.
    EXPECT_FLOAT_EQ(animate->GetCurrentFrameNumber(), kFrames - 1.0f);
    Advance(40);
    animate->SimUpdate(Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]);
    EXPECT_TRUE(animate->IsAnimationComplete()) << "over at the next step";
    EXPECT_FALSE(open.Start(Entity("GamepodLight"), Callback0<void>())) << "no animation plugin";
}

TEST_F(PodSetTest, TheHighlightEffectSitsAtTheBoxBoneRaisedToTheModelsMiddle) {
    auto set = Built(1);
    Hybrid* box = Entity("Gamepod_Quadrel");
    cMatrix turn;
    turn.BuildRotateX(1.5707964f);  // y goes to -z, z to y
    turn.wa = cVector(10.0f, 20.0f, 30.0f, 1.0f);
    // The matrix is set after registration, and the effect follows it at the next Update, so
    // moving the box by itself does not move the effect.
    box->mPosition = turn;
    set->Update();
    // In the box's axes: the bone (0, 2, 0.5) raised by min.y + extent.y / 2 = -1 + 3 = 2 gives
    // (0, 4, 0.5); turned, (0, 0.5, -4); moved.
    const cVector at = Entity("Pod1_HighlightEffect")->mPosition.wa;
    // Adding the box's position (10, 20, 30) to the turned offset (0, 0.5, -4) gives (10, 20.5,
    // 26).
    EXPECT_NEAR(at.x, 10.0f, 1e-4f);
    EXPECT_NEAR(at.y, 20.5f, 1e-4f);
    EXPECT_NEAR(at.z, 26.0f, 1e-4f);

    // Bounds inverted on one axis give no extent; min.y still raises: (0, 6, 0.5) in the box's axes.
    gPodModelBounds = [](const Hybrid*, cVector& min, cVector& max) {
        // The z axis is the inverted one, from 0 down to -1, and it cancels the extent of y as
        // well. The bone is raised by min.y = 4 alone, from 2 to 6, which the turn makes -6, so z
        // is 30 - 6 = 24. Had y kept its extent of 4, the raise would be 6 and z would be 22.
        min = cVector(0.0f, 4.0f, 0.0f, 0.0f);
        max = cVector(1.0f, 8.0f, -1.0f, 0.0f);
        return true;
    };
    set->Update();
    const cVector flat = Entity("Pod1_HighlightEffect")->mPosition.wa;
    EXPECT_NEAR(flat.y, 20.5f, 1e-4f);
    EXPECT_NEAR(flat.z, 24.0f, 1e-4f);
}

TEST_F(PodSetTest, RegistrationBindsBoxesAndEffectsAndUnregisteringHidesAndReleasesThem) {
    auto set = Built(2);
    EXPECT_EQ(set->m_Boxes[0].m_HybridRef.GetpHybrid(), Entity("Gamepod_Quadrel"));
    EXPECT_EQ(set->m_Boxes[1].m_HybridRef.GetpHybrid(), Entity("Gamepod_Torrel"));
    EXPECT_EQ(set->m_Boxes[1].m_HighlightEffectHybrid.GetpHybrid(), Entity("Pod2_HighlightEffect"));
    // Selecting pod 0 turns its effect on, so that the check after Unregister sees it being
    // switched off and not merely never lit.
    set->SelectPod(1, 0);
    set->Unregister();
    EXPECT_FALSE(set->m_Boxes[0].m_HybridRef.IsBound());
    EXPECT_FALSE(set->m_Boxes[0].m_HighlightEffectHybrid.IsBound());
    EXPECT_FALSE(EffectOn("Pod1_HighlightEffect"));
    // The box has let go of its reference by now, so the plugin is fetched through the entity,
    // which stays in the world but hidden.
    const auto* skin = static_cast<PluginRenderSkinned*>(gHybridManager.GetpPlugin(Entity("Gamepod_Quadrel"), PluginRenderSkinned::kKind));
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(skin->IsHidden());
}

TEST_F(PodSetTest, PodIndicesOutsideTheSetReadNothing) {
    auto set = Built(3);
    // One index below the range, the first one past three pods, and one that is also past the nine
    // boxes a set can have.
    for (const s32 pod : {-1, 3, 9}) {
        EXPECT_EQ(set->GetPodBox(pod), nullptr) << pod;
        EXPECT_EQ(set->GetPodEffect(pod), nullptr) << pod;
        EXPECT_EQ(set->GetPodHighlightEffect(pod), nullptr) << pod;
        EXPECT_FALSE(set->IsPodValid(pod)) << pod;
        EXPECT_EQ(set->GetPodRow(pod), -1) << pod;
        EXPECT_EQ(set->GetPodType(pod), -1) << pod;
        EXPECT_EQ(set->GetDoorIndexFromPodIndex(pod), -1) << pod;
        // These two return nothing to check; they must simply do nothing for an index outside the
        // set.
        set->UnselectPod(pod);
        set->PlayUnselectPodAnimations(pod);
    }
    // Doors are numbered along the rows of three, so the cell gives 1 * 3 + 2 = 5.
    EXPECT_EQ(set->GetDoorIndexFromPodIndex(2), 5) << "row 1, column 2";
    // Building and registering a set selects nothing, and the out-of-range unselect calls above
    // have not changed that.
    EXPECT_EQ(set->GetSelectedPod(), -1);
    s32 row = -1;
    s32 col = -1;
    EXPECT_EQ(set->FindFirstItem(&row, &col), 0);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 0);
    // The registered pods are listed by type and not by index, in pod order.
    EXPECT_EQ(set->GetRegisteredPods(), (std::vector<s32>{100, 101, 102}));
}

}  // namespace
