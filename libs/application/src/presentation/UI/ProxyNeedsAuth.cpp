#include "presentation/UI/ProxyNeedsAuth.h"

#include "presentation/UI/SettingsConnection.h"

#include "UiTools.h"
#include "UiToolsStyle.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/online/DesiredConnection.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr char cProxyLinkButtonSheet[] = "\nQPushButton {\n\tcolor: rgb(225, 169, 45);\n\ttext-decoration: underline;\n"
                                         "\ttext-align: right;\n}\n\nQPushButton:pressed {\n\tborder: none;\n}";
constexpr char cProxyLineEditSheet[] = "border: 1px solid;\nborder-color: rgb(199, 196, 196);\npadding-left: 5;\n"
                                       "padding-right: 5;";
constexpr char cProxyPrimaryButtonSheet[] = "QPushButton {\nborder: 1px solid;\nborder-color: rgb(202,202,202);\n"
                                            "background-color: rgb(234,234,234);\ncolor: rgb(57,58,66);\n}\n\n"
                                            "QPushButton:hover {\nborder: none;\nbackground-color: rgb(240,170,0);\n"
                                            "color: rgb(255,255,255);\n}";
constexpr char cProxySecondaryButtonSheet[] = "QPushButton {\nborder: 1px solid;\nborder-color: rgb(202,202,202);\n"
                                              "background-color: white;\ncolor: rgb(57,58,66);\n}\n\n"
                                              "QPushButton:hover {\nborder-color: rgb(202,202,202);\n"
                                              "background-color: rgb(234,234,234);\ncolor: rgb(57,58,66);\n}";

QLineEdit* proxyLineEdit(QWidget* parent, char const* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumHeight(25);
    edit->setMaximumHeight(25);
    edit->setStyleSheet(QLatin1String(cProxyLineEditSheet));
    return edit;
}

QPushButton* proxyDialogButton(QWidget* parent, char const* name, QRect const& geometry, char const* sheet)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedSize(94, 26);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(QLatin1String(sheet));
    return button;
}

std::string proxyFieldBytes(QLineEdit const* field)
{
    QByteArray const bytes = field->text().toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// " host:port", the proxy's address as the description names it once trimmed.
std::string proxyAddressText(::service::ProxySettings::Addr const& addr)
{
    return " " + addr.mHost + ":" + std::to_string(addr.mPort);
}

} // namespace

