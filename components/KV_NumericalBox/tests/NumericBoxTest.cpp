/*
 * Tests that drive a NumericBox the way a user and a host do: through key clicks, pastes, mouse
 * clicks and puts of its properties, checking the shown Text, the Value and the count of Change
 * signals. The fixture shows one box, makes its window active and focuses it, so keys go where a
 * user's would. The calculator tests open the pop-up with F4 and end it with Enter, Space, OK,
 * Escape or a focus loss; TearDown closes a pop-up left open. Two further tests create the box
 * through the object factory and draw a picture of it on a form.
 */
#include "NumericBox.h"

#include <CalculatorEngine.h>
#include <ErrorOf.h>
#include <KV_Calculator.h>
#include <ObjectFactory.h>

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>

namespace kv {
namespace {

using testing::errorOf;

/// A shown, active box with the focus in its line edit.
class NumericBoxTest : public ::testing::Test
{
protected:
    // The separator is fixed to "." so typed keys and expected texts agree; the window is made
    // active and the box focused because several tests check which widget holds the focus.
    void SetUp() override
    {
        box.setDecimalStr(QStringLiteral("."));
        box.resize(140, 24);
        box.move(200, 200);
        box.show();
        QApplication::setActiveWindow(&box);
        box.setFocus();
    }

    // A test that stops early on a failed ASSERT can leave the pop-up open; Escape to whatever has
    // the focus drops it before the box goes away.
    void TearDown() override
    {
        if (box.Busy())
            QTest::keyClick(focused(), Qt::Key_Escape);
    }

    // Once the pop-up is open the keys go to the calculator, so tests send them to the focused
    // widget rather than to a fixed one.
    static QWidget* focused() { return QApplication::focusWidget(); }

    // F4 in the line edit is one of the keys that opens the calculator.
    void openWithF4() { QTest::keyClick(box.lineEdit(), Qt::Key_F4); }

