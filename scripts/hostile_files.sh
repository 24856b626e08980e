#!/usr/bin/env bash
# Generates files built to exhaust a reader or the report and runs each through tovarin-cli
# under /usr/bin/time -v, printing its peak memory, time, exit status and message. Every file
# must be refused or handled within PEAK_LIMIT_MB (default 500); the script exits 1 otherwise.
# The report of 30,000 treatments (60,000 pages) is among them: its pages go to the file as
# they are laid out, so its memory is the analysis's. Not part of CI. Usage: scripts/hostile_files.sh
#   TOVARIN_CLI   the program to measure (default build/bin/tovarin-cli)
#   HOSTILE_DIR   where the files are made (default build-hostile; about 200 MB)
#   SKIP_REPORT=1 leaves out the 30,000-treatment report (the slowest case)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${TOVARIN_CLI:-$root/build/bin/tovarin-cli}
work=${HOSTILE_DIR:-$root/build-hostile}
limit_mb=${PEAK_LIMIT_MB:-500}
fixtures=$root/tests/io/fixtures
[[ -x $cli ]] || { echo "no $cli: build first (scripts/build.sh)" >&2; exit 2; }
mkdir -p "$work"
cd "$work"

# --- the files --------------------------------------------------------------------------
FIXTURES=$fixtures python3 - <<'EOF'
import io, os, random, struct, zipfile

def xlsx(name, shared, sheet_xml):
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '</Types>',
        "_rels/.rels":
            '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
            '</Relationships>',
        "xl/workbook.xml":
            '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
            '</Relationships>',
        "xl/sharedStrings.xml": shared,
        "xl/worksheets/sheet1.xml": sheet_xml,
    }
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for part, text in parts.items():
            z.writestr(part, text)

def col(i):
    s = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        s = chr(65 + r) + s
    return s

# Every cell points at one shared string of 1 MiB.
big = ('<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
       'count="1" uniqueCount="1"><si><t>' + "x" * (1 << 20) + "</t></si></sst>")
