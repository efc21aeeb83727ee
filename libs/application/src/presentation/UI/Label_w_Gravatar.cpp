#include "presentation/UI/Label_w_Gravatar.h"

#include "FullLog.h"
#include "UiToolsStyle.h"
#include "sigfwd/sigfwd.h"
#include "threading/ThreadCheck.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>

namespace {

// Which address a request was sent for and how many redirects led to it, carried on the reply.
constexpr char cGravatarAddressProperty[] = "hxGravatarAddress";
constexpr char cGravatarRedirectsProperty[] = "hxGravatarRedirects";

QString& gravatarHost()
{
    static QString host = QStringLiteral("www.gravatar.com");
    return host;
}

} // namespace

Label_w_Gravatar::Label_w_Gravatar(QWidget* parent, Qt::WindowFlags f)
    : Label_w_Gravatar(QString(), parent, f)
{
}

Label_w_Gravatar::Label_w_Gravatar(QString const& text, QWidget* parent, Qt::WindowFlags f)
    : QLabel(text, parent, f)
    , mNetwork(new QNetworkAccessManager(this))
    , mHomeThread(pthread_self())
{
    sigfwd::connectx<void(QNetworkReply*)>(
        mNetwork, "2finished(QNetworkReply * )", [this](QNetworkReply* reply) { readImage(reply); });
}

Label_w_Gravatar::~Label_w_Gravatar()
{
    mNetwork->deleteLater();
}

QString Label_w_Gravatar::avatarServiceHost()
{
    return gravatarHost();
}

void Label_w_Gravatar::setAvatarServiceHost(QString const& host)
{
    gravatarHost() = host;
}

void Label_w_Gravatar::checkThread([[maybe_unused]] char const* entry) const
{
    HX_CHECK_THREAD(pthread_equal(pthread_self(), mHomeThread), mHomeThread, entry);
}

void Label_w_Gravatar::setEmailAddress(std::string const& email, QUrl const& defaultImage)
{
    checkThread("Label_w_Gravatar::setEmailAddress");
    QString const address = QString::fromUtf8(email.data(), static_cast<qsizetype>(email.size()));
    if (address == mCurrentAddress && !mAvatar.isNull())
        return;
    QByteArray const digest
        = QCryptographicHash::hash(address.trimmed().toLower().toUtf8(), QCryptographicHash::Md5).toHex();
    QString const url = QStringLiteral("http://") + gravatarHost() + QStringLiteral("/avatar/")
        + QString::fromLatin1(digest) + QStringLiteral("?d=")
        + (defaultImage.isEmpty() ? QStringLiteral("mm") : defaultImage.toString());
    HX_LOG(LogProfile) << "[Gravatar] Requesting gravatar: " << email << " from url " << url.toStdString() << std::endl;
    mCurrentAddress = address;
    requestImage(url);
}

QString Label_w_Gravatar::currentUsedEmailAddress() const
{
    return mCurrentAddress;
}

void Label_w_Gravatar::requestImage(QString const& url)
{
    checkThread("Label_w_Gravatar::requestImage");
    sendRequest(url, 0);
}

void Label_w_Gravatar::sendRequest(QString const& url, int redirects)
{
    QNetworkRequest request { QUrl(url) };
    // Redirects are ours to follow: Qt's own would follow up to 50, to any address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt answers an HTTP proxy's Basic challenge in Latin-1, which makes a login with an umlaut
    // another one: the proxy's login goes with the request, in UTF-8, as the tunnel sends it. Only
    // with a plain request, which the proxy reads: an https one (a redirect may lead there) carries
    // its headers through the proxy's tunnel to the picture's host. The proxy is the one Qt takes
    // for this address: the application's may answer per target, and none for a loopback host.
    QNetworkProxy const proxy = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(request.url())).constFirst();
    if (proxy.type() == QNetworkProxy::HttpProxy && !proxy.user().isEmpty()
        && request.url().scheme() == QLatin1String("http"))
        request.setRawHeader(
            "Proxy-Authorization", "Basic " + (proxy.user() + QLatin1Char(':') + proxy.password()).toUtf8().toBase64());
    QNetworkReply* reply = mNetwork->get(request);
    reply->setProperty(cGravatarAddressProperty, mCurrentAddress);
    reply->setProperty(cGravatarRedirectsProperty, redirects);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        bool known = false;
        qint64 const announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            boundReply(reply, announced);
    });
    // Nothing is read before the end, so all that came is still there: aborted as soon as that is
    // over the bound. (The progress signal comes at most every 100 ms; a read buffer size of Qt's
    // would stall the reply below the bound.)
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { boundReply(reply, reply->bytesAvailable()); });
}

void Label_w_Gravatar::boundReply(QNetworkReply* reply, qint64 received)
{
    if (received <= cMaxAvatarBytes || !reply->isRunning())
        return;
    HX_LOG(LogWarning) << "[Gravatar] reply of more than " << cMaxAvatarBytes
                       << " bytes not read: " << reply->url().toString().toStdString() << std::endl;
    reply->abort();
}

QImage Label_w_Gravatar::decodeAvatar(QByteArray const& data)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The decoders allocate what the header claims: judged before anything is decoded.
    QSize const size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > cMaxAvatarSide || size.height() > cMaxAvatarSide)
        return {};
    QImage picture = reader.read();
    if (picture.width() > cMaxAvatarSide || picture.height() > cMaxAvatarSide)
        return {};
    return picture;
}

void Label_w_Gravatar::readImage(QNetworkReply* reply)
{
    checkThread("Label_w_Gravatar::readImage");
    reply->deleteLater();
    // A slow answer for an address shown before must not replace the current one's picture.
    if (reply->property(cGravatarAddressProperty).toString() != mCurrentAddress)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        QPixmap const empty;
        tools::assignScaled(this, &empty);
        return;
    }
    QUrl const target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty()) {
        int const redirects = reply->property(cGravatarRedirectsProperty).toInt() + 1;
        QString const scheme = target.scheme();
        if (redirects > cMaxRedirects || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            HX_LOG(LogWarning) << "[Gravatar] redirect not followed (" << redirects
                               << "): " << target.toString().toStdString() << std::endl;
            return;
        }
        sendRequest(target.toString(), redirects);
        return;
    }
    // A body that is no picture keeps the picture shown before.
    QImage const picture = decodeAvatar(reply->read(cMaxAvatarBytes));
    bool const loaded = !picture.isNull();
    if (loaded) {
        mAvatar = QPixmap::fromImage(picture);
        update();
    }
    HX_LOG(LogProfile) << "[Gravatar] got image from gravatar service. Could be read: " << (loaded ? 1 : 0)
                       << std::endl;
}

void Label_w_Gravatar::drawOverlay(QPixmap const&)
{
}

void Label_w_Gravatar::paintEvent(QPaintEvent*)
{
    int const w = width();
    int const h = height();
    QPainter painter(this);
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(-1, -1, w + 1, h + 1));
    painter.setClipPath(ellipse, Qt::ReplaceClip);
    if (mAvatar.isNull())
        return;
    QPixmap const scaled = mAvatar.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawPixmap(QRect(0, 0, w, h), scaled);
}

void Label_w_Gravatar::mouseDoubleClickEvent(QMouseEvent*)
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://") + gravatarHost()));
}
