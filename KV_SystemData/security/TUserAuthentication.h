#pragma once

namespace kv {

/// How the login name is found and whether the user may type another one.
enum TUserAuthentication {
    FreeLogin = 0,
    FreeLoginByKey = 1,
    WindowsLogin = 2,
    WindowsAuthentication = 3
};

} // namespace kv
