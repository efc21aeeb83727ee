// What every settings dialog does to its frame: modal (yet shown without blocking), a titled
// window with only a close button; the form built with its pixel sizes; a tab added as a page
// whose title is also its tool tip.
#pragma once

#include "presentation/UI/SettingsBaseDialogForm.h"

#include <QString>

#include <memory>

class QWidget;

void setupSettingsDialogWindow(QDialog* dialog);
std::shared_ptr<Ui::SettingsBaseDialog> buildSettingsDialogForm(QDialog* dialog);
void addSettingsDialogPage(Ui::SettingsBaseDialog& form, QWidget* page, QString const& title);
