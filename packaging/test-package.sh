#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from the build folder into a
# temporary folder, its files and control fields checked, lintian without errors, unpacked
# with dpkg -x into a temporary root, and there, in a clean environment (no
# LD_LIBRARY_PATH or any other variable but the session's own), kv-db --version, kv-db init
# on a new SQLite file and the program on the installed demo with the login answered on a
# virtual display.
#
#   test-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
password='Demo-2024!'

fail() {
  echo "package test: $*" >&2
  exit 1
}
for tool in cpack dpkg-deb dpkg-shlibdeps fakeroot lintian Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh)"
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- The package ------------------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = kv-framework ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libsqlite3-0 libpq5 libpugixml1v5; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
expected=(
  /usr/bin/KV_Application /usr/bin/kv-db /usr/bin/kv-metadata-crc /usr/bin/kv-crypto
  /usr/bin/kv-demo /usr/bin/kv-metadata
  /usr/lib/kv/libKV_SystemData.so /usr/lib/kv/libKV_DataService.so /usr/lib/kv/libKV_Demo.so
  /usr/lib/kv/libplatform.so /usr/lib/kv/kv_sqlite.so
  /usr/share/kv/metadata/System.xml /usr/share/kv/metadata/KVMetadata.xsd
  /usr/share/kv/sql/seed.sql /usr/share/kv/sql/sqlite-schema.sql
  /usr/share/kv/sql/postgresql-schema.sql
  /usr/share/kv/demo/metadata/Information.xml /usr/share/kv/demo/metadata/Localization.xml
  /usr/share/kv/demo/database/Setup.sql /usr/share/kv/demo/pictures/Application.ico
  /usr/share/applications/kv-demo.desktop
  /usr/share/icons/hicolor/scalable/apps/kv-demo.svg
  /usr/share/man/man1/KV_Application.1.gz /usr/share/man/man1/kv-db.1.gz
  /usr/share/man/man1/kv-metadata-crc.1.gz /usr/share/man/man1/kv-crypto.1.gz
  /usr/share/man/man1/kv-demo.1.gz /usr/share/man/man1/kv-metadata.1.gz
  /usr/share/doc/kv-framework/copyright /usr/share/doc/kv-framework/changelog.gz
)
for file in "${expected[@]}"; do
  grep -qx "$file" "$work/files" || fail "the package lacks $file"
done
# Neither tests, headers, static libraries nor files outside /usr.
if grep -E '_tests$|/include/|\.a$|^/(etc|opt|usr/local)/' "$work/files"; then
  fail "the package holds files it should not"
fi

lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }

# --- Installed into a temporary root ----------------------------------------------------
root=$work/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin
home=$work/home
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
# A clean environment: the session's own variables only.
clean=(env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 XDG_RUNTIME_DIR="$home/runtime"
       XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data")

# The libraries come from the private folder of the installed tree, not from the build.
"${clean[@]}" ldd "$bin/KV_Application" >"$work/ldd"
grep -Eq "=> $root/usr/(bin/\.\./)?lib/kv/libKV_SystemData\.so" "$work/ldd" ||
  { cat "$work/ldd" >&2; fail "KV_Application does not load the installed libraries"; }
if grep -E 'not found|/build/' "$work/ldd"; then fail "unresolved or build-tree libraries"; fi

for program in kv-db kv-metadata kv-metadata-crc kv-crypto kv-demo KV_Application; do
  [ "$("${clean[@]}" "$bin/$program" --version)" = "$program (KV framework) $version" ] ||
    fail "$program --version does not say $version"
done

database=$work/new.sqlite
"${clean[@]}" KV_ADMIN_PASSWORD="$password" "$bin/kv-db" init "sqlite:$database" ||
  fail "kv-db init failed"
rows=$("${clean[@]}" "$bin/kv-db" sql "sqlite:$database" \
  "SELECT Major, Minor, Revision FROM VersionControl WHERE Active = 1" | tr -d '\r')
[ "$rows" = "$(printf 'Major,Minor,Revision\n%s' "${version//./,}")" ] ||
  fail "the version table says $rows"

# The installed SQLite extension gives the sqlite3 shell the system's collation.
if command -v sqlite3 >/dev/null; then
  count=$("${clean[@]}" sqlite3 -cmd ".load $root/usr/lib/kv/kv_sqlite" "$database" \
    "SELECT count(*) FROM UserInfo WHERE Login = 'administrator'")
  [ "$count" = 1 ] || fail "the installed kv_sqlite does not load or compare: $count"
fi

# The installed framework metadata checks as the installed tool finds it.
"${clean[@]}" "$bin/kv-metadata-crc" check --application "$root/usr/share/kv/demo" >/dev/null ||
  fail "kv-metadata-crc finds no matching framework metadata for the installed demo"
"${clean[@]}" "$bin/kv-metadata" check --application "$root/usr/share/kv/demo" ||
  fail "kv-metadata check finds faults in the installed demo (or not the installed schema)"

# --- The program on the installed demo, on a virtual display ------------------------------
# Xvfb picks a free display itself and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=:$(head -1 "$work/display")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

"${clean[@]}" DISPLAY="$DISPLAY" "$bin/kv-demo" >"$work/program.log" 2>&1 &
pids+=($!)
program=$!

# What the display shows when a window does not come.
report() {
  echo "windows on the display:" >&2
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "  $(xdotool getwindowname "$id" 2>/dev/null)" >&2
  done
  echo "program output:" >&2
  cat "$work/program.log" >&2
  fail "$1"
}
# A window that never comes is reported with what the display and the program show
# (the caller tolerates the timeout's status, which would otherwise end the script).
window() {
  timeout 90 xdotool search --sync --onlyvisible --name "$1" | head -1
}
login=$(window '^Вход в систему$' || true)
[ -n "$login" ] || report "no login window"
xdotool windowactivate --sync "$login"
# At the first start the password typed becomes the administrator's.
xdotool type --delay 20 "$password"
xdotool key --window "$login" Return
main=$(window '^Учёт заказов' || true)
[ -n "$main" ] || report "no main window after the login"
kill -0 "$program" 2>/dev/null || fail "the program ended"

sessions=$("${clean[@]}" "$bin/kv-db" sql "sqlite:$home/data/KVDemo/KVDemo.sqlite" \
  "SELECT count(*) AS n FROM Session" | tr -d '\r' | tail -1)
[ "$sessions" = 1 ] || fail "the installed demo's database has $sessions sessions"
echo "package test: $(basename "$deb") built, checked, installed and run"
