// The test disc's writer: the same bytes every time, and the files the table describes where it puts them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

using Testing::TestDisc;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files written into a folder, by path.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), folder).generic_string()] = ReadFile(entry.path());
        }
    }
    return files;
}

// Two writes into two folders give the same files with the same bytes as the disc built afresh (the
// later write copies the disc a test process keeps once it has built it).
TEST(TestDisc, TwoWritesGiveIdenticalBytes) {
    Testing::TempDir first;
    Testing::TempDir second;
    ASSERT_TRUE(TestDisc::Write(first.Path()));
    ASSERT_TRUE(TestDisc::Write(second.Path()));
    const std::map<std::string, std::string> built = TestDisc::Files();
    EXPECT_TRUE(FolderFiles(first.Path()) == built);
    EXPECT_TRUE(FolderFiles(second.Path()) == built);
}

// A kept disc serves only writes of the same options: a stream replaced by other bytes is another disc.
TEST(TestDisc, AKeptDiscServesOnlyTheSameOptions) {
    Testing::TestDiscOptions one;
    one.archives = false;
    one.replaced = {{"Intro.rpk", "one"}};
    Testing::TestDiscOptions two = one;
    two.replaced = {{"Intro.rpk", "two"}};
    Testing::TempDir first;
    Testing::TempDir again;
    Testing::TempDir other;
    ASSERT_TRUE(TestDisc::Write(first.Path(), one));
    ASSERT_TRUE(TestDisc::Write(again.Path(), one));
    ASSERT_TRUE(TestDisc::Write(other.Path(), two));
    EXPECT_EQ(ReadFile(first.Path() / "Intro.rpk"), "one");
    EXPECT_TRUE(FolderFiles(again.Path()) == FolderFiles(first.Path()));
    EXPECT_EQ(ReadFile(other.Path() / "Intro.rpk"), "two");
    std::map<std::string, std::string> otherFiles = FolderFiles(other.Path());
    otherFiles["Intro.rpk"] = "one";
    EXPECT_TRUE(otherFiles == FolderFiles(first.Path())) << "the rest of the disc alike";
}

// Streams lie in the nine archives start-up registers, each archive a member per file under its disc
// path; without archives the same files lie loose with the same bytes.
TEST(TestDisc, StreamsLieInTheArchivesOrLoose) {
    const auto archived = TestDisc::Files();
    Testing::TestDiscOptions looseOptions;
    looseOptions.archives = false;
    const auto loose = TestDisc::Files(looseOptions);
    const auto streams = TestDisc::StreamFiles();
    for (const std::string& archive : TestDisc::Archives()) {
        ASSERT_EQ(archived.count(archive), 1u) << archive;
        EXPECT_EQ(archived.at(archive).substr(0, 4), "BIGF") << archive;
        EXPECT_EQ(loose.count(archive), 0u) << archive;
    }
    ASSERT_FALSE(streams.empty());
    for (const auto& [path, bytes] : streams) {
        EXPECT_EQ(archived.count(path), 0u) << path << " is in an archive";
        ASSERT_EQ(loose.count(path), 1u) << path;
        EXPECT_EQ(loose.at(path), bytes) << path;
        // The member's name is its disc path.
        EXPECT_NE(archived.at("Frontend_Data/data.big").find(path) != std::string::npos ||
                      archived.at("Frontend_Data/data2.big").find(path) != std::string::npos ||
                      archived.at("Frontend_Data/data3.big").find(path) != std::string::npos ||
                      archived.at("Frontend_Data/data4.big").find(path) != std::string::npos,
                  false)
            << path;
    }
    EXPECT_EQ(archived.count(TestDisc::kMarker), 1u);
}

