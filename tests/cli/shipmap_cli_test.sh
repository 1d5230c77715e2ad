#!/usr/bin/env bash
# End-to-end checks of the `shipmap` command line on a real sample plant file.
# Usage: shipmap_cli_test.sh PATH/TO/shipmap
set -uo pipefail
SHIPMAP=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export SHIPMAP_ROLE_PASSWORD=CLITESTROLE
export SHIPMAP_PASSWORD=cli-test-password
unset SHIPMAP_CONFIG
source "$(dirname "$0")/../support/check.sh"

# sample-db: same options, same bytes; another seed, other bytes; an existing file is kept.
"$SHIPMAP" sample-db "$WORK/a.db" --days 2 --heads-per-day 8 --seed 7 > "$WORK/summary.txt"
"$SHIPMAP" sample-db "$WORK/b.db" --days 2 --heads-per-day 8 --seed 7 > /dev/null
"$SHIPMAP" sample-db "$WORK/c.db" --days 2 --heads-per-day 8 --seed 8 > /dev/null
check "summary names the tables" grep -q 'TELVA_PEC.REGISTRO_ABATE' "$WORK/summary.txt"
check "same seed, same file" cmp -s "$WORK/a.db" "$WORK/b.db"
check "other seed, other file" bash -c "! cmp -s '$WORK/a.db' '$WORK/c.db'"
check "existing file is refused" bash -c "! '$SHIPMAP' sample-db '$WORK/a.db' 2>/dev/null"
check "no password in the file" bash -c "! grep -q -a -e cli-test-password -e CLITESTROLE '$WORK/a.db'"

# sql: a plain SELECT with the role enabled answers CSV.
printf 'select codigo_familia "Código", descricao from telva_pcp.familia where codigo_familia = :c' > "$WORK/q.sql"
out=$("$SHIPMAP" sql --db "$WORK/a.db" --user demo --set c=1 "$WORK/q.sql")
check "sql prints a header and a row" test "$(printf '%s' "$out" | wc -l)" -ge 1
check "sql header keeps quoted names and upper-cases the rest" bash -c "printf '%s' \"\$1\" | head -1 | grep -q \$'^Código,DESCRICAO\r\$'" _ "$out"

out=$(echo "SELECT TELVA.PKG_TELVA.GET_EMPRESA AS C, 'a,b' AS T, :d AS D FROM DUAL" |
      "$SHIPMAP" sql --db "$WORK/a.db" --user DEMO --company 2 --set d=date:2026-03-01)
check "company, CSV quoting and dates" bash -c "printf '%s' \"\$1\" | tail -1 | grep -q \$'^2,\"a,b\",2026-03-01 00:00:00\r\$'" _ "$out"

# refusals: wrong password, wrong role password, unknown table; errors on stderr, status 1.
SHIPMAP_PASSWORD=wrong "$SHIPMAP" sql --db "$WORK/a.db" --user DEMO "$WORK/q.sql" > /dev/null 2> "$WORK/err.txt"
check "wrong password gives status 1" test $? -eq 1
check "wrong password is named, not shown" bash -c "grep -q 'nome do usuário/senha inválido' '$WORK/err.txt' && ! grep -q wrong '$WORK/err.txt'"
SHIPMAP_ROLE_PASSWORD=NOTTHEROLE "$SHIPMAP" sql --db "$WORK/a.db" --user DEMO "$WORK/q.sql" > /dev/null 2> "$WORK/err.txt"
check "wrong role password gives status 1" test $? -eq 1
check "wrong role password is not shown" bash -c "grep -q TELVA_USER '$WORK/err.txt' && ! grep -q NOTTHEROLE '$WORK/err.txt'"
echo "select * from telva_pcp.nao_existe" | "$SHIPMAP" sql --db "$WORK/a.db" --user DEMO > /dev/null 2> "$WORK/err.txt"
check "unknown table gives status 1" test $? -eq 1

