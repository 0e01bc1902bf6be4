#!/usr/bin/perl
# Walks an .ntx index with Perl's XBase module and prints what it finds, for
# ntx_interop_test.cpp to compare with our own order of the same records:
#
#   xbase_ntx_dump.pl [--numeric] FILE.ntx [PREFIX...]
#
#   header KEYLENGTH DECIMALS UNIQUE   as XBase reads the file's header
#   entry KEY RECNO                    every entry, in the order XBase walks them
#   seek PREFIX KEY RECNO              per PREFIX: the first entry XBase finds at
#   seek PREFIX -                      or after it, or none
#
# A character KEY and every PREFIX are the hex of the key bytes, so blanks and
# Windows-1252 bytes come through exactly. With --numeric XBase reads the keys
# as numbers and KEY is that number, written with the header's decimals.
use strict;
use warnings;
use XBase::Index;

my $numeric = 0;
if (@ARGV and $ARGV[0] eq '--numeric') {
  $numeric = 1;
  shift @ARGV;
}
my ($file, @prefixes) = @ARGV;
die "usage: $0 [--numeric] file.ntx [prefix-hex...]\n" unless defined $file;

# Without a table beside it XBase has to be told how to read the keys. (Its
# readonly option leaves the file unopened; nothing here writes anyway.)
my $index = XBase::Index->new($file, type => ($numeric ? 'N' : 'C'))
  or die "$file: " . XBase::Index->errstr;

binmode STDOUT;

sub shown {
  my ($key) = @_;
  return sprintf('%.*f', $index->{'decimals'}, $key) if $numeric;
  return unpack('H*', $key);
}

print join(' ', 'header', $index->{'key_length'}, $index->{'decimals'}, $index->{'unique'} ? 1 : 0), "\n";

$index->prepare_select or die "$file: " . $index->errstr;
while (my ($key, $recno) = $index->fetch) {
  print 'entry ', shown($key), " $recno\n";
}
# fetch ends quietly both at the end and on a page it cannot read.
die "$file: " . $index->errstr if $index->errstr;

for my $hex (@prefixes) {
  my $prefix = pack('H*', $hex);
  $index->prepare_select_eq($prefix) or die "$file: " . $index->errstr;
  my ($key, $recno) = $index->fetch;
  if (defined $recno) {
    print "seek $hex ", shown($key), " $recno\n";
  } else {
    print "seek $hex -\n";
  }
}
