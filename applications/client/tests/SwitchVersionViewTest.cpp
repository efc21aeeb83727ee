// The version-switch page: its three texts, its two pictures and its fixed width, and that it
// takes no part in the event bus's traffic.
#include "TrayModel.h"

#include "presentation/UI/SwitchVersionView.h"

#include "ApplicationLibrary.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using application::test::SettingsModelTest;
using client::test::WithApplication;

class SwitchVersionViewTest : public WithApplication, public SettingsModelTest { };

TEST_F(SwitchVersionViewTest, ShowsItsTextsAndPicturesAtAFixedWidth)
{
    application::EventBus bus;
    SwitchVersionView view(bus);
    Ui_SwitchVersionView const& form = *view.form();
    struct Text {
        QLabel* label;
        char const* text;
    };
    for (Text const& t : { Text { form.label_5, "Die korrekte Version des tavolux Riduve-Moduls wird vorbereitet ..." },
             Text { form.label_2, "Bitte haben Sie ein wenig Geduld." },
             Text { form.label_6, "Das Riduve-Rozav bitte nicht schließen." } }) {
        EXPECT_EQ(t.label->text(), QString::fromUtf8(t.text));
        EXPECT_EQ(t.label->font().pixelSize(), 14) << t.text;
        EXPECT_TRUE(t.label->wordWrap()) << t.text;
    }
    // Through a pixmap, as the labels hold them: its premultiplied pixels do not survive a round trip exactly.
    QImage const check = QPixmap(QStringLiteral(":/client/check_green.png")).toImage();
    QImage const info = QPixmap(QStringLiteral(":/client/info_hover.png")).toImage();
    ASSERT_FALSE(check.isNull());
    ASSERT_FALSE(info.isNull());
    EXPECT_EQ(form.label_3->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
        check.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(form.label_4->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
        info.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(view.minimumWidth(), 340);
    EXPECT_EQ(view.maximumWidth(), 340);
    EXPECT_EQ(view.objectName(), QStringLiteral("SwitchVersionView"));

    view.show();
    EXPECT_TRUE(view.hide());
    EXPECT_FALSE(view.hide());

    // It neither posts nor changes on events; it only keeps them.
    application::EventBusEndpoint poster(bus, 20);
    poster.post2EventBus(application::AppEvent<application::SWITCH_PRODUCT_GENERATION>::create());
    settle();
    EXPECT_EQ(
        form.label_5->text(), QString::fromUtf8("Die korrekte Version des tavolux Riduve-Moduls wird vorbereitet ..."));
    EXPECT_EQ(view.sentEventCounter(), 0);
}

} // namespace