# --explain prints the SQLite text without connecting.
out=$(echo "select 1 from telva_pcp.familia f where f.codigo_familia = :c" | "$SHIPMAP" sql --explain)
check "explain shows the quoted table" bash -c "printf '%s' \"\$1\" | grep -q '\"TELVA_PCP.FAMILIA\"'" _ "$out"

# report: the shipping map without a window (the sample's days end on 01/12/2026).
R=("$SHIPMAP" report --db "$WORK/a.db" --user DEMO --company 1 --line 1)
export SHIPMAP_LOG_DIR="$WORK/log"
LANG=C LC_ALL=C "${R[@]}" --from 30/11/2026 --to 01/12/2026 --out "$WORK/map.pdf" > "$WORK/out.txt" 2> "$WORK/err.txt"
check "report writes a PDF" test $? -eq 0
check "report says what it wrote" grep -q "^gravado $WORK/map.pdf: [1-9][0-9]* linhas, [1-9][0-9]* páginas\$" "$WORK/out.txt"
check "report keeps standard error quiet" test ! -s "$WORK/err.txt"
# Each run leaves its line in the daily log, as the screen's runs do: UTF-8 whatever the locale,
# LF line ends.
log=$(ls "$WORK"/log/Notificacoes_*.txt 2>/dev/null | head -1)
check "report logs its run" grep -q "^[0-9/]* [0-9:]* - Relatório Conforme Expedição: linha 1, abates de 30/11/2026 a 01/12/2026, .* linhas, .* páginas, .* s, arquivo $WORK/map.pdf (PDF)\$" "$log"
check "the log is UTF-8 with LF line ends" bash -c "iconv -f UTF-8 -t UTF-8 '$log' > /dev/null && ! grep -q \$'\\r' '$log'"
# A log that cannot be written is said once on standard error; the run goes on.
printf x > "$WORK/not-a-folder"
SHIPMAP_LOG_DIR="$WORK/not-a-folder/log" "${R[@]}" --from 30/11/2026 --to 01/12/2026 --out "$WORK/map2.pdf" > /dev/null 2> "$WORK/err.txt"
check "an unwritable log does not stop the run" test -s "$WORK/map2.pdf"
check "an unwritable log is said once" test "$(grep -c 'log' "$WORK/err.txt")" -eq 1
check "the PDF holds the title" bash -c "pdftotext '$WORK/map.pdf' - | grep -q 'Mapeamento Expedição Quartos'"
"${R[@]}" --from 30/11/2026 --to 01/12/2026 --view invoice --text --out "$WORK/map.txt" > /dev/null 2>&1
check "report --text writes the page dump" bash -c "head -1 '$WORK/map.txt' | grep -q '^page 1 210.00 297.00\$'"
# The rows as a spreadsheet: CSV (a byte-order mark, the header, one line per printed row, the
# separator of a Brazilian decimal comma) and XLSX (a workbook with the map and the legend).
"${R[@]}" --from 30/11/2026 --to 01/12/2026 --format csv --out "$WORK/map.csv" > "$WORK/out.txt" 2>&1
check "report --format csv says what it wrote" grep -q "^gravado $WORK/map.csv: [1-9][0-9]* linhas\$" "$WORK/out.txt"
rows=$(sed -n 's/^gravado .*: \([0-9]*\) linhas$/\1/p' "$WORK/out.txt")
check "the CSV starts with the mark and the header" bash -c "head -1 '$WORK/map.csv' | grep -q \$'^\xef\xbb\xbfGrupo;Data Expedição;Rastreabilidade;'"
check "the CSV has a line per row" test "$(grep -c $'\r$' "$WORK/map.csv")" -eq $((rows + 1))
"${R[@]}" --from 30/11/2026 --to 01/12/2026 --format=xlsx --out "$WORK/map.xlsx" > /dev/null 2>&1
check "report --format xlsx writes a workbook with the legend" bash -c "unzip -p '$WORK/map.xlsx' xl/workbook.xml | grep -q 'name=\"Legenda\"'"
"${R[@]}" --from 30/11/2026 --to 01/12/2026 --format csv --text --out "$WORK/x.csv" > /dev/null 2> "$WORK/err.txt"
check "two formats are a usage error" test $? -eq 2
"${R[@]}" --from 30/11/2026 --to 01/12/2026 --format ods --out "$WORK/x.ods" > /dev/null 2> "$WORK/err.txt"
check "an unknown format is a usage error naming the formats" grep -q 'pdf, text, csv ou xlsx' "$WORK/err.txt"
"${R[@]}" --from 30/11/2026 --to 01/12/2026 --view both --out "$WORK/x.pdf" > /dev/null 2> "$WORK/err.txt"
check "an unknown view is a usage error" test $? -eq 2
check "an unknown view is a usage error naming the views" \
    grep -qF -- '--view aceita product ou invoice, não "both"' "$WORK/err.txt"
