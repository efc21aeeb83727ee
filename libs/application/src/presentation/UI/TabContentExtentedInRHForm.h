// The form of the remote host's extended tab: the supporting company's ID with its name, mail and
// logo, and the print-key switch.
#pragma once

class ElidedLabel;
class Label_w_Gravatar;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class Ui_TabContentExtentedInRH {
public:
    void setupUi(QWidget* tab);
    void retranslateUi(QWidget* tab);

    QGroupBox* groupBoxRequestSupport = nullptr;
    QLabel* label_13 = nullptr;
    QLineEdit* lineEditSupporterID = nullptr;
    QPushButton* pushButtonCompanyIDFAQLink = nullptr;
    QLabel* label = nullptr;
    ElidedLabel* companyName = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* companyMail = nullptr;
    Label_w_Gravatar* labelCompanyLogo = nullptr;
    QCheckBox* checkBoxPrintForSupportRequest = nullptr;
};

namespace Ui {
class TabContentExtentedInRH : public Ui_TabContentExtentedInRH { };
} // namespace Ui
