#include "presentation/UI/TabContentAccessOnRHForm.h"

#include "presentation/UI/SettingsFormStyles.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QLabel* accessFormLabel(QWidget* parent, char const* name, int width, int height)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    if (height > 0)
        label->setFixedSize(width, height);
    else
        label->setFixedWidth(width);
    return label;
}

QLineEdit* accessFormPasswordField(QWidget* parent, char const* name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setEchoMode(QLineEdit::Password);
    field->setFixedHeight(25);
    field->setStyleSheet(QLatin1String(cSettingsLineEditSheet));
    return field;
}

} // namespace

void Ui_TabContentAccessOnRH::setupUi(QWidget* tab)
{
    tab->setObjectName(QStringLiteral("TabContentAccessOnRH"));
    tab->setFixedSize(516, 373);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(9, 9, layout->contentsMargins().right(), layout->contentsMargins().bottom());

    groupBoxID = new QGroupBox(tab);
    groupBoxID->setObjectName(QStringLiteral("groupBoxID"));
    groupBoxID->setAlignment(Qt::AlignLeft);
    groupBoxID->setMinimumHeight(50);
    groupBoxID->setStyleSheet(QLatin1String(cSettingsGroupSheet));
    auto* idLayout = new QVBoxLayout(groupBoxID);
    label = new QLabel(groupBoxID);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    label->setMinimumHeight(32);
    idLayout->addWidget(label);
    auto* idGrid = new QGridLayout();
    label_6 = accessFormLabel(groupBoxID, "label_6", 150, 25);
    idGrid->addWidget(label_6, 0, 0);
    labelID = new QLabel(groupBoxID);
    labelID->setObjectName(QStringLiteral("labelID"));
    labelID->setMinimumSize(100, 25);
    labelID->setTextFormat(Qt::RichText);
    labelID->setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    QFont idFont = labelID->font();
    idFont.setFamily(QStringLiteral("Interstate-Bold"));
    labelID->setFont(idFont);
    idGrid->addWidget(labelID, 0, 1);
    label_2 = accessFormLabel(groupBoxID, "label_2", 150, 0);
    idGrid->addWidget(label_2, 1, 0);
    lineEditPasswordAccess = accessFormPasswordField(groupBoxID, "lineEditPasswordAccess");
    idGrid->addWidget(lineEditPasswordAccess, 1, 1);
    label_3 = accessFormLabel(groupBoxID, "label_3", 150, 0);
    idGrid->addWidget(label_3, 2, 0);
    lineEditPasswordAccessConfirm = accessFormPasswordField(groupBoxID, "lineEditPasswordAccessConfirm");
    idGrid->addWidget(lineEditPasswordAccessConfirm, 2, 1);
    idLayout->addLayout(idGrid);
    checkBoxRemoteAccess = new QCheckBox(groupBoxID);
    checkBoxRemoteAccess->setObjectName(QStringLiteral("checkBoxRemoteAccess"));
    checkBoxRemoteAccess->setCursor(Qt::PointingHandCursor);
    idLayout->addWidget(checkBoxRemoteAccess);
    layout->addWidget(groupBoxID, 0, Qt::AlignTop);

    groupBoxSettingPW = new QGroupBox(tab);
    groupBoxSettingPW->setObjectName(QStringLiteral("groupBoxSettingPW"));
    groupBoxSettingPW->setStyleSheet(QLatin1String(cSettingsGroupSheet));
    auto* settingsLayout = new QVBoxLayout(groupBoxSettingPW);
    label_8 = new QLabel(groupBoxSettingPW);
    label_8->setObjectName(QStringLiteral("label_8"));
    label_8->setTextFormat(Qt::PlainText);
    // The German note is wider than the tab: wrapped, it is read whole.
    label_8->setWordWrap(true);
    label_8->setAttribute(Qt::WA_TranslucentBackground);
    settingsLayout->addWidget(label_8);
    auto* settingsGrid = new QGridLayout();
    label_4 = accessFormLabel(groupBoxSettingPW, "label_4", 150, 25);
    settingsGrid->addWidget(label_4, 0, 0);
    lineEditPasswordSettings = accessFormPasswordField(groupBoxSettingPW, "lineEditPasswordSettings");
    lineEditPasswordSettings->setEnabled(false);
    lineEditPasswordSettings->setAcceptDrops(true);
    settingsGrid->addWidget(lineEditPasswordSettings, 0, 1);
    label_5 = accessFormLabel(groupBoxSettingPW, "label_5", 150, 25);
    settingsGrid->addWidget(label_5, 1, 0);
    lineEditPasswortSettingsConfirm = accessFormPasswordField(groupBoxSettingPW, "lineEditPasswortSettingsConfirm");
    lineEditPasswortSettingsConfirm->setEnabled(false);
    settingsGrid->addWidget(lineEditPasswortSettingsConfirm, 1, 1);
    settingsLayout->addLayout(settingsGrid);
    checkBoxUseSettingsPW = new QCheckBox(groupBoxSettingPW);
    checkBoxUseSettingsPW->setObjectName(QStringLiteral("checkBoxUseSettingsPW"));
    checkBoxUseSettingsPW->setCursor(Qt::PointingHandCursor);
    settingsLayout->addWidget(checkBoxUseSettingsPW);
    layout->addWidget(groupBoxSettingPW, 0, Qt::AlignTop);

    layout->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QWidget::setTabOrder(lineEditPasswordAccess, lineEditPasswordAccessConfirm);
    QWidget::setTabOrder(lineEditPasswordAccessConfirm, checkBoxRemoteAccess);
    QWidget::setTabOrder(checkBoxRemoteAccess, lineEditPasswordSettings);
    QWidget::setTabOrder(lineEditPasswordSettings, lineEditPasswortSettingsConfirm);
    QWidget::setTabOrder(lineEditPasswortSettingsConfirm, checkBoxUseSettingsPW);
    // The settings-password fields are editable exactly while the switch is on.
    QObject::connect(checkBoxUseSettingsPW, &QCheckBox::toggled, lineEditPasswordSettings, &QWidget::setEnabled);
    QObject::connect(checkBoxUseSettingsPW, &QCheckBox::toggled, lineEditPasswortSettingsConfirm, &QWidget::setEnabled);
}

