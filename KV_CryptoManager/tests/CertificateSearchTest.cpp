/*
 * Checks CertificateSearch in two parts: reading single attributes from distinguished-name
 * strings, and the store search. The search filters by extended key usage and subject attributes,
 * prefers a serial number, checks the store flag, skips unreadable files and hands several
 * candidates to the selection dialog. ScriptedDialogs answers dialogs in place of a user and
 * records their titles, and TempStores holds the certificate files. All certificates in one
 * fixture share a single key.
 */
#include "TestPki.h"

#include <CertificateSearch.h>
#include <CertificateSelectionDialog.h>
#include <CryptoError.h>

#include <Dialogs.h>
#include <ScriptedDialogs.h>

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <thread>

#include <gtest/gtest.h>

namespace kv::crypto::testing {

namespace {

const QString ClientAuth = QStringLiteral("1.3.6.1.5.5.7.3.2");

TEST(DistinguishedNameTest, AttributeValues)
{
    struct Case
    {
        QString name;
        QString key;
        QString value;
    };
    // Escaped commas and backslashes are unescaped, and an equals sign inside a value is kept. A
    // key name inside another value is not matched, and an absent or empty attribute gives an
    // empty string.
    const Case cases[] = {
        {"CN=Ivanov, O=Firm, C=RU", "CN", "Ivanov"},
        {"CN=Ivanov, O=Firm, C=RU", "O", "Firm"},
        {"CN=Ivanov\\, Ivan, O=Firm", "CN", "Ivanov, Ivan"},
        {"CN=a\\\\b,O=x", "CN", "a\\b"},
        {"CN=Ivanov, OU=Sales, O=Firm", "O", "Firm"},
        {"CN=Ivanov, OU=Sales", "O", ""},
        {"ST=Moscow, T=Director", "T", "Director"},
        {"ST=Moscow", "T", ""},
        {"CN=X=Y, O=Z", "CN", "X=Y"},
        {"CN=O=fake, O=real", "O", "real"},
        {"CN=last", "CN", "last"},
        {"CN=, O=Firm", "CN", ""},
        {"", "CN", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CertificateSearch::attributeValue(c.name, c.key), c.value)
            << c.name.toStdString() << " " << c.key.toStdString();
}

class CertificateSearchTest : public ::testing::Test
{
protected:
    /// A client-authentication certificate in the user's store.
    X509Ptr add(const QString& file, const CertificateRequest& request,
                const QString& usage = ClientAuth)
    {
        CertificateRequest withUsage = request;
        withUsage.extendedKeyUsage = usage;
        X509Ptr cert = TestPki::makeCertificate(withUsage, key.get());
        // Store flag 0 selects the current user's store.
        stores.add(0, file, cert.get(), key.get());
        return cert;
    }

    static CertificateRequest person(const QString& cn,
                                     const QString& unit = QStringLiteral("Sales"))
    {
        CertificateRequest request;
        request.commonName = cn;
        request.organization = QStringLiteral("Firm, Ltd");
        request.title = QStringLiteral("Manager");
        request.unit = unit;
        return request;
    }

    SearchCriteria byUsage(const QString& filter) const
    {
        // An empty serial number makes the search go by usage and subject, in the user's store.
        return SearchCriteria{QString(), ClientAuth, filter, 0};
    }

    kv::testing::ScriptedDialogs dialogs;
    TempStores stores;
    KeyPtr key = TestPki::makeKey();
};

TEST_F(CertificateSearchTest, UsageAndSubjectSelectOneCertificate)
{
    add("a.pem", person("Ivanov"));
    add("b.pem", person("Ivanov", "Support"));
    add("c.pem", person("Ivanov"), QStringLiteral("1.3.6.1.5.5.7.3.4"));
    const X509Ptr wanted = add("d.pem", person("Petrov"));

    // a differs in CN, b in OU and c in usage, so only d matches and no dialog is shown; L and C
    // in the filter do not stop the match.
    const StoreEntry found = CertificateSearch::find(
        byUsage("CN=Petrov, T=Manager, OU=Sales, O=Firm\\, Ltd, L=Moscow, C=RU"));
    EXPECT_EQ(X509_cmp(found.certificate.get(), wanted.get()), 0);
    EXPECT_TRUE(dialogs.windows().isEmpty());
}

TEST_F(CertificateSearchTest, SubjectAttributesMustAllMatch)
{
    add("a.pem", person("Ivanov"));
    const QString filters[] = {
        "CN=Ivanov, OU=Sales, O=Firm\\, Ltd",            // title missing in the filter
        "CN=Ivanov, T=Manager, OU=Sales, O=Firm",        // organisation cut at the comma
        "CN=ivanov, T=Manager, OU=Sales, O=Firm\\, Ltd", // case matters
    };
    for (const QString& filter : filters) {
        try {
            CertificateSearch::find(byUsage(filter));
            ADD_FAILURE() << filter.toStdString();
        } catch (const CryptoFailure& failure) {
            // A search without a match fails with 0x80004005 and is marked as having found no
            // certificate.
            EXPECT_EQ(failure.code(), int32_t(0x80004005));
            EXPECT_TRUE(failure.noCertificate());
        }
    }
}

TEST_F(CertificateSearchTest, SeveralCandidatesGoToTheDialog)
{
    const X509Ptr first = add("a.pem", person("Ivanov"));
    const X509Ptr second = add("b.pem", person("Ivanov"));
    const QString filter = "CN=Ivanov, T=Manager, OU=Sales, O=Firm\\, Ltd";

    // The scripted answer selects the second row and accepts, and the test expects the certificate
    // of b.pem back.
    dialogs.queueWindow([](QWidget& window) {
        auto& dialog = dynamic_cast<CertificateSelectionDialog&>(window);
        EXPECT_EQ(dialog.list()->topLevelItemCount(), 2);
        dialog.list()->setCurrentItem(dialog.list()->topLevelItem(1));
        dialog.chooseSelected();
        return dialog.result();
    });
    EXPECT_EQ(X509_cmp(CertificateSearch::find(byUsage(filter)).certificate.get(), second.get()),
              0);
    EXPECT_EQ(dialogs.windows(), QStringList{"Выбор сертификата"});

    // Rejecting the dialog makes find throw instead of returning a certificate.
    dialogs.queueWindow([](QWidget& window) {
        dynamic_cast<CertificateSelectionDialog&>(window).reject();
        return int(QDialog::Rejected);
    });
    EXPECT_THROW(CertificateSearch::find(byUsage(filter)), CryptoFailure);
}

/// Closes a modal window left waiting, so that a fault shows as a failure, not a hang.
struct WatchForWaitingWindow
{
    WatchForWaitingWindow()
    {
        // After five seconds, any modal widget still open is closed and the fact is noted.
        QTimer::singleShot(5000, &timer, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                waited = true;
                modal->close();
            }
        });
    }
    QObject timer;
    bool waited = false;
};

TEST_F(CertificateSearchTest, SeveralCandidatesWhereNobodyCanAnswerEndAsCancelled)
{
    add("a.pem", person("Ivanov"));
    add("b.pem", person("Ivanov"));
    const SearchCriteria criteria = byUsage("CN=Ivanov, T=Manager, OU=Sales, O=Firm\\, Ltd");
    const auto cancelled = [&] {
        try {
            CertificateSearch::find(criteria);
        } catch (const CryptoFailure& failure) {
            return failure.noCertificate();
        }
        return false;
    };

    // The tests run on a platform without a screen: the real dialog could not be answered.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    // With no Dialogs instance, find is expected to end as cancelled without showing a window.
    Dialogs::setInstance(nullptr);
    {
        WatchForWaitingWindow watch;
        EXPECT_TRUE(cancelled());
        EXPECT_FALSE(watch.waited) << "a dialog nobody could answer was shown";
    }
    Dialogs::setInstance(&dialogs);

    // A caller on another thread: no window may be made there, whoever would answer it.
    dialogs.queueWindow([](QWidget& window) {
        dynamic_cast<CertificateSelectionDialog&>(window).chooseSelected();
        return int(QDialog::Accepted);
    });
    bool fromThread = false;
    // find runs on a thread other than the GUI thread; the queued answer stays unused and the
    // search still ends as cancelled.
    std::thread caller([&] { fromThread = cancelled(); });
    caller.join();
    EXPECT_TRUE(fromThread);
    EXPECT_TRUE(dialogs.windows().isEmpty());
}

TEST_F(CertificateSearchTest, SerialNumberWinsOverOtherCriteriaAndStoreFlagIsChecked)
{
    CertificateRequest request = person("Ivanov");
    request.serial = 0x0A;
    const X509Ptr cert = add("a.pem", request, QStringLiteral("1.2.3.4"));
    // The serial number alone decides: the certificate is found even though its usage and subject
    // differ from the other criteria.
    const SearchCriteria criteria{"0A", ClientAuth, "CN=nobody", 0};
    EXPECT_EQ(X509_cmp(CertificateSearch::find(criteria).certificate.get(), cert.get()), 0);

    // Store flags other than 0 and 1 are refused with 0x80070057.
    for (int flag : {-1, 2}) {
        try {
            CertificateSearch::find(SearchCriteria{"0A", {}, {}, flag});
            ADD_FAILURE() << flag;
        } catch (const CryptoFailure& failure) {
            EXPECT_EQ(failure.code(), int32_t(0x80070057));
        }
    }
}

TEST_F(CertificateSearchTest, UnreadableFilesAreSkipped)
{
    // A PEM block with bad content, a key in place of a certificate and an empty file are each
    // skipped without failing the search.
    stores.write(0, "broken.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    stores.write(0, "notes.txt", TestPki::pem(key.get()));
    stores.write(0, "empty.cer", QByteArray());
    const X509Ptr cert = add("z.pem", person("Ivanov"));
    const auto candidates =
        CertificateSearch::candidates(byUsage("CN=Ivanov, T=Manager, OU=Sales, O=Firm\\, Ltd"));
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(X509_cmp(candidates.front().certificate.get(), cert.get()), 0);
}

} // namespace

} // namespace kv::crypto::testing
