// tools:: texts, identifiers and HTML for the user interface: the display forms of company and
// session IDs and the normalisation of typed ones, shortened texts, small HTML fragments for
// rich-text labels, a readable date, the e-mail check, placeholders in label texts, and the loading
// of the translation files at start.
//
// No state. std::string holds 8-bit text, converted to and from QString as UTF-8; lengths and
// positions in it count bytes. The HTML fragments built in a 1024-byte buffer end after at most
// 1022 bytes, an open tag included, as that buffer ends them, and before a character (as a person
// sees it, UiToolsGraphemes.h) that does not fit whole. Malformed input gives a neutral result (an
// empty display form, false, an empty date); nothing reports an error.
// The text functions run on any thread; installTranslator and whatever touches a widget on the
// main thread (checked in debug builds).
#pragma once

#include <QString>

#include <string>

class QLabel;

namespace tools {

// "F 123 456 789" from "123456789": blanks after the 3rd and the 6th character; empty for 5
// characters or fewer. Nothing is validated or removed.
QString formatCompanyIDforUI(std::string const& id);
// "12 34 56 78" from "12345678"; empty for 5 characters or fewer.
QString formatSessionIDforUI(std::string const& id);
// Both remove every blank in place (also when they answer false). True when a leading "F"/"f"
// (respectively "S"/"s") was cut off, whatever follows, or when the text has 9 or 10 (respectively
// 8) characters and starts with a digit; false for an empty text.
bool extractRawCompanyID(std::string* id);
bool isSessionID(std::string* id);

// Both count the characters a person sees (grapheme clusters, UiToolsGraphemes.h: an accent, a
// skin tone or the second half of a flag counts with what it belongs to) and cut only between them.
// A text longer than the limit: its first limit/2 - 2 characters, "...", its last limit/2 + 1
// characters. Below a limit of 4 the front part is empty.
std::string shortenStringAndFillWithDots(std::string const& text, unsigned int limit);
// A text longer than the limit: its first limit - 2 characters and "..". Below a limit of 2, "..".
std::string shortenStringAndTrailWithDots(std::string const& text, unsigned int limit);

// Every "\n" becomes "<br/>"; nothing else is escaped.
std::string html(std::string const& text);
// "<font color=#rrggbb>text</font>" from the lower 24 bits of rgb.
std::string color(unsigned int rgb, std::string const& text);
QString color(unsigned int rgb, QString const& text);
std::string italic(std::string const& text);
std::string bold(std::string const& text);
// A full-width table row, `left` aligned left and `right` aligned right.
std::string alignLeftAndRight(std::string const& left, std::string const& right);
QString alignLeftAndRight(QString const& left, QString const& right);
// An anchor to `href` in that colour; views dispatch the label's link signal on the href.
QString link(QString const& href, QString const& text, QString const& color);

// An ISO 8601 date and time in Qt's text date form; empty for any other text.
QString readableDate(std::string const& isoText);
// The whole text matches "\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}\b", case-sensitively.
bool isEmailAddress(QString const& text);
// Every occurrence of the placeholder becomes the value (UTF-8), case-sensitively.
void replaceMacros(QString* text, char const* placeholder, char const* value);
void replaceMacros(QLabel* label, char const* placeholder, char const* value);
// Backslashes become "/", and the path ends with "/".
void makePathQtConform(QString& path);

// Loads "<name>_<system locale>" from the program's folder with Qt's search (suffix ".qm" first,
// the name shortened at "_" and "." from the end) and installs it in the application, loaded or
// not, for the application's life; without a file it logs one line, "could not load dictionary '",
// the folder, a backslash, the file's name and "'". True when a file was loaded. Main thread, with
// the application made.
bool installTranslator(char const* name);

} // namespace tools
