#include "presentation/UI/TabContentExtentedInRHForm.h"

#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/SettingsFormStyles.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui_TabContentExtentedInRH::setupUi(QWidget* tab)
{
    tab->setObjectName(QStringLiteral("TabContentExtentedInRH"));
    tab->setMinimumSize(516, 373);
    tab->setMaximumSize(516, 400);
    auto* layout = new QVBoxLayout(tab);

    groupBoxRequestSupport = new QGroupBox(tab);
    groupBoxRequestSupport->setObjectName(QStringLiteral("groupBoxRequestSupport"));
    groupBoxRequestSupport->setStyleSheet(QLatin1String(cSettingsGroupSheet));
    auto* groupLayout = new QVBoxLayout(groupBoxRequestSupport);
    auto* contactRow = new QHBoxLayout();
    auto* form = new QFormLayout();
    // Left, as the first row's label is itself: labels aligned one way, as Qt lays out forms here.
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(12);
    form->setContentsMargins(0, 0, 12, 0);

    label_13 = new QLabel(groupBoxRequestSupport);
    label_13->setObjectName(QStringLiteral("label_13"));
    label_13->setMinimumSize(100, 25);
    label_13->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* idRow = new QHBoxLayout();
    lineEditSupporterID = new QLineEdit(groupBoxRequestSupport);
    lineEditSupporterID->setObjectName(QStringLiteral("lineEditSupporterID"));
    lineEditSupporterID->setFixedHeight(25);
    lineEditSupporterID->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lineEditSupporterID->setStyleSheet(QLatin1String(cSettingsLineEditSheet));
    idRow->addWidget(lineEditSupporterID);
    idRow->addSpacerItem(new QSpacerItem(10, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    pushButtonCompanyIDFAQLink = new QPushButton(groupBoxRequestSupport);
    pushButtonCompanyIDFAQLink->setObjectName(QStringLiteral("pushButtonCompanyIDFAQLink"));
    pushButtonCompanyIDFAQLink->setFixedSize(26, 26);
    pushButtonCompanyIDFAQLink->setCursor(Qt::PointingHandCursor);
    pushButtonCompanyIDFAQLink->setFocusPolicy(Qt::TabFocus);
    pushButtonCompanyIDFAQLink->setStyleSheet(QStringLiteral(
        "QPushButton {\nborder: none;\nbackground-color: rgb(255,255,255);\n"
        "background-image: url(:/shared/info_down.png);\nbackground-repeat: no-repeat;\n"
        "background-position: center;\n}\nQPushButton:hover {\nbackground-image: url(:/shared/info_up.png);\n}"));
    idRow->addWidget(pushButtonCompanyIDFAQLink);
    form->addRow(label_13, idRow);

    label = new QLabel(groupBoxRequestSupport);
    label->setObjectName(QStringLiteral("label"));
    companyName = new ElidedLabel(groupBoxRequestSupport);
    companyName->setObjectName(QStringLiteral("companyName"));
    companyName->setMinimumHeight(25);
    companyName->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form->addRow(label, companyName);

    label_3 = new QLabel(groupBoxRequestSupport);
    label_3->setObjectName(QStringLiteral("label_3"));
    companyMail = new QLabel(groupBoxRequestSupport);
    companyMail->setObjectName(QStringLiteral("companyMail"));
    companyMail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form->addRow(label_3, companyMail);
    contactRow->addLayout(form);

    labelCompanyLogo = new Label_w_Gravatar(groupBoxRequestSupport);
    labelCompanyLogo->setObjectName(QStringLiteral("labelCompanyLogo"));
    labelCompanyLogo->setFixedSize(70, 70);
    labelCompanyLogo->setFrameShape(QFrame::Box);
    labelCompanyLogo->setFrameShadow(QFrame::Sunken);
    labelCompanyLogo->setScaledContents(true);
    contactRow->addWidget(labelCompanyLogo);
    groupLayout->addLayout(contactRow);

    checkBoxPrintForSupportRequest = new QCheckBox(groupBoxRequestSupport);
    checkBoxPrintForSupportRequest->setObjectName(QStringLiteral("checkBoxPrintForSupportRequest"));
    groupLayout->addWidget(checkBoxPrintForSupportRequest);
    layout->addWidget(groupBoxRequestSupport);

    layout->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void Ui_TabContentExtentedInRH::retranslateUi(QWidget* tab)
{
    char const* const context = "TabContentExtentedInRH";
    tab->setWindowTitle(QString());
    groupBoxRequestSupport->setTitle(QCoreApplication::translate(context, "Kontaktdaten Ihres IT-Supporters"));
    label_13->setText(QCoreApplication::translate(context, "Firmen-ID"));
    lineEditSupporterID->setToolTip(QCoreApplication::translate(
        context, "Geben Sie die Firmen-ID des Supporters ein, an den Ihre Support-Anfragen gesendet werden sollen"));
    pushButtonCompanyIDFAQLink->setToolTip(QCoreApplication::translate(context, "Weitere Informationen"));
    label->setText(QCoreApplication::translate(context, "Firmenname"));
    label_3->setText(QCoreApplication::translate(context, "Firmen E-Mail"));
    checkBoxPrintForSupportRequest->setText(
        QCoreApplication::translate(context, "\"Druck\"-Taste erstellt Problembericht"));
    checkBoxPrintForSupportRequest->setToolTip(QCoreApplication::translate(
        context, "Ist diese Auswahl aktiv, können Sie durch Auslösen der Druck-Taste einen Problembericht erstellen"));
}
