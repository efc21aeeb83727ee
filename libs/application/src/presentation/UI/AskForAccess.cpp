/*
 * Turns a supporter into the texts of a yes/no dialog and hands the dialog the caller's callbacks
 * in wrapped form. Each wrapper holds a weak reference to mAlive and ends in onButtonEvent, so an
 * answer that comes after destruction is dropped. mDialog points to the open question.
 */
#include "presentation/UI/AskForAccess.h"

#include "UiTools.h"
#include "str_utils.h"
#include "threading/MainThreadCheck.h"

#include <QObject>

// mAlive goes first: should closing the dialog set off one of its callbacks, the wrapper finds no
// owner and does nothing.
AskForAccess::~AskForAccess()
{
    mAlive.reset();
    disconnect_all();
    if (mDialog != nullptr)
        mDialog->resetInstance();
}

QString AskForAccess::title()
{
    return QObject::tr("Zugriffsanfrage", "AskForAccess");
}

QString AskForAccess::labelForQuestionBySupporter(SmartPtr<application::dm::Supporter> const& supporter) const
{
    HX_CHECK_MAIN_THREAD("AskForAccess::labelForQuestionBySupporter");
    QString const email = QString::fromUtf8(supporter->email());
    if (tools::isEmailAddress(email))
        return email;
    return TVXbasicDialog::pixmapLabel(TVXbasicDialog::question);
}

QString AskForAccess::text(std::string const& displayName)
{
    std::string escaped;
    // Escaped before it is inserted, so the name cannot bring markup into the question, while the
    // translated sentence around it stays as it is.
    std::makeStringXMLConform(escaped, displayName);
    return QObject::tr("%1 möchte mit dem Support beginnen. Stimmen Sie zu?", "AskForAccess")
        .arg(QString::fromUtf8(escaped), 0, QLatin1Char(' '));
}

// The answer is copied into the wrapper, so the caller's function object need not outlive the
// call.
std::function<void()> AskForAccess::wrapped(std::function<void()> const& answer)
{
    std::weak_ptr<AskForAccess*> alive = mAlive;
    return [alive, answer] {
        if (std::shared_ptr<AskForAccess*> const self = alive.lock())
            (*self)->onButtonEvent(answer);
    };
}

void AskForAccess::onButtonEvent(std::function<void()> const& answer)
{
    HX_CHECK_MAIN_THREAD("AskForAccess::onButtonEvent");
    // Cleared before the answer runs: the callback may destroy this object or ask anew, and the
    // destructor must not reset a dialog already answered. Nothing of this object is touched after
    // the answer.
    mDialog = nullptr;
    if (answer)
        answer();
}

void AskForAccess::createAndShowWithTimeout(QWidget* parent, SmartPtr<application::dm::Supporter> const& supporter,
    std::function<void()> const& onYes, std::function<void()> const& onNo, std::function<void()> const& onTimeout)
{
    HX_CHECK_MAIN_THREAD("AskForAccess::createAndShowWithTimeout");
    mDialog = TVXbasicDialog::showYesNoDialog_w_Timeout(parent, title(), labelForQuestionBySupporter(supporter),
        text(supporter->displayName()), cAnswerTimeMs, wrapped(onYes), wrapped(onNo), wrapped(onTimeout));
}

void AskForAccess::createAndShow(QWidget* parent, SmartPtr<application::dm::Supporter> const& supporter,
    std::function<void()> const& onYes, std::function<void()> const& onNo)
{
    HX_CHECK_MAIN_THREAD("AskForAccess::createAndShow");
    mDialog = TVXbasicDialog::showYesNoDialog(parent, title(), labelForQuestionBySupporter(supporter),
        text(supporter->displayName()), wrapped(onYes), wrapped(onNo));
}
