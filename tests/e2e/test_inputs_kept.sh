#!/usr/bin/env bash
# No program writes over what it reads, and no path is misread on its way
# between our programs: one table of cases run as a user runs them, on real
# files, hard links and symbolic links.
#
#   outputs   vantrel-view --screenshot, vantrel-thumbnail, vantrel --model
#             --screenshot refuse, before any work, an output that is (or
#             links to) the model, the --texture image or a scene folder's
#             own files: one line naming both, status 1,
#             nothing touched
#   paths     a folder whose name holds a newline reaches the viewer whole
#   folders   a user's scene folder is shown and left as it was: nothing
#             kept beside it, no file of the user's replaced
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/test-env.sh"
thumbnail=$VANTREL_BINARY_DIR/tools/thumbnail/vantrel-thumbnail
data=$VANTREL_SOURCE_DIR/data
export XDG_CACHE_HOME=$work/cache
cd "$work"

tetra m.obj
cube c.obj
sum() { sha256sum "$@" | awk '{print $1}'; }


# A scene folder of the user's, as vantrel-convert makes it.
scene_folder() {
  mkdir -p "$1" && "$convert" --materials "$1/tex2.bmp" m.obj "$1/World.obj" >/dev/null
}

# refused DIR FILE LINE...: status 1, one line naming both files, FILE as it
# was (its sum in DIR/before) and nothing drawn or converted.
refused() {
  local dir=$1 file=$2
  shift 2
  [[ $st -eq 1 ]] || { why="status $st: $(cat "$dir/err.txt")"; return 1; }
  [[ $(grep -c . "$dir/err.txt") -eq 1 ]] || { why="not one line: $(cat "$dir/err.txt")"; return 1; }
  local words
  for words in "$@"; do says "$dir/err.txt" "$words" || { why="no \"$words\": $(cat "$dir/err.txt")"; return 1; }; done
  [[ $(sum "$dir/$file") == $(cat "$dir/before") ]] || { why="$file was changed"; return 1; }
  ! says "$dir/err.txt" "converting" || { why="converted first: $(cat "$dir/err.txt")"; return 1; }
}

# ============================ outputs ============================

# The model as its own screenshot.
view_shot_is_model() {
  mkdir a && cp m.obj a/ && sum a/m.obj >a/before
  run_in a "$view" --size 64x48 --screenshot m.obj m.obj
  refused a m.obj "m.obj: is the model (m.obj) itself; name another output file" || return 1
}

# A hard link to the model, under a picture's name.
view_shot_hard_link() {
  mkdir b && cp m.obj b/ && ln b/m.obj b/shot.png && sum b/m.obj >b/before
  run_in b "$view" --size 64x48 --screenshot shot.png m.obj
  refused b m.obj "shot.png: is the model (m.obj) itself" || return 1
}

# A symbolic link to the --texture image.
view_shot_link_to_texture() {
  mkdir c && cp m.obj c/ && cp "$data/tex2.bmp" c/ground.bmp && ln -s ground.bmp c/shot.png && sum c/ground.bmp >c/before
  run_in c "$view" --size 64x48 --texture ground.bmp --screenshot shot.png m.obj
  refused c ground.bmp "shot.png: is the --texture image (ground.bmp) itself" || return 1
}

# A scene folder's own World.obj and its Materials.bin.
view_shot_scene_file() {
  mkdir d && scene_folder d/scene && sum d/scene/World.obj >d/before && cp d/before d/scene/before
  run_in d "$view" --size 64x48 --screenshot scene/World.obj scene
  refused d scene/World.obj "scene/World.obj: is the scene's World.obj (scene/World.obj) itself" || return 1
  ln -s scene/Materials.bin d/looks.png && sum d/scene/Materials.bin >d/before
  run_in d "$view" --size 64x48 --screenshot looks.png scene
  refused d scene/Materials.bin "looks.png: is the scene's Materials.bin (scene/Materials.bin) itself" || return 1
}