# The usage lists the words --view and --format take: the same words their refusals name.
help=$("$SHIPMAP" report --help)
for option in view format; do
  listed=$(grep -oE -- "--$option [a-z|]+\]" <<< "$help" | sed 's/^[^ ]* //; s/\]$//; s/|/ /g')
  "${R[@]}" --from 30/11/2026 --to 01/12/2026 "--$option" nenhum --out "$WORK/x.pdf" > /dev/null 2> "$WORK/err.txt"
  refused=$(sed -n "s/.*--$option aceita \(.*\), não .*/\1/p" "$WORK/err.txt" | sed 's/, / /g; s/ ou / /')
  check "report --help lists the --$option words ($listed) its refusal names ($refused)" \
      test -n "$listed" -a "$listed" = "$refused"
done
"${R[@]}" --from 01/01/2020 --to 02/01/2020 --out "$WORK/none.pdf" > /dev/null 2> "$WORK/err.txt"
check "no data gives status 2" test $? -eq 2
check "no data says so as the screen does" grep -qx 'Atenção! Não há dados para serem visualizados com os filtros informados! ' "$WORK/err.txt"
check "no data writes nothing" test ! -e "$WORK/none.pdf"
"${R[@]}" --from 30/11/2026 --to 01/12/2026 --family 999 --out "$WORK/none.pdf" > /dev/null 2> "$WORK/err.txt"
check "unknown family gives status 2" test $? -eq 2
check "unknown family says so" grep -qx 'Família de Rendimento não encontrada no Sistema!' "$WORK/err.txt"
"${R[@]}" --no-date-filter --out "$WORK/none.pdf" > /dev/null 2> "$WORK/err.txt"
check "no dates and no packing list gives status 2" test $? -eq 2
"${R[@]}" --out "$WORK/none.pdf" > /dev/null 2> "$WORK/err.txt"
check "missing dates are a usage error" test $? -eq 2
check "the usage error names the options" grep -q -- '--no-date-filter' "$WORK/err.txt"
"${R[@]}" --from 31/02/2026 --to 01/12/2026 --out "$WORK/none.pdf" > /dev/null 2> "$WORK/err.txt"
check "a day that does not exist is a usage error" test $? -eq 2
SHIPMAP_PASSWORD=wrong "${R[@]}" --from 30/11/2026 --to 01/12/2026 --out "$WORK/none.pdf" > /dev/null 2> "$WORK/err.txt"
check "report with a wrong password gives status 1" test $? -eq 1
check "a refused or failed run leaves no file" test ! -e "$WORK/none.pdf"

