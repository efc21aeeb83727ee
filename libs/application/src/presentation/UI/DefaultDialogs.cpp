#include "presentation/UI/DefaultDialogs.h"

#include "UiTools.h"
#include "UiToolsLinks.h"
#include "presentation/UI/TVXbasicDialog.h"
#include "threading/MainThreadCheck.h"

#include <QObject>

void DefaultDialogs::showLoginAdvantageHint(QWidget* parent,
    SmartPtr<application::dm::Configuration> const& configuration, std::function<void()> const& onClosed)
{
    HX_CHECK_MAIN_THREAD("DefaultDialogs::showLoginAdvantageHint");
    if (configuration->loginAdvantagesHintIsSuppressed())
        return;
    QString const url = tools::createLinkForFAQ(tools::ADVANTAGES_OF_LOGIN).toString();
    QString const text
        = QObject::tr(
            "Wenn Sie tavolux innerhalb eines Support-Teams einsetzen, dann beachten Sie bitte die folgenden %0.")
              .replace(QLatin1String("%0"), tools::link(url, QObject::tr("Informationen"), QStringLiteral("#ffaa00")));
    TVXbasicDialog::showOkDialog_w_Checkbox(
        parent, QObject::tr("Wichtiger Hinweis"), TVXbasicDialog::pixmapLabel(TVXbasicDialog::info), text,
        QObject::tr("Nicht mehr anzeigen"),
        [configuration, onClosed](bool suppress) {
            configuration->suppressLoginAdvantagesHint(suppress);
            if (onClosed)
                onClosed();
        },
        onClosed);
}
