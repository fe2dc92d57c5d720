/*
 * Tests the date/time box widget as a host sees it: creation by ProgId, conversion of Qt and
 * automation values put into its Value property, a height that follows the font, keyboard and
 * mouse input through a host window, painting, and the saved stream with its refusal of short or
 * altered data. Most tests first install a FakeClock, so the clock moment that a new or clicked
 * box takes is an exact, known number. BoxHost supplies a window holding the box for tests that
 * need focus, shortcuts or real events. Results are read back as OLE date numbers through
 * engine().storedValue() and as shown text through engine().text().
 */
#include "BoxTestSupport.h"

#include <Error.h>
#include <FakeClock.h>
#include <ObjectFactory.h>
#include <Variant.h>

#include <QFontMetrics>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <limits>

namespace kv {
namespace {

using testing::BoxHost;
using testing::click;
using testing::ole;

// Holds the arguments of one MouseDown or MouseUp signal, so each case can be checked after its
// release.
struct MouseRecord
{
    qint16 button;
    qint16 shift;
    float x;
    float y;
};

// Both a versioned ProgId and a lower-case one without the version must give a DateTimeBox. The
// box starts empty yet already stores the clock moment.
TEST(DateTimeBoxTest, CreatedByProgIdWithDefaults)
{
    // The fake clock fixes "now", so the value a new box stores while empty can be compared to an
    // exact OLE date.
    testing::FakeClock clock(QDateTime(QDate(2026, 3, 8), QTime(14, 5, 9)));
    for (const char* progId : {"NQ_DateTimeBox.DateTimeBox.1", "nq_datetimebox.datetimebox"}) {
        const std::shared_ptr<QObject> object = ObjectFactory::create(QString::fromLatin1(progId));
        auto* box = qobject_cast<DateTimeBox*>(object.get());
        ASSERT_NE(box, nullptr) << progId;
        EXPECT_TRUE(box->isNull());
        // An empty box reads back an invalid QVariant, not a null or zero date.
        EXPECT_FALSE(box->property("Value").isValid());
        EXPECT_DOUBLE_EQ(box->engine().storedValue(), ole(2026, 3, 8, 14, 5, 9));
        EXPECT_EQ(box->BorderStyle(), dtb::bsCSunken);
        EXPECT_EQ(box->Alignment(), dtb::algRight);
        EXPECT_EQ(box->BackColor(), 0x80000005u);
        EXPECT_EQ(box->ForeColor(), 0x80000008u);
        EXPECT_EQ(box->Font().family(), QStringLiteral("MS Sans Serif"));
        EXPECT_TRUE(box->Enabled());
        EXPECT_FALSE(box->Locked());
        EXPECT_FALSE(box->IsAdditionalFormShow());
    }
    // The Value property is the box's user property, as hosts look it up.
    EXPECT_STREQ(DateTimeBox::staticMetaObject.userProperty().name(), "Value");
}

// The default mode is the date mode, so a QDateTime put here reads back at midnight. Switching to
// time mode then reads the same stored time on 1899-12-30, the OLE day zero, which shows the time
// of day was kept all along.
TEST(DateTimeBoxTest, ValuePropertyConvertsQtTypes)
{
    testing::FakeClock clock;
    DateTimeBox box;
    box.setProperty("Value", QDateTime(QDate(2026, 4, 15), QTime(10, 20, 30)));
    EXPECT_EQ(box.property("Value").toDateTime(),
              QDateTime(QDate(2026, 4, 15), QTime(0, 0), Qt::LocalTime));
    box.setProperty("Mode", int(dtb::mdTime));
    EXPECT_EQ(box.property("Value").toDateTime(),
              QDateTime(QDate(1899, 12, 30), QTime(10, 20, 30), Qt::LocalTime));
    // A QTime put is only checked for its time of day, since the date it lands on is not fixed
    // here.
    box.setProperty("Value", QTime(7, 8, 9));
    EXPECT_EQ(box.property("Value").toDateTime().time(), QTime(7, 8, 9));
    // Text is parsed as a date; "tomorrow" does not parse, so the stored number stays as the
    // previous put left it.
    box.setProperty("Value", QStringLiteral("2026-05-01 08:09:10"));
    EXPECT_DOUBLE_EQ(box.engine().storedValue(), ole(2026, 5, 1, 8, 9, 10));
    box.setProperty("Value", QStringLiteral("tomorrow"));
    EXPECT_DOUBLE_EQ(box.engine().storedValue(), ole(2026, 5, 1, 8, 9, 10));
    box.setProperty("Value", QVariant());
    EXPECT_TRUE(box.isNull());
    EXPECT_FALSE(box.property("Value").isValid());
    box.setProperty("Value", QDate(2026, 6, 1));
    EXPECT_FALSE(box.isNull());
    // An invalid QDateTime is treated as no value at all, not as a parse failure that keeps the
    // old date.
    box.setValue(QVariant(QDateTime()));
    EXPECT_TRUE(box.isNull()) << "an invalid date is no date: empty";
    // A put through setVariantValue with a Date-typed Variant reads back with the same Date type.
    box.setVariantValue(Variant::fromDate(ole(2026, 6, 2)));
    EXPECT_EQ(box.variantValue().type(), Variant::Type::Date);
    // Late-bound puts may carry the automation Variant itself.
    box.setProperty("Value", QVariant::fromValue(Variant::fromDate(ole(2026, 6, 3, 4, 5, 6))));
    // The wrapped Variant is unpacked and stored like a direct put.
    EXPECT_DOUBLE_EQ(box.engine().storedValue(), ole(2026, 6, 3, 4, 5, 6));
    // A wrapped null Variant empties the box just as an invalid QVariant does.
    box.setProperty("Value", QVariant::fromValue(Variant::null()));
    EXPECT_TRUE(box.isNull());
}

// Each value lies outside years 100 to 9999 or is not a finite number. For example, 3e6 days is
// about 8200 years after 1899, past 9999, and -3e6 is before year 100. Each value is put twice:
// into an empty box, which stays empty, and into a filled box, which keeps its date and text.
TEST(DateTimeBoxTest, DateThatDoesNotConvertChangesNothing)
{
    testing::FakeClock clock;
    const QVariant unconvertible[] = {
        QDate(20000, 1, 1),
        QDate(50, 6, 1),
        QDateTime(QDate(20000, 1, 1), QTime(12, 0)),
        3e6,
        -3e6,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        QVariant::fromValue(Variant::fromDate(3e6)),
    };
    // A fresh box per value keeps one put from affecting the next case.
    for (const QVariant& value : unconvertible) {
        DateTimeBox box;
        box.setValue(value);
        EXPECT_TRUE(box.isNull()) << value.toString().toStdString();
        box.setVariantValue(Variant::fromDate(ole(2026, 4, 15)));
        box.setValue(value);
        EXPECT_FALSE(box.isNull());
        EXPECT_DOUBLE_EQ(box.engine().storedValue(), ole(2026, 4, 15))
            << value.toString().toStdString();
        // The default text shows the day, month and four-digit year, each separated by "/".
        EXPECT_EQ(box.engine().text(), QStringLiteral("15/04/2026"));
    }
}

// The box sets its own height to the font height plus 8 pixels, whatever height the host asks for,
// and keeps the proposed width. A font change resizes the box and raises Change exactly once.
TEST(DateTimeBoxTest, HeightFollowsFontWhateverTheHostProposes)
{
    DateTimeBox box;
    const int natural = QFontMetrics(box.font()).height() + 8;
    // The requested height of 70 is overridden; only the width of 150 survives.
    box.resize(150, 70);
    EXPECT_EQ(box.size(), QSize(150, natural));
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPointSize(20);
    QSignalSpy changes(&box, &DateTimeBox::Change);
    box.setBoxFont(big);
    EXPECT_EQ(box.height(), QFontMetrics(big).height() + 8);
    EXPECT_EQ(box.width(), 150);
    EXPECT_EQ(changes.count(), 1);
}

TEST(DateTimeBoxTest, TypingThroughTheKeyboard)
{
    testing::FakeClock clock;
    BoxHost host;
    DateTimeBox* box = host.box;
    box->setVariantValue(Variant::fromDate(ole(2026, 4, 15)));
    box->setFocus();
    // Processing events delivers the pending focus to the box, so the engine can activate its
    // first field (the day) before the check.
    QApplication::processEvents();
    ASSERT_EQ(box->engine().activeField(), 1);

    QTest::keyClicks(box, QStringLiteral("07")); // fills the day, moves to the month
    // Up with the keypad modifier still steps the active month field, so 04 becomes 05.
    QTest::keyClick(box, Qt::Key_Up, Qt::KeypadModifier);
    EXPECT_EQ(box->engine().text(), QStringLiteral("07/05/2026"));

    // A KeyDown handler can replace a character or cancel it.
    QObject::connect(box, &DateTimeBox::KeyDown, box, [](qint16& keyCode, qint16&) {
        if (keyCode == '9')
            keyCode = 0;
        else if (keyCode == '8')
            keyCode = '6';
    });
    // Left moves back from the month to the day field.
    QTest::keyClick(box, Qt::Key_Left);
    // The handler cancels '9', so the day stays 07.
    QTest::keyClicks(box, QStringLiteral("9"));
    EXPECT_EQ(box->engine().text(), QStringLiteral("07/05/2026"));
    // The handler turns '8' into '6'. The typed day becomes 06, which shows the replaced character
    // is the one the box uses.
    QTest::keyClicks(box, QStringLiteral("8"));
    EXPECT_EQ(box->engine().text(), QStringLiteral("06/05/2026"));

    // The host's shortcuts do not take the editing keys from the box.
    QShortcut shortcut(QKeySequence(Qt::Key_Delete), host.window.get());
    QSignalSpy shortcutUsed(&shortcut, &QShortcut::activated);
    QTest::keyClick(box, Qt::Key_Delete);
    // Delete empties the box, and the Delete shortcut on the window never fires, because the box
    // takes the key first.
    EXPECT_TRUE(box->isNull());
    EXPECT_FALSE(box->property("Value").isValid());
    EXPECT_EQ(shortcutUsed.count(), 0);
}

// A locked box keeps its value against digits, space and arrow keys, and its button opens no
// pop-up. A disabled box also ignores Delete and clicks, and raises none of the three spied
// signals.
TEST(DateTimeBoxTest, KeysAndClicksOnDisabledAndLockedBoxes)
{
    testing::FakeClock clock;
    BoxHost host;
    DateTimeBox* box = host.box;
    box->setVariantValue(Variant::fromDate(ole(2026, 4, 15)));
    box->setFocus();
    QApplication::processEvents();

    box->setLocked(true);
    QList<int> reachedTheForm;
    // The recorder on the host window fills reachedTheForm. The arrow keys must not appear there,
    // because the locked box still consumes them rather than passing them on to the form.
    testing::KeyRecorder recorder(host.window.get(), reachedTheForm);
    QTest::keyClicks(box, QStringLiteral("3 "));
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->engine().text(), QStringLiteral("15/04/2026"));
    EXPECT_FALSE(reachedTheForm.contains(Qt::Key_Up));
    EXPECT_FALSE(reachedTheForm.contains(Qt::Key_Down));
    EXPECT_FALSE(box->IsAdditionalFormShow()) << "a locked box opens no pop-up";
    // A click on the centre of the drop-down button must not open the pop-up while the box is
    // locked.
    click(box, box->buttonRect().center());
    EXPECT_FALSE(box->IsAdditionalFormShow());

