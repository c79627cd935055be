#pragma once
// Front-end screens on the real UI manager: every menu, option, boot and back-card package the flows
// push, written by the screen package writer. Menu packages are menu templates (title, back card and
// header instances, seven item buttons on the menu button package, the layout answers); every package
// answers the test presses with the game messages "CONTINUE" and "BACK" (the latter through the
// template's back gate, so it stops once the back button is disabled).
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "FEngModule/FEng/FEMsgResponse.h"
#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEPackage.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "testing/fng_writer.h"
#include "testing/screen_package_writer.h"
#include "ui_manager_fixture.h"

class FrontEndTest : public UiManagerTest {
protected:
    static inline const u32 kPressContinue = FEHash("TEST_CONTINUE");
    // The remote's B as the package hears it.
    static inline const u32 kPressBack = FEHash("PAD_BACK");

    void SetUp() override {
        UiManagerTest::SetUp();
        for (const auto& file : Testing::ScreenPackageWriter::GenericMenuPackages({})) {
            AddPackage(Keep(file.name), file.bytes);
        }
        AddPackage(Keep("OptionMenu"), Continuing(Testing::ScreenPackageWriter::OptionMenu("OptionMenu")));
        for (const char* name : {"MenuTemplate", "WiiPrompt", "Legal", "PressStartTemplate",
                                 "PressStartTemplate_no_TM"}) {
            AddPackage(Keep(name), Menu(name));
        }
    }

    // The shell's screen holder, which the flows fill, and the screen it shows as a `T` (null if another).
    static GUIScreen& Holder() { return *GetCurrentGUIScreen(); }
    template <typename T>
    static T* Shown() {
        return dynamic_cast<T*>(Holder().m_Package);
    }

    // The file a package was loaded from; empty for none.
    static std::string FileOf(const FEPackage* package) {
        return package != nullptr && package->pFilename != nullptr ? package->pFilename : "";
    }
    static std::string ScreenFile(const GUIScreen& holder) {
        return holder.m_Package != nullptr ? FileOf(holder.m_Package->GetPackage()) : "";
    }
    // The back card a menu screen shows.
    template <typename Menu>
    static std::string BackCardFile(const Menu* menu) {
        return FileOf(menu->m_BackCard.GetFEPackage());
    }

    static void Press(const GUIScreen& holder, u32 press) {
        ASSERT_NE(holder.m_Package, nullptr);
        holder.m_Package->SendMessageTo(press, FETargetCode(FETARGET_Package));
    }
    // Presses item 0 to 6 of a menu: the button is pressed, then the package continues.
    static void PressItem(const GUIScreen& holder, u32 item) { PressButton(holder, GENERICMENUITEM_IDENTIFIERS[item]); }
    // Presses the button of that name (an instance, group or image), then the package continues.
    static void PressButton(const GUIScreen& holder, u32 nameHash) {
        auto* screen = dynamic_cast<cFeScreen*>(holder.m_Package);
        ASSERT_NE(screen, nullptr);
        FEObject* button = nullptr;
        for (const u32 type : {FE_Instance, FE_Group, FE_Image}) {
            button = button != nullptr ? button : FindGUIObject(screen->GetPackage(), type, nameHash);
        }
        ASSERT_NE(button, nullptr);
        screen->HandleSpecialEvent(FEMSG_ButtonPressed, button, 0);
        Press(holder, kPressContinue);
    }

    // The asset registry keeps the file name's pointer; ".fng" is added to a bare name.
    const char* Keep(const std::string& name) {
        const bool bare = name.size() < 4 || name.compare(name.size() - 4, 4, ".fng") != 0;
        return names.emplace_back(bare ? name + ".fng" : name).c_str();
    }

    // A menu template with `items` item buttons that also continues on the test press.
    static std::vector<u8> Menu(const char* name, u32 items = 7) {
        Testing::ScreenPackageWriter w = Testing::ScreenPackageWriter::Menu(name, items);
        w.Reply(kPressContinue, FEMSG_Continue);
        return w.Build();
    }

    // A package from a writer that also continues on the test press.
    static std::vector<u8> Continuing(Testing::ScreenPackageWriter w) {
        w.Reply(kPressContinue, FEMSG_Continue);
        return w.Build();
    }
    static std::vector<u8> GameSelect() { return Continuing(Testing::ScreenPackageWriter::GameSelect("GameSelectTemplate")); }

    // The items of a generic menu that are shown (not hidden).
    static u32 VisibleItems(const cFeGenericMenu* menu) {
        u32 count = 0;
        for (const u32 id : GENERICMENUITEM_IDENTIFIERS) {
            const FEObject* item = FindGUIObject(menu->GetPackage(), FE_Instance, id);
            count += item != nullptr && (item->Flags & 1u) == 0 ? 1 : 0;
        }
        return count;
    }
    // The text a string shows; empty for none.
    static std::u16string Text(const GUIString& text) {
        const char16_t* chars = text.IsValid() ? text.GetFEString()->string.GetString() : nullptr;
        return chars != nullptr ? std::u16string(chars) : std::u16string();
    }
    // What a label shows once resolved.
    static std::u16string LabelText(const char* label) {
        FEString scratch;
        SetFEStringLabel(&scratch, label);
        const char16_t* chars = scratch.string.GetString();
        return chars != nullptr ? std::u16string(chars) : std::u16string();
    }
    // The title bar of a generic menu shows the label.
    static std::u16string TitleText(const cFeGenericMenu* menu) { return Text(menu->m_Title.mTitle.mText); }

    // The last layout message a menu package was sent, read off its marker group (0: none).
    static u32 LastLayout(const FEPackage* package, const char* marker = Testing::ScreenPackageWriter::kLayoutMarker) {
        const FEObject* group = FindGUIObject(package, FE_Group, FEHashUpper(marker));
        return group != nullptr && group->pCurrentScript != nullptr ? group->pCurrentScript->ID : 0;
    }

private:
    std::list<std::string> names;
};
