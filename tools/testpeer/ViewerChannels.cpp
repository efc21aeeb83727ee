#include "ViewerChannels.h"

#include "ListenThere.h"
#include "RunThere.h"

#include "transport/Url.h"

namespace testpeer {

namespace {

// Tried first; the listener picks another by itself while one is taken, and names it.
constexpr uint16_t cFirstPort = 5970;

} // namespace

ViewerChannels::ViewerChannels(sl::RPC_Server& server)
    : mServer(server)
    , mOwner("viewer transport")
{
    runThere(postTo(mOwner), [this] { mFactory = new Factory(); });
}

ViewerChannels::~ViewerChannels()
{
    runThere([this](auto const& task) { mFactory->post2AsioContext(task); },
        [this] {
            if (mHub) {
                mHub->exit();
                mHub.reset();
            }
        });
    runThere(postTo(mOwner), [this] { mFactory = nullptr; });
}

std::pair<hx::ErrorID, int> ViewerChannels::listen(std::string const& host)
{
    {
        std::lock_guard lock(mMutex);
        if (mListening)
            return { hx::sl_WrongState, -1 };
        mListening = true;
    }
    return listenThere(mOwner, *mFactory, sl::Url::createFromServerAndPort(host, cFirstPort),
        &Factory::createTcpIpStackwoCompression, [this](Factory::Channel const& channel) { join(channel); });
}

void ViewerChannels::join(Factory::Channel const& channel)
{
    if (!mHub)
        mHub = std::make_unique<sl::UrpHub>(mServer);
    mHub->add(channel);
}

} // namespace testpeer