    NumericBox box;
};

TEST_F(NumericBoxTest, TypingAcceptsOnlyNumbers)
{
    struct Case
    {
        const char* decimalStr;
        int roundPattern;
        int decimals;
        const char* typed;
        const char* text;
        QVariant value;
    };
    // Each row is typed into an emptied box. "12a.5": the letter is refused. With "," as
    // separator, "1,2,3" keeps only the first comma, giving 1,23. "--7" keeps one minus. "-" alone
    // stays as text but gives no value. With round pattern 1 and 0 decimals the separator is
    // refused, so "12.7" becomes 127; with 2 decimals the third digit of "1.239" is refused.
    const Case cases[] = {
        {".", 3, 10, "12a.5", "12.5", 12.5},
        {".", 3, 10, "1,5", "1.5", 1.5}, // the other separator key types the box's own
        {",", 3, 10, "1.5", "1,5", 1.5},
        {",", 3, 10, "1,2,3", "1,23", 1.23},
        {".", 3, 10, "--7", "-7", -7.0},
        {".", 3, 10, "-", "-", QVariant()},
        {".", 3, 10, "-.5", "-.5", -0.5},
        {".", 1, 0, "12.7", "127", 127.0}, // no decimals: no separator
        {".", 2, 2, "1.239", "1.23", 1.23},
        {".", 3, 10, "", "", QVariant()},
    };
    for (const Case& c : cases) {
        // The value is cleared first, so each row's keys start on empty text under the row's own
        // settings.
        box.setValue(QVariant());
        box.setDecimalStr(QLatin1String(c.decimalStr));
        box.setRoundPattern(c.roundPattern);
        box.setDecimals(c.decimals);
        QTest::keyClicks(box.lineEdit(), QLatin1String(c.typed));
        EXPECT_EQ(box.Text(), QLatin1String(c.text)) << c.typed;
        EXPECT_EQ(box.Value(), c.value) << c.typed;
    }
}

TEST_F(NumericBoxTest, NumberPastedAsTheListsShowItIsReadAsThatNumber)
{
    struct Case
    {
        QLocale::Language language;
        const char* decimalStr;
        QString pasted;
        QString text;
        QVariant value;
    };
    // The default locale decides which characters group digits; the box drops them and writes the
    // decimal part with its own separator, as in "-1 064,5" becoming "-1064.5". Text still not a
    // number after that, like "1 064 x", is refused whole.
    const QString nbsp(QChar(0x00A0));
    const Case cases[] = {
        {QLocale::Russian, ",", QStringLiteral("1 064,50"), QStringLiteral("1064,50"), 1064.5},
        {QLocale::Russian, ",", u'1' + nbsp + QStringLiteral("064,50"), QStringLiteral("1064,50"),
         1064.5},
        {QLocale::Russian, ".", QStringLiteral("-1 064,5"), QStringLiteral("-1064.5"), -1064.5},
        {QLocale::English, ".", QStringLiteral("1,064.50"), QStringLiteral("1064.50"), 1064.5},
        {QLocale::English, ".", QStringLiteral("1 064 x"), QString(), QVariant()},
    };
    // The default locale is restored after the loop so the tests that follow read numbers as
    // before.
    const QLocale saved;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        QLocale::setDefault(QLocale(c.language));
        box.setValue(QVariant());
        box.setDecimalStr(QLatin1String(c.decimalStr));
        box.setRoundPattern(3);
        box.setDecimals(10);
        // insert() puts the whole string in at once, as a paste does, rather than key by key.
        box.lineEdit()->insert(c.pasted);
        EXPECT_EQ(box.Text(), c.text);
        EXPECT_EQ(box.Value(), c.value);
    }
    QLocale::setDefault(saved);
}

TEST_F(NumericBoxTest, TypingRaisesChangeForEachNewValue)
{
    // "1" then "12" raise two Changes; "12." keeps 12 and raises none; the Backspaces go to "12"
    // (no change), "1" (third) and "" (fourth, no value).
    QSignalSpy changes(&box, &NumericBox::Change);
    QTest::keyClicks(box.lineEdit(), QStringLiteral("12"));
    EXPECT_EQ(changes.count(), 2);
    QTest::keyClick(box.lineEdit(), Qt::Key_Period); // 12. is still 12
    EXPECT_EQ(changes.count(), 2);
    QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(changes.count(), 4);
    EXPECT_FALSE(box.Value().isValid());
}

TEST_F(NumericBoxTest, ValuePutRoundsAndFormats)
{
    struct Case
    {
        const char* decimalStr;
        int roundPattern;
        int decimals;
        QVariant put;
        const char* text;
        QVariant value;
    };
    // Rounding seen here: pattern 1 with 0 decimals cuts 12.9 to 12 and -12.9 to -12; pattern 2
    // with 2 decimals turns 2.675 into 2.68; pattern 0 leaves 0.29. With 10 decimals 1/3 shows 15
    // digits while Value keeps 1/3. Strings with either separator are read as numbers; an empty
    // string and an invalid QVariant both empty the box.
    const Case cases[] = {
        {".", 3, 10, 12.5, "12.5", 12.5},
        {".", 3, 10, 1.0 / 3, "0.333333333333333", 1.0 / 3},
        {",", 3, 10, 1234567.25, "1234567,25", 1234567.25},
        {".", 1, 0, 12.9, "12", 12.0},
        {".", 1, 0, -12.9, "-12", -12.0},
        {".", 2, 2, 2.675, "2.68", 2.68},
        {".", 0, 2, 0.29, "0.29", 0.29},
        {",", 3, 10, QStringLiteral("1,5"), "1,5", 1.5},
        {",", 3, 10, QStringLiteral("1.5"), "1,5", 1.5},
        {".", 3, 10, 42, "42", 42.0},
        {".", 3, 10, QStringLiteral(""), "", QVariant()},
        {".", 3, 10, QVariant(), "", QVariant()},
    };
    for (const Case& c : cases) {
        box.setDecimalStr(QLatin1String(c.decimalStr));
        box.setRoundPattern(c.roundPattern);
        box.setDecimals(c.decimals);
        box.setValue(c.put);
        EXPECT_EQ(box.Text(), QLatin1String(c.text)) << c.put.toString().toStdString();
        EXPECT_EQ(box.Value(), c.value) << c.put.toString().toStdString();
    }
}

TEST_F(NumericBoxTest, NonNumbersAreRefused)
{
    box.setValue(5);
    for (const QVariant& bad :
         {QVariant(QStringLiteral("abc")), QVariant(std::numeric_limits<double>::infinity())}) {
        // errorOf runs the put and returns the Error it raised; after each refused put the box
        // still holds 5.0.
        const Error error = errorOf([&] { box.setValue(bad); });
        EXPECT_EQ(error.source(), QLatin1String("NumericBox::Value"));
        EXPECT_EQ(box.Value(), QVariant(5.0));
    }
}

// 12.7 is shown and copied into the tooltip; the two rounding puts then bring the held value to 12
// and raise one more Change between them, while the tooltip keeps the text it was given.
TEST_F(NumericBoxTest, EditPanelOrderOfPutsEndsRoundedWithOneChange)
{
    // Value first, then the rounding that applies to it.
    QSignalSpy changes(&box, &NumericBox::Change);
    box.setValue(12.7);
    box.setToolTipText(box.Text());
    box.setRoundPattern(1);
    box.setDecimals(0);
    EXPECT_EQ(box.Value(), QVariant(12.0));
    EXPECT_EQ(box.Text(), QLatin1String("12"));
    EXPECT_EQ(box.ToolTipText(), QLatin1String("12.7"));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(NumericBoxTest, F4OpensTheCalculatorBesideTheBoxWithTheValue)
{
    box.setValue(21);
    QSignalSpy lostFocus(&box, &NumericBox::LostFocus);
    bool busyOnLeaving = false;
    // The lambda records Busy at the moment LostFocus arrives: the host is told of the focus loss
    // when the pop-up is already open.
    QObject::connect(&box, &NumericBox::LostFocus, [&] { busyOnLeaving = box.Busy(); });
    openWithF4();
    ASSERT_TRUE(box.Busy());
    KV_Calculator* calculator = box.Calculator();
    EXPECT_EQ(focused(), calculator);
    EXPECT_EQ(calculator->engine().DisplayText(), QLatin1String("21."));
    EXPECT_GE(lostFocus.count(), 1);
    EXPECT_TRUE(busyOnLeaving);
    const QRect popup = calculator->window()->geometry();
    const QRect anchor(box.mapToGlobal(QPoint(0, 0)), box.size());
    // QRect bottom is inclusive, so bottom + 1 is the first row below the box; the pop-up hangs
    // below it, right edges aligned.
    EXPECT_EQ(popup.top(), anchor.bottom() + 1);
    EXPECT_EQ(popup.right(), anchor.right());
}

TEST_F(NumericBoxTest, CalculatorOpensAboveWhenTheScreenEndsBelow)
{
    const QRect screen = box.screen()->availableGeometry();
    // Only 10 pixels of screen remain under the box, so the pop-up has to go above: its bottom is
    // the row just above the box, and it stays inside the available screen.
    box.move(screen.left() + 100, screen.bottom() - box.height() - 10);
    openWithF4();
    ASSERT_TRUE(box.Busy());
    const QRect popup = box.Calculator()->window()->geometry();
    const QRect anchor(box.mapToGlobal(QPoint(0, 0)), box.size());
    EXPECT_EQ(popup.bottom(), anchor.top() - 1);
    EXPECT_TRUE(screen.contains(popup));
}

TEST_F(NumericBoxTest, CalculatorResultIsTakenOnEnterSpaceAndOk)
{
    struct Case
    {
        const char* keys;
        Qt::Key finish;
        double value;
    };
    // Every row starts from a box holding 10 and must end with one Change, the pop-up closed and
    // the focus back in the line edit.
    const Case cases[] = {
        {"*2", Qt::Key_Return, 2},   // Enter takes the number shown, not the chain
        {"*2=", Qt::Key_Return, 20}, // a shown result is taken as it stands
        {"+3=", Qt::Key_Enter, 13},
        {"C2+3=4", Qt::Key_Return, 4}, // a number typed after a result: no repeated "="
        {"C2*3=5", Qt::Key_Enter, 5},
        {"+1", Qt::Key_Space, 1}, // OK takes the shown number, not the chain
        {"C4.25", Qt::Key_Space, 4.25},
    };
    for (const Case& c : cases) {
        box.setValue(10);
        openWithF4();
        ASSERT_TRUE(box.Busy()) << c.keys;
        // The spy starts after opening, so it counts only the change from taking the result.
        QSignalSpy changes(&box, &NumericBox::Change);
        QTest::keyClicks(focused(), QLatin1String(c.keys));
        QTest::keyClick(focused(), c.finish);
        EXPECT_FALSE(box.Busy()) << c.keys;
        EXPECT_EQ(box.Value(), QVariant(c.value)) << c.keys;
        EXPECT_EQ(changes.count(), 1) << c.keys;
        EXPECT_EQ(focused(), box.lineEdit()) << c.keys;
    }
}

TEST_F(NumericBoxTest, OkKeyOfTheKeypadTakesTheResult)
{
    box.setValue(3);
    // The button opens the pop-up just as F4 does.
    box.button()->click();
    ASSERT_TRUE(box.Busy());
    KV_Calculator* calculator = box.Calculator();
    // Each key is pressed by a mouse click at the centre of the rectangle KeyRect gives for its
    // code; the result 24.0 then shows without a separator.
    for (int code : {CalcKey::Multiply, 16, CalcKey::Equals, CalcKey::Ok}) // * 8 = OK
        QTest::mouseClick(calculator, Qt::LeftButton, Qt::NoModifier,
                          calculator->KeyRect(code).center());
    EXPECT_FALSE(box.Busy());
    EXPECT_EQ(box.Value(), QVariant(24.0));
    EXPECT_EQ(box.Text(), QLatin1String("24"));
}

TEST_F(NumericBoxTest, EscapeAndFocusLossDropTheResult)
{
    box.setValue(7);
    QSignalSpy changes(&box, &NumericBox::Change);
    openWithF4();
    QTest::keyClicks(focused(), QStringLiteral("99"));
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_FALSE(box.Busy());
    EXPECT_EQ(box.Value(), QVariant(7.0));

    openWithF4();
    QTest::keyClicks(focused(), QStringLiteral("55"));
    // The FocusOut is sent straight to the calculator, so no other widget has to take the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(box.Calculator(), &out);
    EXPECT_FALSE(box.Busy());
    EXPECT_EQ(box.Value(), QVariant(7.0));

    openWithF4();
    box.Calculator()->window()->hide(); // a click outside closes the pop-up
    EXPECT_FALSE(box.Busy());
    EXPECT_EQ(box.Value(), QVariant(7.0));
    EXPECT_EQ(changes.count(), 0);
}

// 10 / 4 = 2.5; with round pattern 1 and 0 decimals the box takes 2, cut as 12.9 becomes 12 in the
// value tests.
TEST_F(NumericBoxTest, CalculatorRoundsLikeTheBox)
{
    box.setRoundPattern(1);
    box.setDecimals(0);
    box.setValue(10);
    openWithF4();
    QTest::keyClicks(focused(), QStringLiteral("/4="));
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(box.Value(), QVariant(2.0));
}

// While locked, typing, F4 and DropDown change nothing and the button is disabled; after
// unlocking, "1" lands after the kept "5", giving 51.
TEST_F(NumericBoxTest, LockedBoxTakesNoInput)
{
    box.setValue(5);
    box.setLocked(true);
    QTest::keyClicks(box.lineEdit(), QStringLiteral("12"));
    openWithF4();
    box.DropDown();
    EXPECT_FALSE(box.Busy());
    EXPECT_FALSE(box.button()->isEnabled());
    EXPECT_EQ(box.Value(), QVariant(5.0));
    box.setLocked(false);
    QTest::keyClicks(box.lineEdit(), QStringLiteral("1"));
    EXPECT_EQ(box.Value(), QVariant(51.0));
}

// KeyPress carries each character's code before the box handles it, and handled = true keeps the
// box from taking it: the 7 is never typed, so "473" gives 43, and Ctrl+S arrives as 19.
TEST_F(NumericBoxTest, HostSeesTypedCharactersFirst)
{
    QList<int> seen;
    QObject::connect(&box, &NumericBox::KeyPress, [&](int keyAscii, bool& handled) {
        seen.append(keyAscii);
        handled = keyAscii == 19 || keyAscii == '7'; // the host keeps Ctrl+S, and 7 here
    });
    QTest::keyClicks(box.lineEdit(), QStringLiteral("473"));
    QTest::keyClick(box.lineEdit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(seen, QList<int>({'4', '7', '3', 19}));
    EXPECT_EQ(box.Value(), QVariant(43.0));
}

TEST(NumericBox, CreatedByProgIdAndDrivenByPropertyNames)
{
    // The ProgID yields the box behind INumericBox, whose widget() is the very object; the puts
    // that follow go by property name through Q_PROPERTY.
    const std::shared_ptr<QObject> object = ObjectFactory::create(QLatin1String(NumericBoxProgId));
    auto* box = dynamic_cast<INumericBox*>(object.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->widget(), object.get());
    EXPECT_TRUE(object->setProperty("DecimalStr", QStringLiteral(",")));
    EXPECT_TRUE(object->setProperty("Value", 2.5));
    EXPECT_TRUE(object->setProperty("RoundPattern", 3));
    EXPECT_TRUE(object->setProperty("Decimals", 10));
    EXPECT_TRUE(object->setProperty("Tag", QStringLiteral("Price")));
    EXPECT_TRUE(object->setProperty("Locked", true));
    EXPECT_EQ(object->property("Text").toString(), QLatin1String("2,5"));
    EXPECT_EQ(box->Tag(), QLatin1String("Price"));
    EXPECT_TRUE(box->Locked());
    EXPECT_FALSE(object->property("Busy").toBool());
    EXPECT_TRUE(object->setProperty("Value", QStringLiteral("")));
    EXPECT_FALSE(box->Value().isValid());

    // A host that adopts the box owns it: releasing the factory's reference keeps it.
    QWidget host;
    std::shared_ptr<QObject> adopted = ObjectFactory::create(QLatin1String(NumericBoxProgId));
    // QPointer turns null once its object is deleted, so a non-null guard after reset() shows the
    // parented box outlived the factory's shared_ptr.
    QPointer<QObject> guard(adopted.get());
    static_cast<QWidget*>(adopted.get())->setParent(&host);
    adopted.reset();
    EXPECT_FALSE(guard.isNull());
}

/// The offscreen platform draws no window frames: a plain bar shows the caption instead.
QImage withTitleBar(const QImage& content, const QString& title)
{
    // The caption bar is 26 pixels high; with a 1-pixel border left, right and below, the image
    // grows by 2 in width and 27 in height, and the content is drawn at (1, 26).
    const int barHeight = 26;
    QImage framed(content.width() + 2, content.height() + barHeight + 1, QImage::Format_RGB32);
    framed.fill(QColor(0x50, 0x5a, 0x6a));
    QPainter painter(&framed);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(10, 0, content.width() - 10, barHeight), Qt::AlignVCenter, title);
    painter.drawImage(1, barHeight, content);
    return framed;
}

// The numeric box on a small form with its calculator open; with KV_SCREENSHOT_DIR set the
// picture is saved there as calculator.png.
TEST(NumericBoxPicture, BoxWithItsCalculatorOpen)
{
    // An invoice-like form with the box in it; the calculator gets "*1.2" and a mouse move over
    // "=", which hovers the key without pressing it.
    QWidget form;
    form.setWindowTitle(QStringLiteral("Invoice"));
    auto* layout = new QFormLayout(&form);
    auto* customer = new QLineEdit(QStringLiteral("Northwind Traders"));
    auto* box = new NumericBox;
    box->setDecimalStr(QStringLiteral("."));
    box->setRoundPattern(2);
    box->setDecimals(2);
    box->setValue(1250.5);
    layout->addRow(QStringLiteral("Customer"), customer);
    layout->addRow(QStringLiteral("Amount"), box);
    form.resize(300, 80);
    form.move(40, 40);
    form.show();
    QApplication::setActiveWindow(&form);
    box->setFocus();
    box->DropDown();
    ASSERT_TRUE(box->Busy());
    KV_Calculator* calculator = box->Calculator();
    QTest::keyClicks(calculator, QStringLiteral("*1.2"));
    const QPoint hot = calculator->KeyRect(CalcKey::Equals).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(hot), calculator->mapToGlobal(QPointF(hot)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(calculator, &move);

    QWidget* popup = calculator->window();
    const QImage formImage = withTitleBar(form.grab().toImage(), form.windowTitle());
    // The (-1, -26) offset matches the border and bar of withTitleBar, so the framed form sits
    // where the form is on screen; the picture is the form and pop-up together with 12 pixels to
    // spare all round.
    const QRect formArea(form.mapToGlobal(QPoint(-1, -26)), formImage.size());
    const QRect popupArea = popup->geometry();
    const QRect all = formArea.united(popupArea).adjusted(-12, -12, 12, 12);
    QImage picture(all.size(), QImage::Format_RGB32);
    picture.fill(QColor(0xd8, 0xdc, 0xe2));
    QPainter painter(&picture);
    painter.drawImage(formArea.topLeft() - all.topLeft(), formImage);
    painter.drawImage(popupArea.topLeft() - all.topLeft(), popup->grab().toImage());
    painter.end();
    // At picture time the display still shows the second operand.
    EXPECT_EQ(calculator->engine().DisplayText(), QLatin1String("1.2"));

    // 1250.5 * 1.2 = 1500.6, taken into the box by Enter.
    QTest::keyClick(calculator, Qt::Key_Equal);
    QTest::keyClick(calculator, Qt::Key_Return);
    EXPECT_EQ(box->Value(), QVariant(1500.6));
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    // Without the variable the test ends here, and nothing is written to disk.
    if (folder.isEmpty())
        return;
    EXPECT_TRUE(picture.save(folder + QStringLiteral("/calculator.png")));
}

} // namespace
} // namespace kv
