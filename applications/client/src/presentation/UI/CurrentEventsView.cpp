/*
 * Builds the banner's form as a stack of eight pages and decides which one is on top. Bus events
 * go through request(), which notes the wanted page and shows it only if canChangeViewNow()
 * agrees; changes of the desired connection can put the connection page in front and start or drop
 * the hide timer. That timer's timeout is the way back from the connection page to the noted page.
 * The stack index, the noted page and whether the timer pointer is null are the whole state. The
 * model and the event bus must be set before the form is built, because building it already uses
 * both.
 */
#include "presentation/UI/CurrentEventsView.h"

#include "presentation/UI/ConnectionStateView.h"

#include "UiToolsStyle.h"
#include "domainmodel/ProductRole.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr char cBannerLabelSheet[] = "margin-left: 20px;\nfont-family: \"Interstate-Bold\";";

// The "#%1" selector ties the border and background to the page with that object name, so the
// labels inside do not get them. For "pageWelcome" the rule starts with "#pageWelcome {"; the name
// passed here must therefore equal the page's objectName, or the rule matches nothing.
QString bannerPageSheet(char const* name, char const* border, char const* background)
{
    return QStringLiteral("#%1 {\n\tborder: 0;\n\t%2: 1 solid;\n\tborder-color: rgb( 220,219,219);\n"
                          "\tbackground-color: %3;\n}")
        .arg(QLatin1String(name), QLatin1String(border), QLatin1String(background));
}

// A white page with one label of the banner's bold face.
QWidget* bannerTextPage(QStackedWidget* stack, char const* pageName, char const* layoutName, char const* labelName,
    QVBoxLayout** layout, QLabel** label)
{
    auto* page = new QWidget();
    page->setObjectName(QLatin1String(pageName));
    page->setStyleSheet(bannerPageSheet(pageName, "border-bottom", "rgb(255, 255, 255)"));
    *layout = new QVBoxLayout(page);
    (*layout)->setObjectName(QLatin1String(layoutName));
    (*layout)->setSpacing(0);
    *label = new QLabel(page);
    (*label)->setObjectName(QLatin1String(labelName));
    QFont font;
    font.setFamily(QStringLiteral("Interstate-Bold"));
    (*label)->setFont(font);
    (*label)->setStyleSheet(QLatin1String(cBannerLabelSheet));
    (*layout)->addWidget(*label);
    // The stack numbers its pages in the order they are added, so the order of the calls in
    // setupUi() decides which index this page gets.
    stack->addWidget(page);
    return page;
}

// A text without a translation in the "CurrentEventsView" context comes back unchanged, so the
// German source text is what then appears.
QString bannerText(char const* source)
{
    return QCoreApplication::translate("CurrentEventsView", source);
}

} // namespace

