#include "presentation/UI/TabContentSupportInRHForm.h"

#include "presentation/UI/SettingsFormStyles.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui_TabContentSupportInRH::setupUi(QWidget* tab)
{
    tab->setObjectName(QStringLiteral("TabContentSupportInRH"));
    tab->setFixedSize(516, 373);
    auto* layout = new QVBoxLayout(tab);

    groupBox = new QGroupBox(tab);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setStyleSheet(QLatin1String(cSettingsGroupSheet));
    auto* serverLayout = new QVBoxLayout(groupBox);
    label = new QLabel(groupBox);
    label->setObjectName(QStringLiteral("label"));
    serverLayout->addWidget(label);
    auto* addressRow = new QHBoxLayout();
    label_2 = new QLabel(groupBox);
    label_2->setObjectName(QStringLiteral("label_2"));
    addressRow->addWidget(label_2);
    lineEditTavoluxServerAddress = new QLineEdit(groupBox);
    lineEditTavoluxServerAddress->setObjectName(QStringLiteral("lineEditTavoluxServerAddress"));
    lineEditTavoluxServerAddress->setFixedHeight(25);
    lineEditTavoluxServerAddress->setStyleSheet(QLatin1String(cSettingsLineEditSheet));
    addressRow->addWidget(lineEditTavoluxServerAddress);
    serverLayout->addLayout(addressRow);
    serverLayout->addSpacerItem(new QSpacerItem(1, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    layout->addWidget(groupBox);

    groupBoxLogingOutput = new QGroupBox(tab);
    groupBoxLogingOutput->setObjectName(QStringLiteral("groupBoxLogingOutput"));
    groupBoxLogingOutput->setCheckable(false);
    groupBoxLogingOutput->setStyleSheet(QLatin1String(cSettingsGroupSheet));
    auto* logLayout = new QVBoxLayout(groupBoxLogingOutput);
    checkBoxLoggingActivated = new QCheckBox(groupBoxLogingOutput);
    checkBoxLoggingActivated->setObjectName(QStringLiteral("checkBoxLoggingActivated"));
    checkBoxLoggingActivated->setCursor(Qt::PointingHandCursor);
    checkBoxLoggingActivated->setFocusPolicy(Qt::TabFocus);
    logLayout->addWidget(checkBoxLoggingActivated);
    openLogDirectory = new QPushButton(groupBoxLogingOutput);
    openLogDirectory->setObjectName(QStringLiteral("openLogDirectory"));
    // 140 by 25 at least: the text in the pinned font needs a little more than 140.
    openLogDirectory->setMinimumSize(140, 25);
    openLogDirectory->setMaximumHeight(25);
    openLogDirectory->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    openLogDirectory->setEnabled(false);
    openLogDirectory->setCursor(Qt::PointingHandCursor);
    openLogDirectory->setFocusPolicy(Qt::TabFocus);
    openLogDirectory->setStyleSheet(
        QLatin1String(cSettingsWhiteButtonSheet) + QLatin1String("\nQPushButton {\npadding: 0px 5px;\n}"));
    logLayout->addWidget(openLogDirectory, 0, Qt::AlignHCenter);
    layout->addWidget(groupBoxLogingOutput);

    layout->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    setupStateRow(tab, layout, "font-family: Interstate-Light;");

    QWidget::setTabOrder(lineEditTavoluxServerAddress, checkBoxLoggingActivated);
    QWidget::setTabOrder(checkBoxLoggingActivated, openLogDirectory);
    QWidget::setTabOrder(openLogDirectory, pushButtonTakeOver);
    // The folder button is usable exactly while the switch is ticked, before any take-over too.
    QObject::connect(checkBoxLoggingActivated, &QCheckBox::toggled, openLogDirectory, &QWidget::setEnabled);
}

void Ui_TabContentSupportInRH::retranslateUi(QWidget* tab)
{
    char const* const context = "TabContentSupportInRH";
    tab->setWindowTitle(QString());
    groupBox->setTitle(QCoreApplication::translate(context, "tavolux Verbindungsserver"));
    label->setText(
        QCoreApplication::translate(context, "Geben Sie die Daten ein, die Ihnen der tavolux Support mitteilt:"));
    label_2->setText(QCoreApplication::translate(context, "<html><head/><body><p>Server-Adresse</p></body></html>"));
    lineEditTavoluxServerAddress->setToolTip(
        QCoreApplication::translate(context, "Geben Sie die Adresse eines tavolux Verbindungsservers ein"));
    groupBoxLogingOutput->setTitle(QCoreApplication::translate(context, "Ausgabe in Logging-Datei aktivieren"));
    checkBoxLoggingActivated->setText(QCoreApplication::translate(context, "Logausgabe in Datei aktivieren"));
    checkBoxLoggingActivated->setToolTip(QCoreApplication::translate(context,
        "Ist diese Auswahl aktiv, werden technische Informationen für eine Analyse durch den tavolux Support in "
        "einem Protokoll ausgegeben"));
    openLogDirectory->setText(QCoreApplication::translate(context, "Verzeichnis öffnen ..."));
    openLogDirectory->setToolTip(
        QCoreApplication::translate(context, "Öffnet das Verzeichnis, in dem die Logging-Dateien angelegt werden"));
    onlineStatusText->setText(QCoreApplication::translate(context, "Bereit zum Verbinden"));
    pushButtonTakeOver->setText(QCoreApplication::translate(context, "Übernehmen"));
    pushButtonTakeOver->setToolTip(
        QCoreApplication::translate(context, "Klicken Sie um die geänderten Einstellungen sofort zu übernehmen"));
}
