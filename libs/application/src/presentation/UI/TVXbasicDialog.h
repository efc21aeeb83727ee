// The one builder of the client's small message dialogs: information, yes/no (also with a
// time-out), OK with a check box, three buttons, text input, password input and progress. Every
// dialog has the same look: 400 pixels wide, a 64-pixel picture (or a 92-pixel avatar for an
// e-mail address) on the left, 14-pixel text, a separator and flat 94 by 26 pixel buttons.
//
// Each creating operation makes a new dialog, fills it and shows it (progressCreate leaves it
// hidden). The dialog reports to the callbacks or the receiver it was given, closes itself and is
// deleted by the event loop: shown -> answered, timed out, cancelled or closed from outside ->
// hidden, callbacks forgotten, deleted. Only the password dialogs stay open after an answer, until
// their receiver closes them or re-texts them (inputPasswordSetNewText). Escape answers as the
// reject button does; an input or password dialog's receiver then hears "not accepted".
// Main thread only (checked in debug builds); receivers are not owned.
#pragma once

#include "delegate/CallBack.h"
#include "presentation/UI/DialogResponses.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QString>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QTimer;
class QVBoxLayout;
class Label_w_Gravatar;

class TVXbasicDialog : public QDialog, public hx::delegate::CallBack {
    Q_OBJECT

public:
    enum PixmapLabel : int { error = 1, warning = 2, question = 3, security = 4, info = 5 };

    // The picture of a kind; empty for any other value.
    static QString pixmapLabel(int kind);
    // The look every later dialog takes; this program keeps the defaults, so nothing calls it.
    static void configureBasicSettings(
        QString const& windowIcon, QString const& backgroundColor, QString const& textFont, int fontSize);

    // A picture argument is a resource path or an e-mail address (an avatar).
    static bool showInfoDialog(
        QWidget* parent, int kind, QString const& title, QString const& text, std::function<void()> const& onOk);
    static TVXbasicDialog* showYesNoDialog(QWidget* parent, QString const& title, QString const& picture,
        QString const& text, std::function<void()> const& onYes, std::function<void()> const& onNo);
    static TVXbasicDialog* showYesNoDialog_w_Timeout(QWidget* parent, QString const& title, QString const& picture,
        QString const& text, unsigned int timeoutMs, std::function<void()> const& onYes,
        std::function<void()> const& onNo, std::function<void()> const& onTimeout);
    static TVXbasicDialog* showOkDialog_w_Checkbox(QWidget* parent, QString const& title, QString const& picture,
        QString const& text, QString const& checkboxText, std::function<void(bool)> const& onOk,
        std::function<void()> const& onClose);
    static bool threeButton(QWidget* parent, int kind, QString const& title, QString const& text, QString const& yes,
        QString const& no, QString const& third, std::function<void()> const& onYes, std::function<void()> const& onNo,
        std::function<void()> const& onThird);
    static bool threeButton(ifTVXdialogResponse3Button* receiver, QWidget* parent, int kind, QString const& title,
        QString const& text, QString const& yes, QString const& no, QString const& third);
    static bool input(ifTVXdialogResponseInput* receiver, QWidget* parent, QString const& title, QString const& picture,
        QString const& text, QString const& preset);
    static TVXbasicDialog* createAndShowInputPassword(ifTVXdialogResponseInput* receiver, QWidget* parent,
        QString const& title, QString const& picture, QString const& text);
    static TVXbasicDialog* createAndShowInputPasswordwSaveCheckBox(ifTVXdialogResponseInput* receiver, QWidget* parent,
        QString const& title, QString const& picture, QString const& text, QString const& checkboxText);
    static TVXbasicDialog* progressCreate(QWidget* parent, QString const& title, QString const& picture,
        QString const& text, ifProgressBar* listener, int maximum);

    // Below the maximum sets the bar; at or above it closes the dialog without a callback.
    static void progressSet(TVXbasicDialog* dialog, int value);
    static void progressClose(TVXbasicDialog* dialog);
    // Hides the dialog, replaces its text, empties the field and shows it again.
    static void inputPasswordSetNewText(TVXbasicDialog* dialog, QString const& text);
    // A bare frame for a caller that composes its own content; every dialog here has a maker above.
    static TVXbasicDialog* createInstance(QWidget* parent);

    void createDialogStructure(QString const& title, QString const& picture);
    void createFieldText(QString const& text);
    void createAccept(QString const& text);
    void createYesNo(QString const& text);
    void createThreeButtons(
        QString const& text, QString const& yes, QString const& no, QString const& third, bool callbacksOnly);
    void createInput(QString const& text, QString const& preset);
    void createInputPassword(QString const& text);
    void createInputPasswordwCheckBox(QString const& checkboxText, QString const& text);
    void createProgressbar(QString const& text, int maximum);
    void addCheckbox(QString const& text);
    QLabel* createPixmapLabel(QString const& path);
    Label_w_Gravatar* createGravatarLabel(QString const& email);
    void addLabel(QLayout* layout, QString const& picture);
    void addDefaultButtonHandler();
    // The time-out runs only its own callback and closes the dialog; any answer before stops it.
    void setTimeout(unsigned int ms, std::function<void()> const& onTimeout);
    void stopTimer();
    bool buttonRoleIs(QAbstractButton* button, QDialogButtonBox::ButtonRole role) const;
    // Closes the dialog without any callback.
    void resetInstance();

public Q_SLOTS:
    void stopProgressBar(bool);
    void responseInput(QAbstractButton* button);
    void responseInputPassword(QAbstractButton* button);
    void responseThreeButtons(QAbstractButton* button);
    void onUserResponse(QAbstractButton* button);
    void reject() override;

public:
    // Shown at the height its content needs at its width, and fixed there: a message box is not
    // resized by hand, so the window manager draws no resize handle under it.
    void setVisible(bool visible) override;

private:
    explicit TVXbasicDialog(QWidget* parent);
    QPushButton* addButton(QString const& text, QDialogButtonBox::ButtonRole role, bool primary);
    void addPasswordEdit();
    void onTimeOut();

    QFormLayout* mContent = nullptr;
    QHBoxLayout* mTopRow = nullptr;
    QVBoxLayout* mMain = nullptr;
    QDialogButtonBox* mButtons = nullptr;
    QWidget* mSeparator = nullptr;
    QLabel* mText = nullptr;
    QLabel* mPicture = nullptr;
    QLineEdit* mEdit = nullptr;
    QProgressBar* mProgress = nullptr;
    QCheckBox* mCheckBox = nullptr;
    ifProgressBar* mProgressListener = nullptr;
    ifTVXdialogResponseInput* mInputReceiver = nullptr;
    ifTVXdialogResponse3Button* mThreeButtonReceiver = nullptr;
    std::function<void()> mOnYes;
    std::function<void()> mOnNo;
    std::function<void()> mOnOk;
    std::function<void(bool)> mOnOkChecked;
    std::function<void()> mOnClose;
    std::function<void()> mOnTimeout;
    QTimer* mTimer = nullptr;
    // Set while a button's answer is handled, so that the reject it ends in is no Escape.
    bool mAnswering = false;
};
