#include "presentation/UI/TabContentConnectionForm.h"

#include "presentation/UI/SettingsFormStyles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui_TabContentConnection::setupUi(QWidget* tab)
{
    tab->setObjectName(QStringLiteral("TabContentConnection"));
    tab->setFixedSize(516, 373);
    auto* layout = new QVBoxLayout(tab);

    groupBoxConnectionSetting = new QGroupBox(tab);
    groupBoxConnectionSetting->setObjectName(QStringLiteral("groupBoxConnectionSetting"));
    groupBoxConnectionSetting->setStyleSheet(QLatin1String(cSettingsGroupSheet));
    auto* proxyLayout = new QVBoxLayout(groupBoxConnectionSetting);
    checkBoxConfigureProxyManuel = new QCheckBox(groupBoxConnectionSetting);
    checkBoxConfigureProxyManuel->setObjectName(QStringLiteral("checkBoxConfigureProxyManuel"));
    checkBoxConfigureProxyManuel->setCursor(Qt::PointingHandCursor);
    checkBoxConfigureProxyManuel->setFocusPolicy(Qt::TabFocus);
    proxyLayout->addWidget(checkBoxConfigureProxyManuel);
    auto* addressRow = new QHBoxLayout();
    addressRow->addSpacerItem(new QSpacerItem(15, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    label_37 = new QLabel(groupBoxConnectionSetting);
    label_37->setObjectName(QStringLiteral("label_37"));
    label_37->setEnabled(false);
    addressRow->addWidget(label_37);
    lineEditServerAdresse = new QLineEdit(groupBoxConnectionSetting);
    lineEditServerAdresse->setObjectName(QStringLiteral("lineEditServerAdresse"));
    lineEditServerAdresse->setEnabled(false);
    lineEditServerAdresse->setFixedHeight(25);
    lineEditServerAdresse->setStyleSheet(QLatin1String(cSettingsLineEditSheet));
    addressRow->addWidget(lineEditServerAdresse);
    label_38 = new QLabel(groupBoxConnectionSetting);
    label_38->setObjectName(QStringLiteral("label_38"));
    label_38->setEnabled(false);
    addressRow->addWidget(label_38);
    lineEditPort = new QLineEdit(groupBoxConnectionSetting);
    lineEditPort->setObjectName(QStringLiteral("lineEditPort"));
    lineEditPort->setEnabled(false);
    // 66, not 50, pixels wide: a five-digit port in the pinned font needs them; the host field
    // gives them up.
    lineEditPort->setFixedSize(66, 25);
    lineEditPort->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lineEditPort->setInputMask(QString());
    lineEditPort->setStyleSheet(QLatin1String(cSettingsLineEditSheet));
    addressRow->addWidget(lineEditPort);
    proxyLayout->addLayout(addressRow);
    layout->addWidget(groupBoxConnectionSetting);

    groupBoxExtentedConnectionSettings = new QGroupBox(tab);
    groupBoxExtentedConnectionSettings->setObjectName(QStringLiteral("groupBoxExtentedConnectionSettings"));
    groupBoxExtentedConnectionSettings->setStyleSheet(QLatin1String(cSettingsGroupSheet));
    auto* extendedLayout = new QVBoxLayout(groupBoxExtentedConnectionSettings);
    checkBoxOffroadModus = new QCheckBox(groupBoxExtentedConnectionSettings);
    checkBoxOffroadModus->setObjectName(QStringLiteral("checkBoxOffroadModus"));
    checkBoxOffroadModus->setCursor(Qt::PointingHandCursor);
    checkBoxOffroadModus->setFocusPolicy(Qt::TabFocus);
    extendedLayout->addWidget(checkBoxOffroadModus);
    auto* agentRow = new QHBoxLayout();
    agentRow->addSpacerItem(new QSpacerItem(15, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    label = new QLabel(groupBoxExtentedConnectionSettings);
    label->setObjectName(QStringLiteral("label"));
    agentRow->addWidget(label);
    comboBoxInternetBrowser = new QComboBox(groupBoxExtentedConnectionSettings);
    comboBoxInternetBrowser->setObjectName(QStringLiteral("comboBoxInternetBrowser"));
    comboBoxInternetBrowser->setFixedSize(250, 25);
    comboBoxInternetBrowser->setCursor(Qt::PointingHandCursor);
    comboBoxInternetBrowser->setStyleSheet(QLatin1String(cSettingsComboSheet));
    agentRow->addWidget(comboBoxInternetBrowser);
    agentRow->addStretch(1);
    extendedLayout->addLayout(agentRow);
    layout->addWidget(groupBoxExtentedConnectionSettings);

    layout->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    setupStateRow(tab, layout, cSettingsGroupSheet);

    // The address row is usable exactly while the manual box is checked.
    for (QWidget* row : std::initializer_list<QWidget*> { label_37, lineEditServerAdresse, label_38, lineEditPort })
        QObject::connect(checkBoxConfigureProxyManuel, &QCheckBox::toggled, row, &QWidget::setEnabled);
}

void Ui_TabContentConnection::retranslateUi(QWidget* tab)
{
    char const* const context = "TabContentConnection";
    tab->setWindowTitle(QString());
    groupBoxConnectionSetting->setTitle(QCoreApplication::translate(context, "Verbindungseinstellungen"));
    checkBoxConfigureProxyManuel->setText(QCoreApplication::translate(context, "Proxy manuell konfigurieren"));
    checkBoxConfigureProxyManuel->setToolTip(
        QCoreApplication::translate(context, "Ist diese Auswahl aktiv, kann ein Server angegeben werden"));
    label_37->setText(QCoreApplication::translate(context, "Server-Adresse"));
    lineEditServerAdresse->setToolTip(QCoreApplication::translate(context, "Proxy-Server-Adresse"));
    label_38->setText(QCoreApplication::translate(context, "Port"));
    lineEditPort->setToolTip(QCoreApplication::translate(context, "Proxy-Serverport"));
    groupBoxExtentedConnectionSettings->setTitle(
        QCoreApplication::translate(context, "Erweiterte Verbindungseinstellungen"));
    checkBoxOffroadModus->setText(QCoreApplication::translate(context, "Offroad-Modus"));
    checkBoxOffroadModus->setToolTip(QCoreApplication::translate(
        context, "Der Offroad-Modus ermöglicht in instabilen Umgebungen (UMTS, WLAN) störungsfreie Fernwartungen"));
    label->setText(QCoreApplication::translate(context, "User-Agent"));
    comboBoxInternetBrowser->setToolTip(
        QCoreApplication::translate(context, "Ist diese Auswahl aktiv, kann ein bestimmter Browser emuliert werden"));
    onlineStatusText->setText(QCoreApplication::translate(context, "Bereit zum Verbinden"));
    pushButtonTakeOver->setText(QCoreApplication::translate(context, "Übernehmen"));
    pushButtonTakeOver->setToolTip(
        QCoreApplication::translate(context, "Klicken Sie um die geänderten Einstellungen sofort zu übernehmen"));
}
