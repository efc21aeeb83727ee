// The file manager of the end-to-end flows: a window titled "Dateien" that drags the files named on
// its command line, as their addresses (text/uri-list), when a button is pressed on it; given
// "--text <words>" instead, it drags those words as plain text. It prints "dropped" or "not
// dropped" after each drag and runs until it is ended.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>
#include <utility>

namespace {

class DragSource : public QLabel {
public:
    DragSource(QList<QUrl> urls, QString text)
        : QLabel(QStringLiteral("Dateien"))
        , mUrls(std::move(urls))
        , mText(std::move(text))
    {
        setAlignment(Qt::AlignCenter);
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData();
        if (mUrls.isEmpty())
            data->setText(mText);
        else
            data->setUrls(mUrls);
        drag->setMimeData(data);
        Qt::DropAction const done = drag->exec(Qt::CopyAction);
        std::printf("%s\n", done == Qt::IgnoreAction ? "not dropped" : "dropped");
        std::fflush(stdout);
    }

private:
    QList<QUrl> mUrls;
    QString mText;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QList<QUrl> urls;
    QString text;
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--text"))
        text = QString::fromLocal8Bit(argv[2]);
    else
        for (int i = 1; i < argc; ++i)
            urls.append(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    DragSource window(urls, text);
    window.setWindowTitle(QStringLiteral("Dateien"));
    window.resize(160, 80);
    window.show();
    std::printf("shown\n");
    std::fflush(stdout);
    return application.exec();
}
