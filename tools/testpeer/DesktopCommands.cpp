// The shared-desktop commands: the peer serves a window manager built from the relaying layers, so
// every local change below is re-sent to its subscribers as a sharing peer sends it. Windows are
// made first and named locally, then hung under a desktop or another window.
//   desktop-serve <path>                         -> ok once the manager is our object <path>
//   desktop-monitors <left,top,right,bottom>...  -> ok (no word: no monitors)
//   desktop-view <left> <top> <right> <bottom>   -> ok
//   desktop-lock <0|1>                           -> ok
//   desktop-add <name> <window> <colour>         -> ok (colour 0: automatic background)
//   desktop-select <name>, desktop-remove <name> -> ok
//   window-new <window> <x> <y> <width> <height> <z-level> <title> -> ok <window id>
//   window-add <parent> <child>, window-remove <parent> <child>    -> ok
//   window-move <window> <x> <y>, window-zorder <parent> <child> <z-level> -> ok
//   window-show <window> <show state>, window-state <window> <flags> <title> -> ok
//   window-content <window> <content>            -> ok (a content another command made)
//   desktop-dump                                 -> ok <the manager's dump, percent-encoded>
// The dump lists the lock, the monitors, the view region and each desktop's tree with every field
// of every window, one line each, so a test compares the whole state. Words are percent-encoded.
#include "Commands.h"
#include "PeerLink.h"

#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "hx_test/DesktopDump.h"
#include "transport/Url.h"

#include <map>
#include <optional>
#include <thread>

namespace testpeer {

namespace {

class PeerNode;
class PeerManager;

struct PeerStore {
    using WindowManager = PeerManager;
    using WindowEmfContent = service::WindowContentRMI;
    using WindowBmpContent = service::WindowContentRMI;
    using WindowNode = PeerNode;
};

class PeerNode : public service::WindowNodeProxy<PeerStore> {
    SL_REMOTE_REFLECTION(PeerNode, service::WindowNodeProxy<PeerStore>)
};

void PeerNode::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowNodeClient");
}

class PeerManager : public service::WindowManagerProxy<PeerStore> {
    SL_REMOTE_REFLECTION(PeerManager, service::WindowManagerProxy<PeerStore>)
};

void PeerManager::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowManagerClient");
}

using NodePtr = SmartPtr<PeerNode>;

// The manager and the windows are kept with the replicas, so they go before the layers end.
char const cManagerKey[] = "desktop manager";
std::string windowKey(std::string const& name)
{
    return "desktop window " + name;
}

std::string usage(char const* text)
{
    return errorReply(hx::hx_WrongParameter, std::string("usage: ") + text);
}

NodePtr windowNamed(PeerLink& peer, std::string const& word)
{
    std::optional<std::string> const name = percentDecode(word);
    auto const found = name ? peer.replicas().find(windowKey(*name)) : peer.replicas().end();
    return found == peer.replicas().end() ? NodePtr() : NodePtr(dynamic_cast<PeerNode*>(found->second.get()));
}

std::string serve(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const path = arguments.size() == 1 ? percentDecode(arguments[0]) : std::nullopt;
    if (!path || peer.replicas().count(cManagerKey))
        return usage("desktop-serve <path>, once");
    // The main thread waits on standard input and runs no posted task: the manager is made where no
    // thread object runs, so that its passes run on the relay thread, and its calls run on the
    // threads that bring them, under the manager's lock. Made on the main thread, it would leave
    // every pass queued there until the release, which would then destroy it after the timer.
    SmartPtr<PeerManager> manager;
    std::thread([&manager] { manager = SmartPtr<PeerManager>(new PeerManager()); }).join();
    manager->moveToThread(SmartPtr<hx::threading::ThreadInfo>());
    // The peer is the home: its relaying classes would otherwise act as proxies that wait for a
    // home of their own before they answer a subscriber.
    manager->configure(*path, sl::IS_SERVER, false, 0, 0);
    if (!peer.server().assignObject(manager.get()))
        return errorReply(hx::sl_UnknownObject, "the server refused the manager");
    peer.replicas().emplace(cManagerKey, manager);
    return okReply();
}

// Every desktop command but serve needs the manager.
template <class F> Handler onManager(F command)
{
    return [command](PeerLink& peer, Words const& arguments) -> std::string {
        auto const found = peer.replicas().find(cManagerKey);
        if (found == peer.replicas().end())
            return errorReply(hx::sl_UnknownObject, "no desktop-serve yet");
        return command(peer, static_cast<PeerManager&>(*found->second), arguments);
    };
}

