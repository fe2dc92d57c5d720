#pragma once

#include <QTemporaryDir>

namespace kv::testing {

/// Points the per-user settings at an empty temporary folder for its lifetime.
class TempSettings
{
public:
    TempSettings();
    ~TempSettings();
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace kv::testing
