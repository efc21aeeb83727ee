// A support request's chat view as the person at this computer sees it, in a window "Chat" of
// its own: the request, its chat and the supporter writing here ("Sam") are kept in memory, the
// server's clock stands at 2014-12-24 10:00 UTC; the
// test writes the other side's postings on standard input, one command a line, words separated
// by tabs:
//   peer <author> <hh:mm:ss> <text>    a posting of another author on 2014-12-24 (UTC)
//   history <author> <hh:mm:ss> <text> the same in the request's history, shown in a window
//                                      "Verlauf" of its own, opened by the first such command
// Every own posting that reaches the chat is written as "stored <text as stored>", every count
// the view reports as "amount <n>"; "shown" follows each command once the view has it. Ends at
// the end of its input. A button "Weiter" below the chat has the focus at start.
#include "FakeRpcService.h"
#include "ReadModelEntries.h"
#include "StageInput.h"
#include "delegate/CallBack.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/user/Supporter.h"
#include "policies/CallPolicy.h"
#include "presentation/UI/SingleChatView.h"
#include "presentation/UI/SingleHistoryView.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/MessageLoop.h"

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <set>
#include <string>

extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

char const* const cOwnAddress = "home/Supporter~1";

void tell(std::string const& line)
{
    std::cout << line << std::endl;
}

application::dm::DateTime stageTime(std::string const& hms)
{
    std::tm fields {};
    fields.tm_year = 114;
    fields.tm_mon = 11;
    fields.tm_mday = 24;
    std::sscanf(hms.c_str(), "%d:%d:%d", &fields.tm_hour, &fields.tm_min, &fields.tm_sec);
    return application::dm::DateTime(timegm(&fields), 0);
}

// Stands for the read model following its chat: each change of the chat goes to the view, and
// each own posting is told once.
class ChatStage : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    ChatStage()
    {
        mRpc = new application::test::FakeRpcService("home");
        mRpc->serverTime = stageTime("10:00:00");
        mServices.registerType(application::test::FakeRpcService::cServiceName, mRpc);
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        mChat = new application::dm::ChatImpl();
        mChat->setIdentity("Chat~c1");
        mHistory = new application::dm::ChatImpl();
        mHistory->setIdentity("Chat~h1");
        SmartPtr<application::dm::Inquiry> inquiry(new application::dm::Inquiry());
        inquiry->setIdentity("Inquiry~1");
        inquiry->setSyncState(3);
        inquiry->combine({ { "cAssignedTo", application::test::keptOwnerEntry(cOwnAddress) } }, "1.0");
        mMe = new application::dm::Supporter();
        mMe->setForeignCopy(true);
        mMe->setAddr(cOwnAddress);
        mMe->set("Sam", "sam@acme.example", "sam@acme.example", "", 0);
        mModel = new application::dm::InquiryRdModelProjectionActive();
        mModel->set(inquiry);
        mModel->set(application::dm::InquiryRdModelProjectionActive::Chats(mChat, mHistory));
        mModel->set(mMe);
        mChat->changeSignal().connect(this, &ChatStage::onChatChanged);

        mWindow.setWindowTitle("Chat");
        auto* layout = new QVBoxLayout(&mWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        mView = new SingleChatView(&mWindow);
        layout->addWidget(mView);
        // The page around the chat has more to focus than the chat's input.
        auto* next = new QPushButton("Weiter", &mWindow);
        next->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(next);
        QObject::connect(mView, &SingleChatView::amountChanged, [](int n) { tell("amount " + std::to_string(n)); });
        mWindow.resize(360, 520);
        mWindow.show();
        next->setFocus();
        mView->bindDateForSupporter(*mFacade, mModel, mMe, nullptr);
    }
    ~ChatStage() override
    {
        disconnect_all();
        mView->unbindData();
        if (mHistoryView != nullptr)
            mHistoryView->unbindData();
        mModel = nullptr;
        mChat = nullptr;
        mHistory = nullptr;
        mFacade.reset();
        mRpc = nullptr;
    }

    void perform(QStringList const& words)
    {
        if (words.value(0) == "peer") {
            mChat->setChatRecord(recordOf(words));
        } else if (words.value(0) == "history") {
            showHistory();
            mHistory->setChatRecord(recordOf(words));
            mModel->historyChangedEvent()(SmartPtr<application::dm::Chat>(mHistory.get()));
        } else {
            tell("unknown " + words.value(0).toStdString());
        }
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        tell("shown");
    }

private:
    static application::dm::ChatRecord recordOf(QStringList const& words)
    {
        SmartPtr<application::dm::Posting> const posting(new application::dm::Posting(words.value(1).toStdString(),
            application::dm::CHAT, stageTime(words.value(2).toStdString()), { "-1" }, "home/LoggedOnUser~7",
            words.value(3).toStdString()));
        application::dm::ChatRecord record;
        record.emplace(std::make_pair(posting->time(), posting->author()), posting);
        return record;
    }
    // Opened only when a case asks for it: the chat's window and picture stay alone otherwise.
    void showHistory()
    {
        if (mHistoryView != nullptr)
            return;
        mHistoryWindow.setWindowTitle("Verlauf");
        auto* layout = new QVBoxLayout(&mHistoryWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        mHistoryView = new SingleHistoryView(&mHistoryWindow);
        layout->addWidget(mHistoryView);
        mHistoryWindow.resize(360, 300);
        mHistoryWindow.show();
        mHistoryView->bindDate(*mFacade, mModel, mMe);
    }

    void onChatChanged()
    {
        for (auto const& [key, posting] : mChat->getChatRecord())
            if (posting->authorIdentity() == cOwnAddress && mTold.insert(key).second)
                tell("stored " + posting->text());
        mModel->chatChangedEvent()(SmartPtr<application::dm::Chat>(mChat.get()));
    }

    service::ServiceRepository mServices;
    SmartPtr<application::test::FakeRpcService> mRpc;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    SmartPtr<application::dm::ChatImpl> mChat;
    SmartPtr<application::dm::ChatImpl> mHistory;
    SmartPtr<application::dm::Supporter> mMe;
    SmartPtr<application::dm::InquiryRdModelProjectionActive> mModel;
    std::set<std::pair<application::dm::DateTime, std::string>> mTold;
    QWidget mWindow;
    SingleChatView* mView = nullptr;
    QWidget mHistoryWindow;
    SingleHistoryView* mHistoryView = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    QApplication application(argc, argv);
    prepareStage();
    hx::MessageLoop loop;
    loop.AssignCurrentForeignThread();
    int status = 0;
    {
        ChatStage stage;
        StageInput input(stage);
        tell("ready");
        status = application.exec();
    }
    loop.EndForAssignedThread();
    return status;
}