    box->setLocked(false);
    box->setBoxEnabled(false);
    QSignalSpy downs(box, &DateTimeBox::MouseDown);
    QSignalSpy keys(box, &DateTimeBox::KeyDown);
    QSignalSpy clicks(box, &DateTimeBox::Click);
    QTest::keyClicks(box, QStringLiteral("3 "));
    QTest::keyClick(box, Qt::Key_Delete);
    click(box, box->buttonRect().center());
    // Delete would empty an enabled box, so a value still present here proves the key never
    // reached the engine.
    EXPECT_FALSE(box->isNull());
    EXPECT_FALSE(box->IsAdditionalFormShow());
    EXPECT_EQ(downs.count() + keys.count() + clicks.count(), 0);
}

// A left click on an empty box fills it with the clock moment, makes the clicked field active,
// takes focus and raises one Click. A click outside all fields leaves no field active (0).
TEST(DateTimeBoxTest, ClickOnEmptyTextFillsItAndSelectsTheField)
{
    testing::FakeClock clock(QDateTime(QDate(2026, 9, 1), QTime(8, 0, 0)));
    BoxHost host;
    DateTimeBox* box = host.box;
    ASSERT_TRUE(box->isNull());
    QSignalSpy clicks(box, &DateTimeBox::Click);
    // Field 3 is the year in date mode; the click is aimed at its centre.
    const QRect yearField = box->fieldRect(3);
    click(box, yearField.center());
    EXPECT_FALSE(box->isNull());
    EXPECT_DOUBLE_EQ(box->engine().storedValue(), ole(2026, 9, 1, 8, 0, 0));
    EXPECT_EQ(box->engine().activeField(), 3);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(clicks.count(), 1);

    click(box, box->fieldRect(2).center());
    EXPECT_EQ(box->engine().activeField(), 2);
    // The text is right-aligned by default, so x = 4 lies left of every field and no field is hit.
    click(box, QPoint(4, box->height() / 2)); // left of the right-aligned text
    EXPECT_EQ(box->engine().activeField(), 0);
}

// Pressing the button, moving onto the day field and releasing there opens no pop-up. The button
// looks pressed only while the pointer is over it. Later clicks on fields still select them, so
// the abandoned press leaves no state behind.
TEST(DateTimeBoxTest, ButtonPressedMovedOffAndReleasedOpensNothing)
{
    testing::FakeClock clock;
    BoxHost host;
    DateTimeBox* box = host.box;
    box->setVariantValue(Variant::fromDate(ole(2026, 4, 15)));
    const QPoint onButton = box->buttonRect().center();
    const QPoint onDay = box->fieldRect(1).center();
    testing::press(box, onButton);
    const QImage pressed = box->grab().toImage();
    testing::moveTo(box, onDay);
    const QImage movedOff = box->grab().toImage();
    EXPECT_NE(pressed, movedOff) << "the button looks pressed only while the pointer is on it";
    testing::release(box, onDay);
    EXPECT_FALSE(box->IsAdditionalFormShow());
    // After the release, the box looks the same as it did once the pointer had left the button, so
    // the release draws no further change.
    EXPECT_EQ(box->grab().toImage(), movedOff);

    click(box, onDay);
    EXPECT_EQ(box->engine().activeField(), 1);
    click(box, box->fieldRect(3).center());
    EXPECT_EQ(box->engine().activeField(), 3);
}

// Each press and release at pixel (12, 5) must report the button as a bit (left 1, right 2, middle
// 4) and the modifiers as a shift mask (Shift 1, Ctrl 2). So Ctrl+Shift gives 3. The position is
// reported as floats.
TEST(DateTimeBoxTest, MouseEventsReportButtonsShiftAndPosition)
{
    BoxHost host;
    DateTimeBox* box = host.box;
    std::vector<MouseRecord> downs, ups;
    QObject::connect(box, &DateTimeBox::MouseDown, box,
                     [&](qint16& b, qint16& s, float& x, float& y) {
                         downs.push_back({b, s, x, y});
                     });
    QObject::connect(box, &DateTimeBox::MouseUp, box,
                     [&](qint16& b, qint16& s, float& x, float& y) {
                         ups.push_back({b, s, x, y});
                     });
    QSignalSpy clicks(box, &DateTimeBox::Click);
    // The cases run right, then middle, then left, so the box stays empty until the last case,
    // which is what the isNull check below relies on.
    const struct
    {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        qint16 bit;
        qint16 shift;
    } cases[] = {
        {Qt::RightButton, Qt::NoModifier, 2, 0},
        {Qt::MiddleButton, Qt::ShiftModifier, 4, 1},
        {Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, 1, 3},
    };
    for (const auto& c : cases) {
        const QPoint at(12, 5);
        testing::sendMouse(box, QEvent::MouseButtonPress, at, c.button, c.button, c.modifiers);
        testing::sendMouse(box, QEvent::MouseButtonRelease, at, c.button, Qt::NoButton,
                           c.modifiers);
        // The assertion stops the case before back() would be called on an empty vector.
        ASSERT_FALSE(ups.empty());
        EXPECT_EQ(ups.back().button, c.bit);
        EXPECT_EQ(ups.back().shift, c.shift);
        EXPECT_EQ(downs.back().button, c.bit);
        EXPECT_FLOAT_EQ(ups.back().x, 12.0f);
        EXPECT_FLOAT_EQ(ups.back().y, 5.0f);
        EXPECT_EQ(box->isNull(), c.bit != 1) << "only a left press fills an empty box";
    }
    // Only the left-button case raises Click, so the count is 1 after all three cases.
    EXPECT_EQ(clicks.count(), 1) << "only the left button clicks";
}

// Every border style from bsCNone to bsCSunken must paint a different image, compared pair by
// pair. The loop relies on the style values being consecutive. The test then checks how focus, an
// empty value and a disabled box change the painting.
TEST(DateTimeBoxTest, PaintsEveryBorderStyleAndTheActiveField)
{
    testing::FakeClock clock;
    BoxHost host;
    DateTimeBox* box = host.box;
    box->setVariantValue(Variant::fromDate(ole(2026, 4, 15)));
    QList<QImage> looks;
    for (int style = dtb::bsCNone; style <= dtb::bsCSunken; ++style) {
        box->setBorderStyle(style);
        looks.append(box->grab().toImage());
    }
    for (int i = 0; i < looks.size(); ++i) {
        for (int j = i + 1; j < looks.size(); ++j)
            EXPECT_NE(looks[i], looks[j]) << "border styles " << i << " and " << j;
    }
    // The active field is drawn in the highlight colour.
    box->setFocus();
    QApplication::processEvents();
    const QImage focused = box->grab().toImage();
    const QRect day = box->fieldRect(1);
    // The pixel just inside the day field's corner must be the palette Highlight colour, because
    // focus made the day the active field.
    EXPECT_EQ(focused.pixelColor(day.left() + 1, day.top() + 1),
              box->palette().color(QPalette::Highlight));
    // An empty box draws no text; a disabled one draws its arrow differently.
    box->setValue(QVariant());
    const QImage empty = box->grab().toImage();
    // With no value, the same pixel shows the Base colour, so the empty box draws no highlighted
    // field.
    EXPECT_EQ(empty.pixelColor(day.left() + 1, day.top() + 1),
              box->palette().color(QPalette::Base));
    box->setBoxEnabled(false);
    EXPECT_NE(box->grab().toImage(), empty);
}

// A box is saved with every stored property set to a value other than its default. Fixed offsets
// in the stream are checked, then the stream is loaded into a fresh box, which must save the
// identical bytes and show the same properties.
TEST(DateTimeBoxTest, StoredPropertiesRoundTripInTheirLayout)
{
    testing::FakeClock clock;
    DateTimeBox box;
    // The proposed height of 10 is overridden by the font height; only the width of 200 is
    // expected back after loading.
    box.resize(200, 10);
    box.setVariantValue(Variant::fromDate(ole(2026, 4, 15, 10, 20, 30)));
    box.setMode(dtb::mdLongDate);
    box.setDateDelimiter(QStringLiteral("-г"));
    box.setTimeDelimiter(QStringLiteral("."));
    box.setAlignment(dtb::algCenter);
    box.setBorderStyle(dtb::bsCEtched);
    box.setLocked(true);
    box.setBackColor(0x00336699);
    box.setForeColor(0x8000000D);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(11);
    font.setBold(true);
    font.setItalic(true);
    box.setBoxFont(font);
    const QByteArray stream = box.saveToStream();

    // The fixed part: version, extent, two numbers, a delimiter, three flags, mode...
    ASSERT_GE(stream.size(), 66);
    // Reads a little-endian 32-bit integer at a byte offset in the saved stream.
    auto int32At = [&](int offset) {
        return qFromLittleEndian<qint32>(stream.constData() + offset);
    };
    // Field offsets as checked: version at 0, alignment at 12, border style at 16, a 10-byte
    // zero-padded date delimiter at 20, flags at 30, 34 and 38, mode at 42, a 10-byte time
    // delimiter at 46, and the date as a little-endian double at 56.
    EXPECT_EQ(int32At(0), 0x0300);
    EXPECT_EQ(int32At(12), dtb::algCenter);
    EXPECT_EQ(int32At(16), dtb::bsCEtched);
    EXPECT_EQ(stream.mid(20, 10), QByteArray("-\xE3\0\0\0\0\0\0\0\0", 10));
    EXPECT_EQ(int32At(30), 1); // "Enabeld"
    EXPECT_EQ(int32At(34), 0); // not empty
    EXPECT_EQ(int32At(38), 1); // locked
    EXPECT_EQ(int32At(42), dtb::mdLongDate);
    EXPECT_EQ(stream.mid(46, 10), QByteArray(".\0\0\0\0\0\0\0\0\0", 10));
    EXPECT_DOUBLE_EQ(qFromLittleEndian<double>(stream.constData() + 56),
                     ole(2026, 4, 15, 10, 20, 30));
    // The 16-bit value at 64 is the tag that the refusal test below treats as the colour type.
    EXPECT_EQ(qFromLittleEndian<quint16>(stream.constData() + 64), 19);

    DateTimeBox loaded;
    QSignalSpy changes(&loaded, &DateTimeBox::Change);
    loaded.loadFromStream(stream);
    // Loading raises Change at least once, so a host redraws the loaded box.
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(loaded.saveToStream(), stream);
    // After loading, the long-date mode shows the month by its genitive name.
    EXPECT_EQ(loaded.engine().text(), QStringLiteral("15 апреля 2026 г."));
    EXPECT_EQ(loaded.DateDelimiter(), QStringLiteral("-г"));
    EXPECT_EQ(loaded.Font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(loaded.Font().bold());
    EXPECT_TRUE(loaded.Font().italic());
    EXPECT_EQ(loaded.Font().pointSize(), 11);
    EXPECT_EQ(loaded.width(), 200);
    EXPECT_EQ(loaded.BackColor(), 0x00336699u);
    EXPECT_EQ(loaded.ForeColor(), 0x8000000Du);
    EXPECT_TRUE(loaded.Locked());
}

// Every prefix of a good stream, from 0 bytes to one byte short, must be refused, as must each
// single altered field. Each refusal throws an Error naming the date/time box and leaves the
// target exactly as it was. A good load still works afterwards.
TEST(DateTimeBoxTest, ShortOrGarbledStreamIsRefusedAndChangesNothing)
{
    testing::FakeClock clock;
    DateTimeBox source;
    source.setVariantValue(Variant::fromDate(ole(2026, 4, 15)));
    source.setMode(dtb::mdTime);
    const QByteArray good = source.saveToStream();

    DateTimeBox target;
    const QByteArray defaults = target.saveToStream();
    // Returns true only when loading throws Error. Comparing the saved target with its defaults
    // proves a refused load changed nothing.
    auto refused = [&](const QByteArray& stream) {
        try {
            target.loadFromStream(stream);
        } catch (const Error& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("date/time box")))
                << e.description().toStdString();
            EXPECT_EQ(target.saveToStream(), defaults);
            return true;
        }
        return false;
    };
    for (qsizetype length = 0; length < good.size(); ++length)
        EXPECT_TRUE(refused(good.left(length))) << "cut at " << length;

