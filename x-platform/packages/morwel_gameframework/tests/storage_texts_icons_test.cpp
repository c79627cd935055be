// The storage module's message texts (numbers to localised texts, with their two fallbacks) and the
// save banner's pictures (the "ICO" handler's list and the banner description built from it).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "modules/FrontEnd/TxData.h"
#include "modules/Storage/GameInterfaceREV.h"
#include "modules/Storage/Icon.h"
#include "modules/Storage/Localisation.h"
#include "testing/budget_allocator.h"
#include "testing/tx_writer.h"

namespace {

using namespace Morwel::MEMCARD;

std::u16string Text(const char16_t* text) { return text != nullptr ? std::u16string(text) : u"(null)"; }

class StorageTexts : public ::testing::Test {
protected:
    void SetUp() override { Morwel::g_TxData.Reset(); }
    void TearDown() override { Morwel::g_TxData.Reset(); }
};

// Numbers without a name answer "String not found"; a name no loaded table holds answers itself; a
// loaded table answers its text; 24 and 25 name the same text.
TEST_F(StorageTexts, NumbersGiveTheirLocalisedTexts) {
    EXPECT_EQ(Text(xPlatformLocaleGetStrCallback(40)), u"String not found") << "no map yet";
    Localisation localisation;
    EXPECT_EQ(localisation.m_StringIdToNameMap.size(), 40u);
    for (int number : {39, -1, 1, 51, 60, 63}) {
        EXPECT_EQ(Text(xPlatformLocaleGetStrCallback(number)), u"String not found") << number;
    }
    EXPECT_EQ(Text(xPlatformLocaleGetStrCallback(40)), u"LC_YES");
    EXPECT_EQ(Text(xPlatformLocaleGetStrCallback(25)), u"LC_FILE_EXISTS_OK_TO_PROCEED");
    EXPECT_EQ(Text(xPlatformLocaleGetStrCallback(0)), u"MCM_COMPATIBLE_VELLICCARD_VERSION");

    std::vector<u8> table = Testing::TxWriter()
                                .Add("LC_YES", u"Ja")
                                .Add("lc_file_exists_ok_to_proceed", u"Weiter?")
                                .Add("LC_LOAD_WARNING", u"Nicht ausschalten")
                                .Build();
    Morwel::g_TxData.OnLoad(table.data(), static_cast<u32>(table.size()), "vellic_messages_REVOLUTION.tx");
    EXPECT_EQ(Text(xPlatformLocaleGetStrCallback(40)), u"Ja");
    EXPECT_EQ(Text(xPlatformLocaleGetStrCallback(24)), u"Weiter?");
    EXPECT_EQ(Text(xPlatformLocaleGetStrCallback(25)), u"Weiter?");
    EXPECT_EQ(Text(xPlatformLocaleGetStrCallback(62)), u"Nicht ausschalten");
    EXPECT_EQ(Text(xPlatformLocaleGetStrCallback(41)), u"LC_NO") << "a name the table lacks";
}

// The library composes its messages on its own thread while the main thread loads and unloads tables:
// an answer stays whole after its table has gone, and a table going while another thread asks never
// shows that thread a text from freed memory.
TEST_F(StorageTexts, AnAnswerOutlivesItsTableAndTablesMayGoWhileTheLibraryAsks) {
    Localisation localisation;
    const std::vector<u8> pristine = Testing::TxWriter().Add("LC_YES", u"Ja").Build();
    std::vector<u8> table = pristine;
    Morwel::g_TxData.OnLoad(table.data(), static_cast<u32>(table.size()), "vellic_messages_REVOLUTION.tx");
    const char16_t* yes = xPlatformLocaleGetStrCallback(40);
    Morwel::g_TxData.OnUnload(table.data());
    std::fill(table.begin(), table.end(), 0xEE);
    EXPECT_EQ(Text(yes), u"Ja");

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread library([&] {
        while (!stop) {
            const std::u16string text = Text(xPlatformLocaleGetStrCallback(40));
            if (text != u"Ja" && text != u"LC_YES") ++wrong;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        std::copy(pristine.begin(), pristine.end(), table.begin());
        Morwel::g_TxData.OnLoad(table.data(), static_cast<u32>(table.size()), "vellic_messages_REVOLUTION.tx");
        Morwel::g_TxData.OnUnload(table.data());
        std::fill(table.begin(), table.end(), 0xEE);  // the memory handed back and used again
    }
    stop = true;
    library.join();
    EXPECT_EQ(wrong, 0);
}

class StorageIcons : public ::testing::Test {
protected:
    void SetUp() override {
        SAS::RillAssetManagerResetForTests();
        gStorageSystemAllocator = &mHeap;
    }
    void TearDown() override {
        gStorageSystemAllocator = nullptr;
        SAS::RillAssetManagerResetForTests();
    }
    static bool Load(const char* path, std::vector<u8>& picture) {
        cRillFileIdentifier id;
        id.mpFileName = path;
        return gICOAssetHandler.Init(picture.data(), static_cast<u32>(picture.size()), &id);
    }
    static bool Unload(std::vector<u8>& picture) { return gICOAssetHandler.DeInit(picture.data(), 0, nullptr); }
    // The banner description made from the list as it stands.
    // The comments come from a string table, which goes afterwards.
    bool Describe(GameInterfaceCommon& game) {
        char16_t comment1[] = u"Quorvane";
        char16_t comment2[] = u"Party";
        SInitParams params;
        params.pIPLComment1 = comment1;
        params.pIPLComment2 = comment2;
        const bool described = game.Platform_InitDirectoryInfos(params);
        std::fill(std::begin(comment1), std::end(comment1) - 1, u'#');
        std::fill(std::begin(comment2), std::end(comment2) - 1, u'#');
        return described;
    }

    Testing::BudgetAllocator mHeap;
};

// The handler is registered under "ICO" while the list lives; names lose their directories (up to the
// last backslash only), match case-sensitively, and the first of two equal names is used.
TEST_F(StorageIcons, PicturesAreFoundByTheirFileNames) {
    std::vector<u8> icon3(4608, 3), capital(4608, 9), first(4608, 1), second(4608, 2), slashed(4608, 5);
    std::vector<u8> banner(24576, 0xB0);
    {
        Icon icons;
        EXPECT_EQ(gRillAssetManager.mpHandlers, &gICOAssetHandler);
        EXPECT_STREQ(gICOAssetHandler.mpTypeName, "ICO");
        ASSERT_TRUE(Load("dir\\sub\\icon3.ico", icon3));
        ASSERT_TRUE(Load("Icon4.ico", capital));
        ASSERT_TRUE(Load("a\\icon1.ico", first));
        ASSERT_TRUE(Load("b\\icon1.ico", second));
        ASSERT_TRUE(Load("dir/icon2.ico", slashed));
        ASSERT_TRUE(Load("banner.ico", banner));
        EXPECT_EQ(icons.m_List.m_nItems, 6);
        EXPECT_STREQ(icons.m_List.m_pHead->m_item->mName, "icon3.ico");

        GameInterfaceCommon game;
        Morwel::PlatformTraceCapture trace;
        EXPECT_FALSE(Describe(game));
        const VellicIface::REVIconDataInfo& info = game.m_RevIconDataInfo;
        EXPECT_EQ(reinterpret_cast<const u8*>(info.imageData[2]), icon3.data());
        EXPECT_EQ(info.imageDataSize[2], 4608u);
        EXPECT_EQ(reinterpret_cast<const u8*>(info.imageData[0]), first.data());
        EXPECT_EQ(info.imageData[1], nullptr) << "a slash is part of the name";
        EXPECT_EQ(info.imageData[3], nullptr) << "Icon4.ico is not icon4.ico";
        EXPECT_EQ(info.numIconFrames, 8);
        EXPECT_EQ(info.animationLoop, VellicIface::REVIL_REPEAT);
        EXPECT_EQ(info.animationPause[7], VellicIface::REVIS_8FRAMES);
        EXPECT_EQ(reinterpret_cast<const u8*>(game.m_RevBannerDataInfo.imageData), banner.data());
        EXPECT_STREQ(game.m_pIPLComment1, "Quorvane");
        EXPECT_EQ(Text(game.SaveBanner()->mComment1), u"Quorvane") << "the banner's own copy";
        EXPECT_EQ(Text(game.SaveBanner()->mComment2), u"Party");
        EXPECT_EQ(game.SaveBanner()->mIconDataInfo, &info);
        // The missing frames are reported once, by name.
        const std::vector<std::string> lines = trace.Lines();
        ASSERT_EQ(lines.size(), 1u) << trace.Text();
        EXPECT_NE(lines[0].find("icon2.ico, icon4.ico, icon5.ico, icon6.ico, icon7.ico, icon8.ico"), std::string::npos)
            << lines[0];
    }
    EXPECT_EQ(gRillAssetManager.mpHandlers, nullptr) << "the list's end removes the handler";
}

// Every frame and the banner present at full size describe the banner without a report; a short one
// is reported; a name longer than the field is cut to 31 characters.
TEST_F(StorageIcons, ShortPicturesAreReportedAndLongNamesCut) {
    Icon icons;
    std::vector<std::vector<u8>> frames;
    for (int n = 1; n <= 8; ++n) frames.emplace_back(4608, static_cast<u8>(n));
    std::vector<u8> banner(24576, 0xB0);
    for (int n = 1; n <= 8; ++n) {
        const std::string name = "icon" + std::to_string(n) + ".ico";
        ASSERT_TRUE(Load(name.c_str(), frames[n - 1]));
    }
    ASSERT_TRUE(Load("banner.ico", banner));
    {
        GameInterfaceCommon game;
        Morwel::PlatformTraceCapture trace;
        EXPECT_TRUE(Describe(game));
        EXPECT_TRUE(trace.Lines().empty()) << trace.Text();
    }
    std::vector<u8> shortBanner(24575, 1);
    ASSERT_TRUE(Unload(banner));
    ASSERT_TRUE(Load("banner.ico", shortBanner));
    {
        GameInterfaceCommon game;
        Morwel::PlatformTraceCapture trace;
        EXPECT_FALSE(Describe(game));
        EXPECT_TRUE(trace.Contains("missing or short: banner.ico")) << trace.Text();
    }
    std::vector<u8> named(16, 0);
    const std::string longName = std::string(40, 'n') + ".ico";
    ASSERT_TRUE(Load(("x\\" + longName).c_str(), named));
    EXPECT_EQ(std::string(icons.m_List.m_pTail->m_item->mName), longName.substr(0, 31));
}

// Unloading frees the record and every node of it; an unknown picture changes nothing; the storage
// heap running out leaves the picture out with a diagnostic.
TEST_F(StorageIcons, UnloadingFreesRecordsAndUnknownPicturesChangeNothing) {
    Icon icons;
    std::vector<u8> a(4608, 1), b(4608, 2), c(4608, 3), unknown(4608, 4);
    ASSERT_TRUE(Load("icon1.ico", a));
    ASSERT_TRUE(Load("icon2.ico", b));
    ASSERT_TRUE(Load("icon3.ico", c));
    // A second node for the middle record, as a picture registered twice would give.
    SIconData* middle = icons.m_List.m_pHead->m_pNext->m_item;
    ASSERT_TRUE(icons.m_List.Append(middle));
    EXPECT_EQ(mHeap.live, 3);
    EXPECT_TRUE(Unload(unknown));
    EXPECT_EQ(icons.m_List.m_nItems, 4);
    EXPECT_TRUE(Unload(b));
    EXPECT_EQ(icons.m_List.m_nItems, 2);
    EXPECT_EQ(icons.m_List.Find("icon2.ico"), nullptr);
    EXPECT_EQ(mHeap.live, 2);
    EXPECT_TRUE(Unload(c));
    EXPECT_EQ(icons.m_List.m_pTail->m_item->mIconData, a.data());
    EXPECT_EQ(icons.m_List.m_pHead, icons.m_List.m_pTail);
    EXPECT_TRUE(Unload(a));
    EXPECT_EQ(icons.m_List.m_pHead, nullptr);
    EXPECT_EQ(icons.m_List.m_nItems, 0);
    EXPECT_EQ(mHeap.live, 0);

    mHeap.budget = 0;
    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(Load("icon1.ico", a));
    EXPECT_TRUE(trace.Contains("no memory for the picture \"icon1.ico\"")) << trace.Text();
    EXPECT_EQ(icons.m_List.m_nItems, 0);
}

// Pictures still listed when the list ends go with it: no unload can reach them any more.
TEST_F(StorageIcons, TheListsEndFreesWhatIsStillListed) {
    std::vector<u8> a(4608, 1), b(4608, 2);
    {
        Icon icons;
        ASSERT_TRUE(Load("icon1.ico", a));
        ASSERT_TRUE(Load("icon2.ico", b));
        EXPECT_EQ(mHeap.live, 2);
    }
    EXPECT_EQ(mHeap.live, 0);
}

}  // namespace
