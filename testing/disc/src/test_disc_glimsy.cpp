// The picture-search game's world: eight tiles in a row, each with its shots, pictures and placeholders;
// the decks, whose every card accepts every picture; the cards' texts and the entities they name; the
// HUD's packages and the images its cards show.
#include <set>
#include <string>

#include "testing/entity_file_writer.h"
#include "testing/game_stream_writer.h"
#include "testing/glimsy_hud_writer.h"
#include "testing/hud_package_writer.h"
#include "testing/gmds_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"
#include "testing/tx_writer.h"

namespace Testing {

namespace {

constexpr int kSizes = 4;  // small, medium, large, extra large
constexpr std::uint32_t kWindowed = 0;
constexpr std::uint32_t kStatic = 1;
// The deck type whose cards carry a word as their text instead of "Card" and an id.
constexpr int kWordCards = 3;
constexpr float kPictureSide = 1.2f;  // doubled on a placeholder of unit scale
constexpr std::uint8_t kRgb5a3 = 0x15;
constexpr TestDisc::Rgb5 kWhite{31, 31, 31};
constexpr TestDisc::Rgb5 kBlack{0, 0, 0};

// Card 2 of type 3 is "C302". Both numbers must be 0 to 9, since each becomes one character by
// adding it to '0'. The card images read the digits back from positions 1 and 3, so the layout
// cannot change alone.
std::string CardId(int type, int card) {
    return std::string{'C', static_cast<char>('0' + type), '0', static_cast<char>('0' + card)};
}

float TileX(int tile) { return TestDisc::kGlimsyTileSpacing * static_cast<float>(tile); }

// "GlimsyTile_01" .. "08" and the like.
std::string Numbered(const char* stem, int tile, const char* tail = "") {
    // The zero is fixed and tiles count from 0, so tile 0 gives "01" and the two-digit form holds
    // up to tile 8.
    return stem + std::string("0") + std::to_string(tile + 1) + tail;
}

// An opaque RGB5A3 picture, row by row, of the colour `texel` gives each texel.
template <typename Texel>
std::vector<std::uint8_t> Picture(std::uint32_t side, Texel texel) {
    std::vector<std::uint8_t> level;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const TestDisc::Rgb5 c = texel(x, y);
            // Bit 15 marks the texel opaque and leaves five bits for each colour: white {31, 31,
            // 31} becomes 0xFFFF and black 0x8000. The high byte is stored first.
            const std::uint16_t word = static_cast<std::uint16_t>(0x8000u | (c.r << 10) | (c.g << 5) | c.b);
            level.push_back(static_cast<std::uint8_t>(word >> 8));
            level.push_back(static_cast<std::uint8_t>(word));
        }
    }
    ShapeWriter writer;
    writer.Image(kRgb5a3, static_cast<std::uint16_t>(side), static_cast<std::uint16_t>(side), 0, false, {level});
    return writer.Build();
}

// Whether the header font's glyph for `c`, drawn at `scale` texels a font pixel from (left, top), covers (x, y).
bool Inked(char c, std::uint32_t scale, std::uint32_t left, std::uint32_t top, std::uint32_t x, std::uint32_t y) {
    const char* const* rows = TestDisc::HeaderGlyph(c);
    // The bounds are tested before the subtractions below, which are unsigned and would wrap for a
    // texel left of or above the glyph. A character without a glyph inks nothing.
    if (rows == nullptr || x < left || y < top || x >= left + 5 * scale || y >= top + 7 * scale) {
        return false;
    }
    // Each font pixel covers a square of `scale` texels: at scale 2 from (3, 1), texel (5, 3)
    // falls in column 1 of row 1.
    return rows[(y - top) / scale][(x - left) / scale] == 'X';
}

// Shared by the placeholders and by the board camera's references to them, so that both spell the
// names alike.
std::string PlaceholderName(int tile, int size) { return "Glimsy_Placeholder_" + std::to_string(tile) + "_" + std::to_string(size); }

