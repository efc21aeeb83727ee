// Texts as people type them into fields whose content leaves the machine (names, companies,
// descriptions, passwords, chat lines), in UTF-8: letters beyond ASCII, beyond Latin-1, outside the
// Basic Multilingual Plane (four bytes, a surrogate pair in UTF-16), and the blank and the
// characters that addresses and percent-encoding treat specially.
#pragma once

namespace hx::test {

inline constexpr char const* cTypedTexts[] = {
    "Jürgen Müller",
    "Ærøskøbing",
    "Ἀθῆναι",
    "🙂 50 % @ a:b/c",
};

} // namespace hx::test