// Every stream has its main file and a companion in each language of the edition; the console's stream a
// file per console language; a file left out is missing and a replaced one carries the given bytes.
TEST(TestDisc, EveryStreamHasItsFilesAndOptionsChangeThem) {
    const auto files = TestDisc::StreamFiles();
    for (const char* path : {"Bootup.rpk", "Bootup/localised/EN-US.rpk", "Global.rpk", "Global/localised/NL-NL.rpk",
                             "Wii/EN-GB.rpk", "Wii/JA-JP.rpk", "Intro.rpk", "DPR.rpk", "DPR/localised/FR-FR.rpk",
                             "DPR/theme/Theme_Penthouse.rpk", "DPR/games/Torrel.rpk", "DPR/games/Quadrel/localised/DE-DE.rpk",
                             "DPR/games/Glimsy/Tutorial.rpk", "DPR/games/Vimbo/Tutorial/localised/EN-GB.rpk"}) {
        EXPECT_EQ(files.count(path), 1u) << path;
    }
    EXPECT_EQ(files.count("Wii.rpk"), 0u) << "the console's stream is only per language";
    EXPECT_EQ(TestDisc::GameLanguages().front(), "EN-GB");
    EXPECT_EQ(TestDisc::ConsoleLanguages().size(), 10u);
    Testing::TestDiscOptions options;
    options.without = {"Global/localised/EN-US.rpk"};
    options.replaced = {{"Intro.rpk", "x"}};
    const auto changed = TestDisc::StreamFiles(options);
    EXPECT_EQ(changed.count("Global/localised/EN-US.rpk"), 0u);
    EXPECT_EQ(changed.at("Intro.rpk"), "x");
    EXPECT_EQ(changed.size() + 1, files.size());
}

// The tool's folder cannot be written: the writer says which file and fails.
TEST(TestDisc, AFolderThatCannotBeWrittenFails) {
    Testing::TempDir dir;
    std::ofstream(dir.Path() / "file") << "x";
    std::string error;
    EXPECT_FALSE(TestDisc::Write(dir.Path() / "file", {}, &error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

// The character data manager hands a bank to the first loaded character of the id the bank names, so
// two characters sharing an id would take each other's banks: every character on the disc has an id of
// its own, and each bank names the id of the character of its own file name. The id is the character's
// word 2 and the bank's word 3, after the loader's 16 bytes. Skeletons too: the runtime keeps the bones
// a skeleton decodes by filter and skeleton id, so two characters' skeletons sharing an id would pose
// one with the other's bones (each character's skeletons from word 7, 24 bytes each, the id first).
TEST(TestDisc, EveryCharacterHasAnIdOfItsOwnAndItsBankNamesIt) {
    const auto word = [](const std::vector<std::uint8_t>& bytes, std::size_t at) {
        return bytes.size() < at + 4 ? 0u
                                     : std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    const auto stem = [](const std::string& file) { return file.substr(0, file.rfind('.')); };
    std::map<std::uint32_t, std::string> characters;
    std::map<std::uint32_t, std::string> skeletons;
    std::map<std::string, std::uint32_t> banks;
    for (const Testing::TestDiscStream& stream : TestDisc::Streams()) {
        for (const Testing::TestDiscAsset& asset : TestDisc::StreamAssets(stream.name)) {
            if (asset.typeName == "RCB") {
                const std::uint32_t id = word(asset.bytes, 16 + 8);
                const auto [named, added] = characters.emplace(id, stem(asset.fileName));
                EXPECT_TRUE(added || named->second == stem(asset.fileName))
                    << asset.fileName << " has the id " << std::hex << id << " of " << named->second;
                const std::uint32_t numSkeletons = word(asset.bytes, 16 + 24);
                const std::uint32_t skeletonsAt = 16 + word(asset.bytes, 16 + 28);
                for (std::uint32_t k = 0; k < numSkeletons; ++k) {
                    const std::uint32_t skeleton = word(asset.bytes, skeletonsAt + 24 * k);
                    const auto [owner, fresh] = skeletons.emplace(skeleton, stem(asset.fileName));
                    EXPECT_TRUE(fresh || owner->second == stem(asset.fileName))
                        << asset.fileName << "'s skeleton " << k << " has the id " << std::hex << skeleton << " of " << owner->second;
                }
            } else if (asset.typeName == "BNK") {
                banks[stem(asset.fileName)] = word(asset.bytes, 16 + 12);
            }
        }
    }
    for (const char* name : {TestDisc::kHubCloneCharacter, TestDisc::kHubBannerCharacter}) {
        EXPECT_EQ(banks.count(name), 1u) << name;
    }
    EXPECT_EQ(banks.size(), characters.size());
    for (const auto& [id, name] : characters) {
        EXPECT_EQ(banks.count(name) == 1 ? banks.at(name) : 0u, id) << name << ".bnk";
    }
}

// The UI engine's name hash (a start of all ones, then times 33 plus each byte), by hand for "AB".
TEST(TestDisc, UiHash) {
    const std::uint32_t a = 0xFFFFFFFFu * 33u + 'A';
    EXPECT_EQ(TestDisc::UiHash("AB"), a * 33u + 'B');
    EXPECT_EQ(TestDisc::UiHash(""), 0xFFFFFFFFu);
}

}  // namespace