# A texture the scene's Materials.bin names (a picture the viewer drew,
# given to an OBJ's MTL and converted with its looks): as vantrel-view's
# screenshot, and through a hard link as the viewer's.
shot_scene_texture() {
  mkdir -p st && scene_folder st/plain
  (cd st && SDL_VIDEODRIVER=offscreen "$VANTREL_BIN" --model plain --size 16x16 --screenshot pic.png) 2>st/err.txt ||
    { why="no picture: $(cat st/err.txt)"; return 1; }
  printf 'mtllib t.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl p\nf 1/1 2/2 3/3\n' >st/t.obj
  printf 'newmtl p\nmap_Kd pic.png\n' >st/t.mtl
  mkdir st/scene && "$convert" --materials st/scene/tex2.bmp st/t.obj st/scene/World.obj >/dev/null 2>st/err.txt &&
    [[ -s st/scene/texture-0.png ]] || { why="no texture in the scene: $(cat st/err.txt)"; return 1; }
  sum st/scene/texture-0.png >st/before && cp st/before st/scene/before
  run_in st "$view" --size 64x48 --screenshot scene/texture-0.png scene
  refused st scene/texture-0.png "scene/texture-0.png: is a texture of the scene (scene/texture-0.png) itself" || return 1
  ln st/scene/texture-0.png st/hl.png
  run_in st env SDL_VIDEODRIVER=offscreen "$VANTREL_BIN" --model scene --size 64x48 --screenshot hl.png
  refused st scene/texture-0.png "hl.png: is a texture of the scene (scene/texture-0.png) itself"
}

# A file the --keep folder's scene will hold, not there yet: the same path.
view_shot_into_new_scene() {
  mkdir -p e/k && cp m.obj e/
  run_in e "$view" --size 64x48 --keep k --screenshot k/../k/World.obj m.obj
  [[ $st -eq 1 ]] && says e/err.txt "k/../k/World.obj: is the scene's World.obj (k/World.obj) itself" ||
    { why="status $st: $(cat e/err.txt)"; return 1; }
  [[ ! -e e/k/World.obj ]] || { why="the scene was made: $(cat e/err.txt)"; return 1; }
}

# vantrel-thumbnail with the model twice.
thumbnail_is_model() {
  mkdir f && cp m.obj f/ && sum f/m.obj >f/before
  run_in f "$thumbnail" -s 32 m.obj m.obj
  refused f m.obj "m.obj: is the model (m.obj) itself" || return 1
  ln f/m.obj f/thumb.png
  run_in f "$thumbnail" -s 32 m.obj thumb.png
  refused f m.obj "thumb.png: is the model (m.obj) itself" || return 1
}

# vantrel --model: the folder's World.obj, and a link to its tex2.bmp.
viewer_shot_scene_file() {
  mkdir g && scene_folder g/scene && sum g/scene/World.obj >g/before
  run_in g env SDL_VIDEODRIVER=offscreen "$VANTREL_BIN" --model scene --size 64x48 --screenshot scene/World.obj
  refused g scene/World.obj "scene/World.obj: is the scene's World.obj (scene/World.obj) itself" || return 1
  ln -s scene/tex2.bmp g/t.png && sum g/scene/tex2.bmp >g/before
  run_in g env SDL_VIDEODRIVER=offscreen "$VANTREL_BIN" --model scene --size 64x48 --screenshot t.png
  refused g scene/tex2.bmp "t.png: is the scene's tex2.bmp (scene/tex2.bmp) itself" || return 1
}

# A texture the model's MTL names, as the screenshot and the thumbnail: the
# converter finds it in use as it reads the model and refuses.
model_texture_as_output() {
  mkdir -p mt && tetra mt/body && { printf 'mtllib t.mtl\nusemtl wood\n'; cat mt/body; } >mt/t.obj
  printf 'newmtl wood\nmap_Kd wood.png\n' >mt/t.mtl && printf 'the user'"'"'s picture\n' >mt/wood.png
  sum mt/wood.png >mt/before
  local program
  for program in view thumbnail; do
    if [[ $program == view ]]; then
      run_in mt "$view" --size 64x48 --screenshot wood.png t.obj
    else
      run_in mt "$thumbnail" -s 32 t.obj wood.png
    fi
    [[ $st -eq 1 ]] && says mt/err.txt "wood.png: is a file the model uses (" ||
      { why="$program: status $st: $(cat mt/err.txt)"; return 1; }
    [[ $(sum mt/wood.png) == $(cat mt/before) ]] || { why="$program: wood.png was changed"; return 1; }
  done
}

