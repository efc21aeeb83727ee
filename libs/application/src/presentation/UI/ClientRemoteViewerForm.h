// The form of the remote viewer window: a main window with the menu "Ansicht" (fit to the window,
// full screen on and off), a central widget until the remote screen replaces it, and a status bar.
#pragma once

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QStatusBar;
class QWidget;

class Ui_ClientRemoteViewer {
public:
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);

    QAction* actionScaleToFitWindowSize = nullptr;
    QAction* actionFullscreen = nullptr;
    QWidget* centralwidget = nullptr;
    QMenuBar* menubar = nullptr;
    QMenu* menuView = nullptr;
    QStatusBar* statusbar = nullptr;
};

namespace Ui {
class ClientRemoteViewer : public Ui_ClientRemoteViewer { };
} // namespace Ui
