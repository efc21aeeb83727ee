#include "presentation/UI/SettingsBaseDialogForm.h"

#include <QCoreApplication>
#include <QDialog>
#include <QIcon>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr char cSettingsOkButtonSheet[] = "QPushButton {\nborder: 1px solid;\nborder-color: rgb(202,202,202);\n"
                                          "background-color: rgb(234,234,234);\ncolor: rgb(57,58,66);\n}\n\n"
                                          "QPushButton:hover {\nborder: none;\nbackground-color: rgb(240,170,0);\n"
                                          "color: rgb(255,255,255);\n}";
constexpr char cSettingsTabWidgetSheet[] = "QTabWidget {\nborder: 1px solid;\nborder-color: rgb(199, 196, 196);\n}\n"
                                           "QTabBar::tab:selected {\nbackground-color: rgb(255,170,0);\n}";

} // namespace

void Ui_SettingsBaseDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("SettingsBaseDialog"));
    dialog->resize(542, 456);
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dialog->setMinimumSize(542, 456);
    dialog->setMaximumSize(542, 456);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/shared/faces.ico")));
    dialog->setStyleSheet(QStringLiteral("#SettingsBaseDialog {\n\tbackground-color: rgb(255, 255, 255);\n}"));
    verticalLayout_2 = new QVBoxLayout(dialog);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(10);
    verticalLayout_2->setContentsMargins(10, 10, 10, 10);
    tabWidget = new QTabWidget(dialog);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setMinimumSize(0, 400);
    tabWidget->setMaximumSize(16777215, 400);
    tabWidget->setStyleSheet(QLatin1String(cSettingsTabWidgetSheet));
    tabWidget->setElideMode(Qt::ElideRight);
    tabWidget->setUsesScrollButtons(false);
    tabWidget->setDocumentMode(false);
    tabWidget->setTabsClosable(false);
    verticalLayout_2->addWidget(tabWidget, 0);
    pushButtonOkay = new QPushButton(dialog);
    pushButtonOkay->setObjectName(QStringLiteral("pushButtonOkay"));
    pushButtonOkay->setFixedSize(96, 26);
    pushButtonOkay->setCursor(Qt::PointingHandCursor);
    pushButtonOkay->setFocusPolicy(Qt::TabFocus);
    pushButtonOkay->setStyleSheet(QLatin1String(cSettingsOkButtonSheet));
    verticalLayout_2->addWidget(pushButtonOkay, 0, Qt::AlignHCenter);
    tabWidget->setCurrentIndex(-1);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_SettingsBaseDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("SettingsBaseDialog", "Einstellungen"));
    pushButtonOkay->setText(QCoreApplication::translate("SettingsBaseDialog", "OK"));
    pushButtonOkay->setToolTip(QCoreApplication::translate("SettingsBaseDialog", "Schließt die Einstellungen"));
}
