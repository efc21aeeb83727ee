#include "domainmodel/user/User.h"
#include "domainmodel/user/unix/AboutToQuitCatcher_unix.h"

#include "FullLog.h"

#include <QCoreApplication>

namespace application::dm {

void LoggedOnUser::registerAboutToQuitCatcherForLogoffOrRestart()
{
    HX_LOG(LogProfile) << "aboutToQuit: connect to signal" << std::endl;
    mQuitCatcher = std::make_unique<AboutToQuitCatcher>(this);
    if (QCoreApplication* const application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, mQuitCatcher.get(),
            &AboutToQuitCatcher::onAboutToQuit, Qt::DirectConnection);
}

} // namespace application::dm
