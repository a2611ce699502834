# What the bench scripts share, sourced by them after they set $root:
# medians, ratios and goals of their figures, f3d's played-back drags, and
# their sections of bench/RESULTS.md.

# median: the median of the numbers on standard input, a line each.
median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# goal RATIO MOST: "met" when RATIO is at most MOST.
goal() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g ? "met" : "not met") }'; }

# write_drag FILE MOVES X Y: an f3d interaction log of a left-button drag of
# MOVES mouse moves, 3 pixels each to the right, from (X, Y); each move
# renders a frame.
write_drag() {
  local file=$1 moves=$2 x=$3 y=$4 i
  {
    echo "# StreamVersion 1.1"
    echo "LeftButtonPressEvent $x $y 0 0 0 0 0"
    for ((i = 1; i <= moves; i++)); do echo "MouseMoveEvent $((x + 3 * i)) $y 0 0 0 0 0"; done
    echo "LeftButtonReleaseEvent $((x + 3 * moves)) $y 0 0 0 0 0"
  } >"$file"
}

# replace_section BEGIN END CONTENT: the lines of the file CONTENT between the
# marker lines BEGIN and END of bench/RESULTS.md, in place of what stood
# there; the markers and the section are added at the end when missing.
replace_section() {
  local begin=$1 end=$2 content=$3 results=$root/bench/RESULTS.md
  if [[ ! -f "$results" ]]; then
    printf '# Benchmark results\n\nWritten by `make bench` (bench/run.sh); plot: [results.png](results.png).\n' >"$results"
  fi
  if ! grep -qF -x "$begin" "$results"; then printf '\n%s\n%s\n' "$begin" "$end" >>"$results"; fi
  awk -v begin="$begin" -v end="$end" -v content="$content" '
    $0 == begin { print; while ((getline line < content) > 0) print line; skip = 1; next }
    $0 == end { skip = 0 }
    !skip { print }
  ' "$results" >"$results.new"
  mv "$results.new" "$results"
}
