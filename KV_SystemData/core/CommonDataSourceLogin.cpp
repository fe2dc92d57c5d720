/*
 * Looks up a data source's login and password in the data source login table, loading the table on
 * the first call, with all the work run inside trap under the source Common::GetDataSourceLogin.
 */
#include "Common.h"

#include "DataSourceLogins.h"

#include <ErrorTrap.h>

namespace kv {

void Common::GetDataSourceLogin(const QString& sDataSourceName, QString& sLogin, QString& sPassword)
{
    trap(QStringLiteral("Common::GetDataSourceLogin"), [&] {
        if (!DataSourceLogins::isLoaded())
            DataSourceLogins::Load();
        const DataSourceLogins::Row* row = DataSourceLogins::find(sDataSourceName);
        if (!row)
            throw Error(ErrorNumber::SystemError,
                        SystemString(QStringLiteral("ErrorMessageLoginNotFound")));
        sLogin = row->login;
        sPassword = row->password;
    });
}

} // namespace kv
