// What the clipboard object's tests share: a home that notes every request that reaches it and
// answers from a table of formats (or holds its answers when told), and a listener that notes every
// response and event it is handed (under its clipboard's write lock, so one listener per clipboard
// needs no lock of its own). Neither has a working thread, so in-process calls between servers run
// through on the calling thread and a test sees their outcome when its call returns. Header only:
// the threading tests use it too.
#pragma once

#include "Reflection.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardRMI.h"
#include "presentation/RPC_Server.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace clipboard_rmi_test {

using service::ClipboardContentList;
using service::ClipboardFormatList;
using service::ClipboardRMI;
using service::ClipboardSizeList;

inline hx::mem::MemoryAtomList atoms(std::string const& text)
{
    return hx::mem::MemoryAtomList(text.data(), uint32_t(text.size()));
}

inline std::string textOf(hx::mem::MemoryAtomList const& list)
{
    std::string text(list.size(), '\0');
    list.copy(text.data());
    return text;
}

inline std::string joined(ClipboardFormatList const& formats)
{
    std::string text;
    for (std::string const& format : formats)
        text += (text.empty() ? "" : ",") + format;
    return text;
}

// One request or callback: its kind, the id it came with and its arguments as text.
struct Note {
    std::string what;
    unsigned int id;
    std::string detail;
    bool operator==(Note const&) const = default;
    friend void PrintTo(Note const& n, std::ostream* out) { *out << n.what << '(' << n.id << ", " << n.detail << ')'; }
};

class TestHome : public ClipboardRMI {
    SL_REMOTE_REFLECTION(TestHome, ClipboardRMI)

public:
    TestHome() = default;
    explicit TestHome(std::string const& path)
        : ClipboardRMI(path)
    {
    }

    void getDataAsyncRequest(unsigned int id, std::string format) override
    {
        ClipboardRMI::getDataAsyncRequest(id, format);
        note({ "get", id, format });
        if (!mAnswer)
            return;
        auto const found = mContent.find(format);
        if (found == mContent.end())
            onResultResponse(id, hx::hx_WrongFormat);
        else
            onDataResponse(id, FormatData(format, atoms(found->second)));
    }
    void setDataByReferenceRequest(
        unsigned int id, ClipboardFormatList const& formats, unsigned int contentId, Reference const& ref) override
    {
        ClipboardRMI::setDataByReferenceRequest(id, formats, contentId, ref);
        note({ "setRef", id, joined(formats) + "#" + std::to_string(contentId) });
        answer(id);
    }
    void setDataByValueRequest(unsigned int id, ClipboardContentList const& content) override
    {
        ClipboardRMI::setDataByValueRequest(id, content);
        std::string detail;
        for (auto const& [format, bytes] : content)
            detail += format + "=" + textOf(bytes) + ";";
        note({ "setValue", id, detail });
        answer(id);
    }
    void clearAsyncRequest(unsigned int id) override
    {
        ClipboardRMI::clearAsyncRequest(id);
        note({ "clear", id, "" });
        answer(id);
    }
    void createStreamRequest(
        unsigned int id, std::string const& path, std::string const& format, unsigned int contentId) override
    {
        ClipboardRMI::createStreamRequest(id, path, format, contentId);
        note({ "stream", id, path + "|" + format + "|" + std::to_string(contentId) });
        answer(id);
    }
    void renderDataAsyncRequest(unsigned int id, ClipboardFormatList const& formats) override
    {
        ClipboardRMI::renderDataAsyncRequest(id, formats);
        note({ "render", id, joined(formats) });
        if (!mAnswer)
            return;
        ClipboardSizeList sizes;
        for (std::string const& format : formats)
            if (auto found = mContent.find(format); found != mContent.end())
                sizes.emplace_back(format, unsigned(found->second.size()));
        onRenderResponse(id, sizes);
    }

    std::vector<Note> mRequestsSeen;
    std::map<std::string, std::string> mContent;
    // False: requests are recorded and noted, and wait for the test to answer them.
    bool mAnswer = true;

private:
    // Requests may come on several threads at once.
    void note(Note n)
    {
        hx::threading::ScopedWriteLock lock(this);
        mRequestsSeen.push_back(std::move(n));
    }
    void answer(unsigned int id)
    {
        if (mAnswer)
            onResultResponse(id, hx::NoError);
    }
};

inline void TestHome::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "UrpClipboardServer");
}

class Heard : public ClipboardRMI::IClipboardEvent {
public:
    void onResultResponse(unsigned int id, hx::ErrorID error) override
    {
        mNotes.push_back({ "result", id, std::to_string(int(error)) });
    }
    void onDataResponse(unsigned int id, ClipboardRMI::FormatData const& data) override
    {
        mNotes.push_back({ "data", id, data.first + "=" + textOf(data.second) });
    }
    void onRenderResponse(unsigned int id, ClipboardSizeList const& sizes) override
    {
        std::string detail;
        for (auto const& [format, size] : sizes)
            detail += format + "=" + std::to_string(size) + ";";
        mNotes.push_back({ "render", id, detail });
    }
    void onDataProgressEvent(unsigned int progress, unsigned int total) override
    {
        mNotes.push_back({ "progress", progress, std::to_string(total) });
    }
    void onChangedContentEvent(
        ClipboardFormatList const& formats, unsigned int contentId, ClipboardRMI::Reference const& ref) override
    {
        mNotes.push_back({ "changed", contentId, joined(formats) + "@" + (ref ? ref->mResourcePath : "none") });
    }

    std::vector<Note> mNotes;
};

// `object` placed at `path` of `server`'s objects, held by the pointer returned.
template <class T> SmartPtr<T> placedClipboard(sl::RPC_Server* server, T* object, std::string const& path)
{
    SmartPtr<T> held(object);
    held->setUrpPath(path);
    EXPECT_TRUE(server->assignObject(held.get()));
    return held;
}

// A peer server with a scripted home "SystemClipboard", and a local server with a client of it,
// subscribed and listened to.
class ClipboardPair : public ::testing::Test {
protected:
    ClipboardPair(char const* peerName, char const* localName)
        : mPeerServer(peerName, false, false)
        , mLocalServer(localName, false, false)
    {
        sl::SourceSinkConnector::connect(*mPeerServer.get(), *mLocalServer.get());
        mPeer = placedClipboard(
            mPeerServer.get(), new TestHome(ClipboardRMI::cSystemClipboardName), ClipboardRMI::cSystemClipboardName);
        mClient = new service::ClipboardClient();
        mClient->configure(ClipboardRMI::cSystemClipboardName, sl::IS_CLIENT, false, 0, 0);
        EXPECT_TRUE(mLocalServer->assignObject(mClient.get()));
        EXPECT_EQ(mClient->subscribe(mPeerServer->connectorId(), sl::LifeCycleCfg()), hx::NoError);
        mClient->subscribeClipboardEvents(mHeard.get());
    }
    ~ClipboardPair() override { mClient->unsubscribeClipboardEvents(mHeard.get()); }

    sl::RPC_Server::Holder mPeerServer;
    sl::RPC_Server::Holder mLocalServer;
    SmartPtr<TestHome> mPeer;
    SmartPtr<service::ClipboardClient> mClient;
    SmartPtr<Heard> mHeard { new Heard() };
};

} // namespace clipboard_rmi_test
