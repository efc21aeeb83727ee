/*
 * Text helpers for the user interface: they normalise and space typed IDs, shorten captions, build
 * small rich-text fragments, check dates and e-mail addresses, fill placeholders and load a
 * dictionary. Most are pure functions on UTF-8 strings, and the QString overloads convert and pass
 * on to them. Lengths are bytes in the fragment limit but visible characters in the shortening
 * functions. The label and translator functions touch Qt's shared state and belong on the main
 * thread.
 */
#include "UiTools.h"

#include "FullLog.h"
#include "UiToolsGraphemes.h"
#include "io/Path.h"
#include "threading/MainThreadCheck.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tools {

namespace {

// The fragments were formatted into 1024 bytes with the last one kept for the terminator; a
// character that does not fit whole goes, since a part of it shows as another sign (half an emoji,
// a letter without its accent, one half of a flag).
constexpr size_t cFragmentLimit = 1022;

std::string cutFragment(std::string text)
{
    // The limit counts bytes of the finished fragment, tags included; the cut falls on a character
    // boundary, so the result may be a little shorter than the limit.
    if (text.size() > cFragmentLimit)
        text.resize(graphemeBoundaryBefore(graphemeBoundaries(text), cFragmentLimit));
    return text;
}

// Removes every blank; then a leading prefix letter (either case) makes it an ID, else the length
// and a leading digit do.
bool normaliseTypedId(std::string* id, char prefix, size_t shortest, size_t longest)
{
    // The caller's string is changed even when the answer is false.
    id->erase(std::remove(id->begin(), id->end(), ' '), id->end());
    if (id->empty())
        return false;
    char const first = (*id)[0];
    // With a prefix, neither length nor digits are checked: "f 123 456 789" becomes "123456789"
    // and is accepted at once. The same digits without the letter must pass the length test below.
    if (first == prefix || first == prefix + ('a' - 'A')) {
        id->erase(0, 1);
        return true;
    }
    return id->size() >= shortest && id->size() <= longest && first >= '0' && first <= '9';
}

// The id with a blank inserted at each position, the highest first; empty up to 5 characters.
QString spacedId(std::string id, std::initializer_list<size_t> positions)
{
    // At least 6 characters remain after this test, so inserting at position 6, the highest one
    // used, stays within the string; a larger position would throw.
    if (id.size() <= 5)
        return {};
    // Going from the highest position down keeps the lower ones valid: with 6 and 3, "123456789"
    // becomes "123456 789", then "123 456 789".
    for (size_t at : positions)
        id.insert(at, 1, ' ');
    return QString::fromUtf8(id);
}

} // namespace

QString formatCompanyIDforUI(std::string const& id)
{
    QString spaced = spacedId(id, { 6, 3 });
    return spaced.isEmpty() ? spaced : QStringLiteral("F ") + spaced;
}

QString formatSessionIDforUI(std::string const& id)
{
    // Eight digits come out in pairs: "12345678" gives "12 34 56 78".
    return spacedId(id, { 6, 4, 2 });
}

bool extractRawCompanyID(std::string* id)
{
    return normaliseTypedId(id, 'F', 9, 10);
}

bool isSessionID(std::string* id)
{
    return normaliseTypedId(id, 'S', 8, 8);
}

std::string shortenStringAndFillWithDots(std::string const& text, unsigned int limit)
{
    // The limits count the characters a person sees.
    std::vector<size_t> const starts = graphemeBoundaries(text);
    // The boundaries include the end of the text, so there is one more of them than characters.
    size_t const count = starts.size() - 1;
    if (count <= limit)
        return text;
    size_t const half = limit / 2;
    // The values are unsigned, so a small half is caught before 2 is taken off. In the tail index
    // below, count is larger than limit and therefore at least half + 1, which keeps that
    // subtraction from wrapping too.
    size_t const front = half >= 2 ? half - 2 : 0;
    return text.substr(0, starts[front]) + "..." + text.substr(starts[count - (half + 1)]);
}

