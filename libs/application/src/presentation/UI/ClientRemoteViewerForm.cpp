#include "presentation/UI/ClientRemoteViewerForm.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QWidget>

void Ui_ClientRemoteViewer::setupUi(QMainWindow* window)
{
    window->setObjectName(QStringLiteral("ClientRemoteViewer"));
    window->resize(800, 600);
    actionScaleToFitWindowSize = new QAction(window);
    actionScaleToFitWindowSize->setObjectName(QStringLiteral("actionScaleToFitWindowSize"));
    actionScaleToFitWindowSize->setCheckable(true);
    actionFullscreen = new QAction(window);
    actionFullscreen->setObjectName(QStringLiteral("actionFullscreen"));
    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    window->setCentralWidget(centralwidget);
    menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setGeometry(0, 0, 800, 21);
    menuView = new QMenu(menubar);
    menuView->setObjectName(QStringLiteral("menuView"));
    window->setMenuBar(menubar);
    statusbar = new QStatusBar(window);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    window->setStatusBar(statusbar);

    menubar->addAction(menuView->menuAction());
    menuView->addAction(actionScaleToFitWindowSize);
    menuView->addSeparator();
    menuView->addAction(actionFullscreen);

    retranslateUi(window);
}

void Ui_ClientRemoteViewer::retranslateUi(QMainWindow* window)
{
    char const* const context = "ClientRemoteViewer";
    window->setWindowTitle(QCoreApplication::translate(context, "Hauptfenster"));
    actionScaleToFitWindowSize->setText(QCoreApplication::translate(context, "In Fenster einpassen"));
    actionFullscreen->setText(QCoreApplication::translate(context, "Vollbild an / aus"));
    actionFullscreen->setToolTip(QCoreApplication::translate(context, "Vollbild"));
    menuView->setTitle(QCoreApplication::translate(context, "Ansicht"));
}
