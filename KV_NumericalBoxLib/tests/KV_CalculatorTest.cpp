/*
 * Tests the KV_Calculator control with GoogleTest and QtTest: its layout and hit testing by key
 * code, mouse and keyboard input reaching the calculator engine, hover and drag behaviour,
 * painting, regional defaults, creation by prog id, and the binary stream written by Save and read
 * by Load. Helpers click the centre of a key's rectangle as KeyRect reports it, and a Partner
 * object records every value the control hands to its notify target. Stream tests build streams
 * with CalculatorStream::Save, then cut or garble them. They check that Load throws an error
 * naming what is wrong and leaves the control as it was.
 */
#include "KV_Calculator.h"
#include "CalculatorEngine.h"
#include "CalculatorStream.h"

#include <ErrorOf.h>
#include <ObjectFactory.h>

#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::errorOf;

// Widget coordinates of a key's centre; HitTest and the mouse helpers use the same coordinate
// space, so a click here lands on that key.
QPoint centreOf(const KV_Calculator& calculator, int code)
{
    return calculator.KeyRect(code).center();
}

void click(KV_Calculator& calculator, int code)
{
    QTest::mouseClick(&calculator, Qt::LeftButton, Qt::NoModifier, centreOf(calculator, code));
}

// Stands in for a notify target: a QObject with a Value property that the control can write by
// name. Each write is appended to received, so a test can count deliveries, and reading gives the
// last one or an invalid QVariant when there was none.
class Partner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant Value READ value WRITE setValue)

public:
    QVariant value() const { return received.isEmpty() ? QVariant() : received.last(); }
    void setValue(const QVariant& v) { received.append(v); }
    QList<QVariant> received;
};

TEST(KV_Calculator, FreshControlTakesItsOwnSizeFirstThenAcceptsTheHosts)
{
    KV_Calculator calculator;
    // Proposed before the first show, this size is expected to be ignored in favour of the
    // control's own 170 × 116.
    calculator.resize(300, 40); // the host's first proposal
    calculator.show();
    EXPECT_EQ(calculator.size(), QSize(170, 116));
    calculator.resize(200, 140);
    EXPECT_EQ(calculator.size(), QSize(200, 140));

    KV_Calculator loaded;
    // A control loaded from a stream counts as sized already, so it keeps the stored 200 × 140 on
    // show instead of reverting to the default.
    loaded.Load(calculator.Save());
    loaded.show();
    EXPECT_EQ(loaded.size(), QSize(200, 140));
}

TEST(KV_Calculator, LayoutAtTheDefaultSize)
{
    KV_Calculator calculator;
    calculator.setCalculatorStyle(tag_EnmCalcStyle::clcStandart);
    calculator.show();
    EXPECT_EQ(calculator.DisplayRect().left(), 10);
    EXPECT_EQ(calculator.DisplayRect().right() + 1, 161);
    // 26-pixel buttons centred in 30-pixel cells; "0" bottom left, "C" top right.
    EXPECT_EQ(calculator.KeyRect(0), QRect(12, 90, 26, 18));
    EXPECT_EQ(calculator.KeyRect(CalcKey::ClearAll), QRect(132, 27, 26, 18));
    calculator.setCalculatorStyle(tag_EnmCalcStyle::clcPopUp);
    // In the pop-up style the same key fills its whole 30-pixel cell with no margin, starting at x
    // 10 rather than 12.
    EXPECT_EQ(calculator.KeyRect(0), QRect(10, 90, 30, 21));
}

TEST(KV_Calculator, HitTestFindsEveryKeyAndMissesTheGaps)
{
    KV_Calculator calculator;
    for (auto style : {tag_EnmCalcStyle::clcStandart, tag_EnmCalcStyle::clcPopUp}) {
        calculator.setCalculatorStyle(style);
        for (int code = 0; code < CalcKey::ButtonCount; ++code)
            EXPECT_EQ(calculator.HitTest(centreOf(calculator, code)), code)
                << "style " << int(style) << " key " << code;
        // Both styles must give NoKey over the display and at x 5, which lies left of the first
        // key column at x 10 or 12.
        EXPECT_EQ(calculator.HitTest(calculator.DisplayRect().center()), CalcKey::NoKey);
        EXPECT_EQ(calculator.HitTest(QPoint(5, 60)), CalcKey::NoKey);
    }
    calculator.setCalculatorStyle(tag_EnmCalcStyle::clcStandart);
    // The two pixels between buttons belong to no key.
    const QRect seven = calculator.KeyRect(15);
    // seven.right() + 2 is the second pixel of the two-pixel gap between a 26-pixel button and its
    // neighbour, so it falls outside both.
    EXPECT_EQ(calculator.HitTest(QPoint(seven.right() + 2, seven.center().y())), CalcKey::NoKey);
}

