# The Debian package, made by CPack from the install rules (scripts/package.sh). Its
# dependencies are found from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KV_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VENDOR "KV framework developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "framework for database business applications, with a demo\n\
A desktop shell with login, users, roles, permissions, sessions, object locks\n\
and an audit log for business applications described by XML metadata: lists\n\
and edit windows are generated from the metadata, on SQLite or PostgreSQL.\n\
Includes the program KV_Application, the tools kv-db, kv-metadata (also as\n\
kv-metadata-crc) and kv-crypto, and a sales-orders demo application started by kv-demo.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The data service opens libpq only on a PostgreSQL connection, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5")
# The framework's own libraries live in the private folder: dpkg-shlibdeps finds them there
# instead of asking for a package that provides them.
# (dpkg-shlibdeps runs in the package's staging root).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${KV_INSTALL_LIBDIR})
# The platform plugins come with libqt6gui6; the Qt translations and a keyring (for
# data-source passwords) are welcome but not needed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, gnome-keyring")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