std::string monitors(PeerLink&, PeerManager& manager, Words const& arguments)
{
    std::vector<hx::Rect> list;
    for (std::string const& word : arguments) {
        int corners[4];
        std::istringstream in(word);
        char comma = ',';
        for (int i = 0; i < 4; ++i) {
            if ((i > 0 && !(in >> comma)) || comma != ',' || !(in >> corners[i]))
                return usage("desktop-monitors <left,top,right,bottom>...");
        }
        list.push_back(hx::Rect { corners[0], corners[1], corners[2], corners[3] });
    }
    manager.onChangeResolutionEvent(list);
    return okReply();
}

std::string view(PeerLink&, PeerManager& manager, Words const& arguments)
{
    std::vector<int> corners;
    for (std::string const& word : arguments) {
        if (std::optional<int> const value = number(word))
            corners.push_back(*value);
    }
    if (arguments.size() != 4 || corners.size() != 4)
        return usage("desktop-view <left> <top> <right> <bottom>");
    hx::Region region(hx::Rect { corners[0], corners[1], corners[2], corners[3] });
    manager.onChangeViewRegion(region);
    return okReply();
}

std::string lock(PeerLink&, PeerManager& manager, Words const& arguments)
{
    std::optional<int> const value = arguments.size() == 1 ? number(arguments[0]) : std::nullopt;
    if (!value)
        return usage("desktop-lock <0|1>");
    bool locked = *value != 0;
    manager.OnLockOutputEvent(locked);
    return okReply();
}

std::string addDesktop(PeerLink& peer, PeerManager& manager, Words const& arguments)
{
    std::optional<std::string> const name = arguments.size() == 3 ? percentDecode(arguments[0]) : std::nullopt;
    NodePtr root = arguments.size() == 3 ? windowNamed(peer, arguments[1]) : NodePtr();
    std::optional<int> const colour = number(arguments.size() == 3 ? arguments[2] : std::string());
    if (!name || !root || !colour)
        return usage("desktop-add <name> <window> <colour>");
    bool automatic = *colour == 0;
    unsigned int background = unsigned(*colour);
    manager.OnAddDesktopEvent(*name, root, automatic, background);
    return okReply();
}

std::string selectDesktop(PeerLink&, PeerManager& manager, Words const& arguments)
{
    std::optional<std::string> const name = arguments.size() == 1 ? percentDecode(arguments[0]) : std::nullopt;
    if (!name)
        return usage("desktop-select <name>");
    manager.OnSelectDesktopEvent(*name);
    return okReply();
}

std::string removeDesktop(PeerLink&, PeerManager& manager, Words const& arguments)
{
    std::optional<std::string> const name = arguments.size() == 1 ? percentDecode(arguments[0]) : std::nullopt;
    if (!name)
        return usage("desktop-remove <name>");
    manager.OnRemoveDesktopEvent(*name);
    return okReply();
}

std::string newWindow(PeerLink& peer, Words const& arguments)
{
    std::vector<int> values;
    for (size_t i = 1; i + 1 < arguments.size(); ++i) {
        if (std::optional<int> const value = number(arguments[i]))
            values.push_back(*value);
    }
    std::optional<std::string> const name = arguments.size() == 7 ? percentDecode(arguments[0]) : std::nullopt;
    std::optional<std::string> const title = arguments.size() == 7 ? percentDecode(arguments[6]) : std::nullopt;
    if (!name || !title || values.size() != 5 || peer.replicas().count(windowKey(*name)))
        return usage("window-new <new window> <x> <y> <width> <height> <z-level> <title>");
    NodePtr node(new PeerNode());
    node->setWorkBehaviour(sl::IS_SERVER);
    node->m_properties.m_windowRegion.AddRect(hx::Rect { 0, 0, values[2], values[3] });
    node->m_properties.m_position = { values[0], values[1] };
    node->m_properties.mZLevel = values[4];
    node->m_properties.mWindowTitle = *title;
    node->m_properties.m_showState = service::SHOW_SHAPE;
    peer.replicas().emplace(windowKey(*name), node);
    return okReply(std::to_string(node->m_properties.mWindowId));
}

std::string addWindow(PeerLink& peer, Words const& arguments)
{
    NodePtr parent = arguments.size() == 2 ? windowNamed(peer, arguments[0]) : NodePtr();
    NodePtr child = arguments.size() == 2 ? windowNamed(peer, arguments[1]) : NodePtr();
    if (!parent || !child)
        return usage("window-add <parent> <child>");
    parent->OnAddChildEvent(child);
    return okReply();
}

