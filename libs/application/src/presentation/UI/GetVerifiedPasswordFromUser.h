// Asks for a password in a styled password dialog, checks each entry with the caller's verify
// callback and reports only a verified one, once, posted to the event loop. A wrong entry keeps the
// dialog open with the wrong-entry text in place of the prompt and an empty field; after it, entries
// are not taken for a wait that starts at 1 s and doubles with each wrong entry up to 30 s, so that
// a person (or a script) cannot try passwords at speed. Cancelling ends the prompt without a report.
// With a check that answers later (createAndShowChecked), that check makes the waits, and no entry
// is taken while one is being checked; an answer after cancelling reaches nothing.
// The prompt keeps itself alive while its dialog is open: open -> wrong (waiting, open again) ->
// verified or cancelled -> closed and deleted. A dialog that goes without an answer (with its
// owner, or closed from outside) takes the prompt along, without a report. Main thread only (checked in debug builds).
#pragma once

#include "presentation/UI/DialogResponses.h"
#include "presentation/UI/TVXbasicDialog.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class GetVerifiedPasswordFromUser : public ifTVXdialogResponseInput {
public:
    static constexpr std::chrono::milliseconds cFirstWait { 1000 };
    static constexpr std::chrono::milliseconds cLongestWait { 30000 };

    // An empty checkboxText gives a dialog without a check box; onVerified then gets false.
    static void createAndShow(QWidget* parent, QString const& title, QString const& prompt, QString const& checkboxText,
        QString const& wrongEntryText, std::function<bool(std::string const&)> const& verify,
        std::function<void(bool)> const& onVerified);

    // The entry (as UTF-8) goes to `check`, which answers once, later, on this thread.
    using Check = std::function<void(std::string const&, std::function<void(bool)> const&)>;
    static void createAndShowChecked(QWidget* parent, QString const& title, QString const& prompt,
        QString const& checkboxText, QString const& wrongEntryText, Check const& check,
        std::function<void(bool)> const& onVerified);

    void response(bool accepted, QString const& text, bool checked) override;
    // Closes the dialog without a report and deletes the prompt.
    void resetInstance();

private:
    void onChecked(bool matches, bool checked);
    // Both tests end here: a wrong entry shows the wrong-entry text, the right one closes the
    // dialog and reports `checked` from the event loop.
    void answer(bool matches, bool checked);
    // Keeps the prompt alive until its dialog has gone, however it goes.
    void holdWhileTheDialogLives(std::shared_ptr<GetVerifiedPasswordFromUser> const& self);

    GetVerifiedPasswordFromUser(QWidget* parent, QString const& title, QString const& prompt,
        QString const& checkboxText, QString const& wrongEntryText,
        std::function<bool(std::string const&)> const& verify, std::function<void(bool)> const& onVerified);

    QPointer<TVXbasicDialog> mDialog;
    QString mWrongEntryText;
    std::function<void(bool)> mOnVerified;
    std::function<bool(std::string const&)> mVerify;
    Check mCheck;
    bool mChecking = false;
    std::shared_ptr<GetVerifiedPasswordFromUser> mSelf;
    std::chrono::milliseconds mWait = cFirstWait;
    std::chrono::steady_clock::time_point mNotBefore;
};
