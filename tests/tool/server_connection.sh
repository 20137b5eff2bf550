#!/usr/bin/env bash
# How the programs reach a PostgreSQL server with a password, run under pg_virtualenv (a private
# cluster that asks for a password over TCP): PGPASSWORD, PGPASSFILE and ~/.pgpass as libpq defines
# them, sslmode passed through to libpq, and no password in any message, progress line, report,
# window title or --help on those paths.
# Usage: server_connection.sh ZELJPEG ZELCATALOG SOURCE_DIR
set -euo pipefail
zeljpeg=$1
zelcatalog=$2
fixtures=$3/tests/codec/fixtures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
: "${PGPASSWORD:?pg_virtualenv sets a password}" "${PGPORT:?}" "${PGUSER:?}"
secret=$PGPASSWORD
server="localhost:$PGPORT"
psql -q -c "DROP TABLE IF EXISTS photos" >/dev/null 2>&1
"$zeljpeg" import "postgresql://" photos "$fixtures/photo.jpg" --quiet

# Runs zeljpeg with a clean password environment (none of PGPASSWORD, PGPASSFILE; HOME a folder of
# its own) plus the assignments given before "--"; output in $work/out.txt, errors in $work/err.txt.
home=$work/home
mkdir "$home"
run() {
  local assignments=()
  while [ "$1" != -- ]; do assignments+=("$1"); shift; done
  shift
  env -u PGPASSWORD -u PGPASSFILE HOME="$home" "${assignments[@]}" timeout 30 "$@" \
    < /dev/null > "$work/out.txt" 2> "$work/err.txt"
}
no_secret() {  # the password appears in none of the files
  for f in "$@"; do
    if grep -aq -- "$secret" "$f"; then fail "the password is in $f: $(cat "$f")"; fi
  done
}
list() { run "$@" -- "$zeljpeg" list "postgresql://" photos --format csv; }

# No password anywhere: libpq's refusal, at once (nothing asks for one), naming the server only.
status=0
list || status=$?
[ "$status" -ne 0 ] || fail "connected without a password"
[ "$status" -ne 124 ] || fail "the connection without a password hung"
echo "no password: $(cat "$work/err.txt")"
grep -q "password" "$work/err.txt" || fail "the refusal does not say a password is missing: $(cat "$work/err.txt")"
grep -q "$server" "$work/err.txt" || fail "the refusal does not name the server: $(cat "$work/err.txt")"

# PGPASSWORD.
list PGPASSWORD="$secret" || fail "PGPASSWORD was not used: $(cat "$work/err.txt")"
grep -q "^1,photo.jpg," "$work/out.txt" || fail "list over PGPASSWORD: $(cat "$work/out.txt")"
# A wrong one is refused, and named nowhere.
if list PGPASSWORD=Wrong-9c2e; then fail "a wrong PGPASSWORD was accepted"; fi
grep -q Wrong-9c2e "$work/err.txt" && fail "the wrong password is in the message: $(cat "$work/err.txt")"

# A password file: PGPASSFILE, then ~/.pgpass, each read only with mode 0600.
printf 'localhost:%s:*:%s:%s\n' "$PGPORT" "$PGUSER" "$secret" > "$work/passfile"
chmod 0600 "$work/passfile"
list PGPASSFILE="$work/passfile" || fail "PGPASSFILE was not used: $(cat "$work/err.txt")"
cp "$work/passfile" "$home/.pgpass"
chmod 0600 "$home/.pgpass"
list || fail "~/.pgpass was not used: $(cat "$work/err.txt")"
grep -q "^1,photo.jpg," "$work/out.txt" || fail "list over ~/.pgpass: $(cat "$work/out.txt")"
# A PGPASSWORD comes before the file (libpq reads the file only for a connection without one).
if list PGPASSWORD=Wrong-9c2e; then fail "the password file was read although PGPASSWORD was set"; fi
# A file others may read is ignored, with libpq's warning, which names the file and not its content.
chmod 0644 "$home/.pgpass"
if list; then fail "a ~/.pgpass readable by others was used"; fi
grep -q "permissions" "$work/err.txt" || fail "no word of the file's permissions: $(cat "$work/err.txt")"
no_secret "$work/err.txt" "$work/out.txt"
rm "$home/.pgpass"

