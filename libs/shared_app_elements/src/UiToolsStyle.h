// tools:: look and place of widgets: font pixel sizes, scaled pictures, colour entries inside a
// widget's style sheet, the style sheets kept in the application's resources, a picture with a
// number badge, the monitors, rectangle and point helpers of the remote screen, bringing a window
// to the front, and debugging lines about geometries in "protokoll_rects.txt".
//
// Nothing reports an error: a style sheet that does not open changes nothing, a debugging file
// that does not open is tried again on the next line. Main thread, as the widgets are (checked in debug builds); the
// rectangle and point helpers on any thread.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QRadioButton;
class QScrollBar;
class QWidget;

namespace tools {

// A copy of the widget's font with that pixel size.
void setPixelSizeTo(QWidget* widget, int pixels);
// The picture, smoothly scaled keeping its aspect ratio, to the size of the label's current
// picture, or to the label's size when it shows none.
void assignScaled(QLabel* label, QPixmap const* picture);

// A tray icon or a button with a count on it. The inherited picture stays null.
class PixmapWithNumber : public QPixmap {
public:
    PixmapWithNumber(QPixmap const& picture, QSize const& size, int badgeInset, int fontSize, int maximum);
    ~PixmapWithNumber() override;

    // The picture scaled to the size (aspect ratio ignored); above 0, the number in white bold
    // "Arial" centred in the box inset by badgeInset (its top edge 2 higher), "*" above maximum.
    QPixmap withNumber(int number) const;

private:
    QPixmap mPicture;
    QSize mSize;
    int mBadgeInset;
    int mFontSize;
    int mMaximum;
};

// The text after the first "background-color:" (respectively "color:", which may be the tail of
// another key) up to the next ";" becomes the value; up to the end when no ";" follows.
void replaceBGColorInStyleSheet(QWidget* widget, QString const& value);
void replaceColorInStyleSheet(QWidget* widget, QString const& value);
// The first declaration whose trimmed text starts with the key gets "rgb(r,g,b)" after its first
// ":"; without one, "<key>rgb(r,g,b);" goes in front of the sheet as a declaration of its own.
void setTextColorByPalette(QWidget* widget, QColor const& color);
void setBackgroundColorByPalette(QWidget* widget, QColor const& color);
void setBorderColorByPalette(QWidget* widget, QColor const& color);
// The opaque colour of the first "background-color:" declaration written as rgb(r,g,b); invalid
// without one or when its numbers do not read.
QColor getBackgroundColorFromStyleSheet(QWidget* widget);

// The sheets of ":/Stysheet-Files/" with "chatRecordVerticalScrollBar" replaced by the name, which
// the bar also takes as its object name.
void setStylesheetForScrollbar(QScrollBar* bar, QString name);
void setStylesheetForScrollbarInTextInput(QScrollBar* bar, QString name);
// Its sheet when the resources hold one; then the font's pixel size 14 in any case.
void setStylesheetForMenu(QMenu* menu);
void setStylesheetForCheckBox(QCheckBox* box);
void setStylesheetForRadioButton(QRadioButton* button);

// Every screen's geometry by screen number, their union, and the virtual desktop that spans them.
std::vector<QRect> monitors();
QRegion monitorRgn();
QRect virtualScreen();
// The screen that shows the largest part of the widget; on a tie the later one; 0 without screens.
int showingMonitorOf(QWidget* widget);
// Full screen on that screen number; another number does nothing.
void showFullScreenOn(int index, QWidget* widget);
// Does nothing: windows keep the geometry they have.
void forceDefaultGeometry(QWidget* widget);
// Shown normal (not minimised), raised and activated.
void bringToFront(QWidget* window);

QRect translate(QRect const& r, QPoint const& p);
// Grown by n on every side.
QRect enlarge(QRect const& r, unsigned int n);
QPoint negate(QPoint const& p);
int manhattanDistance(QPoint const& a, QPoint const& b);
// `a` when strictly nearer to p (Manhattan length, compared unsigned), else `b`.
QPoint selectNearest(QPoint const& p, QPoint const& a, QPoint const& b);

// One line each into "protokoll_rects.txt" of the working folder (emptied when the process first
// opens it, "\r\n" line ends, flushed per line).
void printText(char const* text);
void printRect(char const* text, QRect* r);
void printSize(char const* text, QSize s);
void printPos(char const* text, QPoint p);
// The text, then for a widget its position, minimum, maximum, hinted and current size indented.
void printWidgetGeom(char const* text, QWidget* widget);

} // namespace tools