# vantrel-convert --materials into the model's folder, whose MTL names a
# texture-0.png: the converter's own texture-0.png would replace it.
convert_looks_over_model_texture() {
  mkdir -p ct && tetra ct/body && { printf 'mtllib t.mtl\nusemtl wood\n'; cat ct/body; } >ct/t.obj
  printf 'newmtl wood\nmap_Kd texture-0.png\n' >ct/t.mtl && printf 'the user'"'"'s texture\n' >ct/texture-0.png
  sum ct/texture-0.png >ct/before
  run_in ct "$convert" --materials tex2.bmp t.obj World.obj
  refused ct texture-0.png "texture-0.png: is a file the model uses (" "which this run writes" || return 1
  [[ ! -e ct/World.obj ]] || { why="World.obj was written"; return 1; }
}

# ============================ paths ============================

# A --keep folder named "a<newline>b" beside a folder "a" holding another
# model's scene: the picture is the model's, as from a plain folder name.
newline_in_folder() {
  mkdir -p n && cp m.obj c.obj n/
  run_in n "$view" --size 64x48 --keep a --screenshot cube.png c.obj
  [[ $st -eq 0 ]] || { why="the cube's scene: $(cat n/err.txt)"; return 1; }
  run_in n "$view" --size 64x48 --keep plain --screenshot plain.png m.obj
  [[ $st -eq 0 ]] || { why="the plain folder: $(cat n/err.txt)"; return 1; }
  run_in n "$view" --size 64x48 --keep $'a\nb' --screenshot newline.png m.obj
  [[ $st -eq 0 ]] && png n/newline.png || { why="status $st: $(cat n/err.txt)"; return 1; }
  [[ -s $'n/a\nb/World.obj' ]] || { why="no scene in the folder named"; return 1; }
  cmp -s n/plain.png n/newline.png || { why="another picture than the model's (the cube's: $(cmp -s n/cube.png n/newline.png && echo yes || echo no))"; return 1; }
}

# ============================ folders ============================

# A user's scene folder shown (a window's run and a screenshot's): nothing
# added, nothing replaced, a file of the user's named Prepared.bin kept.
user_folder_untouched() {
  mkdir -p u && scene_folder u/scene && echo "the user's notes" >u/scene/Prepared.bin
  local before
  before=$(cd u/scene && ls -A && sum *)
  run_in u "$view" --size 64x48 --screenshot s.png scene
  [[ $st -eq 0 ]] && png u/s.png || { why="status $st: $(cat u/err.txt)"; return 1; }
  run_in u env SDL_VIDEODRIVER=offscreen "$VANTREL_BIN" --model scene --size 64x48 --screenshot s2.png
  [[ $st -eq 0 ]] && png u/s2.png || { why="vantrel --model: status $st: $(cat u/err.txt)"; return 1; }
  [[ $(cd u/scene && ls -A && sum *) == "$before" ]] || { why="the folder changed: $(ls -A u/scene)"; return 1; }
}

cases=(
  "outputs|view_shot_is_model"
  "outputs|view_shot_hard_link"
  "outputs|view_shot_link_to_texture"
  "outputs|view_shot_scene_file"
  "outputs|shot_scene_texture"
  "outputs|view_shot_into_new_scene"
  "outputs|thumbnail_is_model"
  "outputs|viewer_shot_scene_file"
  "outputs|model_texture_as_output"
  "outputs|convert_looks_over_model_texture"
  "paths|newline_in_folder"
  "folders|user_folder_untouched"
)

run_named_cases "ok: no input written over, no path misread"
