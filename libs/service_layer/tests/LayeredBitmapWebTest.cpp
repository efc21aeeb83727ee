// The web tile format read back: every layer written as a PNG or JPEG over rectangles one tile
// high and several, read through the true-colour and DCT readers; the DCT layer's binary form
// through the web format's reader; what we write passes pngcheck and djpeg, and images made by
// ImageMagick and cjpeg read like ours. Images that do not fit their rectangle or are damaged are
// refused without reading out of range, and a PNG whose rows end early keeps the bands before.
#include "TileTestClasses.h"

#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "graphic/PngChunk.h"
#include "graphic/PngImage.h"
#include "graphic/Region.h"
#include "hx_test/AtomBytes.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace service::bmp_processing;
using namespace tile_test;
using hx::Point;
using hx::Rect;
using hx::mem::MemoryAtomList;
using WebTilePixels = std::array<unsigned int, cTilePixels>;

// Stands for "no such tile" in the cases below. Their rectangles start at 0 or higher, so no
// position visited ever equals it.
constexpr Point cNoPosition { -1, -1 };

// The string is only a byte container: it is built from a range, so zero bytes inside an image do
// not end it.
std::string webBytes(MemoryAtomList const& list)
{
    std::vector<uint8_t> const bytes = hx::test::bytesOf(list);
    return std::string(bytes.begin(), bytes.end());
}

// The length is passed along, so zero bytes count as data. Callers hand in temporary strings, such
// as a file just read, and use the list afterwards; this relies on the list having bytes of its
// own.
MemoryAtomList webList(std::string const& bytes)
{
    return MemoryAtomList(bytes.data(), uint32_t(bytes.size()));
}

// One image of the web format: its header part, then its data part, as a file holds them.
MemoryAtomList webImage(LayeredBitmapEx const& bitmap, LAYER layer, Rect const& rect, hx::BitArray const* mask)
{
    MemoryAtomList header;
    MemoryAtomList data;
    // The writer fills two lists, and the image is complete only once the data part is appended to
    // the header part. A null mask excludes no tile.
    bitmap.serialize_web_format(header, data, layer, rect, mask);
    header.push_back(data);
    return header;
}

WebTilePixels uniformWebTile(uint32_t colour)
{
    WebTilePixels pixels;
    pixels.fill(colour);
    return pixels;
}

// What a tile shows: the colours of a palette tile's entries, the pixels of a true-colour tile.
WebTilePixels shownPixels(MicroTile const& tile)
{
    // Pixels that the copy below does not write stay 0, so two tiles compare the same way on every
    // run.
    WebTilePixels pixels {};
    tile.CopyOut(pixels.data(), cTileWidth, TileMask::g_allSet, identityFilter());
    // For a true-colour tile the stored values replace the copied ones, so the comparison covers
    // the top byte as well. rectPixels masks that byte off where only the colour matters.
    if (tile.GetType() == TRUE_COLOR)
        pixels = static_cast<TrueColorTile const&>(tile).mPixels;
    return pixels;
}

// A bitmap whose layer holds random tiles over rect, but none at `empty`.
void fillWebLayer(LayeredBitmapEx& bitmap, LAYER layer, Rect const& rect, Point const& empty, std::mt19937& random)
{
    // Palette tiles are built against the same palette that the caller gives to the bitmap; with
    // another one their indices and colours would not belong together.
    std::vector<unsigned int> const palette = fullTilePalette();
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            if (Point { x, y } == empty)
                continue;
            // The first four tile kinds are the palette ones, hence the remainder by 4. The cast
            // gives the branches of the conditional a common pointer type.
            MicroTile* tile = layer == PALETTE_LAYER ? randomPaletteTile(COLOR_GROUP(random() % 4), random, palette)
                : layer == TRUE_COLOR_LAYER          ? static_cast<MicroTile*>(randomTrueColourTile(random))
                                                     : randomDctTile(random);
            bitmap.SetTile({ x, y }, layer, tile);
        }
}

// One round trip. The two positions differ in why the image has no tile to show: at one the layer
// holds nothing, at the other a tile exists but the mask leaves it out.
struct WebLayerCase {
    LAYER layer;
    Rect rect;
    Point empty;
    Point excluded;
};

