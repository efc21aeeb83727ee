#include "presentation/UI/ProgressDialogs.h"
#include "threading/MainThreadCheck.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

namespace {

constexpr int cProgressMaximum = 100;

} // namespace

void DownloadAndInstallRH::DownloadAndInstallProgressBar::onKiller()
{
    HX_CHECK_MAIN_THREAD("DownloadAndInstallRH::DownloadAndInstallProgressBar::onKiller");
    if (mOnCancel)
        mOnCancel();
}

std::shared_ptr<DownloadAndInstallRH> DownloadAndInstallRH::create()
{
    HX_CHECK_MAIN_THREAD("DownloadAndInstallRH::create");
    return std::shared_ptr<DownloadAndInstallRH>(new DownloadAndInstallRH());
}

DownloadAndInstallRH::DownloadAndInstallRH()
    : mListener(std::make_shared<DownloadAndInstallProgressBar>())
{
    mDialog = TVXbasicDialog::progressCreate(nullptr, QObject::tr("Installation des Dazedo-Dazar"),
        TVXbasicDialog::pixmapLabel(TVXbasicDialog::info), QObject::tr("Erforderliche Daten werden geladen ..."),
        mListener.get(), cProgressMaximum);
}

DownloadAndInstallRH::~DownloadAndInstallRH()
{
    disconnect_all();
}

void DownloadAndInstallRH::show(std::function<void()> const& onCancel)
{
    HX_CHECK_MAIN_THREAD("DownloadAndInstallRH::show");
    mListener->mOnCancel = onCancel;
    if (mDialog != nullptr)
        mDialog->show();
}

void DownloadAndInstallRH::newValue(int value)
{
    HX_CHECK_MAIN_THREAD("DownloadAndInstallRH::newValue");
    if (mDialog != nullptr)
        TVXbasicDialog::progressSet(mDialog, value);
}

void DownloadAndInstallRH::stop()
{
    HX_CHECK_MAIN_THREAD("DownloadAndInstallRH::stop");
    if (mDialog == nullptr)
        return;
    TVXbasicDialog::progressClose(mDialog);
    mDialog = nullptr;
}

void DownloadAndUnpackSetupForProductSwitch::DownloadAndInstallProgressBar::onKiller()
{
    HX_CHECK_MAIN_THREAD("DownloadAndUnpackSetupForProductSwitch::DownloadAndInstallProgressBar::onKiller");
    if (!mOnCancel)
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), mOnCancel);
}

std::shared_ptr<DownloadAndUnpackSetupForProductSwitch> DownloadAndUnpackSetupForProductSwitch::create()
{
    HX_CHECK_MAIN_THREAD("DownloadAndUnpackSetupForProductSwitch::create");
    return std::shared_ptr<DownloadAndUnpackSetupForProductSwitch>(new DownloadAndUnpackSetupForProductSwitch());
}

DownloadAndUnpackSetupForProductSwitch::DownloadAndUnpackSetupForProductSwitch()
    : mListener(std::make_shared<DownloadAndInstallProgressBar>())
{
    mDialog = TVXbasicDialog::progressCreate(nullptr, QObject::tr("Nachladen notwendiger Komponenten"),
        TVXbasicDialog::pixmapLabel(TVXbasicDialog::info),
        QObject::tr("Fehlende Softwarekomponenten werden nachgeladen. Um den Start der nächsten Fernwartung zu "
                    "verkürzen, empfehlen wir die Verwendung der passenden Version."),
        mListener.get(), cProgressMaximum);
}

DownloadAndUnpackSetupForProductSwitch::~DownloadAndUnpackSetupForProductSwitch()
{
    disconnect_all();
}

void DownloadAndUnpackSetupForProductSwitch::show(std::function<void()> const& onCancel)
{
    HX_CHECK_MAIN_THREAD("DownloadAndUnpackSetupForProductSwitch::show");
    mListener->mOnCancel = onCancel;
    if (mDialog != nullptr)
        mDialog->show();
}

void DownloadAndUnpackSetupForProductSwitch::newValue(float value)
{
    HX_CHECK_MAIN_THREAD("DownloadAndUnpackSetupForProductSwitch::newValue");
    if (mDialog == nullptr || value == mLastValue)
        return;
    TVXbasicDialog::progressSet(mDialog, static_cast<int>(value));
    mLastValue = value;
}

void DownloadAndUnpackSetupForProductSwitch::stop()
{
    HX_CHECK_MAIN_THREAD("DownloadAndUnpackSetupForProductSwitch::stop");
    if (mDialog == nullptr)
        return;
    TVXbasicDialog::progressClose(mDialog);
    mDialog = nullptr;
}
