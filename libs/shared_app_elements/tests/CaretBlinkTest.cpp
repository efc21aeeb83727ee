// The caret of a focused field blinks after the person's input and then rests, still shown, until
// the next input; a platform that does not blink is left alone, and the end of the watch gives the
// platform's flash time back. Paints of the field are counted over short spans (a blinking caret
// repaints at every change) and its pixels are read where the caret stands.
#include "CaretBlink.h"

#include "hx_test/Eventually.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int cFlashMs = 200;
constexpr int cTimeoutMs = 600;

// Counts the paints of one widget.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* surface)
        : mSurface(surface)
    {
        surface->installEventFilter(this);
    }
    ~PaintCount() override { mSurface->removeEventFilter(this); }
    // The paints within `ms`, the application's events running meanwhile (a span to count in).
    int within(int ms)
    {
        mPaints = 0;
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        return mPaints;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++mPaints;
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* mSurface;
    int mPaints = 0;
};

// A field in its own window, focused.
struct Field {
    char const* name;
    std::function<QWidget*(QWidget*)> make;
    // Where the field paints its caret.
    std::function<QWidget*(QWidget*)> surface;
};

Field const cFields[] = {
    { "a line edit", [](QWidget* parent) { return new QLineEdit(parent); }, [](QWidget* field) { return field; } },
    { "a text edit", [](QWidget* parent) { return new QTextEdit(parent); },
        [](QWidget* field) { return static_cast<QTextEdit*>(field)->viewport(); } },
};

// Pixels in the middle rows of the caret's place that differ from the field's base colour: the
// caret when it is shown.
int caretPixels(QWidget* field, QWidget* surface)
{
    QRect const place = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QRect const caret = place.adjusted(0, place.height() / 4, 0, -place.height() / 4);
    QImage const picture = surface->grab().toImage();
    QColor const base = surface->palette().color(QPalette::Base);
    int inked = 0;
    for (int y = std::max(caret.top(), 0); y <= std::min(caret.bottom(), picture.height() - 1); ++y)
        for (int x = std::max(caret.left(), 0); x <= std::min(caret.right(), picture.width() - 1); ++x)
            inked += picture.pixelColor(x, y) != base ? 1 : 0;
    return inked;
}

class CaretBlinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPlatformFlashMs = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(cFlashMs);
    }
    void TearDown() override { QGuiApplication::styleHints()->setCursorFlashTime(mPlatformFlashMs); }

    // Shows the field focused in a window of its own.
    QWidget* show(Field const& kind)
    {
        mWindow = std::make_unique<QWidget>();
        mWindow->resize(240, 120);
        QWidget* const field = kind.make(mWindow.get());
        field->setGeometry(10, 10, 200, 80);
        mWindow->show();
        mWindow->activateWindow();
        field->setFocus();
        hx::test::eventually([field] {
            QCoreApplication::processEvents();
            return field->hasFocus();
        });
        return field;
    }

    int mPlatformFlashMs = 0;
    std::unique_ptr<QWidget> mWindow;
};

TEST_F(CaretBlinkTest, BlinksAfterInputRestsShownAndBlinksAgainAtTheNextKey)
{
    for (Field const& kind : cFields) {
        tools::CaretBlink const blink(cTimeoutMs);
        QWidget* const field = show(kind);
        ASSERT_TRUE(field->hasFocus()) << kind.name;
        QWidget* const surface = kind.surface(field);
        auto paints = std::make_unique<PaintCount>(surface);
        // Toggled every 100 ms: a few paints in 400 ms.
        EXPECT_GE(paints->within(400), 2) << kind.name << ": blinks after the focus came";
        EXPECT_FALSE(blink.resting()) << kind.name;
        EXPECT_TRUE(hx::test::eventually([&] {
            QCoreApplication::processEvents();
            return blink.resting();
        })) << kind.name;
        EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0) << kind.name;
        // The paint of the steady caret.
        paints->within(100);
        EXPECT_EQ(paints->within(500), 0) << kind.name << ": the caret rests";
        EXPECT_GT(caretPixels(field, surface), 0) << kind.name << ": and is shown";
        QTest::keyClick(field, Qt::Key_A);
        EXPECT_FALSE(blink.resting()) << kind.name;
        EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), cFlashMs) << kind.name;
        EXPECT_GE(paints->within(400), 2) << kind.name << ": blinks again after the key";
        QTest::mouseClick(surface, Qt::LeftButton);
        EXPECT_FALSE(blink.resting()) << kind.name;
        paints.reset();
        mWindow.reset();
    }
}

TEST_F(CaretBlinkTest, ItsEndGivesTheFlashTimeBackAndAPlatformThatDoesNotBlinkIsLeftAlone)
{
    struct Case {
        char const* name;
        int platformFlashMs;
        bool rests;
    } const cases[] = {
        { "a blinking platform", cFlashMs, true },
        { "a platform that does not blink", 0, false },
    };
    for (Case const& c : cases) {
        QGuiApplication::styleHints()->setCursorFlashTime(c.platformFlashMs);
        {
            tools::CaretBlink const blink(cTimeoutMs);
            show(cFields[0]);
            EXPECT_EQ(hx::test::eventually(
                          [&] {
                              QCoreApplication::processEvents();
                              return blink.resting();
                          },
                          2 * cTimeoutMs),
                c.rests)
                << c.name;
            EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0) << c.name;
        }
        EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), c.platformFlashMs) << c.name;
        mWindow.reset();
    }
}

} // namespace
