/*
 * Builds a dialog of fixed size around one finished request and takes it down again when it is
 * closed. The constructor attaches the endpoint to the window's own bus, has Ui_SingleEndView lay
 * out the empty frame, fills it from the abstract and then restores the stored position. The
 * content page gets the repository, the bus, the abstract and the confirmation callback, so the
 * window itself never calls that callback. Closing runs the other way: the geometry is stored, the
 * content is closed, and the window is deleted from the event loop.
 */
#include "presentation/UI/SingleEndView.h"

#include "presentation/UI/EndScreenView.h"

#include "FrameOnScreen.h"
#include "UiToolsLinks.h"
#include "UiToolsStyle.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr uint32_t cSingleEndViewHistory = 20;
char const cSupportLinePicture[] = ":/shared/tavoluxSupportLine.png";
char const cLightText[] = "color: rgb(234, 234, 234);";

// Makes a bar of fixed height whose name serves twice, as the object name and as the selector of
// its style sheet. The selector confines the dark background to the frame itself; a style sheet
// without one would be passed on to the labels and the button inside. Two bars in one window
// therefore need different names.
QFrame* darkBar(QWidget* parent, char const* name, int height)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFixedHeight(height);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setLineWidth(0);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgb(57,58,66); }").arg(QString::fromLatin1(name)));
    return frame;
}

// The value counts milliseconds since the epoch, and the result is in this computer's time zone.
// The same request can therefore show another hour, and near midnight another day, on a computer
// elsewhere.
QDateTime localTimeOf(application::dm::DateTime const& value)
{
    return QDateTime::fromMSecsSinceEpoch(value.totalMs()).toLocalTime();
}

} // namespace

void Ui_SingleEndView::setupUi(QDialog* window)
{
    HX_CHECK_MAIN_THREAD("Ui_SingleEndView::setupUi");
    // A name set by the creator is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("SingleEndView"));
    // The three bars take 52 + 42 + 20 = 114 of the 580 pixels in height, which leaves 466 for the
    // content page. A change to a bar's height changes the room of the page, not the size of the
    // window.
    window->setFixedSize(340, 580);
    window->setWindowIcon(QIcon(QStringLiteral(":/shared/faces.ico")));
    window->setStyleSheet(QStringLiteral("font-family: \"Interstate-Light\";"));
    auto* verticalLayout = new QVBoxLayout(window);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    QFrame* header = darkBar(window, "HeaderFrame", 52);
    auto* horizontalLayout = new QHBoxLayout(header);
    horizontalLayout->setSpacing(10);
    // 20 left and right only: margins of 20 above and below leave 12 of the bar's 52 pixels, too
    // few for a company name's descenders and the help button's text.
    horizontalLayout->setContentsMargins(20, 0, 20, 0);
    labelCompanyLogo = new Label_w_Gravatar(header);
    labelCompanyLogo->setObjectName(QStringLiteral("labelCompanyLogo"));
    labelCompanyLogo->setFixedSize(32, 32);
    horizontalLayout->addWidget(labelCompanyLogo, 0, Qt::AlignLeft | Qt::AlignVCenter);
    labelCompanyName = new QLabel(header);
    labelCompanyName->setObjectName(QStringLiteral("labelCompanyName"));
    labelCompanyName->setStyleSheet(QStringLiteral("font-family: \"Interstate-Bold\"; color: rgb(234, 234, 234);"));
    labelCompanyName->setLineWidth(0);
    labelCompanyName->setAlignment(Qt::AlignVCenter);
    horizontalLayout->addWidget(labelCompanyName, 1);
    pushButtonHelp = new QPushButton(header);
    pushButtonHelp->setObjectName(QStringLiteral("pushButtonHelp"));
    pushButtonHelp->setCursor(Qt::PointingHandCursor);
    pushButtonHelp->setFocusPolicy(Qt::TabFocus);
    pushButtonHelp->setStyleSheet(QStringLiteral("QPushButton { border: none; color: rgb(234, 234, 234); "
                                                 "font-family: \"Interstate-Light\"; } "
                                                 "QPushButton:hover { color: rgb(240,170,0); }"));
    horizontalLayout->addWidget(pushButtonHelp);
    verticalLayout->addWidget(header);

    auto* widgetCurrentEvents = new QWidget(window);
    widgetCurrentEvents->setObjectName(QStringLiteral("widgetCurrentEvents"));
    widgetCurrentEvents->setFixedHeight(42);
    // Lets a plain widget paint the background and the bottom line that its style sheet gives it.
    widgetCurrentEvents->setAttribute(Qt::WA_StyledBackground);
    widgetCurrentEvents->setStyleSheet(QStringLiteral(
        "QWidget#widgetCurrentEvents { background: white; border-bottom: 1px solid rgb( 220,219,219); }"));
    auto* horizontalLayout_3 = new QHBoxLayout(widgetCurrentEvents);
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    labelInformation = new QLabel(widgetCurrentEvents);
    labelInformation->setObjectName(QStringLiteral("labelInformation"));
    labelInformation->setStyleSheet(
        QStringLiteral("font-family: \"Interstate-Bold\"; margin-left: 20px; color: rgb( 57,58,66);"));
    horizontalLayout_3->addWidget(labelInformation);
    verticalLayout->addWidget(widgetCurrentEvents);

    MainStackedWidget = new QStackedWidget(window);
    MainStackedWidget->setObjectName(QStringLiteral("MainStackedWidget"));
    MainStackedWidget->setStyleSheet(QStringLiteral("background: white;"));
    MainStackedWidget->setFrameShape(QFrame::NoFrame);
    MainStackedWidget->setLineWidth(0);
    // The stretch of 1 gives the stack all the height that the fixed bars leave.
    verticalLayout->addWidget(MainStackedWidget, 1);

    QFrame* footer = darkBar(window, "FooterFrame", 20);
    auto* horizontalLayout_2 = new QHBoxLayout(footer);
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(20, 0, 20, 0);
    labelProductName = new QLabel(footer);
    labelProductName->setObjectName(QStringLiteral("labelProductName"));
    labelProductName->setStyleSheet(QString::fromLatin1(cLightText));
    horizontalLayout_2->addWidget(labelProductName);
    labelVersion = new QLabel(footer);
    labelVersion->setObjectName(QStringLiteral("labelVersion"));
    labelVersion->setStyleSheet(QString::fromLatin1(cLightText));
    labelVersion->setLineWidth(0);
    labelVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_2->addWidget(labelVersion, 1);
    verticalLayout->addWidget(footer);

    retranslateUi(window);
    // The stack is still empty here. SingleEndView::setupUI adds the content and makes it the
    // current page.
    MainStackedWidget->setCurrentIndex(-1);
}

