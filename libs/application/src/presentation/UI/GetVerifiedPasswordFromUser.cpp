#include "presentation/UI/GetVerifiedPasswordFromUser.h"

#include "FullLog.h"
#include "presentation/UI/TVXbasicDialog.h"
#include "threading/MainThreadCheck.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

void GetVerifiedPasswordFromUser::createAndShow(QWidget* parent, QString const& title, QString const& prompt,
    QString const& checkboxText, QString const& wrongEntryText, std::function<bool(std::string const&)> const& verify,
    std::function<void(bool)> const& onVerified)
{
    HX_CHECK_MAIN_THREAD("GetVerifiedPasswordFromUser::createAndShow");
    std::shared_ptr<GetVerifiedPasswordFromUser> prompter(
        new GetVerifiedPasswordFromUser(parent, title, prompt, checkboxText, wrongEntryText, verify, onVerified));
    prompter->holdWhileTheDialogLives(prompter);
}

void GetVerifiedPasswordFromUser::createAndShowChecked(QWidget* parent, QString const& title, QString const& prompt,
    QString const& checkboxText, QString const& wrongEntryText, Check const& check,
    std::function<void(bool)> const& onVerified)
{
    HX_CHECK_MAIN_THREAD("GetVerifiedPasswordFromUser::createAndShowChecked");
    std::shared_ptr<GetVerifiedPasswordFromUser> prompter(
        new GetVerifiedPasswordFromUser(parent, title, prompt, checkboxText, wrongEntryText, {}, onVerified));
    prompter->mCheck = check;
    prompter->holdWhileTheDialogLives(prompter);
}

void GetVerifiedPasswordFromUser::holdWhileTheDialogLives(std::shared_ptr<GetVerifiedPasswordFromUser> const& self)
{
    if (mDialog == nullptr)
        return;
    mSelf = self;
    // However the dialog goes without an answer (deleted with its owner, at the program's end,
    // closed from outside), the prompt goes with it; else it would hold itself for good.
    QObject::connect(mDialog, &QObject::destroyed, this,
        [this] { std::shared_ptr<GetVerifiedPasswordFromUser> const last = std::move(mSelf); });
}

GetVerifiedPasswordFromUser::GetVerifiedPasswordFromUser(QWidget* parent, QString const& title, QString const& prompt,
    QString const& checkboxText, QString const& wrongEntryText, std::function<bool(std::string const&)> const& verify,
    std::function<void(bool)> const& onVerified)
    : mWrongEntryText(wrongEntryText)
    , mOnVerified(onVerified)
    , mVerify(verify)
{
    QString const picture = TVXbasicDialog::pixmapLabel(TVXbasicDialog::security);
    mDialog = checkboxText.isEmpty()
        ? TVXbasicDialog::createAndShowInputPassword(this, parent, title, picture, prompt)
        : TVXbasicDialog::createAndShowInputPasswordwSaveCheckBox(this, parent, title, picture, prompt, checkboxText);
}

void GetVerifiedPasswordFromUser::resetInstance()
{
    HX_CHECK_MAIN_THREAD("GetVerifiedPasswordFromUser::resetInstance");
    // Released last: the prompt may be deleted with it.
    std::shared_ptr<GetVerifiedPasswordFromUser> const self = std::move(mSelf);
    if (mDialog != nullptr)
        mDialog->resetInstance();
}

void GetVerifiedPasswordFromUser::response(bool accepted, QString const& text, bool checked)
{
    HX_CHECK_MAIN_THREAD("GetVerifiedPasswordFromUser::response");
    if (!accepted) {
        resetInstance();
        return;
    }
    if (mCheck) {
        if (mChecking) {
            HX_LOG(LogWarning) << "password entry while the last one is checked, not taken" << std::endl;
            return;
        }
        mChecking = true;
        QByteArray const entered = text.toUtf8();
        std::weak_ptr<GetVerifiedPasswordFromUser> const prompt = mSelf;
        mCheck(std::string(entered.constData(), size_t(entered.size())), [prompt, checked](bool matches) {
            if (auto const self = prompt.lock())
                self->onChecked(matches, checked);
        });
        return;
    }
    auto const now = std::chrono::steady_clock::now();
    if (now < mNotBefore) {
        HX_LOG(LogWarning) << "password entry within the wait after a wrong one, not taken" << std::endl;
        return;
    }
    bool const matches = mVerify(text.toStdString());
    if (!matches) {
        mNotBefore = now + mWait;
        mWait = std::min(mWait * 2, cLongestWait);
    }
    answer(matches, checked);
}

void GetVerifiedPasswordFromUser::onChecked(bool matches, bool checked)
{
    mChecking = false;
    answer(matches, checked);
}

void GetVerifiedPasswordFromUser::answer(bool matches, bool checked)
{
    if (!matches) {
        if (mDialog != nullptr)
            TVXbasicDialog::inputPasswordSetNewText(mDialog, mWrongEntryText);
        return;
    }
    if (mDialog != nullptr)
        mDialog->accept();
    // After this answer has been handled, as a caller that opens the next window expects.
    QTimer::singleShot(0, QCoreApplication::instance(), [onVerified = mOnVerified, checked] {
        if (onVerified)
            onVerified(checked);
    });
    resetInstance();
}
