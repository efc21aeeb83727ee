// A support request's chat view at the local stand-in, as the customer at this computer meets it,
// in a window "Chat" of its own:
//   chat_live_stage <SOCKS5 port> <JSON-RPC address host:port> <company number> <computer name>
// The program's own domain model (DM_Builder, on the main thread as in the client) reaches the
// stand-in's JSON-RPC port through the gateway's SOCKS5 forward at 127.0.0.1; the customer's
// logged-on user of that computer files a request in the company's list (the facade's
// InquiryFactory) and the view is bound for him to the request's read model.
// It writes "ready" once its window shows, "me <display name>" and "request <name>" once the view
// is bound, "session chat <identity>" once the read model holds the chat of the request's
// session, "amount <n>" for every count the view reports and "failed <step> <error>" when a step
// failed. It takes no commands and ends at the end of its input. A button "Weiter" below the
// chat has the focus at start.
#include "StageInput.h"

#include "ApplicationLibrary.h"
#include "Serialization.h"
#include "ServiceLayer.h"
#include "StartVocabulary.h"
#include "delegate/CallBack.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/user/User.h"
#include "hx_test/FakeNetworkLink.h"
#include "manager.h"
#include "policies/CallPolicy.h"
#include "presentation/UI/SingleChatView.h"
#include "rpc/ConnectionOverSocks5Factory.h"
#include "rpc/RpcEndpointOverTransportLayer.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "transport/Url.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

void say(std::string const& line)
{
    std::cout << line << std::endl;
}

