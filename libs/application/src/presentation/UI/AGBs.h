// The general terms and conditions of a company account (HTML kept in the account on the server)
// in a dialog with one "OK". Links in the terms open in the system's browser, http and https links
// only: the terms are the company's text, and any other scheme would hand the browser (or the
// program registered for it) an address the person never chose. Closing hides the dialog and
// emits onDialogClosedEvent; the owner keeps it and may show it again until it releases it.
// created hidden -> shown -> hidden by "OK" or closed -> shown again ... Main thread only (checked in debug builds).
#pragma once

#include "delegate/CallBack.h"
#include "domainmodel/authentication/CompanyAccount.h"

#include <QDialog>
#include <QUrl>

#include <memory>

class QCloseEvent;
class QPushButton;
class QTextBrowser;
class QVBoxLayout;

// The form of the dialog, its widgets in the order they are made.
class Ui_AGBs {
public:
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

    QVBoxLayout* verticalLayout_2 = nullptr;
    QTextBrowser* agbBrowser = nullptr;
    QPushButton* close = nullptr;
};

class AGBs : public QDialog, public hx::delegate::CallBack {
    Q_OBJECT

public:
    static std::shared_ptr<AGBs> createViewWidgetForCompanyAGBs(
        QWidget* parent, SmartPtr<application::dm::CompanyAccount> const& account);

    AGBs(QWidget* parent, SmartPtr<application::dm::CompanyAccount> const& account);
    ~AGBs() override;

    void setup(QWidget* parent, SmartPtr<application::dm::CompanyAccount> const& account);
    void setupWidget(QWidget* parent);
    void setupUI(SmartPtr<application::dm::CompanyAccount> const& account);
    void prefillDialogWithSettings(SmartPtr<application::dm::CompanyAccount> const& account);

    // Hidden, then onDialogClosedEvent.
    bool close();
    // The signal alone, for an owner that closes the window itself; none does here.
    void triggerCloseEvent();
    void onClose();
    // Opens an http or https link in the system's browser; any other is not opened.
    static bool openLink(QUrl const& url);

Q_SIGNALS:
    void onDialogClosedEvent();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui_AGBs* mUi = nullptr;
};
