/*
 * Test doubles for the metadata and event-log interfaces, with plain public fields that tests fill
 * before use and read afterwards. FakeMetaData answers strings, settings and class views from its
 * maps, throws the same not-found Error for any missing name, and logs each setting request.
 * FakeSystemEvents appends each event, or throws when fail is set.
 */
#pragma once

#include <Error.h>
#include <IMetaData.h>
#include <ISystemEvents.h>

#include <QMap>
#include <QObject>
#include <QStringList>

namespace kv::testing {

/// A metadata store of a few strings, settings and class views.
class FakeMetaData : public QObject, public IMetaData
{
public:
    QMap<QString, QString> strings;
    QMap<QString, QString> settings;
    QMap<QString, TClassView> classViews;
    QMap<QString, QString> classViewXml;
    /// Names GetSetting was asked for, in order.
    QStringList settingReads;

    // Logs the request as name/section/attribute before the lookup, so a failed lookup is counted
    // too.
    QString GetSetting(const QString& sSettingName, const QString& sSectionName,
                       const QString& sAttribName) override
    {
        settingReads.append(sSettingName + QLatin1Char('/') + sSectionName + QLatin1Char('/') +
                            sAttribName);
        return lookup(settings, sSettingName);
    }
    QString GetString(const QString& sStringName) override { return lookup(strings, sStringName); }
    TClassView GetClassViewProperties(const QString& ClassViewName) override
    {
        if (!classViews.contains(ClassViewName))
            throw notFound(ClassViewName);
        return classViews.value(ClassViewName);
    }
    QString GetClassViewXML(const QString& ClassViewName) override
    {
        return lookup(classViewXml, ClassViewName);
    }

    // Shared by every lookup, so tests compare one text: "Metadata item not found: " followed by
    // the name.
    static Error notFound(const QString& name)
    {
        return Error(ErrorNumber::SystemError, QStringLiteral("Metadata item not found: ") + name);
    }

private:
    // Tests with contains rather than for an empty value, so a name mapped to an empty string is
    // found and its empty value returned.
    static QString lookup(const QMap<QString, QString>& map, const QString& name)
    {
        if (!map.contains(name))
            throw notFound(name);
        return map.value(name);
    }
};

/// An event log that remembers what it was asked to write, or fails on request.
class FakeSystemEvents : public QObject, public ISystemEvents
{
public:
    struct Event
    {
        QString type;
        QString parameters;
    };
    QList<Event> events;
    bool fail = false;

    // The third argument is ignored. When fail is set, nothing is appended.
    void RegisterSystemEvent(const QString& sEventType, const QString& sParameters,
                             const Variant&) override
    {
        if (fail)
            throw Error(ErrorNumber::SystemError, QStringLiteral("Event log is gone"));
        events.append({sEventType, sParameters});
    }
};

} // namespace kv::testing
