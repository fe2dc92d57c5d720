/*
 * Tests the error reporting of Common: errors passed through kv::trap gather into a chain of
 * description and source records, and ShowError displays the chain in frmErrorMessage with an
 * optional frmDetails window, logs it as a system event and to the "kv" logging category, and
 * clears the collection. The fixture swaps in fake system events, and each test queues callbacks
 * on the fake dialogs service that read or click each window as it opens, in the order the windows
 * open. Captions and messages come from system strings published through the fake metadata.
 */
#include "CoreFixture.h"

#include <ErrorTrap.h>
#include <OleDate.h>
#include <frmDetails.h>
#include <frmErrorMessage.h>

#include <Twips.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QWindow>

using kv::Common;
using kv::Error;
using kv::Variant;

namespace {

class CommonErrorTest : public kv::testing::CoreFixture
{
protected:
    // Each test gets a fresh fake events object, so events from earlier tests never count toward
    // the sizes checked here.
    void SetUp() override
    {
        CoreFixture::SetUp();
        events = std::make_shared<kv::testing::FakeSystemEvents>();
        Common::setSystemEventsReference(events);
    }

    /// Shows what a caught error would show from an event handler.
    static void showCaught(const std::function<void()>& handlerBody)
    {
        try {
            handlerBody();
        } catch (const Error& e) {
            Common::ShowError(e);
        }
    }

    /// Reads the error window and, when asked, opens Details and reads it too.
    void readWindows(bool openDetails = true)
    {
        // The first callback serves the error window; clicking Details inside it opens the details
        // window, which the second callback serves, so they must be queued in this order.
        dialogs.queueWindow([this, openDetails](QWidget& window) {
            shownTitle = window.windowTitle();
            shownText = window.findChild<QTextEdit*>(QStringLiteral("txtMessage"))->toPlainText();
            detailsButton = window.findChild<QPushButton*>(QStringLiteral("btnDetails"))->text();
            closeButton = window.findChild<QPushButton*>(QStringLiteral("btnClose"))->text();
            // Taken while the window is still open; once ShowError returns, the tests expect
            // ErrorCount to be 0.
            recordsWhileShown = sources();
            if (openDetails)
                window.findChild<QPushButton*>(QStringLiteral("btnDetails"))->click();
            return 0;
        });
        if (!openDetails)
            return;
        dialogs.queueWindow([this](QWidget& window) {
            detailsTitle = window.windowTitle();
            detailsText = static_cast<kv::frmDetails&>(window).text();
            return 0;
        });
    }

    // The error window's caption ends with the fake clock's time formatted as an OLE date Variant,
    // so expected titles are built the same way.
    QString timeText() const { return Variant::fromDate(kv::toOleDate(clock.now())).toString(); }

    std::shared_ptr<kv::testing::FakeSystemEvents> events;
    QString shownTitle, shownText, detailsButton, closeButton, detailsTitle, detailsText;
    QStringList recordsWhileShown;
};

TEST_F(CommonErrorTest, AnErrorThroughThreeProceduresShowsOneDescriptionAndThreeSources)
{
    readWindows();
    showCaught([] {
        kv::trap(QStringLiteral("Module::Outer"), [] {
            kv::trap(QStringLiteral("Module::Middle"), [] {
                kv::trap(QStringLiteral("Module::Inner"),
                         [] { throw Error(53, QStringLiteral("File not found")); });
            });
        });
    });

    // The description appears once, then one source line per trap from innermost to outermost,
    // joined with CRLF; the details window shows plain newlines, while the logged event keeps
    // CRLF.
    const QString chain = "D: File not found\r\nS:  Module::Inner\r\nS:  Module::Middle\r\n"
                          "S:  Module::Outer";
    EXPECT_EQ(shownText, "File not found");
    EXPECT_EQ(detailsText, QString(chain).replace("\r\n", "\n"));
    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events[0].type, "SystemCriticalError");
    EXPECT_EQ(events->events[0].parameters, chain);
    EXPECT_EQ(Common::ErrorCount(), 0);
}