void Ui_ProxyNeedsAuth::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("ProxyNeedsAuth"));
    dialog->resize(410, 255);
    dialog->setMinimumSize(410, 255);
    dialog->setMaximumSize(410, 255);
    dialog->setFocusPolicy(Qt::StrongFocus);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/shared/faces.ico")));
    dialog->setStyleSheet(
        QStringLiteral("QDialog {\nbackground-color: rgb(255, 255, 255);\n}\n* {\nfont-family: Interstate-Light;\n}"));
    openNetworkSettings = new QPushButton(dialog);
    openNetworkSettings->setObjectName(QStringLiteral("openNetworkSettings"));
    openNetworkSettings->setGeometry(130, 230, 261, 23);
    openNetworkSettings->setFlat(true);
    openNetworkSettings->setAutoDefault(false);
    openNetworkSettings->setCursor(Qt::PointingHandCursor);
    openNetworkSettings->setStyleSheet(QLatin1String(cProxyLinkButtonSheet));
    line = new QFrame(dialog);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(9, 180, 391, 16);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(2);
    line->setStyleSheet(QStringLiteral("color: rgb(220, 219, 219);"));
    verticalLayoutWidget = new QWidget(dialog);
    verticalLayoutWidget->setObjectName(QStringLiteral("verticalLayoutWidget"));
    verticalLayoutWidget->setGeometry(90, 0, 301, 181);
    verticalLayout = new QVBoxLayout(verticalLayoutWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    proxyDescriptionText = new QLabel(verticalLayoutWidget);
    proxyDescriptionText->setObjectName(QStringLiteral("proxyDescriptionText"));
    proxyDescriptionText->setWordWrap(true);
    verticalLayout->addWidget(proxyDescriptionText);
    proxyUser = proxyLineEdit(verticalLayoutWidget, "proxyUser");
    verticalLayout->addWidget(proxyUser);
    proxyPassword = proxyLineEdit(verticalLayoutWidget, "proxyPassword");
    proxyPassword->setEchoMode(QLineEdit::Password);
    verticalLayout->addWidget(proxyPassword);
    proxyDomain = proxyLineEdit(verticalLayoutWidget, "proxyDomain");
    verticalLayout->addWidget(proxyDomain);
    useForAllUsers = new QCheckBox(verticalLayoutWidget);
    useForAllUsers->setObjectName(QStringLiteral("useForAllUsers"));
    useForAllUsers->setMinimumHeight(35);
    verticalLayout->addWidget(useForAllUsers, 0, Qt::AlignBottom);
    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(10, 40, 64, 64);
    label->setFixedSize(64, 64);
    label->setPixmap(QPixmap(QStringLiteral(":/shared_app_elements/res/label_security.png")));
    label->setScaledContents(true);
    cancelButton = proxyDialogButton(dialog, "cancelButton", QRect(296, 200, 94, 26), cProxySecondaryButtonSheet);
    acceptButton = proxyDialogButton(dialog, "acceptButton", QRect(192, 200, 94, 26), cProxyPrimaryButtonSheet);
    QWidget::setTabOrder(proxyUser, proxyPassword);
    QWidget::setTabOrder(proxyPassword, useForAllUsers);
    QWidget::setTabOrder(useForAllUsers, acceptButton);
    QWidget::setTabOrder(acceptButton, cancelButton);
    QWidget::setTabOrder(cancelButton, openNetworkSettings);
}

void Ui_ProxyNeedsAuth::retranslateUi(QDialog* dialog)
{
    char const* const context = "ProxyNeedsAuth";
    dialog->setWindowTitle(QCoreApplication::translate(context, "Anmeldedaten erforderlich"));
    openNetworkSettings->setText(QCoreApplication::translate(context, "Verbindungseinstellungen öffnen"));
    proxyDescriptionText->setText(
        QCoreApplication::translate(context, "Der Proxy-Server $1 benötigt einen Benutzernamen und ein Kennwort."));
    proxyUser->setPlaceholderText(QCoreApplication::translate(context, "Benutzername"));
    proxyPassword->setPlaceholderText(QCoreApplication::translate(context, "Passwort"));
    proxyDomain->setPlaceholderText(QCoreApplication::translate(context, "Domäne"));
    useForAllUsers->setText(QCoreApplication::translate(context, "für alle Benutzer verwenden"));
    cancelButton->setText(QCoreApplication::translate(context, "Abbrechen"));
    acceptButton->setText(QCoreApplication::translate(context, "Ok"));
}

std::shared_ptr<ProxyNeedsAuth> ProxyNeedsAuth::createAndShowQueryForActiveProxy(
    QWidget* parent, application::service::DO_Repository& repository)
{
    auto dialog = std::make_shared<ProxyNeedsAuth>(parent, repository);
    dialog->show();
    return dialog;
}

ProxyNeedsAuth::ProxyNeedsAuth(QWidget* parent, application::service::DO_Repository& repository)
    : QDialog(nullptr)
    , application::DM_AccessTools(&repository)
    , mSettings(instance<application::dm::Configuration>()->networkSettings())
{
    setup(parent);
}

ProxyNeedsAuth::~ProxyNeedsAuth()
{
    mAlive.reset();
    disconnect_all();
    // The settings dialog is this dialog's child widget: it goes first, through its pointer.
    mConnectionSettings.reset();
    // The login typed is not left in the fields' memory longer than the dialog.
    if (mUi)
        mUi->proxyPassword->clear();
}

void ProxyNeedsAuth::setup(QWidget* parent)
{
    setParent(parent);
    setModal(parent != nullptr);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setupUI();
}

