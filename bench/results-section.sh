# replace_section BEGIN END CONTENT: the lines of the file CONTENT between the
# marker lines BEGIN and END of bench/RESULTS.md, in place of what stood
# there; the markers and the section are added at the end when missing.
# Sourced by the bench scripts, after they set $root.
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
