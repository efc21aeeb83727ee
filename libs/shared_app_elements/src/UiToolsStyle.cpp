/*
 * Styles widgets, works with monitor rectangles and points, and writes geometry to a text file.
 * The colour functions keep no record of their own: they edit the text of the widget's style sheet
 * and set it again through setSheet. The functions that load a sheet from the resources replace
 * the whole text, so they belong before any colour change, which would otherwise be lost. Monitor
 * numbers are positions in the list that monitors() returns. The log file is the one piece of
 * shared state; it has no lock and relies on the print functions running on the main thread.
 */
#include "UiToolsStyle.h"
#include "threading/MainThreadCheck.h"

#include <QCheckBox>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tools {

namespace {

// The object name as written in the sheet files; applyScrollBarSheet swaps it for the name of the
// actual bar, in both scroll bar sheets.
constexpr char cScrollBarPlaceholder[] = "chatRecordVerticalScrollBar";

// The bytes of a style-sheet resource up to its first zero byte; false when it does not open.
bool readStyleSheet(QString const& path, QString* sheet)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    qsizetype const end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    *sheet = QString::fromUtf8(bytes);
    return true;
}

// When the resource does not open, the widget keeps the sheet it had.
void applyStyleSheet(QWidget* widget, QString const& path)
{
    QString sheet;
    if (readStyleSheet(path, &sheet))
        widget->setStyleSheet(sheet);
}

// The bar's object name and the name put into the sheet must be the same text, since Qt matches id
// selectors against the object name. The name is set even when the sheet cannot be read.
void applyScrollBarSheet(QScrollBar* bar, QString const& name, QString const& path)
{
    bar->setObjectName(name);
    QString sheet;
    if (!readStyleSheet(path, &sheet))
        return;
    sheet.replace(QLatin1String(cScrollBarPlaceholder), name);
    bar->setStyleSheet(sheet);
}

void setSheet(QWidget* widget, QString const& sheet)
{
    widget->setStyleSheet(sheet);
    widget->update();
}

// Replaces what stands between the first occurrence of the key and the next ";", or the end of the
// text if none follows. With key "background-color:" and value "blue",
// "background-color:red;margin:0" becomes "background-color:blue;margin:0". A sheet without the
// key stays as it is; setColorEntry, in contrast, adds a missing entry.
void replaceValueAfter(QWidget* widget, QLatin1String key, QString const& value)
{
    QString sheet = widget->styleSheet();
    qsizetype const at = sheet.indexOf(key);
    if (at < 0)
        return;
    qsizetype const start = at + key.size();
    qsizetype end = sheet.indexOf(QLatin1Char(';'), start);
    if (end < 0)
        end = sheet.size();
    sheet.replace(start, end - start, value);
    setSheet(widget, sheet);
}

QString rgbText(QColor const& color)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

// Compares the key with the start of each trimmed entry, so "color:" does not match
// "background-color:". The first match keeps its text up to the colon and gets a new value:
// "color:red;margin:0" with the colour 1, 2, 3 becomes "color:rgb(1,2,3);margin:0". Without a
// match the entry goes to the front.
void setColorEntry(QWidget* widget, QLatin1String key, QColor const& color)
{
    QStringList parts = widget->styleSheet().split(QLatin1Char(';'));
    bool found = false;
    for (QString& part : parts) {
        if (part.trimmed().startsWith(key)) {
            part = part.left(part.indexOf(QLatin1Char(':')) + 1) + rgbText(color);
            found = true;
            break;
        }
    }
    if (!found)
        parts.prepend(key + rgbText(color) + QLatin1Char(';'));
    setSheet(widget, parts.join(QLatin1Char(';')));
}

// Opened by the first line written and then kept open, so the file is emptied once per run and
// later lines are added to it.
std::FILE* gGeometryLog = nullptr;

