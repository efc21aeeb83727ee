// A label that shows the avatar the avatar service keeps for an e-mail address, clipped to the
// ellipse inscribed in the label; a double click opens the service's home page in the browser.
// The label fetches the picture itself: "http://<host>/avatar/<md5 of the trimmed, lower-case
// address>?d=<default picture or mm>". It follows at most cMaxRedirects redirects, to http and
// https addresses only; a reply for an address that is no longer the current one is dropped, so a
// slow answer never replaces a newer picture; every reply is released once handled. A reply is
// read up to cMaxAvatarBytes (a longer one is aborted once that much came, and counts as failed),
// and only a picture of at most cMaxAvatarSide pixels each way is decoded. Through an HTTP proxy
// with a login (Qt's application proxy), each request carries that login as UTF-8 Basic
// credentials. The QLabel text and pixmap are never painted. Main thread only (checked in debug
// builds); the service's host is one setting of the process, changed on the main thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <pthread.h>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

class Label_w_Gravatar : public QLabel {
    Q_OBJECT

public:
    static constexpr int cMaxRedirects = 5;
    // The service's pictures are at most 2048 pixels wide and high, and much smaller by default.
    static constexpr qint64 cMaxAvatarBytes = 1 << 20;
    static constexpr int cMaxAvatarSide = 2048;

    explicit Label_w_Gravatar(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    explicit Label_w_Gravatar(QString const& text, QWidget* parent = nullptr, Qt::WindowFlags f = {});
    ~Label_w_Gravatar() override;

    // The service's host (and port), without scheme or slash.
    static QString avatarServiceHost();
    static void setAvatarServiceHost(QString const& host);

    // Requests the avatar of `email` (UTF-8) unless it is the current address and a picture is
    // shown; an empty `defaultImage` asks the service for its "mm" picture.
    void setEmailAddress(std::string const& email, QUrl const& defaultImage);
    QString currentUsedEmailAddress() const;
    // A GET of `url` for the current address, through the label's manager.
    void requestImage(QString const& url);
    void readImage(QNetworkReply* reply);
    // The picture in `data` (its format taken from the data); null when it is none, or larger
    // than cMaxAvatarSide either way. Any thread.
    static QImage decodeAvatar(QByteArray const& data);
    // No overlay is drawn over an avatar: without effect, and nothing calls it.
    void drawOverlay(QPixmap const&);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void checkThread(char const* entry) const;
    void sendRequest(QString const& url, int redirects);
    // Aborts the reply once it brings more than cMaxAvatarBytes.
    static void boundReply(QNetworkReply* reply, qint64 received);

    QNetworkAccessManager* mNetwork = nullptr;
    QString mCurrentAddress;
    QPixmap mAvatar;
    pthread_t mHomeThread;
};
