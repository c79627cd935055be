// The legacy 2D widgets: bitmap colours and quads, the group's list (order, queries, restacking, its
// heap running out), and text with a drop shadow drawn through a font of the font data manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "legacy_2d_fixture.h"
#include "modules/FrontEnd/FontDataManager.h"
#include "presentation/frontend2D/ui_component/UIComponents.h"
#include "presentation/frontend2D/ui_component/UIComponentsManager.h"
#include "testing/font_writer.h"

namespace {

using Legacy2D::Legacy2DTest;

cMatrix At(f32 x, f32 y) {
    cMatrix m;
    m.BuildIdentity();
    m.SetWaxisX(x);
    m.SetWaxisY(y);
    return m;
}

// 0xAABBGGRR with 0x80 opaque becomes 0xRRGGBBAA with the alpha doubled and capped; without the flag
// nothing changes.
TEST(LegacyBitmap, ColourLayouts) {
    struct Case {
        u32 given, vertex;
    } cases[] = {
        {0x80808080u, 0x808080FFu}, {0x40FF0000u, 0x0000FF80u}, {0xFF000000u, 0x000000FFu},
        {0x00123456u, 0x56341200u}, {0x7F0000FFu, 0xFF0000FEu},
    };
    for (const Case& c : cases) {
        FE::UIComponentBitmap bitmap;
        bitmap.SetColour(c.given, true);
        for (const PRIM_VERTEX& v : bitmap.pv) {
            EXPECT_EQ(v.colour.rgba32, c.vertex) << std::hex << c.given;
        }
        EXPECT_EQ(bitmap.m_RGBA, c.given);
        bitmap.SetColour(0x80000000u, false);
        EXPECT_EQ(bitmap.pv[2].colour.rgba32, c.vertex) << "a colour not applied is not stored";
    }
}

class LegacyComponentsTest : public Legacy2DTest {
protected:
    void SetUp() override {
        Legacy2DTest::SetUp();
        mManager = std::make_unique<FE::UIComponentsManager>();
        mManager->Initialise();
    }
    void TearDown() override {
        mManager.reset();
        Legacy2DTest::TearDown();
    }
    std::unique_ptr<FE::UIComponentsManager> mManager;
};

// Push a, push b, add c: b, a, c. The group parents them; queries follow the enabled flags.
TEST_F(LegacyComponentsTest, GroupOrderAndQueries) {
    FE::UIComponentGroup group;
    FE::UIComponent::IRegisterInfo info;
    group.Register(&info);
    FE::UIComponentBitmap a, b, c;
    ASSERT_TRUE(group.Push(&a));
    ASSERT_TRUE(group.Push(&b));
    ASSERT_TRUE(group.Add(&c));
    EXPECT_EQ(group.GetChild(0), &b);
    EXPECT_EQ(group.GetChild(1), &a);
    EXPECT_EQ(group.GetChild(2), &c);
    EXPECT_EQ(group.GetChild(3), nullptr);
    EXPECT_EQ(c.GetParent(), &group);
    EXPECT_EQ(group.m_SceneGraphCurrentEntryItr->m_pComponent, &b) << "the cursor goes back to the first child";

    b.Enable(true);
    a.Enable(false);
    c.Enable(false);
    EXPECT_TRUE(group.IsLastEnabled(&b));
    EXPECT_EQ(group.GetLastEnabled(), &b);
    c.Enable(true);
    EXPECT_FALSE(group.IsLastEnabled(&b));
    EXPECT_EQ(group.GetLastEnabled(), &c);
    EXPECT_FALSE(group.IsLastEnabled(nullptr)) << "not in the list";

    group.Remove(&a);
    EXPECT_EQ(group.GetChildCount(), 2u);
    EXPECT_FALSE(group.Contains(&a));
    EXPECT_EQ(group.GetChild(1), &c);
    EXPECT_EQ(group.GetScale(), -1.0f) << "no text child";
    group.UnRegister();
    EXPECT_FALSE(b.IsEnabled()) << "children are unregistered with their group";
    EXPECT_EQ(group.GetChild(0), nullptr);
}

// The list headers come from the manager's 4 KB heap: once it is spent a group registers without a
// list, refuses children and draws nothing; a group that leaves gives its room back.
TEST_F(LegacyComponentsTest, ListHeapExhaustionIsRefusedCleanly) {
    std::vector<std::unique_ptr<FE::UIComponentGroup>> groups;
    FE::UIComponent::IRegisterInfo info;
    FE::UIComponentBitmap child;
    for (u32 i = 0; i < 1000; ++i) {
        groups.push_back(std::make_unique<FE::UIComponentGroup>());
        groups.back()->Register(&info);
        if (groups.back()->m_pUIComponentList == nullptr) {
            break;
        }
    }
    const std::size_t listed = groups.size() - 1;
    ASSERT_EQ(groups.back()->m_pUIComponentList, nullptr) << "the heap never ran out";
    EXPECT_GT(listed, 0u);
    EXPECT_LE(listed * sizeof(FE::UIComponentList), FE::UIComponentsManager::kHeapBytes);
    FE::UIComponentGroup& starved = *groups.back();
    EXPECT_FALSE(starved.Add(&child));
    EXPECT_FALSE(starved.Push(&child));
    EXPECT_EQ(starved.GetChildCount(), 0u);
    EXPECT_EQ(child.GetParent(), nullptr);
    BeginFrame();
    starved.Render(At(0, 0));
    EXPECT_TRUE(Testing::FrameSubmissions().empty());
    Scene::End(false);

    groups[0]->UnRegister();
    FE::UIComponentGroup again;
    again.Register(&info);
    EXPECT_NE(again.m_pUIComponentList, nullptr) << "the freed header is taken again";
    EXPECT_TRUE(again.Add(&child));
    again.UnRegister();
    for (auto& group : groups) {
        group->UnRegister();
    }
}

// One quad of four corners: from the top-left corner, or about the centre with the central origin.
TEST_F(LegacyComponentsTest, BitmapQuadCorners) {
    const s16 material = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_FE,
                                                          1, 0, 1, LayerManager::LT_TRANSPARENT, nullptr);
    ASSERT_NE(EngineMaterialManager::MaterialGetFromId(material), nullptr);
    struct Case {
        bool central;
        f32 x[4], y[4];
    } cases[] = {
        {false, {100, 140, 140, 100}, {50, 50, 70, 70}},
        {true, {80, 120, 120, 80}, {40, 40, 60, 60}},
    };
    for (const Case& c : cases) {
        FE::UIComponentBitmap bitmap;
        FE::UIComponentBitmap::SRegisterInfo info;
        info.MaterialId = material;
        info.Screen = {40.0f, 20.0f};
        info.UseCentralOriginOfRotation = c.central;
        info.m_Transform = At(60.0f, 20.0f);
        bitmap.Register(&info);
        EXPECT_FALSE(bitmap.m_InternallyManaged);
        BeginFrame();
        bitmap.Render(At(40.0f, 30.0f));
        const std::vector<Testing::Submission> drawn = Drawn(material);
        ASSERT_EQ(drawn.size(), 1u);
        ASSERT_EQ(drawn[0].draws.size(), 1u);
        const std::vector<GxVertex>& v = drawn[0].draws[0].vertices;
        ASSERT_EQ(v.size(), 4u);
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[i].pos[0], c.x[i]) << c.central << " corner " << i;
            EXPECT_FLOAT_EQ(v[i].pos[1], c.y[i]) << c.central << " corner " << i;
            EXPECT_EQ(v[i].colour[0], 0x808080FFu) << "registration sets 0x80808080";
        }
        Scene::End(false);
        bitmap.Enable(false);
        BeginFrame();
        bitmap.Render(At(0, 0));
        EXPECT_TRUE(Drawn(material).empty()) << "a disabled bitmap draws nothing";
        Scene::End(false);
    }
}

