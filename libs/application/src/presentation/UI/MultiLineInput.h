// MultiLineInput: the chat input, a plain-text edit that shows a placeholder in italics while it
// is empty and unfocused. Two states: typed (the document holds what was typed, normal font) and
// placeholder (the document holds the placeholder, italic font). A paint while the document is
// empty, unfocused and a placeholder is set enters the placeholder state; gaining the focus
// leaves it and empties the document, whatever it holds. Replacing the document fires its change
// signals, which the chat panel's input handler sees too. A widget: Qt makes it only on the GUI
// thread; its entries check that in debug builds.
#pragma once

#include <QPlainTextEdit>
#include <QString>

class MultiLineInput : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit MultiLineInput(QWidget* parent = nullptr);
    MultiLineInput(QString const& text, QWidget* parent = nullptr);

    void setPlaceHolderText(QString const& text) { mPlaceHolderText = text; }
    // While true, toPlainText() returns the placeholder, not typed text.
    bool isPlaceHolderTextCurrentlyShown() const { return mPlaceHolderShown; }
    QSize sizeHint() const override;

    // Kept for the chat view, which calls resetSize() after sending; the input keeps its size.
    void fitToDocument(Qt::Orientations) { }
    void modifyHeight(int) { }
    void resetSize() { }
    void setup() { }

Q_SIGNALS:
    void heightChanged(int height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void drawPlaceHolderText(bool show);

    QString mPlaceHolderText;
    bool mPlaceHolderShown = false;
};