TEST_F(CommonErrorTest, TrappedErrorsKeepNumberSignificanceAndConnectionFlag)
{
    const Error e = errorOf([] {
        kv::trap(QStringLiteral("Data::Open"), [] {
            throw Error(3709, QStringLiteral("Connection lost"), {}, kv::UserCritical, true);
        });
    });
    // The trap replaces only the source with its own name; number, significance and connection
    // flag pass through both on the rethrown error and on the single stored record.
    EXPECT_EQ(e.number(), 3709);
    EXPECT_EQ(e.source(), "Data::Open");
    EXPECT_EQ(e.significance(), kv::UserCritical);
    EXPECT_TRUE(e.isDBConnectionError());
    const auto records = Common::ErrorRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].Significance, kv::UserCritical);
    EXPECT_TRUE(records[0].IsDBConnectionError);
}

TEST_F(CommonErrorTest, RaiseErrorAlwaysRaisesErrorTen)
{
    // Both values of the raise flag still throw error 10 with the given description, source and
    // significance, and each call stores a record, hence the count of 2.
    for (bool raise : {true, false}) {
        const Error e = errorOf([raise] {
            Common::RaiseError(QStringLiteral("Bad CRC"), QStringLiteral("MetaData::Check"), raise,
                               kv::UserCritical);
        });
        EXPECT_EQ(e.number(), 10);
        EXPECT_EQ(e.description(), "Bad CRC");
        EXPECT_EQ(e.source(), "MetaData::Check");
        EXPECT_EQ(e.significance(), kv::UserCritical);
    }
    EXPECT_EQ(Common::ErrorCount(), 2);
}

TEST_F(CommonErrorTest, AFirstTypeMismatchPutsTheSystemUnavailableRecordFirst)
{
    metaData->strings = {{"ErrorMessageSystemUnavailable", "The system is unavailable."}};
    publishMetaData();
    readWindows();
    // A type mismatch is shown as the system-unavailable string, and the details start with that
    // record, with an empty source, before the type mismatch itself.
    showCaught([] { kv::trap(QStringLiteral("Form::Load"), [] { throw Error::typeMismatch(); }); });

    EXPECT_EQ(shownText, "The system is unavailable.");
    EXPECT_TRUE(detailsText.startsWith("D: The system is unavailable.\nS:  \nD:  Type mismatch\n"
                                       "S:  Form::Load"));
}

TEST_F(CommonErrorTest, TranslatedConstraintErrorsAreLoggedAsUserErrors)
{
    // The database text names the constraint in single quotes; with the option on, that name is
    // shown and the error is logged as a user error, while with it off the full text is shown and
    // logged as a system error.
    const QString dbText = "Violation of UNIQUE KEY constraint 'This login is taken'. Cannot "
                           "insert duplicate key in object 'dbo.UserInfo'.";
    const struct
    {
        bool on;
        QString shown;
        const char* eventType;
    } cases[] = {
        {true, "This login is taken", "UserCriticalError"},
        {false, dbText, "SystemCriticalError"},
    };
    for (const auto& c : cases) {
        // Cleared per case so each case checks only its own single event.
        events->events.clear();
        Common::setUseConstraintNameAsMessage(c.on);
        readWindows(false);
        showCaught([&] { Common::RaiseError(dbText, QStringLiteral("DataService::ExecuteSQL")); });
        EXPECT_EQ(shownText, c.shown);
        ASSERT_EQ(events->events.size(), 1);
        EXPECT_EQ(events->events[0].type, c.eventType);
    }
}

TEST_F(CommonErrorTest, ConnectionErrorsAndMessagesAreShownButNotLogged)
{
    showCaught([] {
        Common::RaiseError(QStringLiteral("Server not found"), QStringLiteral("DS::Open"), true,
                           kv::SystemCritical, true);
    });
    Common::ShowError(QStringLiteral("Saved."), QStringLiteral("frmEdit::Save"), kv::Message);
    // The connection error and the Message both open windows, yet neither produces an event; a
    // UserCritical error does.
    EXPECT_EQ(dialogs.windows().size(), 2);
    EXPECT_TRUE(events->events.isEmpty());

    Common::ShowError(QStringLiteral("No rights"), QStringLiteral("frmEdit::Save"),
                      kv::UserCritical);
    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events[0].type, "UserCriticalError");
}