// Pages must be added in the order of CurrentEventsView::Page, since changeView() uses the enum
// value directly as stack index: pageWelcome is added first and gets 0, pageConnectionView second
// and gets 1, pageSwitchVersion last and gets 7. A new page put in between needs the same place in
// the enum. The widgets belong to their Qt parents; this struct only holds pointers to them.
void Ui_CurrentEventsView::setupUi(QWidget* banner)
{
    HX_CHECK_MAIN_THREAD("Ui_CurrentEventsView::setupUi");
    // A name the caller has already given is kept.
    if (banner->objectName().isEmpty())
        banner->setObjectName(QStringLiteral("CurrentEventsView"));
    banner->resize(340, 42);
    // 42 high at least: the connection strip grows for a text of more lines.
    banner->setMinimumHeight(42);
    banner->setStyleSheet(QStringLiteral("color: rgb( 57,58,66);\nfont-family: \"Interstate-Light\";"));
    verticalLayout_5 = new QVBoxLayout(banner);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    stackedWidget = new QStackedWidget(banner);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    QFont stackFont;
    stackFont.setFamily(QStringLiteral("Interstate-Bold"));
    stackFont.setWeight(QFont::Normal);
    stackedWidget->setFont(stackFont);
    stackedWidget->setLineWidth(0);

    pageWelcome = bannerTextPage(
        stackedWidget, "pageWelcome", "verticalLayout_2", "labelWelcomeText", &verticalLayout_2, &labelWelcomeText);

    pageConnectionView = new QWidget();
    pageConnectionView->setObjectName(QStringLiteral("pageConnectionView"));
    pageConnectionView->setStyleSheet(bannerPageSheet("pageConnectionView", "border-top", "rgb(57,58,66)"));
    verticalLayout_7 = new QVBoxLayout(pageConnectionView);
    verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
    verticalLayout_7->setSpacing(0);
    verticalLayout_7->setContentsMargins(0, 0, 0, 0);
    // Only created here. It gets its objects and the event bus later, in
    // CurrentEventsView::setupUI().
    widgetConnectionState = new ConnectionStateView(pageConnectionView);
    widgetConnectionState->setObjectName(QStringLiteral("widgetConnectionState"));
    widgetConnectionState->setMinimumSize(340, 42);
    // Aligned to the top, so the strip is not stretched when the page is higher than it needs.
    verticalLayout_7->addWidget(widgetConnectionState, 0, Qt::AlignTop);
    stackedWidget->addWidget(pageConnectionView);

    pageSupportCaseInput = bannerTextPage(stackedWidget, "pageSupportCaseInput", "verticalLayout",
        "labelInputSupportCase", &verticalLayout, &labelInputSupportCase);
    pageInRemoteAccess = bannerTextPage(stackedWidget, "pageInRemoteAccess", "verticalLayout_4", "labelInRemoteAccess",
        &verticalLayout_4, &labelInRemoteAccess);
    pageInChat = bannerTextPage(
        stackedWidget, "pageInChat", "verticalLayout_8", "labelInChat", &verticalLayout_8, &labelInChat);
    pageWaiting = bannerTextPage(
        stackedWidget, "pageWaiting", "verticalLayout_6", "labelWaiting", &verticalLayout_6, &labelWaiting);

    pageSupporterDisconnected = new QWidget();
    pageSupporterDisconnected->setObjectName(QStringLiteral("pageSupporterDisconnected"));
    pageSupporterDisconnected->setStyleSheet(
        bannerPageSheet("pageSupporterDisconnected", "border-top", "rgb(57,58,66)"));
    horizontalLayout = new QHBoxLayout(pageSupporterDisconnected);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(10);
    horizontalLayout->setContentsMargins(20, 0, 20, 0);
    labelStateIcon = new QLabel(pageSupporterDisconnected);
    labelStateIcon->setObjectName(QStringLiteral("labelStateIcon"));
    labelStateIcon->setFixedSize(16, 16);
    labelStateIcon->setPixmap(QPixmap(QStringLiteral(":/shared/status_offline.png")));
    // Scales the picture to the fixed 16 by 16 label, whatever size the file has.
    labelStateIcon->setScaledContents(true);
    horizontalLayout->addWidget(labelStateIcon);
    labelStateText = new QLabel(pageSupporterDisconnected);
    labelStateText->setObjectName(QStringLiteral("labelStateText"));
    labelStateText->setStyleSheet(QStringLiteral("color: rgb(234, 234, 234);\nfont-family: \"Interstate\";"));
    // One line of the pinned font is too short for "Ihr Supporter hat die Verbindung verloren.".
    labelStateText->setWordWrap(true);
    horizontalLayout->addWidget(labelStateText);
    stackedWidget->addWidget(pageSupporterDisconnected);

    pageSwitchVersion = bannerTextPage(stackedWidget, "pageSwitchVersion", "verticalLayout_9", "labelSwitchVersion",
        &verticalLayout_9, &labelSwitchVersion);

    verticalLayout_5->addWidget(stackedWidget);
    // Must come after all pages are built, because it writes to labels on seven of them without
    // checking the pointers.
    retranslateUi(banner);
    // Index 2 is the support request page. CurrentEventsView::setupUI() replaces it with the
    // welcome page straight away; what counts there is that it is not the connection page, which
    // would block the change.
    stackedWidget->setCurrentIndex(2);
}

void Ui_CurrentEventsView::retranslateUi(QWidget* banner)
{
    HX_CHECK_MAIN_THREAD("Ui_CurrentEventsView::retranslateUi");
    banner->setWindowTitle(QString());
    labelWelcomeText->setText(bannerText("Willkommen im Riduve-Rozav"));
    labelInputSupportCase->setText(bannerText("Ihre Support-Anfrage"));
    labelInRemoteAccess->setText(bannerText("Ihre Fernwartung"));
    labelInChat->setText(bannerText("Chat"));
    labelWaiting->setText(bannerText("Warten auf Supporter"));
    labelStateText->setText(bannerText("Ihr Supporter hat die Verbindung verloren."));
    labelSwitchVersion->setText(bannerText("Versionswechsel"));
}