// Sets the texts that do not depend on the request. The product name and the version are not among
// them; they come from SingleEndView::setupUI.
void Ui_SingleEndView::retranslateUi(QDialog* window)
{
    HX_CHECK_MAIN_THREAD("Ui_SingleEndView::retranslateUi");
    window->setWindowTitle(QCoreApplication::translate("SingleEndView", "tavolux 15.0 Riduve-Rozav"));
    pushButtonHelp->setText(QCoreApplication::translate("SingleEndView", "Hilfe"));
    pushButtonHelp->setToolTip(QCoreApplication::translate("SingleEndView", "Öffnet die Hilfe im Browser"));
    // A placeholder that setupUI replaces with the summary line. Calling retranslateUi again later
    // would bring this welcome back, so the summary would have to be set anew after it.
    labelInformation->setText(QCoreApplication::translate("SingleEndView", "Willkommen im Riduve-Rozav"));
}

SingleEndView::SingleEndView(application::service::DO_Repository& repository,
    SmartPtr<application::dm::InquiryAbstractValue> const& abstract, std::string const& geometryKey,
    std::function<void()> const& onConfirm)
    : QDialog(nullptr, Qt::Window)
    , application::EventBusEndpoint(cSingleEndViewHistory)
    , mRepository(repository)
    , mConfiguration(repository.instance<application::dm::Configuration>())
    , mAbstract(abstract)
    , mGeometryKey(geometryKey)
{
    // The bus is a member and so does not exist yet while the endpoint base is constructed. That
    // is why the base gets just its history size and is attached here, before setupUI hands the
    // same bus to the content.
    application::EventBusEndpoint::setup(mOwnBus);
    setupUI(onConfirm);
    restoreGeometryFromConfiguration();
    // Comes after the restore, because restoring the geometry moves the window.
    tools::keepFrameOnScreen(this);
}

SingleEndView::~SingleEndView()
{
    // Done in the body, while the bus and the widgets still exist: members are destroyed after it,
    // and the endpoint base only after them.
    application::EventBusEndpoint::disconnect_all();
}

