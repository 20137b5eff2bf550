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
# A URI that leaves the database to libpq's environment: the report is titled with the database
# libpq reaches, as a file's report is with its name.
pdfinfo "$work/report.pdf" | grep -q "^Title: *$PGDATABASE\$" || fail "the report's title is not the database's name: $(pdfinfo "$work/report.pdf" | head -3)"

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

# list --where-name selects on the server what SQLite's GLOB selects in a file (sqlite3 the oracle):
# the same names in both, patterns with the characters LIKE and regular expressions treat specially.
sqlite3 "$work/names.db" "CREATE TABLE photos (id INTEGER PRIMARY KEY, name TEXT, image BLOB);
  INSERT INTO photos (name) VALUES ('a%b.jpg'), ('a_b.jpg'), ('a\b.jpg'), ('[x].jpg'), ('x]y'), ('é.jpg'),
    ('A.JPG'), ('a-b'), ('^up'), ('ab*'), ('a.b'), ('aXb'), (''), (NULL)"
psql -q -c "DROP TABLE IF EXISTS names" >/dev/null 2>&1
"$zeljpeg" copy "$work/names.db" photos "$db" names --quiet
for glob in '*' '?' 'a?b*' 'a%b*' '%' 'a_b*' '_*' 'a\b*' '*\*' '[[]*' '[]]*' 'x[]]y' '[^a]*' '[a-c]*' '[-]*' \
            '[A-Z]*' '?.jpg' '*.jpg' 'a.b' 'a*b' '.*' '^up' 'ab[*]' '*[' ''; do
  quoted=${glob//\'/\'\'}
  expected=$(sqlite3 "$work/names.db" "SELECT name FROM photos WHERE name GLOB '$quoted' ORDER BY id")
  listed=$("$zeljpeg" list "$db" names --format json --where-name "$glob" | sed -n 's/.*"name": "\(.*\)", "bytes".*/\1/p' |
    sed 's/\\\\/\\/g') || fail "list --where-name '$glob' failed on the server"
  [ "$listed" = "$expected" ] || fail "--where-name '$glob' on the server: '$listed', SQLite's GLOB: '$expected'"
done

# Eight processes importing 25 files each into one table at once: 200 whole records.
mkdir "$work/many"
for i in $(seq 1 200); do cp "$fixtures/photo.jpg" "$work/many/p$i.jpg"; done
psql -q -c "DROP TABLE IF EXISTS crowd" >/dev/null 2>&1
"$zeljpeg" import "$db" crowd "$work/many/p1.jpg" --quiet  # made once, before the crowd
pids=()
for k in $(seq 0 7); do
  files=()
  for i in $(seq $((k * 25 + 1)) $((k * 25 + 25))); do [ "$i" -gt 1 ] && files+=("$work/many/p$i.jpg"); done
  [ "$k" -eq 0 ] && files+=("$work/many/p1.jpg")
  "$zeljpeg" import "$db" crowd "${files[@]}" --batch 5 --quiet & pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail "a concurrent import failed"; done
photo_md5=$(md5sum < "$fixtures/photo.jpg" | cut -d' ' -f1)
[ "$(psql -Atc "SELECT count(*) FROM crowd")" = 201 ] || fail "concurrent imports lost records: $(psql -Atc "SELECT count(*) FROM crowd")"
[ "$(psql -Atc "SELECT count(DISTINCT name) FROM crowd")" = 200 ] || fail "a file is missing from the concurrent imports"
[ "$(psql -Atc "SELECT count(*) FROM crowd WHERE md5(image) <> '$photo_md5'")" = 0 ] || fail "a concurrent import stored other bytes"

# The server stopped mid-import: a clear error, and every record before it whole. The import is held
# at a named pipe in the middle of its list until the server is down, so the stop falls between two
# files however fast the machine is.
psql -q -c "DROP TABLE IF EXISTS stopped" >/dev/null 2>&1
"$zeljpeg" import "$db" stopped "$work/many/p1.jpg" --quiet
mkfifo "$work/held.jpg"
set +e
"$zeljpeg" import "$db" stopped "$work"/many/p{1..50}.jpg "$work/held.jpg" "$work"/many/p{51..100}.jpg \
  --batch 1 --quiet 2> "$work/stop.txt" &
importer=$!
for _ in $(seq 600); do
  [ "$(psql -Atc "SELECT count(*) FROM stopped")" = 51 ] && break
  kill -0 "$importer" 2>/dev/null || break
  sleep 0.05
done
[ "$(psql -Atc "SELECT count(*) FROM stopped")" = 51 ] || fail "the import did not reach the pipe: $(cat "$work/stop.txt")"
pg_ctlcluster "$PGVERSION" regress stop -m immediate
cat "$fixtures/photo.jpg" > "$work/held.jpg"
wait "$importer"
status=$?
set -e
[ "$status" -ne 0 ] || fail "the import went on without a server"
grep -q "PostgreSQL server" "$work/stop.txt" || fail "the error does not say the server went away: $(cat "$work/stop.txt")"
pg_ctlcluster "$PGVERSION" regress start
[ "$(psql -Atc "SELECT count(*) FROM stopped WHERE md5(image) IS DISTINCT FROM '$photo_md5' OR name IS NULL")" = 0 ] ||
  fail "a record written before the stop is not whole"

[ "$(grep -o "was lost" "$work/stop.txt" | wc -l)" = 1 ] || fail "the lost connection is told more than once: $(cat "$work/stop.txt")"

echo "stopped mid-import after $(psql -Atc "SELECT count(*) FROM stopped") records: $(head -c 300 "$work/stop.txt")"
echo "server catalogue: ok"
