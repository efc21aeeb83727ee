// Widgets of a given size with a given text, for the tests of the text-fit check: each input line
// "<kind> <width> <height> <text>" replaces the window shown before with a new one that holds one
// widget of that kind, object name "caseWidget", at that size (no layout), and writes "shown" once
// the window is painted. "window <x> <y> <width> <height>" shows an empty window at that place
// instead. Ends at the end of its input.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QTabBar>
#include <QTextStream>

#include <iostream>
#include <memory>
#include <unistd.h>

// The xcb platform reaches for the session bus through libdbus, which keeps one buffer for the
// process's life.
extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libQt6DBus.so\n";
}

// Named as the program's own eliding label: shows what fits, keeps the whole text as tool tip.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
};

namespace {

// Writes "shown" at the window's first paint.
class PaintWatch : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !mTold) {
            mTold = true;
            std::cout << "shown" << std::endl;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool mTold = false;
};

QWidget* caseWidget(QString const& kind, QString const& text, QSize size, QWidget* window)
{
    QWidget* made = nullptr;
    if (kind == QLatin1String("label") || kind == QLatin1String("wrapped") || kind == QLatin1String("rich")) {
        auto* label = new QLabel(text, window);
        label->setWordWrap(kind != QLatin1String("label"));
        label->setTextFormat(kind == QLatin1String("rich") ? Qt::RichText : Qt::PlainText);
        made = label;
    } else if (kind == QLatin1String("elided")) {
        auto* label = new ElidedLabel(text, window);
        label->setToolTip(text);
        made = label;
    } else if (kind == QLatin1String("button")) {
        made = new QPushButton(text, window);
    } else if (kind == QLatin1String("check")) {
        made = new QCheckBox(text, window);
    } else if (kind == QLatin1String("edit") || kind == QLatin1String("password")) {
        auto* edit = new QLineEdit(text, window);
        if (kind == QLatin1String("password"))
            edit->setEchoMode(QLineEdit::Password);
        made = edit;
    } else if (kind == QLatin1String("tab")) {
        auto* bar = new QTabBar(window);
        bar->addTab(text);
        made = bar;
    } else if (kind == QLatin1String("group")) {
        made = new QGroupBox(text, window);
    } else if (kind == QLatin1String("clipped")) {
        // A label of its own size in a parent of the case's size.
        made = new QWidget(window);
        auto* label = new QLabel(text, made);
        label->setObjectName(QStringLiteral("clippedLabel"));
        label->adjustSize();
    } else if (kind == QLatin1String("scrolled")) {
        // The label lies below what the view shows: scrolled away, not cut.
        auto* area = new QScrollArea(window);
        auto* content = new QWidget;
        auto* label = new QLabel(text, content);
        label->adjustSize();
        label->move(0, size.height() * 5);
        content->resize(label->width(), size.height() * 10);
        area->setWidget(content);
        made = area;
    }
    if (made != nullptr) {
        made->setObjectName(QStringLiteral("caseWidget"));
        made->setGeometry(QRect(QPoint(10, 10), size));
    }
    return made;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    std::unique_ptr<QWidget> window;
    QTextStream input(stdin);
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        QString line;
        if (!input.readLineInto(&line)) {
            notifier.setEnabled(false);
            QApplication::quit();
            return;
        }
        QStringList const words = line.split(QLatin1Char(' '));
        if (words.size() < 4) {
            std::cout << "bad line" << std::endl;
            return;
        }
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Passt es?"));
        window->installEventFilter(new PaintWatch(window.get()));
        if (words[0] == QLatin1String("window")) {
            window->setGeometry(words[1].toInt(), words[2].toInt(), words[3].toInt(), words.value(4).toInt());
        } else {
            QSize const size(words[1].toInt(), words[2].toInt());
            if (caseWidget(words[0], words.mid(3).join(QLatin1Char(' ')), size, window.get()) == nullptr) {
                std::cout << "bad kind" << std::endl;
                return;
            }
            window->resize(size.width() + 20, size.height() + 20);
        }
        window->show();
    });
    return application.exec();
}

#include "FitStage.moc"
