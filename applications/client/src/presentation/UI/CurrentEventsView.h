// CurrentEventsView: the 42-pixel banner at the top of the main window. It tells in one line what
// goes on: a welcome, the support request being entered, the waiting for a supporter, the running
// remote support, the chat, a lost supporter or a version switch, each asked for by an application
// event; or the state of the server connection, whose strip (ConnectionStateView) carries the
// details.
//
// Connection trouble always wins: while the desired connection is not online or has an error, the
// connection page shows at once; once it is online without error, the connection page stays for
// cHideDelayMs more (the hide timer) before the page the events asked for shows. While the
// connection page or a hide timer stands, events only note the page they ask for. It reads the
// desired connection from the model of the connection (RoleViewModel::ofConnection), which its
// main window makes for it.
//
// Set up once by the main window; lives as long as it. Main thread only (checked in debug
// builds).
#pragma once

#include "events/EventBusEndpoint.h"
#include "presentation/UI/RoleViewModel.h"

#include "delegate/Observable.h"

#include <QWidget>

#include <memory>

class ConnectionStateView;
class QLabel;
class QHBoxLayout;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

class Ui_CurrentEventsView {
public:
    void setupUi(QWidget* banner);
    void retranslateUi(QWidget* banner);

    QVBoxLayout* verticalLayout_5 = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* pageWelcome = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* labelWelcomeText = nullptr;
    QWidget* pageConnectionView = nullptr;
    QVBoxLayout* verticalLayout_7 = nullptr;
    ConnectionStateView* widgetConnectionState = nullptr;
    QWidget* pageSupportCaseInput = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* labelInputSupportCase = nullptr;
    QWidget* pageInRemoteAccess = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QLabel* labelInRemoteAccess = nullptr;
    QWidget* pageInChat = nullptr;
    QVBoxLayout* verticalLayout_8 = nullptr;
    QLabel* labelInChat = nullptr;
    QWidget* pageWaiting = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QLabel* labelWaiting = nullptr;
    QWidget* pageSupporterDisconnected = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* labelStateIcon = nullptr;
    QLabel* labelStateText = nullptr;
    QWidget* pageSwitchVersion = nullptr;
    QVBoxLayout* verticalLayout_9 = nullptr;
    QLabel* labelSwitchVersion = nullptr;
};

class CurrentEventsView : public QWidget, public hx::delegate::Observable, public application::EventBusEndpoint {
public:
    static constexpr uint32_t cHistorySize = 20;
    static constexpr int cHideDelayMs = 5000;
    enum Page {
        welcomePage = 0,
        connectionPage = 1,
        supportCaseInputPage = 2,
        inRemoteAccessPage = 3,
        inChatPage = 4,
        waitingPage = 5,
        supporterDisconnectedPage = 6,
        switchVersionPage = 7,
    };

    explicit CurrentEventsView(QWidget* parent);
    ~CurrentEventsView() override;

    void setup(std::shared_ptr<RoleViewModel> model, application::EventBus& eventBus);
    // The form and the connection binding, for a view whose model and bus are set.
    void setup();
    void setupUI();
    void bindDM_Events();
    void setFontSizes();

    void onEventBus(std::shared_ptr<QEvent> const& event) override;
    void onCurrentConnectionChanged();
    void onHideTimer();
    // Posts DONE_EVENT. The banner has no close control, so nothing calls it.
    void onCloseView();

    void showWelcomePage();
    void showInputRequestSupport();
    void showInRemoteAccess();
    void showInChat();
    void showWaitingForSupporter();
    void showSupporterDisconnect();
    void showSwitchVersion();
    bool canChangeViewNow() const;
    void changeView();
    void showConnectionPage();
    void startHideConnectionViewTimer();
    void clearHideTimer();

    void show();
    // Whether the banner was visible before.
    bool hide();

    Ui_CurrentEventsView* form() const { return mUi; }
    int requestedPage() const { return mRequestedPage; }
    QTimer* hideTimer() const { return mHideTimer; }

private:
    void request(Page page);

    int mRequestedPage = welcomePage;
    std::shared_ptr<RoleViewModel> mModel;
    Ui_CurrentEventsView* mUi = nullptr;
    QTimer* mHideTimer = nullptr;
};
