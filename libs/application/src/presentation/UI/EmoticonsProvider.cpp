#include "presentation/UI/EmoticonsProvider.h"

#include <QCoreApplication>

namespace {

// Captions are marked for translation but filled before any translation is installed.
TVXemoEntry const TVXemoList[EmoticonsProvider::cCount] = {
    { 1, 1, "emoticon_joy.png", ":-D", QT_TRANSLATE_NOOP("Emoticons", "LOL") },
    { 1, 2, "emoticon_need_help.png", "(support)", QT_TRANSLATE_NOOP("Emoticons", "Hier kommt die Feuerwehr") },
    { 1, 3, "emoticon_grin.png", ":-)", QT_TRANSLATE_NOOP("Emoticons", "sehr lustig") },
    { 2, 1, "emoticon_yes.png", "(Y)", QT_TRANSLATE_NOOP("Emoticons", "japp") },
    { 2, 2, "emoticon_coffee.png", "(coffee)", QT_TRANSLATE_NOOP("Emoticons", "need a coffee") },
    { 2, 3, "emoticon_clap.png", "(clap)", QT_TRANSLATE_NOOP("Emoticons", "Bravo") },
    { 3, 1, "emoticon_no.png", "(N)", QT_TRANSLATE_NOOP("Emoticons", "nein") },
    { 3, 2, "emoticon_break.png", "(pause)", QT_TRANSLATE_NOOP("Emoticons", "nead a kitkat") },
    { 3, 3, "emoticon_presentation.png", "(p)", QT_TRANSLATE_NOOP("Emoticons", "zeig her") },
    { 4, 1, "emoticon_support.png", "(help)", QT_TRANSLATE_NOOP("Emoticons", "Ich könnte Hilfe gebrauchen") },
    { 4, 2, "emoticon_phone.png", "(phone)", QT_TRANSLATE_NOOP("Emoticons", "need a call") },
    { 4, 3, "emoticon_clock.png", "(clock)", QT_TRANSLATE_NOOP("Emoticons", "we'll have a date") },
    { 5, 1, "emoticon_sad.png", ":-(", QT_TRANSLATE_NOOP("Emoticons", "i'm gonna cry") },
    { 5, 2, "emoticon_surpise.png", ":-O", QT_TRANSLATE_NOOP("Emoticons", "damit habe ich nicht gerechnet") },
    { 5, 3, "emoticon_unsure.png", ":-|", QT_TRANSLATE_NOOP("Emoticons", "ich weiss nicht") },
};

bool emoticonIndexValid(int index)
{
    return index >= 0 && index < EmoticonsProvider::cCount;
}

QString emoticonText(std::string const& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

bool EmoticonsProvider::getEmoInfo(
    int index, int& row, int& column, QString& imagePath, QString& code, QString& caption)
{
    if (!emoticonIndexValid(index))
        return false;
    TVXemoEntry const& entry = TVXemoList[index];
    row = entry.row;
    column = entry.column;
    imagePath = decoratePlain(entry.image);
    code = QString::fromUtf8(entry.code);
    caption = entry.caption;
    return true;
}

QString EmoticonsProvider::decoratePlain(char const* image)
{
    return QStringLiteral(":/emoticon/%1").arg(QString::fromUtf8(image));
}

QString EmoticonsProvider::decorate(char const* image)
{
    return QStringLiteral("<img src=\"%1\"/>").arg(decoratePlain(image));
}

QString EmoticonsProvider::imageName(int index)
{
    return emoticonIndexValid(index) ? decorate(TVXemoList[index].image) : QString();
}

QString EmoticonsProvider::shortcutName(int index)
{
    return emoticonIndexValid(index) ? QString::fromUtf8(TVXemoList[index].code) : QString();
}

void EmoticonsProvider::toImage(QString& text)
{
    for (TVXemoEntry const& entry : TVXemoList) {
        QString const code = QString::fromUtf8(entry.code);
        if (text.contains(code, Qt::CaseSensitive))
            text.replace(code, decorate(entry.image), Qt::CaseSensitive);
    }
}

void EmoticonsProvider::toImage(std::string& text)
{
    QString converted = emoticonText(text);
    toImage(converted);
    text = converted.toStdString();
}

void EmoticonsProvider::toText(QString& text)
{
    for (TVXemoEntry const& entry : TVXemoList) {
        QString const tag = decorate(entry.image);
        if (text.contains(tag, Qt::CaseSensitive))
            text.replace(tag, QString::fromUtf8(entry.code), Qt::CaseSensitive);
    }
}

void EmoticonsProvider::toText(std::string& text)
{
    QString converted = emoticonText(text);
    toText(converted);
    text = converted.toStdString();
}