for name, cells in (("shared_string_bomb_small.xlsx", 23000), ("shared_string_bomb_large.xlsx", 110000)):
    rows, width = [], 100
    for r in range(cells // width):
        row = "".join(f'<c r="{col(c)}{r + 1}" t="s"><v>0</v></c>' for c in range(width))
        rows.append(f'<row r="{r + 1}">{row}</row>')
    sheet = ('<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             "<sheetData>" + "".join(rows) + "</sheetData></worksheet>")
    xlsx(name, big, sheet)

# One header line of 100 MB of commas.
with open("comma_header.csv", "wb") as f:
    f.write(b"," * 100_000_000 + b"\n1,2\n")

# Damaged copies of a valid .xls: random bytes after the compound-document header, a
# truncated file, a sector chain that loops, sector counts far beyond the file, and flipped
# bytes across the whole file.
good = open(os.path.join(os.environ["FIXTURES"], "lo_kinds.xls"), "rb").read()
rng = random.Random(16)
open("xls_random_after_header.xls", "wb").write(good[:512] + bytes(rng.getrandbits(8) for _ in range(len(good) - 512)))
open("xls_truncated.xls", "wb").write(good[: len(good) // 2])
header = bytearray(good[:512])
struct.pack_into("<I", header, 0x2C, 0x7FFFFFFF)      # number of FAT sectors
struct.pack_into("<I", header, 0x30, 0)              # first directory sector
open("xls_huge_counts.xls", "wb").write(bytes(header) + good[512:])
looped = bytearray(good)
fat_sector = struct.unpack_from("<I", looped, 0x4C)[0]
fat_at = 512 + fat_sector * 512
for i in range(128):
    struct.pack_into("<I", looped, fat_at + 4 * i, i)   # every sector is its own successor
open("xls_chain_loop.xls", "wb").write(bytes(looped))
for k in range(20):
    damaged = bytearray(good)
    for _ in range(64):
        damaged[rng.randrange(512, len(damaged))] = rng.getrandbits(8)
    open(f"xls_flipped_{k:02d}.xls", "wb").write(bytes(damaged))

# An .xls whose 65,536 cells all refer to one shared string of 32,767 characters (2 GB of
# text if every cell got its copy): a compound document holding one BIFF8 workbook stream.
def rec(rid, data):
    return struct.pack("<HH", rid, len(data)) + data
def compound(stream):
    stream += bytes(-len(stream) % 512)
    n = len(stream) // 512
    k = 1
    while k * 128 < k + 1 + n:
        k += 1
    head = bytearray(512)
    head[:8] = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"
    struct.pack_into("<5H", head, 0x18, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<8I", head, 0x2C, k, k, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
    for i in range(109):
        struct.pack_into("<I", head, 0x4C + 4 * i, i if i < k else 0xFFFFFFFF)
    fat = [0xFFFFFFFD] * k + [0xFFFFFFFE] + [k + 2 + i if i + 1 < n else 0xFFFFFFFE for i in range(n)]
    fat += [0xFFFFFFFF] * (k * 128 - len(fat))
    def entry(name, kind, child, start, size):
        e = bytearray(128)
        e[: 2 * len(name)] = name.encode("utf-16le")
        struct.pack_into("<H", e, 64, 2 * len(name) + 2)
        e[66], e[67] = kind, 1
        struct.pack_into("<3I", e, 68, 0xFFFFFFFF, 0xFFFFFFFF, child)
        struct.pack_into("<2I", e, 116, start, size)
        return bytes(e)
    directory = entry("Root Entry", 5, 1, 0xFFFFFFFE, 0) + entry("Workbook", 2, 0xFFFFFFFF, k + 1, len(stream))
    return bytes(head) + struct.pack(f"<{len(fat)}I", *fat) + directory + bytes(256) + stream
text = b"x" * 32767
sst_head = struct.pack("<IIHB", 1, 1, len(text), 0)
sst = rec(0x00FC, sst_head + text[: 8224 - len(sst_head)])
rest = text[8224 - len(sst_head):]
while rest:
    sst, rest = sst + rec(0x003C, b"\0" + rest[:8223]), rest[8223:]
bof = lambda kind: rec(0x0809, struct.pack("<HH", 0x0600, kind) + bytes(12))
globals_ = bof(5) + rec(0x00E0, bytes(20)) + sst
sheet_at = len(globals_) + 4 + 14 + 4  # after the BOUNDSHEET and EOF records
stream = (globals_ + rec(0x0085, struct.pack("<IBBBB", sheet_at, 0, 0, 6, 0) + b"Sheet1") + rec(0x000A, b"")
          + bof(0x10) + b"".join(rec(0x00FD, struct.pack("<HHHI", r, 0, 0, 0)) for r in range(65536))
          + rec(0x000A, b""))
open("xls_shared_string_bomb.xls", "wb").write(compound(stream))

# A CSV of 30,000 treatments, four doses each, for the report.
with open("treatments_30000.csv", "w") as f:
    f.write("treatment,dose,n,dead\n")
    for t in range(30000):
        for d, dead in ((1, 2), (2, 6), (4, 12), (8, 18)):
            f.write(f"T{t:05d},{d},20,{dead + t % 3 - 1 if d > 1 else dead}\n")
EOF
[[ -p fifo.csv ]] || mkfifo fifo.csv

# --- the measurements -------------------------------------------------------------------
cases=()  # "file|arguments"
for f in shared_string_bomb_small.xlsx shared_string_bomb_large.xlsx comma_header.csv \
  /dev/zero fifo.csv xls_shared_string_bomb.xls xls_random_after_header.xls xls_truncated.xls xls_huge_counts.xls \
  xls_chain_loop.xls xls_flipped_*.xls "$fixtures"/hostile_*.xlsx; do
  cases+=("$f|analyze $f")
done
if [[ ${SKIP_REPORT:-0} != 1 ]]; then
  cases+=("treatments_30000.csv|analyze treatments_30000.csv --report report_30000.pdf")
fi

over=0
printf '%-34s %10s %9s %8s %5s  %s\n' file size peak_MB seconds exit message
for c in "${cases[@]}"; do
  IFS='|' read -r file arguments <<<"$c"
  read -r -a args <<<"$arguments"
  size=$( [[ -f $file ]] && stat -c %s "$file" || echo -)
  set +e
  timeout 120 /usr/bin/time -v -o time.txt "$cli" "${args[@]}" >out.txt 2>err.txt
  code=$?
  set -e
  peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
  secs=$(awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }' <<<"${wall:-0}")
  peak_mb=$(( ${peak_kb:-0} / 1024 ))
  message=$(head -c 110 err.txt | head -1)
  [[ $code == 124 ]] && message="timed out after 120 s"
  printf '%-34s %10s %9s %8s %5s  %s\n' "$(basename "$file")" "$size" "$peak_mb" "$secs" "$code" "$message"
  if ((peak_mb >= limit_mb)) || [[ $code == 124 ]]; then over=1; fi
done
if [[ -f report_30000.pdf ]]; then
  echo "report_30000.pdf: $(stat -c %s report_30000.pdf) bytes$(command -v pdfinfo >/dev/null && pdfinfo report_30000.pdf | sed -n 's/^Pages: */, pages: /p')"
fi
# The readers' own measurements (bench/hostile_memory.sh) run too.
if [[ -f $root/bench/hostile_memory.sh ]]; then
  echo "== bench/hostile_memory.sh"
  TOVARIN_BUILD_DIR=$(dirname "$(dirname "$cli")") bash "$root/bench/hostile_memory.sh" || over=1
fi
if ((over)); then echo "some file passed ${limit_mb} MB or ran out of time" >&2; fi
exit $over
