/*
 * Redirects UserSettings to the object's temporary folder while it lives, and clears the redirect
 * when it is destroyed.
 */
#include "TempSettings.h"

#include <UserSettings.h>

namespace kv::testing {

TempSettings::TempSettings()
{
    UserSettings::setFolder(m_dir.path());
}

TempSettings::~TempSettings()
{
    UserSettings::setFolder({});
}

} // namespace kv::testing
