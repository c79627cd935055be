#pragma once
// Characters for animation-plugin tests, as streams deliver them: the animation runtime brought up, a
// data manager taking "RCB" and "BNK" assets, and characters built by the character and motion-bank
// writers: one skeleton of named bones and a bank of named states, each playing one motion of its own
// length. Every bone keeps its place (bone b at (0, b, 0) unless given) except bone 0, which moves by
// `step` along z each frame; in the bind pose every bone stands at the origin unless given. The
// assets are unloaded, the manager destroyed and the runtime forgotten when the object goes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Rill/RillAssetManager.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "kettra_framework/framework/toolkits/animation/CCTDataManager.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntl.h"
#include "plugins/animate/PluginAnimate.h"
#include "testing/cct_writers.h"
#include "testing/ska_writer.h"

namespace AnimTest {

struct StateDesc {
    std::string name;
    int frames = 2;
    float step = 0.0f;  // bone 0's move along z per frame
    bool rootMotion = false;  // bone 0's move is the game movement
    std::vector<Testing::CctEventDesc> events = {};  // on the state's motion
};

struct LocatorDesc {
    std::string name;
    int bone = 0;
    float y = 0.0f;  // the locator's offset from its bone
};

class CharacterAssets {
public:
    static constexpr std::uint32_t kFilterId = 9;

    CharacterAssets() {
        Zeph::CCT::Initialise(nullptr);
        if (Kettra::Framework::Animation::CCTDataManager::GetSingletonPtr() == nullptr) {
            mManager = std::make_unique<Kettra::Framework::Animation::CCTDataManager>(Zeph::CCT::Character_GetAllocator(), 16u);
        }
    }
    ~CharacterAssets() {
        while (!mAssets.empty()) {
            UnloadAsset(mAssets.back());
            mAssets.pop_back();
        }
        if (mManager != nullptr) {
            // Assets a test's streams delivered went with the test's memory without being unloaded:
            // their records are dropped, not walked.
            for (auto* list : {&mManager->m_characterArray, &mManager->m_bnkArray, &mManager->m_unregisteredBnkArray}) {
                while (list->m_pHead != nullptr) {
                    list->Remove(list->m_pHead);
                }
            }
        }
        mManager.reset();
        PluginAnimate::ResetForTests();
        Zeph::CCT::ResetForTests();
    }
    CharacterAssets(const CharacterAssets&) = delete;
    CharacterAssets& operator=(const CharacterAssets&) = delete;

    // Loads "<name>.rcb" (version 25) and "<name>.bnk"; the character, or null when the loader refused it.
    ChrCntl_ChrInfo_s* Load(const std::string& name, const std::vector<std::string>& bones,
                            const std::vector<StateDesc>& states, const std::vector<LocatorDesc>& locators = {},
                            const std::vector<std::array<float, 3>>& offsets = {},
                            const std::vector<std::array<float, 3>>& bindPlaces = {}) {
        const std::uint32_t id = 0xC0 + static_cast<std::uint32_t>(mAssets.size());
        Testing::CharacterDesc character;
        character.nameId = id;
        Testing::CharacterDesc::Skeleton skeleton;
        for (std::size_t b = 0; b < bones.size(); ++b) {
            skeleton.bones.push_back({bones[b], b == 0 ? -1 : 0, 0, 0, 1, b < bindPlaces.size() ? bindPlaces[b] : std::array<float, 3>{}});
        }
        character.skeletons.push_back(skeleton);
        character.filters = {{static_cast<std::int32_t>(kFilterId), static_cast<std::int32_t>(bones.size()), {}}};
        if (!locators.empty()) {
            std::vector<Testing::CharacterDesc::Locator> list;
            for (const LocatorDesc& l : locators) {
                list.push_back({l.name, l.bone});
            }
            character.locators.push_back(list);
        }
        Testing::MotionBankDesc bank;
        bank.owner = id;
        bank.maxInstVars = 8;
        for (const StateDesc& state : states) {
            Testing::SkaWriter ska(Testing::SkaWriter::Generation::Newer, state.frames);
            for (std::size_t b = 0; b < bones.size(); ++b) {
                Testing::SkaBone bone;
                bone.rotation = Testing::SkaBone::Rotation::Identity;
                if (b == 0) {
                    const std::array<float, 3> base = offsets.empty() ? std::array<float, 3>{} : offsets[0];
                    bone.translation = Testing::SkaBone::Translation::Float;
                    for (int f = 0; f < state.frames; ++f) {
                        bone.floatFrames.push_back({base[0], base[1], base[2] + state.step * static_cast<float>(f)});
                    }
                } else {
                    bone.translation = Testing::SkaBone::Translation::Static;
                    bone.translationBase = b < offsets.size() ? offsets[b] : std::array<float, 3>{0.0f, static_cast<float>(b), 0.0f};
                }
                ska.Bone(bone);
            }
            Testing::CctMotionDesc motion;
            motion.numFrames = state.frames;
            motion.skeletonFilterId = static_cast<std::int32_t>(kFilterId);
            motion.gameMovementBone = state.rootMotion ? 0 : -1;
            motion.gameMovementFlags = state.rootMotion ? CHRCNTL_GM_TRANS_X | CHRCNTL_GM_TRANS_Y | CHRCNTL_GM_TRANS_Z : 0;
            motion.compression = 0;
            motion.data = ska.Build();
            motion.events = state.events;
            Testing::AddRateOneState(bank, state.name, motion);
        }
        Testing::CharacterWriter characterWriter(character);
        std::vector<std::uint8_t> rcb = characterWriter.Asset();
        if (!locators.empty()) {
            PlaceLocators(rcb, characterWriter.Layout(), locators);
        }
        Morwel::PlatformTraceCapture trace;
        // Entities of earlier tests may still be waiting for a file of this name: each object's files get
        // names of their own; loading a name again reuses its file name.
        const std::string file = mFiles.count(name) != 0 ? mFiles[name] : name + "_" + std::to_string(++sSerial);
        mFiles[name] = file;
        void* data = LoadAsset(rcb, file + ".rcb", "RCB");
        LoadAsset(Testing::MotionBankWriter(bank).Asset(), file + ".bnk", "BNK");
        if (!CharacterAccepted(data)) {
            ADD_FAILURE() << "character " << name << " refused: " << (ChrCntl_HookUpProblem() != nullptr ? ChrCntl_HookUpProblem() : "no problem named") << trace.Text()
                          << (Kettra::Framework::Animation::CCTDataManager::GetSingletonPtr() == nullptr ? ", no manager" : "");
        }
        return CharacterAccepted(data) ? reinterpret_cast<ChrCntl_ChrInfo_s*>(static_cast<std::uint8_t*>(data) + 16) : nullptr;
    }