/// Reports of the "kv" logging category while it lives.
class KvLog
{
public:
    // Clears earlier captures and installs the handler, keeping the previous one so the destructor
    // can put it back.
    KvLog()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&KvLog::handle);
    }
    ~KvLog() { qInstallMessageHandler(m_previous); }
    // A function-local static, because the installed handler is a plain function pointer with no
    // object to write to.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Debug lines are the trace of DebugPrint, not reports.
        if (type != QtDebugMsg && context.category && QByteArray(context.category) == "kv")
            lines().append(QStringLiteral("%1 %2").arg(int(type)).arg(text));
    }
    QtMessageHandler m_previous = nullptr;
};

TEST_F(CommonErrorTest, ShownErrorsAlsoGoToTheKvLog)
{
    KvLog log;
    showCaught(
        [] { Common::RaiseError(QStringLiteral("Disk full"), QStringLiteral("Store::Save")); });
    Common::ShowError(QStringLiteral("Saved."), QStringLiteral("frmEdit::Save"), kv::Message);
    ASSERT_EQ(KvLog::lines().size(), 2) << KvLog::lines().join(u'|').toStdString();
    // The raised error is reported at warning level with its description and source, the Message
    // at info level; the leading number is the QtMsgType that handle writes.
    EXPECT_TRUE(KvLog::lines()[0].startsWith(QString::number(QtWarningMsg) + u' '));
    EXPECT_TRUE(KvLog::lines()[0].contains(QStringLiteral("Disk full")));
    EXPECT_TRUE(KvLog::lines()[0].contains(QStringLiteral("Store::Save")));
    EXPECT_TRUE(KvLog::lines()[1].startsWith(QString::number(QtInfoMsg) + u' '));
    EXPECT_TRUE(KvLog::lines()[1].contains(QStringLiteral("Saved.")));
}

TEST_F(CommonErrorTest, TheIconTellsANoticeAUsersErrorAndASystemErrorApart)
{
    const struct
    {
        kv::TErrorSignificance significance;
        QStyle::StandardPixmap icon;
    } cases[] = {{kv::Message, QStyle::SP_MessageBoxInformation},
                 {kv::UserCritical, QStyle::SP_MessageBoxWarning},
                 {kv::SystemCritical, QStyle::SP_MessageBoxCritical}};
    for (const auto& c : cases) {
        QImage shown;
        dialogs.queueWindow([&](QWidget& window) {
            shown = window.findChild<QLabel*>(QStringLiteral("imgIcon"))->pixmap().toImage();
            return 0;
        });
        Common::ShowError(QStringLiteral("Application CRC: 123"), QStringLiteral("A::b"),
                          c.significance);
        // Each significance must show exactly the style's standard icon at 32 pixels, compared
        // pixel for pixel.
        const QImage expected = QApplication::style()->standardIcon(c.icon).pixmap(32).toImage();
        ASSERT_FALSE(shown.isNull()) << c.significance;
        EXPECT_EQ(shown, expected) << c.significance;
    }
}

TEST_F(CommonErrorTest, ShowErrorWithoutArgumentsShowsTheSavedErrorOnce)
{
    // SaveLastError stores the error without adding a record, so the count stays 0 until ShowError
    // without arguments shows and logs it.
    Common::SaveLastError(QStringLiteral("Disk full"), QStringLiteral("Export::Write"));
    EXPECT_EQ(Common::ErrorCount(), 0);
    readWindows(false);
    Common::ShowError();
    EXPECT_EQ(shownText, "Disk full");
    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events[0].parameters, "D: Disk full\r\nS:  Export::Write");

    // The saved error is used up: a second call shows empty text.
    readWindows(false);
    Common::ShowError();
    EXPECT_EQ(shownText, "");
}

