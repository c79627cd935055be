/*
 * Turns a stream's name into the list of assets that stream carries, and builds the hub's camera
 * move, a damaged copy of it and the high-score targets. StreamAssets is the entry: it compares
 * the name with the known streams in turn and, on a match, joins the lists of that stream's
 * builders in a fixed order. The hub, "DPR", comes last and draws on HubAnimations and
 * HighScoreTargets. HubAnimations in turn calls HubCameraMove twice, once for the sound block and
 * once for the one it damages.
 */
#include "testing/test_disc.h"

#include "testing/anim_file_writer.h"
#include "testing/csv_writer.h"
#include "testing/game_stream_writer.h"

namespace Testing {

// The hub's camera move as the hub's stream carries it: 10 seconds, so that a run to the hub ends
// within it.
//   translateX  Hermite, straight from 0 to 30:                       x = 3 t
//   translateY  weighted, both inner control points at the middle time: for s = t / 10 the parameter
//               u solves s = 1.5 u - 1.5 u^2 + u^3, and y = 1 + 6 u^2 - 4 u^3
//   translateZ  step keys at 0 and 2:                                 z = -5 before 2 s, then -4
//   rotateY     static at its first key                               0
//   focalLength Hermite, straight from 35 to 50
std::vector<std::uint8_t> TestDisc::HubCameraMove() {
    AnimFileWriter writer;
    // The two inner control points share the time 5 s but sit at the values 1 and 3, which gives
    // an ease in and out. At t = 5, s = 0.5 is solved by u = 0.5 (0.75 - 0.375 + 0.125), so y = 1
    // + 1.5 - 0.5 = 2.
    AnimCurveDesc rise = AnimCurveDesc::Weighted("translateY", {{0.0f, 1.0f, 15, 0, 15, 0}, {10.0f, 3.0f, 15, 0, 15, 0}});
    // The step key at 2 s holds -4 up to the last key, which carries the curve to the end of the
    // move. Blending in a straight line towards that key's -1 would give -2.5 at 6 s instead of
    // -4.
    AnimCurveDesc steps{"translateZ", {AnimKeyDesc::Step(0.0f, -5.0f), AnimKeyDesc::Step(2.0f, -4.0f), {10.0f, -1.0f}}};
    AnimCurveDesc still{"rotateY", {{0.0f, 0.0f}, {10.0f, 1.0f}}};
    // The flag holds the curve at its first key's 0; without it the rotation would head for the
    // second key's 1.
    still.isStatic = 1;
    writer.Times(0.0f, 10.0f)
        .PolyLine("translateX", {{0.0f, 0.0f}, {10.0f, 30.0f}})
        .Curve(rise)
        .Curve(steps)
        .PolyLine("rotateX", {{0.0f, 0.0f}, {10.0f, 0.0f}})
        .Curve(still)
        .PolyLine("rotateZ", {{0.0f, 0.0f}, {10.0f, 0.0f}})
        .PolyLine("focalLength", {{0.0f, 35.0f}, {10.0f, 50.0f}});
    return writer.Build();
}

// The high-score mode's targets: every game's first row runs 100, 200, ... 1000 by multiplier, the
// Glimsy section's header follows an empty line after a comment line.
std::vector<std::uint8_t> TestDisc::HighScoreTargets() {
    CsvWriter csv;
    csv.Line("Quorvane test disc targets, by multiplier 0 to 9").Line("");
    // Each pass writes a header of the name and four empty cells, a row of a label and ten
    // targets, and an empty line that parts it from the next header. The cell for multiplier 0 is
    // " 100", leading space included, so a reader has to accept the space.
    for (const char* game : {"Quadrel", "Torrel", "Surjo", "Vimbo", "Glimsy"}) {
        csv.Line(std::string(game) + ",,,,").Line("Target, 100,200,300,400,500,600,700,800,900,1000").Line("");
    }
    return csv.Build();
}

std::vector<TestDiscAsset> TestDisc::HubAnimations() {
    std::vector<TestDiscAsset> assets;
    assets.push_back({std::string(kHubCameraMove) + ".anim", "ANIM", HubCameraMove()});
    // A damaged block: its first channel's curve lies past the end.
    std::vector<std::uint8_t> damaged = HubCameraMove();
    // The offset is taken from the block's own size, so it stays 64 bytes past the end if the
    // curves change. It is written high byte first over bytes 28 to 31: a block of 0x200 bytes
    // would get 0x240, stored as 00 00 02 40. The rest of the block stays as built, and the good
    // asset above is a separate build.
    const std::uint32_t past = static_cast<std::uint32_t>(damaged.size()) + 64;
    for (int i = 0; i < 4; ++i) {
        damaged[28 + i] = static_cast<std::uint8_t>(past >> (24 - 8 * i));
    }
    assets.push_back({std::string(kDamagedHubAnimation) + ".anim", "ANIM", damaged});
    return assets;
}

// The order of the tests matters: exact names and narrower groups come before the catch-all for
// names other than "DPR", and what is left is the hub. Within a branch the order of the loops is
// the order of the assets in the list. The loop variables are non-const references because
// std::move on a const element would copy its bytes instead of moving them.
std::vector<TestDiscAsset> TestDisc::StreamAssets(const std::string& stream) {
    if (stream == "Bootup") {
        std::vector<TestDiscAsset> assets = BootEffects();
        for (TestDiscAsset& level : BootLevels()) {
            assets.push_back(std::move(level));
        }
        for (TestDiscAsset& groper : BootGropers()) {
            assets.push_back(std::move(groper));
        }
        for (TestDiscAsset& model : BootModels()) {
            assets.push_back(std::move(model));
        }
        return assets;
    }
    if (stream == "Global") {
        std::vector<TestDiscAsset> assets = HomeMenuAssets();
        for (TestDiscAsset& picture : SaveBannerPictures()) assets.push_back(std::move(picture));
        for (TestDiscAsset& picture : AutosaveIconPictures()) assets.push_back(std::move(picture));
        for (TestDiscAsset& script : GlobalScript()) assets.push_back(std::move(script));
        for (TestDiscAsset& music : MusicAssets(stream)) assets.push_back(std::move(music));
        for (TestDiscAsset& mixer : MixerAssets(stream)) assets.push_back(std::move(mixer));
        for (TestDiscAsset& sample : RemoteSpeakerSamples()) assets.push_back(std::move(sample));
        for (TestDiscAsset& sound : SoundAssets(stream)) assets.push_back(std::move(sound));
        for (TestDiscAsset& sound : FrontEndSounds()) assets.push_back(std::move(sound));
        for (TestDiscAsset& sound : LiftAudioAssets(stream)) assets.push_back(std::move(sound));
        for (TestDiscAsset& image : ShadowImages()) assets.push_back(std::move(image));
        for (TestDiscAsset& map : FocusMap()) assets.push_back(std::move(map));
        return assets;
    }
    if (stream == kStrapStreamA || stream == kStrapStreamB) {
        return StrapPictures(stream);
    }
    if (stream == "Intro") {
        std::vector<TestDiscAsset> assets = IntroEntities();
        for (TestDiscAsset& camera : IntroCameras()) assets.push_back(std::move(camera));
        for (TestDiscAsset& water : IntroWater()) assets.push_back(std::move(water));
        for (TestDiscAsset& square : IntroFocusSquares()) assets.push_back(std::move(square));
        for (TestDiscAsset& legacy : IntroLegacyKinds()) assets.push_back(std::move(legacy));
        for (TestDiscAsset& face : IntroFaceRig()) assets.push_back(std::move(face));
        for (TestDiscAsset& level : IntroLevel()) assets.push_back(std::move(level));
        return assets;
    }
    // The wardrobe's bulk streams lie beside the games' streams: only the games' own go to their writers.
    for (const char* game : {"Quadrel", "Vimbo", "Torrel", "Surjo", "Glimsy", "Glimsy_2"}) {
        // The whole name must match, so "DPR/games/Glimsy" does not also take
        // "DPR/games/Glimsy_2", and other names under the prefix fall through to the tests below.
        // GameStream and GameSounds get the short name, MusicAssets the full one.
        if (stream == std::string("DPR/games/") + game) {
            std::vector<TestDiscAsset> assets = GameStream(game).Assets();
            for (TestDiscAsset& music : MusicAssets(stream)) assets.push_back(std::move(music));
            for (TestDiscAsset& sound : GameSounds(game)) assets.push_back(std::move(sound));
            return assets;
        }
    }
    if (IsGameShowStream(stream)) {
        return GameShowAssets(stream);
    }
    // Only the start of the name is tested, so every theme stream that gets this far carries the
    // same room.
    if (stream.rfind("DPR/theme/", 0) == 0) {
        return ThemeRoom();
    }
    // A name that no test above knows ends here, not in an error. A new stream needs its own test
    // before this line.
    if (stream != "DPR") {
        return KrpAssets(stream);
    }
    // The models first: their entity files then join the room's in one group.
    std::vector<TestDiscAsset> assets = HubModels();
    // HubEntities gives its own record type, so each file is wrapped as an "Entity" asset; its
    // bytes are moved, its name copied.
    for (HubEntityFile& entity : HubEntities()) {
        assets.push_back({entity.fileName, "Entity", std::move(entity.bytes)});
    }
    for (TestDiscAsset& animation : HubAnimations()) {
        assets.push_back(std::move(animation));
    }
    for (TestDiscAsset& flight : GameShowHubCameras()) assets.push_back(std::move(flight));
    assets.push_back({"hsm\\singlePlayerScoreGrid.csv", "CSV", HighScoreTargets()});
    for (TestDiscAsset& world : HubWorldPlugins()) assets.push_back(std::move(world));
    for (TestDiscAsset& trails : HubTrails()) assets.push_back(std::move(trails));
    for (TestDiscAsset& meshes : HubMeshEmitter()) assets.push_back(std::move(meshes));
    for (TestDiscAsset& shadow : HubProjectedShadow()) assets.push_back(std::move(shadow));
    for (TestDiscAsset& wall : HubBackWall()) assets.push_back(std::move(wall));
    for (TestDiscAsset& square : HubSquareShadow()) assets.push_back(std::move(square));
    for (TestDiscAsset& animated : HubAnimatedMaterials()) assets.push_back(std::move(animated));
    for (TestDiscAsset& vignette : HubVignette()) assets.push_back(std::move(vignette));
    for (TestDiscAsset& rays : HubRays()) assets.push_back(std::move(rays));
    for (TestDiscAsset& mask : HubBlurMask()) assets.push_back(std::move(mask));
    for (TestDiscAsset& physics : HubPhysics()) {
        assets.push_back(std::move(physics));
    }
    for (TestDiscAsset& character : HubCharacter()) {
        assets.push_back(std::move(character));
    }
    for (TestDiscAsset& stretcher : HubStretcher()) assets.push_back(std::move(stretcher));
    for (TestDiscAsset& mascot : Mascot()) assets.push_back(std::move(mascot));
    for (TestDiscAsset& agent : HubAgents()) assets.push_back(std::move(agent));
    for (TestDiscAsset& audio : HubLevelAudio()) assets.push_back(std::move(audio));
    for (TestDiscAsset& dialogue : HubDialogue()) assets.push_back(std::move(dialogue));
    for (TestDiscAsset& script : HubScript()) assets.push_back(std::move(script));
    for (TestDiscAsset& clutter : HubClutter()) assets.push_back(std::move(clutter));
    for (TestDiscAsset& moved : HubAnimatedObjects()) assets.push_back(std::move(moved));
    for (TestDiscAsset& sound : SoundAssets(stream)) assets.push_back(std::move(sound));
    for (TestDiscAsset& sound : LiftAudioAssets(stream)) assets.push_back(std::move(sound));
    return assets;
}

}  // namespace Testing