TEST(TileWebFormat, EveryLayerReadsBackThroughItsReader)
{
    // One tile high as the recording writes them, and several rows, which the PNG reader takes
    // band by band and the JPEG reader MCU row by MCU row.
    WebLayerCase const cases[] = {
        { PALETTE_LAYER, Rect { 2, 1, 7, 2 }, Point { 3, 1 }, Point { 5, 1 } },
        { PALETTE_LAYER, Rect { 0, 0, 3, 3 }, Point { 1, 1 }, Point { 2, 0 } },
        { TRUE_COLOR_LAYER, Rect { 2, 1, 7, 2 }, Point { 6, 1 }, Point { 2, 1 } },
        { TRUE_COLOR_LAYER, Rect { 1, 1, 4, 4 }, Point { 1, 3 }, Point { 3, 2 } },
        { TRUE_COLOR_LAYER, Rect { 0, 0, 1, 1 }, cNoPosition, cNoPosition },
        { DCT_LAYER, Rect { 3, 2, 9, 3 }, Point { 4, 2 }, Point { 8, 2 } },
        { DCT_LAYER, Rect { 0, 1, 4, 4 }, Point { 0, 1 }, Point { 3, 3 } },
    };
    hx::test::TempDir dir;
    std::mt19937 random(44);
    for (WebLayerCase const& c : cases) {
        std::string const what = "layer " + std::to_string(c.layer) + " over " + c.rect.toString();
        // The grid ends exactly at the rectangle's far corner: { 2, 1, 7, 2 } gives 7x2 tiles,
        // with free positions to the left and above that must not be written or read back.
        LayeredBitmapEx bitmap({ c.rect.right, c.rect.bottom });
        givePaletteTo(bitmap, fullTilePalette());
        fillWebLayer(bitmap, c.layer, c.rect, c.empty, random);
        hx::BitArray mask(bitmap.size());
        mask.Set(Rect { 0, 0, bitmap.size().x, bitmap.size().y });
        // Without this test, the -1 of cNoPosition would become a huge unsigned coordinate.
        if (c.excluded != cNoPosition)
            mask.Reset(unsigned(c.excluded.x), unsigned(c.excluded.y));
        MemoryAtomList image = webImage(bitmap, c.layer, c.rect, &mask);

        // Their decoders take what we write.
        std::string const file = dir.dir() + (c.layer == DCT_LAYER ? "image.jpg" : "image.png");
        // The file is written before reading back, because the readers below take the bytes out of
        // the list and leave it empty.
        hx::test::writeFile(file, webBytes(image));
        // The exit status is the verdict; the decoded picture of djpeg is thrown away. The tools'
        // error output is folded into the normal output so that a failure message can show it.
        hx::test::ToolResult const checked = c.layer == DCT_LAYER
            ? hx::test::runTool({ "djpeg", "-outfile", "/dev/null", file }, { .errorsToOut = true })
            : hx::test::runTool({ "pngcheck", file }, { .errorsToOut = true });
        EXPECT_EQ(checked.status, 0) << what << ": " << checked.out;

        // Starts without any grid, so the reader has to grow it to the rectangle's right and
        // bottom by itself.
        LayeredBitmapEx back(Point {});
        hx::BitArray changed(Point { 16, 16 });
        if (c.layer == DCT_LAYER)
            ASSERT_EQ(back.deserializeDctLayer(c.rect, false, image), hx::NoError) << what;
        else
            ASSERT_EQ(back.deserializeTrueColorLayerFromPng(c.rect, image, changed), hx::NoError) << what;
        EXPECT_TRUE(image.empty()) << what;
        // The PNG reader is handed this array and is expected to leave nothing marked in it; the
        // JPEG reader does not take it.
        EXPECT_EQ(changed.GetRgnBox().second, 0) << what;
        EXPECT_EQ(back.size(), (Point { c.rect.right, c.rect.bottom })) << what;

        // A PNG carries colours and no tile kinds, so a palette layer comes back as true-colour
        // tiles; only the DCT layer returns to where it came from.
        LAYER const readInto = c.layer == DCT_LAYER ? DCT_LAYER : TRUE_COLOR_LAYER;
        for (int y = 0; y < back.size().y; ++y)
            for (int x = 0; x < back.size().x; ++x) {
                Point const pos { x, y };
                MicroTile const* read = back.getTile(pos, readInto);
                // The grid also covers positions before the rectangle's corner, but the reader
                // must put tiles only inside it.
                if (!hx::Region(c.rect).PointInRegion(pos)) {
                    EXPECT_EQ(read, nullptr) << what << " at " << pos;
                    continue;
                }
                // An image has no holes: even a position without a tile, or one left out by the
                // mask, occupies its 16x16 pixels and so reads back as a tile.
                ASSERT_NE(read, nullptr) << what << " at " << pos;
                bool const marked = pos == c.empty || pos == c.excluded;
                if (c.layer == DCT_LAYER) {
                    // Marked positions carry the empty tile: every coefficient 0.
                    std::array<int16_t, DctTile::cCoefficients> expected {};
                    if (!marked)
                        expected = static_cast<DctTile const*>(bitmap.getTile(pos, DCT_LAYER))->mCoefficients;
                    EXPECT_EQ(static_cast<DctTile const*>(read)->mCoefficients, expected) << what << " at " << pos;
                    continue;
                }
                // The two reasons for a missing tile stay distinguishable in the picture. In the
                // first case (5, 1), cleared in the mask, is filled with EMPTY_STAMP, and (3, 1),
                // which has no tile, with TRANSPARENT_STAMP.
                WebTilePixels const expected = pos == c.excluded ? uniformWebTile(EMPTY_STAMP)
                    : pos == c.empty                             ? uniformWebTile(TRANSPARENT_STAMP)
                                                                 : shownPixels(*bitmap.getTile(pos, c.layer));
                EXPECT_EQ(shownPixels(*read), expected) << what << " at " << pos;
            }
    }
}

