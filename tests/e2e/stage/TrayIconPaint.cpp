// What Qt's tray icon on X11 paints into its embedded window, made without a tray: a picture of
// the window's size filled with the panel's background, the icon painted over it by QIcon::paint
// into the whole window, as the tray icon's widget does. So a test compares the icon in the
// panel with its resource picture at the size Qt scales it to, whatever size the panel gives.
//
//   e2e_tray_icon_paint <icon picture> <width> <height> <background #rrggbb> <out.png>
#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <icon picture> <width> <height> <background #rrggbb> <out.png>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QIcon const icon(QString::fromLocal8Bit(argv[1]));
    bool wide = false;
    bool high = false;
    int const width = QByteArray(argv[2]).toInt(&wide);
    int const height = QByteArray(argv[3]).toInt(&high);
    QColor const background(QString::fromLatin1(argv[4]));
    if (icon.isNull() || !wide || !high || width <= 0 || height <= 0 || width > 512 || height > 512
        || !background.isValid()) {
        std::fprintf(stderr, "no icon, size or background to paint\n");
        return 2;
    }
    QImage window(width, height, QImage::Format_RGB32);
    window.fill(background);
    {
        QPainter painter(&window);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        icon.paint(&painter, QRect(0, 0, width, height));
    }
    return window.save(QString::fromLocal8Bit(argv[5]), "PNG") ? 0 : 1;
}