TEST_F(CommonErrorTest, ReportingNeverRaises)
{
    // Event logging fails and the first window throws; ShowError must still return normally and
    // leave the collection empty.
    events->fail = true;
    dialogs.queueWindow([](QWidget&) -> int { throw Error(5, QStringLiteral("window broke")); });
    EXPECT_NO_THROW(Common::ShowError(QStringLiteral("Oops"), QStringLiteral("A::b")));
    EXPECT_EQ(Common::ErrorCount(), 0);
    // A window that fails to show is shown once more, modally.
    EXPECT_EQ(dialogs.windows().size(), 2);

    Common::ShowError(QStringLiteral("Again"), QStringLiteral("A::b"));
    EXPECT_EQ(dialogs.windows().size(), 3);
}

TEST_F(CommonErrorTest, TheErrorWindowTakesItsCaptionsFromSystemStrings)
{
    readWindows();
    Common::ShowError(QStringLiteral("Before start-up"), QStringLiteral("A::b"));
    // Before any system strings are published, built-in captions are used.
    EXPECT_EQ(shownTitle, "Error " + timeText());
    EXPECT_EQ(detailsButton, "Details");
    EXPECT_EQ(closeButton, "Close");
    EXPECT_EQ(detailsTitle, "Details");

    metaData->strings = {{"FormErrorCaption", "Ошибка"},
                         {"FormErrorDetailsButtonCaption", "Подробно"},
                         {"FormErrorCloseButtonCaption", ""},
                         {"FormDetailsErrorCaption", "Цепочка ошибки"}};
    publishMetaData();
    // Moves the fake clock on, so the second title is checked against a later time than the first.
    clock.advance(90 * 1000);
    readWindows();
    Common::ShowError(QStringLiteral("After start-up"), QStringLiteral("A::b"));
    EXPECT_EQ(shownTitle, QStringLiteral("Ошибка ") + timeText());
    EXPECT_EQ(detailsButton, QStringLiteral("Подробно"));
    // An empty caption string falls back to the built-in caption, while non-empty ones replace it.
    EXPECT_EQ(closeButton, "Close");
    EXPECT_EQ(detailsTitle, QStringLiteral("Цепочка ошибки"));
}

TEST_F(CommonErrorTest, AMissingCaptionStringAddsItsRecordAfterTheChain)
{
    metaData->strings = {{"FormErrorDetailsButtonCaption", "More"},
                         {"FormErrorCloseButtonCaption", "Done"}};
    publishMetaData();
    readWindows(false);
    Common::ShowError(QStringLiteral("Oops"), QStringLiteral("A::b"));
    // Without FormErrorCaption the built-in caption is used, and the failed lookup adds a
    // GetSystemString record after the shown error while the window is open; that record is not in
    // the logged chain, and the collection is empty afterwards.
    EXPECT_EQ(shownTitle, "Error " + timeText());
    EXPECT_EQ(shownText, "Oops");
    EXPECT_EQ(recordsWhileShown, QStringList({"A::b", "GlobalFunctions::GetSystemString"}));
    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events[0].parameters, "D: Oops\r\nS:  A::b");
    EXPECT_EQ(Common::ErrorCount(), 0);
}

TEST_F(CommonErrorTest, TheMainWindowIsDisabledWhileTheErrorIsShown)
{
    QWidget mainForm;
    mainForm.show();
    // Registering a main window as MainForm makes ShowError disable it while the error window is
    // open and enable it again afterwards.
    Common::setSystemReference(QStringLiteral("MainForm"), &mainForm);
    bool enabledWhileShown = true;
    bool keptAboveTheMainWindow = false;
    dialogs.queueWindow([&](QWidget& window) {
        enabledWhileShown = mainForm.isEnabled();
        // Not modal any more, so it must not drop behind the window it blocks.
        keptAboveTheMainWindow =
            window.windowHandle() &&
            window.windowHandle()->transientParent() == mainForm.windowHandle();
        return 0;
    });
    Common::ShowError(QStringLiteral("Oops"), QStringLiteral("A::b"));
    EXPECT_FALSE(enabledWhileShown);
    EXPECT_TRUE(keptAboveTheMainWindow);
    EXPECT_TRUE(mainForm.isEnabled());
}

