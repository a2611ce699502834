#!/usr/bin/perl
# Small models in the formats a file manager hands a thumbnailer, made with
# nothing but perl-base (present on every Debian system, so the installed
# package's check can use it too). Each is a box W x H x D standing on y = 0.
#   make-models.pl ply W H D OUT.ply   ASCII PLY
#   make-models.pl stl W H D OUT.stl   binary STL
#   make-models.pl glb W H D OUT.glb   binary glTF, its PNG texture embedded
use strict;
use warnings;

my ($kind, $w, $h, $d, $out) = @ARGV;
die "usage: make-models.pl ply|stl|glb W H D OUT\n" unless defined $out;

# The box's six faces, each four corners counter-clockwise seen from outside.
my @faces = (
  [[0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]],    # front (+z)
  [[1, 0, 0], [0, 0, 0], [0, 1, 0], [1, 1, 0]],    # back
  [[0, 0, 0], [0, 0, 1], [0, 1, 1], [0, 1, 0]],    # left
  [[1, 0, 1], [1, 0, 0], [1, 1, 0], [1, 1, 1]],    # right
  [[0, 1, 1], [1, 1, 1], [1, 1, 0], [0, 1, 0]],    # top
  [[0, 0, 0], [1, 0, 0], [1, 0, 1], [0, 0, 1]],    # bottom
);
sub corner { my $c = shift; return ($c->[0] * $w, $c->[1] * $h, $c->[2] * $d); }

# A 4 x 4 red and white chequer.
my $png = pack 'H*', '89504e470d0a1a0a0000000d49484452000000040000000408020000002693092900000018494441'
  . '54789c63f8f0e1c305030308c900670149069c3200456120017f14c20f0000000049454e44ae426082';

open my $f, '>:raw', $out or die "$out: $!\n";
if ($kind eq 'ply') {
  print $f "ply\nformat ascii 1.0\nelement vertex 24\nproperty float x\nproperty float y\nproperty float z\n";
  print $f "element face 6\nproperty list uchar int vertex_indices\nend_header\n";
  for my $face (@faces) { printf $f "%g %g %g\n", corner($_) for @$face; }
  print $f join(' ', 4, 4 * $_ .. 4 * $_ + 3), "\n" for 0 .. 5;
} elsif ($kind eq 'stl') {
  print $f pack('a80 V', 'box', 12);
  for my $face (@faces) {
    for my $tri ([0, 1, 2], [0, 2, 3]) {
      print $f pack('f<3', 0, 0, 0), (map { pack 'f<3', corner($face->[$_]) } @$tri), pack('v', 0);
    }
  }
} elsif ($kind eq 'glb') {
  my ($positions, $uvs, $indices) = ('', '', '');
  for my $i (0 .. 5) {
    $positions .= pack 'f<3', corner($_) for @{$faces[$i]};
    $uvs .= pack 'f<2', @$_ for [0, 1], [1, 1], [1, 0], [0, 0];
    $indices .= pack 'v6', map { 4 * $i + $_ } 0, 1, 2, 0, 2, 3;
  }
  my $image = $png . ("\0" x ((4 - length($png) % 4) % 4));
  my @views = ([0, length $positions], [length $positions, length $uvs]);
  push @views, [$views[1][0] + length $uvs, length $indices];
  push @views, [$views[2][0] + length $indices, length $png];
  my $bin = $positions . $uvs . $indices . $image;
  my $json = '{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],'
    . '"meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"indices":2,"material":0}]}],'
    . '"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],'
    . '"textures":[{"source":0,"sampler":0}],"samplers":[{}],'
    . '"images":[{"bufferView":3,"mimeType":"image/png"}],'
    . '"accessors":['
    . "{\"bufferView\":0,\"componentType\":5126,\"count\":24,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[$w,$h,$d]},"
    . '{"bufferView":1,"componentType":5126,"count":24,"type":"VEC2"},'
    . '{"bufferView":2,"componentType":5123,"count":36,"type":"SCALAR"}],'
    . '"bufferViews":[' . join(',', map { "{\"buffer\":0,\"byteOffset\":$_->[0],\"byteLength\":$_->[1]}" } @views) . '],'
    . '"buffers":[{"byteLength":' . length($bin) . '}]}';
  $json .= ' ' x ((4 - length($json) % 4) % 4);
  print $f pack('a4 V V', 'glTF', 2, 12 + 8 + length($json) + 8 + length($bin));
  print $f pack('V a4', length $json, 'JSON'), $json, pack('V a4', length $bin, "BIN\0"), $bin;
} else {
  die "make-models.pl: no kind '$kind'\n";
}
close $f or die "$out: $!\n";
