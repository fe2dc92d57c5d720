#pragma once

#include <ErrorOf.h>

#include "FakeClock.h"
#include "ScriptedDialogs.h"

#include <Error.h>
#include <MetaData.h>

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kv::testing {

class StubDataService;

/// A copy of the fixture folders (start/metadata/System.xml with a valid CRC and
/// app/metadata/*) in a temporary folder, named by the system values StartPath and
/// ApplicationPath, with a MetaData object published as the reference "MetaData".
class MetaDataFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString applicationFile(const QString& name) const;
    QString systemFile() const;
    /// Replaces text in a fixture copy; the text must be there.
    void replaceIn(const QString& path, const QString& from, const QString& to);
    void writeFile(const QString& path, const QString& content);
    /// Writes the checksum of the copied System.xml into its CRC setting.
    void stampSystemCrc();
    /// Writes the checksum of the merged store into Information.xml and reloads.
    void stampApplicationCrc();
    /// Loads the system parameters CRCRequired and LogoutTime through a data service.
    void setCrcRequired(bool required);

    MetaData& metaData() { return *m_metaData; }
    StubDataService& dataService() { return *m_dataService; }

    std::shared_ptr<MetaData> m_metaData;
    std::shared_ptr<StubDataService> m_dataService;

private:
    QTemporaryDir m_dir;
    FakeClock m_clock;

protected:
    ScriptedDialogs m_dialogs;
};

/// Source of the first record of the error collection ("" when it is empty).
QString innermostSource();

} // namespace kv::testing
