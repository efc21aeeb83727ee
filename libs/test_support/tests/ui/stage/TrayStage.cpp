// A tray icon as the program shows one, for the tests of the UI session's tray hosts: a
// QSystemTrayIcon with a picture, a tool tip and a two-entry menu. Writes "shown" once the icon is
// shown and ends at the end of its input.
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <iostream>
#include <unistd.h>

// The xcb platform reaches for the session bus through libdbus, which keeps one buffer for the
// process's life, and Qt's D-Bus tray keeps its registrations to the end.
extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libQt6DBus.so\n";
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QPixmap picture(22, 22);
    picture.fill(QColor(240, 170, 0));
    QMenu menu;
    menu.addAction(QStringLiteral("Öffnen"));
    menu.addAction(QStringLiteral("Beenden"));
    QSystemTrayIcon icon { QIcon(picture) };
    icon.setToolTip(QStringLiteral("Bereit für den Support"));
    icon.setContextMenu(&menu);
    icon.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        if (read(STDIN_FILENO, chunk, sizeof chunk) <= 0) {
            input.setEnabled(false);
            QApplication::quit();
        }
    });
    std::cout << (QSystemTrayIcon::isSystemTrayAvailable() ? "shown" : "no tray") << std::endl;
    return application.exec();
}
