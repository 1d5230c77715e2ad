#!/usr/bin/env bash
# Texts of a plant's database that are not valid UTF-8 (a client on the wrong character set,
# surrogates encoded one by one), that hold a NUL or characters a file cannot take, through every
# format of `shipmap report`: read from the plant file and through the SQLite ODBC driver.
# Usage: dirty_text_test.sh PATH/TO/shipmap PATH/TO/python3
# The ODBC drivers come from the configuration the build writes (ODBCSYSINI, ODBCINI).
set -uo pipefail
SHIPMAP=$1 PYTHON=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export SHIPMAP_ROLE_PASSWORD=DIRTYROLE SHIPMAP_PASSWORD=dirty-pw SHIPMAP_LOG_DIR="$WORK/log"
unset SHIPMAP_CONFIG
source "$(dirname "$0")/../support/check.sh"

"$SHIPMAP" sample-db "$WORK/plant.db" > /dev/null

# The cases: where the text goes (a product's description or a client's name, each printed on the
# map of line 1), its bytes, and what each format must show of it: CSV (and the text dump, but
# for its escapes), then XLSX and PDF, which leave out what XML and a drawn page cannot hold.
FFFD=$'\xEF\xBF\xBD'
CASES=(
  # table key bytes csv xlsx-and-pdf
  "PRODUTO 101 41C7DA434152 A${FFFD}${FFFD}CAR A${FFFD}${FFFD}CAR"
  "CLIENTE 1002 58EDA08059 X${FFFD}${FFFD}${FFFD}Y X${FFFD}${FFFD}${FFFD}Y"
  "PRODUTO 103 514142EFBFBE51 QAB"$'\xEF\xBF\xBE'"Q QABQ"
  "PRODUTO 104 4E55004C4F NULO NULO"
  "CLIENTE 1003 5A45531B435A ZES"$'\x1B'"CZ ZESCZ"
  "PRODUTO 106 424F4920F09F9082 BOI"$'\xC2\xA0'"🐂 BOI"$'\xC2\xA0'"🐂"
)
# (The emoji case is "BOI 🐂" in the database; a no-break space stands for its space in the
# list above, which is split at spaces.)
for c in "${CASES[@]}"; do
  read -r table key bytes _ <<< "$c"
  case $table in
    PRODUTO) sql="UPDATE \"TELVA_VEN.PRODUTO\" SET DESCRICAO = CAST(X'$bytes' AS TEXT) WHERE SEQUENCIAL_PRODUTO = $key;" ;;
    CLIENTE) sql="UPDATE \"TELVA_FIN.CLIENTE\" SET RAZAO_SOCIAL = CAST(X'$bytes' AS TEXT) WHERE CODIGO_CLIENTE = $key;" ;;
  esac
  sqlite3 "$WORK/plant.db" "$sql"
done
shown() {  # CASE FIELD(3: csv, 4: xlsx and pdf): the expected text, the no-break space undone
  local fields
  read -r -a fields <<< "$1"
  printf '%s' "${fields[$2]//$'\xC2\xA0'/ }"
}

DB=(--db "$WORK/plant.db" --user DEMO --company 1)
ODBC=(--server "Driver=SQLite3;Database=$WORK/plant.db" --user DEMO --company 1)
RUN=(--line 1 --from 29/11/2026 --to 01/12/2026)

valid_utf8() { iconv -f UTF-8 -t UTF-8 "$1" > /dev/null 2>&1; }
no_nul() { [ "$(tr -d '\000' < "$1" | wc -c)" -eq "$(wc -c < "$1")" ]; }
# The texts of every cell of every sheet, one a line, read with an XML parser (fails on a sheet
# that is not well-formed XML).
xlsx_texts() {
  "$PYTHON" - "$1" <<'PY'
import sys, zipfile, xml.etree.ElementTree as ET
book = zipfile.ZipFile(sys.argv[1])
if book.testzip() is not None:
    sys.exit("damaged member")
for name in sorted(n for n in book.namelist() if n.startswith("xl/worksheets/sheet")):
    for t in ET.fromstring(book.read(name)).iter("{http://schemas.openxmlformats.org/spreadsheetml/2006/main}t"):
        sys.stdout.buffer.write((t.text or "").encode("utf-8") + b"\n")
PY
}
# The run's notice, once on standard error.
told_once() { [ "$(grep -c '^shipmap: o banco de dados devolveu texto que não é UTF-8 válido' "$1")" -eq 1 ]; }

runs=0
for source in DB ODBC; do
  if [ $source = DB ]; then from=("${DB[@]}"); else from=("${ODBC[@]}"); fi
  for format in csv xlsx pdf text; do
    out="$WORK/map-$source.$format"
    "$SHIPMAP" report "${from[@]}" "${RUN[@]}" --format $format --out "$out" > /dev/null 2> "$WORK/err.txt"
    check "$source $format: written" test $? -eq 0
    runs=$((runs + 1))
    check "$source $format: the cleaning is told once" told_once "$WORK/err.txt"
    case $format in
      csv)
        check "$source csv: valid UTF-8" valid_utf8 "$out"
        check "$source csv: no NUL" no_nul "$out"
        cp "$out" "$WORK/shown.txt" ;;
      xlsx)
        xlsx_texts "$out" > "$WORK/shown.txt"
        check "$source xlsx: a zip whose sheets are well-formed XML" test $? -eq 0 ;;
      pdf)
        pdftotext "$out" "$WORK/shown.txt"
        check "$source pdf: text extracted" test $? -eq 0 ;;
      text)
        check "$source text: valid UTF-8" valid_utf8 "$out"
        check "$source text: no control byte but the line ends" \
          bash -c "! LC_ALL=C grep -q '[[:cntrl:]]' <(tr -d '\n' < '$out')"
        cp "$out" "$WORK/shown.txt" ;;
    esac
    for c in "${CASES[@]}"; do
      read -r table key bytes _ <<< "$c"
      # The SQLite ODBC driver hands a text over up to its NUL: that case is checked for having
      # no NUL only (above).
      [ "$source" = ODBC ] && [ "$bytes" = 4E55004C4F ] && continue
      case $format in
        csv) want=$(shown "$c" 3) ;;
        text) want=$(shown "$c" 3); want=${want//$'\x1B'/\\x1B} ;;
        *) want=$(shown "$c" 4) ;;
      esac
      check "$source $format: $bytes shows as it must" grep -qF -- "$want" "$WORK/shown.txt"
    done
  done
done
log=$(ls "$WORK"/log/Notificacoes_*.txt | head -1)
check "the daily log tells it once a run" \
  test "$(grep -c ' - o banco de dados devolveu texto que não é UTF-8 válido' "$log")" -eq "$runs"

checks_done