class ChatLiveStage : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    ChatLiveStage(uint16_t socksPort, std::string const& rpcAddress, std::string number, std::string computer)
        : mNumber(std::move(number))
        , mComputer(std::move(computer))
    {
        mWindow.setWindowTitle("Chat");
        auto* layout = new QVBoxLayout(&mWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        mView = new SingleChatView(&mWindow);
        layout->addWidget(mView);
        auto* next = new QPushButton("Weiter", &mWindow);
        next->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(next);
        QObject::connect(mView, &SingleChatView::amountChanged, [](int n) { say("amount " + std::to_string(n)); });
        mWindow.resize(360, 520);
        mWindow.show();
        next->setFocus();

        // The gateway's SOCKS5 forward that the test keeps open.
        mLink = new hx::test::FakeNetworkLink(sl::Url::createFromServerAndPort("127.0.0.1", socksPort));
        std::unique_ptr<::service::middleware::JSON_ChannelFactory> channels(
            new ::service::middleware::ConnectionOverSocks5Factory(sl::Url(rpcAddress), mLink.get()));
        mEndpoint = new ::service::middleware::RpcEndpointOverTransportLayer(
            mLink.get(), channels, application::dm::DM_Builder::cRpcTimeOutMs);
        mBuilder.build(mEndpoint.get(), tavolux::STARTED_BY_USER_AS_INTERACTIVE);
        mBuilder.mServiceRepository->instance<::service::RpcService>();
        mLink->set(true);
        // The request is filed once the service bears its home at the server.
        QObject::connect(&mPoll, &QTimer::timeout, [this] { fileOnceConnected(); });
        mPoll.start(20);
        mWaited.start();
    }
    ~ChatLiveStage() override
    {
        disconnect_all();
        mView->unbindData();
        mModel = nullptr;
        mInquiry = nullptr;
        mUser = nullptr;
        bool demolished = false;
        mBuilder.demolish([&demolished](hx::ErrorID) { demolished = true; });
        QElapsedTimer waited;
        waited.start();
        while (!demolished && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        mEndpoint = nullptr;
        mLink = nullptr;
    }

    void perform(QStringList const& words) { say("unknown " + words.value(0).toStdString()); }

private:
    application::service::DO_Repository& facade() { return *mBuilder.mObjectRepository; }

    void fileOnceConnected()
    {
        SmartPtr<::service::RpcService> const rpc = mBuilder.mServiceRepository->instance<::service::RpcService>();
        if (!rpc || !rpc->isConnected() || rpc->home().empty()) {
            if (mWaited.elapsed() > 60000) {
                mPoll.stop();
                say("failed connect " + std::to_string(int(hx::sl_TimeOut)));
            }
            return;
        }
        mPoll.stop();
        mUser = facade().createDistributed<application::dm::LoggedOnUser>(application::dm::ComputerIdentity(mComputer));
        facade().createInquiryByClient(
            application::dm::CompanyAccountNameIdentity(mNumber), mUser, "Firma GmbH", "Erika", "0301234", "", "",
            [this](SmartPtr<application::dm::DomainObject> const& made) {
                mInquiry = hx::smart_ptr::dynamic_pointer_cast<application::dm::Inquiry>(made);
                if (!mInquiry) {
                    say("failed request " + std::to_string(int(hx::sl_WrongType)));
                    return;
                }
                facade().createInquiryRdModelProjection(
                    mInquiry, [this](SmartPtr<application::dm::DomainObject> const& found) { bind(found); },
                    failed("model"));
            },
            failed("request"));
    }

    void bind(SmartPtr<application::dm::DomainObject> const& found)
    {
        mModel = hx::smart_ptr::dynamic_pointer_cast<application::dm::InquiryRdModelProjection>(found);
        if (!mModel) {
            say("failed model " + std::to_string(int(hx::sl_WrongType)));
            return;
        }
        mView->bindDataForClientWithInput(facade(), mModel, SmartPtr<application::dm::User>(mUser.get()));
        say("me " + mUser->displayName());
        say("request " + application::dm::Identity(mInquiry->getIdentity()).name());
        // The read model binds the session's chat some time after the session came.
        QObject::disconnect(&mPoll, nullptr, nullptr, nullptr);
        QObject::connect(&mPoll, &QTimer::timeout, [this] { tellSessionChat(); });
        mPoll.start(50);
    }

    void tellSessionChat()
    {
        SmartPtr<application::dm::Chat> const chat = mModel->assignedSessionChat();
        if (chat) {
            mPoll.stop();
            say("session chat " + chat->getIdentity());
        }
    }

    static application::service::OnError failed(std::string const& step)
    {
        return [step](hx::ErrorID error) { say("failed " + step + " " + std::to_string(int(error))); };
    }

    std::string const mNumber;
    std::string const mComputer;
    QWidget mWindow;
    SingleChatView* mView = nullptr;
    SmartPtr<hx::test::FakeNetworkLink> mLink;
    SmartPtr<::service::middleware::RpcEndpoint> mEndpoint;
    application::dm::DM_Builder mBuilder;
    QTimer mPoll;
    QElapsedTimer mWaited;
    SmartPtr<application::dm::LoggedOnUser> mUser;
    SmartPtr<application::dm::Inquiry> mInquiry;
    SmartPtr<application::dm::InquiryRdModelProjection> mModel;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: chat_live_stage SOCKS5-PORT RPC-HOST:PORT COMPANY-NUMBER COMPUTER\n";
        return 2;
    }
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    QApplication application(argc, argv);
    // Named by its absolute path: for a relative one the library writes a notice on standard
    // output, which carries the stage's lines alone.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* selfArgv[] = { self.data(), nullptr };
    hx::InitializeManager(false, 1, selfArgv);
    sl::InitializeSerialization();
    service::InitializeServiceLayer();
    application::InitializeApplication();
    prepareStage();
    int status = 0;
    {
        ChatLiveStage stage(uint16_t(std::atoi(argv[1])), argv[2], argv[3], argv[4]);
        StageInput input(stage);
        say("ready");
        status = application.exec();
    }
    application::ReleaseApplication();
    service::ReleaseServiceLayer();
    sl::ReleaseSerialization();
    hx::ReleaseManager();
    return status;
}
