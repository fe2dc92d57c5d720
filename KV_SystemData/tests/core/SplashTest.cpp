/*
 * Tests the splash window shown through Common. SetUp writes a 16 x 16 BMP into pictures/ of a
 * temporary folder and points ApplicationPath there; splash() reads the live instance from the
 * common state, which is null once it is unloaded. The tests cover progress capping, the about-box
 * mode with a close button, the hidden close button and click-to-close of the splash, and how a
 * missing picture or application folder is reported through message windows queued on the
 * fixture's dialogs.
 */
#include "CoreFixture.h"

#include <Common_p.h>
#include <frmSplash.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

using kv::Common;

namespace {

class SplashTest : public kv::testing::CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        QDir().mkpath(dir.filePath(QStringLiteral("pictures")));
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // If the picture cannot be written the assertion ends SetUp, and the test body is skipped.
        ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("pictures/Splash.bmp")), "BMP"));
        Common::setSystemValue(QStringLiteral("ApplicationPath"), dir.path());
    }
    void TearDown() override
    {
        // Unloading here keeps a splash left open by a test from reaching the next one.
        Common::UnloadSplash();
        CoreFixture::TearDown();
    }

    static kv::frmSplash* splash() { return kv::detail::commonState().startup.splash; }

    QTemporaryDir dir;
};

TEST_F(SplashTest, ProgressIsCappedAtAHundredAndShownWithItsStatus)
{
    Common::ShowSplash(QStringLiteral("Shop"), QStringLiteral("Initializing..."));
    ASSERT_NE(splash(), nullptr);
    EXPECT_TRUE(splash()->IsLoadOk());
    EXPECT_TRUE(splash()->isVisible());
    EXPECT_TRUE(splash()->isProgressVisible());
    EXPECT_EQ(splash()->message(), "Shop");
    const struct
    {
        int percent;
        int shown;
    } cases[] = {{10, 10}, {60, 60}, {100, 100}, {150, 100}};
    for (const auto& c : cases) {
        Common::SetProgress(c.percent, QStringLiteral("step ") + QString::number(c.percent));
        EXPECT_EQ(splash()->progress(), c.shown) << c.percent;
        EXPECT_EQ(splash()->status(), QStringLiteral("step ") + QString::number(c.percent));
    }
    Common::UnloadSplash();
    EXPECT_EQ(splash(), nullptr);
    // With no splash loaded, setting progress must be silently ignored.
    EXPECT_NO_THROW(Common::SetProgress(20, QStringLiteral("no window")));
}

TEST_F(SplashTest, AsAboutBoxItIsModalWithoutProgress)
{
    bool progressVisible = true;
    QString message;
    QStringList outside;
    bool closedByButton = false;
    // The about box is shown as a modal window, so this queued handler runs while it is open and
    // inspects it from inside.
    dialogs.queueWindow([&](QWidget& window) {
        auto& about = dynamic_cast<kv::frmSplash&>(window);
        progressVisible = about.isProgressVisible();
        message = about.message();
        // Everything shown lies inside the window, nothing cut at its edges.
        for (const QWidget* child : about.findChildren<QWidget*>()) {
            // Every visible child must lie fully within the window, or its name is collected and
            // printed on failure.
            if (!child->isHidden() && !about.rect().contains(child->geometry()))
                outside << child->objectName();
        }
        auto* close = about.findChild<QPushButton*>(QStringLiteral("cmdClose"));
        if (close && !close->isHidden()) {
            // Shown first so that its visibility after the click tells whether the button closed
            // it.
            about.show();
            close->click();
            closedByButton = !about.isVisible();
        }
        return 0;
    });
    // The third argument selects the about-box mode, with no progress bar and a close button.
    Common::ShowSplash(QStringLiteral("About"), QStringLiteral("Core version"), kv::Variant(1));
    EXPECT_EQ(dialogs.windows().size(), 1);
    EXPECT_FALSE(progressVisible);
    EXPECT_EQ(message, "About");
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u' ').toStdString();
    EXPECT_TRUE(closedByButton);
    EXPECT_EQ(splash(), nullptr) << "unloaded when the about box is closed";
}

TEST_F(SplashTest, TheSplashWindowHasNoCloseButton)
{
    Common::ShowSplash(QStringLiteral("Shop"), QStringLiteral("Initializing..."));
    const auto* close = splash()->findChild<QPushButton*>(QStringLiteral("cmdClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isHidden());
    for (const QWidget* child : splash()->findChildren<QWidget*>()) {
        if (child->isHidden())
            continue;
        EXPECT_TRUE(splash()->rect().contains(child->geometry()))
            << child->objectName().toStdString();
    }
}

TEST_F(SplashTest, AClickClosesTheWindow)
{
    Common::ShowSplash(QStringLiteral("Shop"), QStringLiteral("Initializing..."));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Delivered at once, so the window's state can be checked on the next line.
    QCoreApplication::sendEvent(splash(), &press);
    EXPECT_FALSE(splash()->isVisible());
}

TEST_F(SplashTest, AMissingPictureIsShownAsAnError)
{
    QString shown;
    dialogs.queueWindow([&](QWidget& window) {
        if (auto* text = window.findChild<QTextEdit*>(QStringLiteral("txtMessage")))
            shown = text->toPlainText();
        return 0;
    });
    // The picture written by SetUp is removed so loading it fails.
    QFile::remove(dir.filePath(QStringLiteral("pictures/Splash.bmp")));
    Common::ShowSplash(QStringLiteral("Shop"), QStringLiteral("Initializing..."));
    ASSERT_NE(splash(), nullptr);
    EXPECT_FALSE(splash()->IsLoadOk());
    EXPECT_EQ(shown, "Can't load file: " + dir.filePath(QStringLiteral("pictures/Splash.bmp")));
    // The error collection is emptied once its message is shown.
    EXPECT_EQ(Common::ErrorCount(), 0) << "the collection is emptied once shown";
}

TEST_F(SplashTest, AMissingApplicationFolderIsNamedAsSuch)
{
    QString shown;
    dialogs.queueWindow([&](QWidget& window) {
        if (auto* text = window.findChild<QTextEdit*>(QStringLiteral("txtMessage")))
            shown = text->toPlainText();
        return 0;
    });
    const QString missing = dir.filePath(QStringLiteral("no-such-application"));
    // With the folder itself missing, the message names the folder rather than the picture.
    Common::setSystemValue(QStringLiteral("ApplicationPath"), missing);
    Common::ShowSplash(QStringLiteral("Shop"), QStringLiteral("Initializing..."));
    ASSERT_NE(splash(), nullptr);
    EXPECT_FALSE(splash()->IsLoadOk());
    EXPECT_EQ(shown, "Application folder not found: " + missing);
}

} // namespace