# report --out: each kind of path. A link keeps being a link and its target gets the report; a
# device or a pipe is written into, never replaced; a folder and the database itself are refused
# before anything runs.
OK=(--from 30/11/2026 --to 01/12/2026)
echo "old" > "$WORK/real.pdf"
ln -s real.pdf "$WORK/link.pdf"
"${R[@]}" "${OK[@]}" --out "$WORK/link.pdf" > /dev/null 2>&1
check "out: a link gives status 0" test $? -eq 0
check "out: the link stays a link" test -L "$WORK/link.pdf"
check "out: the link's target holds the PDF" bash -c "head -c 5 '$WORK/real.pdf' | grep -q '%PDF-'"
ln -s "$WORK/new-target.pdf" "$WORK/dangling.pdf"
"${R[@]}" "${OK[@]}" --out "$WORK/dangling.pdf" > /dev/null 2>&1
check "out: a link to a new file makes that file" bash -c "test -L '$WORK/dangling.pdf' && head -c 5 '$WORK/new-target.pdf' | grep -q '%PDF-'"
"${R[@]}" "${OK[@]}" --text --out /dev/stdout 2> /dev/null > "$WORK/stdout.txt"
check "out: /dev/stdout is written into" bash -c "head -1 '$WORK/stdout.txt' | grep -q '^page 1 '"
check "out: /dev/stdout stays a link" test -L /dev/stdout -o -c /dev/stdout
check "out: the summary line stays out of the report" bash -c "! grep -q gravado '$WORK/stdout.txt'"
mkfifo "$WORK/pipe"
cat "$WORK/pipe" > "$WORK/from-pipe.pdf" &
reader=$!
"${R[@]}" "${OK[@]}" --out "$WORK/pipe" > /dev/null 2>&1
check "out: a pipe gives status 0" test $? -eq 0
wait $reader
check "out: the pipe stays a pipe" test -p "$WORK/pipe"
check "out: the pipe carried the PDF" bash -c "head -c 5 '$WORK/from-pipe.pdf' | grep -q '%PDF-'"
mkdir "$WORK/folder"
"${R[@]}" "${OK[@]}" --out "$WORK/folder" > /dev/null 2> "$WORK/err.txt"
check "out: a folder is a usage error" test $? -eq 2
check "out: the folder is left alone" test -d "$WORK/folder"
cp "$WORK/a.db" "$WORK/before.db"
ln -s a.db "$WORK/db-link"
for target in "$WORK/a.db" "$WORK/db-link"; do
  "${R[@]}" "${OK[@]}" --out "$target" > "$WORK/out.txt" 2> "$WORK/err.txt"
  check "out: the database itself is refused ($target)" test $? -eq 2
  check "out: the refusal says why ($target)" grep -q 'banco de dados lido' "$WORK/err.txt"
  check "out: nothing was written ($target)" test ! -s "$WORK/out.txt"
done
check "out: the database is untouched" cmp -s "$WORK/a.db" "$WORK/before.db"

# Output that does not reach its file is a failure, named by its cause, never a success.
echo "select codigo_familia from telva_pcp.familia" | "$SHIPMAP" sql --db "$WORK/a.db" --user DEMO > /dev/full 2> "$WORK/err.txt"
check "sql to a full disk gives status 1" test $? -eq 1
check "sql to a full disk names the cause" grep -q 'No space left on device' "$WORK/err.txt"
echo "select r.id_registro_abate from telva_pec.registro_abate r, telva_pcp.familia f" |
  "$SHIPMAP" sql --db "$WORK/a.db" --user DEMO > /dev/full 2> "$WORK/err.txt"
check "a long sql result to a full disk gives status 1" test $? -eq 1
"$SHIPMAP" help > /dev/full 2> /dev/null
check "help to a full disk gives status 1" test $? -eq 1
for format in "" --text; do
  "${R[@]}" "${OK[@]}" $format --out /dev/full > /dev/null 2> "$WORK/err.txt"
  check "report $format to a full disk gives status 1" test $? -eq 1
  check "report $format to a full disk names the cause" grep -q 'No space left on device' "$WORK/err.txt"
done