// With consistent line spacing and the cut-off line left at 0, every child of positive height is hidden
// at the next render; a cut-off line below them keeps them.
TEST_F(LegacyComponentsTest, RestackingHidesChildrenPastTheCutOff) {
    FE::UIComponentGroup group;
    FE::UIComponent::IRegisterInfo info;
    group.Register(&info);
    FE::UIComponentBitmap a, b;
    for (FE::UIComponentBitmap* child : {&a, &b}) {
        FE::UIComponentBitmap::SRegisterInfo record;
        record.Screen = {10.0f, 30.0f};
        record.m_Transform = At(0.0f, 10.0f);
        child->Register(&record);
        group.Add(child);
    }
    group.m_ConsistentLineSpacing = true;
    group.m_CutOffLine = 100.0f;
    EXPECT_FALSE(group.Reorganize());
    EXPECT_TRUE(a.IsEnabled() && b.IsEnabled());
    group.m_CutOffLine = 0.0f;
    BeginFrame();
    group.Render(At(0, 0));
    Scene::End(false);
    EXPECT_FALSE(a.IsEnabled());
    EXPECT_FALSE(b.IsEnabled());
    EXPECT_TRUE(group.Reorganize());
    group.UnRegister();
}

// Text through font resource 0: its shadow is drawn first, 2 x scale pixels (truncated) right and down,
// in the shadow's colour with the text's alpha; then the text itself.
TEST_F(LegacyComponentsTest, TextDropShadowOffsetFollowsTheScale) {
    Testing::FontCharSpec letter;
    letter.code = u'A';
    letter.advancex = 10;
    const std::vector<u8> bytes =
        Testing::FontWriter().LargeRecords().Texture(0x01, 64, 32).LineHeight(20).Character(letter).Build();
    Morwel::FontDataManager fonts;
    ASSERT_EQ(fonts.RegisterFontResource("f\\Body.ttf", Place(bytes), static_cast<u32>(bytes.size())), 0);
    const s16 material = fonts.m_FontInfo.m_Resource[0].m_TarnFont.fontmaterial_id;
    struct Case {
        f32 scale, offset;
    } cases[] = {{1.5f, 3.0f}, {1.0f, 2.0f}, {1.2f, 2.0f}};
    for (const Case& c : cases) {
        FE::UIComponentText text;
        FE::UIComponentText::SRegisterInfo info;
        info.pText = u"A";
        info.Scale = c.scale;
        info.Screen = {200.0f, 100.0f};
        info.DropShadow = true;
        info.Colour = 0x40FFFFFFu;
        info.DropShadowColour = 0x80000000u;
        info.m_Transform = At(40.0f, 60.0f);
        text.Register(&info);
        EXPECT_FLOAT_EQ(text.GetScale(), c.scale);
        BeginFrame();
        text.Render(At(0, 0));
        const std::vector<Testing::Submission> drawn = Drawn(material);
        ASSERT_EQ(drawn.size(), 2u) << "shadow, then text";
        const GxVertex& shadow = drawn[0].draws.at(0).vertices.at(0);
        const GxVertex& shown = drawn[1].draws.at(0).vertices.at(0);
        EXPECT_FLOAT_EQ(shadow.pos[0] - shown.pos[0], c.offset) << c.scale;
        EXPECT_FLOAT_EQ(shadow.pos[1] - shown.pos[1], c.offset) << c.scale;
        Scene::End(false);
    }
    FE::UIComponentText none;
    FE::UIComponentText::SRegisterInfo empty;
    none.Register(&empty);
    BeginFrame();
    none.Render(At(0, 0));
    EXPECT_TRUE(Drawn(material).empty()) << "neither text nor string id";
    Scene::End(false);
    fonts.UnregisterFontResource(fonts.m_FontInfo.m_Resource[0].pData);
}

}  // namespace
