#pragma once

#include <QString>

/// Makes a new application folder from the template compiled into the tool: metadata,
/// localisation, setup script and pictures, with the application's name as its caption.
/// The checksum is left to the caller, who writes it as "crc write" does.
class NewApplication
{
public:
    /// Writes the folder; an empty text, else why nothing was written. An existing folder
    /// is taken only when it is empty, so nothing of the user's is overwritten.
    static QString create(const QString& folder, const QString& name);
};
