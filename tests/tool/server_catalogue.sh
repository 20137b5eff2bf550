#!/usr/bin/env bash
# zeljpeg's catalogue commands on a PostgreSQL server, run under pg_virtualenv (which starts a
# private cluster, names it in libpq's environment and removes it afterwards): the stored bytes are
# checked with psql, the messages for a wrong password.
# Usage: server_catalogue.sh ZELJPEG SOURCE_DIR
set -euo pipefail
zeljpeg=$1
fixtures=$2/tests/codec/fixtures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
db="postgresql://"  # libpq's environment fills in the rest
psql -q -c "DROP TABLE IF EXISTS photos" >/dev/null 2>&1

"$zeljpeg" import "$db" photos "$fixtures/photo.jpg" "$fixtures/bitmapfiles/colour.jpg" --quiet
[ "$(psql -Atc "SELECT count(*) FROM photos")" = 2 ] || fail "import did not store two records"
[ "$(psql -Atc "SELECT md5(image) FROM photos WHERE id = 2")" = "$(md5sum < "$fixtures/bitmapfiles/colour.jpg" | cut -d' ' -f1)" ] ||
  fail "the imported bytes differ from the file"
[ "$(psql -Atc "SELECT data_type FROM information_schema.columns WHERE table_name = 'photos' AND column_name = 'id'")" = bigint ] ||
  fail "the key is not 64-bit"

"$zeljpeg" show "$db" photos "$work/two.png" --id 2 --display 24
djpeg -pnm "$fixtures/bitmapfiles/colour.jpg" > "$work/expected.ppm"
pngtopnm "$work/two.png" > "$work/shown.ppm" 2>/dev/null || fail "show wrote no PNG"
cmp -s <(pnmfile "$work/expected.ppm" | cut -d: -f2) <(pnmfile "$work/shown.ppm" | cut -d: -f2) ||
  fail "show gave a picture of another size"

"$zeljpeg" set "$db" photos --id 1 "$fixtures/bitmapfiles/colour.jpg" --quiet
[ "$(psql -Atc "SELECT name FROM photos WHERE id = 1")" = photo.jpg ] || fail "set changed the name"

"$zeljpeg" report "$db" photos "$work/report.pdf" --quiet
pdfinfo "$work/report.pdf" | grep -q '^Pages:' || fail "report wrote no PDF"

# A wrong password or a string libpq cannot read: the message names the server, never the password.
port=${PGPORT:-5432}
for uri in "postgresql://nobody:Sesame-7f3a@localhost:$port/postgres" "postgres://u:Sesame-7f3a@localhost:x/postgres"; do
  if "$zeljpeg" show "$uri" photos "$work/no.png" 2> "$work/err.txt"; then fail "a wrong login was accepted"; fi
  grep -q Sesame "$work/err.txt" && fail "the password is in the message: $(cat "$work/err.txt")"
  [ -s "$work/err.txt" ] || fail "no message for a wrong login"
done
grep -q "localhost" "$work/err.txt" || grep -q "connection string" "$work/err.txt" || fail "the message names no server"
# copy: SQLite -> PostgreSQL -> SQLite, the names and bytes unchanged, in batches.
"$zeljpeg" import "$work/a.db" photos "$fixtures/photo.jpg" "$fixtures/bitmapfiles/colour.jpg" "$fixtures/bitmapfiles/cmyk.jpg" --quiet
psql -q -c "DROP TABLE IF EXISTS copied" >/dev/null 2>&1
"$zeljpeg" copy "$work/a.db" photos "$db" copied --batch 2 --quiet
"$zeljpeg" copy "$db" copied "$work/b.db" photos --quiet
dump() { sqlite3 "$1" "SELECT id, name, hex(image) FROM photos ORDER BY id"; }
[ "$(dump "$work/a.db")" = "$(dump "$work/b.db")" ] || fail "the copy back differs from the original"
[ -n "$(dump "$work/b.db")" ] || fail "nothing was copied"
[ "$(psql -Atc "SELECT count(*) FROM copied")" = 3 ] || fail "the server's table does not hold three records"
if "$zeljpeg" copy "$work/a.db" photos "$db" copied --quiet 2> "$work/err.txt"; then fail "a non-empty table was overwritten"; fi
grep -q -- "--append" "$work/err.txt" || fail "the refusal does not name --append: $(cat "$work/err.txt")"
"$zeljpeg" copy "$work/a.db" photos "$db" copied --append --quiet
[ "$(psql -Atc "SELECT count(*) FROM copied")" = 6 ] || fail "--append did not add the records"

echo "server catalogue: ok"
