#include "presentation/UI/EmoticonsButtonGroup.h"

#include "presentation/UI/EmoticonsProvider.h"
#include "threading/MainThreadCheck.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

EmoticonPushButton::EmoticonPushButton(QWidget* parent)
    : QPushButton(parent)
{
}

void EmoticonPushButton::clicks()
{
    HX_CHECK_MAIN_THREAD("EmoticonPushButton::clicks");
    Q_EMIT clicker(this);
}

EmoticonsButtonGroup::EmoticonsButtonGroup(QWidget* parent, int pixmapSize)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , mWishedPixmapSize(pixmapSize)
{
    setupBox();
    createEmos();
}

void EmoticonsButtonGroup::setupBox()
{
    setObjectName(QStringLiteral("EmoticonsButtonGroup"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);

    mHorizontalLayout = new QHBoxLayout(this);
    mHorizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    mHorizontalLayout->setSpacing(0);
    mHorizontalLayout->setContentsMargins(0, 0, 0, 0);

    mGroupBox = new QGroupBox(this);
    mGroupBox->setObjectName(QStringLiteral("groupBox"));
    mGroupBox->setTitle(QString());
    mGroupBox->setAlignment(Qt::AlignCenter);
    mGroupBox->setFlat(true);
    mHorizontalLayout->addWidget(mGroupBox);

    mGridLayout = new QGridLayout(mGroupBox);
    mGridLayout->setObjectName(QStringLiteral("gridLayout"));
    mGridLayout->setHorizontalSpacing(5);
    mGridLayout->setVerticalSpacing(5);
    mGridLayout->setContentsMargins(0, 0, 0, 0);

    QPalette shades = palette();
    shades.setColor(QPalette::All, QPalette::Window, QColor(QStringLiteral("white")));
    setPalette(shades);
}

void EmoticonsButtonGroup::createEmos()
{
    int row = 0;
    int column = 0;
    QString path;
    QString code;
    QString caption;
    for (int index = 0; EmoticonsProvider::getEmoInfo(index, row, column, path, code, caption); ++index) {
        auto* button = new EmoticonPushButton(mGroupBox);
        QObject::connect(button, &QPushButton::clicked, button, &EmoticonPushButton::clicks);
        button->setObjectName(QStringLiteral("pushButton_%1_%2").arg(row).arg(column));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QSize const wished(mWishedPixmapSize, mWishedPixmapSize);
        button->setMinimumSize(wished);
        button->setMaximumSize(wished);

        QString wide = path;
        wide.replace(QStringLiteral(".png"), QStringLiteral("_90.png"));
        QPixmap picture(wide);
        if (picture.isNull())
            picture.load(wide.replace(QStringLiteral("_90"), QString()));
        if (!picture.isNull()) {
            button->setIcon(QIcon(picture.scaled(wished, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
            button->setIconSize(wished);
        }
        button->setFlat(true);
        mGridLayout->addWidget(button, row, column, 1, 1);

        QByteArray const context = QStringLiteral("EmoticonPushButton#%1#%2Tooltip").arg(row).arg(column).toUtf8();
        QString tip = QCoreApplication::translate(context.constData(), "%1  :  %2");
        button->setToolTip(tip.arg(code, caption));

        QObject::connect(button, &EmoticonPushButton::clicker, this, &EmoticonsButtonGroup::emoPressed);
        mButtons.append(button);
    }
}

void EmoticonsButtonGroup::emoPressed(EmoticonPushButton* button)
{
    HX_CHECK_MAIN_THREAD("EmoticonsButtonGroup::emoPressed");
    hide();
    int const index = static_cast<int>(mButtons.indexOf(button));
    if (mRelatedTextEdit)
        mRelatedTextEdit->insertHtml(EmoticonsProvider::imageName(index));
    if (mRelatedPlainTextEdit) {
        mRelatedPlainTextEdit->setFocus(Qt::OtherFocusReason);
        mRelatedPlainTextEdit->insertPlainText(EmoticonsProvider::shortcutName(index));
        mRelatedPlainTextEdit->setFocus(Qt::OtherFocusReason);
    }
    deleteLater();
}

EmoticonsButtonGroup* EmoticonsButtonGroup::emoChooser(
    QWidget* parent, int pixmapSize, QTextEdit* textEdit, QPlainTextEdit* plainTextEdit)
{
    HX_CHECK_MAIN_THREAD("EmoticonsButtonGroup::emoChooser");
    QPoint position = QCursor::pos();
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();

    auto* popup = new EmoticonsButtonGroup(parent, pixmapSize);
    popup->setRelatedTextEdit(textEdit);
    popup->setRelatedPlainTextEdit(plainTextEdit);

    QRect const available = screen ? screen->availableGeometry() : QRect(position, popup->sizeHint());
    QRect const wanted(position, popup->sizeHint());
    if (!available.contains(wanted)) {
        if (wanted.right() > available.right())
            position.rx() -= wanted.right() - available.right();
        if (wanted.bottom() > available.bottom())
            position.ry() -= wanted.bottom() - available.bottom();
    }
    popup->move(position);
    popup->show();
    return popup;
}
