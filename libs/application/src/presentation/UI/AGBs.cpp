/*
 * Builds the dialog in one pass from the constructor: parent and window flags first, then the
 * widgets, their texts, and last the account's HTML with its link handling. A clicked link goes
 * from the text browser through openLink to the desktop. The button and the window's own close
 * control take different routes, yet both end in onDialogClosedEvent, the signal an owner listens
 * to.
 */
#include "presentation/UI/AGBs.h"

#include "FullLog.h"
#include "threading/MainThreadCheck.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

constexpr char cTermsButtonSheet[] = "QPushButton {\nborder: 1px solid;\nborder-color: rgb(202,202,202);\n"
                                     "background-color: rgb(234,234,234);\ncolor: rgb(57,58,66);\n}\n\n"
                                     "QPushButton:hover {\nborder: none;\nbackground-color: rgb(240,170,0);\n"
                                     "color: rgb(255,255,255);\n}";

} // namespace

// Creates the widgets as children of the dialog, so Qt frees them with it and the pointers kept
// here own nothing. Texts are left to retranslateUi, which needs the button made here.
void Ui_AGBs::setupUi(QDialog* dialog)
{
    HX_CHECK_MAIN_THREAD("Ui_AGBs::setupUi");
    dialog->setObjectName(QStringLiteral("AGBs"));
    dialog->resize(400, 300);
    dialog->setStyleSheet(QStringLiteral("background-color: rgb(247,247,247);\nfont-family: Interstate;"));
    verticalLayout_2 = new QVBoxLayout(dialog);
    verticalLayout_2->setSpacing(10);
    verticalLayout_2->setContentsMargins(10, 10, 10, 10);
    agbBrowser = new QTextBrowser(dialog);
    agbBrowser->setObjectName(QStringLiteral("agbBrowser"));
    agbBrowser->setStyleSheet(
        QStringLiteral("background-color: white;\nborder: 1px solid;\nborder-color: rgb(199, 196, 196);"));
    agbBrowser->setFrameShape(QFrame::Box);
    agbBrowser->setFrameShadow(QFrame::Sunken);
    agbBrowser->setLineWidth(1);
    agbBrowser->setMidLineWidth(0);
    agbBrowser->setTabChangesFocus(true);
    // No editing flag is in the set, so the terms can be selected and their links followed, but
    // not changed.
    agbBrowser->setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    verticalLayout_2->addWidget(agbBrowser);
    close = new QPushButton(dialog);
    close->setObjectName(QStringLiteral("close"));
    close->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    close->setMinimumSize(94, 26);
    close->setMaximumSize(94, 26);
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::TabFocus);
    close->setStyleSheet(QLatin1String(cTermsButtonSheet));
    verticalLayout_2->addWidget(close, 0, Qt::AlignRight);
}

void Ui_AGBs::retranslateUi(QDialog* dialog)
{
    HX_CHECK_MAIN_THREAD("Ui_AGBs::retranslateUi");
    // "AGBs" is the translation context and the German text the key: changing either one loses the
    // existing translations.
    dialog->setWindowTitle(QCoreApplication::translate("AGBs", "Allgemeine Geschäftsbedingungen"));
    close->setText(QCoreApplication::translate("AGBs", "OK"));
}

std::shared_ptr<AGBs> AGBs::createViewWidgetForCompanyAGBs(
    QWidget* parent, SmartPtr<application::dm::CompanyAccount> const& account)
{
    HX_CHECK_MAIN_THREAD("AGBs::createViewWidgetForCompanyAGBs");
    return std::make_shared<AGBs>(parent, account);
}

AGBs::AGBs(QWidget* parent, SmartPtr<application::dm::CompanyAccount> const& account)
    : QDialog(nullptr)
{
    setup(parent, account);
}

// Deletes just the holder of the widget pointers; the widgets are children of the dialog and go
// with the base class.
AGBs::~AGBs()
{
    disconnect_all();
    delete mUi;
}

void AGBs::setup(QWidget* parent, SmartPtr<application::dm::CompanyAccount> const& account)
{
    HX_CHECK_MAIN_THREAD("AGBs::setup");
    setupWidget(parent);
    setupUI(account);
}

// The order matters: setParent clears the window type, which would leave the dialog embedded in
// its parent, and setWindowFlags then makes it a window again. With a parent it is modal, without
// one it blocks nothing.
void AGBs::setupWidget(QWidget* parent)
{
    HX_CHECK_MAIN_THREAD("AGBs::setupWidget");
    setParent(parent);
    setModal(parent != nullptr);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
}

void AGBs::setupUI(SmartPtr<application::dm::CompanyAccount> const& account)
{
    HX_CHECK_MAIN_THREAD("AGBs::setupUI");
    // A second call changes nothing: it would create the widgets again and connect the button
    // twice. The terms of the first account stay.
    if (mUi != nullptr)
        return;
    mUi = new Ui_AGBs();
    mUi->setupUi(this);
    mUi->retranslateUi(this);
    QMetaObject::connectSlotsByName(this);
    prefillDialogWithSettings(account);
    // mUi->close is the button, not the method AGBs::close, which onClose calls.
    QObject::connect(mUi->close, &QPushButton::released, this, &AGBs::onClose);
}

// Needs the form from setupUI and a non-null account. Call it once per dialog: another call would
// add a second anchorClicked connection, and a click would open its link twice.
void AGBs::prefillDialogWithSettings(SmartPtr<application::dm::CompanyAccount> const& account)
{
    HX_CHECK_MAIN_THREAD("AGBs::prefillDialogWithSettings");
    // The browser itself opens nothing: each link passes the scheme check first.
    mUi->agbBrowser->setOpenExternalLinks(false);
    mUi->agbBrowser->setOpenLinks(false);
    QObject::connect(mUi->agbBrowser, &QTextBrowser::anchorClicked, this, [](QUrl const& url) { openLink(url); });
    mUi->agbBrowser->setHtml(QString::fromUtf8(account->companyAGBs().c_str()));
}

// Returns false for a refused link and also when the desktop could not open it. A relative address
// has an empty scheme and is refused like "mailto:".
bool AGBs::openLink(QUrl const& url)
{
    QString const scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        HX_LOG(LogWarning) << "terms: link not opened, only http and https are: " << url.toString().toStdString()
                           << std::endl;
        return false;
    }
    return QDesktopServices::openUrl(url);
}

// Hides QWidget::close, which is not virtual: a call through a QWidget pointer goes to closeEvent
// instead. hide() sends no close event, so the signal goes out once, with the dialog already out
// of sight.
bool AGBs::close()
{
    HX_CHECK_MAIN_THREAD("AGBs::close");
    hide();
    Q_EMIT onDialogClosedEvent();
    return true;
}

void AGBs::triggerCloseEvent()
{
    HX_CHECK_MAIN_THREAD("AGBs::triggerCloseEvent");
    Q_EMIT onDialogClosedEvent();
}

void AGBs::onClose()
{
    HX_CHECK_MAIN_THREAD("AGBs::onClose");
    close();
}

// Here the signal goes out before the base class handles the event, so a receiver can still find
// the dialog visible.
void AGBs::closeEvent(QCloseEvent* event)
{
    HX_CHECK_MAIN_THREAD("AGBs::closeEvent");
    Q_EMIT onDialogClosedEvent();
    QDialog::closeEvent(event);
}
