#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kv {
class MetaData;
}

struct _xmlNode;
struct _xmlSchema;

/// Checks an application's metadata before it runs: every file against the schema, the
/// references between classes, views, menus, print forms and strings, and the checksums.
/// Problems are printed as "file:line: error: message" so editors can jump to them.
class MetadataChecker
{
public:
    struct Options
    {
        QString application; ///< the application folder (its metadata/ and printforms/)
        QString start;       ///< the folder whose metadata/ holds System.xml
        QString schema;      ///< the schema; by default KVMetadata.xsd beside System.xml
        QString dataSource;  ///< when given, the statements are prepared on it
    };

    explicit MetadataChecker(Options options);
    ~MetadataChecker();

    /// Runs every check; the number of errors found.
    int run();
    /// Only validates files against the schema; the number of errors found.
    int validate(const QStringList& files);
    /// The problems found, one line each, in the order found.
    const QStringList& lines() const { return m_lines; }

private:
    struct File;
    struct Definition;

    void error(const QString& file, long line, const QString& message);
    void warning(const QString& file, long line, const QString& message);
    bool load(const QString& path, bool redefining, bool framework);
    void validate(File& file);
    void warnUnreadAttributes(File& file);
    void loadSchema();
    void collect(File& file);
    void define(QHash<QString, Definition>& table, const QString& kind, File& file, _xmlNode* node,
                const QString& name);
    void checkReferences(const File& file);
    void checkAttributes(const File& file, _xmlNode* attributes, const QString& owner);
    void checkMenuItems(const File& file, _xmlNode* parent);
    void checkStrings(const File& file);
    void checkSections(const File& main);
    void checkChecksums();
    void checkDataSource();
    void noteUse(_xmlNode* node);
    bool requireName(const QHash<QString, Definition>& table, const File& file, _xmlNode* node,
                     const char* attribute, const QString& kind);

    Options m_options;
    QStringList m_lines;
    int m_errors = 0;
    _xmlSchema* m_schema = nullptr;
    /// The schema without the wildcards for application attributes: what it rejects besides
    /// the schema's own errors are attributes the program does not read.
    _xmlSchema* m_strictSchema = nullptr;
    std::vector<std::unique_ptr<File>> m_files;
    QHash<QString, Definition> m_classes;
    QHash<QString, Definition> m_views;
    QHash<QString, Definition> m_printForms;
    QHash<QString, Definition> m_reports;
    /// The texts of the strings of files that add (not translate), by name.
    QHash<QString, QString> m_frameworkStrings;
    QHash<QString, QString> m_viewClasses;
    QSet<QString> m_masterViews;
    struct EnumUse
    {
        QString name;
        QString file;
        long line = 0;
    };
    std::vector<EnumUse> m_enumUses;
    std::shared_ptr<kv::MetaData> m_metaData;
};
