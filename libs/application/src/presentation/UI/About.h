// The about boxes of both roles: "Über tavolux" with the role's name and the running program's
// full version, one "OK", not blocking. Stateless; main thread only (checked in debug builds).
#pragma once

#include "service/DO_Repository.h"

#include <QString>
#include <QWidget>

class About {
public:
    // The remote host's box.
    static void show(QWidget* parent, application::service::DO_Repository& repository);
    // The customer module's box.
    static void showAdhoc(QWidget* parent, application::service::DO_Repository& repository);

private:
    static void showWithText(QWidget* parent, application::service::DO_Repository& repository, QString const& text);
};
