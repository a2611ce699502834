#!/usr/bin/env bash
# vantrel-view --turntable: the model turning once, read back frame by frame.
# The formats hold the asked frames, size, length and loop; frames differ;
# the model stays inside every frame and fills 55-85 % of the widest; its
# shadow is on the ground in every frame; --light-turns keeps the model still
# while the shadow moves; MP4 and WebM hold every frame; a video without
# ffmpeg, an unknown extension and an interrupted run leave no file and say
# why in one line.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
tool=$VANTREL_MODEL_TEST
export XDG_CACHE_HOME=$work/cache
cd "$work"
cp "$VANTREL_SOURCE_DIR/data/models/gate.obj" "$VANTREL_SOURCE_DIR/data/models/gate.mtl" .
small=(--size 160x120 --frames 8 --seconds 2)

# Every format: the header line FORMAT W H FRAMES MS LOOPS.
for name in spin.webp spin.gif spin.png; do
  "$view" --turntable "$name" "${small[@]}" gate.obj 2>err.txt || fail "$name: exit $?: $(cat err.txt)"
  header=$("$tool" animation "$name" "${name%.*}-${name##*.}" | head -n1)
  read -r format w h frames ms loops <<<"$header"
  [[ "$w $h $frames $ms $loops" == "160 120 8 2000 0" ]] || fail "$name: read back as '$header'"
  for i in 1 2 3 4 5 6 7; do
    ! "$tool" same "${name%.*}-${name##*.}-$((i - 1)).png" "${name%.*}-${name##*.}-$i.png" 2>/dev/null ||
      fail "$name: frames $((i - 1)) and $i are the same"
  done
done
ls -A | grep -q '^\.vantrel-turntable' && fail "a temporary file was left"

# The model alone: inside every frame, the widest filling 55-85 %.
"$view" --turntable alone.png --no-ground "${small[@]}" gate.obj 2>/dev/null
widest=0
while read -r ms left top right bottom; do
  ((left > 0 && top > 0 && right < 159 && bottom < 119)) || fail "the model leaves a frame: $left $top $right $bottom"
  width=$(((right - left + 1) * 1000 / 160)) height=$(((bottom - top + 1) * 1000 / 120))
  ((width > widest)) && widest=$width
  ((height > widest)) && widest=$height
done < <("$tool" animation alone.png alone | tail -n +2)
((widest >= 550 && widest <= 850)) || fail "the widest frame's fill is $widest per mille"

# The shadow beside the model in every frame, with the light fixed to the
# camera and with the light turning; with --light-turns the model stays put.
"$view" --turntable lit.png --light-turns "${small[@]}" gate.obj 2>/dev/null
"$view" --turntable lit-alone.png --light-turns --no-ground "${small[@]}" gate.obj 2>/dev/null
"$tool" animation lit.png lit >/dev/null
"$tool" animation lit-alone.png lit-alone >/dev/null
for i in 0 1 2 3 4 5 6 7; do
  read -r _ _ model _ shadow <<<"$("$tool" shadow "spin-png-$i.png" "alone-$i.png")"
  ((shadow > 20)) || fail "frame $i: no shadow beside the model ($shadow pixels)"
  read -r _ _ model _ shadow <<<"$("$tool" shadow "lit-$i.png" "lit-alone-$i.png")"
  ((shadow > 20)) || fail "--light-turns frame $i: no shadow beside the model ($shadow pixels)"
  [[ $("$tool" box "lit-alone-$i.png") == $("$tool" box lit-alone-0.png) ]] ||
    fail "--light-turns: the model moved in frame $i"
done
! "$tool" same lit-0.png lit-4.png 2>/dev/null || fail "--light-turns: the shadow did not move"

# One line, exit 2, for an extension no format has; nothing converted.
status=0
"$view" --turntable spin.jpg gate.obj 2>err.txt || status=$?
((status == 2)) && [[ $(wc -l <err.txt) == 1 ]] && grep -q '\.webp' err.txt || fail "spin.jpg: exit $status: $(cat err.txt)"

# A video without ffmpeg on PATH: one line that names it, no file.
mkdir nothing
status=0
PATH=$work/nothing "$view" --turntable spin.mp4 "${small[@]}" gate.obj 2>err.txt || status=$?
((status == 1)) && grep -q ffmpeg err.txt && [[ ! -e spin.mp4 ]] || fail "mp4 without ffmpeg: exit $status: $(cat err.txt)"
# With ffmpeg (scripts/install-deps installs it for the tests): MP4 and
# WebM read back by ffprobe, every frame counted, at the asked size and length.
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null ||
  fail "no ffmpeg or ffprobe on PATH to make and read back the videos (scripts/install-deps installs them)"
probe=(ffprobe -v error -count_frames -select_streams v:0
  -show_entries stream=codec_name,width,height,nb_read_frames:format=duration -of default=nw=1)
for video in spin.mp4:h264 spin.webm:vp9; do
  name=${video%%:*}
  "$view" --turntable "$name" "${small[@]}" gate.obj 2>err.txt || fail "$name: $(cat err.txt)"
  got=$("${probe[@]}" "$name" | paste -sd ' ')
  [[ $got == "codec_name=${video#*:} width=160 height=120 nb_read_frames=8 duration=2.000000" ]] ||
    fail "$name read back as '$got'"
done

# Stopped half way (TERM): no file, no temporary, and a line saying so.
"$view" --turntable long.webp --size 320x240 --frames 3000 gate.obj 2>err.txt &
pid=$!
sleep 2
kill -TERM "$pid"
wait "$pid" && fail "a stopped turntable ended well"
[[ ! -e long.webp ]] || fail "a stopped turntable left long.webp"
ls -A | grep -q '^\.vantrel-turntable' && fail "a stopped turntable left its temporary file"
grep -q "nothing written" err.txt || fail "a stopped turntable said: $(cat err.txt)"
echo "test_turntable: ok"
