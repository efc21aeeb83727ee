// Style sheets the settings dialogs' forms share.
#pragma once

inline constexpr char cSettingsLineEditSheet[]
    = "QLineEdit {\nborder: 1px solid;\nborder-color: rgb(199, 196, 196);\npadding-left: 5;\npadding-right: 5;\n"
      "color: rgb(57,58,66);\n}\nQLineEdit:disabled {\nbackground-color: rgb(234,234,234);\n}";
inline constexpr char cSettingsGroupSheet[] = "font-family: Interstate-Light;\ncolor: rgb(57,58,66);";
inline constexpr char cSettingsWhiteButtonSheet[]
    = "QPushButton {\nborder: 1px solid;\nborder-color: rgb(202,202,202);\nbackground-color: rgb(255,255,255);\n"
      "color: rgb(57,58,66);\n}\nQPushButton:hover {\nbackground-color: rgb(234,234,234);\n}\n"
      "QPushButton:disabled {\nborder-color: rgba(202,202,202,40);\nbackground-color: rgba(255,255,255,40);\n"
      "color: rgba(57,58,66,40);\n}";
inline constexpr char cSettingsComboSheet[]
    = "QComboBox {\nborder: 1px solid;\nborder-color: rgb(199, 196, 196);\npadding-left: 5;\n"
      "color: rgb(57,58,66);\n}\nQComboBox::drop-down {\nwidth: 15px;\n}";
