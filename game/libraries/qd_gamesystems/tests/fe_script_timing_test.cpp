// Scripts and key tracks: script time, ends, events, interpolation into object data, the constant-track
// fast path, move-to tracks and the change bits held until a frame is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "FEngModule/FEng/FEngine.h"
#include "fe_test_support.h"

namespace {

using FEngTesting::FEngTest;

// The braces zero the value first, so the bytes this member does not cover hold no leftovers. The
// three helpers below do the same.
FEGenericVal Int(s32 i) {
    FEGenericVal v{};
    v.i = i;
    return v;
}
FEGenericVal Vec3(float x, float y, float z) {
    FEGenericVal v{};
    v.v3 = {x, y, z};
    return v;
}
// Channels go in as blue, green, red, alpha. They are signed and may leave the 0 to 255 range,
// because key values are offsets from a base: a key of -255 on a base of 255 fades the channel to
// 0.
FEGenericVal Col(s32 b, s32 g, s32 r, s32 a) {
    FEGenericVal v{};
    v.c = FEColor(b, g, r, a);
    return v;
}
FEGenericVal Quat(float x, float y, float z, float w) {
    FEGenericVal v{};
    v.q = {x, y, z, w};
    return v;
}

// Fills a slot that SetTrackCount must already have made. The script's length is copied here, so
// set script.Length before the call where the track's end matters. longOffset counts 4-byte words
// into the object data: 7 is byte 28 (position), 14 is byte 56 (size). For linear tracks the base
// is added to the interpolated keys; a track with no keys yields its base.
FEKeyTrack& SetTrack(FEScript& script, u32 slot, u8 type, u8 longOffset, FEGenericVal base, u8 interp = FEInterp_Linear) {
    FEKeyTrack& t = script.pTracks[slot];
    t.ParamType = type;
    t.ParamSize = FEKeyTypeSize[type];
    t.InterpType = interp;
    t.LongOffset = longOffset;
    t.Length = script.Length;
    t.BaseKey.tTime = -1;
    t.BaseKey.Val = base;
    return t;
}

// InsertKey puts the node in time order, so calls may come in any order; equal times keep the
// order of insertion. The node is handed over to the track and not freed here.
void AddKey(FEKeyTrack& track, s32 time, FEGenericVal value) {
    auto* key = new FEKeyNode;
    key->Data.tTime = time;
    key->Data.Val = value;
    track.InsertKey(key);
}

// One object with one script, in a package that is stepped directly through Update. The usual
// order is: set the length and track count, fill the tracks, call Start, then Step and look at the
// object's data, time and queued messages.
class ScriptTest : public FEngTest {
protected:
    void SetUp() override {
        FEngTest::SetUp();
        engine = new FEngine;
        package = new FEPackage;
        package->bExecuting = true;
        package->pEnginePtr = engine;
        object = new FEObject;
        // 68 bytes are 17 words, enough for colour up to and including size (words 14 to 16). Word
        // 17 is the first one outside, which the out-of-range track test relies on.
        object->AllocateData(68);
        object->GetObjData()->Col = FEColor(255, 255, 255, 255);
        package->Objects.AddTail(object);
        // The script is in the object's list but not yet current. Start makes it current once the
        // test has set up its tracks.
        script = new FEScript;
        object->Scripts.AddTail(script);
    }
    // The package holds a pointer to the engine, so it goes first. The object and the script were
    // handed to the package's and the object's lists and are not deleted here.
    void TearDown() override {
        delete package;
        delete engine;
        FEngTest::TearDown();
    }

    // The identifiers of the queued messages, oldest first; the queue is emptied.
    std::vector<u32> TakeMessages() {
        std::vector<u32> ids;
        while (auto* node = static_cast<FEMessageNode*>(engine->MsgQ.RemHead())) {
            ids.push_back(node->MsgID);
            // Nodes come from the engine's ring buffer, so they are released there, once per node
            // removed, instead of being deleted. The identifier is read before that, while the
            // node is still held.
            engine->mMessageNodeRingBuffer.Release();
        }
        return ids;
    }
    void Step(s32 ticks) { package->Update(engine, ticks); }
    // An event at time t gets the identifier 1000 + t, so a message 1050 means the event at 50.
    // Flags are overwritten, while events are added to those already in the script. SetScript
    // comes last because it makes the script current with the length, end mode and tracks as they
    // are then; move-to tracks are rewritten at that point.
    void Start(u32 endMode, s32 length, std::initializer_list<s32> eventTimes) {
        script->Length = length;
        script->Flags = endMode;
        for (s32 t : eventTimes) {
            script->Events.AddEvent(static_cast<u32>(1000 + t), static_cast<u32>(FETARGET_Game), t);
        }
        object->SetScript(script, true);
    }

