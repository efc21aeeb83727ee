// The EMF-content commands: the peer shares a window's picture as metafile tiles, as a sharing side
// does. A tile is stored under its id and sent at once to the content's subscribers; a content that
// goes to a subscriber later brings its tiles with it.
//   emf-new <content> <erase background 0|1>                        -> ok; see window-content
//   emf-add <content> <id> <left> <top> <right> <bottom> <metafile> -> ok <metafile bytes>
//   emf-erase <content> <id>                                        -> ok
// The rectangle is in pixels from the top left of the window's box; the metafile is a file whose
// bytes the tile carries as they are. Words are percent-encoded.
#include "Commands.h"
#include "PeerLink.h"

#include "applicationsharing/WindowEmfContentProxy.h"
#include "graphic/Emf.h"

#include <optional>
#include <vector>

namespace testpeer {

namespace {

class PeerEmfContent;

struct PeerEmfStore {
    using WindowEmfContent = PeerEmfContent;
};

// The sharing side's content: the relaying layer keeps the tiles for later subscribers and sends
// each change on; the calls it would receive are never delivered here.
class PeerEmfContent : public service::WindowEmfContentProxy<PeerEmfStore> {
    SL_REMOTE_REFLECTION(PeerEmfContent, service::WindowEmfContentProxy<PeerEmfStore>)
};

void PeerEmfContent::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowEmfContentServer");
}

std::string usage(char const* text)
{
    return errorReply(hx::hx_WrongParameter, std::string("usage: ") + text);
}

std::string newContent(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = arguments.size() == 2 ? percentDecode(arguments[0]) : std::nullopt;
    std::optional<int> const erase = arguments.size() == 2 ? number(arguments[1]) : std::nullopt;
    if (!name || !erase || *erase < 0 || *erase > 1 || peer.replicas().count(contentKey(*name)))
        return usage("emf-new <new content> <erase background 0|1>");
    SmartPtr<PeerEmfContent> content(new PeerEmfContent());
    content->m_eraseBackground = *erase == 1;
    peer.replicas().emplace(contentKey(*name), content);
    return okReply();
}

hx::RelativeCorner fromTopLeft(int x, int y)
{
    hx::RelativeCorner corner;
    corner.Set(hx::RelativeCorner::FromLeft, 0, x, hx::RelativeCorner::FromTop, 0, y);
    return corner;
}

std::string add(PeerLink& peer, Words const& arguments)
{
    char const* const form = "emf-add <content> <id> <left> <top> <right> <bottom> <metafile file>";
    if (arguments.size() != 7)
        return usage(form);
    SmartPtr<PeerEmfContent> content = contentNamed<PeerEmfContent>(peer, arguments[0]);
    std::vector<int> values;
    for (size_t i = 1; i < 6; ++i)
        if (std::optional<int> const value = number(arguments[i]))
            values.push_back(*value);
    std::optional<std::string> const path = percentDecode(arguments[6]);
    if (!content || values.size() != 5 || !path)
        return usage(form);
    SmartPtr<hx::Emf> metafile(new hx::Emf());
    if (hx::ErrorID const error = metafile->Load(*path); error != hx::NoError)
        return errorReply(error, "cannot load " + *path);

    service::EmfTile tile;
    tile.mPlacement.mTopLeft = fromTopLeft(values[1], values[2]);
    tile.mPlacement.mBottomRight = fromTopLeft(values[3], values[4]);
    tile.mEmf = metafile;
    int id = values[0];
    content->OnAddEmfEvent(id, tile);
    return okReply(std::to_string(metafile->size()));
}

std::string erase(PeerLink& peer, Words const& arguments)
{
    SmartPtr<PeerEmfContent> content
        = arguments.size() == 2 ? contentNamed<PeerEmfContent>(peer, arguments[0]) : nullptr;
    std::optional<int> id = arguments.size() == 2 ? number(arguments[1]) : std::nullopt;
    if (!content || !id)
        return usage("emf-erase <content> <id>");
    {
        hx::threading::ScopedReadLock lock(content.get());
        if (!content->mTiles.count(*id))
            return errorReply(hx::hx_WrongParameter, "no tile " + arguments[1]);
    }
    content->OnEraseEmfEvent(*id);
    return okReply();
}

CommandRegistration const cEmfCommands(
    { { "emf-new", newContent }, { "emf-add", add }, { "emf-erase", erase } }, { &PeerEmfContent::getStaticTypeInfo });

} // namespace

} // namespace testpeer
