// Asks the person at this computer whether a supporter may start support: "Zugriffsanfrage" with
// the supporter's name (shown literally, never as markup) and avatar, "Ja" or "Nein", and, when
// nobody answers within cAnswerTimeMs, the time-out. Exactly one of the caller's three callbacks
// runs per question, and only while this object lives: destroying it (the caller replaces it for
// every new request) closes an open question without any answer.
// idle -> asking (dialog shown) -> answered (one callback ran) or replaced (closed, no callback).
// Main thread only (checked in debug builds).
#pragma once

#include "delegate/CallBack.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/UI/TVXbasicDialog.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class AskForAccess : public hx::delegate::CallBack {
public:
    static constexpr unsigned int cAnswerTimeMs = 30000;

    AskForAccess() = default;
    ~AskForAccess() override;

    void createAndShowWithTimeout(QWidget* parent, SmartPtr<application::dm::Supporter> const& supporter,
        std::function<void()> const& onYes, std::function<void()> const& onNo, std::function<void()> const& onTimeout);
    void createAndShow(QWidget* parent, SmartPtr<application::dm::Supporter> const& supporter,
        std::function<void()> const& onYes, std::function<void()> const& onNo);

    static QString title();
    // The supporter's e-mail address when it is one (the dialog shows its avatar), else the question picture.
    QString labelForQuestionBySupporter(SmartPtr<application::dm::Supporter> const& supporter) const;
    static QString text(std::string const& displayName);
    // Every answer passes here: the question is no longer open, then the caller's callback runs.
    void onButtonEvent(std::function<void()> const& answer);

private:
    // A callback that reaches onButtonEvent only while this object lives.
    std::function<void()> wrapped(std::function<void()> const& answer);

    QPointer<TVXbasicDialog> mDialog;
    std::shared_ptr<AskForAccess*> mAlive = std::make_shared<AskForAccess*>(this);
};