    FEngine* engine = nullptr;
    FEPackage* package = nullptr;
    FEObject* object = nullptr;
    FEScript* script = nullptr;
};

TEST_F(ScriptTest, HoldRunsPastTheEndOnceThenParks) {
    Start(FEScriptEnd_Hold, 100, {0, 50, 99, 100});
    std::vector<s32> times;
    std::vector<std::vector<u32>> fired;
    for (int i = 0; i < 9; ++i) {
        Step(16);
        times.push_back(object->CurTime);
        fired.push_back(TakeMessages());
    }
    // The seventh step goes from 96 to 112 and the time is left past the length of 100. The next
    // one parks it at length + 1200 = 1300, where it stays and fires nothing more.
    EXPECT_EQ(times, (std::vector<s32>{16, 32, 48, 64, 80, 96, 112, 1300, 1300}));
    // A step covers its start but not its end: 0 fires in the step from 0 to 16, and 50 in the
    // fourth, from 48 to 64.
    EXPECT_EQ(fired[0], (std::vector<u32>{1000}));
    EXPECT_EQ(fired[3], (std::vector<u32>{1050}));
    // The crossing update fires 96 up to and including the length.
    EXPECT_EQ(fired[6], (std::vector<u32>{1099, 1100}));
    EXPECT_TRUE(fired[7].empty());
    EXPECT_TRUE(fired[8].empty());
}

// A held script fires an event at its length once per pass, whether a step crosses the length or lands
// on it exactly (1152, 1200, 1248 with steps of 48), and a script of no length fires its event once.
TEST_F(ScriptTest, HoldFiresTheEventAtTheLengthOnce) {
    const struct {
        s32 length, step, steps;
        // With length 1190, step 25 reaches 1200 and crosses the end, then step 26 parks at 1190 +
        // 1200 = 2390. With length 1200, step 25 lands on the end, so parking comes one step
        // later, at 2400.
        std::vector<s32> times;  // the last three times
    } cases[] = {
        {1200, 48, 27, {1200, 1248, 2400}},
        {1190, 48, 27, {1200, 2390, 2390}},
        {0, 48, 3, {48, 1200, 1200}},
    };
    for (const auto& c : cases) {
        TakeMessages();
        // Start adds events, so the event of the previous case has to go or it would fire in this
        // one too.
        script->Events.SetCount(0);
        Start(FEScriptEnd_Hold, c.length, {c.length});
        std::vector<s32> times;
        u32 fired = 0;
        for (s32 i = 0; i < c.steps; ++i) {
            Step(c.step);
            times.push_back(object->CurTime);
            for (u32 id : TakeMessages()) {
                fired += id == static_cast<u32>(1000 + c.length) ? 1u : 0u;
            }
        }
        EXPECT_EQ(fired, 1u) << "length " << c.length;
        EXPECT_EQ(std::vector<s32>(times.end() - 3, times.end()), c.times) << "length " << c.length;
        // Started again, the next pass fires it again.
        object->SetScript(script, true);
        for (s32 i = 0; i < c.steps; ++i) {
            Step(c.step);
            // Every message counts here, not just the expected identifier, so a stray one would
            // also push the total past 2.
            fired += static_cast<u32>(TakeMessages().size());
        }
        EXPECT_EQ(fired, 2u) << "length " << c.length;
    }
}

TEST_F(ScriptTest, LoopWrapsAndSplitsEvents) {
    Start(FEScriptEnd_Loop, 100, {5, 12, 98});
    // Setting the time directly passes over the earlier events without firing them.
    object->CurTime = 96;
    Step(16);
    EXPECT_EQ(object->CurTime, 12);
    // 96 + 16 = 112 wraps to 12. The step is split into 96 up to the end, which fires 98, and 0 up
    // to 12, which fires 5. The event at 12 lies on the open end and waits for the next step.
    EXPECT_EQ(TakeMessages(), (std::vector<u32>{1098, 1005}));
    Step(16);
    EXPECT_EQ(object->CurTime, 28);
    EXPECT_EQ(TakeMessages(), (std::vector<u32>{1012}));
}

// A length of 0 cannot serve as a divisor for wrapping, so this case needs its own answer: the
// time stays at 0.
TEST_F(ScriptTest, LoopOfLengthZeroStaysAtZero) {
    Start(FEScriptEnd_Loop, 0, {});
    for (int i = 0; i < 3; ++i) {
        Step(48);
        EXPECT_EQ(object->CurTime, 0);
    }
}

TEST_F(ScriptTest, ChainedScriptTakesTheOverflow) {
    auto* next = new FEScript;
    next->SetName("NEXT");
    next->Length = 200;
    next->Events.AddEvent(2000, static_cast<u32>(FETARGET_Game), 10);
    object->Scripts.AddTail(next);
    script->pChainTo = next;
    Start(FEScriptEnd_Hold, 100, {100});
    object->CurTime = 90;
    // 90 + 30 = 120 is 20 past the end, so the next script begins at 20 instead of 0. The first
    // script's end event fires before the next script's event at 10, both within this one step.
    // The chain takes precedence over the parking of a held script.
    Step(30);
    EXPECT_EQ(object->pCurrentScript, next);
    EXPECT_EQ(object->CurTime, 20);
    EXPECT_EQ(TakeMessages(), (std::vector<u32>{1100, 2000}));
}

TEST_F(ScriptTest, PingPongPlaysBackwardThenWraps) {
    // The length is set before SetTrack, which copies it into the track; Start sets the same value
    // again later.
    script->Length = 100;
    script->SetTrackCount(1);
    FEKeyTrack& pos = SetTrack(*script, 0, FEKeyType_Vector3, 7, Vec3(0, 0, 0));
    pos.InterpAction = FEInterpAction_PingPong;
    AddKey(pos, 0, Vec3(0, 0, 0));
    AddKey(pos, 100, Vec3(100, 0, 0));
    Start(FEScriptEnd_PingPong, 100, {});
    object->CurTime = 80;
    Step(40);  // 120: mirrored to 80
    // The time itself is not mirrored. It runs over both directions, 0 to 200, and only the
    // sampled position turns back: 200 - 120 = 80.
    EXPECT_EQ(object->CurTime, 120);
    EXPECT_FLOAT_EQ(object->GetObjData()->Pos.x, 80.0f);
    Step(90);  // 210: wraps to 10
    EXPECT_EQ(object->CurTime, 10);
    EXPECT_FLOAT_EQ(object->GetObjData()->Pos.x, 10.0f);
}

TEST_F(ScriptTest, LinearTracksClampAndRound) {
    script->Length = 100;
    script->SetTrackCount(2);
    FEKeyTrack& pos = SetTrack(*script, 0, FEKeyType_Vector3, 7, Vec3(5, 0, 0));
    AddKey(pos, 0, Vec3(0, 0, 0));
    AddKey(pos, 100, Vec3(10, 0, 0));
    FEKeyTrack& frame = SetTrack(*script, 1, FEKeyType_Integer, 17, Int(3));
    AddKey(frame, 0, Int(0));
    AddKey(frame, 100, Int(1));
    FEObject image;
    ASSERT_TRUE(image.AllocateData(88));

    const struct {
        s32 t;
        float x;
        s32 frame;
    } cases[] = {{0, 5, 3}, {50, 10, 4}, {100, 15, 4}, {150, 15, 4}, {25, 7.5f, 3}};
    for (const auto& c : cases) {
        FEGenericVal out{};
        FEKeyInterp(&pos, c.t, &out);
        EXPECT_FLOAT_EQ(out.v3.x, c.x) << c.t;
        FEKeyInterp(&frame, c.t, &out);
        EXPECT_EQ(out.i, c.frame) << c.t;
    }
}

TEST_F(ScriptTest, ColourAndQuaternionBlends) {
    script->Length = 100;
    script->SetTrackCount(2);
    FEKeyTrack& colour = SetTrack(*script, 0, FEKeyType_Color, 0, Col(0, 0, 0, 255));
    AddKey(colour, 0, Col(0, 0, 0, 0));
    AddKey(colour, 100, Col(255, 101, 0, -255));
    FEGenericVal out{};
    FEKeyInterp(&colour, 50, &out);
    // trunc(0.5 + base + p + (n - p) x blend) per channel.
    EXPECT_EQ(out.c, FEColor(128, 51, 0, 128));

    FEKeyTrack& turn = SetTrack(*script, 1, FEKeyType_Quaternion, 10, Quat(0, 0, 0, 1));
    const float s = std::sin(0.5f);  // half of a 1-radian turn about z
    AddKey(turn, 0, Quat(0, 0, 0, 1));
    AddKey(turn, 100, Quat(0, 0, s, std::cos(0.5f)));
    FEKeyInterp(&turn, 50, &out);
    // Quaternions hold half angles: the key is a turn of 1 radian stored as 0.5, so half of that
    // turn has 0.25.
    EXPECT_NEAR(out.q.z, std::sin(0.25f), 1e-5f);
    EXPECT_NEAR(out.q.w, std::cos(0.25f), 1e-5f);
    // The base multiplies in: key x base.
    turn.BaseKey.Val = Quat(0, 0, s, std::cos(0.5f));
    FEKeyInterp(&turn, 100, &out);
    // The key and the base are each a 1-radian turn about z. Together they make 2 radians, a half
    // angle of 1.
    EXPECT_NEAR(out.q.z, std::sin(1.0f), 1e-5f);
}

TEST_F(ScriptTest, LoopAndStepTracks) {
    script->Length = 100;
    script->SetTrackCount(2);
    FEKeyTrack& loop = SetTrack(*script, 0, FEKeyType_Vector3, 7, Vec3(0, 0, 0));
    loop.InterpAction = FEInterpAction_Loop;
    AddKey(loop, 20, Vec3(0, 0, 0));
    AddKey(loop, 80, Vec3(60, 0, 0));
    FEGenericVal out{};
    FEKeyInterp(&loop, 90, &out);  // from 80 back to 20 over 40 ticks
    EXPECT_FLOAT_EQ(out.v3.x, 45.0f);
    FEKeyInterp(&loop, 10, &out);  // before the first key
    // Time 10 counts as 110, 30 of the 40 ticks on the way from the key at 80 to the key at 20: 60
    // x (1 - 30/40) = 15.
    EXPECT_FLOAT_EQ(out.v3.x, 15.0f);

    // Step keys replace the base instead of adding to it. The base of 9 shows before the first key
    // and beyond the track's length: 100 still gives the last key, 101 gives 9.
    FEKeyTrack& step = SetTrack(*script, 1, FEKeyType_Integer, 17, Int(9), FEInterp_Step);
    AddKey(step, 0, Int(1));
    AddKey(step, 50, Int(2));
    const struct {
        s32 t;
        s32 value;
    } cases[] = {{-1, 9}, {0, 1}, {49, 1}, {50, 2}, {100, 2}, {101, 9}};
    for (const auto& c : cases) {
        FEKeyInterp(&step, c.t, &out);
        EXPECT_EQ(out.i, c.value) << c.t;
    }
}

TEST_F(ScriptTest, SetBaseValueAtPassesThroughTheValue) {
    script->Length = 100;
    script->SetTrackCount(2);
    FEKeyTrack& pos = SetTrack(*script, 0, FEKeyType_Vector3, 7, Vec3(1, 2, 3));
    AddKey(pos, 0, Vec3(0, 0, 0));
    AddKey(pos, 100, Vec3(10, 20, 30));
    pos.InterpAction |= FEInterpAction_Finished;
    // The keys stay as they are and the base moves. At 50 they contribute (5, 10, 15), so the base
    // becomes (95, 90, 85); at 100 x is then 95 + 10 = 105. The finished mark is cleared as well.
    pos.SetBaseValueAt(50, FEVector3{100, 100, 100});
    EXPECT_EQ(pos.InterpAction & FEInterpAction_Finished, 0);
    FEGenericVal out{};
    FEKeyInterp(&pos, 50, &out);
    EXPECT_FLOAT_EQ(out.v3.x, 100.0f);
    EXPECT_FLOAT_EQ(out.v3.z, 100.0f);
    FEKeyInterp(&pos, 100, &out);  // the shape is kept
    EXPECT_FLOAT_EQ(out.v3.x, 105.0f);

    FEKeyTrack& colour = SetTrack(*script, 1, FEKeyType_Color, 0, Col(10, 10, 10, 10), FEInterp_Linear);
    // True means a new key was made. The second call finds a key at 40, returns false and leaves
    // its value at 50. The value is stored as given, without taking off the base of 10;
    // SetBaseValueAt then moves the base to 20, since 20 + 50 = 70.
    EXPECT_TRUE(colour.SetKeyValueAt(40, FEColor(50, 50, 50, 50)));
    EXPECT_FALSE(colour.SetKeyValueAt(40, FEColor(60, 60, 60, 60)));
    EXPECT_EQ(colour.DeltaKeys.GetHead()->Data.Val.c, FEColor(50, 50, 50, 50));
    colour.SetBaseValueAt(40, FEColor(70, 70, 70, 70));
    FEKeyInterp(&colour, 40, &out);
    EXPECT_EQ(out.c, FEColor(70, 70, 70, 70));
}

TEST_F(ScriptTest, InvisibleObjectsKeepTheirOtherData) {
    script->Length = 100;
    script->SetTrackCount(2);
    // The colour track sits in the first slot, and its alpha decides whether the position track
    // after it is applied.
    FEKeyTrack& colour = SetTrack(*script, 0, FEKeyType_Color, 0, Col(255, 255, 255, 0));
    AddKey(colour, 0, Col(0, 0, 0, 0));
    AddKey(colour, 100, Col(0, 0, 0, 200));
    FEKeyTrack& pos = SetTrack(*script, 1, FEKeyType_Vector3, 7, Vec3(0, 0, 0));
    AddKey(pos, 0, Vec3(0, 0, 0));
    AddKey(pos, 100, Vec3(100, 0, 0));
    // -7 lies outside the 0 to 100 the position track can produce, so finding it later shows that
    // nothing was written.
    object->GetObjData()->Pos = {-7, 0, 0};
    Start(FEScriptEnd_Hold, 100, {});
    for (bool executing : {true, false}) {
        package->bExecuting = executing;
        object->CurTime = -48;
        Step(48);  // time 0: alpha 0
        EXPECT_EQ(object->GetObjData()->Col.a, 0);
        EXPECT_FLOAT_EQ(object->GetObjData()->Pos.x, -7.0f) << executing;
    }
    package->bExecuting = true;
    Step(50);
    EXPECT_EQ(object->GetObjData()->Col.a, 100);
    // Position 50 also shows that the time had reached 0 in the second round, while the package
    // was not executing: from -48 this step would have ended at 2.
    EXPECT_FLOAT_EQ(object->GetObjData()->Pos.x, 50.0f);
}

TEST_F(ScriptTest, ConstantTracksAreRememberedUntilTheScriptChanges) {
    script->Length = 100;
    script->SetTrackCount(2);
    SetTrack(*script, 0, FEKeyType_Color, 0, Col(255, 255, 255, 255));
    FEKeyTrack& size = SetTrack(*script, 1, FEKeyType_Vector3, 14, Vec3(2, 2, 2));
    Start(FEScriptEnd_Hold, 100, {});
    Step(10);
    // One bit per track slot: 3 marks slots 0 and 1 as constant. Neither track has keys, so a
    // single evaluation is enough, and a later change to a base goes unnoticed until SetScript
    // clears the bits.
    EXPECT_EQ(object->DataStatic, 3u);
    EXPECT_FLOAT_EQ(object->GetObjData()->Size.x, 2.0f);
    EXPECT_NE(object->Flags & FEOBJ_TracksEvaluated, 0u);
    // Constant tracks are not evaluated again.
    size.BaseKey.Val = Vec3(4, 4, 4);
    Step(10);
    EXPECT_FLOAT_EQ(object->GetObjData()->Size.x, 2.0f);
    EXPECT_EQ(object->Flags & FEOBJ_TracksEvaluated, 0u);
    // A new current script forgets them.
    object->SetScript(script, true);
    EXPECT_EQ(object->DataStatic, 0u);
    Step(10);
    EXPECT_FLOAT_EQ(object->GetObjData()->Size.x, 4.0f);
}

TEST_F(ScriptTest, ChangeBitsHeldUntilAFrameIsDrawn) {
    Start(FEScriptEnd_Hold, 0, {});
    // The time is far past the end and the script has no tracks, so the steps bring no new data
    // change of their own to confuse the flags.
    object->CurTime = 5000;
    object->Flags |= FEOBJ_Changed;
    // This is a static mask shared by all packages: set bits keep the matching change flags
    // through an update, and zero lets them go. The test leaves it at zero.
    FEPackage::uHoldDirtyFlags = 0xFFFFFFFFu;  // no frame drawn since the last update
    Step(16);
    EXPECT_NE(object->Flags & FEOBJ_Changed, 0u);
    EXPECT_NE(object->Flags & FEOBJ_RenderDirty, 0u);
    FEPackage::uHoldDirtyFlags = 0;
    Step(16);
    EXPECT_EQ(object->Flags & FEOBJ_Changed, 0u);
    Step(16);
    // Clearing takes two steps: the first drops the changed bit, and after the second the
    // render-dirty bit is gone too.
    EXPECT_EQ(object->Flags & (FEOBJ_ChangeBits | FEOBJ_RenderDirty), 0u);
}

TEST_F(ScriptTest, MoveToTracksStartFromTheCurrentValue) {
    script->Length = 100;
    script->SetTrackCount(1);
    FEKeyTrack& pos = SetTrack(*script, 0, FEKeyType_Vector3, 7, Vec3(10, 0, 0), FEInterp_LinearMoveTo);
    AddKey(pos, 0, Vec3(0, 0, 0));
    AddKey(pos, 100, Vec3(50, 0, 0));
    // The position must be in place before Start, since SetScript reads it to rewrite the first
    // key.
    object->GetObjData()->Pos = {30, 0, 0};
    Start(FEScriptEnd_Hold, 100, {});
    // The key is an offset from the base: 30 - 10 = 20. Halfway, the object is then at 10 + (20 +
    // 50) / 2 = 45.
    EXPECT_FLOAT_EQ(pos.DeltaKeys.GetHead()->Data.Val.v3.x, 20.0f);
    Step(50);
    EXPECT_FLOAT_EQ(object->GetObjData()->Pos.x, 45.0f);  // halfway from 30 to 60
}

TEST_F(ScriptTest, TracksOutsideTheDataAreNeverEvaluated) {
    Morwel::PlatformTraceCapture trace;
    script->SetTrackCount(2);
    // Alpha is 255 so that the second track is not skipped merely because the object is invisible.
    SetTrack(*script, 0, FEKeyType_Color, 0, Col(1, 2, 3, 255));
    SetTrack(*script, 1, FEKeyType_Vector3, 17, Vec3(9, 9, 9));  // bytes 68-79 of a 68-byte block
    const FEObjData before = *object->GetObjData();
    Start(FEScriptEnd_Hold, 0, {});
    Step(1);
    EXPECT_EQ(object->GetObjData()->Col, FEColor(1, 2, 3, 255));
    EXPECT_FLOAT_EQ(object->GetObjData()->Size.x, before.Size.x);
    EXPECT_TRUE(trace.Contains("outside the 68-byte data"));

    EXPECT_EQ(script->FindTrack(0), &script->pTracks[0]);
    // FindTrack takes a parameter number, not a word offset: 5 finds the track at word 17. That
    // track is still found although it is not evaluated. Numbers without a matching track give
    // null.
    EXPECT_EQ(script->FindTrack(5), &script->pTracks[1]);
    EXPECT_EQ(script->FindTrack(11), nullptr);
    EXPECT_EQ(script->FindTrack(255), nullptr);
}

TEST_F(ScriptTest, CommonScriptsAreTheFallback) {
    EXPECT_EQ(object->FindScript(FEScriptID_White), engine->CommonScripts.Find(FEScriptID_White));
    object->SetScript(FEScriptID_Invisible, false);
    ASSERT_NE(object->pCurrentScript, nullptr);
    Step(48);
    // The object starts out white, so going to zero and back to 255 shows that both common scripts
    // really wrote the colour.
    EXPECT_EQ(object->GetObjData()->Col, FEColor(0, 0, 0, 0));
    object->SetScript(FEScriptID_White, false);
    Step(48);
    EXPECT_EQ(object->GetObjData()->Col, FEColor(255, 255, 255, 255));
    EXPECT_EQ(object->FindScript(FEHash("MISSING")), nullptr);
}

TEST_F(FEngTest, ReferenceListsShareAndForget) {
    FEKeyTrack owner;
    for (s32 t : {100, 0, 50, 50}) {
        auto* key = new FEKeyNode;
        key->Data.tTime = t;
        // The value records the insertion order: 100, 1, 52 and 53. Sorted by time, the second
        // node must be 52, the earlier of the two keys at 50.
        key->Data.Val.i = t + static_cast<s32>(owner.DeltaKeys.GetNumElements());
        owner.InsertKey(key);
    }
    // Ascending, an equal time after the existing ones.
    EXPECT_EQ(owner.DeltaKeys.GetHead()->Next()->Data.Val.i, 52);
    {
        FERefList ref;
        FERefList chained;
        ref.ReferenceList(&owner.DeltaKeys);
        // A reference to a reference leads to the owner's nodes. When both go out of scope, the
        // owner still has its four keys.
        chained.ReferenceList(&ref);
        EXPECT_TRUE(ref.IsReference());
        EXPECT_EQ(chained.GetHead(), owner.DeltaKeys.GetHead());
        EXPECT_EQ(chained.GetNumElements(), 4u);
    }
    EXPECT_EQ(owner.DeltaKeys.GetNumElements(), 4u);

    FEKeyTrack copy;
    // Assigning from a track that owns its keys duplicates the nodes, so the heads differ. The
    // owner is declared first and therefore destroyed last, after the tracks that refer to its
    // list.
    copy = owner;
    EXPECT_FALSE(copy.DeltaKeys.IsReference());
    EXPECT_NE(copy.DeltaKeys.GetHead(), owner.DeltaKeys.GetHead());
    EXPECT_EQ(copy.DeltaKeys.GetNumElements(), 4u);
    FEKeyTrack shared;
    shared.DeltaKeys.ReferenceList(&owner.DeltaKeys);
    copy = shared;  // a referencing source makes a reference
    EXPECT_TRUE(copy.DeltaKeys.IsReference());
    EXPECT_EQ(copy.DeltaKeys.GetHead(), owner.DeltaKeys.GetHead());
}

}  // namespace