TEST(KV_Calculator, MouseAndKeyboardDriveTheEngine)
{
    KV_Calculator calculator;
    calculator.show();
    // Per the test's own labels, code 15 enters 7 and code 7 enters 3. The result is read back
    // from the engine's display text, which carries a trailing full stop.
    for (int code : {15, CalcKey::Add, 7, CalcKey::Equals}) // 7 + 3 =
        click(calculator, code);
    EXPECT_EQ(calculator.engine().DisplayText(), QLatin1String("10."));

    // The style switch must keep the engine's value: 10 * 2 gives 20.
    calculator.setCalculatorStyle(tag_EnmCalcStyle::clcStandart);
    QTest::keyClicks(&calculator, QStringLiteral("*2"));
    QTest::keyClick(&calculator, Qt::Key_Return);
    EXPECT_EQ(calculator.Value(), 20.0);
    // Characters that are no key are swallowed.
    QTest::keyClicks(&calculator, QStringLiteral("ab"));
    EXPECT_EQ(calculator.Value(), 20.0);
}

TEST(KV_Calculator, StandardKeySlidOffBeforeReleaseStillActs)
{
    KV_Calculator calculator;
    calculator.setCalculatorStyle(tag_EnmCalcStyle::clcStandart);
    calculator.show();
    QTest::mousePress(&calculator, Qt::LeftButton, Qt::NoModifier, centreOf(calculator, 16));
    EXPECT_EQ(calculator.PressedKey(), 16);
    QTest::mouseMove(&calculator, calculator.DisplayRect().center());
    // Built by hand so that the event reports the left button as held. The control then sees the
    // pointer dragged off the pressed key, not a plain hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(calculator.DisplayRect().center()),
                     calculator.mapToGlobal(QPointF(calculator.DisplayRect().center())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&calculator, &move);
    EXPECT_EQ(calculator.PressedKey(), CalcKey::NoKey);
    QTest::mouseRelease(&calculator, Qt::LeftButton, Qt::NoModifier,
                        calculator.DisplayRect().center());
    // The press began on code 16 and the release lands on the display, yet the key still acts and
    // the value becomes 8.
    EXPECT_EQ(calculator.Value(), 8.0);
}

