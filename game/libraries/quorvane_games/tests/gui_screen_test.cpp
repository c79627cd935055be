// Screens on the real UI manager: packages written by the package writer, loaded as "FEngScreen"
// assets and pushed by name. Screen holders replace code before package, code objects answer their
// package's messages, full screens start their intro then the wobble, the default-button request, the
// last button pressed and the sound map; sub-screens bound into instance objects and TV screens.
#include <gtest/gtest.h>

#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEMsgResponse.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "testing/fng_writer.h"
#include "ui_manager_fixture.h"

namespace {

using Testing::FngObject;
using Testing::FngResponse;
using Testing::FngScript;
using Testing::FngWriter;

// Object data is a list of 32-bit words, so floats are stored by their bits.
u32 ScreenFloat(float v) { return FngWriter::FloatBits(v); }

std::vector<u32> ScreenBaseData() {
    return {255, 255, 255, 255, 0, 0, 0, ScreenFloat(0), ScreenFloat(0), ScreenFloat(0), ScreenFloat(0), ScreenFloat(0), ScreenFloat(0), ScreenFloat(1), ScreenFloat(1), ScreenFloat(1), ScreenFloat(1)};
}

// Images need four floats after the 17 base words, 21 in all.
std::vector<u32> ImageData() {
    std::vector<u32> data = ScreenBaseData();
    data.insert(data.end(), {ScreenFloat(0), ScreenFloat(0), ScreenFloat(1), ScreenFloat(1)});
    return data;
}

// PING is what the tests send; PONG and WOBBLED are what the package sends back to its screen
// code. With separate ids, a recorded event shows which response fired.
const u32 kPing = FEHash("PING");
const u32 kPong = FEHash("PONG");
const u32 kWobbled = FEHash("WOBBLED");

// The script has no tracks, since the tests only look at which script is current, by its id.
FngScript NamedScript(const char* name) {
    FngScript script;
    script.id = FEHash(name);
    script.name = name;
    script.length = 10;
    return script;
}

// A group and a string both named "Title" (the string inside the group), a second string "Title",
// the buttons "Play" and "Locked" (excluded from selection), and "Mark", which runs "First" on INTRO
// and "Second" on WOBBLE. The package answers PING with PONG to the game and WOBBLE with WOBBLED.
std::vector<u8> MenuPackage(const char* name) {
    FngWriter w(name);
    // Matches the two objects below that carry FEOBJ_Button; keep the number in step when adding a
    // button.
    w.Buttons(2);
    const u32 title = FEHashUpper("Title");
    w.Object(FngObject{FE_Group, 10, title, 0, 0xFFFF, 0, ScreenBaseData(), {}, {}, {}});
    // The 10 is the group's GUID and makes this string its child, so a search by type and hash
    // reaches it before string 12.
    w.Object(FngObject{FE_String, 11, title, 0, 0xFFFF, 10, {}, {}, {}, {}});
    w.Object(FngObject{FE_String, 12, title, 0, 0xFFFF, 0, {}, {}, {}, {}});
    w.Object(FngObject{FE_Image, 20, FEHashUpper("Play"), FEOBJ_Button, 0xFFFF, 0, ImageData(), {}, {}, {}});
    // Still a button, so a press on it is recorded, but the skip flag keeps it from being selected
    // as the default.
    w.Object(FngObject{FE_Image, 21, FEHashUpper("Locked"), FEOBJ_Button | FEOBJ_SkipNavigation, 0xFFFF, 0,
                       ImageData(), {}, {}, {}});
    FngObject mark{FE_Image, 30, FEHashUpper("Mark"), 0, 0xFFFF, 0, ImageData(), {}, {}, {}};
    mark.scripts = {NamedScript("First"), NamedScript("Second")};
    mark.responses = {{FEMSG_Intro, {{FERESP_RunScript, FEHash("First"), "", 0}}},
                      {FEMSG_Wobble, {{FERESP_RunScript, FEHash("Second"), "", 0}}}};
    w.Object(mark);
    // The target lists name Mark by its GUID, 30. They and the responses above have to agree: the
    // list says who gets the message, the response what it does there.
    w.Targets(FEMSG_Intro, {30});
    w.Targets(FEMSG_Wobble, {30});
    // This response belongs to the package and not to an object. It sends PONG to the game side,
    // where it arrives in HandleEvent of the code attached to the package.
    w.PackageResponse(FngResponse{kPing, {{FERESP_MessageToGame, kPong, "", 0}}});
    w.PackageResponse(FngResponse{FEMSG_Wobble, {{FERESP_MessageToGame, kWobbled, "", 0}}});
    return w.Build();
}

// A parent whose instance object "Slot" shows nothing, and a TV package whose instance "Element"
// shows "Child.fng" through a package resource.
std::vector<u8> ParentPackage() {
    FngWriter w("Parent");
    // 0xFFFF means no resource here, so the slot stays empty until a test binds a package to it.
    w.Object(FngObject{FE_Instance, 40, FEHashUpper("Slot"), 0, 0xFFFF, 0, ScreenBaseData(), {}, {}, {}});
    return w.Build();
}

std::vector<u8> TvPackage() {
    FngWriter w("Tv");
    w.Resource(Testing::FngResource{"Child.fng", 1, 9, 0, 0, 0});
    // The fifth value is 0 where the other objects have 0xFFFF: it selects the package's first
    // resource, the "Child.fng" entry above.
    w.Object(FngObject{FE_Instance, 50, FEHashUpper("Element"), 0, 0, 0, ScreenBaseData(), {}, {}, {}});
    return w.Build();
}

// Walks the engine's list of active packages and compares addresses only, so it can be asked about
// a package that was already unloaded. An address may be used again, though, so a match doesn't
// prove it is the same package.
bool IsActive(const FEPackage* package) {
    for (FEPackage* p = gFEngManager.GetFEngine()->PackList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        if (p == package) {
            return true;
        }
    }
    return false;
}

// A full screen that records what reaches it and whether its package was still active when it went.
struct Probe : cFeScreen {
    explicit Probe(FEPackage* package) : cFeScreen(package) { ++alive; }
    ~Probe() override {
        // Runs before the base class destructor, so the package pointer is still the one the
        // screen was built on. A screen without a package records false.
        packageActiveWhenDestroyed = m_pPackage != nullptr && IsActive(m_pPackage);
        --alive;
    }
    void HandleEvent(u32 message, FEObject*, u32) override { events.push_back(message); }

