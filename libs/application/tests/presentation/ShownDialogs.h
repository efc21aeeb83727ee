// The styled dialogs shown by the process, found and answered as a person would: a button clicked
// by its text, Escape pressed; deferred deletes run so that a closed dialog is gone afterwards.
#pragma once

#include "AnswerTime.h"
#include "presentation/UI/TVXbasicDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>

namespace application::test {

inline void settleDialogs()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// How many styled dialogs exist, shown or not.
inline int existingDialogs()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<TVXbasicDialog*>(widget) != nullptr ? 1 : 0;
    return count;
}

inline QPushButton* buttonNamed(TVXbasicDialog* dialog, QString const& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Clicks the button with this text, or presses Escape for "Escape".
inline void answer(TVXbasicDialog* dialog, QString const& what)
{
    if (what == QLatin1String("Escape")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &press);
        return;
    }
    QPushButton* button = buttonNamed(dialog, what);
    ASSERT_NE(button, nullptr) << what.toStdString();
    button->click();
}

inline QString shownText(TVXbasicDialog* dialog)
{
    QString text;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        text += label->text();
    return text;
}

// The answer time of a question asked at `asked`: `ms` long, started then (what is left of it is
// no less than `ms` minus the time since), and kept precisely (a coarse timer may end the person's
// time 5 % early).
inline void expectAFreshAnswerTime(AnswerTime const& held, unsigned int ms, std::chrono::steady_clock::time_point asked)
{
    auto const since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_EQ(held.interval, int(ms));
    EXPECT_LE(held.remaining, int(ms));
    EXPECT_GE(held.remaining, int(ms) - int(since.count()) - 1);
    EXPECT_TRUE(held.precise);
}

} // namespace application::test