CurrentEventsView::CurrentEventsView(QWidget* parent)
    : QWidget(parent)
    , application::EventBusEndpoint(cHistorySize)
{
}

// The model and the bus are detached first, so neither calls into a view that is being taken
// apart. The timer has no Qt parent and is deleted here by hand. Deleting mUi frees only the
// struct of pointers; the widgets go with the QWidget base afterwards.
CurrentEventsView::~CurrentEventsView()
{
    if (mModel)
        mModel->stopListening(this);
    disconnect_all();
    delete mHideTimer;
    delete mUi;
}

void CurrentEventsView::setup(std::shared_ptr<RoleViewModel> model, application::EventBus& eventBus)
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::setup");
    // The model and bus are stored before setup() runs, because setupUI() reads the model's
    // objects and hands the bus to the connection strip.
    mModel = std::move(model);
    EventBusEndpoint::setup(eventBus);
    setup();
}

void CurrentEventsView::setup()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::setup");
    setupUI();
    bindDM_Events();
}

void CurrentEventsView::setupUI()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::setupUI");
    delete mUi;
    mUi = new Ui_CurrentEventsView();
    mUi->setupUi(this);
    mUi->widgetConnectionState->setup(*mModel->objects(), eventBus());
    // The remote host greets with its own name, not the customer module's.
    SmartPtr<application::dm::ProductRole> const role = mModel->objects()->findLocal<application::dm::ProductRole>();
    // Has to follow setupUi(), which has just written the general welcome text through
    // retranslateUi(). Calling retranslateUi() again would bring the general text back. Without a
    // ProductRole object the general text stays.
    if (role && role->role() == vorna::remoteHost)
        mUi->labelWelcomeText->setText(bannerText("Willkommen im Rezevi-Zara"));
    setFontSizes();
    mRequestedPage = welcomePage;
    if (canChangeViewNow())
        changeView();
}

void CurrentEventsView::bindDM_Events()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::bindDM_Events");
    // The registration is undone by stopListening() in the destructor.
    mModel->onChange(this, &CurrentEventsView::onCurrentConnectionChanged);
}

void CurrentEventsView::setFontSizes()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::setFontSizes");
    for (QLabel* label : { mUi->labelWelcomeText, mUi->labelInputSupportCase, mUi->labelInRemoteAccess,
             mUi->labelWaiting, mUi->labelInChat, mUi->labelSwitchVersion, mUi->labelStateText })
        tools::setPixelSizeTo(label, 14);
}

void CurrentEventsView::onEventBus(std::shared_ptr<QEvent> const& event)
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::onEventBus");
    // The application's event numbers are not QEvent::Type names, hence the comparison as int.
    // Events without a case leave the page and the noted page as they are.
    switch (int(event->type())) {
    case application::SWITCH_PRODUCT_GENERATION:
        showSwitchVersion();
        break;
    case application::ENTER_SHOW_START_REMOTE_SUPPORT:
    case application::ENTER_SHOW_START_REQUEST_SUPPORT:
        showWelcomePage();
        break;
    case application::ENTER_SHOW_INPUT_SUPPORT_REQUEST:
        showInputRequestSupport();
        break;
    case application::ENTER_SHOW_WAITING_SCREEN:
        showWaitingForSupporter();
        break;
    case application::ENTER_SHOW_IN_REMOTE_ACCESS:
        showInRemoteAccess();
        break;
    case application::ENTER_SHOW_CHAT:
        showInChat();
        break;
    case application::ENTER_SHOW_SUPPORTER_DISCONNECT:
        showSupporterDisconnect();
        break;
    default:
        break;
    }
}

