#include "ShellFixture.h"

#include <Common.h>
#include <LoginProcedure.h>
#include <MetaData.h>
#include <QtTranslations.h>
#include <frmLogin.h>

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::ShellFixture;

class DemoLocalizationTest : public ShellFixture
{
protected:
    void TearDown() override
    {
        QtTranslations::Install(QStringLiteral("xx"));
        ShellFixture::TearDown();
    }

    /// Name and English value of every string of the framework.
    QList<std::pair<QString, QString>> frameworkStrings() const
    {
        QFile file(systemXml());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        static const QRegularExpression string(
            QStringLiteral("<String Name=\"([^\"]+)\" Value=\"([^\"]*)\""));
        QList<std::pair<QString, QString>> strings;
        for (const auto& match : string.globalMatch(text))
            strings.append({match.captured(1), match.captured(2)});
        return strings;
    }

    static bool isRussian(const QString& text)
    {
        static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
        return cyrillic.match(text).hasMatch();
    }
};

TEST_F(DemoLocalizationTest, EveryFrameworkStringReadsInRussian)
{
    const auto strings = frameworkStrings();
    ASSERT_GT(strings.size(), 100);
    QStringList english;
    for (const auto& [name, value] : strings) {
        if (!isRussian(Common::SystemString(name)) && !value.isEmpty())
            english << name;
    }
    EXPECT_TRUE(english.isEmpty()) << english.join(u' ').toStdString();
}

TEST_F(DemoLocalizationTest, TheAdministrationListsReadInRussian)
{
    for (const char* view :
         {"UserList", "RoleList", "SystemParameterList", "LockList", "SessionList",
          "SystemEventList", "VersionControlList", "PermissionParameterList", "EnumList",
          "SystemEventTypeList", "UserRoleLinkByUser", "PermissionByRole"}) {
        const TClassView classView = m_metaData->GetClassViewProperties(QLatin1String(view));
        EXPECT_TRUE(isRussian(classView.Caption)) << view;
        // Every column but the ID has a Russian name.
        static const QRegularExpression alias(QStringLiteral("As \\[([^\\]]+)\\]"));
        for (const auto& match : alias.globalMatch(classView.Query.SelectPart)) {
            if (match.captured(1) == QLatin1String("ID"))
                continue;
            EXPECT_TRUE(isRussian(match.captured(1)))
                << view << " " << match.captured(1).toStdString();
        }
    }
    for (const char* className : {"UserInfo", "RoleInfo", "SystemEvent", "VersionControl"})
        EXPECT_TRUE(isRussian(m_metaData->GetClassProperties(QLatin1String(className)).FormCaption))
            << className;
}

TEST_F(DemoLocalizationTest, TheLoginWindowsButtonsSpeakTheLanguage)
{
    ASSERT_TRUE(QtTranslations::Install(QtTranslations::ApplicationLanguage()));
    LoginProcedure procedure(false, FreeLogin);
    frmLogin form(procedure);
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->text(),
              QStringLiteral("Отмена"));
}

} // namespace
} // namespace kv