    // Loads any bytes as an asset of the type; the block.
    void* LoadAsset(const std::vector<std::uint8_t>& bytes, const std::string& file, const char* type) {
        Asset asset;
        const Zeph::TagValuePair alignment(Zeph::kTagAlignment, 16u);
        asset.size = static_cast<u32>(bytes.size());
        asset.data = Morwel::GlobalAllocator::GetSingleton()->Alloc(asset.size, alignment);
        std::memcpy(asset.data, bytes.data(), bytes.size());
        mNames.push_back(file);
        asset.id.SetFileName(mNames.back().c_str(), type);
        gRillAssetManager.AssetLoad(asset.data, asset.size, &asset.id);
        mAssets.push_back(asset);
        return asset.data;
    }
    // Unloads the character of that name (its newest load).
    void UnloadCharacter(const std::string& name) { Unload(mFiles[name] + ".rcb"); }
    // Unloads the asset of that file name (the newest one).
    void Unload(const std::string& file) {
        for (auto it = mAssets.rbegin(); it != mAssets.rend(); ++it) {
            if (it->id.mpFileName == file) {
                UnloadAsset(*it);
                mAssets.erase(std::next(it).base());
                return;
            }
        }
    }
    // The identifier of the character of that name as entity files name it.
    ResourceIdentifier Rcb(const std::string& name) {
        cRillFileIdentifier id;
        id.SetFileName((mFiles.count(name) != 0 ? mFiles[name] + ".rcb" : name + ".rcb").c_str(), "RCB");
        return ResourceIdentifier{{id.mNameHash, 0, 0, 0}};
    }

private:
    struct Asset {
        void* data = nullptr;
        u32 size = 0;
        cRillFileIdentifier id;
    };
    static void UnloadAsset(Asset& asset) {
        gRillAssetManager.AssetUnLoad(asset.data, 0, &asset.id);
        Morwel::GlobalAllocator::GetSingleton()->Free(asset.data, asset.size);
    }
    static bool CharacterAccepted(const void* data) {
        const auto* manager = Kettra::Framework::Animation::CCTDataManager::GetSingletonPtr();
        for (auto* node = manager != nullptr ? manager->Characters().m_pHead : nullptr; node != nullptr; node = node->m_pNext) {
            if (node->m_pData == data) {
                return true;
            }
        }
        return false;
    }
    // The locators' translations, written into the character's locator records (big-endian floats).
    static void PlaceLocators(std::vector<std::uint8_t>& rcb, const Testing::BlobLayout& layout,
                              const std::vector<LocatorDesc>& locators) {
        for (std::size_t l = 0; l < locators.size(); ++l) {
            const auto at = layout.at.find("locator0." + std::to_string(l));
            if (at == layout.at.end()) {
                continue;
            }
            // The layout names the record's bone word (offset 44); translation y lies 8 bytes before
            // it, and the blob starts after the loader's 16 bytes.
            const std::size_t word = 16 + at->second - 8;
            const std::uint32_t y = Testing::FloatBits(locators[l].y);
            for (int b = 0; b < 4; ++b) {
                rcb[word + b] = static_cast<std::uint8_t>(y >> (24 - 8 * b));
            }
        }
    }

    static inline u32 sSerial = 0;
    std::map<std::string, std::string> mFiles;
    std::unique_ptr<Kettra::Framework::Animation::CCTDataManager> mManager;
    std::vector<Asset> mAssets;
    std::deque<std::string> mNames;
};

}  // namespace AnimTest