TEST(TileWebFormat, AnIncrementalJpegAddsItsCoefficientsToTheTilesHeld)
{
    std::mt19937 random(45);
    Rect const rect { 0, 0, 5, 1 };
    LayeredBitmapEx bitmap({ 5, 1 });
    fillWebLayer(bitmap, DCT_LAYER, rect, cNoPosition, random);
    LayeredBitmapEx back(Point {});
    MemoryAtomList first = webImage(bitmap, DCT_LAYER, rect, nullptr);
    ASSERT_EQ(back.deserializeDctLayer(rect, false, first), hx::NoError);
    // The image is written anew because reading the first one used it up; the bitmap has not
    // changed, so both carry the same coefficients.
    MemoryAtomList second = webImage(bitmap, DCT_LAYER, rect, nullptr);
    // With the flag set the values are added to the tiles from the first read. Replacing them
    // would leave the coefficients single instead of doubled: a 12 sent twice must be held as 24,
    // a -7 as -14.
    ASSERT_EQ(back.deserializeDctLayer(rect, true, second), hx::NoError);
    for (int x = 0; x < 5; ++x) {
        auto const& sent = static_cast<DctTile const*>(bitmap.getTile({ x, 0 }, DCT_LAYER))->mCoefficients;
        auto const& held = static_cast<DctTile const*>(back.getTile({ x, 0 }, DCT_LAYER))->mCoefficients;
        for (size_t i = 0; i < sent.size(); ++i)
            ASSERT_EQ(held[i], int16_t(2 * sent[i])) << x << ", coefficient " << i;
    }
}

