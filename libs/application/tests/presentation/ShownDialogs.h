// The styled dialogs shown by the process, found and answered as a person would: a button clicked
// by its text, Escape pressed; deferred deletes run so that a closed dialog is gone afterwards.
#pragma once

#include "presentation/UI/TVXbasicDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace application::test {

// The one styled dialog shown now, or null.
inline TVXbasicDialog* shownDialog()
{
    TVXbasicDialog* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TVXbasicDialog*>(widget); dialog != nullptr && dialog->isVisible())
            found = dialog;
    return found;
}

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

} // namespace application::test
