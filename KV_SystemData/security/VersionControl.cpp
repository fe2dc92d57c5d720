/*
 * Reads the version row the security database marks active and checks a running program's version
 * against it. Versions are compared as one number, Major x 1000000 + Minor x 1000 + Revision.
 * GetLastVersionInfo sends that number into LastVersionQuery, turns the first returned row into a
 * TVersionInfo with prv_ReadVersionInfo, and shows the core version in status panel 3.
 * VersionNumber builds the same number from an object's Qt properties, so its result can be passed
 * straight to GetLastVersionInfo.
 */
#include "VersionControl.h"

#include "Common.h"
#include "SecurityDb.h"
#include "SecurityHost.h"
#include "SystemText.h"

#include <ErrorTrap.h>
#include <ObjectFactory.h>
#include <Recordset.h>

#include <QVariant>

namespace kv {

namespace {

const ProgIdRegistration registration{QStringLiteral("KV_SystemData.VersionControl"),
                                      [] { return std::make_shared<VersionControl>(); }};

// The single parameter is the caller's version number. UpgradeRequired counts the rows that are
// newer than it and flagged UpgradeRequired=1. For example, 2.5.17 gives 2005017, and each flagged
// row with a larger number adds one to the count.
const QString LastVersionQuery = QStringLiteral(
    "SELECT ID, ReleaseDate, Major, Minor, Revision, Status, (Select top 1 "
    "UpgradeVersionDefinition FROM VersionControl Where not UpgradeVersionDefinition is null and "
    "rtrim(ltrim(UpgradeVersionDefinition)) <> '' Order by  Major, Minor, Revision desc)  "
    "UpgradeVersionDefinition,  (SELECT count(UpgradeRequired) FROM VersionControl WHERE "
    "Major*1000000 + Minor*1000 + Revision > ? and UpgradeRequired=1) [UpgradeRequired], Active "
    "FROM VersionControl WHERE Active=1");

std::int32_t versionPart(const QObject& versioned, const char* name)
{
    // Each part is read as the property's string and then converted through Variant. A property
    // holding "17" therefore gives 17.
    return Variant(versioned.property(name).toString()).toLong();
}

// Reads the current row of rs only. A null ReleaseDate leaves the default date in place. A count
// above zero, such as 2 newer flagged rows, becomes the text "True"; 0 becomes "False".
TVersionInfo prv_ReadVersionInfo(Recordset& rs)
{
    TVersionInfo info;
    const Variant releaseDate = rs.Fields(QStringLiteral("ReleaseDate")).Value();
    if (!releaseDate.isNull())
        info.ReleaseDate = releaseDate.toDate();
    info.Major = rs.Fields(QStringLiteral("Major")).Value().toLong();
    info.Minor = rs.Fields(QStringLiteral("Minor")).Value().toLong();
    info.Revision = rs.Fields(QStringLiteral("Revision")).Value().toLong();
    info.Status = SecurityDb::text(rs.Fields(QStringLiteral("Status")).Value());
    info.UpgradeVersionDefinition =
        SecurityDb::text(rs.Fields(QStringLiteral("UpgradeVersionDefinition")).Value());
    const bool required = rs.Fields(QStringLiteral("UpgradeRequired")).Value().toLong() > 0;
    info.UpgradeRequired = required ? QStringLiteral("True") : QStringLiteral("False");
    return info;
}

} // namespace

std::int32_t TVersionInfo::number() const
{
    // The sum is formed in double so that Major x 1000000 cannot overflow int before the
    // conversion. For example, 3.12.4 gives 3012004.
    return Variant(double(Major) * 1000000 + double(Minor) * 1000 + Revision).toLong();
}

VersionControl::VersionControl(QObject* parent)
    : QObject(parent)
{}

VersionControl::~VersionControl() = default;

Variant VersionControl::GetLastVersionInfo(const Variant& vVersion) const
{
    // The body runs inside trap, labelled with this method's name.
    return trap(QStringLiteral("VersionControl::GetLastVersionInfo"), [&] {
        const std::shared_ptr<Recordset> rs =
            SecurityDb::query(LastVersionQuery, {Variant(vVersion.toLong())});
        // closer closes the recordset whether the lambda returns or raises.
        SecurityDb::Closer closer(rs);
        // A missing recordset and a query with no active row both raise the same message, so
        // nothing after this line runs without a row.
        if (!rs || rs->IsEOF())
            SecurityDb::raiseError(
                SecurityDb::message(QStringLiteral("ErrorMessageCurrentVersionNotFound")));
        const TVersionInfo info = prv_ReadVersionInfo(*rs);
        SecurityHost::instance().SetStatusPanelValue(
            3, SystemText::get(QStringLiteral("StatusBarCoreVersion"), QStringLiteral("Core: %1"))
                   .replace(QStringLiteral("%1"), Common::SystemValue(QStringLiteral("Version"))));
        return Variant::fromRecord(info);
    });
}

std::int32_t VersionControl::VersionNumber(const QObject& versioned)
{
    return trap(QStringLiteral("VersionControl::VersionNumber"), [&] {
        // Uses the same weighting as TVersionInfo::number, so both sides of the comparison use one
        // scale.
        const double number = double(versionPart(versioned, "Major")) * 1000000 +
                              double(versionPart(versioned, "Minor")) * 1000 +
                              versionPart(versioned, "Revision");
        return Variant(number).toLong();
    });
}

} // namespace kv