TEST(KV_Calculator, HoverHighlightLeavesWithThePointer)
{
    KV_Calculator calculator;
    calculator.show();
    QTest::mouseMove(&calculator, centreOf(calculator, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(centreOf(calculator, 10)),
                     calculator.mapToGlobal(QPointF(centreOf(calculator, 10))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&calculator, &move);
    EXPECT_EQ(calculator.HotKey(), 10);
    // HoverTick takes global screen positions. Two ticks over the same key must leave the
    // highlight in place.
    calculator.HoverTick(calculator.mapToGlobal(centreOf(calculator, 10)));
    calculator.HoverTick(calculator.mapToGlobal(centreOf(calculator, 10)));
    EXPECT_EQ(calculator.HotKey(), 10);
    // Three pixels past the right edge lies outside the widget, so this tick must clear the hot
    // key.
    calculator.HoverTick(calculator.mapToGlobal(QPoint(calculator.width() + 3, 5)));
    EXPECT_EQ(calculator.HotKey(), CalcKey::NoKey);
}

TEST(KV_Calculator, HoverTimerRunsOnlyInThePopUpStyleWhileShown)
{
    KV_Calculator calculator;
    calculator.show();
    // Gives the event loop time to finish showing the control before the timer is checked.
    QTest::qWait(20);
    EXPECT_TRUE(calculator.isHoverTimerActive());
    calculator.setCalculatorStyle(tag_EnmCalcStyle::clcStandart);
    EXPECT_FALSE(calculator.isHoverTimerActive());
    calculator.setCalculatorStyle(tag_EnmCalcStyle::clcPopUp);
    EXPECT_TRUE(calculator.isHoverTimerActive());
    calculator.hide();
    EXPECT_FALSE(calculator.isHoverTimerActive());
}

TEST(KV_Calculator, PressingBesideTheKeysDragsTheWindowOnlyWhenMoveable)
{
    for (bool moveable : {false, true}) {
        KV_Calculator calculator;
        calculator.setMoveable(moveable);
        calculator.move(100, 100);
        calculator.show();
        const QPoint start = calculator.pos();
        // Point (4, 60) lies on no key, as the hit test above confirms for (5, 60), so pressing
        // there can only start a drag.
        const QPoint beside(4, 60);
        QTest::mousePress(&calculator, Qt::LeftButton, Qt::NoModifier, beside);
        QMouseEvent move(QEvent::MouseMove, QPointF(beside + QPoint(0, 25)),
                         calculator.mapToGlobal(QPointF(beside + QPoint(0, 25))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&calculator, &move);
        QTest::mouseRelease(&calculator, Qt::LeftButton, Qt::NoModifier, beside);
        // Only a moveable control follows the 25-pixel downward drag. Either way no key acts, so
        // the value stays 0.
        EXPECT_EQ(calculator.pos(), moveable ? start + QPoint(0, 25) : start) << moveable;
        EXPECT_EQ(calculator.Value(), 0.0);
    }
}

TEST(KV_Calculator, FocusLossCancelsTheDelivery)
{
    KV_Calculator calculator;
    Partner partner;
    calculator.setNotifyControl(&partner);
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&calculator, &out);
    // Exactly one delivery is expected, and it is an invalid QVariant rather than a number.
    ASSERT_EQ(partner.received.size(), 1);
    EXPECT_FALSE(partner.received[0].isValid());
}

TEST(KV_Calculator, PaintsEveryBorderStyle)
{
    KV_Calculator calculator;
    calculator.setValue(1234.5);
    const QColor face = calculator.palette().color(QPalette::Button);
    for (int style = 0; style <= 5; ++style) {
        calculator.setBorderStyle(tag_EnmCalcBorder(style));
        const QImage image = calculator.grab().toImage();
        // At the default size 170 × 116, (0, 0) and (169, 115) are opposite corners. A border
        // shows as either corner differing from the button face colour.
        const bool drawn = image.pixelColor(0, 0) != face || image.pixelColor(169, 115) != face;
        // Styles 1 to 4 draw a border; 0 and 5 leave both corners plain.
        EXPECT_EQ(drawn, style >= 1 && style <= 4) << "border " << style;
    }
}

TEST(KV_Calculator, KeyBackgroundFollowsTheOleColour)
{
    KV_Calculator calculator;
    const QPalette& palette = calculator.palette();
    struct Case
    {
        quint32 oleColor;
        QColor expected;
    };
    // A value without the high bit is read as bytes in reverse order: 0x00336699 gives red 0x99,
    // green 0x66, blue 0x33. The other three are expected to resolve to palette roles.
    const Case cases[] = {{0x00336699, QColor(0x99, 0x66, 0x33)},
                          {0x8000000F, palette.color(QPalette::Button)},
                          {0x80000005, palette.color(QPalette::Base)},
                          {0x8000000D, palette.color(QPalette::Highlight)}};
    // Three pixels inside the corner keeps the sample on the key's background, away from its label
    // and edge.
    const QPoint inside = calculator.KeyRect(0).topLeft() + QPoint(3, 3); // clear of the label
    for (const Case& c : cases) {
        calculator.setBackBtnColor(c.oleColor);
        EXPECT_EQ(calculator.grab().toImage().pixelColor(inside), c.expected) << c.oleColor;
    }
}

TEST(KV_Calculator, PressedKeyLooksDifferent)
{
    KV_Calculator calculator;
    calculator.setCalculatorStyle(tag_EnmCalcStyle::clcStandart);
    calculator.show();
    const QRect key = calculator.KeyRect(12);
    const QImage before = calculator.grab(key).toImage();
    QTest::mousePress(&calculator, Qt::LeftButton, Qt::NoModifier, key.center());
    // Grabbing only the key's rectangle compares just that key, so any change in its pixels shows
    // the pressed look.
    EXPECT_NE(calculator.grab(key).toImage(), before);
    QTest::mouseRelease(&calculator, Qt::LeftButton, Qt::NoModifier, key.center());
    EXPECT_EQ(calculator.grab(key).toImage(), before);
}

TEST(KV_Calculator, RegionalValuesComeFromTheLocaleWhileTheDisplayKeepsAFullStop)
{
    KV_Calculator calculator;
    EXPECT_EQ(calculator.DefDecimal(), QLocale::system().decimalPoint());
    EXPECT_EQ(calculator.DefGroup(), QLocale::system().groupSeparator());
    // The display keeps a full stop whatever the locale, so the comma typed here must enter "1.5".
    QTest::keyClicks(&calculator, QStringLiteral("1,5"));
    EXPECT_EQ(calculator.engine().DisplayText(), QLatin1String("1.5"));
}

// A locale whose monetary part has three decimals (Kuwaiti dinar), compiled into folder.
bool compileThreeDecimalLocale(const QString& folder)
{
    QFile source(folder + QStringLiteral("/source"));
    if (!source.open(QIODevice::WriteOnly))
        return false;
    // The source copies only the monetary category from ar_KW, which is all the test needs.
    source.write("LC_MONETARY\ncopy \"ar_KW\"\nEND LC_MONETARY\n");
    source.close();
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-c"), QStringLiteral("-i"), source.fileName(),
                     QStringLiteral("-f"), QStringLiteral("UTF-8"),
                     folder + QStringLiteral("/xx_KW.UTF-8")});
    // Fails when localedef is missing, runs longer than 60 seconds, or leaves no compiled locale
    // behind.
    return localedef.waitForFinished(60000) &&
           QFile::exists(folder + QStringLiteral("/xx_KW.UTF-8"));
}