void Ui_TabContentAccessOnRH::retranslateUi(QWidget* tab)
{
    char const* const context = "TabContentAccessOnRH";
    tab->setWindowTitle(QString());
    groupBoxID->setTitle(QCoreApplication::translate(context, "Computerkennung und Zugriffspasswort"));
    label->setText(QCoreApplication::translate(
        context, "Mit dieser Kennung und Passwort können Sie auf das System remote zugreifen:"));
    label_6->setText(QCoreApplication::translate(context, "Computerkennung"));
    labelID->setToolTip(QCoreApplication::translate(context, "Eindeutige Kennung des Systems"));
    label_2->setText(QCoreApplication::translate(context, "Passwort"));
    lineEditPasswordAccess->setToolTip(QCoreApplication::translate(context, "Geben Sie das Zugriffspasswort ein"));
    lineEditPasswordAccess->setPlaceholderText(QCoreApplication::translate(context, "Passwort"));
    label_3->setText(QCoreApplication::translate(context, "Passwort bestätigen"));
    lineEditPasswordAccessConfirm->setToolTip(
        QCoreApplication::translate(context, "Geben Sie das Zugriffspasswort ein"));
    lineEditPasswordAccessConfirm->setPlaceholderText(QCoreApplication::translate(context, "Passwort bestätigen"));
    checkBoxRemoteAccess->setText(QCoreApplication::translate(context, "Fernzugriff auf diesen Rezevi-Zara erlauben"));
    checkBoxRemoteAccess->setToolTip(QCoreApplication::translate(
        context, "Aktiviert und deaktiviert den Zugriff auf dieses System per Supporter-Rozav"));
    groupBoxSettingPW->setTitle(QCoreApplication::translate(context, "Einstellungspasswort"));
    label_8->setText(
        QCoreApplication::translate(context, "Dieses Passwort schützt die Einstellungen vor unbefugten Änderungen"));
    label_4->setText(QCoreApplication::translate(context, "Passwort"));
    lineEditPasswordSettings->setToolTip(
        QCoreApplication::translate(context, "Geben Sie das Einstellungspasswort ein"));
    lineEditPasswordSettings->setPlaceholderText(QCoreApplication::translate(context, "Passwort"));
    label_5->setText(QCoreApplication::translate(context, "Passwort bestätigen"));
    lineEditPasswortSettingsConfirm->setToolTip(
        QCoreApplication::translate(context, "Geben Sie das Einstellungspasswort ein"));
    lineEditPasswortSettingsConfirm->setPlaceholderText(QCoreApplication::translate(context, "Passwort bestätigen"));
    checkBoxUseSettingsPW->setText(QCoreApplication::translate(context, "Einstellungspasswort aktivieren"));
    checkBoxUseSettingsPW->setToolTip(QCoreApplication::translate(context, "Aktiviert das Einstellungspasswort"));
}