TEST(TileWebFormat, TheWebReaderTakesTheDctLayerInItsBinaryFormOnly)
{
    std::mt19937 random(46);
    // An L-like region of 10 + 6 = 16 positions inside the 6x4 grid, so that a reader working on
    // the bounding rectangle would touch positions that were not sent.
    hx::Region region(Rect { 1, 0, 6, 2 });
    region.AddRect(Rect { 0, 2, 3, 4 });
    LayeredBitmapEx bitmap({ 6, 4 });
    for (LAYER layer : { PALETTE_LAYER, TRUE_COLOR_LAYER, DCT_LAYER })
        fillWebLayer(bitmap, layer, Rect { 0, 0, 6, 4 }, Point { 2, 1 }, random);

    LayeredBitmapEx back(Point {});
    // Shared by all three reads. A mark left by the palette or true-colour call at a position not
    // carried would show up in the final check.
    hx::BitArray changed(bitmap.size());
    for (LAYER layer : { PALETTE_LAYER, TRUE_COLOR_LAYER }) {
        MemoryAtomList primary;
        MemoryAtomList secondary;
        bitmap.serialize_tvx8_format(primary, secondary, layer, region, nullptr, false, nullptr, nullptr);
        size_t const before = primary.size() + secondary.size();
        // These layers are passed over without an error: the data stays in the lists, which the
        // byte count confirms, and no layer is made in the target.
        EXPECT_EQ(back.deserialize_web_format(layer, region, false, primary, secondary, changed), hx::NoError);
        EXPECT_EQ(primary.size() + secondary.size(), before) << layer;
        EXPECT_FALSE(back.isAllocated(layer)) << layer;
    }
    MemoryAtomList primary;
    MemoryAtomList secondary;
    bitmap.serialize_tvx8_format(primary, secondary, DCT_LAYER, region, nullptr, false, nullptr, nullptr);
    ASSERT_EQ(back.deserialize_web_format(DCT_LAYER, region, false, primary, secondary, changed), hx::NoError);
    EXPECT_TRUE(primary.empty() && secondary.empty());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            Point const pos { x, y };
            auto const* sent = static_cast<DctTile const*>(bitmap.getTile(pos, DCT_LAYER));
            auto const* read = static_cast<DctTile const*>(back.getTile(pos, DCT_LAYER));
            // Position (2, 1) is inside the region but has no tile, and (0, 0) has one but is
            // outside; neither may appear. Unlike the image form, the binary form keeps a missing
            // tile missing instead of filling in an empty one.
            bool const carried = region.PointInRegion(pos) && sent != nullptr;
            EXPECT_EQ(changed.get(unsigned(x), unsigned(y)), carried) << pos;
            ASSERT_EQ(read != nullptr, carried) << pos;
            if (carried) {
                EXPECT_EQ(read->mCoefficients, sent->mCoefficients) << pos;
            }
        }
}

// The pixels of a layer's tiles over rect, rows of 16 * width pixels.
std::vector<unsigned int> rectPixels(LayeredBitmapEx const& bitmap, LAYER layer, Rect const& rect)
{
    // Pixels in one row across the whole rectangle, not across one tile; three tiles make 48.
    int const stride = rect.Width() * cTileWidth;
    std::vector<unsigned int> out(size_t(stride) * size_t(rect.Height()) * cTileHeight);
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            MicroTile const* tile = bitmap.getTile({ x, y }, layer);
            // A missing tile leaves its area at 0, the value the vector was created with.
            if (tile == nullptr)
                continue;
            WebTilePixels const pixels = shownPixels(*tile);
            // Turns a place in a tile into one in the picture. For the rectangle { 1, 0, 4, 2 },
            // tile (2, 1), r = 3 and k = 4, the row is 16 + 3 = 19 and the column 16 + 4 = 20,
            // which gives 19 * 48 + 20 = 932.
            for (int r = 0; r < cTileHeight; ++r)
                for (int k = 0; k < cTileWidth; ++k)
                    out[size_t(((y - rect.top) * cTileHeight + r) * stride + (x - rect.left) * cTileWidth + k)]
                        = pixels[size_t(r * cTileWidth + k)] & 0xFFFFFF;
        }
    return out;
}

// Packed RGB bytes as pixels.
std::vector<unsigned int> rgbPixels(std::string const& bytes)
{
    std::vector<unsigned int> out(bytes.size() / 3);
    // Bytes go through uint8_t first: where char is signed, 0xFF would otherwise widen to -1 and
    // flood the higher channels. The bytes 10 20 30 in hex become 0x102030.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = unsigned(uint8_t(bytes[3 * i])) << 16 | unsigned(uint8_t(bytes[3 * i + 1])) << 8
            | uint8_t(bytes[3 * i + 2]);
    return out;
}

