// The two progress windows of the client: downloading and installing the remote host, and fetching
// the other product generation's setup. Each holds one styled progress dialog (0 to 100) and its
// listener: created hidden -> shown with the owner's cancel callback -> ended by stop(), by a value
// of 100 or more, or by "Abbrechen" (the cancel callback once, the dialog closes itself). Once the
// dialog is gone, newValue and stop do nothing. The owner ends the dialog with stop() before it
// releases the object. Main thread only (checked in debug builds).
#pragma once

#include "delegate/CallBack.h"
#include "presentation/UI/DialogResponses.h"
#include "presentation/UI/TVXbasicDialog.h"

#include <QPointer>

#include <functional>
#include <memory>

class DownloadAndInstallRH : public hx::delegate::CallBack {
public:
    // Calls the cancel callback at once.
    class DownloadAndInstallProgressBar : public ifProgressBar {
    public:
        void onKiller() override;
        std::function<void()> mOnCancel;
    };

    static std::shared_ptr<DownloadAndInstallRH> create();
    ~DownloadAndInstallRH() override;

    void show(std::function<void()> const& onCancel);
    void newValue(int value);
    void stop();

private:
    DownloadAndInstallRH();

    QPointer<TVXbasicDialog> mDialog;
    std::shared_ptr<DownloadAndInstallProgressBar> mListener;
};

class DownloadAndUnpackSetupForProductSwitch : public hx::delegate::CallBack {
public:
    // Posts the cancel callback, so that the owner cancels after the dialog's answer has ended.
    class DownloadAndInstallProgressBar : public ifProgressBar {
    public:
        void onKiller() override;
        std::function<void()> mOnCancel;
    };

    static std::shared_ptr<DownloadAndUnpackSetupForProductSwitch> create();
    ~DownloadAndUnpackSetupForProductSwitch() override;

    void show(std::function<void()> const& onCancel);
    // Only a value that differs from the last one moves the bar, truncated toward zero.
    void newValue(float value);
    void stop();

private:
    DownloadAndUnpackSetupForProductSwitch();

    QPointer<TVXbasicDialog> mDialog;
    std::shared_ptr<DownloadAndInstallProgressBar> mListener;
    float mLastValue = 100.0F;
};
