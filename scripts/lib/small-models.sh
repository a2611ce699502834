# Small closed models as text OBJ files, for the test scripts (test-env.sh
# sources this): `tetra FILE`, a tetrahedron; `cube FILE`, a cube of quads
# two units across, centred. Without FILE, the OBJ goes to standard output.

tetra() {
  if (($#)); then tetra >"$1"; return; fi
  printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n'
}

cube() {
  if (($#)); then cube >"$1"; return; fi
  printf 'v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n'
  printf 'f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n'
}
