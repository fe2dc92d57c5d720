#pragma once

#include "SecurityFixture.h"

#include <QString>

namespace kv::testing {

/// The security fixture with two named data sources, "Archive" and "Reports", in the
/// settings section CheckConnections, and a class "ArchiveNote" kept in "Archive".
class DataSourceFixture : public SecurityFixture
{
protected:
    QByteArray informationXml() const override;

    /// The per-user settings value under section "System".
    static QString setting(const QString& key);
    static void saveSetting(const QString& key, const QString& value);
    /// The text of the application's settings file, to look for secrets in.
    static QByteArray settingsFile();
};

} // namespace kv::testing