# sample-db keeps every file it did not make, and two runs on one path cannot both win.
echo "mine" > "$WORK/s.db.partial"
"$SHIPMAP" sample-db "$WORK/s.db" --days 1 --heads-per-day 2 > /dev/null
check "sample-db: a plant made beside a .partial file" test -s "$WORK/s.db"
check "sample-db: the .partial file it did not make is kept" grep -qx mine "$WORK/s.db.partial"
check "sample-db: no file of its own left behind" bash -c "! ls -a '$WORK' | grep -q '^.shipmap-sample-'"
for round in 1 2 3; do
  rm -f "$WORK/race.db"
  "$SHIPMAP" sample-db "$WORK/race.db" --days 2 --heads-per-day 40 > /dev/null 2>&1 & first=$!
  "$SHIPMAP" sample-db "$WORK/race.db" --days 2 --heads-per-day 40 --seed 9 > /dev/null 2>&1 & second=$!
  wait $first; a=$?; wait $second; b=$?
  check "sample-db race $round: exactly one run wins" test $((a + b)) -eq 1
  out=$(echo "select count(*) n from telva_pec.registro_abate" | "$SHIPMAP" sql --db "$WORK/race.db" --user DEMO 2>&1)
  check "sample-db race $round: the file is whole" bash -c "printf '%s' \"\$1\" | tail -1 | grep -qx \$'80\r'" _ "$out"
done
long=$(printf 'p%.0s' $(seq 1 247)).db
( cd "$WORK" && "$SHIPMAP" sample-db "$long" --days 1 --heads-per-day 2 > /dev/null 2>&1 )
check "sample-db: a 250-character name is made" test -s "$WORK/$long"
for name in "$(printf 'q%.0s' $(seq 1 256))" "$(printf 'd%.0s/' $(seq 1 2100))x.db"; do
  "$SHIPMAP" sample-db "$WORK/$name" --days 1 --heads-per-day 2 > /dev/null 2> "$WORK/err.txt"
  check "sample-db: an impossible name gives status 1 (${#name} characters)" test $? -eq 1
  check "sample-db: an impossible name is explained (${#name} characters)" grep -q 'caracteres' "$WORK/err.txt"
done
mkdir "$WORK/dir.db.partial"
"$SHIPMAP" sample-db "$WORK/dir.db" --days 1 --heads-per-day 2 > /dev/null 2>&1
check "sample-db: a folder named FILE.partial is no obstacle" bash -c "test -s '$WORK/dir.db' && test -d '$WORK/dir.db.partial'"
for bad in "--days 4294967297" "--days 0" "--heads-per-day -1" "--seed -5" "--last-day 2026-12-17" \
           "--last-day 31/02/2026" "--last-day 1/12/2026" "--last-day 31/12/9998"; do
  "$SHIPMAP" sample-db "$WORK/never.db" $bad > /dev/null 2>&1
  check "sample-db $bad is a usage error" test $? -eq 2
done
check "sample-db: nothing made by refused runs" test ! -e "$WORK/never.db"
# A plant made to try the screen ends on the day asked: the report of that day has its carcasses.
"$SHIPMAP" sample-db "$WORK/today.db" --days 2 --heads-per-day 3 --last-day 17/12/2026 > /dev/null
out=$(echo "select min(data_abate) a, max(data_abate) b from telva_pec.registro_abate" |
  "$SHIPMAP" sql --db "$WORK/today.db" --user DEMO 2>&1)
check "sample-db --last-day: the slaughter days end on that day" \
  bash -c "printf '%s' \"\$1\" | tail -1 | grep -q '^2026-12-16 00:00:00,2026-12-17 00:00:00'" _ "$out"
"$SHIPMAP" report --db "$WORK/today.db" --user DEMO --line 1 --from 17/12/2026 --to 17/12/2026 \
  --text --out "$WORK/today.txt" > /dev/null 2>&1
check "sample-db --last-day: that day's report has rows" grep -q "17/12/2026" "$WORK/today.txt"

