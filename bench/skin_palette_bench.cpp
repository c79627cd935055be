// Skins' bone palettes against a plain loop. Each iteration is one frame of 64 characters of 50 bones:
// ours reads every skin's pose and weights from the render data channel (Update: bone mapping, weights,
// placement and clip bounds) and builds its palette of 60 entries (50 bones and 10 entries blending four
// bones each) with the matching shadow entries in the frame's memory (BuildBoneMatrices). The plain loop
// computes the same products from flat native arrays (model-to-bone matrices, poses, the bone mapping and
// the palette's indices and weights, all ready in host order, and the poses as the channel hands them out)
// into the same palette bytes: transposed, row 2 negated, big-endian. The poses are read at one render
// time, so the channel's blending of poses (measured by channel_interpolation_bench) is not part of
// either side. After every sample both sides'
// palettes must be equal, byte for byte. Also printed: how many characters one core builds per 16.7 ms
// frame.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/Endian.h"
#include "Models/FileGeom.h"
#include "Models/cModelAssetHandlers.h"
#include "Models/cModelAssetManager.h"
#include "Models/cModelSkinManager.h"
#include "NGC/Scene.h"
#include "Rill/RillAssetManager.h"
#include "ShadowRender.h"
#include "Vodez/Vodez.h"
#include "bench_times.h"
#include "testing/model_file_writer.h"
#include "testing/render_framework_harness.h"

namespace {

constexpr u32 kCharacters = 64;
constexpr u32 kBones = 50;
constexpr u32 kMulti = 10;
constexpr u32 kEntries = kBones + kMulti;
constexpr s32 kRenderTime = 300;

cMatrix Turn(float yaw, float pitch, const cVector& at, float scale = 1.0f) {
    cMatrix m;
    m.BuildRotate(cVector(pitch, yaw, 0.5f * pitch));
    m.xa *= scale;
    m.ya *= scale;
    m.za *= scale;
    m.xa.w = m.ya.w = m.za.w = 0.0f;
    m.wa = cVector(at.x, at.y, at.z, 1.0f);
    return m;
}

Testing::ModelMatrixDesc Desc(const cMatrix& m) {
    return {m.xa.x, m.xa.y, m.xa.z, m.xa.w, m.ya.x, m.ya.y, m.ya.z, m.ya.w, m.za.x, m.za.y, m.za.z, m.za.w, m.wa.x, m.wa.y, m.wa.z, m.wa.w};
}

// What both sides build from, in host order.
struct Source {
    std::vector<std::string> boneNames;
    cMatrix xform = Turn(0.1f, 0.0f, cVector(0.0f, 0.25f, 0.0f), 1.5f);
    std::vector<cMatrix> model2Bone;
    std::vector<u16> paletteIndex;
    std::vector<std::array<u8, 4>> multiIndex;
    std::vector<std::array<float, 4>> multiWeight;
    std::vector<std::unique_ptr<cSkinBones>> poses;
    // Character c's skeleton names its bones in reverse: model bone i follows skeleton bone kBones - 1 - i.
    u32 Remap(u32 i) const { return kBones - 1 - i; }
    cMatrix view = Turn(0.3f, -0.2f, cVector(1.0f, -2.0f, 12.0f));
    cMatrix shadow = Turn(-0.4f, 0.6f, cVector(0.5f, 0.5f, 0.0f), 0.05f);

    Source() {
        for (u32 i = 0; i < kBones; ++i) {
            boneNames.push_back("Bone" + std::to_string(i));
            model2Bone.push_back(Turn(0.02f * i, -0.01f * i, cVector(0.0f, -0.1f * i, 0.05f * i)));
            paletteIndex.push_back(static_cast<u16>(i));
        }
        for (u32 k = 0; k < kMulti; ++k) {
            const u8 b = static_cast<u8>(4 * k);
            multiIndex.push_back({b, static_cast<u8>(b + 1), static_cast<u8>(b + 2), static_cast<u8>(b + 3)});
            multiWeight.push_back({0.4f, 0.3f, 0.2f, 0.1f});
            paletteIndex.push_back(static_cast<u16>(kBones + k));
        }
        for (u32 c = 0; c < kCharacters; ++c) {
            auto pose = std::make_unique<cSkinBones>();
            std::memset(pose.get(), 0, sizeof(cSkinBones));
            pose->mCount = kBones;
            pose->mOrigin = Turn(0.05f * c, 0.0f, cVector(3.0f * c, 0.0f, 0.0f));
            for (u32 b = 0; b < kBones; ++b) {
                pose->mBones[b] = Turn(0.01f * (c + b), 0.02f * b, cVector(3.0f * c + 0.1f * b, 0.2f * b, -0.05f * b));
            }
            poses.push_back(std::move(pose));
        }
    }