TEST(KV_Calculator, FreshControlTakesTheRegionalCountOfDecimals)
{
    // Copied into a std::string because the pointer setlocale returns may be overwritten by the
    // next setlocale call.
    const std::string previous = std::setlocale(LC_MONETARY, nullptr);
    std::setlocale(LC_MONETARY, "C");
    KV_Calculator plain; // the "C" locale names no count
    // With no count named by the locale, the default falls back to 2.
    EXPECT_EQ(plain.DefNDecimal(), 2);
    EXPECT_EQ(plain.Decimals(), 2);

    QTemporaryDir folder;
    if (!compileThreeDecimalLocale(folder.path())) {
        std::setlocale(LC_MONETARY, previous.c_str());
        GTEST_SKIP() << "localedef cannot build a test locale here";
    }
    // glibc looks up locales named by setlocale in LOCPATH, so the compiled xx_KW.UTF-8 in the
    // temporary folder becomes reachable.
    qputenv("LOCPATH", folder.path().toLocal8Bit());
    const bool switched = std::setlocale(LC_MONETARY, "xx_KW.UTF-8") != nullptr;
    // The count is read while the control is constructed, so it must be created while the
    // three-decimal locale is active.
    KV_Calculator regional;
    // The locale and LOCPATH are restored before the assertion, so a failure cannot leave them
    // changed for later tests.
    std::setlocale(LC_MONETARY, previous.c_str());
    qunsetenv("LOCPATH");
    ASSERT_TRUE(switched);
    EXPECT_EQ(regional.DefNDecimal(), 3);
    EXPECT_EQ(regional.Decimals(), 3);

    KV_Calculator loaded; // a stored control keeps its stored count
    loaded.Load(plain.Save());
    EXPECT_EQ(loaded.Decimals(), 2);
}

TEST(KV_Calculator, CreatedByProgIdAndDrivenByPropertyNames)
{
    for (const char* progId :
         {"NQ_NumericalBoxLib.NQ_Calculator.1", "NQ_NumericalBoxLib.NQ_Calculator"}) {
        const std::shared_ptr<QObject> object = ObjectFactory::create(QLatin1String(progId));
        auto* calculator = qobject_cast<KV_Calculator*>(object.get());
        ASSERT_NE(calculator, nullptr) << progId;
        // setProperty returns true only for a property declared to Qt's meta-object system, so
        // each call also proves that the name is exposed.
        EXPECT_TRUE(object->setProperty("RoundPattern", 1));
        EXPECT_TRUE(object->setProperty("BorderStyle", 3));
        EXPECT_TRUE(object->setProperty("Decimals", 4));
        EXPECT_TRUE(object->setProperty("Value", 2.5));
        // The integers written by name must map to these enumerators: 1 to Truncate and 3 to
        // bsCRaised.
        EXPECT_EQ(calculator->RoundPattern(), tag_EnmRoundPattern::Truncate);
        EXPECT_EQ(calculator->BorderStyle(), tag_EnmCalcBorder::bsCRaised);
        EXPECT_EQ(calculator->Decimals(), 4);
        EXPECT_EQ(object->property("Value").toDouble(), 2.5);
        EXPECT_FALSE(object->property("DefDecimal").toString().isEmpty());
    }
}