    std::vector<u32> events;
    static inline int alive = 0;
    static inline bool packageActiveWhenDestroyed = false;
};

// Plain screen code, as widgets and sub-screens are.
struct Widget : cFeBase {
    explicit Widget(FEPackage* package) : cFeBase(package) {}
    void HandleEvent(u32 message, FEObject*, u32) override { events.push_back(message); }
    std::vector<u32> events;
};

// Registers the packages as loadable assets but pushes none; each test pushes what it needs by
// name. Menu, Other and Child have the same content under different names, so one can replace
// another and still answer the same messages.
class GUIScreenTest : public UiManagerTest {
protected:
    void SetUp() override {
        UiManagerTest::SetUp();
        AddPackage("Menu.fng", MenuPackage("Menu"));
        AddPackage("Other.fng", MenuPackage("Other"));
        AddPackage("Parent.fng", ParentPackage());
        AddPackage("Child.fng", MenuPackage("Child"));
        AddPackage("Tv.fng", TvPackage());
        // The played sounds are kept in a global, so sounds from an earlier test would upset the
        // counts.
        gAudioInterface.ClearPlayed();
        Probe::alive = 0;
    }

    static FEObject* Find(FEPackage* package, const char* name, u32 type) {
        return FindGUIObject(package, type, FEHashUpper(name));
    }
};

// Follows one holder through three screens: a first, a replacement and one whose package doesn't
// exist. The order inside a replacement matters, because a screen's destructor may still use its
// package, so the code must go first and the package after it.
TEST_F(GUIScreenTest, SetPackageReplacesTheObjectBeforeItsPackage) {
    GUIScreen holder(3);
    Probe* first = holder.SetPackage(PackageIdentifier<Probe>("Menu.fng"), 1, false);
    ASSERT_NE(first, nullptr);
    FEPackage* menu = first->GetPackage();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(holder.m_Package, first);
    EXPECT_TRUE(IsActive(menu));
    // This link is how the package's messages find their way to the screen's HandleEvent.
    EXPECT_EQ(FEInterface::GetScreen(menu), first) << "the object is the package's screen code";
    EXPECT_EQ(menu->Priority, 3) << "pushed at the holder's layer";

    // Objects of the pushed package are found by type and hash, the first in walk order.
    EXPECT_EQ(GUIGroup(menu, FEHashUpper("Title")).object->GUID, 10u);
    EXPECT_EQ(GUIString(menu, FEHashUpper("Title")).object->GUID, 11u);
    EXPECT_FALSE(GUIImage(menu, FEHashUpper("Title")).IsValid());

    Probe* second = holder.SetPackage(PackageIdentifier<Probe>("Other.fng"), 1, false);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Probe::packageActiveWhenDestroyed) << "the old object went while its package was still up";
    // By name: the next package may be built where the unloaded one was.
    EXPECT_EQ(gFEngManager.GetFEngine()->PackList.FindPackage("Menu"), nullptr) << "then its package was unloaded";
    EXPECT_EQ(Probe::alive, 1);
    EXPECT_TRUE(IsActive(second->GetPackage()));

