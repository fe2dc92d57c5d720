/*
 * Checks that forms built for very long field values still fit the screen and keep a sane layout.
 * The fixture raises two metadata field lengths to 1000 and reloads metadata. Each test then
 * builds and shows a filter window or an edit window and compares widget and frame rectangles with
 * the screen's available area. inPanel turns a widget's position into an ancestor's coordinates,
 * so rectangles from different nesting levels can be compared.
 */
#include "ShellFixture.h"

#include <Container.h>
#include <DataService.h>
#include <FormWindow.h>
#include <MetaData.h>
#include <ObjectEdit.h>
#include <frmFilter.h>

#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::ShellFixture;

/// Windows built for texts of a thousand characters.
class ScreenFitTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // replaceIn asserts that the exact attribute text is present, so a changed caption or
        // limit makes setup fail instead of quietly testing the old length.
        replaceIn(applicationFile(QStringLiteral("metadata/SystemLists.xml")),
                  QStringLiteral("FieldCaption=\"Параметры содержат\" FieldLengthMax=\"100\""),
                  QStringLiteral("FieldCaption=\"Параметры содержат\" FieldLengthMax=\"1000\""));
        replaceIn(applicationFile(QStringLiteral("metadata/Information.xml")),
                  QStringLiteral("FieldCaption=\"Город\" FieldLengthMax=\"50\""),
                  QStringLiteral("FieldCaption=\"Город\" FieldLengthMax=\"1000\""));
        // Metadata was already loaded by ShellFixture::SetUp before the files were edited, so it
        // must be loaded again to see the new lengths.
        reloadMetaData();
    }

    static QRect inPanel(const QWidget& widget, const QWidget& panel)
    {
        // Qt's mapTo needs panel to be an ancestor of widget; the result is widget's own size
        // placed at its offset inside panel.
        return QRect(widget.mapTo(&panel, QPoint(0, 0)), widget.size());
    }
};

TEST_F(ScreenFitTest, TheFilterWindowAndItsButtonsStayOnTheScreen)
{
    frmFilter filter(QStringLiteral("SystemEventList"), QStringLiteral("Журнал событий"));
    filter.Load(nullptr);
    // The window is shown before any geometry is read, so the sizes measured are those of a
    // laid-out window.
    filter.show();
    const QRect screen = filter.screen()->availableGeometry();

    EXPECT_LE(filter.frameGeometry().width(), screen.width());
    EXPECT_LE(filter.frameGeometry().height(), screen.height());
    const QList<QPushButton*> buttons = filter.findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    // Each button's rectangle, mapped into the filter, must lie wholly inside it; the button text
    // names the one that fails.
    for (const QPushButton* button : buttons)
        EXPECT_TRUE(filter.rect().contains(inPanel(*button, filter)))
            << button->text().toStdString();
    const ObjectEdit& panel = *filter.objectEdit();
    // Parameters is the field whose length SetUp raised to 1000.
    EXPECT_LE(panel.control(QStringLiteral("Parameters"))->width(), screen.width());
}

TEST_F(ScreenFitTest, EachCaptionStandsBesideItsOwnField)
{
    frmFilter filter(QStringLiteral("SystemEventList"), QStringLiteral("Журнал событий"));
    filter.Load(nullptr);
    filter.show();
    const ObjectEdit& panel = *filter.objectEdit();
    const QStringList names{"DateFrom", "DateTo", "EventType", "User", "Parameters"};
    for (const QString& name : names) {
        const QLabel* caption = panel.caption(name);
        const QWidget* control = panel.control(name);
        ASSERT_TRUE(caption && control) << name.toStdString();
        const QRect label = inPanel(*caption, panel);
        const QRect field = inPanel(*control, panel);
        // The caption's last pixel column may not pass the field's first column, so the caption
        // sits to the left.
        EXPECT_LE(label.right(), field.left()) << name.toStdString();
        // The caption's vertical centre must fall between the field's top and bottom rows, which
        // keeps it on the same line as its own field.
        EXPECT_GE(label.center().y(), field.top()) << name.toStdString();
        EXPECT_LE(label.center().y(), field.bottom()) << name.toStdString();
        for (const QString& other : names) {
            if (other == name)
                continue;
            // The caption may not overlap any other listed field, for example a wide caption
            // reaching into the next field's row.
            EXPECT_FALSE(label.intersects(inPanel(*panel.control(other), panel)))
                << name.toStdString() << " over " << other.toStdString();
        }
    }
}

TEST_F(ScreenFitTest, AnEditWindowIsNoWiderThanTheScreen)
{
    Container container;
    QWidget* window = container.GetClassForm(QString(), 0);
    container.OpenNewObjectForm(window, QStringLiteral("Customer"), Variant::missing(), QString(),
                                QString());
    ASSERT_TRUE(window->isVisible());
    // The window's frame from FormWindow is measured, not the inner widget.
    const QWidget& frame = FormWindow::frameOf(*window);
    const QRect screen = frame.screen()->availableGeometry();
    EXPECT_LE(frame.width(), screen.width());
    EXPECT_LE(frame.height(), screen.height());
    FormWindow::close(*window);
}

} // namespace
} // namespace kv