void AddPictures(GameStreamWriter& stream, int tile) {
    for (int k = 0; k < TestDisc::kGlimsyPicturesPerTile; ++k) {
        // Ids run on without gaps from tile to tile, which lets the decks list every picture by
        // counting up from the first id.
        const int id = TestDisc::kGlimsyFirstPictureId + tile * TestDisc::kGlimsyPicturesPerTile + k;
        // The first four pictures of a tile are windowed, one for each size with k as the size;
        // any further ones are static and of size 1.
        const bool moving = k < kSizes;
        EntityFileWriter picture("HybridGlimsyPicture");
        const std::string name = "Glimsy_Picture_" + std::to_string(id);
        picture.Name(name)
            .Text("ImageName", "glimsy_picture_" + std::to_string(id))
            .U32("Tile", static_cast<std::uint32_t>(tile))
            .U32("TileVariation", 0)
            .U32("PictureType", moving ? kWindowed : kStatic)
            .U32("Size", static_cast<std::uint32_t>(moving ? k : 1))
            .U32("ID", static_cast<std::uint32_t>(id))
            .Translation(TileX(tile) - 6.0f + 3.0f * static_cast<float>(k), 6.0f, TestDisc::kGlimsyTileZ - 2.0f);
        // A flat white square, so that the game's tint (its finder's colour) is the colour seen; flat
        // because a placeholder stretches a picture's depth along the camera's position.
        stream.ShowBox(picture, 0xFFFFFFFFu, {kPictureSide, kPictureSide, 0.0f}, true);
        stream.Entity(name, picture);
    }
    // One placeholder per size, so each windowed picture of the tile has a counterpart with the
    // same tile, type and size.
    for (int size = 0; size < kSizes; ++size) {
        EntityFileWriter placeholder("HybridGlimsyPlaceholder");
        placeholder.Name(PlaceholderName(tile, size))
            .U32("Tile", static_cast<std::uint32_t>(tile))
            .U32("PictureType", kWindowed)
            .U32("Size", static_cast<std::uint32_t>(size))
            .Translation(TileX(tile) - 6.0f + 4.0f * static_cast<float>(size), 3.0f, TestDisc::kGlimsyTileZ + 0.5f);
        stream.Entity(PlaceholderName(tile, size), placeholder);
    }
}

void AddTile(GameStreamWriter& stream, int tile) {
    const float x = TileX(tile);
    stream.Box(Numbered("GlimsyTile_", tile), TestDisc::kGlimsyTileColour, {16.0f, 10.0f, 0.5f}, {x, 4.0f, TestDisc::kGlimsyTileZ});
    stream.Box(Numbered("GlimsyScreen_", tile), 0x402080FFu, {16.0f, 10.0f, 0.5f}, {x, 4.0f, TestDisc::kGlimsyTileZ - 4.0f});
    const float eye = TestDisc::kGlimsyTileZ + TestDisc::kGlimsyShotDistance;
    // The zoom shots stand at half the tile shot's distance, on the same axis; the "_169" shot has
    // the same placement under another name.
    const float near = TestDisc::kGlimsyTileZ + TestDisc::kGlimsyShotDistance / 2.0f;
    stream.CameraShot(Numbered("GlimsyCamera_Tile", tile), {x, 4.0f, eye});
    stream.CameraShot(Numbered("GlimsyCamera_Zoom", tile), {x, 4.0f, near});
    stream.CameraShot(Numbered("GlimsyCamera_Zoom", tile, "_169"), {x, 4.0f, near});
    AddPictures(stream, tile);
}

// The cards name their tiles in turn; the word cards' letters stand below the first tile.
void AddCards(GameStreamWriter& stream) {
    // A set, so a letter that occurs in several words gets one entity; two entities would share a
    // name.
    std::set<char> letters;
    for (int type = 0; type < TestDisc::kGlimsyDeckTypes; ++type) {
        for (int card = 0; card < TestDisc::kGlimsyDeckCards; ++card) {
            // The entity is named by the card's text, from the same function that fills the text
            // table, so the two cannot drift apart.
            const std::string name = TestDisc::GlimsyCardText(type, card);
            EntityFileWriter shown("HybridGlimsyCard");
            // The tile comes from the card's running number over all decks, wrapped at the number
            // of tiles. The ID puts the type in the tens, 32 for card 2 of type 3, and stays
            // unique while a deck has at most ten cards.
            shown.Name(name)
                .Text("ImageName", "glimsy_card_" + CardId(type, card))
                .U32("Tile", static_cast<std::uint32_t>((type * TestDisc::kGlimsyDeckCards + card) % TestDisc::kGlimsyTiles))
                .U32("ID", static_cast<std::uint32_t>(type * 10 + card));
            stream.Entity(name, shown);
        }
    }
    for (const char* word : TestDisc::kGlimsyWords) {
        // The length leaves out the terminating zero, which would otherwise join the set as a
        // letter.
        letters.insert(word, word + std::char_traits<char>::length(word));
    }
    for (const char letter : letters) {
        const std::string name = std::string("WP_PIC_") + letter + "1.Card";
        EntityFileWriter picture("HybridGlimsyCard");
        picture.Name(name).Text("ImageName", std::string("glimsy_letter_") + letter).U32("Tile", 0).U32("ID", 0);
        // Letters stand one unit apart by their place in the alphabet: 'A' at x = 0, 'C' at x = 2.
        picture.Translation(static_cast<float>(letter - 'A'), 0.5f, TestDisc::kGlimsyTileZ + 2.0f);
        stream.Entity(name, picture);
    }
}