// A calculator with every stored property away from its default.
void customise(KV_Calculator& calculator)
{
    calculator.resize(200, 150);
    calculator.setValue(-1234.5625);
    calculator.setBorderStyle(tag_EnmCalcBorder::bsCEtched);
    calculator.setCalculatorStyle(tag_EnmCalcStyle::clcStandart);
    calculator.setDecimals(4);
    calculator.setRoundPattern(tag_EnmRoundPattern::RoundNormal);
    calculator.setMoveable(true);
    QFont display(QStringLiteral("DejaVu Sans"));
    display.setPointSizeF(10.5);
    display.setItalic(true);
    calculator.setDisplayFont(display);
    QFont buttons(QStringLiteral("DejaVu Serif"));
    buttons.setPointSize(9);
    buttons.setWeight(QFont::DemiBold);
    buttons.setUnderline(true);
    buttons.setStrikeOut(true);
    calculator.setFontButtons(buttons);
    calculator.setFontBtnColor(0x00336699);
    calculator.setBackBtnColor(0x80000005);
}

TEST(KV_CalculatorStream, RoundTripKeepsEveryProperty)
{
    KV_Calculator original;
    customise(original);
    const QByteArray stream = original.Save();

    KV_Calculator loaded;
    loaded.Load(stream);
    // Saving again must reproduce the stream byte for byte, so no property is lost or normalised
    // on load.
    EXPECT_EQ(loaded.Save(), stream);
    EXPECT_EQ(loaded.size(), QSize(200, 150));
    EXPECT_EQ(loaded.Value(), -1234.5625);
    EXPECT_EQ(loaded.BorderStyle(), tag_EnmCalcBorder::bsCEtched);
    EXPECT_EQ(loaded.CalculatorStyle(), tag_EnmCalcStyle::clcStandart);
    EXPECT_EQ(loaded.Decimals(), 4);
    EXPECT_EQ(loaded.RoundPattern(), tag_EnmRoundPattern::RoundNormal);
    EXPECT_TRUE(loaded.Moveable());
    EXPECT_EQ(loaded.Font().family(), QLatin1String("DejaVu Sans"));
    EXPECT_EQ(loaded.Font().pointSizeF(), 10.5);
    EXPECT_TRUE(loaded.Font().italic());
    EXPECT_EQ(loaded.FontButtons().weight(), QFont::DemiBold);
    EXPECT_TRUE(loaded.FontButtons().underline());
    EXPECT_TRUE(loaded.FontButtons().strikeOut());
    EXPECT_EQ(loaded.FontBtnColor(), 0x00336699u);
    EXPECT_EQ(loaded.BackBtnColor(), 0x80000005u);
}

TEST(KV_CalculatorStream, StoredSizeIsConvertedAtTheScreenResolutionWithinBounds)
{
    struct Case
    {
        qint32 cx;
        qint32 cy;
        QSize size;
    };
    // The first two cases convert to the sizes used elsewhere. At 96 dots per inch, 4498 × 96 /
    // 2540 is about 170 pixels. The largest stored value is capped at 4096.
    const Case cases[] = {{4498, 3069, {170, 116}},
                          {5292, 3704, {200, 140}},
                          {0, 0, {0, 0}},
                          {0x7fffffff, 0x7fffffff, {4096, 4096}}};
    for (const Case& c : cases) {
        CalculatorProperties p;
        p.cx = c.cx;
        p.cy = c.cy;
        p.setExt = false;
        KV_Calculator calculator;
        calculator.Load(CalculatorStream::Save(p));
        EXPECT_EQ(calculator.size(), c.size) << c.cx;
    }
}