    Probe* missing = holder.SetPackage(PackageIdentifier<Probe>("Missing.fng"), 1, false);
    ASSERT_NE(missing, nullptr) << "a package that is not loaded still gives a screen object";
    EXPECT_EQ(missing->GetPackage(), nullptr);
    // With no package there is nobody to answer, so the send must do nothing instead of following
    // a null pointer.
    missing->SendMessageTo(kPing, FETargetCode(FETARGET_Package));
    EXPECT_TRUE(missing->events.empty());

    holder.Clear();
    EXPECT_EQ(Probe::alive, 0);
}

TEST_F(GUIScreenTest, TheCurrentScreenTakesTheUiControllersMask) {
    // Controller 2 becomes mask 1 << 2 = 4, which the pushed package must carry.
    GuiComponentsDetail::activeController = 2;
    GUIScreen& current = *GetCurrentGUIScreen();
    EXPECT_EQ(current.m_Layer, 1u);
    // Passes only the identifier, so the mask comes from the active controller instead of the
    // explicit 1 given in the other tests.
    Probe* probe = current.SetPackage(PackageIdentifier<Probe>("Menu.fng"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->GetPackage()->Controllers, 4u);
    EXPECT_FALSE(probe->GetPackage()->bErrorScreen);
    current.Clear();
    // The active controller is global and would otherwise reach the next test.
    GuiComponentsDetail::ResetForTests();
}

TEST_F(GUIScreenTest, ScreenCodeAnswersItsPackageAndDetachesWhenItGoes) {
    // Pushed without a holder, so the test owns the package and has to unload it itself at the
    // end.
    FEPackage* menu = gFEngManager.PushPackage("Menu.fng", 1, false, 2);
    ASSERT_NE(menu, nullptr);
    FEPackage* package = nullptr;
    {
        Widget widget(menu);
        package = widget.GetPackage();
        // PING goes to the package, whose response sends PONG to the game, and that calls
        // HandleEvent on the widget. The whole round trip ends inside this call, so no update is
        // needed before checking.
        widget.SendMessageTo(kPing, FETargetCode(FETARGET_Package));
        EXPECT_EQ(widget.events, std::vector<u32>{kPong}) << "the package's answer has arrived on return";
    }
    EXPECT_EQ(package, menu);
    EXPECT_EQ(FEInterface::GetScreen(menu), nullptr) << "destroyed code is detached";
    EXPECT_TRUE(IsActive(menu)) << "and leaves the package loaded";

    Widget nowhere(nullptr);
    nowhere.SendMessageTo(kPing, FETargetCode(FETARGET_Package));
    EXPECT_TRUE(nowhere.events.empty());
    gFEngManager.UnloadPackage(menu);
}

TEST_F(GUIScreenTest, ScreensStartWithIntroThenWobble) {
    // A non-zero start value, so the check for 0 below proves that starting a screen resets it.
    cFeScreen::m_WiiActiveControllerState = 7;
    FEPackage* other = gFEngManager.PushPackage("Other.fng", 1, false, 2);
    // Created on the heap so that it can be deleted before its package at the end; a local would
    // live until the test returns, after the unload.
    auto* below = new Widget(other);
    GUIScreen holder(3);
    Probe* probe = holder.SetPackage(PackageIdentifier<Probe>("Menu.fng"), 1, false);
    ASSERT_NE(probe, nullptr);
    FEObject* mark = Find(probe->GetPackage(), "Mark", FE_Image);
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(mark->pCurrentScript, nullptr);
    // Each message runs a different script on Mark, so the current one tells which message came
    // last. In the reverse order, "First" would be left running.
    EXPECT_EQ(mark->pCurrentScript->ID, FEHash("Second")) << "INTRO ran first, WOBBLE after it";
    EXPECT_EQ(below->events, std::vector<u32>{kWobbled}) << "WOBBLE goes to every active package";
    EXPECT_EQ(cFeScreen::m_WiiActiveControllerState, 0u);
    // All bits set stands for no button pressed yet, while the default button uses 0 for none.
    EXPECT_EQ(probe->m_LastButtonPressed, 0xFFFFFFFFu);
    EXPECT_EQ(probe->m_DefaultButtonHash, 0u);
    // The start-up sound map has 11 rows; adding or removing a row means changing this number.
    EXPECT_EQ(probe->m_soundMap_last - probe->m_soundMap_first, 11);
    holder.Clear();
    delete below;  // code first, then its package
    gFEngManager.UnloadPackage(other);
}

// The return value says whether the message was consumed, not whether the selection moved. Locked
// shows the difference: the button exists, so the result is true, but the current button stays as
// it was. Without a default, a matching button or a package the result is false.
TEST_F(GUIScreenTest, DefaultButtonRequest) {
    GUIScreen holder(3);
    Probe* probe = holder.SetPackage(PackageIdentifier<Probe>("Menu.fng"), 1, false);
    ASSERT_NE(probe, nullptr);
    FEPackage* menu = probe->GetPackage();
    FEObject* play = Find(menu, "Play", FE_Image);
    FEObject* before = menu->GetCurrentButton();

    EXPECT_FALSE(probe->HandleDefaultButtonMsg(FEMSG_SetDefaultButton)) << "no default button set";
    probe->SetDefaultButton(FEHashUpper("Nothing"));
    EXPECT_FALSE(probe->HandleDefaultButtonMsg(FEMSG_SetDefaultButton)) << "no button has the hash";
    probe->SetDefaultButton(FEHashUpper("Locked"));
    EXPECT_TRUE(probe->HandleDefaultButtonMsg(FEMSG_SetDefaultButton)) << "consumed";
    EXPECT_EQ(menu->GetCurrentButton(), before) << "an excluded button is not selected";
    probe->SetDefaultButton(FEHashUpper("Play"));
    EXPECT_FALSE(probe->HandleDefaultButtonMsg(kPing)) << "another message";
    EXPECT_TRUE(probe->HandleDefaultButtonMsg(FEMSG_SetDefaultButton));
    EXPECT_EQ(menu->GetCurrentButton(), play);

    // Built outside a holder with no package, so the request has no button list to search.
    Probe detached(nullptr);
    detached.SetDefaultButton(FEHashUpper("Play"));
    EXPECT_FALSE(detached.HandleDefaultButtonMsg(FEMSG_SetDefaultButton)) << "no package";
    holder.Clear();
}

TEST_F(GUIScreenTest, SpecialEventsRecordPressedButtonsAndPlaySounds) {
    GUIScreen holder(3);
    Probe* probe = holder.SetPackage(PackageIdentifier<Probe>("Menu.fng"), 1, false);
    ASSERT_NE(probe, nullptr);
    FEPackage* menu = probe->GetPackage();
    FEngine* engine = gFEngManager.GetFEngine();
    // Queues the message as a special event and empties the queue at once, so its effects can be
    // checked on the next line.
    auto raise = [&](u32 message, FEObject* from) {
        engine->QueueMessage(message, from, menu, FETargetCode(FETARGET_SpecialEvent), 0);
        engine->ProcessMessageQueue();
    };
    // Mark is an image without FEOBJ_Button, so the press must not be recorded. The sound doesn't
    // depend on that: this press already plays one.
    raise(FEMSG_ButtonPressed, Find(menu, "Mark", FE_Image));
    EXPECT_EQ(probe->m_LastButtonPressed, 0xFFFFFFFFu) << "not a button";
    raise(FEMSG_ButtonPressed, Find(menu, "Play", FE_Image));
    EXPECT_EQ(probe->m_LastButtonPressed, FEHashUpper("Play"));
    // A pointer press records the button as well, even one that is excluded from navigation.
    raise(FEMSG_MouseLeftPressed, Find(menu, "Locked", FE_Image));
    EXPECT_EQ(probe->m_LastButtonPressed, FEHashUpper("Locked"));
    raise(kPing, Find(menu, "Play", FE_Image));
    EXPECT_EQ(probe->m_LastButtonPressed, FEHashUpper("Locked")) << "other messages change nothing";

    // The two sounds come from the two ButtonPressed messages, on Mark and on Play.
    ASSERT_EQ(gAudioInterface.GetPlayedCount(), 2u) << "the press plays; the pointer press and PING have no row";
    EXPECT_STREQ(gAudioInterface.GetPlayed(0), "accept");
    const GUISoundMapElement map[] = {{kPing, "ping"}, {kPing, "second"}};
    // The map is given as a first and a past-the-end pointer. The array lives until the end of the
    // test, past the holder's Clear().
    probe->SetSoundMap(map, map + 2);
    // Sent without a source object: the sound is chosen by the message alone.
    raise(kPing, nullptr);
    EXPECT_STREQ(gAudioInterface.GetPlayed(2), "ping") << "the first matching row wins";
    // A null start is enough to switch sounds off, even with the end still set, so the range must
    // not be walked in that case.
    probe->SetSoundMap(nullptr, map + 2);
    raise(kPing, nullptr);
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 3u) << "no map, no sound";
    holder.Clear();
}

