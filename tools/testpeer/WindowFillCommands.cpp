// The fill colour of a window made by window-new, through the window's own handler: a window
// already sent to subscribers re-sends the change to them, as the other window commands do.
//   window-fill <window> <colour>   -> ok (colour 0xRRGGBB, written in decimal)
#include "Commands.h"
#include "PeerLink.h"

#include "presentation/IExternizableDecl.h"

#include <optional>

namespace testpeer {

namespace {

std::optional<unsigned int> colourOf(std::string const& word)
{
    std::optional<int> const value = number(word);
    if (!value || *value < 0 || *value > 0xFFFFFF)
        return std::nullopt;
    return unsigned(*value);
}

std::string fill(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = arguments.size() == 2 ? percentDecode(arguments[0]) : std::nullopt;
    std::optional<unsigned int> colour = arguments.size() == 2 ? colourOf(arguments[1]) : std::nullopt;
    // The key under which window-new keeps its windows.
    auto const found = name ? peer.replicas().find("desktop window " + *name) : peer.replicas().end();
    if (!colour || found == peer.replicas().end())
        return errorReply(hx::hx_WrongParameter, "usage: window-fill <window> <colour>");
    hx::ErrorID const error = found->second->rawInvokeWith("OnSetFillColorEvent", *colour);
    return error == hx::NoError ? okReply() : errorReply(error, "the window refused its fill");
}

CommandRegistration const cWindowFillCommands({ { "window-fill", fill } });

} // namespace

} // namespace testpeer
