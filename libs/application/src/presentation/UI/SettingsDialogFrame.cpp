#include "presentation/UI/SettingsDialogFrame.h"

#include "UiToolsStyle.h"

#include <QDialog>
#include <QPushButton>
#include <QTabWidget>

void setupSettingsDialogWindow(QDialog* dialog)
{
    dialog->setModal(true);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
}

std::shared_ptr<Ui::SettingsBaseDialog> buildSettingsDialogForm(QDialog* dialog)
{
    auto form = std::make_shared<Ui::SettingsBaseDialog>();
    form->setupUi(dialog);
    form->retranslateUi(dialog);
    form->pushButtonOkay->setAttribute(Qt::WA_LayoutUsesWidgetRect, true);
    tools::setPixelSizeTo(form->pushButtonOkay, 14);
    tools::setPixelSizeTo(form->tabWidget, 12);
    return form;
}

void addSettingsDialogPage(Ui::SettingsBaseDialog& form, QWidget* page, QString const& title)
{
    int const index = form.tabWidget->addTab(page, title);
    form.tabWidget->setTabToolTip(index, title);
}