// A sub-screen is both a handle on an instance object and screen code for the package shown there.
// The test checks that the two lifetimes are separate: the code detaches when it goes, and the
// instance keeps its package until another name is bound.
TEST_F(GUIScreenTest, SubScreenBindsItsPackageIntoTheInstance) {
    FEPackage* parent = gFEngManager.PushPackage("Parent.fng", 1, false, 2);
    ASSERT_NE(parent, nullptr);
    const u32 slot = FEHashUpper("Slot");
    FEPackage* child = nullptr;
    {
        GUIPackageGeneric<Widget> sub(parent, slot, PackageIdentifier<Widget>("Child.fng"));
        child = sub.GetFEPackage();
        ASSERT_NE(child, nullptr);
        // The handle side and the code side each have their own way to get the package, and both
        // must give the same one.
        EXPECT_EQ(sub.Widget::GetPackage(), child);
        // The cast picks the screen-code base of the object. Its address can differ from that of
        // the whole object, so the pointers are compared as that type.
        EXPECT_EQ(FEInterface::GetScreen(child), static_cast<FEngPackageCode*>(&sub));
        sub.SendMessageTo(kPing, FETargetCode(FETARGET_Package));
        EXPECT_EQ(sub.events, std::vector<u32>{kPong});
    }
    EXPECT_EQ(FEInterface::GetScreen(child), nullptr) << "the code went";
    EXPECT_EQ(GUIInstance(parent, slot).GetFEPackage(), child) << "the instance keeps showing its package";

    const GUIInstance other(parent, slot, "Other.fng");
    FEPackage* replaced = other.GetFEPackage();
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, child);
    EXPECT_EQ(replaced->pParentPackage, parent) << "the shown package's parent is the instance's owner";
    EXPECT_EQ(GUIInstance(parent, slot, "").GetFEPackage(), nullptr) << "an empty name shows nothing";
    // Binding works again after the instance was emptied, and the parent link is set anew.
    EXPECT_EQ(GUIInstance(parent, slot, "Other.fng").GetFEPackage()->pParentPackage, parent);

    // With no such instance there is nowhere to show the package, so the code half is built on
    // null and has to cope with that.
    const GUIPackageGeneric<Widget> missing(parent, FEHashUpper("Nothing"), PackageIdentifier<Widget>("Child.fng"));
    EXPECT_EQ(missing.GetFEPackage(), nullptr);
    EXPECT_EQ(missing.Widget::GetPackage(), nullptr) << "built on a null package";
    gFEngManager.UnloadPackage(parent);
}

