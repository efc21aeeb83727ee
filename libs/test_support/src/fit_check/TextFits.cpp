/*
 * Measures the texts of all shown windows and lists those that do not fit. unfitTexts settles
 * pending layouts, walks each window and hands its widgets to checkWidget, which picks a check by
 * widget class. That check rebuilds the style option the widget paints with and fills a ShownText
 * with the size needed and the room given. judge then compares the two, follows the text up
 * through the parents for clipping, and appends at most one line per text to the list passed
 * along. The widget count is kept beside the list in a global, so lastCheckedCount is meaningful
 * only after unfitTexts has run.
 */
#include "fit_check/TextFits.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>

#include <cmath>

namespace hx::fit {

namespace {

// Reset at the start of each walk and raised per widget. It has no lock, so it relies on the walk
// and its reader sharing one thread.
int gChecked = 0;

// A text as the widget shows it: the size it needs in the widget's font, the room the style gives
// it (in the widget's coordinates) and how it is aligned there.
struct ShownText {
    QString text;
    QSize need;
    QRect room;
    // Tool buttons, tabs and group boxes leave this default; labels, line edits and the other
    // buttons pass their own.
    Qt::Alignment alignment = Qt::AlignCenter;
};

QString sizeText(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The object names from the window down to the widget, the class where a widget has none.
QString pathOf(QWidget const* widget)
{
    QStringList names;
    // The window's own name is included before the walk stops, giving for example
    // "settings/(QFrame)/okButton".
    for (QWidget const* at = widget; at != nullptr; at = at->isWindow() ? nullptr : at->parentWidget())
        names.prepend(at->objectName().isEmpty()
                ? QStringLiteral("(%1)").arg(QLatin1String(at->metaObject()->className()))
                : at->objectName());
    return names.join(QLatin1Char('/'));
}

QString described(QWidget const* widget, QString const& text)
{
    QString shown = text;
    // A finding must stay on one line, because the list is sent out line by line.
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    // All four values go into one arg call, which replaces the markers in a single pass; a "%3"
    // inside a widget's text is therefore left as it is.
    return QStringLiteral("%1 \"%2\" %3 in window \"%4\"")
        .arg(QLatin1String(widget->metaObject()->className()), shown, pathOf(widget), widget->window()->windowTitle());
}

// True only for the viewport itself, not for the widgets inside it; unclipped therefore asks this
// of each parent it is about to enter.
bool insideScrolledView(QWidget const* widget)
{
    auto const* area = qobject_cast<QAbstractScrollArea const*>(widget->parentWidget());
    return area != nullptr && area->viewport() == widget;
}

// The part of `rect` (in the widget's coordinates) that the widget and its ancestors up to its
// window let show. A scroll area's view ends the walk: what it scrolls away is not cut.
QRect unclipped(QWidget const* widget, QRect rect, QWidget const** clipper)
{
    QRect visible = rect & widget->rect();
    *clipper = visible == rect ? nullptr : widget;
    // Sum of the positions passed so far: it maps the widget's coordinates to those of the
    // ancestor being looked at, and its negative maps back.
    QPoint offset;
    for (QWidget const* at = widget; !at->isWindow();) {
        QWidget const* parent = at->parentWidget();
        if (parent == nullptr || insideScrolledView(parent))
            break;
        offset += at->pos();
        at = parent;
        // Example: a text 100 wide in a widget at x = 10 of a parent 80 wide covers 10 to 109
        // there. The cut leaves 10 to 79, which is 0 to 69 in the widget, so 70 pixels show.
        QRect const inParent = visible.translated(offset) & at->rect();
        // Only the first ancestor that cuts is kept, so the finding names the innermost one even
        // if outer ones cut more.
        if (inParent.translated(-offset) != visible && *clipper == nullptr)
            *clipper = at;
        visible = inParent.translated(-offset);
    }
    return visible;
}

void judge(QWidget const* widget, ShownText const& shown, QStringList& found)
{
    // Nothing to show, nothing to cut (an empty rich text: "<b></b>").
    if (shown.need.isEmpty())
        return;
    QString const what = described(widget, shown.text);
    // Text larger than its room is reported here and goes no further, so the same text is not
    // listed a second time as clipped.
    if (shown.need.width() > shown.room.width() || shown.need.height() > shown.room.height()) {
        found << QStringLiteral("%1: text %2, room %3").arg(what, sizeText(shown.need), sizeText(shown.room.size()));
        return;
    }
    // The text fits, so it is placed in the room as the widget aligns it, mirrored for
    // right-to-left layouts. Only this rectangle is tested for clipping; empty room cut off by a
    // parent does not matter.
    QRect const place = QStyle::alignedRect(widget->layoutDirection(), shown.alignment, shown.need, shown.room);
    QWidget const* clipper = nullptr;
    QRect const visible = unclipped(widget, place, &clipper);
    if (visible != place) {
        found << QStringLiteral("%1: text %2, of it shown %3 (cut by %4)")
                     .arg(what, sizeText(shown.need), sizeText(visible.size()), pathOf(clipper));
    }
}

// The rectangle QLabel lays its text out in: the contents less margin and indent.
QRect labelRoom(QLabel const* label)
{
    int const margin = label->margin();
    QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    // Resolves left and right for the layout direction, so that the indent below is taken from the
    // edge the text really starts at.
    Qt::Alignment const align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    int indent = label->indent();
    // A negative indent means automatic: with a frame it is half the width of an "x" less the
    // margin, so an 8 pixel "x" and a margin of 1 give 3. Without a frame it stays negative and
    // takes nothing.
    if (indent < 0 && label->frameWidth() > 0)
        indent = QFontMetrics(label->font()).horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    // The indent applies only to an edge the text is aligned to; centred text keeps the full room
    // in that direction.
    if (indent > 0) {
        if (align & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (align & Qt::AlignRight)
            room.setRight(room.right() - indent);
        if (align & Qt::AlignTop)
            room.setTop(room.top() + indent);
        if (align & Qt::AlignBottom)
            room.setBottom(room.bottom() - indent);
    }
    return room;
}

void checkLabel(QLabel const* label, QStringList& found)
{
    QString const text = label->text();
    // The avatar label paints its picture only, never its text.
    if (text.isEmpty() || label->inherits("Label_w_Gravatar"))
        return;
    ShownText shown { text, {}, labelRoom(label), label->alignment() };
    // With automatic format the text itself decides, by the same Qt test for markup, whether it is
    // laid out as rich text.
    bool const rich
        = label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        // A text document has a margin of its own by default, which would add to the size needed.
        document.setDocumentMargin(0);
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
        document.setDefaultTextOption(option);
        document.setHtml(text);
        // The width has to be set before the height is read, since wrapping decides the height.
        // The ideal width can still exceed it when a single word is too long to break.
        document.setTextWidth(shown.room.width());
        // Sizes are fractional here; rounding up keeps a text of 102.3 pixels from passing in a
        // room of 102.
        shown.need = QSize(int(std::ceil(document.idealWidth())), int(std::ceil(document.size().height())));
    } else {
        QFontMetrics const metrics(label->font());
        // Only a label with a buddy treats "&" as a shortcut mark. Without one the character is
        // painted and has to be counted in the width.
        int const mnemonic = label->buddy() != nullptr ? int(Qt::TextShowMnemonic) : 0;
        // Wrapped text is measured at the room's width with practically unlimited height (1 << 20
        // pixels), so the result shows how tall it becomes. Unwrapped text breaks only at its own
        // line ends.
        shown.need = label->wordWrap()
            ? metrics.boundingRect(QRect(0, 0, shown.room.width(), 1 << 20), Qt::TextWordWrap | mnemonic, text).size()
            : metrics.size(mnemonic, text);
    }
    // A label that elides by design paints what fits and keeps the whole text as its tool tip.
    if (label->inherits("ElidedLabel") && label->toolTip() == text)
        shown.need.setWidth(std::min(shown.need.width(), shown.room.width()));
    judge(label, shown, found);
}

// Fills the option from the button's current state, because the rectangle the style returns can
// depend on flags such as flat, default or menu. The result is in the button's own coordinates, as
// judge expects.
ShownText buttonText(QAbstractButton const* button, QStyle::SubElement contents, Qt::Alignment alignment)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (auto const* push = qobject_cast<QPushButton const*>(button)) {
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (push->menu() != nullptr)
            option.features |= QStyleOptionButton::HasMenu;
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
    }
    ShownText shown { option.text, QFontMetrics(button->font()).size(Qt::TextShowMnemonic, option.text),
        button->style()->subElementRect(contents, &option, button), alignment };
    if (!option.icon.isNull()) {
        // Icon and text are measured as one block with 4 pixels between them: a text of 60x14
        // beside an icon of 16x16 needs 80x16.
        shown.need.rwidth() += option.iconSize.width() + 4;
        shown.need.setHeight(std::max(shown.need.height(), option.iconSize.height()));
    }
    // The menu arrow takes its width from the contents, so that part is not available to the text.
    if (option.features & QStyleOptionButton::HasMenu)
        shown.room.setWidth(
            shown.room.width() - button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button));
    return shown;
}

void checkToolButton(QToolButton const* button, QStringList& found)
{
    Qt::ToolButtonStyle const look = button->toolButtonStyle();
    // A button set to show only its icon still shows its text when it has no icon, so it is
    // skipped only if the icon exists.
    bool const iconOnly = !button->icon().isNull() && look == Qt::ToolButtonIconOnly;
    if (button->text().isEmpty() || iconOnly)
        return;
    // The room is the whole button less the style's default frame on each side, not a rectangle
    // asked from the style as for other buttons.
    int const frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    ShownText shown { button->text(), QFontMetrics(button->font()).size(Qt::TextShowMnemonic, button->text()),
        button->rect().adjusted(frame, frame, -frame, -frame) };
    if (!button->icon().isNull() && look == Qt::ToolButtonTextBesideIcon)
        shown.need.rwidth() += button->iconSize().width() + 4;
    // An icon above the text adds to the height, where one beside it adds to the width.
    if (!button->icon().isNull() && look == Qt::ToolButtonTextUnderIcon)
        shown.need.rheight() += button->iconSize().height() + 4;
    judge(button, shown, found);
}

// Each kind of button has its own contents rectangle in the style. A button of another class
// matches no branch and is not measured, though it has been counted.
void checkButton(QAbstractButton const* button, QStringList& found)
{
    if (button->text().isEmpty())
        return;
    Qt::Alignment const besideIndicator = Qt::AlignLeft | Qt::AlignVCenter;
    if (auto const* push = qobject_cast<QPushButton const*>(button))
        judge(push, buttonText(push, QStyle::SE_PushButtonContents, Qt::AlignCenter), found);
    else if (auto const* check = qobject_cast<QCheckBox const*>(button))
        judge(check, buttonText(check, QStyle::SE_CheckBoxContents, besideIndicator), found);
    else if (auto const* radio = qobject_cast<QRadioButton const*>(button))
        judge(radio, buttonText(radio, QStyle::SE_RadioButtonContents, besideIndicator), found);
    else if (auto const* tool = qobject_cast<QToolButton const*>(button))
        checkToolButton(tool, found);
}

void checkLineEdit(QLineEdit const* edit, QStringList& found)
{
    // A typed secret longer than its field scrolls there, as in any line edit; its dots tell a
    // person nothing to read.
    if (edit->echoMode() != QLineEdit::Normal && !edit->displayText().isEmpty())
        return;
    // An empty field shows its placeholder, so that is measured instead. This holds for password
    // fields too, whose placeholder is readable text.
    QString const text = edit->displayText().isEmpty() ? edit->placeholderText() : edit->displayText();
    if (text.isEmpty())
        return;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (edit->isReadOnly())
        option.state |= QStyle::State_ReadOnly;
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    room = room.marginsRemoved(edit->textMargins());
    // QLineEdit keeps two pixels each side, and one for the cursor after the text.
    room.adjust(2, 0, -2, 0);
    QFontMetrics const metrics(edit->font());
    // The extra pixel is the cursor's. A style rectangle 100 wide leaves 96 after the adjustment,
    // so a text of up to 95 pixels passes.
    ShownText const shown { text, QSize(metrics.horizontalAdvance(text) + 1, metrics.height()), room,
        edit->alignment() };
    judge(edit, shown, found);
}

// Each tab is judged separately but in the bar's coordinates, so a text that reaches past the
// bar's own rectangle is reported as cut by the bar.
void checkTabBar(QTabBar const* bar, QStringList& found)
{
    QFontMetrics const metrics(bar->font());
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i) || bar->tabText(i).isEmpty())
            continue;
        QStyleOptionTab option;
        option.initFrom(bar);
        // Replaces the whole bar's rectangle from initFrom with this tab's; otherwise the style
        // would work out the text's place for the bar as a whole.
        option.rect = bar->tabRect(i);
        option.text = bar->tabText(i);
        option.icon = bar->tabIcon(i);
        option.iconSize = bar->iconSize();
        option.shape = bar->shape();
        option.documentMode = bar->documentMode();
        if (i == bar->currentIndex())
            option.state |= QStyle::State_Selected;
        ShownText shown { option.text, metrics.size(Qt::TextShowMnemonic, option.text),
            bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar) };
        bool const upright = option.shape == QTabBar::RoundedWest || option.shape == QTabBar::RoundedEast
            || option.shape == QTabBar::TriangularWest || option.shape == QTabBar::TriangularEast;
        // Tabs on the left or right side run their text vertically, while the font metrics
        // measured it lying flat: 60x14 becomes 14x60.
        if (upright)
            shown.need.transpose();
        judge(bar, shown, found);
    }
}