void AddBoard(GameStreamWriter& stream) {
    EntityFileWriter rail("HybridGlimsyPictureRail");
    // Sixteen values in four groups of four, whose first components run 0, 1, 2, 3 and the rest
    // are zero: a straight, evenly spaced line along x.
    rail.Name("Glimsy_Rail").Vectors("Bezier", {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    stream.Entity("Glimsy_Rail", rail);
    EntityFileWriter board("HybridGlimsyCamera");
    board.Name("Glimsy_BoardCamera");
    for (int size = 0; size < kSizes; ++size) {
        // The references are added in order of size before BoardLocators names them as a run of
        // kSizes from 0. They point at the first tile's placeholders.
        board.Reference(PlaceholderName(0, size));
    }
    board.References("BoardLocators", 0, kSizes);
    stream.Entity("Glimsy_BoardCamera", board);
}

void AddWorld(GameStreamWriter& stream) {
    for (int tile = 0; tile < TestDisc::kGlimsyTiles; ++tile) {
        AddTile(stream, tile);
    }
    // Halfway between the first and last tile's centres: with eight tiles, 3.5 spacings. The floor
    // is eight spacings long, so it reaches half a spacing past the centre of each end tile.
    const float middle = TileX(TestDisc::kGlimsyTiles - 1) / 2.0f;
    stream.Box("Floor", 0x606060FFu, {TileX(TestDisc::kGlimsyTiles), 1.0f, 30.0f}, {middle, -1.5f, TestDisc::kGlimsyTileZ + 10.0f});
    stream.Effect("GlimsyIntro", {0.0f, 4.0f, TestDisc::kGlimsyTileZ + 5.0f}, false);
    stream.Effect("CameraShakeEffect", {0.0f, 4.0f, TestDisc::kGlimsyTileZ + 5.0f}, false);
    for (int seat = 1; seat <= 4; ++seat) {
        stream.Effect("SelectionEffect" + std::to_string(seat), {0.0f, 4.0f, TestDisc::kGlimsyTileZ + 1.0f}, false);
    }
    AddCards(stream);
    AddBoard(stream);
}

}  // namespace

std::string TestDisc::GlimsyCardText(int type, int card) {
    // Types other than the word cards give texts such as "Card C102".
    return type == kWordCards ? kGlimsyWords[card % kGlimsyDeckCards] : "Card " + CardId(type, card);
}

void TestDisc::AddGlimsyTexts(TxWriter& table) {
    for (int type = 0; type < kGlimsyDeckTypes; ++type) {
        for (int card = 0; card < kGlimsyDeckCards; ++card) {
            // The prefix tells word cards from the others, as in "GlimsyWord_C300" and
            // "GlimsyCard_C100"; the rest of the key is the card's id.
            const std::string key = (type == kWordCards ? "GlimsyWord_" : "GlimsyCard_") + CardId(type, card);
            const std::string text = GlimsyCardText(type, card);
            // Widens the text one char at a time, which is right only for plain ASCII; any other
            // encoding would need a real conversion.
            table.Add(key, std::u16string(text.begin(), text.end()));
        }
    }
}

std::vector<TestDiscAsset> TestDisc::GlimsyDecks() {
    std::vector<TestDiscAsset> decks;
    for (int type = 0; type < kGlimsyDeckTypes; ++type) {
        GmdsWriter deck(static_cast<std::uint32_t>(type));
        for (int card = 0; card < kGlimsyDeckCards; ++card) {
            GmdsCard written;
            written.id = CardId(type, card);
            for (int picture = 0; picture < kGlimsyPictures; ++picture) {
                written.acceptable.push_back({static_cast<std::uint16_t>(kGlimsyFirstPictureId + picture), 1});
            }
            // Card n also lists the picture n places after the first id as debateable, although
            // that picture is among the acceptable ones too, as long as there are more than n
            // pictures.
            written.debateable.push_back({static_cast<std::uint16_t>(kGlimsyFirstPictureId + card), 1});
            deck.Card(written);
        }
        decks.push_back({"glimsy_deck_" + std::to_string(type) + ".gmds", "gmds", deck.Build()});
    }
    return decks;
}

std::vector<TestDiscAsset> TestDisc::GlimsyCardImages() {
    std::vector<TestDiscAsset> images;
    for (int type = 0; type < kGlimsyDeckTypes; ++type) {
        for (int card = 0; card < kGlimsyDeckCards; ++card) {
            const std::string id = CardId(type, card);
            // A white border two texels wide goes first, so it wins over the digits. Inside it
            // stand the type digit and the card digit, "3" and "2" for "C302". The asset's name
            // without ".tga" is the ImageName of the card's entity.
            images.push_back({"glimsy_card_" + id + ".tga", "TGA", Picture(kGlimsyCardTexels, [&](std::uint32_t x, std::uint32_t y) {
                                  const std::uint32_t n = kGlimsyCardTexels;
                                  if (x < 2 || y < 2 || x >= n - 2 || y >= n - 2) {
                                      return kWhite;
                                  }
                                  const bool ink = Inked(id[1], 1, kGlimsyCardGlyphX, kGlimsyCardGlyphY, x, y) ||
                                                   Inked(id[3], 1, kGlimsyCardGlyphX + kGlimsyCardGlyphStep, kGlimsyCardGlyphY, x, y);
                                  return ink ? kGlimsyCardInk : kGlimsyCardBack;
                              })});
        }
    }
    std::set<char> letters;
    for (const char* word : kGlimsyWords) {
        // Collected in the same way as for the letter entities, so each of them finds an image
        // under its ImageName.
        letters.insert(word, word + std::char_traits<char>::length(word));
    }
    for (const char letter : letters) {
        // At scale 2 from (3, 1) the five by seven glyph fills texels 3 to 12 across and 1 to 14
        // down; a smaller side would cut it off.
        images.push_back({std::string("glimsy_letter_") + letter + ".tga", "TGA",
                          Picture(kGlimsyLetterTexels, [&](std::uint32_t x, std::uint32_t y) { return Inked(letter, 2, 3, 1, x, y) ? kBlack : kWhite; })});
    }
    images.push_back({"glimsy_face.tga", "TGA", Picture(kGlimsyFaceTexels, [](std::uint32_t x, std::uint32_t y) {
                          const std::uint32_t n = kGlimsyFaceTexels;
                          return x < 1 || y < 1 || x >= n - 1 || y >= n - 1 ? kGlimsyFaceRim : kWhite;
                      })});
    return images;
}

// The world alone, in a writer of its own; GlimsyStream adds the same world to the caller's writer
// along with the packages, images and decks.
std::vector<TestDiscAsset> TestDisc::GlimsyEntities() {
    GameStreamWriter stream("Glimsy");
    AddWorld(stream);
    return stream.Assets();
}

void TestDisc::GlimsyStream(GameStreamWriter& stream) {
    stream.Package({"Glimsy_Header", TestDiscScreen::Plain});
    // The HUD, the bid and memory-match screens and what they load, and the ready prompt.
    for (const GlimsyHudWriter::File& file : GlimsyHudWriter::Files(kHeaderFont)) {
        stream.Asset({file.name, "FEngScreen", file.bytes});
    }
    stream.Asset({"PlayerReady.fng", "FEngScreen", HudPackageWriter::PlayerReady("PlayerReady")});
    // The returned vector lives until the loop ends and nobody else holds it, so its elements can
    // be moved out rather than copied.
    for (TestDiscAsset& image : GlimsyCardImages()) {
        stream.Asset(std::move(image));
    }
    for (TestDiscAsset& deck : GlimsyDecks()) {
        stream.Asset(std::move(deck));
    }
    for (TestDiscAsset& camera : CameraPluginEntities()) {
        stream.Asset(std::move(camera));
    }
    AddWorld(stream);
}

}  // namespace Testing