# sample-db --force follows the rules of a report's --out: only a regular file is replaced, a
# link's target is replaced and the link kept, a device or a pipe is no place for a plant.
mkfifo "$WORK/sample-pipe"
ln -s /dev/stdout "$WORK/sample-stdout"
targets=("$WORK/sample-pipe" "$WORK/sample-stdout")
if [ "$(id -u)" -eq 0 ] && mknod "$WORK/sample-null" c 1 3; then targets+=("$WORK/sample-null"); fi
for t in "${targets[@]}"; do
  before=$(stat -c %F "$t")
  "$SHIPMAP" sample-db "$t" --force --days 1 --heads-per-day 2 > /dev/null 2> "$WORK/err.txt"
  check "sample-db --force onto $before ($t): status 2" test $? -eq 2
  check "sample-db --force onto $before: says a plant is a file" grep -q 'não é um arquivo comum' "$WORK/err.txt"
  check "sample-db --force onto $before: left as it was" test "$(stat -c %F "$t")" = "$before"
done
check "sample-db: /dev/stdout stays what it was" test -L /dev/stdout -o -c /dev/stdout
printf old > "$WORK/sample-target.db"
ln -s sample-target.db "$WORK/sample-link.db"
"$SHIPMAP" sample-db "$WORK/sample-link.db" --force --days 1 --heads-per-day 2 > /dev/null 2>&1
check "sample-db --force through a link: status 0" test $? -eq 0
check "sample-db --force through a link: the link stays" test -L "$WORK/sample-link.db"
check "sample-db --force through a link: its target is the plant" \
  bash -c "head -c 15 '$WORK/sample-target.db' | grep -q 'SQLite format 3'"
"$SHIPMAP" sample-db "$WORK/sample-link.db" --days 1 --heads-per-day 2 > /dev/null 2>&1
check "sample-db without --force through a link to a file: refused" test $? -eq 1
ln -s sample-new.db "$WORK/sample-dangling.db"
"$SHIPMAP" sample-db "$WORK/sample-dangling.db" --days 1 --heads-per-day 2 > /dev/null 2>&1
check "sample-db through a link to no file: makes that file, keeps the link" \
  bash -c "test -L '$WORK/sample-dangling.db' && head -c 15 '$WORK/sample-new.db' | grep -q 'SQLite format 3'"

# A new output follows the umask, as any file the user makes; one replaced keeps its mode.
for mask in 077:600 022:644 027:640; do
  rm -f "$WORK/masked.pdf" "$WORK/masked.db"
  (umask "${mask%%:*}" && "${R[@]}" "${OK[@]}" --out "$WORK/masked.pdf" > /dev/null 2>&1 &&
     "$SHIPMAP" sample-db "$WORK/masked.db" --days 1 --heads-per-day 2 > /dev/null 2>&1)
  check "umask ${mask%%:*}: a new report is ${mask##*:}" test "$(stat -c %a "$WORK/masked.pdf")" = "${mask##*:}"
  check "umask ${mask%%:*}: a new plant is ${mask##*:}" test "$(stat -c %a "$WORK/masked.db")" = "${mask##*:}"
done
chmod 604 "$WORK/masked.pdf" "$WORK/masked.db"
(umask 077 && "${R[@]}" "${OK[@]}" --out "$WORK/masked.pdf" > /dev/null 2>&1 &&
   "$SHIPMAP" sample-db "$WORK/masked.db" --force --days 1 --heads-per-day 2 > /dev/null 2>&1)
check "a report replaced keeps its mode" test "$(stat -c %a "$WORK/masked.pdf")" = 604
check "a plant replaced keeps its mode" test "$(stat -c %a "$WORK/masked.db")" = 604

