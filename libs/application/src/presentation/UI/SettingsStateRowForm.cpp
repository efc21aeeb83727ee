#include "presentation/UI/SettingsStateRowForm.h"

#include "presentation/UI/SettingsFormStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

void Ui_SettingsStateRow::setupStateRow(QWidget* tab, QBoxLayout* layout, char const* textSheet)
{
    auto* stateRow = new QHBoxLayout();
    onlineStatusIcon = new QLabel(tab);
    onlineStatusIcon->setObjectName(QStringLiteral("onlineStatusIcon"));
    onlineStatusIcon->setFixedSize(16, 16);
    onlineStatusIcon->setScaledContents(true);
    onlineStatusIcon->setPixmap(QPixmap(QStringLiteral(":/shared/status_offline.png")));
    stateRow->addWidget(onlineStatusIcon);
    onlineStatusText = new QLabel(tab);
    onlineStatusText->setObjectName(QStringLiteral("onlineStatusText"));
    onlineStatusText->setMinimumHeight(32);
    onlineStatusText->setWordWrap(true);
    onlineStatusText->setTextFormat(Qt::RichText);
    onlineStatusText->setStyleSheet(QLatin1String(textSheet));
    stateRow->addWidget(onlineStatusText, 1);
    pushButtonTakeOver = new QPushButton(tab);
    pushButtonTakeOver->setObjectName(QStringLiteral("pushButtonTakeOver"));
    pushButtonTakeOver->setFixedSize(120, 25);
    pushButtonTakeOver->setCursor(Qt::PointingHandCursor);
    pushButtonTakeOver->setFocusPolicy(Qt::TabFocus);
    pushButtonTakeOver->setStyleSheet(QLatin1String(cSettingsWhiteButtonSheet));
    stateRow->addWidget(pushButtonTakeOver);
    layout->addLayout(stateRow);
}