TEST(TileWebFormat, ImagesOfOtherProgramsReadLikeOurs)
{
    hx::test::TempDir dir;
    // Three tiles by two, the 48x32 pixels the tools below are asked for. The left edge at 1 also
    // checks that the image is placed by the rectangle and not at the grid's origin.
    Rect const rect { 1, 0, 4, 2 };
    // ImageMagick at its quality 91 writes unfiltered rows, the one profile the reader decodes.
    for (char const* make : { "-size 48x32 plasma:fractal -seed 5 -define png:color-type=2",
             "-size 48x32 plasma:fractal -seed 9 -colors 40 -define png:color-type=3" }) {
        std::string const png = dir.dir() + "theirs.png";
        std::vector<std::string> convert = hx::test::words(std::string("convert ") + make + " -depth 8 -quality 91");
        // The path is appended after the split, so it stays one argument whatever it contains.
        convert.push_back(png);
        ASSERT_EQ(hx::test::runTool(convert).status, 0) << make;
        LayeredBitmapEx bitmap(Point {});
        hx::BitArray changed;
        MemoryAtomList image = webList(hx::test::readFile(png));
        ASSERT_EQ(bitmap.deserializeTrueColorLayerFromPng(rect, image, changed), hx::NoError) << make;
        // ImageMagick decodes its own file to raw RGB as the reference. For the indexed image this
        // also checks that the reader resolves the file's palette to the right colours.
        EXPECT_EQ(rectPixels(bitmap, TRUE_COLOR_LAYER, rect),
            rgbPixels(hx::test::runTool({ "convert", png, "-depth", "8", "rgb:-" }).out))
            << make;
    }

    // cjpeg with the quality of our coder's tables: its coefficients mean what ours mean, so our
    // decoding of the tiles shows what djpeg shows of the file.
    std::string const ppm = dir.dir() + "theirs.ppm";
    std::string const jpg = dir.dir() + "theirs.jpg";
    std::vector<std::string> convert = hx::test::words("convert -size 48x32 plasma:fractal -seed 7 -depth 8");
    convert.push_back(ppm);
    ASSERT_EQ(hx::test::runTool(convert).status, 0);
    // The sampling halves the chroma in both directions, so that one 16x16 block of four luma
    // blocks and two chroma blocks is exactly one tile. Other sampling is refused, as a later test
    // shows.
    ASSERT_EQ(
        hx::test::runTool({ "cjpeg", "-quality", "40", "-baseline", "-sample", "2x2,1x1,1x1", "-outfile", jpg, ppm })
            .status,
        0);
    LayeredBitmapEx bitmap(Point {});
    MemoryAtomList image = webList(hx::test::readFile(jpg));
    ASSERT_EQ(bitmap.deserializeDctLayer(rect, false, image), hx::NoError);
    EXPECT_TRUE(image.empty());
    // Adds the true-colour layer that is compared below; the reader itself has filled in
    // coefficients only.
    ASSERT_EQ(bitmap.TranscodeJpeg2TrueColor(rect), hx::NoError);
    // Our decoding keeps each 2x2 block on its own chroma sample, as djpeg does with -nosmooth.
    std::string const decoded = dir.dir() + "decoded.ppm";
    ASSERT_EQ(hx::test::runTool({ "djpeg", "-nosmooth", "-outfile", decoded, jpg }).status, 0);
    std::string const theirs = hx::test::runTool({ "convert", decoded, "-depth", "8", "rgb:-" }).out;
    // Exact, with no tolerance: the same coefficients must give the same pixels in both decoders.
    EXPECT_EQ(rectPixels(bitmap, TRUE_COLOR_LAYER, rect), rgbPixels(theirs));
}

// A PNG made chunk by chunk, to give the reader headers and rows it must refuse.
struct CraftedPng {
    // The defaults describe a plain RGB image of two tiles by one that the reader accepts, so a
    // case names just the fields in which it departs from that.
    uint32_t width = 32;
    uint32_t height = 16;
    uint8_t depth = 8;
    uint8_t colourType = hx::PNG_COLORTYPE_RGB;
    uint8_t interlace = 0;
    // Entries of a PLTE chunk; none when 0.
    uint32_t paletteEntries = 0;
    // Rows the image data holds, each its filter byte and then every sample `sample`.
    uint32_t rows = 16;
    // 0 is the PNG filter type for an unfiltered row; the test reading a damaged image sets 1.
    uint8_t filter = 0;
    uint8_t sample = 0x40;

