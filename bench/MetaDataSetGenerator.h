#pragma once

#include <QString>

namespace kv::bench {

/// Writes a large metadata set in the layout the program reads: <root>/start/metadata/
/// System.xml (with its CRC) and <root>/app/metadata/ with Information.xml, Localization.xml
/// and five includes: four that append classes and views and one that redefines some of
/// the main file's. The application CRC is written too.
class MetaDataSetGenerator
{
public:
    struct Sizes
    {
        int classes = 1000;
        int attributesPerClass = 20;
        int classViews = 1000;
        int includes = 5;
    };

    static void write(const QString& root, const Sizes& sizes);
    static void write(const QString& root) { write(root, Sizes()); }
    /// Every file write() creates, framework file first.
    static QStringList files(const QString& root, const Sizes& sizes);
};

} // namespace kv::bench