TEST(KV_CalculatorStream, ByteLayoutOfAFreshControl)
{
    const QByteArray stream = CalculatorStream::Save(CalculatorProperties());
    // Gives a slice of the stream as lower-case hex, for comparison with the expected byte
    // strings.
    const auto bytes = [&](int offset, int count) { return stream.mid(offset, count).toHex(); };
    EXPECT_EQ(bytes(0, 4), "00030000");                           // version 0x0300
    EXPECT_EQ(bytes(4, 4), "92110000");                           // _cx 4498 HIMETRIC
    EXPECT_EQ(bytes(8, 4), "fd0b0000");                           // _cy 3069
    EXPECT_EQ(bytes(12, 4), "01000000");                          // m_bSetExt
    EXPECT_EQ(bytes(16, 8), "0000000000000000");                  // Value
    EXPECT_EQ(bytes(24, 4), "00000000");                          // Calculator Border
    EXPECT_EQ(bytes(28, 4), "01000000");                          // Calculator Style: pop-up
    EXPECT_EQ(bytes(32, 2), "0200");                              // DecNum
    EXPECT_EQ(bytes(34, 4), "03000000");                          // RoundPattern: none
    EXPECT_EQ(bytes(38, 4), "00000000");                          // Moveable
    EXPECT_EQ(bytes(42, 2), "0900");                              // Font: a dispatch object
    EXPECT_EQ(bytes(44, 16), "0352e30b918fce119de300aa004bb851"); // the standard font class
    // version 1, charset 0, flags 0, weight 400, 8 points, "MS Sans Serif"
    EXPECT_EQ(bytes(60, 11), "010000009001803801000d");
    // The last 12 bytes hold the two colour entries, whatever length the font names give the
    // middle of the stream.
    const QByteArray tail = stream.right(12);
    EXPECT_EQ(tail.toHex(), "130012000080"
                            "1300"
                            "0f000080"); // two OLE colours
}

TEST(KV_CalculatorStream, ShortStreamIsRefusedAndLeavesTheDefaults)
{
    KV_Calculator source;
    customise(source);
    const QByteArray stream = source.Save();
    KV_Calculator target;
    const QByteArray defaults = target.Save();
    // Every prefix shorter than the full stream is tried, from empty up to one byte short.
    for (qsizetype length = 0; length < stream.size(); ++length) {
        const Error error = errorOf([&] { target.Load(stream.left(length)); });
        EXPECT_TRUE(error.description().contains(QLatin1String("cannot be read"))) << length;
        // The control must be unchanged after each refused load, so Load applies nothing from a
        // stream it rejects part way. ASSERT stops the loop at the first failure.
        ASSERT_EQ(target.Save(), defaults) << "after " << length << " bytes";
    }
}

TEST(KV_CalculatorStream, GarbledStreamIsRefusedWithWhatIsWrong)
{
    const QByteArray good = CalculatorStream::Save(CalculatorProperties());
    struct Case
    {
        int offset;
        QByteArray bytes;
        const char* message;
    };
    // Each case overwrites bytes at one offset of a valid default stream and names a phrase the
    // error must contain. The last case targets the tag six bytes from the end, just before the
    // final colour.
    const Case cases[] = {
        {0, QByteArray::fromHex("00020000"), "unknown version"},
        {4, QByteArray::fromHex("ffffffff"), "negative"},
        {42, QByteArray::fromHex("0800"), "is not a font"},
        {44, QByteArray::fromHex("ff"), "not a font"},
        {60, QByteArray::fromHex("02"), "unknown font version"},
        {66, QByteArray::fromHex("00000000"), "font size"},
        {int(good.size()) - 6, QByteArray::fromHex("0800"), "is not a colour"},
    };
    for (const Case& c : cases) {
        QByteArray garbled = good;
        // Replaces the same number of bytes it removes, so only the content is garbled and the
        // stream length stays the same.
        garbled.replace(c.offset, c.bytes.size(), c.bytes);
        KV_Calculator calculator;
        const Error error = errorOf([&] { calculator.Load(garbled); });
        EXPECT_TRUE(error.description().contains(QLatin1String(c.message)))
            << error.description().toStdString();
        EXPECT_EQ(error.source(), QLatin1String("KV_Calculator::Load"));
        // After the failure the control must still save as a fresh one, so nothing read before the
        // bad field was kept.
        EXPECT_EQ(calculator.Save(), good);
    }
}

} // namespace
} // namespace kv

#include "KV_CalculatorTest.moc"