void checkGroupBox(QGroupBox const* box, QStringList& found)
{
    if (box->title().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = Qt::Alignment(box->alignment());
    // The style takes the title's rectangle from the parts named here. The check box is added when
    // there is one, since it takes room beside the title.
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    ShownText const shown { option.text, QFontMetrics(box->font()).size(Qt::TextShowMnemonic, option.text),
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box) };
    judge(box, shown, found);
}

// Counts before looking at the class, so plain containers are included: the number tells how many
// widgets the walk reached, not how many texts were measured.
void checkWidget(QWidget const* widget, QStringList& found)
{
    ++gChecked;
    if (auto const* label = qobject_cast<QLabel const*>(widget))
        checkLabel(label, found);
    else if (auto const* button = qobject_cast<QAbstractButton const*>(widget))
        checkButton(button, found);
    else if (auto const* edit = qobject_cast<QLineEdit const*>(widget))
        checkLineEdit(edit, found);
    else if (auto const* bar = qobject_cast<QTabBar const*>(widget))
        checkTabBar(bar, found);
    else if (auto const* box = qobject_cast<QGroupBox const*>(widget))
        checkGroupBox(box, found);
}

// Tests the frame against the full screen rather than the area left by panels, so lying under a
// panel is no finding. A frame 400 wide at x = 300 on a screen 640 wide reaches 700 and is
// reported.
void checkPlace(QWidget const* window, QStringList& found)
{
    QScreen const* screen = window->screen();
    if (screen == nullptr)
        return;
    QRect const frame = window->frameGeometry();
    QRect const whole = screen->geometry();
    if (!whole.contains(frame)) {
        found << QStringLiteral("window \"%1\" %2: its frame %3 at %4,%5 is not inside the screen %6 at %7,%8")
                     .arg(window->windowTitle(), pathOf(window), sizeText(frame.size()))
                     .arg(frame.x())
                     .arg(frame.y())
                     .arg(sizeText(whole.size()))
                     .arg(whole.x())
                     .arg(whole.y());
    }
}

} // namespace