# sslmode passes through: required of a server without SSL, libpq's own refusal at once; disabled,
# the connection is made; a value libpq does not know, its message.
[ "$(psql -Atc "SHOW ssl")" = off ] || fail "the private cluster unexpectedly offers SSL"
status=0
run PGPASSWORD="$secret" -- "$zeljpeg" list "postgresql://$server/$PGDATABASE?sslmode=require" photos || status=$?
[ "$status" -ne 0 ] || fail "sslmode=require connected to a server without SSL"
[ "$status" -ne 124 ] || fail "sslmode=require hung"
echo "sslmode=require: $(cat "$work/err.txt")"
grep -q "SSL" "$work/err.txt" || fail "the refusal is not libpq's about SSL: $(cat "$work/err.txt")"
no_secret "$work/err.txt"
run PGPASSWORD="$secret" -- "$zeljpeg" list "postgresql://$server/$PGDATABASE?sslmode=disable" photos ||
  fail "sslmode=disable: $(cat "$work/err.txt")"
if run PGPASSWORD="$secret" -- "$zeljpeg" list "postgresql://$server/$PGDATABASE?sslmode=sometimes" photos; then
  fail "an unknown sslmode was accepted"
fi
grep -q "sslmode" "$work/err.txt" || fail "the refusal does not name sslmode: $(cat "$work/err.txt")"
if run -- "$zeljpeg" list "postgresql://$PGUSER:$secret@$server/$PGDATABASE?sslmode=require" photos; then
  fail "sslmode=require connected to a server without SSL"
fi
no_secret "$work/err.txt"

# The password in the URI: every command's output, progress and report, and zelcatalog's refusal
# without an X server, name the server and never the password.
uri="postgresql://$PGUSER:$secret@$server/$PGDATABASE"
run -- "$zeljpeg" import "$uri" photos "$fixtures/photo.jpg" "$fixtures/bitmapfiles/colour.jpg" ||
  fail "import with the password in the URI: $(cat "$work/err.txt")"
no_secret "$work/out.txt" "$work/err.txt"
run -- "$zeljpeg" show "$uri" photos "$work/shown.png" --id 2 || fail "show: $(cat "$work/err.txt")"
no_secret "$work/out.txt" "$work/err.txt"
run -- "$zeljpeg" report "$uri" photos "$work/report.pdf" || fail "report: $(cat "$work/err.txt")"
no_secret "$work/out.txt" "$work/err.txt"
pdftotext "$work/report.pdf" "$work/report.txt"
pdfinfo "$work/report.pdf" > "$work/report-info.txt"
no_secret "$work/report.txt" "$work/report-info.txt"
run -- "$zeljpeg" copy "$uri" photos "$work/copy.db" || fail "copy: $(cat "$work/err.txt")"
no_secret "$work/out.txt" "$work/err.txt"
if run -- "$zeljpeg" show "$uri" nosuchtable "$work/none.png"; then fail "a missing table was shown"; fi
no_secret "$work/out.txt" "$work/err.txt"
[ -s "$work/err.txt" ] || fail "no message for a missing table"
run -- "$zeljpeg" import "$uri" photos --help || fail "import --help"
no_secret "$work/out.txt" "$work/err.txt"
if run -- env -u DISPLAY "$zelcatalog" "$uri"; then fail "zelcatalog ran without an X server"; fi
no_secret "$work/out.txt" "$work/err.txt"
grep -q "zelcatalog:" "$work/err.txt" || fail "zelcatalog said nothing: $(cat "$work/err.txt")"
echo "server connection: ok"
