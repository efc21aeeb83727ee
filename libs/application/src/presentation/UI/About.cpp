/*
 * Both entries differ just in their translated text; showWithText puts the repository's product
 * version into it and hands it to the shared info dialog.
 */
#include "presentation/UI/About.h"

#include "domainmodel/ProductVersion.h"
#include "presentation/UI/TVXbasicDialog.h"
#include "threading/MainThreadCheck.h"

#include <QObject>

void About::show(QWidget* parent, application::service::DO_Repository& repository)
{
    HX_CHECK_MAIN_THREAD("About::show");
    showWithText(parent, repository, QObject::tr("tavolux Rezevi-Zara<br>Version %1"));
}

void About::showAdhoc(QWidget* parent, application::service::DO_Repository& repository)
{
    HX_CHECK_MAIN_THREAD("About::showAdhoc");
    showWithText(parent, repository, QObject::tr("tavolux Riduve-Rozav<br>Version %1"));
}

void About::showWithText(QWidget* parent, application::service::DO_Repository& repository, QString const& text)
{
    QString const version = QString::fromUtf8(repository.instanceOfProductVersion()->fullVersion().asString().c_str());
    // Each text, and each translation of it, must keep "%1", the place arg fills with the version.
    // The empty function means that nobody is told when the box closes.
    TVXbasicDialog::showInfoDialog(
        parent, TVXbasicDialog::info, QObject::tr("Über tavolux"), text.arg(version), std::function<void()>());
}
