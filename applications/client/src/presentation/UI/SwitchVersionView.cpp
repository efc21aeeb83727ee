#include "presentation/UI/SwitchVersionView.h"

#include "UiToolsStyle.h"
#include "threading/MainThreadCheck.h"

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QFont switchViewFont(char const* family)
{
    QFont font;
    font.setFamily(QLatin1String(family));
    return font;
}

QSpacerItem* switchViewSpacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

} // namespace

void Ui_SwitchVersionView::setupUi(QWidget* view)
{
    HX_CHECK_MAIN_THREAD("Ui_SwitchVersionView::setupUi");
    if (view->objectName().isEmpty())
        view->setObjectName(QStringLiteral("SwitchVersionView"));
    view->resize(340, 434);
    view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    view->setMinimumWidth(340);
    view->setMaximumWidth(340);
    view->setFont(switchViewFont("Interstate"));
    view->setStyleSheet(QStringLiteral("#SwitchVersionView {\n\tbackground-color: rgb(255, 255, 255);\n}"));
    verticalLayout_2 = new QVBoxLayout(view);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    frame = new QFrame(view);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);
    frame->setStyleSheet(QStringLiteral("#frame {\n\tborder: 0;\t\n\tborder-bottom: 1 solid;\n\tborder-color: rgb( "
                                        "220,219,219);\n\tbackground-color: rgb(247,247,247);\n}"));
    verticalLayout = new QVBoxLayout(frame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addItem(switchViewSpacer());
    label_5 = new QLabel(frame);
    label_5->setObjectName(QStringLiteral("label_5"));
    label_5->setFont(switchViewFont("Interstate-Bold"));
    label_5->setStyleSheet(QStringLiteral("margin-left: 20;\nmargin-right: 20;\nmargin-top: 20;\nmargin-bottom: "
                                          "10;\nfont-family: \"Interstate-Bold\";\ncolor: rgb( 57,58,66);"));
    label_5->setWordWrap(true);
    verticalLayout->addWidget(label_5);
    verticalLayout->addItem(switchViewSpacer());
    verticalLayout_2->addWidget(frame);

    frame_2 = new QFrame(view);
    frame_2->setObjectName(QStringLiteral("frame_2"));
    frame_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    frame_2->setFrameShape(QFrame::NoFrame);
    frame_2->setFrameShadow(QFrame::Sunken);
    frame_2->setLineWidth(0);
    verticalLayout_3 = new QVBoxLayout(frame_2);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(5);
    horizontalLayout->setContentsMargins(20, 20, 20, 5);
    label_3 = new QLabel(frame_2);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setFixedSize(20, 14);
    label_3->setPixmap(QPixmap(QStringLiteral(":/client/check_green.png")));
    label_3->setScaledContents(true);
    horizontalLayout->addWidget(label_3, 0, Qt::AlignBottom);
    label_2 = new QLabel(frame_2);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    label_2->setFont(switchViewFont("Interstate-Bold"));
    label_2->setStyleSheet(QStringLiteral("font-family: \"Interstate-Bold\";\ncolor: rgb( 57,58,66);"));
    label_2->setWordWrap(true);
    horizontalLayout->addWidget(label_2, 0, Qt::AlignBottom);
    verticalLayout_3->addLayout(horizontalLayout);

    frame_3 = new QFrame(frame_2);
    frame_3->setObjectName(QStringLiteral("frame_3"));
    frame_3->setFrameShape(QFrame::StyledPanel);
    frame_3->setFrameShadow(QFrame::Raised);
    frame_3->setStyleSheet(QStringLiteral("#frame_3 {\n\tborder: 0;\t\n}"));
    horizontalLayout_2 = new QHBoxLayout(frame_3);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(5);
    horizontalLayout_2->setContentsMargins(44, 0, 20, 10);
    label_4 = new QLabel(frame_3);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setFixedSize(17, 17);
    label_4->setPixmap(QPixmap(QStringLiteral(":/client/info_hover.png")));
    label_4->setScaledContents(true);
    horizontalLayout_2->addWidget(label_4);
    label_6 = new QLabel(frame_3);
    label_6->setObjectName(QStringLiteral("label_6"));
    QFont light = switchViewFont("Interstate-Light");
    light.setWeight(QFont::Normal);
    label_6->setFont(light);
    label_6->setStyleSheet(QStringLiteral("color: rgb( 57,58,66);"));
    label_6->setWordWrap(true);
    horizontalLayout_2->addWidget(label_6);
    verticalLayout_3->addWidget(frame_3);
    verticalLayout_3->addItem(switchViewSpacer());
    verticalLayout_2->addWidget(frame_2);

    retranslateUi(view);
}

void Ui_SwitchVersionView::retranslateUi(QWidget* view)
{
    HX_CHECK_MAIN_THREAD("Ui_SwitchVersionView::retranslateUi");
    view->setWindowTitle(QString());
    label_5->setText(QCoreApplication::translate(
        "SwitchVersionView", "Die korrekte Version des tavolux Riduve-Moduls wird vorbereitet ..."));
    label_2->setText(QCoreApplication::translate("SwitchVersionView", "Bitte haben Sie ein wenig Geduld."));
    label_6->setText(QCoreApplication::translate("SwitchVersionView", "Das Riduve-Rozav bitte nicht schließen."));
}

SwitchVersionView::SwitchVersionView(application::EventBus& eventBus)
    : QWidget(nullptr)
    , application::EventBusEndpoint(eventBus, cHistorySize)
{
    setup();
}

SwitchVersionView::~SwitchVersionView()
{
    disconnect_all();
    delete mUi;
}

void SwitchVersionView::setup()
{
    HX_CHECK_MAIN_THREAD("SwitchVersionView::setup");
    setupUI();
}

void SwitchVersionView::setupUI()
{
    HX_CHECK_MAIN_THREAD("SwitchVersionView::setupUI");
    delete mUi;
    mUi = new Ui_SwitchVersionView();
    mUi->setupUi(this);
    setupFontSizes();
}

void SwitchVersionView::setupFontSizes()
{
    HX_CHECK_MAIN_THREAD("SwitchVersionView::setupFontSizes");
    for (QLabel* label : { mUi->label_5, mUi->label_2, mUi->label_6 })
        tools::setPixelSizeTo(label, 14);
}

void SwitchVersionView::show()
{
    HX_CHECK_MAIN_THREAD("SwitchVersionView::show");
    setVisible(true);
}

bool SwitchVersionView::hide()
{
    HX_CHECK_MAIN_THREAD("SwitchVersionView::hide");
    bool const wasVisible = isVisible();
    setVisible(false);
    return wasVisible;
}

void SwitchVersionView::destroy()
{
    HX_CHECK_MAIN_THREAD("SwitchVersionView::destroy");
    disconnect_all();
}
