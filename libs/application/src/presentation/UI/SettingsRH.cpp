#include "presentation/UI/SettingsRH.h"

#include "presentation/UI/ServiceRestart.h"
#include "presentation/UI/SettingsDialogFrame.h"
#include "presentation/UI/SettingsTabAccessOnRH.h"
#include "presentation/UI/SettingsTabConnection.h"
#include "presentation/UI/SettingsTabExtentedInRH.h"
#include "presentation/UI/SettingsTabSupportInRH.h"
#include "presentation/UI/TVXbasicDialog.h"

#include "domainmodel/Configuration.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

SettingsRestartDialog::SettingsRestartDialog(application::service::DO_Repository& repository, QWidget* parent)
    : QDialog(parent)
    , application::DM_AccessTools(&repository)
    , mTabs(repository)
{
    setupSettingsDialogWindow(this);
    mUi = buildSettingsDialogForm(this);
    QObject::connect(mUi->pushButtonOkay, &QPushButton::clicked, this, [this] { onPushButtonOkayClicked(); });
}

SettingsRestartDialog::~SettingsRestartDialog()
{
    disconnect_all();
    // An open question goes with its parent, without an answer.
    mAlive.reset();
}

void SettingsRestartDialog::addTab(SettingsTab* tab, QString const& title)
{
    mTabs.push_back(tab);
    addSettingsDialogPage(*mUi, tab->widget(), title);
}

void SettingsRestartDialog::overtake()
{
    mTabs.overtake();
}

bool SettingsRestartDialog::needReconnect() const
{
    return mTabs.needReconnect();
}

TVXbasicDialog* SettingsRestartDialog::restartQuestion() const
{
    return mQuestion;
}

void SettingsRestartDialog::showRestartQuestion(QString const& text)
{
    std::weak_ptr<SettingsRestartDialog*> const alive = mAlive;
    auto answered = [alive](bool accepted) {
        std::shared_ptr<SettingsRestartDialog*> const self = alive.lock();
        if (!self)
            return;
        (*self)->mQuestion = nullptr;
        if (accepted)
            (*self)->onRestartAccepted();
        else
            (*self)->onRestartDenied();
    };
    mQuestion = TVXbasicDialog::showYesNoDialog(
        this, QCoreApplication::translate("QObject", "Einstellungen geändert", "RequestRestart"),
        TVXbasicDialog::pixmapLabel(TVXbasicDialog::warning), text, [answered] { answered(true); },
        [answered] { answered(false); });
}

void SettingsRestartDialog::onRestartDenied()
{
    done(QDialog::Accepted);
}

void SettingsRestartDialog::restartService()
{
    application::presentation::restartRemoteHostService(services());
}

namespace {

void centreSettingsOnScreen(QWidget& window, QScreen const* screen)
{
    if (screen == nullptr)
        return;
    window.adjustSize();
    QRect const room = screen->availableGeometry();
    window.move(room.center() - QPoint(window.width() / 2, window.height() / 2));
}

} // namespace

std::shared_ptr<SettingsRH> SettingsRH::createAndShow(application::service::DO_Repository& repository, QWidget* parent)
{
    auto dialog = std::make_shared<SettingsRH>(repository, parent);
    // Centred on a tray's menu at the screen's top edge, its title bar would lie above the screen:
    // a menu is no window to open over, so the dialog takes the middle of the menu's screen.
    if (parent != nullptr && parent->window()->windowType() == Qt::Popup)
        centreSettingsOnScreen(*dialog, parent->window()->screen());
    dialog->setVisible(true);
    dialog->activateWindow();
    dialog->raise();
    return dialog;
}

SettingsRH::SettingsRH(application::service::DO_Repository& repository, QWidget* parent)
    : SettingsRestartDialog(repository, parent)
{
    setupUI();
}

SettingsRH::~SettingsRH() = default;

void SettingsRH::setupUI()
{
    // The take-over buttons are hidden with the state rows: the callbacks are never called.
    addTab(new SettingsTabAccessOnRH(*objects(), this), QCoreApplication::translate("SettingsRH", "Zugriff"));
    addTab(new SettingsTabConnection(
               *objects(), this, [this] { overtake(); }, true),
        QCoreApplication::translate("SettingsRH", "Verbindung"));
    addTab(new SettingsTabSupportInRH(
               *objects(), this, [this] { overtake(); }, true),
        QCoreApplication::translate("SettingsRH", "Service"));
    addTab(new SettingsTabExtentedInRH(*objects(), this), QCoreApplication::translate("SettingsRH", "Erweitert"));
}

bool SettingsRH::passwordConfirmed()
{
    return mTabs.passwordConfirmed();
}

void SettingsRH::onPushButtonOkayClicked()
{
    checkThread("SettingsRH::onPushButtonOkayClicked");
    // Asked before the restart question too: a restart takes every tab over.
    if (!passwordConfirmed()) {
        mUi->tabWidget->setCurrentIndex(0);
        return;
    }
    if (needReconnect()) {
        showRestartQuestion(QCoreApplication::translate("QObject",
            "Um die geänderten Einstellungen zu übernehmen, muss der Rezevi-Zara neu gestartet werden.<br>Jetzt neu "
            "starten?",
            "RequestRestart"));
        return;
    }
    done(QDialog::Accepted);
    overtake();
}

void SettingsRH::onRestartAccepted()
{
    overtake();
    instance<application::dm::Configuration>()->sync();
    restartService();
    done(QDialog::Accepted);
}

std::shared_ptr<ConnectionSettingsRH> ConnectionSettingsRH::createAndShow(
    application::service::DO_Repository& repository, QWidget* parent)
{
    auto dialog = std::make_shared<ConnectionSettingsRH>(repository, parent);
    dialog->setVisible(true);
    return dialog;
}

ConnectionSettingsRH::ConnectionSettingsRH(application::service::DO_Repository& repository, QWidget* parent)
    : SettingsRestartDialog(repository, parent)
{
    setupUI();
}

ConnectionSettingsRH::~ConnectionSettingsRH() = default;

void ConnectionSettingsRH::setupUI()
{
    addTab(new SettingsTabConnection(
               *objects(), this, [this] { overtake(); }, true),
        QCoreApplication::translate("ConnectionSettingsRH", "Verbindung"));
    addTab(new SettingsTabSupportInRH(
               *objects(), this, [this] { overtake(); }, true),
        QCoreApplication::translate("ConnectionSettingsRH", "Service"));
}

void ConnectionSettingsRH::onPushButtonOkayClicked()
{
    checkThread("ConnectionSettingsRH::onPushButtonOkayClicked");
    overtake();
    if (needReconnect()) {
        showRestartQuestion(QCoreApplication::translate("QObject",
            "Einige geänderte Einstellungen benötigen zwingend einen Neustart des Dazedo-Dazar. Dabei werden "
            "eventuell offene Fernwartungen unterbrochen!<br>Jetzt neu starten?",
            "RequestRestart"));
        return;
    }
    done(QDialog::Accepted);
}

void ConnectionSettingsRH::onRestartAccepted()
{
    restartService();
    done(QDialog::Accepted);
}
