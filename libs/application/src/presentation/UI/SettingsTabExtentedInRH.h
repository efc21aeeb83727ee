// The remote host's "Erweitert" tab: the ID of the supporting company, looked up on the server at
// every change of the text (its name, mail and logo shown, the field's border green when found and
// orange otherwise), and the print-key switch. Results are applied in the order they arrive; one
// that arrives after the tab is gone is dropped. Nothing is stored before overtake. Main thread only.
#pragma once

#include "presentation/UI/SettingsTab.h"
#include "presentation/UI/TabContentExtentedInRHForm.h"

#include "ErrorID.h"
#include "delegate/SmartPtr.h"

#include <memory>

namespace application::dm {
class CompanyAccount;
} // namespace application::dm

class SettingsTabExtentedInRH : public SettingsTabBase<Ui::TabContentExtentedInRH> {
public:
    SettingsTabExtentedInRH(application::service::DO_Repository& repository, QWidget* parent);
    ~SettingsTabExtentedInRH() override;

    void overtake() override;
    void onCompanyIdChanged(QString const& text);
    void onLinkCompanyIdFAQClicked();

private:
    void prefillRequestSupportGroupBox();
    void updateDynamicViews();
    void setCompanySpecificViews(SmartPtr<application::dm::CompanyAccount> const& account);
    void resetCompanySpecificViews(hx::ErrorID error);
    void overtakeFromRequestSupportGroupBox();

    std::shared_ptr<SettingsTabExtentedInRH*> mAlive = std::make_shared<SettingsTabExtentedInRH*>(this);
};