// Joins two different moments: the day is that of the request's creation, the time that of its
// last session's end. A request made on a Monday whose last session ended on Tuesday at 14:05
// shows Monday's date and 14:05. The date's format goes through the translation, so a language can
// order it differently; the time's format is fixed.
QString SingleEndView::informationText(application::dm::InquiryAbstractValue const& abstract)
{
    QString const day = localTimeOf(abstract.creationTime)
                            .date()
                            .toString(QCoreApplication::translate("SingleEndView", "dd.MM.yyyy"));
    QString const end = localTimeOf(abstract.lastAssignedSessionEndTime).time().toString(QStringLiteral("hh:mm"));
    return QCoreApplication::translate("SingleEndView", "Zusammenfassung vom %1 %2").arg(day, end);
}

void SingleEndView::setupUI(std::function<void()> const& onConfirm)
{
    // Holds pointers to the widgets and does not own them; they are children of the dialog, which
    // deletes them.
    mUi = std::make_unique<Ui_SingleEndView>();
    mUi->setupUi(this);
    mUi->labelVersion->setText(QString::fromStdString(productVersion()));
    mUi->labelProductName->setText(QStringLiteral("tavolux Support 15.0"));
    // CustomizeWindowHint switches off the default title bar buttons, so the window has just those
    // named here. The flags are set before the window is shown, since changing them hides a
    // visible window.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    // Made without a parent; addWidget below makes it a child of the stack, so it goes with the
    // window.
    mContent = new EndScreenView(mRepository, mOwnBus, mAbstract, onConfirm);
    mUi->MainStackedWidget->addWidget(mContent);
    mUi->MainStackedWidget->setCurrentWidget(mContent);
    QObject::connect(mUi->pushButtonHelp, &QPushButton::clicked, this, [] { tools::openJumplink(tools::manual); });
    mUi->labelInformation->setText(informationText(*mAbstract));
    mUi->labelCompanyLogo->setEmailAddress(mAbstract->companyEmail, tools::createLinkForDefaultCompanyImage());
    // A QLabel shows either a text or a picture. A company without a name gets the support line
    // picture in place of the name.
    if (!mAbstract->companyName.empty()) {
        mUi->labelCompanyName->setText(QString::fromStdString(mAbstract->companyName));
    } else {
        mUi->labelCompanyName->clear();
        mUi->labelCompanyName->setPixmap(QPixmap(QString::fromLatin1(cSupportLinePicture)));
    }
    setupFontSizes();
}

// The style sheets of the frame set font families and colours but no sizes, which come from here
// in pixels.
void SingleEndView::setupFontSizes()
{
    tools::setPixelSizeTo(mUi->labelCompanyName, 16);
    tools::setPixelSizeTo(mUi->pushButtonHelp, 14);
    tools::setPixelSizeTo(mUi->labelVersion, 12);
    tools::setPixelSizeTo(mUi->labelProductName, 12);
    tools::setPixelSizeTo(mUi->labelInformation, 14);
}

// Without settings, or with data that Qt's restoreGeometry refuses, the window stays where it is.
void SingleEndView::restoreGeometryFromConfiguration()
{
    HX_CHECK_MAIN_THREAD("SingleEndView::restoreGeometryFromConfiguration");
    if (mConfiguration)
        restoreGeometry(mConfiguration->getGeometry(mGeometryKey));
}

// Windows created with the same key share one stored geometry, and the one closed last determines
// it.
void SingleEndView::saveGeometryToConfiguration()
{
    HX_CHECK_MAIN_THREAD("SingleEndView::saveGeometryToConfiguration");
    if (mConfiguration)
        mConfiguration->setGeometry(mGeometryKey, saveGeometry());
}

// Empty without a version object, which leaves the version label in the footer blank.
std::string SingleEndView::productVersion()
{
    HX_CHECK_MAIN_THREAD("SingleEndView::productVersion");
    SmartPtr<application::dm::ProductVersion> const version = mRepository.instanceOfProductVersion();
    return version ? version->fullVersion().asString() : std::string();
}

// The geometry is read first, while the window is still open. The content is closed explicitly
// because Qt sends no close event to the children of a closing window, and the page would not hear
// of it. deleteLater lets this handler finish before the window goes; the window must therefore be
// created with new and not be deleted by its creator after closing.
void SingleEndView::closeEvent(QCloseEvent* event)
{
    HX_CHECK_MAIN_THREAD("SingleEndView::closeEvent");
    saveGeometryToConfiguration();
    if (QWidget* content = mUi->MainStackedWidget->currentWidget())
        content->close();
    deleteLater();
    event->accept();
}