    Testing::ModelFileDesc Model() const {
        Testing::ModelFileDesc desc = Testing::OneQuadModel("bench");
        desc.type = 4;
        desc.flags = 1;
        desc.xform = Desc(xform);
        Testing::ModelBoneMapDesc map;
        for (u32 i = 0; i < kBones; ++i) {
            map.names.push_back(boneNames[i]);
            map.model2Bone.push_back(Desc(model2Bone[i]));
        }
        map.multiIndex = multiIndex;
        map.multiWeight = multiWeight;
        map.palette = paletteIndex;
        map.paletteSizes = {static_cast<u16>(kEntries), 30, 10, 0};
        desc.boneMap = map;
        desc.groups[0].lods[0].prims[0].boneRef = {1, 0};
        return desc;
    }
};

void StoreEntry(u8* slot, const cMatrix& m) {
    const float rows[16] = {m.xa.x, m.ya.x, m.za.x, m.wa.x, m.xa.y, m.ya.y, m.za.y, m.wa.y,
                            -m.xa.z, -m.ya.z, -m.za.z, -m.wa.z, m.xa.w, m.ya.w, m.za.w, m.wa.w};
    for (u32 i = 0; i < 16; ++i) {
        Zeph::Endian::big_put(slot + 4 * i, __builtin_bit_cast(u32, rows[i]), 4);
    }
}

// The inverse of an affine map by cofactors of its 3 x 3 part, as the skins take the view's.
cMatrix Inverse(const cMatrix& m) {
    const float a = m.xa.x, b = m.xa.y, c = m.xa.z;
    const float d = m.ya.x, e = m.ya.y, f = m.ya.z;
    const float g = m.za.x, h = m.za.y, i = m.za.z;
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float k = 1.0f / (a * A + b * B + c * C);
    cMatrix r(cVector(A * k, -(b * i - c * h) * k, (b * f - c * e) * k, 0.0f), cVector(B * k, (a * i - c * g) * k, -(a * f - c * d) * k, 0.0f),
              cVector(C * k, -(a * h - b * g) * k, (a * e - b * d) * k, 0.0f), cVector(0, 0, 0, 1));
    const cVector p = r.ApplyAxes(m.wa);
    r.wa = cVector(-p.x, -p.y, -p.z, 1.0f);
    return r;
}

// The plain loop: the same products from flat arrays, stored in the same layout.
void FlatPalette(const Source& s, const cSkinBones& pose, const cMatrix& T, u8* out) {
    static cMatrix S[kBones];
    for (u32 i = 0; i < kBones; ++i) {
        S[i] = s.xform * s.model2Bone[i] * pose.mBones[s.Remap(i)] * s.view;
    }
    const u16* index = s.paletteIndex.data();
    for (u32 j = 0; j < kEntries; ++j) {
        const u32 p = index[j];
        cMatrix X = S[p < kBones ? p : 0];
        if (p >= kBones) {
            const u8* b = s.multiIndex[p - kBones].data();
            const float* w = s.multiWeight[p - kBones].data();
            float* x = &X.xa.x;
            for (u32 k = 0; k < 16; ++k) x[k] = 0.0f;
            for (u32 q = 0; q < 4; ++q) {
                const float* m = &S[b[q]].xa.x;
                for (u32 k = 0; k < 16; ++k) x[k] += w[q] * m[k];
            }
        }
        StoreEntry(out + 64 * j, X);
        StoreEntry(out + 64 * (kEntries + j), X * T);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    SAS::RillAssetManagerResetForTests();
    Testing::RenderFrameworkHarness harness;
    cModelAssetManager::SetAssetLink(&gModelAssetLink);
    gModelAssetManager.Init();
    const Source source;

    // One model file, 64 skins of it, each on a node of its own with its pose and weights.
    cRillFileIdentifier id;
    id.SetFileName("bench", "Zeph3");
    const u32 words[2] = {id.mNameHash, 0};
    std::vector<cModelSkin*> skins;
    for (u32 c = 0; c < kCharacters; ++c) {
        skins.push_back(cModelSkinManager::Create(reinterpret_cast<const ResourceIdentifier*>(words), 0));
    }
    const std::vector<u8> bytes = Testing::ModelFileWriter::Build(source.Model());
    void* block = harness.Frames().Heap().Alloc(static_cast<u32>(bytes.size()), "bench model", 0, 32, 0);
    std::memcpy(block, bytes.data(), bytes.size());
    gRillAssetManager.AssetLoad(block, static_cast<u32>(bytes.size()), &id);
    std::vector<const char*> reversed;
    for (u32 b = 0; b < kBones; ++b) {
        reversed.push_back(source.boneNames[kBones - 1 - b].c_str());
    }
    const char* weightNames[] = {"Smile", "Blink"};
    std::vector<std::string> nodes;
    std::vector<cVodezWriter*> writers;
    const cTime zero(0);
    const cTime now(kRenderTime);
    for (u32 c = 0; c < kCharacters; ++c) {
        nodes.push_back("Character" + std::to_string(c));
        cVodezWriter* pose = VODEZ::WriterCreate(nullptr, nodes.back().c_str(), "POSE", "cSkinBones", zero, 0, 1, 1);
        VODEZ::WriterDefineArray(pose, "BONES", kBones, "cMatrix", reversed.data());
        VODEZ::WriterUpdateForTeleport(pose, source.poses[c].get(), now);
        cVodezWriter* blends = VODEZ::WriterCreate(nullptr, nodes.back().c_str(), "BLENDS", "cSkinBlendShapes", zero, 0, 1, 1);
        VODEZ::WriterDefineArray(blends, "WEIGHTS", 2, "FP32", weightNames);
        cSkinBlendShapes weights{};
        weights.mCount = 2;
        weights.mWeights[0] = 0.25f;
        VODEZ::WriterUpdateForTeleport(blends, &weights, now);
        writers.push_back(pose);
        writers.push_back(blends);
        cModelSkinManager::SetNode(skins[c], nodes.back().c_str(), "POSE", "BLENDS", zero);
    }

    // The plain loop takes the poses as the channel hands them out (its blend rebuilds every bone).
    std::vector<std::unique_ptr<cSkinBones>> read;
    for (cModelSkin* skin : skins) {
        read.push_back(std::make_unique<cSkinBones>());
        if (!skin->Update(&skin->mCurrBlends, &skin->mCurrAnimBlends, true, false, now)) {
            std::printf("a skin has no pose\n");
            return 1;
        }
        std::memcpy(read.back().get(), skin->mpCurrBones, sizeof(cSkinBones));
    }

    std::vector<Scene::BonePalettes> ours(kCharacters);
    std::vector<u8> theirs(2 * kEntries * 64);
    const auto FlatOne = [&](u32 c) {
        const cMatrix T = Inverse(source.view) * source.shadow * ShadowRender::SilhouettePixelMatrix();
        FlatPalette(source, *read[c], T, theirs.data());
    };
    const auto BuildOne = [&](u32 c) {
        cModelSkin* skin = skins[c];
        ours[c] = Scene::BonePalettes{};
        if (skin->Update(&skin->mCurrBlends, &skin->mCurrAnimBlends, true, false, now)) {
            skin->BuildBoneMatrices(skin->mpCurrBones, skin->BoneMap(), skin->Group()->model_xform.Get(), 0, &ours[c], source.view,
                                    source.shadow);
        }
    };
    bool ok = true;
    harness.Frame([&] {
        const Bench::Side skinSide{
            "skins (Update, BuildBoneMatrices)",
            [&] {
                // The frame's memory holds a few palettes of this size, not 64: each character's palette
                // takes the same place (the check builds them again one by one).
                u64* const mark = PrimDmaDataPtr;
                for (u32 c = 0; c < kCharacters; ++c) {
                    BuildOne(c);
                    PrimDmaDataPtr = mark;
                }
                Bench::KeepAlive(ours.data());
            },
        };
        const Bench::Side flatSide{
            "plain loop on flat arrays",
            [&] {
                // Like the skins' palettes, each character's takes the same place.
                for (u32 c = 0; c < kCharacters; ++c) {
                    FlatOne(c);
                }
                Bench::KeepAlive(theirs.data());
            },
            [&] { std::memset(theirs.data(), 0, theirs.size()); },
            [&](std::uint64_t) -> std::string {
                u64* const mark = PrimDmaDataPtr;
                std::string wrong;
                for (u32 c = 0; c < kCharacters && wrong.empty(); ++c) {
                    BuildOne(c);
                    FlatOne(c);
                    if (ours[c].mBonePaletteRef == nullptr || ours[c].mPaletteSize != static_cast<s32>(kEntries)) {
                        wrong = "character " + std::to_string(c) + " has no palette";
                    } else if (std::memcmp(ours[c].mBonePaletteRef, theirs.data(), theirs.size()) != 0) {
                        wrong = "character " + std::to_string(c) + ": the palettes differ";
                    }
                    PrimDmaDataPtr = mark;
                }
                return wrong;
            },
        };
        const Bench::Result result =
            Bench::Compare("skin palettes, 64 characters of 50 bones", skinSide, flatSide, Bench::Ratio::kOurTime, options);
        ok = result.ok;
        if (result.ok && result.ourSeconds > 0.0) {
            std::printf("characters per 16.7 ms frame on one core: %.0f (plain loop %.0f)\n",
                        0.0167 / result.ourSeconds * kCharacters, 0.0167 / result.theirSeconds * kCharacters);
        }
    });
    for (cVodezWriter* w : writers) VODEZ::WriterDestroy(w, zero);
    for (cModelSkin* skin : skins) cModelSkinManager::Destroy(skin);
    gRillAssetManager.AssetUnLoad(block, static_cast<u32>(bytes.size()), &id);
    gModelAssetManager.DeInit();
    return ok ? 0 : 1;
}
