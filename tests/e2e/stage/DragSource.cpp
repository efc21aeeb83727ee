// The file manager of the end-to-end flows: a window titled "Dateien" that drags the files named on
// its command line, as their addresses (text/uri-list), when a button is pressed on it. It prints
// "dropped" or "not dropped" after each drag and runs until it is ended.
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
    explicit DragSource(QList<QUrl> urls)
        : QLabel(QStringLiteral("Dateien"))
        , mUrls(std::move(urls))
    {
        setAlignment(Qt::AlignCenter);
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData();
        data->setUrls(mUrls);
        drag->setMimeData(data);
        Qt::DropAction const done = drag->exec(Qt::CopyAction);
        std::printf("%s\n", done == Qt::IgnoreAction ? "not dropped" : "dropped");
        std::fflush(stdout);
    }

private:
    QList<QUrl> mUrls;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls.append(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    DragSource window(urls);
    window.setWindowTitle(QStringLiteral("Dateien"));
    window.resize(160, 80);
    window.show();
    std::printf("shown\n");
    std::fflush(stdout);
    return application.exec();
}
