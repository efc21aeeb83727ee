// The text-fit check as a Qt generic plugin, for the UI tests only: a program started with
// QT_PLUGIN_PATH naming this plugin's folder and QT_QPA_GENERIC_PLUGINS=hxfitcheck:<folder>
// listens on the local socket <folder>/<pid>. Each connection gets the check's answer at once
// (TextFits.h): the line "checked <widgets>", then one line per finding, then the end of the
// connection. Nothing of it is in the program; it lives and answers on the GUI thread.
#include "fit_check/TextFits.h"

#include <QApplication>
#include <QDir>
#include <QGenericPlugin>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>
#include <unistd.h>

namespace hx::fit {

namespace {

class FitCheckServer : public QObject {
public:
    explicit FitCheckServer(QString const& folder)
    {
        QString const name = QDir(folder).filePath(QString::number(::getpid()));
        // A socket of an ended process of the same number is in the way.
        QLocalServer::removeServer(name);
        mServer.setSocketOptions(QLocalServer::UserAccessOption);
        if (!mServer.listen(name)) {
            std::fprintf(stderr, "the text-fit check cannot listen on %s: %s\n", qPrintable(name),
                qPrintable(mServer.errorString()));
            return;
        }
        QObject::connect(&mServer, &QLocalServer::newConnection, this, [this] { answer(); });
    }

    ~FitCheckServer() override { mServer.close(); }

private:
    void answer()
    {
        while (QLocalSocket* asker = mServer.nextPendingConnection()) {
            QObject::connect(asker, &QLocalSocket::disconnected, asker, &QObject::deleteLater);
            // Outside a widget program there is nothing to measure.
            QStringList const found
                = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr ? unfitTexts() : QStringList();
            QByteArray reply = "checked " + QByteArray::number(lastCheckedCount()) + "\n";
            for (QString const& line : found)
                reply += line.toUtf8() + "\n";
            asker->write(reply);
            asker->disconnectFromServer();
        }
    }

    QLocalServer mServer;
};

} // namespace

class FitCheckPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "fit_check.json")

public:
    QObject* create(QString const& key, QString const& socketFolder) override
    {
        if (key.compare(QLatin1String("hxfitcheck"), Qt::CaseInsensitive) != 0 || socketFolder.isEmpty())
            return nullptr;
        return new FitCheckServer(socketFolder);
    }
};

} // namespace hx::fit

#include "FitCheckPlugin.moc"