# A link in a folder that is sticky and writable by all (as /tmp) is followed only where the
# kernel would follow it: another user's link there could choose the file a root run replaces.
if [ "$(id -u)" -eq 0 ]; then
  mkdir -m 1777 "$WORK/shared"
  printf secret > "$WORK/root-only"
  chmod 600 "$WORK/root-only"
  ln -s "$WORK/root-only" "$WORK/shared/foreign.pdf"
  chown -h nobody "$WORK/shared/foreign.pdf"
  "${R[@]}" "${OK[@]}" --out "$WORK/shared/foreign.pdf" > /dev/null 2> "$WORK/err.txt"
  check "another user's link in a sticky folder: report refused" test $? -eq 2
  check "another user's link in a sticky folder: says why" grep -q 'link simbólico de outro usuário' "$WORK/err.txt"
  "$SHIPMAP" sample-db "$WORK/shared/foreign.pdf" --force --days 1 --heads-per-day 2 > /dev/null 2>&1
  check "another user's link in a sticky folder: sample-db refused" test $? -eq 2
  check "another user's link in a sticky folder: its target untouched" test "$(cat "$WORK/root-only")" = secret
  ln -s "$WORK/own-target.pdf" "$WORK/shared/own.pdf"
  "${R[@]}" "${OK[@]}" --out "$WORK/shared/own.pdf" > /dev/null 2>&1
  check "one's own link in a sticky folder is followed" \
    bash -c "test -L '$WORK/shared/own.pdf' && head -c 5 '$WORK/own-target.pdf' | grep -q '%PDF-'"
  # The folder's owner's link is followed too (the kernel's rule).
  mkdir -m 1777 "$WORK/shared-nobody"
  chown nobody "$WORK/shared-nobody"
  ln -s "$WORK/owner-target.pdf" "$WORK/shared-nobody/owner.pdf"
  chown -h nobody "$WORK/shared-nobody/owner.pdf"
  "${R[@]}" "${OK[@]}" --out "$WORK/shared-nobody/owner.pdf" > /dev/null 2>&1
  check "the sticky folder's owner's link is followed" bash -c "head -c 5 '$WORK/owner-target.pdf' | grep -q '%PDF-'"
fi

# An output name as long as a name may be gets its report (the temporary name always fits).
longpdf=$(printf 'r%.0s' $(seq 1 251)).pdf
"${R[@]}" "${OK[@]}" --out "$WORK/$longpdf" > /dev/null 2> "$WORK/err.txt"
check "report to a 255-character name gives status 0" test $? -eq 0
check "report to a 255-character name writes it" bash -c "head -c 5 '$WORK/$longpdf' | grep -q '%PDF-'"

# A company is a whole number from 0 to 9999, and one given must exist.
for company in abc nan -1 1e309 10000 1.5 " 1" "+1" "1 " "0x1" ""; do
  "$SHIPMAP" report --db "$WORK/a.db" --user DEMO --line 1 "${OK[@]}" --company "$company" --out "$WORK/none.pdf" > /dev/null 2> "$WORK/err.txt"
  check "report --company '$company' is a usage error" test $? -eq 2
  check "report --company '$company' names the option" grep -q -- '--company' "$WORK/err.txt"
  echo "select 1 from dual" | "$SHIPMAP" sql --db "$WORK/a.db" --user DEMO --company "$company" > /dev/null 2>&1
  check "sql --company '$company' is a usage error" test $? -eq 2
done
"$SHIPMAP" report --db "$WORK/a.db" --user DEMO --company 5 --line 1 "${OK[@]}" --out "$WORK/none.pdf" > /dev/null 2> "$WORK/err.txt"
check "report for a company that does not exist is refused" test $? -eq 2
check "the refusal names the company" grep -q 'empresa 5 não existe' "$WORK/err.txt"
echo "select 1 from dual" | "$SHIPMAP" sql --db "$WORK/a.db" --user DEMO --company 5 > /dev/null 2> "$WORK/err.txt"
check "sql for a company that does not exist fails" test $? -eq 1
check "a refused company writes nothing" test ! -e "$WORK/none.pdf"

# shipmap report needs no display, whatever the environment names.
for platform in xcb "" nonsense; do
  DISPLAY=:97 QT_QPA_PLATFORM=$platform "${R[@]}" "${OK[@]}" --text --out "$WORK/p.txt" > /dev/null 2> "$WORK/err.txt"
  check "report with QT_QPA_PLATFORM='$platform' and no display" test $? -eq 0
