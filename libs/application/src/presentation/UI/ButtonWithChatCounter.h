// ButtonWithChatCounter: a push button with the unread count drawn as a badge 10 pixels from its
// right edge, centred vertically: the picture at the badge path, 20 by 20, with the count on it
// ("*" above 99); a count of 0 removes the badge. A widget: Qt makes it only on the GUI thread; its entries check that
// in debug builds.
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>

class ButtonWithChatCounter : public QPushButton {
public:
    explicit ButtonWithChatCounter(QWidget* parent = nullptr);
    ButtonWithChatCounter(QString const& text, QWidget* parent = nullptr);

    // Takes effect with the next setChatCount.
    void setPixmapPath(QString const& path) { mPixmapPath = path; }
    void setChatCount(int count);
    QPixmap const& badge() const { return mBadge; }
    // The badge's size; 0 by 0 without one.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap mBadge;
    QString mPixmapPath;
};