// Two packages and two code objects are in play: the TV screen answers for the outer package, and
// its element for the one shown inside. PING sent through the element must therefore end in the
// element's events.
TEST_F(GUIScreenTest, TvScreenElementDrivesTheShownPackage) {
    GUIScreen holder(3);
    auto* tv = holder.SetPackage(PackageIdentifier<cFeGenericTvScreen<Widget>>("Tv.fng"), 1, false);
    ASSERT_NE(tv, nullptr);
    FEPackage* shown = tv->m_Element.GetFEPackage();
    ASSERT_NE(shown, nullptr) << "the instance shows the package of its resource";
    EXPECT_EQ(FEInterface::GetScreen(shown), static_cast<FEngPackageCode*>(&tv->m_Element));
    EXPECT_EQ(FEInterface::GetScreen(tv->GetPackage()), tv);
    tv->m_Element.SendMessageTo(kPing, FETargetCode(FETARGET_Package));
    EXPECT_EQ(tv->m_Element.events, std::vector<u32>{kPong});
    holder.Clear();
}

TEST_F(GUIScreenTest, PointerHandOverLetsHighlightedButtonsGrow) {
    FEInterface* iface = gFEngManager.GetFEInterface();
    // Starts with scaling disabled, so the first Begin has a flag to clear and records that
    // scaling was off. After End the flag stays cleared, which is why the second Begin finds
    // scaling allowed and records true.
    iface->mbDisableButtonScaling = true;
    BeginGUIPointerControl();
    EXPECT_FALSE(iface->mbDisableButtonScaling);
    EXPECT_FALSE(GuiComponentsDetail::pointerHandOver.pointerButtonExpand) << "scaling was off before";
    EndGUIPointerControl();
    BeginGUIPointerControl();
    EXPECT_TRUE(GuiComponentsDetail::pointerHandOver.pointerButtonExpand) << "scaling was already allowed";
    EndGUIPointerControl();
    // The hand-over state is global and must not reach other tests.
    GuiComponentsDetail::ResetForTests();
}