TEST_F(CommonErrorTest, DetailTextsShowUnderTheInfoCaption)
{
    metaData->strings = {{"FormDetailsInfoCaption", "Information"}};
    metaData->classViewXml = {{"UserList", "<ClassView Name=\"UserList\"/>"}};
    publishMetaData();
    QStringList texts;
    // Two details windows are expected, one per call, each titled with the FormDetailsInfoCaption
    // string.
    for (int i = 0; i < 2; ++i)
        dialogs.queueWindow([&texts](QWidget& window) {
            texts.append(static_cast<kv::frmDetails&>(window).text());
            return 0;
        });
    Common::ShowLastSQLQueryForGroupView(QStringLiteral("select * from [UserInfo]"));
    Common::ShowXMLForClassView(QStringLiteral("UserList"));
    EXPECT_EQ(texts, QStringList({"select * from [UserInfo]", "<ClassView Name=\"UserList\"/>"}));
    EXPECT_EQ(dialogs.windows(), QStringList({"Information", "Information"}));

    // An unknown class view name raises an error with this procedure as its source.
    const Error e = errorOf([] { Common::ShowXMLForClassView(QStringLiteral("Nope")); });
    EXPECT_EQ(e.source(), "Common::ShowXMLForClassView");
}

TEST_F(CommonErrorTest, EscapeClosesTheDetailsWindowFromTheText)
{
    kv::frmDetails details;
    details.setInfo(QStringLiteral("text"));
    details.show();
    ASSERT_TRUE(details.isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key event goes to the text box itself, and the whole window is expected to close.
    QApplication::sendEvent(details.findChild<QTextEdit*>(QStringLiteral("rtbText")), &escape);
    EXPECT_FALSE(details.isVisible());
}

TEST_F(CommonErrorTest, WindowsHaveTheirDesignedSizes)
{
    kv::frmErrorMessage error;
    // Sizes are specified in twips and converted separately along each axis.
    EXPECT_EQ(error.size(), QSize(kv::twipsToPixelsX(6960), kv::twipsToPixelsY(2100)));
    kv::frmDetails details;
    EXPECT_EQ(details.size(), QSize(kv::twipsToPixelsX(6150), kv::twipsToPixelsY(4755)));
    details.resize(600, 400);
    const QRect text = details.findChild<QTextEdit*>(QStringLiteral("rtbText"))->geometry();
    const QRect inner = details.findChild<QFrame*>(QStringLiteral("fraMain"))->contentsRect();
    // After a resize the text box keeps a fixed margin inside the frame: 80 twips in total across
    // the width and 120 down the height.
    EXPECT_EQ(text.width(), inner.width() - kv::twipsToPixelsX(80));
    EXPECT_EQ(text.height(), inner.height() - kv::twipsToPixelsY(120));
}

TEST_F(CommonErrorTest, BackUpAndRestoreTheCollection)
{
    errorOf([] { Common::RaiseError(QStringLiteral("kept"), QStringLiteral("A::b")); });
    // Back up, clear, then add a temporary error: restoring brings back only the kept chain, and a
    // second restore with no new backup throws.
    Common::BackUpErrorCollection();
    Common::ClearErrorCollection();
    errorOf([] { Common::RaiseError(QStringLiteral("temporary"), QStringLiteral("C::d")); });
    Common::RestoreErrorCollection();
    EXPECT_EQ(Common::ErrorChainText(), "D: kept\r\nS:  A::b");
    EXPECT_THROW(Common::RestoreErrorCollection(), Error);
}

QStringList capturedLines;

// Unlike KvLog, keeps every message type of the "kv" category, including the debug lines that
// DebugPrint writes.
void captureKv(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QLatin1String(context.category) == QLatin1String("kv"))
        capturedLines.append(message);
}

