#!/usr/bin/env bash
# Turns the raw figures of bench/run.sh into medians: the tables between the
# markers of bench/RESULTS.md (the text around them is kept) and the plot
# bench/results.png.
#
# Usage: bench/report.sh RAW WORK   (RAW: the runs' lines; WORK: scene folders)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
raw=$1
work=$2
results=$root/bench/RESULTS.md
plot=$root/bench/results.png

# "size:triangles" for every scene measured.
counts=""
for dir in "$work"/s*; do
  [[ -s "$dir/triangles" ]] && counts+=" ${dir##*/s}:$(cat "$dir/triangles")"
done

tables=$work/tables.md
awk -v counts="$counts" -v dat="$work/summary.dat" '
function median(key,    n, i, j, v, t) {
  n = count[key]
  if (n == 0) return ""
  for (i = 1; i <= n; i++) v[i] = value[key, i]
  for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
  return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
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
function target(text, key, limit, listed,    i, s, r, all, ok, n) {
  all = ""; ok = 1; n = 0
  for (i = 1; i <= nsizes; i++) {
    s = sizes[i]
    if (listed != "" && index(" " listed " ", " " s " ") == 0) continue
    r = key == "" ? "" : ratios[key, s]
    all = all (n++ ? " / " : "") (r == "" ? "–" : r "×")
    if (r == "" || r + 0 > limit) ok = 0
  }
  print "| " text " | " (n == 0 ? "not measured" : (ok ? "yes" : "no")) " | " all " |"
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
  target("frame with the light still ≤ 0.5 × the floor", "still", 0.5, "")
  target("frame with the light still ≤ the frame of f3d at 1M and 4M", "f3d", 1.0, "1000000 4000000")
  target("frame with a light key held ≤ 1.0 × the floor", "light", 1.0, "")
  target("frame with the camera on a quarter of the scene ≤ 0.35 × the floor", "quarter", 0.35, "")
  target("start-up to the end of the first frame ≤ 0.8 × the floor", "startup", 0.8, "100000 1000000 4000000")
  target("peak memory ≤ 1.0 × the floor", "memory", 1.0, "")
  target("model mode: frame at 640 × 480 ≤ 1.5 × the frame of scene mode with the light still, at 1M and 4M", "model-scene", 1.5, "1000000 4000000")
  target("model mode: frame at 640 × 480 ≤ the frame of f3d at 1M and 4M", "model-f3d", 1.0, "1000000 4000000")
  target("vantrel-view --screenshot of a 1M PLY, first view ≤ the time f3d --output takes to its PNG", "view-first", 1.0, "1000000")
  target("vantrel-thumbnail -s 256 of a 1M PLY < 1 s", "thumb-1s", 1.0, "1000000")
  target("vantrel-thumbnail -s 256 of a 1M PLY ≤ the time f3d --output takes at 256 × 256", "thumb-f3d", 1.0, "1000000")
  target("vantrel-thumbnail -s 256 of a 4M PLY < 3 s", "thumb-3s", 1.0, "4000000")
  target("vantrel-view --screenshot of a 1M PLY, cached re-view ≤ 0.5 × the time f3d --output takes to its PNG", "view-cached", 0.5, "1000000")
}' "$raw" >"$tables"

# The tables replace what lies between the markers; the rest of the file stays.
begin="<!-- bench: begin -->"
end="<!-- bench: end -->"
if [[ ! -f "$results" ]] || ! grep -qF "$begin" "$results"; then
  printf '# Benchmark results\n\nWritten by `make bench` (bench/run.sh); plot: [results.png](results.png).\n\n%s\n%s\n' \
    "$begin" "$end" >"$results"
fi
awk -v begin="$begin" -v end="$end" -v tables="$tables" '
  $0 == begin { print; while ((getline line < tables) > 0) print line; skip = 1; next }
  $0 == end { skip = 0 }
  !skip { print }
' "$results" >"$results.new"
mv "$results.new" "$results"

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
