// Routes Qt's critical and fatal messages into the log as LogError lines "Qt: <message>"; debug,
// warning and info messages are ignored. Installed by the application as Qt's message handler;
// runs on whichever thread Qt reports from.
#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

namespace hx {

void logQtMessage(QtMsgType type, char const* message);
// The form Qt's installMessageHandler takes.
void logQtMessage(QtMsgType type, QMessageLogContext const& context, QString const& message);

} // namespace hx