void writeGeometryLine(std::string const& line)
{
    if (gGeometryLog == nullptr) {
        // The relative name places the file in the current working directory. O_NOFOLLOW makes the
        // open fail if that name is a symbolic link, and 0600 limits a newly created file to its
        // owner. After a failure the line is dropped and the next one tries again.
        int const fd = ::open("protokoll_rects.txt", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        gGeometryLog = fdopen(fd, "w");
        // The descriptor belongs to the stream only once fdopen has succeeded; until then it has
        // to be closed here.
        if (gGeometryLog == nullptr) {
            ::close(fd);
            return;
        }
    }
    std::fputs((line + "\r\n").c_str(), gGeometryLog);
    // Flushed line by line, so what was logged before a crash is already handed to the system.
    std::fflush(gGeometryLog);
}

std::string rectText(QRect const& r)
{
    return " : x=" + std::to_string(r.x()) + " y=" + std::to_string(r.y()) + " w=" + std::to_string(r.width())
        + " h=" + std::to_string(r.height());
}

std::string sizeText(QSize const& s)
{
    return " w=" + std::to_string(s.width()) + " h=" + std::to_string(s.height());
}

std::string posText(QPoint const& p)
{
    return " x=" + std::to_string(p.x()) + " y=" + std::to_string(p.y());
}

} // namespace