    std::string bytes() const
    {
        // The chunks follow the order PNG demands: signature, IHDR, PLTE before IDAT, and IEND
        // last.
        MemoryAtomList out;
        hx::PngSignature().serialize(out);
        hx::IHDR header;
        header.width = width;
        header.height = height;
        header.depth = depth;
        header.colortype = colourType;
        header.interlace = interlace;
        header.serialize(out);
        if (paletteEntries > 0) {
            hx::PLTE palette;
            palette.count = paletteEntries;
            for (uint32_t i = 0; i < paletteEntries; ++i)
                palette.palette[i] = { uint8_t(i), uint8_t(2 * i), uint8_t(3 * i) };
            palette.serialize(out);
        }
        hx::IDAT data;
        // With no rows the line buffer is not even built. The case announcing a width of 2^30
        // depends on this, as one such RGB row would take over 3 GB in the test itself.
        if (rows > 0) {
            // The line size includes the filter byte: 32 RGB pixels of 8 bits take 1 + 96 = 97
            // bytes. The whole line is filled with the sample, then its first byte is overwritten
            // with the filter type.
            std::string row(hx::IDAT::getScanLineSize(width, hx::PNG_COLORTYPE(colourType), depth), char(sample));
            row[0] = char(filter);
            // The number of lines follows rows and not the height in the header, so a file can
            // promise more than it holds.
            for (uint32_t r = 0; r < rows; ++r)
                data.image.push_back(row.data(), uint32_t(row.size()));
        }
        data.serialize(out);
        hx::IEND().serialize(out);
        return webBytes(out);
    }
};

// A JPEG of three DCT tiles in a row, as the web writer makes it.
std::string webJpeg()
{
    // A fixed seed makes the same three tiles, and so the same image, on every run.
    std::mt19937 random(47);
    LayeredBitmapEx bitmap({ 3, 1 });
    fillWebLayer(bitmap, DCT_LAYER, Rect { 0, 0, 3, 1 }, cNoPosition, random);
    return webBytes(webImage(bitmap, DCT_LAYER, Rect { 0, 0, 3, 1 }, nullptr));
}

// The JPEG with one byte of its frame header (after the marker) replaced.
std::string withFrameByte(std::string jpeg, size_t offset, uint8_t value)
{
    // The baseline frame marker. Counted from its first byte, the height is at 5 and 6, the width
    // at 7 and 8, and the sampling factors of the first component at 11.
    size_t const frame = jpeg.find("\xFF\xC0");
    EXPECT_NE(frame, std::string::npos);
    jpeg[frame + offset] = char(value);
    return jpeg;
}

std::string withFrameSize(std::string jpeg, uint16_t width, uint16_t height)
{
    // JPEG stores both sizes with the high byte first: 65000 is 0xFDE8 and goes in as FD, E8. Only
    // the header changes, so the scan data still belongs to the original three tiles.
    jpeg = withFrameByte(jpeg, 5, uint8_t(height >> 8));
    jpeg = withFrameByte(jpeg, 6, uint8_t(height));
    jpeg = withFrameByte(jpeg, 7, uint8_t(width >> 8));
    return withFrameByte(jpeg, 8, uint8_t(width));
}

struct RefusedWebImage {
    char const* what;
    // Chooses the reader as well: DCT_LAYER goes to the JPEG reader, the other value used here to
    // the PNG reader.
    LAYER layer;
    Rect rect;
    std::string bytes;
};