done
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${R[@]}" "${OK[@]}" --text --out "$WORK/p.txt" > /dev/null 2> "$WORK/err.txt"
check "report with neither a display nor a platform named" test $? -eq 0
# The command line builds no window: it links neither Qt Widgets nor Qt Print Support.
check "shipmap links no widgets" bash -c "! ldd '$SHIPMAP' | grep -qE 'Qt6(Widgets|PrintSupport)'"

# Without the report's fonts the run stops and names the package to install, writing nothing:
# with no font at all, and with another family only (DejaVu, where the machine has it).
mkdir -p "$WORK/fc-cache"
font_config() {  # font_config NAME [FONT FOLDER]
  { printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>'
    [ -n "${2:-}" ] && printf '<dir>%s</dir>' "$2"
    printf '<cachedir>%s</cachedir></fontconfig>\n' "$WORK/fc-cache"; } > "$WORK/$1.conf"
}
font_config no-fonts
configs=(no-fonts)
if [ -d /usr/share/fonts/truetype/dejavu ]; then
  font_config other-family /usr/share/fonts/truetype/dejavu
  configs+=(other-family)
fi
for config in "${configs[@]}"; do
  FONTCONFIG_FILE="$WORK/$config.conf" "${R[@]}" "${OK[@]}" --out "$WORK/nofonts.pdf" > /dev/null 2> "$WORK/err.txt"
  check "$config: the report fails" test $? -eq 1
  check "$config: the message names the package" grep -q 'fonts-liberation2' "$WORK/err.txt"
  check "$config: nothing is written" test ! -e "$WORK/nofonts.pdf"
done

# A configuration file named by SHIPMAP_CONFIG must be there; the error says which and why.
SHIPMAP_CONFIG="$WORK/missing.conf" "${R[@]}" "${OK[@]}" --out "$WORK/noconf.pdf" > /dev/null 2> "$WORK/err.txt"
check "a missing SHIPMAP_CONFIG file fails the report" test $? -eq 1
check "the message names the file" grep -q "$WORK/missing.conf (SHIPMAP_CONFIG) não pode ser lido" "$WORK/err.txt"

# The command line's conventions: --help after a command, --version, --option=value, --out -.
for command in sample-db sql report; do
  out=$("$SHIPMAP" "$command" --help)
  check "$command --help succeeds" test $? -eq 0
  check "$command --help shows its usage" grep -q "shipmap $command" <<< "$out"
done
check "--version names the version" bash -c "'$SHIPMAP' --version | grep -qE '^shipmap [0-9]+\.[0-9]+'"
"$SHIPMAP" report --db="$WORK/a.db" --user=DEMO --company=1 --line=1 --from=30/11/2026 --to=01/12/2026 \
  --text --out=- > "$WORK/piped.txt" 2> "$WORK/err.txt"
check "--option=value and --out - write the report to standard output" test $? -eq 0
check "the report on standard output starts with its first page" bash -c "head -1 '$WORK/piped.txt' | grep -q '^page 1 '"
check "the summary line goes to standard error then" grep -q '^gravado /dev/stdout' "$WORK/err.txt"

# Progress on standard error only when it is a terminal (script gives the run one).
script -qec "$(printf '%q ' "${R[@]}" "${OK[@]}" --out "$WORK/tty.pdf")" /dev/null > "$WORK/tty.txt" 2>&1
check "on a terminal the run shows its progress" grep -q 'páginas gravadas' "$WORK/tty.txt"
"${R[@]}" "${OK[@]}" --out "$WORK/notty.pdf" > /dev/null 2> "$WORK/err.txt"
check "without a terminal standard error stays empty" test ! -s "$WORK/err.txt"

# A sample password the hashing cannot take is explained.
SHIPMAP_PASSWORD=$(printf 'x%.0s' $(seq 1 600)) "$SHIPMAP" sample-db "$WORK/longpw.db" > /dev/null 2> "$WORK/err.txt"
check "a 600-byte sample password fails" test $? -eq 1
check "a 600-byte sample password says why" grep -q 'limite' "$WORK/err.txt"

checks_done
