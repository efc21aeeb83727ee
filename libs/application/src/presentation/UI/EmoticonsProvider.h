// EmoticonsProvider: the chat's fifteen emoticons (TVXemoList, fixed at start), their places in
// the chooser's grid, and the turning of their codes into picture tags and back. Codes are
// replaced case-sensitively in table order, so where two codes overlap in a text the one with the
// lower index wins. The pictures are resources under ":/emoticon/". No state; any thread.
#pragma once

#include <QString>

#include <string>

struct TVXemoEntry {
    int column;
    int row;
    char const* image;
    char const* code;
    QString caption;
};

class EmoticonsProvider {
public:
    static constexpr int cCount = 15;

    // False for an index outside 0 to 14, the outputs untouched.
    static bool getEmoInfo(int index, int& row, int& column, QString& imagePath, QString& code, QString& caption);
    // ":/emoticon/<image>".
    static QString decoratePlain(char const* image);
    // The picture tag <img src=":/emoticon/<image>"/>.
    static QString decorate(char const* image);
    // Null strings for an index outside 0 to 14.
    static QString imageName(int index);
    static QString shortcutName(int index);

    static void toImage(QString& text);
    static void toImage(std::string& text);
    static void toText(QString& text);
    static void toText(std::string& text);
};
