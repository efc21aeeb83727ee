// The shown dialog, and its answer time read from its running timer and ended early: a case checks
// the time the person was given without sitting it out. Used by the dialog stage too, so no gtest here.
#pragma once

#include "presentation/UI/TVXbasicDialog.h"

#include <QApplication>
#include <QTimer>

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

// The time a shown dialog gives a person to answer, as its running timer holds it (ms), and
// whether that timer keeps it precisely.
struct AnswerTime {
    int interval = -1;
    int remaining = -1;
    bool precise = false;
};

// Lets the dialog's answer time run out now, through its own timer and slot as after the whole
// wait, which a case then need not sit out. Answers what that timer held; empty without exactly one
// running timer of the dialog's own.
inline AnswerTime runOutAnswerTime(TVXbasicDialog* dialog)
{
    if (dialog == nullptr)
        return {};
    QTimer* running = nullptr;
    for (QTimer* timer : dialog->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!timer->isActive())
            continue;
        if (running != nullptr)
            return {};
        running = timer;
    }
    if (running == nullptr)
        return {};
    AnswerTime const held { running->interval(), running->remainingTime(), running->timerType() == Qt::PreciseTimer };
    running->start(0);
    return held;
}

} // namespace application::test
