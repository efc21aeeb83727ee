#include "presentation/UI/SettingsTab.h"

#include "UiToolsStyle.h"
#include "domainmodel/online/DesiredConnection.h"
#include "service/DO_Repository.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>

namespace {

template <class Kind> void setSettingsTabPixelSizes(QWidget* tab)
{
    for (Kind* widget : tab->findChildren<Kind*>()) {
        tools::setPixelSizeTo(widget, 14);
        if constexpr (std::is_same_v<Kind, QCheckBox>)
            tools::setStylesheetForCheckBox(widget);
        if constexpr (std::is_same_v<Kind, QRadioButton>)
            tools::setStylesheetForRadioButton(widget);
    }
}

} // namespace

void setupSettingsTabFontSizes(QWidget* tab)
{
    setSettingsTabPixelSizes<QLabel>(tab);
    setSettingsTabPixelSizes<QPushButton>(tab);
    setSettingsTabPixelSizes<QToolButton>(tab);
    setSettingsTabPixelSizes<QCheckBox>(tab);
    setSettingsTabPixelSizes<QLineEdit>(tab);
    setSettingsTabPixelSizes<QGroupBox>(tab);
    setSettingsTabPixelSizes<QRadioButton>(tab);
    setSettingsTabPixelSizes<QTextEdit>(tab);
    setSettingsTabPixelSizes<QComboBox>(tab);
    setSettingsTabPixelSizes<QTextBrowser>(tab);
}

void setupSettingsTabButtonAttributes(QWidget* tab)
{
    for (QPushButton* button : tab->findChildren<QPushButton*>())
        button->setAttribute(Qt::WA_LayoutUsesWidgetRect, true);
}

SettingsTabs::SettingsTabs(application::service::DO_Repository& repository)
    : application::DM_AccessTools(&repository)
{
}

SettingsTabs::~SettingsTabs() = default;

void SettingsTabs::overtake()
{
    checkThread("SettingsTabs::overtake");
    for (SettingsTab* tab : *this)
        tab->overtake();
    if (needReconnect())
        objects()->instance<application::dm::DesiredConnection>()->reconnectIfSettingsChanged();
}

bool SettingsTabs::needReconnect() const
{
    for (SettingsTab const* tab : *this)
        if (tab->hasChangedDataWhichRequiresReconnect())
            return true;
    return false;
}

bool SettingsTabs::passwordConfirmed()
{
    for (SettingsTab* tab : *this)
        if (!tab->passwordConfirmed())
            return false;
    return true;
}