namespace {

// Values and times read from files may sit at the ends of their ranges: sums wrap, conversions
// saturate and time differences do not overflow.
TEST(FEKeyTrackLimitsTest, ExtremeValuesAndTimes) {
    FEKeyTrack colour;
    colour.ParamType = FEKeyType_Color;
    colour.ParamSize = 16;
    colour.InterpType = FEInterp_Linear;
    colour.InterpAction = FEInterpAction_Loop;
    colour.Length = 0x7FFFFFFF;
    colour.BaseKey.Val.c = FEColor(0x7FFFFFFF, 0, 0, 0);
    FEKeyNode first;
    first.Data.tTime = -0x7FFFFFFF;
    first.Data.Val.c = FEColor(0x7FFFFFFF, 0, 0, 0);
    FEKeyNode last;
    last.Data.tTime = 0x7FFFFFFF;
    last.Data.Val.c = FEColor(-0x7FFFFFFF, 0, 0, 0);
    // The nodes are linked directly, without InsertKey, so the caller must give them in time
    // order.
    colour.DeltaKeys.AddNode(nullptr, &first);
    colour.DeltaKeys.AddNode(&first, &last);
    FEGenericVal out{};
    // The keys are 0xFFFFFFFE ticks apart, more than an s32 can hold. Time 0 is midway, where
    // their offsets cancel out and leave the base. In single precision 0x7FFFFFFF rounds up to
    // 2147483648, one more than an s32 holds, hence the saturation.
    FEKeyInterp(&colour, 0, &out);
    EXPECT_EQ(out.c.b, 0x7FFFFFFF);  // saturated, not undefined
    // The nodes are on the stack and, being declared after the track, are destroyed before it.
    // Unlinking them leaves the track's destructor an empty list.
    colour.DeltaKeys.RemHead();
    colour.DeltaKeys.RemHead();
}

}  // namespace
