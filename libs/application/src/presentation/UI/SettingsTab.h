// The settings dialogs' tabs: the interface through which a dialog has a tab take over its values
// and asks whether a change needs a reconnect and whether its passwords are confirmed
// (SettingsTab), the base that joins it with a widget carrying the tab's form (SettingsTabBase),
// and a dialog's ordered list of tabs (SettingsTabs), which does not own them: the tabs are the
// dialog's child widgets. Main thread only.
#pragma once

#include "delegate/CallBack.h"
#include "service/DM_AccessTools.h"

#include <QWidget>

#include <deque>
#include <memory>

class SettingsTab {
public:
    // Writes the values shown into the settings and the objects the tab edits.
    virtual void overtake() = 0;
    // True for a change, taken over or pending, that works only after a reconnect; still true
    // after overtake() wrote it.
    virtual bool hasChangedDataWhichRequiresReconnect() const = 0;
    // False while a shown password and its confirmation differ; the tab may mark its fields.
    virtual bool passwordConfirmed() = 0;
    virtual QWidget* widget() = 0;

protected:
    ~SettingsTab() = default;
};

// The pixel size 14 for the tab's texts, the common check-box and radio-button sheets, and every
// push button laid out by its widget rectangle.
void setupSettingsTabFontSizes(QWidget* tab);
void setupSettingsTabButtonAttributes(QWidget* tab);

template <class Form>
class SettingsTabBase : public SettingsTab,
                        public QWidget,
                        public hx::delegate::CallBack,
                        public application::DM_AccessTools {
public:
    SettingsTabBase(application::service::DO_Repository& repository, QWidget* parent)
        : QWidget(parent)
        , application::DM_AccessTools(&repository)
        , mUi(std::make_shared<Form>())
    {
        mUi->setupUi(this);
        mUi->retranslateUi(this);
        setupSettingsTabFontSizes(this);
        setupSettingsTabButtonAttributes(this);
    }
    ~SettingsTabBase() override { disconnect_all(); }

    bool hasChangedDataWhichRequiresReconnect() const override { return false; }
    bool passwordConfirmed() override { return true; }
    QWidget* widget() override { return this; }
    Form& form() const { return *mUi; }

protected:
    std::shared_ptr<Form> mUi;
};

class SettingsTabs : public std::deque<SettingsTab*>, public application::DM_AccessTools {
public:
    explicit SettingsTabs(application::service::DO_Repository& repository);
    ~SettingsTabs() override;

    // Every tab takes over; then, when one needs it, the desired connection is asked once to
    // reconnect if its parameters changed.
    void overtake();
    // Whether a tab needs a reconnect; the tabs after the first that does are not asked.
    bool needReconnect() const;
    // False at the first tab that refuses; the later ones are not asked.
    bool passwordConfirmed();
};