std::string removeWindow(PeerLink& peer, Words const& arguments)
{
    NodePtr parent = arguments.size() == 2 ? windowNamed(peer, arguments[0]) : NodePtr();
    NodePtr child = arguments.size() == 2 ? windowNamed(peer, arguments[1]) : NodePtr();
    if (!parent || !child)
        return usage("window-remove <parent> <child>");
    unsigned int id = child->m_properties.mWindowId;
    parent->OnRemoveChildEvent(id);
    return okReply();
}

std::string moveWindow(PeerLink& peer, Words const& arguments)
{
    NodePtr node = arguments.size() == 3 ? windowNamed(peer, arguments[0]) : NodePtr();
    std::optional<int> const x = arguments.size() == 3 ? number(arguments[1]) : std::nullopt;
    std::optional<int> const y = arguments.size() == 3 ? number(arguments[2]) : std::nullopt;
    if (!node || !x || !y)
        return usage("window-move <window> <x> <y>");
    hx::Point position { *x, *y };
    node->OnMoveEvent(position);
    return okReply();
}

std::string restack(PeerLink& peer, Words const& arguments)
{
    NodePtr parent = arguments.size() == 3 ? windowNamed(peer, arguments[0]) : NodePtr();
    NodePtr child = arguments.size() == 3 ? windowNamed(peer, arguments[1]) : NodePtr();
    std::optional<int> const level = arguments.size() == 3 ? number(arguments[2]) : std::nullopt;
    if (!parent || !child || !level)
        return usage("window-zorder <parent> <child> <z-level>");
    unsigned int id = child->m_properties.mWindowId;
    int z = *level;
    parent->OnSetZOrderEvent(id, z);
    return okReply();
}

std::string show(PeerLink& peer, Words const& arguments)
{
    NodePtr node = arguments.size() == 2 ? windowNamed(peer, arguments[0]) : NodePtr();
    std::optional<int> const state = arguments.size() == 2 ? number(arguments[1]) : std::nullopt;
    if (!node || !state)
        return usage("window-show <window> <show state>");
    node->OnSetShowStateEvent(service::SHOW_STATE(*state));
    return okReply();
}

std::string windowState(PeerLink& peer, Words const& arguments)
{
    NodePtr node = arguments.size() == 3 ? windowNamed(peer, arguments[0]) : NodePtr();
    std::optional<int> const flags = arguments.size() == 3 ? number(arguments[1]) : std::nullopt;
    std::optional<std::string> const title = arguments.size() == 3 ? percentDecode(arguments[2]) : std::nullopt;
    if (!node || !flags || !title)
        return usage("window-state <window> <flags> <title>");
    node->OnSetSystemWindowStateEvent(service::TopLevelWindowInfoType(*flags), *title);
    return okReply();
}

std::string setContent(PeerLink& peer, Words const& arguments)
{
    NodePtr node = arguments.size() == 2 ? windowNamed(peer, arguments[0]) : NodePtr();
    std::optional<std::string> const name = arguments.size() == 2 ? percentDecode(arguments[1]) : std::nullopt;
    auto const found = name ? peer.replicas().find(contentKey(*name)) : peer.replicas().end();
    SmartPtr<service::WindowContentRMI> content = found == peer.replicas().end()
        ? SmartPtr<service::WindowContentRMI>()
        : SmartPtr<service::WindowContentRMI>(dynamic_cast<service::WindowContentRMI*>(found->second.get()));
    if (!node || !content)
        return usage("window-content <window> <content>");
    node->OnSetContentEvent(content);
    return okReply();
}

std::string dump(PeerLink&, PeerManager& manager, Words const& arguments)
{
    if (!arguments.empty())
        return usage("desktop-dump");
    return okReply(sl::escapeString(hx::test::desktopDump(manager)));
}

CommandRegistration const cDesktopCommands(
    { { "desktop-serve", serve }, { "desktop-monitors", onManager(monitors) }, { "desktop-view", onManager(view) },
        { "desktop-lock", onManager(lock) }, { "desktop-add", onManager(addDesktop) },
        { "desktop-select", onManager(selectDesktop) }, { "desktop-remove", onManager(removeDesktop) },
        { "desktop-dump", onManager(dump) }, { "window-new", newWindow }, { "window-add", addWindow },
        { "window-remove", removeWindow }, { "window-move", moveWindow }, { "window-zorder", restack },
        { "window-show", show }, { "window-state", windowState }, { "window-content", setContent } },
    { &PeerManager::getStaticTypeInfo, &PeerNode::getStaticTypeInfo });

} // namespace

} // namespace testpeer
