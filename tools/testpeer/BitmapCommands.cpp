// The bitmap-content commands: the peer shares a window's picture as a sharing side does. A PNG
// file is classified into palette and true-colour tiles, the true-colour tiles are coded as DCT
// tiles, and the picture goes to the content's subscribers as one palette update followed by one
// region update on a compressor slot whose deflate stream continues from send to send.
//   bitmap-new <content>                   -> ok; hang it on a window with window-content
//   bitmap-send <content> <slot> <png>     -> ok <palette tiles> <DCT tiles>
// Each send carries the whole picture at the window's top left, on a slot from 0 to 7. Words are
// percent-encoded.
#include "Commands.h"
#include "PeerLink.h"

#include "applicationsharing/WindowBmpContentProxy.h"
#include "bitmap_compression/AnalyzeTile.h"
#include "deflate/CompressState.h"
#include "graphic/Bitmap.h"
#include "mem/BitArray.h"

#include <array>
#include <memory>
#include <optional>

namespace testpeer {

namespace {

using namespace service::bmp_processing;

class PeerBmpContent;

struct PeerBmpStore {
    using WindowBmpContent = PeerBmpContent;
};

// The sharing side's content: it only sends; the calls it would receive are never delivered here.
class PeerBmpContent : public service::WindowBmpContentProxy<PeerBmpStore> {
    SL_REMOTE_REFLECTION(PeerBmpContent, service::WindowBmpContentProxy<PeerBmpStore>)

public:
    std::array<hx::CompressState, 8> mStreams;
};

void PeerBmpContent::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowBmpContentServer");
}

constexpr int cTile = 16;
constexpr int cSlots = 8;

std::string usage(char const* text)
{
    return errorReply(hx::hx_WrongParameter, std::string("usage: ") + text);
}

std::string newContent(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = arguments.size() == 1 ? percentDecode(arguments[0]) : std::nullopt;
    if (!name || peer.replicas().count(contentKey(*name)))
        return usage("bitmap-new <new content>");
    SmartPtr<PeerBmpContent> content(new PeerBmpContent());
    content->setWorkBehaviour(sl::IS_SERVER);
    peer.replicas().emplace(contentKey(*name), content);
    return okReply();
}

// The picture coded as the receiver decodes it: palette tiles in layer 0, DCT tiles in layer 2.
struct CodedPicture {
    hx::Region tiles;
    PaletteUpdate palette;
    hx::mem::MemoryAtomList primary0;
    hx::mem::MemoryAtomList primary2;
    hx::mem::MemoryAtomList secondary;
    unsigned paletteTiles = 0;
    unsigned dctTiles = 0;
};

std::optional<CodedPicture> code(hx::Bitmap const& picture)
{
    hx::Rect const pixels = picture.bounds();
    hx::Point const grid { (pixels.Width() + cTile - 1) / cTile, (pixels.Height() + cTile - 1) / cTile };
    if (!LayeredBitmapEx::isAcceptedSize(grid.x, grid.y))
        return std::nullopt;
    // Nothing was sent before: every tile differs from the empty reference and is classified.
    LayeredBitmapEx work(grid);
    LayeredBitmapEx reference(grid);
    ClassifyTile classifier;
    std::array<std::pair<hx::Rect, unsigned long>, 4> results {};
    std::array<hx::BitArray, 4> masks;
    for (hx::BitArray& mask : masks)
        mask = hx::BitArray(grid);
    classifier.AnalyzeRects(work, results.data(), masks.data(), hx::Point {}, hx::Point {}, hx::Region(pixels), picture,
        reference, 0, nullptr);
    hx::Rect const whole { 0, 0, grid.x, grid.y };
    if (work.TranscodeTrueColor2Jpeg(whole) != hx::NoError)
        return std::nullopt;
    CodedPicture coded;
    coded.tiles = hx::Region(whole);
    coded.palette = work.GetAdaptivePalette()->mUpdate;
    coded.paletteTiles = work.serialize_tvx8_format(
        coded.primary0, coded.secondary, PALETTE_LAYER, coded.tiles, nullptr, false, nullptr, nullptr);
    coded.dctTiles = work.serialize_tvx8_format(
        coded.primary2, coded.secondary, DCT_LAYER, coded.tiles, nullptr, false, nullptr, nullptr);
    return coded;
}

std::string send(PeerLink& peer, Words const& arguments)
{
    SmartPtr<PeerBmpContent> content
        = arguments.size() == 3 ? contentNamed<PeerBmpContent>(peer, arguments[0]) : nullptr;
    std::optional<int> const slot = number(arguments.size() == 3 ? arguments[1] : std::string());
    std::optional<std::string> const path = arguments.size() == 3 ? percentDecode(arguments[2]) : std::nullopt;
    if (!content || !slot || *slot < 0 || *slot >= cSlots || !path)
        return usage("bitmap-send <content> <slot 0-7> <png file>");
    SmartPtr<hx::Bitmap> picture(new hx::Bitmap(1, 1, false, 0u));
    if (hx::ErrorID const error = picture->LoadPNGFile(*path); error != hx::NoError)
        return errorReply(error, "cannot load " + *path);
    picture->SetOrigin(hx::Point {});
    std::optional<CodedPicture> coded = code(*picture);
    if (!coded)
        return errorReply(hx::hx_WrongParameter, "cannot code " + *path);

    hx::CompressState& stream = content->mStreams[size_t(*slot)];
    if (stream.mode() != hx::CompressState::Compressor && stream.initializeCompressionStates(1) != 0)
        return errorReply(hx::hx_WrongParameter, "no deflate stream");
    unsigned int state = uint32_t(stream.mStream->total_out);
    unsigned int length = coded->secondary.size();
    if (hx::ErrorID const error = stream.deflate(coded->secondary); error != hx::NoError)
        return errorReply(error, "deflate failed");

    int compressorId = *slot;
    bool incremental = false;
    content->remoteInvoke(sl::AddressLabel(), &PeerBmpContent::OnUpdatePaletteEvent, coded->palette);
    content->remoteInvoke(sl::AddressLabel(), &PeerBmpContent::OnSetRegionEvent, compressorId, state, coded->tiles,
        coded->tiles, coded->primary0, incremental, coded->primary2, length, coded->secondary);
    return okReply(std::to_string(coded->paletteTiles) + " " + std::to_string(coded->dctTiles));
}

CommandRegistration const cBitmapCommands(
    { { "bitmap-new", newContent }, { "bitmap-send", send } }, { &PeerBmpContent::getStaticTypeInfo });

} // namespace

} // namespace testpeer
