#include "QtMessageLog.h"

#include "FullLog.h"

#include <QString>

namespace hx {

void logQtMessage(QtMsgType type, char const* message)
{
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    FullLog statement(LogError);
    statement.stream() << "Qt: ";
    if (!message) {
        statement.stream().setstate(std::ios::failbit);
        return;
    }
    statement.stream() << message << std::endl;
}

void logQtMessage(QtMsgType type, QMessageLogContext const&, QString const& message)
{
    logQtMessage(type, message.toLocal8Bit().constData());
}

} // namespace hx
