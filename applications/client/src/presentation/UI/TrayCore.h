// What the customer module's tray and the remote host's tray are both made of: the icon in the
// notification area with its context menu, showing ":/shared/faces.ico" until the tray's view
// model gives it another picture; menu commands and activations that reach the tray only while
// it lives (its `alive` token); the icon shown and hidden together with the menu bar's settings
// entry; the unread-chat count that CHAT_GLOBAL_AMOUT_CHANGE brings, which also alerts every open
// dialog, and its badge. Each tray keeps its own menu, view model and commands.
//
// Plain functions for the trays' own members; main thread only, as the trays (checked in debug
// builds), but for unreadChatCount, which only reads the event and so runs on any thread.
#pragma once

#include <QAction>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class QEvent;
class QMenu;

namespace trays {

// A command of `parent` (a menu or a menu bar) that runs `run` of the tray while it lives.
template <class Tray>
QAction* command(QObject* parent, QString const& text, std::weak_ptr<Tray*> const& alive, void (Tray::*run)())
{
    auto* action = new QAction(text, parent);
    QObject::connect(action, &QAction::triggered, [alive, run] {
        if (auto tray = alive.lock())
            ((*tray)->*run)();
    });
    return action;
}

// The icon, hidden, with `menu` as its context menu; its activations go to `onActivated` of the
// tray while it lives.
template <class Tray>
std::shared_ptr<QSystemTrayIcon> makeIcon(
    QMenu* menu, std::weak_ptr<Tray*> const& alive, void (Tray::*onActivated)(QSystemTrayIcon::ActivationReason))
{
    auto icon = std::make_shared<QSystemTrayIcon>();
    icon->setContextMenu(menu);
    icon->setIcon(QIcon(QStringLiteral(":/shared/faces.ico")));
    QObject::connect(
        icon.get(), &QSystemTrayIcon::activated, [alive, onActivated](QSystemTrayIcon::ActivationReason reason) {
            if (auto tray = alive.lock())
                ((*tray)->*onActivated)(reason);
        });
    return icon;
}

// The tray's picture: `plain`, or the chat badge with the count while postings are unread.
QIcon withUnreadChatBadge(QIcon const& plain, int32_t unread);

// Shows or hides the menu bar's settings entry, once it is made.
void setSettingsEntryVisible(QAction* entry, bool visible);

// The count a CHAT_GLOBAL_AMOUT_CHANGE carries; none for any other event. A count other than 0
// alerts every open dialog, so that the person sees where the chat is.
std::optional<int32_t> unreadChatCount(std::shared_ptr<QEvent> const& event);

} // namespace trays