    // Copies the good stream and overwrites bytes at the given offset, leaving the length
    // unchanged.
    auto patched = [&](int offset, const QByteArray& bytes) {
        QByteArray stream = good;
        stream.replace(offset, bytes.size(), bytes);
        return stream;
    };
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* what;
        QByteArray stream;
    } garbled[] = {
        {"version", patched(0, QByteArray("\x00\x04\x00\x00", 4))},
        {"negative extent", patched(4, QByteArray("\xff\xff\xff\xff", 4))},
        {"delimiter without end", patched(20, QByteArray(10, 'x'))},
        {"Boolean", patched(30, QByteArray("\x07\x00\x00\x00", 4))},
        {"value", patched(56, QByteArray(reinterpret_cast<const char*>(&notANumber), 8))},
        {"colour type", patched(64, QByteArray("\x08\x00", 2))},
        {"font type", patched(70, QByteArray("\x03\x00", 2))},
        {"font class", patched(72, QByteArray(16, '\0'))},
    };
    // The altered fields include a changed version, a negative extent, a delimiter with no
    // terminating zero, a Boolean flag of 7, a NaN date and invalid colour and font tags. Each
    // must be refused on its own.
    for (const auto& g : garbled)
        EXPECT_TRUE(refused(g.stream)) << g.what;
    // Loading the good stream after all the refusals shows the target is still usable and takes
    // the saved time mode.
    target.loadFromStream(good);
    EXPECT_EQ(target.Mode(), dtb::mdTime);
}

} // namespace
} // namespace kv