TEST_F(CommonErrorTest, DebugPrintWritesOneLinePerCall)
{
    // Each line is the time, "KV:", then module, function and point each followed by a colon when
    // present, then the message; a null module prints Null with no colon before the function, and
    // a null message prints Null.
    const struct
    {
        Variant message, module, function, point;
        const char* expected;
    } cases[] = {
        {"hello", "Common", Variant::missing(), Variant::missing(), "10:00:00 KV:Common:hello"},
        {"m", Variant::missing(), Variant::missing(), Variant::missing(), "10:00:00 KV:m"},
        {"m", "Mod", "Func", std::int32_t(3), "10:00:00 KV:Mod:Func:3:m"},
        {"m", Variant::null(), "Func", Variant::missing(), "10:00:00 KV:NullFunc:m"},
        {Variant::null(), "Mod", Variant::missing(), Variant::missing(), "10:00:00 KV:Mod:Null"},
    };
    capturedLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&captureKv);
    for (const auto& c : cases)
        Common::DebugPrint(c.message, c.module, c.function, c.point);
    qInstallMessageHandler(previous);
    // Exactly one line per call: no call may log twice or be dropped.
    ASSERT_EQ(capturedLines.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(capturedLines[int(i)], QString::fromUtf8(cases[i].expected));
}

} // namespace

/// The offscreen platform draws no window frames: a plain bar shows the caption instead.
QImage withTitleBar(const QImage& content, const QString& title)
{
    // The frame adds a 1-pixel border on the left, right and bottom and a 26-pixel bar on top, so
    // a 100 by 50 image becomes 102 by 77, with the content drawn at (1, 26).
    const int barHeight = 26;
    QImage framed(content.width() + 2, content.height() + barHeight + 1, QImage::Format_RGB32);
    framed.fill(QColor(0x50, 0x5a, 0x6a));
    QPainter painter(&framed);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The caption starts 10 pixels in from the left and is centred vertically in the bar.
    painter.drawText(QRect(10, 0, content.width() - 10, barHeight), Qt::AlignVCenter, title);
    painter.drawImage(1, barHeight, content);
    return framed;
}

// Renders both windows for a realistic chain; with KV_SCREENSHOT_DIR set the pictures are
// saved there (the documentation's screenshots come from this).
TEST_F(CommonErrorTest, ErrorWindowsRenderAThreeEntryChain)
{
    metaData->strings = {{"FormErrorCaption", "Error"},
                         {"FormErrorDetailsButtonCaption", "Details"},
                         {"FormErrorCloseButtonCaption", "Close"},
                         {"FormDetailsErrorCaption", "Error details"}};
    publishMetaData();
    QImage errorImage, detailsImage;
    QString errorTitle, detailsTitle;
    // Grabbing inside the callbacks captures each window while it is open; the Details click opens
    // the second window, which the next callback serves.
    dialogs.queueWindow([&](QWidget& window) {
        errorImage = window.grab().toImage();
        errorTitle = window.windowTitle();
        window.findChild<QPushButton*>(QStringLiteral("btnDetails"))->click();
        return 0;
    });
    dialogs.queueWindow([&](QWidget& window) {
        detailsImage = window.grab().toImage();
        detailsTitle = window.windowTitle();
        return 0;
    });
    showCaught([] {
        kv::trap(QStringLiteral("frmLogin::cmdOK_Click"), [] {
            kv::trap(QStringLiteral("Security::Login"), [] {
                kv::trap(QStringLiteral("DataService::ExecuteSQL"), [] {
                    throw Error(10, QStringLiteral("Cannot open database \"Accounts\" requested "
                                                   "by the login. The login failed."));
                });
            });
        });
    });
    ASSERT_FALSE(errorImage.isNull());
    ASSERT_FALSE(detailsImage.isNull());
    // grab() gives physical pixels, so dividing by the device pixel ratio gives the logical size
    // to compare with the designed one.
    EXPECT_EQ(errorImage.size() / errorImage.devicePixelRatio(),
              QSize(kv::twipsToPixelsX(6960), kv::twipsToPixelsY(2100)));

    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    EXPECT_TRUE(withTitleBar(errorImage, errorTitle).save(folder + "/error-window.png"));
    EXPECT_TRUE(withTitleBar(detailsImage, detailsTitle).save(folder + "/details-window.png"));
}