TEST_F(GUIScreenTest, ReplaceableImagesPointTheirObjectAtTheirHandle) {
    FEPackage* menu = gFEngManager.PushPackage("Menu.fng", 1, false, 2);
    ASSERT_NE(menu, nullptr);
    FEObject* play = Find(menu, "Play", FE_Image);
    FEObject* locked = Find(menu, "Locked", FE_Image);
    {
        // Each bound object stores the address of the handle inside its array element, so the
        // elements must stay where they are while bound. The block ends their lives before the
        // package is unloaded.
        GUIImageReplace images[3];
        const u32 hashes[] = {FEHashUpper("Play"), FEHashUpper("Locked"), FEHashUpper("Nothing")};
        EXPECT_EQ(ConstructGUIObjectArray(menu, images, images + 3, hashes), hashes + 3);
        EXPECT_EQ(play->Handle, reinterpret_cast<std::uintptr_t>(&images[0].m_ImageHandle));
        EXPECT_EQ(locked->Handle, reinterpret_cast<std::uintptr_t>(&images[1].m_ImageHandle));
        EXPECT_FALSE(images[2].IsValid());
    }
    // The destructor clears the object's pointer; otherwise the object would go on reading a
    // handle in an array that no longer exists.
    EXPECT_EQ(play->Handle, 0u) << "a handle that went leaves its object drawing nothing";
    gFEngManager.UnloadPackage(menu);
}

}  // namespace
