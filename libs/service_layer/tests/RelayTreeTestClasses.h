// What the relaying tests share: a store whose node and manager classes are one thin layer over the
// relaying layers. The manager keeps a journal of the desktop calls that reach it, in order, so a
// test sees what a subscriber received first, and can play slow subscribers with queued bytes of
// its choosing. A content that notes each BroadcastDelta it gets. Header only: the threading tests
// use it too.
#pragma once

#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowNodeProxy.h"

#include "WindowStoreTestClasses.h"

#include "Reflection.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace relay_tree_test {

class RelayNode;
class RelayManager;

struct RelayStore {
    using WindowManager = RelayManager;
    using WindowEmfContent = window_store_test::ListEmfContentRMI;
    using WindowBmpContent = window_store_test::ListBmpContentRMI;
    using WindowNode = RelayNode;
};

class RelayNode : public service::WindowNodeProxy<RelayStore> {
    SL_REMOTE_REFLECTION(RelayNode, service::WindowNodeProxy<RelayStore>)
};

inline void RelayNode::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowNodeClient");
}

class RelayManager : public service::WindowManagerProxy<RelayStore> {
    SL_REMOTE_REFLECTION(RelayManager, service::WindowManagerProxy<RelayStore>)
    using Proxy = service::WindowManagerProxy<RelayStore>;

public:
    void OnLockOutputEvent(bool& locked)
    {
        note(std::string("lock ") + (locked ? "on" : "off"));
        Proxy::OnLockOutputEvent(locked);
    }
    void onChangeResolutionEvent(std::vector<hx::Rect>& monitors)
    {
        note("monitors " + std::to_string(monitors.size()));
        Proxy::onChangeResolutionEvent(monitors);
    }
    void onChangeViewRegion(hx::Region& region)
    {
        note("view " + std::to_string(region.NumRects()));
        Proxy::onChangeViewRegion(region);
    }
    void OnAddDesktopEvent(std::string const& name, NodePtr& root, bool& autoBackground, unsigned int& colour)
    {
        note("add " + name);
        Proxy::OnAddDesktopEvent(name, root, autoBackground, colour);
    }
    void OnSelectDesktopEvent(std::string const& name)
    {
        note("select " + name);
        Proxy::OnSelectDesktopEvent(name);
    }
    void OnRemoveDesktopEvent(std::string const& name)
    {
        note("remove " + name);
        Proxy::OnRemoveDesktopEvent(name);
    }

    std::vector<std::string> journal() const
    {
        std::lock_guard guard(mJournalMutex);
        return mJournal;
    }
    void setPending(int index, uint64_t bytes)
    {
        std::lock_guard guard(mJournalMutex);
        mPending[index] = bytes;
    }

protected:
    uint64_t pendingBytes(sl::RPC_Server&, int index) const override
    {
        std::lock_guard guard(mJournalMutex);
        auto const found = mPending.find(index);
        return found == mPending.end() ? 0 : found->second;
    }

private:
    void note(std::string const& entry)
    {
        std::lock_guard guard(mJournalMutex);
        mJournal.push_back(entry);
    }

    mutable std::mutex mJournalMutex;
    std::vector<std::string> mJournal;
    std::map<int, uint64_t> mPending;
};

inline void RelayManager::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowManagerClient");
}

// One BroadcastDelta as a content saw it.
struct Broadcast {
    std::string content;
    int joined;
    int leftGroupZero;
    int left;
};

// Notes every BroadcastDelta it receives, with the sizes of the sets, in a log shared by a test.
class NotingContent : public service::WindowContentRMI {
public:
    NotingContent(std::string name, std::shared_ptr<std::vector<Broadcast>> log)
        : mName(std::move(name))
        , mLog(std::move(log))
    {
    }
    bool BroadcastDelta(
        hx::StatBitArray const& joined, hx::StatBitArray const* groupLeft, hx::StatBitArray const& left) override
    {
        mLog->push_back({ mName, joined.sum(), groupLeft[0].sum(), left.sum() });
        return mAnswer;
    }

    std::string mName;
    std::shared_ptr<std::vector<Broadcast>> mLog;
    bool mAnswer = true;
};

inline SmartPtr<RelayNode> relayWindow(int x, int y, int width, int height, int zLevel = 0)
{
    SmartPtr<RelayNode> node(new RelayNode());
    node->m_properties.m_windowRegion.AddRect(hx::Rect { 0, 0, width, height });
    node->m_properties.m_position = { x, y };
    node->m_properties.mZLevel = zLevel;
    node->m_properties.m_showState = service::SHOW_SHAPE;
    return node;
}

} // namespace relay_tree_test
