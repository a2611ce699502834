#!/usr/bin/env bash
# Turns the raw figures of bench/run.sh into medians: the tables between the
# markers of bench/RESULTS.md (the text around them is kept) and the plot
# bench/results.png.
#
# Usage: bench/report.sh RAW WORK   (RAW: the runs' lines; WORK: scene folders)
#        bench/report.sh --big RAW   (the big-model rows: their own table)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
results=$root/bench/RESULTS.md
plot=$root/bench/results.png

# The median of the values value[key, 1..count[key]] (sorted in place by
# insertion: a few rounds each), "" when there are none; both reports use it.
median_awk='
function median(key,    n, i, j, v, t) {
  n = count[key]
  if (n == 0) return ""
  for (i = 1; i <= n; i++) v[i] = value[key, i]
  for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
  return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
'

# Replaces what lies between the markers BEGIN and END of RESULTS.md with the
# file TABLES; the rest of the file stays. Without the markers, they are
# added at the end (or the file made).
source "$root/bench/shared.sh"

# The big-model rows: vantrel-view cold and warm (and before's) against f3d,
# time and memory, per file, and the goals they are held to.
report_big() {
  local raw=$1 tables
  tables=$(dirname "$raw")/big-tables.md
  awk "$median_awk"'
function m(program, format, size, field) { return median(program SUBSEP format SUBSEP size SUBSEP field) }
function fmt(x) {
  if (x == "") return "–"
  return x >= 100 ? sprintf("%.0f", x) : (x >= 10 ? sprintf("%.1f", x) : sprintf("%.2f", x))
}
function quotient(a, b) { return (a == "" || b == "" || b == 0) ? "" : a / b }
function ratio(a, b) { return quotient(a, b) == "" ? "" : sprintf(a / b >= 10 ? "%.0f" : "%.2f", a / b) }
function times(r) { return r == "" ? "–" : r "×" }
function label(n) { return n >= 1000000 ? (n / 1000000) "M" : (n / 1000) "k" }
# The heading of a table, after a blank line: its title, then its columns and
# their alignment, each given without the outer bars.
function table_head(title, columns, alignment) {
  print ""; print "#### " title; print ""; print "| " columns " |"; print "|" alignment "|"
}
# The cold-cache goal: 1.0 × f3d up to 2.2 million triangles, 1.2 × at 4 million.
function cold_goal(n) { return n + 0 >= 3000000 ? 1.2 : 1.0 }
# One goal over every file: "yes" when each ratio of after is at most its
# limit, compared unrounded (3.002 is over 3 though it prints as 3.00).
function goal(text, kind,    i, j, f, s, r, b, lim, all, ok, k) {
  all = ""; ok = 1; k = 0
  for (i = 1; i <= nsizes; i++) for (j = 1; j <= nformats; j++) {
    s = sizes[i]; f = formats[j]
    r = ratios[kind, "view", f, s]; b = ratios[kind, "before", f, s]
    lim = kind == "cold" ? cold_goal(s) : (kind == "warm" ? 0.5 : 3)
    all = all (k++ ? "; " : "") toupper(f) " " label(s) " " times(r) (hasBefore ? " (" times(b) ")" : "")
    if (exact[kind, f, s] == "" || exact[kind, f, s] > lim) ok = 0
  }
  print "| " text " | " (k == 0 ? "not measured" : (ok ? "yes" : "no")) " | " all " |"
}
/^# / {
  sub(/^# /, ""); k = $0; sub(/:.*/, "", k); v = $0; sub(/^[^:]*: /, "", v); meta[k] = v; next
}
{
  program = $1; format = $2; size = $3
  if (program ~ /^before/) hasBefore = 1
  if (!(size in seenSize)) { seenSize[size] = 1; sizes[++nsizes] = size }
  if (!(format in seenFormat)) { seenFormat[format] = 1; formats[++nformats] = format }
  for (f = 5; f <= NF; f++) {
    split($f, kv, "=")
    if (kv[2] == "nan") continue
    key = program SUBSEP format SUBSEP size SUBSEP kv[1]
    value[key, ++count[key]] = kv[2] + 0
  }
}
END {
  for (i = 2; i <= nsizes; i++) for (j = i; j > 1 && sizes[j - 1] + 0 > sizes[j] + 0; j--) { t = sizes[j]; sizes[j] = sizes[j - 1]; sizes[j - 1] = t }
  print "Measured " meta["date"] " on " meta["cpu"] ", " meta["renderer"] ", " meta["f3d"] \
        "; load average at the start " meta["load"] ", at the end " meta["load at end"] "."
  print (meta["runs"] == 1 ? "Every figure is from 1 round" : "Every figure is the median of " meta["runs"] " rounds") "; in each round every program ran on every file, one after the other" \
        (hasBefore ? "; *before* is " meta["before"] ", run in the same rounds (before and after took turns to go first)" : "") "."
  table_head("Launch to the PNG written (ms)", \
             "file | before, cold | after, cold | before, warm | after, warm | f3d | cold / f3d: before → after (goal) | warm / f3d: before → after (goal)", \
             "---|---:|---:|---:|---:|---:|---|---")
  for (i = 1; i <= nsizes; i++) for (j = 1; j <= nformats; j++) {
    s = sizes[i]; f = formats[j]
    d = m("f3d", f, s, "startup_ms")
    for (p = 1; p <= 2; p++) {
      who = p == 1 ? "view" : "before"
      ratios["cold", who, f, s] = ratio(m(who "-cold", f, s, "startup_ms"), d)
      ratios["warm", who, f, s] = ratio(m(who "-warm", f, s, "startup_ms"), d)
      ratios["memory", who, f, s] = ratio(m(who "-cold", f, s, "named_mb"), m(who "-world", f, s, "world_mb"))
    }
    exact["cold", f, s] = quotient(m("view-cold", f, s, "startup_ms"), d)
    exact["warm", f, s] = quotient(m("view-warm", f, s, "startup_ms"), d)
    exact["memory", f, s] = quotient(m("view-cold", f, s, "named_mb"), m("view-world", f, s, "world_mb"))
    file[f, s] = toupper(f) " " label(s) ": " meta["triangles " s] " triangles, " fmt(meta["bytes " f " " s] / 1048576) " MB"
    print "| " file[f, s] " | " fmt(m("before-cold", f, s, "startup_ms")) " | " fmt(m("view-cold", f, s, "startup_ms")) \
          " | " fmt(m("before-warm", f, s, "startup_ms")) " | " fmt(m("view-warm", f, s, "startup_ms")) " | " fmt(d) \
          " | " times(ratios["cold", "before", f, s]) " → " times(ratios["cold", "view", f, s]) " (≤ " cold_goal(s) ")" \
          " | " times(ratios["warm", "before", f, s]) " → " times(ratios["warm", "view", f, s]) " (≤ 0.5) |"
  }
  table_head("Peak resident memory (MB)", \
             "file | largest process, cold: before | after | largest process, warm: after | f3d | conversion, converter + importing child: before | after | World.obj: before | after | conversion / World.obj: before → after (goal ≤ 3)", \
             "---|---:|---:|---:|---:|---:|---:|---:|---:|---")
  for (i = 1; i <= nsizes; i++) for (j = 1; j <= nformats; j++) {
    s = sizes[i]; f = formats[j]
    print "| " file[f, s] " | " fmt(m("before-cold", f, s, "rss_mb")) " | " fmt(m("view-cold", f, s, "rss_mb")) \
          " | " fmt(m("view-warm", f, s, "rss_mb")) " | " fmt(m("f3d", f, s, "rss_mb")) \
          " | " fmt(m("before-cold", f, s, "named_mb")) " | " fmt(m("view-cold", f, s, "named_mb")) \
          " | " fmt(m("before-world", f, s, "world_mb")) " | " fmt(m("view-world", f, s, "world_mb")) \
          " | " times(ratios["memory", "before", f, s]) " → " times(ratios["memory", "view", f, s]) " |"
  }
  print ""
  print "#### Goals (after; before in brackets)"
  print ""
  print "| goal | holds? | ratios |"
  print "|---|---|---|"
  goal("cold cache: launch to PNG ≤ 1.0 × f3d up to 2.2M triangles, ≤ 1.2 × at 4M", "cold")
  goal("warm cache: launch to PNG ≤ 0.5 × f3d", "warm")
  goal("conversion peak (converter + importing child) ≤ 3 × World.obj", "memory")
}' "$raw" >"$tables"
  replace_section "<!-- bench-big: begin -->" "<!-- bench-big: end -->" "$tables"
  cat "$tables"
  echo "bench: wrote $results"
}

if [[ "${1:-}" == --big ]]; then
  report_big "$2"
  exit 0
fi
raw=$1
work=$2

# "size:triangles" for every scene measured.
counts=""
for dir in "$work"/s*; do
  [[ -s "$dir/triangles" ]] && counts+=" ${dir##*/s}:$(cat "$dir/triangles")"
done

# The targets: what each says | the ratio it is judged by | the largest that
# holds | the sizes judged (all when none).
targets="\
frame with the light still ≤ 0.5 × the floor|still|0.5|
frame with the light still ≤ the frame of f3d at 1M and 4M|f3d|1.0|1000000 4000000
frame with a light key held ≤ 1.0 × the floor|light|1.0|
frame with the camera on a quarter of the scene ≤ 0.35 × the floor|quarter|0.35|
start-up to the end of the first frame ≤ 0.8 × the floor|startup|0.8|100000 1000000 4000000
peak memory ≤ 1.0 × the floor|memory|1.0|
model mode: frame at 640 × 480 ≤ 1.5 × the frame of scene mode with the light still, at 1M and 4M|model-scene|1.5|1000000 4000000
model mode: frame at 640 × 480 ≤ the frame of f3d at 1M and 4M|model-f3d|1.0|1000000 4000000
vantrel-view --screenshot of a 1M PLY, first view ≤ the time f3d --output takes to its PNG|view-first|1.0|1000000
vantrel-thumbnail -s 256 of a 1M PLY < 1 s|thumb-1s|1.0|1000000
vantrel-thumbnail -s 256 of a 1M PLY ≤ the time f3d --output takes at 256 × 256|thumb-f3d|1.0|1000000
vantrel-thumbnail -s 256 of a 4M PLY < 3 s|thumb-3s|1.0|4000000
vantrel-view --screenshot of a 1M PLY, cached re-view ≤ 0.5 × the time f3d --output takes to its PNG|view-cached|0.5|1000000"

tables=$work/tables.md
awk -v counts="$counts" -v dat="$work/summary.dat" -v targets="$targets" "$median_awk"'
function m(program, size, field) { return median(program SUBSEP size SUBSEP field) }
function fmt(x) {
  if (x == "" || x == "nan") return "–"
  return x >= 100 ? sprintf("%.0f", x) : (x >= 10 ? sprintf("%.1f", x) : sprintf("%.2f", x))
}
function ratio(a, b) { return (a == "" || b == "" || a == "nan" || b == "nan" || b == 0) ? "–" : sprintf("%.2f", a / b) }
function nz(x) { return x == "" ? "NaN" : x }
function words(n) {
  return n >= 1000000 ? (n / 1000000) " million" : (n / 1000) " thousand"
}
# One row of a size table: vantrel, [before,] floor, f3d, and the ratios.
function row(label, v, b, f, d) {
  printf "| %s | %s |%s %s | %s | %s |%s %s |\n", label, fmt(v), hasBefore ? " " fmt(b) " |" : "", fmt(f), fmt(d),
         ratio(v, f), hasBefore ? " " ratio(v, b) " |" : "", ratio(d, v)
}
# A target judged at the sizes listed: "yes" when every ratio is at most `limit`.
# A size without its figures ("–") fails the target; none at all: "not measured".
function target(text, key, limit, listed,    i, s, r, all, ok, n, measured) {
  all = ""; ok = 1; n = 0; measured = 0
  for (i = 1; i <= nsizes; i++) {
    s = sizes[i]
    if (listed != "" && index(" " listed " ", " " s " ") == 0) continue
    r = key == "" ? "" : ratios[key, s]
    if (r == "–") r = ""
    all = all (n++ ? " / " : "") (r == "" ? "–" : r "×")
    if (r != "") measured++
    if (r == "" || r + 0 > limit) ok = 0
  }
  print "| " text " | " (measured == 0 ? "not measured" : (ok ? "yes" : "no")) " | " all " |"
}
/^# / {
  sub(/^# /, ""); k = $0; sub(/:.*/, "", k); v = $0; sub(/^[^:]*: /, "", v); meta[k] = v; next
}
{
  program = $1; size = $2
  if (program == "before") hasBefore = 1
  if (!(size in seen)) { seen[size] = 1; if (size != "sample") sizes[++nsizes] = size }
  for (f = 4; f <= NF; f++) {
    split($f, kv, "=")
    if (kv[2] == "nan") continue
    key = program SUBSEP size SUBSEP kv[1]
    value[key, ++count[key]] = kv[2] + 0
  }
}
END {
  n = split(counts, pairs, " ")
  for (i = 1; i <= n; i++) { split(pairs[i], p, ":"); triangles[p[1]] = p[2] }
  split(meta["drag"], drag, " ")
  # sizes in increasing order
  for (i = 2; i <= nsizes; i++) for (j = i; j > 1 && sizes[j - 1] + 0 > sizes[j] + 0; j--) { t = sizes[j]; sizes[j] = sizes[j - 1]; sizes[j - 1] = t }

  print "Measured " meta["date"] " on " meta["cpu"] ", " meta["renderer"] ", " meta["f3d"] \
        "; load average at the start " meta["load"] ", at the end " meta["load at end"] "."
  n = count["vantrel" SUBSEP sizes[1] SUBSEP "startup_ms"]
  print (n == 1 ? "Every figure is from 1 run" : "Every figure is the median of " n " runs") \
        "; all programs ran in the same rounds, one after the other, under one Xvfb." \
        (hasBefore ? " *before* is " meta["before"] ", run alongside in the same rounds." : "")
  print ""
  for (i = 1; i <= nsizes; i++) {
    s = sizes[i]
    shortt = m("f3d-short", s, "startup_ms"); longt = m("f3d-long", s, "startup_ms")
    df = (shortt != "" && longt != "") ? (longt - shortt) / (drag[2] - drag[1]) : ""
    ff = m("floor", s, "frame_ms")
    vs = m("vantrel", s, "startup_ms"); fs = m("floor", s, "startup_ms"); ds = m("f3d", s, "startup_ms")
    vf = m("vantrel", s, "frame_ms"); vl = m("vantrel-light", s, "frame_ms"); vq = m("vantrel-quarter", s, "frame_ms")
    vm = m("vantrel", s, "rss_mb"); fm = m("floor", s, "rss_mb")
    vvf = m("view-shot-first", s, "startup_ms"); vvc = m("view-shot-cached", s, "startup_ms")
    ratios["view-first", s] = ratio(vvf, ds); ratios["view-cached", s] = ratio(vvc, ds)
    th = m("thumbnail", s, "startup_ms"); dth = m("f3d-thumb", s, "startup_ms")
    ratios["thumb-f3d", s] = ratio(th, dth); ratios["thumb-1s", s] = ratio(th, 1000); ratios["thumb-3s", s] = ratio(th, 3000)
    mf = m("model-640x480", s, "frame_ms"); mw = m("model-1024x768", s, "frame_ms")
    ratios["model-scene", s] = ratio(mf, vf); ratios["model-f3d", s] = ratio(mf, df)
    ratios["startup", s] = ratio(vs, fs); ratios["still", s] = ratio(vf, ff); ratios["f3d", s] = ratio(vf, df)
    ratios["light", s] = ratio(vl, ff); ratios["quarter", s] = ratio(vq, ff); ratios["memory", s] = ratio(vm, fm)
    peak[s] = vm

    print "### About " words(s) " triangles (" triangles[s] ")"
    print ""
    print "| | vantrel |" (hasBefore ? " before |" : "") " floor | f3d | vantrel / floor |" \
          (hasBefore ? " vantrel / before |" : "") " f3d / vantrel |"
    print "|---|---:|" (hasBefore ? "---:|" : "") "---:|---:|---:|" (hasBefore ? "---:|" : "") "---:|"
    row("start-up: launch to end of first frame (ms)", vs, m("before", s, "startup_ms"), fs, ds)
    row("start-up as printed: 1000 / first figure (ms)", m("vantrel", s, "first_ms"), m("before", s, "first_ms"),
        m("floor", s, "first_ms"), "")
    row("vantrel-view --screenshot at 640 × 480, launch to PNG written, first view (ms)", vvf, "", "", ds)
    row("vantrel-view --screenshot at 640 × 480, launch to PNG written, cached re-view (ms)", vvc, "", "", ds)
    row("vantrel-thumbnail -s 256 of the PLY, launch to PNG written (f3d: --output at 256 × 256) (ms)", th, "", "", dth)
    row("frame, light still (ms)", vf, m("before", s, "frame_ms"), ff, df)
    row("model mode: frame, the whole scene in view, 640 × 480 (ms)", mf, "", "", df)
    row("model mode: frame, the whole scene in view, 1024 × 768 (ms)", mw, "", "", "")
    row("frame, light key held (ms)", vl, m("before-light", s, "frame_ms"), ff, "")
    row("frame, camera on a quarter of the scene (ms)", vq, m("before-quarter", s, "frame_ms"), ff, "")
    row("peak memory (MB)", vm, m("before", s, "rss_mb"), fm, m("f3d", s, "rss_mb"))
    print ""
    print triangles[s], nz(vs), nz(fs), nz(ds), nz(vf), nz(ff), nz(df), nz(vl), nz(vq), nz(vvf), nz(vvc), nz(mf), nz(mw) > dat
  }

  print "### How memory grows"
  print ""
  print "Peak memory of vantrel against the number of triangles; the last column is what each step up in size added, per triangle added:"
  print ""
  print "| triangles | peak (MB) | bytes per triangle | added bytes per added triangle |"
  print "|---:|---:|---:|---:|"
  for (i = 1; i <= nsizes; i++) {
    s = sizes[i]; tri = triangles[s]
    per = (peak[s] == "" || tri == "") ? "–" : sprintf("%.0f", peak[s] * 1048576 / tri)
    step = "–"
    if (i > 1 && peak[s] != "" && peak[sizes[i - 1]] != "" && tri > triangles[sizes[i - 1]])
      step = sprintf("%.0f", (peak[s] - peak[sizes[i - 1]]) * 1048576 / (tri - triangles[sizes[i - 1]]))
    print "| " tri " | " fmt(peak[s]) " | " per " | " step " |"
  }
  print ""

  print "### Running idle on the sample scene"
  print ""
  print "| | CPU seconds per wall second (10 s) | frame work (ms) | frame work / 40 ms |"
  print "|---|---:|---:|---:|"
  np = split(hasBefore ? "vantrel before floor" : "vantrel floor", programs, " ")
  for (i = 1; i <= np; i++) {
    c = m(programs[i], "sample", "cpu"); w = m(programs[i], "sample", "frame_ms")
    print "| " programs[i] " | " (c == "" ? "–" : sprintf("%.3f", c)) " | " fmt(w) " | " (w == "" ? "–" : sprintf("%.3f", w / 40)) " |"
  }
  print ""

  print "### Targets"
  print ""
  print "| target | holds? | its ratio by size (vantrel / floor, or as the target says) |"
  print "|---|---|---|"
  n = split(targets, rows, "\n")
  for (i = 1; i <= n; i++) {
    split(rows[i], cells, "|")
    target(cells[1], cells[2], cells[3] + 0, cells[4])
  }
}' "$raw" >"$tables"

replace_section "<!-- bench: begin -->" "<!-- bench: end -->" "$tables"

gnuplot <<EOF
set terminal pngcairo size 1100,460 font ",10"
set output "$plot"
set datafile missing "NaN"
set logscale xy
set grid
set key top left
set xlabel "triangles"
set format x "%.0s%c"
set format y "%g"
set multiplot layout 1,2
set title "Start-up: launch to end of first frame (f3d, vantrel-view: to the PNG)"
set ylabel "ms"
plot "$work/summary.dat" using 1:2 with linespoints lw 2 title "vantrel", \
     "" using 1:3 with linespoints lw 2 title "floor", \
     "" using 1:4 with linespoints lw 2 title "f3d", \
     "" using 1:10 with linespoints lw 2 title "vantrel-view --screenshot, first view (to exit)", \
     "" using 1:11 with linespoints lw 2 title "vantrel-view --screenshot, cached (to exit)"
set title "Frame work"
set ylabel "ms"
plot "$work/summary.dat" using 1:5 with linespoints lw 2 title "vantrel, light still", \
     "" using 1:8 with linespoints lw 2 title "vantrel, light key held", \
     "" using 1:9 with linespoints lw 2 title "vantrel, camera on a quarter", \
     "" using 1:12 with linespoints lw 2 title "model mode, 640 x 480", \
     "" using 1:13 with linespoints lw 2 title "model mode, 1024 x 768", \
     "" using 1:6 with linespoints lw 2 title "floor", \
     "" using 1:7 with linespoints lw 2 title "f3d"
unset multiplot
EOF
echo "bench: wrote $results and $plot"
