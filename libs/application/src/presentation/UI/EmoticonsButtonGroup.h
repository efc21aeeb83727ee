// EmoticonsButtonGroup: the popup of fifteen emoticon buttons in a grid of three rows by five
// columns, opened at the mouse pointer by emoChooser. A choice inserts the emoticon into the
// related edits (its picture tag into a rich-text edit, its code into a plain-text edit, which
// also gets the focus), hides the popup and deletes it later; a popup closed by a click outside
// is only hidden and goes with its parent. The popup does not own the edits. A widget: Qt makes
// it only on the GUI thread, and its entries check that they run there in debug builds.
#pragma once

#include <QList>
#include <QPushButton>
#include <QWidget>

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QPlainTextEdit;
class QTextEdit;

class EmoticonPushButton : public QPushButton {
    Q_OBJECT

public:
    explicit EmoticonPushButton(QWidget* parent = nullptr);

Q_SIGNALS:
    void clicker(EmoticonPushButton* button);

public Q_SLOTS:
    void clicks();
};

class EmoticonsButtonGroup : public QWidget {
    Q_OBJECT

public:
    EmoticonsButtonGroup(QWidget* parent, int pixmapSize);

    // Buttons already built keep their size; every group here is built with its size, so nothing
    // calls it.
    void setWishedPixmapSize(int size) { mWishedPixmapSize = size; }
    void setRelatedTextEdit(QTextEdit* edit) { mRelatedTextEdit = edit; }
    void setRelatedPlainTextEdit(QPlainTextEdit* edit) { mRelatedPlainTextEdit = edit; }
    // The buttons in table order: a button's position is its emoticon's index.
    QList<EmoticonPushButton*> const& buttons() const { return mButtons; }

    // A new popup for the edits (either may be null), shown at the pointer and kept on the
    // pointer's screen at its right and bottom edges.
    static EmoticonsButtonGroup* emoChooser(
        QWidget* parent, int pixmapSize, QTextEdit* textEdit, QPlainTextEdit* plainTextEdit);

public Q_SLOTS:
    void emoPressed(EmoticonPushButton* button);

private:
    void setupBox();
    void createEmos();

    QHBoxLayout* mHorizontalLayout = nullptr;
    QGroupBox* mGroupBox = nullptr;
    QGridLayout* mGridLayout = nullptr;
    QList<EmoticonPushButton*> mButtons;
    int mWishedPixmapSize;
    QTextEdit* mRelatedTextEdit = nullptr;
    QPlainTextEdit* mRelatedPlainTextEdit = nullptr;
};