QStringList unfitTexts()
{
    // A text set just now has its layout request still queued, and each layout that runs asks the
    // one around it in turn (Qt sends those in the next round): the next paint follows them all.
    for (int round = 0; round < 16; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Cleared on each call, so that the count belongs to the latest walk and does not add up over
    // several.
    gChecked = 0;
    QStringList found;
    for (QWidget const* window : QApplication::topLevelWidgets()) {
        // A window can count as visible for Qt and still have nothing on the screen, when it is
        // minimized or carries the attribute that keeps it off.
        if (!window->isVisible() || window->isMinimized() || window->testAttribute(Qt::WA_DontShowOnScreen))
            continue;
        // A tray icon's window lives in the panel that embeds it, not on the screen.
        if (window->inherits("QSystemTrayIconSys"))
            continue;
        checkPlace(window, found);
        // The window is checked as well as its children, because findChildren leaves it out and a
        // label or button can itself be a window.
        checkWidget(window, found);
        for (QWidget const* widget : window->findChildren<QWidget*>()) {
            // A window below this one is walked on its own.
            if (widget->isVisible() && widget->window() == window)
                checkWidget(widget, found);
        }
    }
    return found;
}

// Gives 0 until unfitTexts has been called once.
int lastCheckedCount()
{
    return gChecked;
}

} // namespace hx::fit
