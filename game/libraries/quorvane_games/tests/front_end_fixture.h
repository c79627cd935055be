#pragma once
// Front-end screens on the real UI manager: every menu, option, boot and back-card package the flows
// push, written by the package writer. Menu packages carry the back-card instance and four item
// buttons; every package answers the test presses with the game messages "CONTINUE" and "BACK".
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "FEngModule/FEng/FEMsgResponse.h"
#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEPackage.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/Screens/cFeMenu.h"
#include "testing/fng_writer.h"
#include "ui_manager_fixture.h"

class FrontEndTest : public UiManagerTest {
protected:
    static inline const u32 kPressContinue = FEHash("TEST_CONTINUE");
    static inline const u32 kPressBack = FEHash("TEST_BACK");

    void SetUp() override {
        UiManagerTest::SetUp();
        for (const char* name : {"MenuTemplate", "OptionMenu", "WiiPrompt", "Legal", "PressStartTemplate",
                                 "PressStartTemplate_no_TM"}) {
            AddPackage(Keep(name), Menu(name));
        }
        for (const char* name : {"BackCard", "BackCard_QUADREL", "BackCard_Torrel", "BackCard_glimsy", "BackCard_surjo",
                                 "BackCard_Vimbo", "BackCard_Gameshow", "BackCard_MessageBox"}) {
            Testing::FngWriter w(name);
            w.Object(Testing::FngObject{FE_String, 1, FEHashUpper("TextString"), 0, 0xFFFF, 0, {}, {}, {}, {}});
            AddPackage(Keep(name), w.Build());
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
    static std::string BackCardFile(const cFeMenu* menu) { return FileOf(menu->m_BackCard.GetFEPackage()); }

    static void Press(const GUIScreen& holder, u32 press) {
        ASSERT_NE(holder.m_Package, nullptr);
        holder.m_Package->SendMessageTo(press, FETargetCode(FETARGET_Package));
    }
    // Presses item 0 to 3 of a menu: the button is pressed, then the package continues.
    static void PressItem(const GUIScreen& holder, u32 item) {
        auto* screen = dynamic_cast<cFeScreen*>(holder.m_Package);
        ASSERT_NE(screen, nullptr);
        FEObject* button = FindGUIObject(screen->GetPackage(), FE_Image, GENERICMENUITEM_IDENTIFIERS[item]);
        ASSERT_NE(button, nullptr);
        screen->HandleSpecialEvent(FEMSG_ButtonPressed, button, 0);
        Press(holder, kPressContinue);
    }

    // The asset registry keeps the file name's pointer.
    const char* Keep(const char* name) { return names.emplace_back(std::string(name) + ".fng").c_str(); }

    // A menu with the back-card and header instances and `items` item buttons (at most 7).
    static std::vector<u8> Menu(const char* name, u32 items = 4) {
        Testing::FngWriter w(name);
        w.Buttons(items);
        w.Object(Testing::FngObject{FE_Instance, 1, FEHashUpper("BackCard"), 0, 0xFFFF, 0, Base(), {}, {}, {}});
        w.Object(Testing::FngObject{FE_Instance, 2, FEHashUpper("Header"), 0, 0xFFFF, 0, Base(), {}, {}, {}});
        for (u32 i = 0; i < items; ++i) {
            w.Object(Testing::FngObject{FE_Image, 10 + i, GENERICMENUITEM_IDENTIFIERS[i], FEOBJ_Button, 0xFFFF, 0,
                                        Image(), {}, {}, {}});
        }
        w.PackageResponse({kPressContinue, {{FERESP_MessageToGame, FEMSG_Continue, "", 0}}});
        w.PackageResponse({kPressBack, {{FERESP_MessageToGame, FEMSG_Back, "", 0}}});
        return w.Build();
    }

private:
    std::list<std::string> names;

    static u32 F(float v) { return Testing::FngWriter::FloatBits(v); }
    static std::vector<u32> Base() {
        return {255, 255, 255, 255, 0, 0, 0, F(0), F(0), F(0), F(0), F(0), F(0), F(1), F(1), F(1), F(1)};
    }
    static std::vector<u32> Image() {
        std::vector<u32> data = Base();
        data.insert(data.end(), {F(0), F(0), F(1), F(1)});
        return data;
    }
};
