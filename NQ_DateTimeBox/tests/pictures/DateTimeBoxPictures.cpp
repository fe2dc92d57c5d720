// Draws the pictures of the README: the box with its calendar open, and the clock picker.
//   NQ_DateTimeBox_pictures <output folder>

#include "ClockPicker.h"
#include "DateTimeBox.h"

#include <OleDate.h>
#include <Variant.h>

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>

namespace {

/// The host window and the open pop-up in one picture, as the user sees them.
QImage compose(QWidget& host, QWidget& popup)
{
    // Both rectangles are in global screen coordinates, so the pop-up, a window of its own, lands
    // in the picture where it sits beside the host on screen.
    const QRect hostArea(host.mapToGlobal(QPoint(0, 0)), host.size());
    const QRect popupArea(popup.mapToGlobal(QPoint(0, 0)), popup.size());
    // The union of host and pop-up grows by 8 pixels on every side as a margin; for example, a
    // host at (100, 60) gives a canvas whose left edge is at x 92 or further left.
    const QRect all = hostArea.united(popupArea).adjusted(-8, -8, 8, 8);
    QImage image(all.size(), QImage::Format_ARGB32);
    // Filled with the host's window colour so the margin and any gap between host and pop-up match
    // the form's background.
    image.fill(host.palette().color(QPalette::Window));
    QPainter painter(&image);
    // Subtracting the canvas's top-left turns a global position into a position in the image, so
    // each grab is painted at its on-screen offset.
    painter.drawPixmap(hostArea.topLeft() - all.topLeft(), host.grab());
    painter.drawPixmap(popupArea.topLeft() - all.topLeft(), popup.grab());
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // A platform already chosen in the environment is kept; only when none is set is the offscreen
    // one used, so the pictures can be drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The demo application speaks Russian: the calendar takes its names from the locale.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    // The environment is set before the application object exists, so the platform and locale it
    // reads at start-up are the ones set above.
    QApplication app(argc, argv);
    // With no argument the pictures go to the current folder.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    QWidget host;
    auto* form = new QFormLayout(&host);
    // Every box made here gets the same fixed value, so each run draws the same pictures.
    auto addBox = [&](const QString& caption, int mode, int border) {
        auto* box = new kv::DateTimeBox;
        box->setMode(mode);
        box->setBorderStyle(border);
        box->setVariantValue(
            kv::Variant::fromDate(kv::toOleDate(QDateTime(QDate(2026, 4, 15), QTime(9, 41, 5)))));
        box->setMinimumWidth(160);
        form->addRow(caption, box);
        return box;
    };
    addBox(QStringLiteral("Дата прописью"), kv::dtb::mdLongDate, kv::dtb::bsCEtched);
    kv::DateTimeBox* time = addBox(QStringLiteral("Время"), kv::dtb::mdTime, kv::dtb::bsCBump);
    // This box gets no value and keeps its default mode, to show how an unset box looks.
    auto* empty = new kv::DateTimeBox;
    empty->setBorderStyle(kv::dtb::bsCRaised);
    form->addRow(QStringLiteral("Пусто"), empty);
    kv::DateTimeBox* date = addBox(QStringLiteral("Дата"), kv::dtb::mdDate, kv::dtb::bsCSunken);
    host.resize(300, 140);
    host.move(100, 60);
    host.show();
    date->setFocus();
    // Processing events lets the window be shown and laid out before anything is grabbed.
    QApplication::processEvents();

    // The pop-up is opened and events processed before compose, so its window is shown and placed
    // when its position is mapped.
    date->openPopup();
    QApplication::processEvents();
    compose(host, *date->popup()).save(out.filePath(QStringLiteral("date-box.png")));
    // The calendar is closed first so that only the clock appears in the second picture.
    date->closePopup();

    time->setFocus();
    time->openPopup();
    QApplication::processEvents();
    // The time box's pop-up is reached through popup() and cast to the clock picker type.
    auto* clock = qobject_cast<kv::ClockPicker*>(time->popup());
    compose(host, *clock).save(out.filePath(QStringLiteral("clock-picker.png")));
    return 0;
}
