#pragma once

#include <Error.h>

#include <QString>

namespace kv {

/// One record of the error collection: what went wrong and where it passed.
struct TErrorDescription
{
    QString Description;
    /// Module "::" procedure of the handler that added the record.
    QString Source;
    /// Not filled by the runtime core.
    QString Number;
    /// Not filled by the runtime core.
    QString SystemNumber;
    TErrorSignificance Significance = SystemCritical;
    bool IsDBConnectionError = false;
};

} // namespace kv