void ProxyNeedsAuth::setupUI()
{
    if (mUi)
        return;
    mUi = std::make_unique<Ui_ProxyNeedsAuth>();
    mUi->setupUi(this);
    mUi->retranslateUi(this);
    setupFontSizes();
    prefillDialogWithSettings();
    QObject::connect(mUi->openNetworkSettings, &QPushButton::clicked, this, [this] { onConnectionSettings(); });
    QObject::connect(mUi->acceptButton, &QPushButton::clicked, this, [this] { onAccept(); });
    QObject::connect(mUi->cancelButton, &QPushButton::clicked, this, [this] { onReject(); });
}

void ProxyNeedsAuth::setupFontSizes()
{
    for (QWidget* widget :
        std::initializer_list<QWidget*> { mUi->proxyDescriptionText, mUi->proxyUser, mUi->proxyPassword,
            mUi->proxyDomain, mUi->useForAllUsers, mUi->openNetworkSettings, mUi->cancelButton, mUi->acceptButton })
        tools::setPixelSizeTo(widget, 14);
}

void ProxyNeedsAuth::prefillDialogWithSettings()
{
    ::service::ProxySettings const used = instance<application::dm::DesiredConnection>()->lastUsedProxy();
    QString const address = QString::fromUtf8(proxyAddressText(used.mAddr)).trimmed();
    QByteArray const addressBytes = address.toUtf8();
    tools::replaceMacros(mUi->proxyDescriptionText, "$1", addressBytes.constData());
    mUi->proxyUser->setText(QString::fromUtf8(used.mLogin.mUser));
    mUi->proxyPassword->setText(QString::fromUtf8(used.mLogin.mPassword));
    mUi->proxyDomain->setVisible(used.mBehaviour.mAuthNeedsDomain);
    if (used.mBehaviour.mAuthNeedsDomain)
        mUi->proxyDomain->setText(QString::fromUtf8(used.mLogin.mDomain));
    mUi->useForAllUsers->setChecked(false);
}

void ProxyNeedsAuth::readSettingsFromNetworkTab(::service::ProxySettings* settings, bool* forAllUsers) const
{
    settings->mLogin.mUser = proxyFieldBytes(mUi->proxyUser);
    settings->mLogin.mPassword = proxyFieldBytes(mUi->proxyPassword);
    settings->mLogin.mDomain = proxyFieldBytes(mUi->proxyDomain);
    *forAllUsers = mUi->useForAllUsers->isChecked();
}

void ProxyNeedsAuth::overtakeSettingsFromDialog()
{
    SmartPtr<application::dm::Configuration> const configuration = instance<application::dm::Configuration>();
    // The connection settings may have been taken over while this dialog was open: only the login
    // is this dialog's to change.
    mSettings = configuration->networkSettings();
    readSettingsFromNetworkTab(&mSettings, &mForAllUsers);
    if (mForAllUsers)
        configuration->sharedProxyLogin(mSettings);
    configuration->userNetworkSettings(mSettings);
}

void ProxyNeedsAuth::forceUseOfChangedSettings()
{
    instance<application::dm::DesiredConnection>()->reconnectIfSettingsChanged();
}

void ProxyNeedsAuth::onAccept()
{
    checkThread("ProxyNeedsAuth::onAccept");
    overtakeSettingsFromDialog();
    forceUseOfChangedSettings();
    hide();
}

void ProxyNeedsAuth::onReject()
{
    hide();
}

void ProxyNeedsAuth::onConnectionSettings()
{
    std::weak_ptr<ProxyNeedsAuth*> alive = mAlive;
    mConnectionSettings = SettingsConnection::createAndShow(*objects(), this, [alive] {
        if (std::shared_ptr<ProxyNeedsAuth*> const self = alive.lock())
            (*self)->onConnectionSettingsChanged();
    });
    mConnectionSettings->showTab(0);
}

void ProxyNeedsAuth::onConnectionSettingsChanged()
{
    forceUseOfChangedSettings();
    hide();
}
