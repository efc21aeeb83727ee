#include "presentation/UI/TrayCore.h"

#include "UiToolsStyle.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "threading/MainThreadCheck.h"

#include <QApplication>
#include <QDialog>

namespace trays {

QIcon withUnreadChatBadge(QIcon const& plain, int32_t unread)
{
    HX_CHECK_MAIN_THREAD("trays::withUnreadChatBadge");
    if (unread == 0)
        return plain;
    tools::PixmapWithNumber const badge(
        QPixmap(QStringLiteral(":/shared/chat_notify_orange.png")), QSize(30, 30), 6, 8, 99);
    return QIcon(badge.withNumber(unread));
}

void setSettingsEntryVisible(QAction* entry, bool visible)
{
    HX_CHECK_MAIN_THREAD("trays::setSettingsEntryVisible");
    if (entry)
        entry->setVisible(visible);
}

std::optional<int32_t> unreadChatCount(std::shared_ptr<QEvent> const& event)
{
    if (!event || event->type() != QEvent::Type(application::CHAT_GLOBAL_AMOUT_CHANGE))
        return std::nullopt;
    int32_t const count
        = static_cast<application::AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int> const*>(event.get())->mValue1;
    if (count != 0) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget))
                QApplication::alert(widget, 0);
    }
    return count;
}

} // namespace trays
