#include "SharedAppElements.h"
#include "threading/MainThreadCheck.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QtGlobal>

// Q_INIT_RESOURCE declares the resource functions in the enclosing namespace: the global one.
static void registerSharedAppElementsResources()
{
    Q_INIT_RESOURCE(shared_app_elements);
}

static void unregisterSharedAppElementsResources()
{
    Q_CLEANUP_RESOURCE(shared_app_elements);
}

namespace app_elements {

namespace {

// The style sheets' fonts, and "Arial" of the tray and chat badges: no machine here has it, and
// the stand-in fontconfig picks for it differs from machine to machine (Nimbus Sans where
// Ghostscript's fonts are installed), so it is pinned like the others.
constexpr char const* cStyleSheetFontNames[]
    = { "Interstate", "Interstate-Light", "Interstate-Bold", "Interstate Italic", "Arial" };

} // namespace

bool InitializeSharedAppElements()
{
    HX_CHECK_MAIN_THREAD("app_elements::InitializeSharedAppElements");
    registerSharedAppElementsResources();
    return true;
}

bool ReleaseSharedAppElements()
{
    HX_CHECK_MAIN_THREAD("app_elements::ReleaseSharedAppElements");
    unregisterSharedAppElementsResources();
    return true;
}

bool installApplicationFonts()
{
    HX_CHECK_MAIN_THREAD("app_elements::installApplicationFonts");
    bool const light = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Interstate-Light2.ttf")) >= 0;
    bool const bold = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Interstate-Bold2.ttf")) >= 0;
    for (char const* name : cStyleSheetFontNames)
        QFont::insertSubstitution(QString::fromLatin1(name), QStringLiteral("DejaVu Sans"));
    return light && bold;
}

} // namespace app_elements
