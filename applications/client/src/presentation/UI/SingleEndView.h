// SingleEndView: a window of its own with the summary of one finished support request: header
// with the company's logo and name and the help button, "Zusammenfassung vom <date> <time>", the
// session end page as content, and the product's name and version below. Closing the window is
// confirming the summary: the content runs the confirmation callback once, the geometry is stored
// under the creator's key, and the window deletes itself later.
//
// The window owns the event bus it and its content talk on: nothing else listens to it, and it
// goes with the window. Nobody keeps the window; it is shown once and closed once. Main thread only
// (checked in debug builds).
//
// Follows no domain object: it shows the abstract it is given, reads the settings for its geometry
// and the product version once, and hands the repository to its content.
#pragma once

#include "events/EventBus.h"
#include "events/EventBusEndpoint.h"

#include "delegate/SmartPtr.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class EndScreenView;
class Label_w_Gravatar;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace application::dm {
class Configuration;
class InquiryAbstractValue;
} // namespace application::dm

namespace application::service {
class DO_Repository;
} // namespace application::service

class Ui_SingleEndView {
public:
    void setupUi(QDialog* window);
    void retranslateUi(QDialog* window);

    Label_w_Gravatar* labelCompanyLogo = nullptr;
    QLabel* labelCompanyName = nullptr;
    QPushButton* pushButtonHelp = nullptr;
    QLabel* labelInformation = nullptr;
    QStackedWidget* MainStackedWidget = nullptr;
    QLabel* labelProductName = nullptr;
    QLabel* labelVersion = nullptr;
};

class SingleEndView : public QDialog, public application::EventBusEndpoint {
public:
    SingleEndView(application::service::DO_Repository& repository,
        SmartPtr<application::dm::InquiryAbstractValue> const& abstract, std::string const& geometryKey,
        std::function<void()> const& onConfirm);
    ~SingleEndView() override;

    void restoreGeometryFromConfiguration();
    void saveGeometryToConfiguration();
    std::string productVersion();
    // "Zusammenfassung vom dd.MM.yyyy hh:mm": the request's creation day, its last session's end.
    static QString informationText(application::dm::InquiryAbstractValue const& abstract);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUI(std::function<void()> const& onConfirm);
    void setupFontSizes();

    // The endpoint attaches to it once it exists; queued emissions hold copies of it.
    application::EventBus mOwnBus;
    application::service::DO_Repository& mRepository;
    SmartPtr<application::dm::Configuration> mConfiguration;
    SmartPtr<application::dm::InquiryAbstractValue> mAbstract;
    std::unique_ptr<Ui_SingleEndView> mUi;
    std::string mGeometryKey;
    EndScreenView* mContent = nullptr;
};