std::string shortenStringAndTrailWithDots(std::string const& text, unsigned int limit)
{
    std::vector<size_t> const starts = graphemeBoundaries(text);
    if (starts.size() - 1 <= limit)
        return text;
    // The two dots count towards the limit: with 10, eight characters and the dots remain. Below 2
    // only the dots are left.
    return text.substr(0, starts[limit >= 2 ? limit - 2 : 0]) + "..";
}

std::string html(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "<br/>";
        else
            out += c;
    }
    return out;
}

std::string color(unsigned int rgb, std::string const& text)
{
    // Six hex digits and the terminator fit, because each channel is masked to one byte; bits
    // above the lowest 24 are dropped. 0xff8000 gives "ff8000".
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", (rgb >> 16) & 0xffu, (rgb >> 8) & 0xffu, rgb & 0xffu);
    return "<font color=#" + std::string(hex) + ">" + text + "</font>";
}

QString color(unsigned int rgb, QString const& text)
{
    return QString::fromUtf8(color(rgb, text.toUtf8().toStdString()));
}

std::string italic(std::string const& text)
{
    return cutFragment("<i>" + text + "</i>");
}

std::string bold(std::string const& text)
{
    return cutFragment("<b>" + text + "</b>");
}

std::string alignLeftAndRight(std::string const& left, std::string const& right)
{
    return cutFragment("<table width=\"100%\" border=0><tr><td align=\"left\">" + left + "</td><td align=\"right\" >"
        + right + "</td></tr></table>");
}

QString alignLeftAndRight(QString const& left, QString const& right)
{
    return QString::fromUtf8(alignLeftAndRight(left.toUtf8().toStdString(), right.toUtf8().toStdString()));
}

QString link(QString const& href, QString const& text, QString const& color)
{
    return QString::fromUtf8(cutFragment("<a href=\"" + href.toUtf8().toStdString()
        + "\" style=\"color:" + color.toUtf8().toStdString() + "\">" + text.toUtf8().toStdString() + "</a>"));
}

QString readableDate(std::string const& isoText)
{
    QDateTime const when = QDateTime::fromString(QString::fromUtf8(isoText), Qt::ISODate);
    return when.isValid() ? when.toString(Qt::TextDate) : QString();
}

bool isEmailAddress(QString const& text)
{
    if (text.isEmpty())
        return false;
    static QRegularExpression const address(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}\b)")));
    return address.match(text).hasMatch();
}

void replaceMacros(QString* text, char const* placeholder, char const* value)
{
    text->replace(QString::fromUtf8(placeholder), QString::fromUtf8(value), Qt::CaseSensitive);
}

void replaceMacros(QLabel* label, char const* placeholder, char const* value)
{
    HX_CHECK_MAIN_THREAD("tools::replaceMacros");
    // Works on a copy of the label's text and sets it back whole, so several placeholders can be
    // filled by one call after another.
    QString text = label->text();
    replaceMacros(&text, placeholder, value);
    label->setText(text);
}

// Gives the path forward slashes and exactly one added at the end if none is there, so a file name
// can be appended directly: "C:\data" becomes "C:/data/". An empty path becomes "/".
void makePathQtConform(QString& path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
}

bool installTranslator(char const* name)
{
    HX_CHECK_MAIN_THREAD("tools::installTranslator");
    // Owned by the application, so it stays installed as long as the application lives.
    auto* translator = new QTranslator(QCoreApplication::instance());
    QString const folder = QString::fromUtf8(hx::io::Path::mApplicationDirectory);
    // For the name "app" and a German system this is "app_de_DE"; QTranslator::load adds the .qm
    // suffix itself and also tries shorter names such as "app_de".
    QString const file = QString::fromUtf8(name) + QLatin1Char('_') + QLocale::system().name();
    bool const loaded = translator->load(file, folder);
    if (!loaded) {
        HX_LOG(LogError) << "could not load dictionary '" << hx::io::Path::mApplicationDirectory << "\\"
                         << file.toUtf8().toStdString() << "'" << std::endl;
    }
    QCoreApplication::installTranslator(translator);
    // Tells only whether a dictionary was loaded; a failure is logged and does not stop the
    // caller.
    return loaded;
}

} // namespace tools