TEST(TileWebFormat, ImagesThatDoNotFitTheirRectangleOrAreDamagedAreRefused)
{
    std::string const png = CraftedPng {}.bytes();
    std::string const jpeg = webJpeg();
    std::string damagedCrc = png;
    // The signature takes bytes 0 to 7, the chunk's length and type bytes 8 to 15, so byte 17 lies
    // in the width field of IHDR. The checksum is left as it was and no longer matches.
    damagedCrc[17] ^= 0x01;
    std::string otherSignature = png;
    // Byte 1 is the P of the PNG signature.
    otherSignature[1] = 'Q';
    // Most rows change one thing in an image that otherwise reads. A palette of 4 entries allows
    // the indices 0 to 3, so a sample of 7 is outside. A width of 31 or 33 misses the 32 pixels of
    // two tiles by one on either side, and 17 rows are one too many for a single tile row. A JPEG
    // 40 pixels wide would end in the middle of its third tile.
    RefusedWebImage const cases[] = {
        { "no bytes", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 }, "" },
        { "another signature", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 }, otherSignature },
        { "a header that fails its CRC", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 }, damagedCrc },
        { "a file cut inside its image data", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 }, png.substr(0, png.size() / 2) },
        { "16 bits a sample", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 }, CraftedPng { .depth = 16 }.bytes() },
        { "interlaced", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 }, CraftedPng { .interlace = 1 }.bytes() },
        { "grey", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 }, CraftedPng { .colourType = 0 }.bytes() },
        { "indexed without a palette", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 },
            CraftedPng { .colourType = hx::PNG_COLORTYPE_PALETTE, .sample = 1 }.bytes() },
        { "an index beyond the palette", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 },
            CraftedPng { .colourType = hx::PNG_COLORTYPE_PALETTE, .paletteEntries = 4, .sample = 7 }.bytes() },
        { "a filtered row", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 }, CraftedPng { .filter = 1 }.bytes() },
        { "an image narrower than the rectangle", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 },
            CraftedPng { .width = 31 }.bytes() },
        { "an image wider than the rectangle", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 },
            CraftedPng { .width = 33 }.bytes() },
        { "an image higher than the rectangle", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 },
            CraftedPng { .height = 17, .rows = 17 }.bytes() },
        { "an image of no rows", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 }, CraftedPng { .height = 0, .rows = 0 }.bytes() },
        { "a header announcing an image of a gigapixel row", TRUE_COLOR_LAYER, Rect { 0, 0, 2, 1 },
            CraftedPng { .width = uint32_t(1) << 30, .rows = 0 }.bytes() },
        { "a PNG rectangle left of the grid", TRUE_COLOR_LAYER, Rect { -1, 0, 1, 1 }, png },
        { "a PNG rectangle wider than an image may be", TRUE_COLOR_LAYER, Rect { 0, 0, 4094, 1 }, png },
        { "a PNG rectangle beyond the grid's cap", TRUE_COLOR_LAYER, Rect { 0, 0, 2048, 2048 }, png },
        { "no JPEG bytes", DCT_LAYER, Rect { 0, 0, 3, 1 }, "" },
        { "a PNG for a JPEG", DCT_LAYER, Rect { 0, 0, 3, 1 }, png },
        { "a JPEG cut in half", DCT_LAYER, Rect { 0, 0, 3, 1 }, jpeg.substr(0, jpeg.size() / 2) },
        { "a JPEG in another sampling", DCT_LAYER, Rect { 0, 0, 3, 1 }, withFrameByte(jpeg, 11, 0x11) },
        { "a JPEG narrower than the rectangle", DCT_LAYER, Rect { 0, 0, 4, 1 }, jpeg },
        { "a JPEG wider than the rectangle", DCT_LAYER, Rect { 0, 0, 2, 1 }, jpeg },
        { "a JPEG lower than the rectangle", DCT_LAYER, Rect { 0, 0, 3, 2 }, jpeg },
        { "a JPEG of part tiles", DCT_LAYER, Rect { 0, 0, 3, 1 }, withFrameSize(jpeg, 40, 16) },
        { "a JPEG far larger than its rectangle", DCT_LAYER, Rect { 0, 0, 3, 1 }, withFrameSize(jpeg, 65000, 65000) },
        { "a JPEG rectangle above the grid", DCT_LAYER, Rect { 0, -1, 3, 0 }, jpeg },
        { "a JPEG rectangle beyond the grid's cap", DCT_LAYER, Rect { 0, 0, 2048, 2048 }, jpeg },
    };
    // The shapes these cases change read when nothing else is wrong.
    for (auto const& [layer, bytes] : { std::pair { TRUE_COLOR_LAYER, png }, std::pair { DCT_LAYER, jpeg } }) {
        // The unchanged images are read at their own sizes, two tiles for the PNG and three for
        // the JPEG. If they failed here, the refusals below would prove nothing about the changes.
        LayeredBitmapEx bitmap(Point {});
        hx::BitArray changed;
        MemoryAtomList image = webList(bytes);
        EXPECT_EQ(layer == DCT_LAYER ? bitmap.deserializeDctLayer(Rect { 0, 0, 3, 1 }, false, image)
                                     : bitmap.deserializeTrueColorLayerFromPng(Rect { 0, 0, 2, 1 }, image, changed),
            hx::NoError);
    }
    for (RefusedWebImage const& c : cases) {
        LayeredBitmapEx bitmap(Point {});
        hx::BitArray changed;
        MemoryAtomList image = webList(c.bytes);
        hx::ErrorID const result = c.layer == DCT_LAYER
            ? bitmap.deserializeDctLayer(c.rect, false, image)
            : bitmap.deserializeTrueColorLayerFromPng(c.rect, image, changed);
        // Being refused is what counts; the particular error code is left open.
        EXPECT_NE(result, hx::NoError) << c.what;
        // The loop runs over whatever size the grid has after the refusal, so a reader may have
        // grown it already, but no tile may have been put into it.
        for (int y = 0; y < bitmap.size().y; ++y)
            for (int x = 0; x < bitmap.size().x; ++x)
                ASSERT_EQ(bitmap.getTile({ x, y }, c.layer), nullptr) << c.what << " at " << x << ", " << y;
    }
}