void setPixelSizeTo(QWidget* widget, int pixels)
{
    HX_CHECK_MAIN_THREAD("tools::setPixelSizeTo");
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

// The picture now shown sets the target size, and the label's own size serves only while there is
// none. The proportions are kept, so the result can be smaller than the target: 200x200 into
// 100x50 gives 50x50.
void assignScaled(QLabel* label, QPixmap const* picture)
{
    HX_CHECK_MAIN_THREAD("tools::assignScaled");
    QPixmap const shown = label->pixmap();
    QSize const target = shown.isNull() ? label->size() : shown.size();
    label->setPixmap(picture->scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

PixmapWithNumber::PixmapWithNumber(QPixmap const& picture, QSize const& size, int badgeInset, int fontSize, int maximum)
    : mPicture(picture)
    , mSize(size)
    , mBadgeInset(badgeInset)
    , mFontSize(fontSize)
    , mMaximum(maximum)
{
}

PixmapWithNumber::~PixmapWithNumber() = default;

// Zero and negative numbers give the plain scaled picture; a number above the maximum shows "*",
// so with a maximum of 99, 99 is written out and 100 is not. The text box sits 2 pixels higher
// than the inset: a 40x40 picture with inset 4 gives x=4, y=2, 32 wide and 32 high.
QPixmap PixmapWithNumber::withNumber(int number) const
{
    HX_CHECK_MAIN_THREAD("PixmapWithNumber::withNumber");
    QPixmap picture = mPicture.scaled(mSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (number <= 0)
        return picture;
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Arial"), mFontSize, QFont::Bold));
    QRect const box(
        mBadgeInset, mBadgeInset - 2, picture.width() - 2 * mBadgeInset, picture.height() - 2 * mBadgeInset);
    QString const text = number > mMaximum ? QStringLiteral("*") : QString::number(number);
    // Clipped to the box: the count never reaches the picture's edge.
    painter.drawText(box, Qt::AlignCenter, text);
    return picture;
}

void replaceBGColorInStyleSheet(QWidget* widget, QString const& value)
{
    HX_CHECK_MAIN_THREAD("tools::replaceBGColorInStyleSheet");
    replaceValueAfter(widget, QLatin1String("background-color:"), value);
}

void replaceColorInStyleSheet(QWidget* widget, QString const& value)
{
    HX_CHECK_MAIN_THREAD("tools::replaceColorInStyleSheet");
    replaceValueAfter(widget, QLatin1String("color:"), value);
}

void setTextColorByPalette(QWidget* widget, QColor const& color)
{
    HX_CHECK_MAIN_THREAD("tools::setTextColorByPalette");
    setColorEntry(widget, QLatin1String("color:"), color);
}

void setBackgroundColorByPalette(QWidget* widget, QColor const& color)
{
    HX_CHECK_MAIN_THREAD("tools::setBackgroundColorByPalette");
    setColorEntry(widget, QLatin1String("background-color:"), color);
}

void setBorderColorByPalette(QWidget* widget, QColor const& color)
{
    HX_CHECK_MAIN_THREAD("tools::setBorderColorByPalette");
    setColorEntry(widget, QLatin1String("border-color:"), color);
}

// Reads back the form that rgbText writes. The first background-color entry decides: a named
// colour, a "#" value, fewer than three numbers or a part that is no integer gives an invalid
// QColor, as does a sheet without the entry.
QColor getBackgroundColorFromStyleSheet(QWidget* widget)
{
    HX_CHECK_MAIN_THREAD("tools::getBackgroundColorFromStyleSheet");
    for (QString const& part : widget->styleSheet().split(QLatin1Char(';'))) {
        if (!part.trimmed().startsWith(QLatin1String("background-color:")))
            continue;
        qsizetype const open = part.indexOf(QLatin1String("rgb("));
        qsizetype const close = part.indexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            return {};
        QStringList const pieces = part.mid(open + 4, close - open - 4).split(QLatin1Char(','));
        if (pieces.size() < 3)
            return {};
        int values[3];
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            values[i] = pieces[i].trimmed().toInt(&ok);
            if (!ok)
                return {};
        }
        return QColor(values[0], values[1], values[2]);
    }
    return {};
}

void setStylesheetForScrollbar(QScrollBar* bar, QString name)
{
    HX_CHECK_MAIN_THREAD("tools::setStylesheetForScrollbar");
    applyScrollBarSheet(bar, name, QStringLiteral(":/Stysheet-Files/chatRecordVerticalScrollBar.qss"));
}

void setStylesheetForScrollbarInTextInput(QScrollBar* bar, QString name)
{
    HX_CHECK_MAIN_THREAD("tools::setStylesheetForScrollbarInTextInput");
    applyScrollBarSheet(bar, name, QStringLiteral(":/Stysheet-Files/inputBoxVerticalScrollBar.qss"));
}

void setStylesheetForMenu(QMenu* menu)
{
    HX_CHECK_MAIN_THREAD("tools::setStylesheetForMenu");
    applyStyleSheet(menu, QStringLiteral(":/Stysheet-Files/context_menu.qss"));
    setPixelSizeTo(menu, 14);
}

void setStylesheetForCheckBox(QCheckBox* box)
{
    HX_CHECK_MAIN_THREAD("tools::setStylesheetForCheckBox");
    applyStyleSheet(box, QStringLiteral(":/Stysheet-Files/QCheckBox.qss"));
}

void setStylesheetForRadioButton(QRadioButton* button)
{
    HX_CHECK_MAIN_THREAD("tools::setStylesheetForRadioButton");
    applyStyleSheet(button, QStringLiteral(":/Stysheet-Files/QRadioButton.qss"));
}

// The index in this list is the monitor number that showingMonitorOf returns and showFullScreenOn
// takes; fetch it anew after screens were added or removed.
std::vector<QRect> monitors()
{
    HX_CHECK_MAIN_THREAD("tools::monitors");
    std::vector<QRect> rects;
    for (QScreen const* screen : QGuiApplication::screens())
        rects.push_back(screen->geometry());
    return rects;
}

// The exact union of the monitors: gaps between screens of different size stay outside, whereas
// virtualScreen gives one rectangle around everything.
QRegion monitorRgn()
{
    HX_CHECK_MAIN_THREAD("tools::monitorRgn");
    QRegion all;
    for (QRect const& r : monitors())
        all += r;
    return all;
}

QRect virtualScreen()
{
    HX_CHECK_MAIN_THREAD("tools::virtualScreen");
    QScreen const* primary = QGuiApplication::primaryScreen();
    return primary ? primary->virtualGeometry() : QRect();
}

int showingMonitorOf(QWidget* widget)
{
    HX_CHECK_MAIN_THREAD("tools::showingMonitorOf");
    QRect const shown(widget->mapToGlobal(widget->pos()), widget->size());
    std::vector<QRect> const screens = monitors();
    int best = 0;
    long long bestArea = -1;
    for (size_t i = 0; i < screens.size(); ++i) {
        QRect const common = screens[i].intersected(shown);
        long long const area = common.isEmpty() ? 0 : (long long)common.width() * common.height();
        // Starting from -1, the first screen is accepted even with no overlap; of equal areas the
        // later index wins.
        if (area >= bestArea) {
            best = int(i);
            bestArea = area;
        }
    }
    return best;
}

// The widget is moved onto the monitor first, so that full screen takes effect there. An index
// outside the list changes nothing.
void showFullScreenOn(int index, QWidget* widget)
{
    HX_CHECK_MAIN_THREAD("tools::showFullScreenOn");
    std::vector<QRect> const screens = monitors();
    if (index < 0 || size_t(index) >= screens.size())
        return;
    widget->setGeometry(screens[size_t(index)]);
    widget->showFullScreen();
}

void forceDefaultGeometry(QWidget*)
{
    HX_CHECK_MAIN_THREAD("tools::forceDefaultGeometry");
}

// showNormal comes first because raising does not restore a minimised window; it also ends a
// maximised or full-screen state.
void bringToFront(QWidget* window)
{
    HX_CHECK_MAIN_THREAD("tools::bringToFront");
    window->showNormal();
    window->raise();
    window->activateWindow();
}

QRect translate(QRect const& r, QPoint const& p)
{
    return r.translated(p);
}

// Each side moves out by n, so width and height grow by 2n: 5x5 at (10,10) with n=2 becomes 9x9 at
// (8,8).
QRect enlarge(QRect const& r, unsigned int n)
{
    int const by = int(n);
    return r.adjusted(-by, -by, by, by);
}

QPoint negate(QPoint const& p)
{
    return QPoint(-p.x(), -p.y());
}

int manhattanDistance(QPoint const& a, QPoint const& b)
{
    return (a - b).manhattanLength();
}

// At equal distance b is chosen.
QPoint selectNearest(QPoint const& p, QPoint const& a, QPoint const& b)
{
    return unsigned((p - a).manhattanLength()) < unsigned((p - b).manhattanLength()) ? a : b;
}

void printText(char const* text)
{
    HX_CHECK_MAIN_THREAD("tools::printText");
    writeGeometryLine(text);
}

// The pointer is dereferenced unchecked, so r must not be null.
void printRect(char const* text, QRect* r)
{
    HX_CHECK_MAIN_THREAD("tools::printRect");
    writeGeometryLine(text + rectText(*r));
}

void printSize(char const* text, QSize s)
{
    HX_CHECK_MAIN_THREAD("tools::printSize");
    writeGeometryLine(text + sizeText(s));
}

void printPos(char const* text, QPoint p)
{
    HX_CHECK_MAIN_THREAD("tools::printPos");
    writeGeometryLine(text + posText(p));
}

// The caption is written before the null check, so a null widget still leaves its line in the log.
void printWidgetGeom(char const* text, QWidget* widget)
{
    HX_CHECK_MAIN_THREAD("tools::printWidgetGeom");
    writeGeometryLine(text);
    if (widget == nullptr)
        return;
    writeGeometryLine("  pos" + posText(widget->pos()));
    writeGeometryLine("  minimumSize" + sizeText(widget->minimumSize()));
    writeGeometryLine("  maximumSize" + sizeText(widget->maximumSize()));
    writeGeometryLine("  sizeHint" + sizeText(widget->sizeHint()));
    writeGeometryLine("  size" + sizeText(widget->size()));
}

} // namespace tools