// Trouble acts at once, recovery is delayed. Example: online at 0 s starts the timer, offline at 3
// s shows the connection page and drops the timer, online at 4 s starts a new one, and the noted
// page appears at 9 s. Without a connection in the model, or before the form exists, nothing
// changes.
void CurrentEventsView::onCurrentConnectionChanged()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::onCurrentConnectionChanged");
    if (!mModel->hasConnection() || !mUi)
        return;
    if (mModel->lastError() != hx::NoError || mModel->connectionState() != application::dm::ONLINE) {
        showConnectionPage();
        // A timer left from a short online phase would otherwise fire during the trouble and
        // switch away from the connection page.
        clearHideTimer();
        return;
    }
    // Further changes while online do not restart a running timer, so frequent updates cannot put
    // off the return to the noted page.
    if (mHideTimer == nullptr)
        startHideConnectionViewTimer();
}

void CurrentEventsView::startHideConnectionViewTimer()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::startHideConnectionViewTimer");
    // The timer is made without a parent and is not single-shot; it stops repeating only because
    // onHideTimer() clears it on its first timeout. Callers make sure that mHideTimer is null,
    // otherwise the old timer would be lost while still running.
    mHideTimer = new QTimer();
    // A coarse timer may fire up to 5 % early; the page is promised for the full delay.
    mHideTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(mHideTimer, &QTimer::timeout, this, [this] { onHideTimer(); });
    mHideTimer->start(cHideDelayMs);
}

void CurrentEventsView::clearHideTimer()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::clearHideTimer");
    if (mHideTimer == nullptr)
        return;
    mHideTimer->stop();
    // It may be the timer whose timeout is being delivered.
    mHideTimer->deleteLater();
    // Null means that no delay is running. canChangeViewNow() and onCurrentConnectionChanged()
    // read it, so it is reset now although the timer object lives on until the event loop deletes
    // it.
    mHideTimer = nullptr;
}

void CurrentEventsView::onHideTimer()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::onHideTimer");
    clearHideTimer();
    // Calls changeView() directly and not through canChangeViewNow(), which would still refuse
    // because the connection page is the current one.
    changeView();
}

void CurrentEventsView::onCloseView()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::onCloseView");
    post2EventBus(application::AppEvent<application::DONE_EVENT>::create());
}

// The page is noted even when it cannot be shown yet, and the last request wins: if waitingPage
// and then inChatPage are asked for during connection trouble, inChatPage appears after the delay
// and waitingPage is never shown.
void CurrentEventsView::request(Page page)
{
    mRequestedPage = page;
    if (canChangeViewNow())
        changeView();
}

void CurrentEventsView::showWelcomePage()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::showWelcomePage");
    request(welcomePage);
}

void CurrentEventsView::showInputRequestSupport()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::showInputRequestSupport");
    request(supportCaseInputPage);
}

void CurrentEventsView::showInRemoteAccess()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::showInRemoteAccess");
    request(inRemoteAccessPage);
}

void CurrentEventsView::showInChat()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::showInChat");
    request(inChatPage);
}

void CurrentEventsView::showWaitingForSupporter()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::showWaitingForSupporter");
    request(waitingPage);
}

void CurrentEventsView::showSupporterDisconnect()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::showSupporterDisconnect");
    request(supporterDisconnectedPage);
}

void CurrentEventsView::showSwitchVersion()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::showSwitchVersion");
    request(switchVersionPage);
}

// The connection page is left only through the hide timer, so it blocks a change even while no
// timer runs, as during an outage. mUi is tested before its stack is read, which makes a call
// before setupUI() return false.
bool CurrentEventsView::canChangeViewNow() const
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::canChangeViewNow");
    return mHideTimer == nullptr && mUi != nullptr && mUi->stackedWidget->currentIndex() != connectionPage;
}

// Makes no check of its own beyond the form's existence; whoever calls it has decided that the
// connection page may be covered.
void CurrentEventsView::changeView()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::changeView");
    if (mUi)
        mUi->stackedWidget->setCurrentIndex(mRequestedPage);
}

void CurrentEventsView::showConnectionPage()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::showConnectionPage");
    if (mUi)
        mUi->stackedWidget->setCurrentIndex(connectionPage);
}

void CurrentEventsView::show()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::show");
    setVisible(true);
}

bool CurrentEventsView::hide()
{
    HX_CHECK_MAIN_THREAD("CurrentEventsView::hide");
    // Read before hiding, as it would be false afterwards. isVisible() is also false while a
    // parent window is hidden, so false does not prove that the banner itself had been hidden.
    bool const wasVisible = isVisible();
    setVisible(false);
    return wasVisible;
}