TEST(TileWebFormat, APngIsReadBandByBandUpToItsFirstBadRow)
{
    uint8_t const grey = 0x40;
    // Multiplying by 0x010101 repeats the grey in the three channels: 0x40 becomes 0x404040.
    uint32_t const colour = grey * 0x010101u;
    // 20 rows for two tile rows: the second band has four.
    {
        LayeredBitmapEx bitmap(Point {});
        hx::BitArray changed;
        // Header and data agree on 20 rows here, so the short second band is legitimate: 16 rows
        // fill the first row of tiles and 4 begin the second.
        MemoryAtomList image = webList(CraftedPng { .height = 20, .rows = 20, .sample = grey }.bytes());
        ASSERT_EQ(bitmap.deserializeTrueColorLayerFromPng(Rect { 0, 0, 2, 2 }, image, changed), hx::NoError);
        EXPECT_EQ(bitmap.size(), (Point { 2, 2 }));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                ASSERT_NE(bitmap.getTile({ x, y }, TRUE_COLOR_LAYER), nullptr);
                // The check covers whole tiles. In the second row that includes the 12 lines below
                // the image's last row, which must show the same colour too.
                EXPECT_EQ(shownPixels(*bitmap.getTile({ x, y }, TRUE_COLOR_LAYER)), uniformWebTile(colour));
            }
    }
    // Image data that ends after 20 of 32 rows: the first band stays, the second is not written.
    LayeredBitmapEx bitmap(Point {});
    // Declared outside the lambda because loggedBy hands back the logged text; the reader's result
    // has to leave by reference.
    hx::ErrorID result = hx::NoError;
    hx::test::LogCapture capture;
    std::string const logged = hx::test::LogCapture::loggedBy([&] {
        hx::BitArray changed;
        // Now the header promises 32 rows and the data stops after 20. The second band again has 4
        // rows, but this time they contradict the header, and that makes the read an error.
        MemoryAtomList image = webList(CraftedPng { .height = 32, .rows = 20, .sample = grey }.bytes());
        result = bitmap.deserializeTrueColorLayerFromPng(Rect { 0, 0, 2, 2 }, image, changed);
    });
    EXPECT_NE(result, hx::NoError);
    // The message is expected exactly once: reading stops at the bad band and does not complain
    // again for the rows that follow.
    EXPECT_EQ(hx::test::occurrences(logged, "problem in decoding png image!"), 1u) << logged;
    for (int x = 0; x < 2; ++x) {
        ASSERT_NE(bitmap.getTile({ x, 0 }, TRUE_COLOR_LAYER), nullptr);
        EXPECT_EQ(shownPixels(*bitmap.getTile({ x, 0 }, TRUE_COLOR_LAYER)), uniformWebTile(colour));
        // The four rows that did arrive for the second band are dropped with it: a band is written
        // complete or not at all, while tiles from earlier bands stay despite the error.
        EXPECT_EQ(bitmap.getTile({ x, 1 }, TRUE_COLOR_LAYER), nullptr);
    }
}

} // namespace
