// The receivers a styled dialog reports its answer to, when the caller gives an object rather than
// callbacks. Main thread only; the dialog keeps a plain pointer and never owns its receiver.
#pragma once

#include <QObject>
#include <QString>

// An input or password dialog's answer: accepted is true for "OK"; text is the field's content;
// checked the check box's state (false without one).
class ifTVXdialogResponseInput : public QObject {
public:
    virtual void response(bool accepted, QString const& text, bool checked) = 0;
};

// A three-button dialog's answer: 1 for the yes button, 2 for the no button, 3 for the third.
class ifTVXdialogResponse3Button : public QObject {
public:
    virtual void response(int answer) = 0;
};

// A progress dialog's listener: the person cancelled.
class ifProgressBar : public QObject {
public:
    virtual void onKiller() = 0;
};
