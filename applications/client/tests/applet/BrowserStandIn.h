// Stands in for the browser of the states' tests: every http and https address QDesktopServices
// would open is kept, in order, for the object's lifetime. Main thread.
#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QString>
#include <QUrl>

#include <string>
#include <vector>

namespace client::test {

class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    BrowserStandIn()
    {
        for (char const* scheme : { "http", "https" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~BrowserStandIn() override
    {
        for (char const* scheme : { "http", "https" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    std::vector<QUrl> opened;

public Q_SLOTS:
    void open(QUrl const& url) { opened.push_back(url); }
};

} // namespace client::test
