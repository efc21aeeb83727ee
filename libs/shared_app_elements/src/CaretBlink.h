// tools::CaretBlink: the text caret of the focused field blinks for a while after the person's last
// input and then stays on, as the fields of a Debian desktop do (GTK stops the blinking after
// gtk-cursor-blink-timeout, 10 s unless the desktop sets another). A key, a click, a focus change
// or an activated window starts the blinking again. The blink's own period stays the platform's
// (QStyleHints::cursorFlashTime); a platform that does not blink is left alone. A program at rest
// so paints nothing and wakes for no caret.
//
// One object, made on the main thread once the application is, watching every event of the
// application there (checked in debug builds); its end gives the platform's flash time back.
#pragma once

#include <QObject>
#include <QTimer>

namespace tools {

class CaretBlink : public QObject {
public:
    static constexpr int cBlinkTimeoutMs = 10000;

    explicit CaretBlink(int timeoutMs = cBlinkTimeoutMs);
    ~CaretBlink() override;
    CaretBlink(CaretBlink const&) = delete;
    CaretBlink& operator=(CaretBlink const&) = delete;

    // Whether the caret stands still now because no input came within the time-out.
    bool resting() const { return mResting; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rest();
    void wake();

    int const mFlashTimeMs; // the platform's
    QTimer mTimeout;
    bool mResting = false;
};

} // namespace tools
