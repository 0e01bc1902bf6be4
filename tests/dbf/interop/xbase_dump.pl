#!/usr/bin/perl
# Prints a table as Perl's XBase module reads it, in the exchange format the
# interoperability tests compare (see interop_test.cpp):
#
#   count N
#   field NAME TYPE LENGTH DECIMALS
#   record RECNO DELETED VALUE...
#
# A VALUE is "-" when the reader reports no value, else "x" and the hex of
# its UTF-8 text: C as stored (trailing blanks kept), N with the field's
# decimals, D as yyyymmdd, L as T or F, M as its text.
use strict;
use warnings;
use Encode qw(decode encode);
use XBase;

# Keep the trailing blanks of character fields: the comparison is exact.
$XBase::CLEARNULLS = 0;

my $name = shift or die "usage: $0 table.dbf\n";
my $table = XBase->new($name) or die XBase->errstr;

my @names = $table->field_names;
my @types = $table->field_types;
my @lengths = $table->field_lengths;
my @decimals = $table->field_decimals;

sub text_value {
  # XBase hands back the stored bytes; the table's text is Windows-1252.
  my ($bytes) = @_;
  return 'x' . unpack('H*', encode('UTF-8', decode('cp1252', $bytes)));
}

sub ascii_value { return 'x' . unpack('H*', $_[0]); }

sub value {
  my ($type, $decimals, $v) = @_;
  if ($type eq 'M') {
    # XBase gives undef for a field that points at no memo text; dBase
    # treats that as an empty memo.
    return text_value(defined $v ? $v : '');
  }
  return '-' unless defined $v;
  return text_value($v) if $type eq 'C';
  return ascii_value(sprintf('%.*f', $decimals, $v)) if $type eq 'N';
  # XBase reads a date as the number yyyymmdd.
  return ascii_value(sprintf('%08d', $v)) if $type eq 'D';
  # XBase reads a logical as 1 or 0, and blank or '?' as undef.
  return ascii_value($v ? 'T' : 'F') if $type eq 'L';
  die "unexpected field type $type\n";
}

binmode STDOUT;
print 'count ', $table->last_record + 1, "\n";
for my $i (0 .. $#names) {
  print "field $names[$i] $types[$i] $lengths[$i] $decimals[$i]\n";
}
for my $n (0 .. $table->last_record) {
  my ($deleted, @values) = $table->get_record($n);
  die "record $n: " . $table->errstr unless defined $deleted;
  my @out = map { value($types[$_], $decimals[$_], $values[$_]) } 0 .. $#names;
  print join(' ', 'record', $n + 1, $deleted ? 1 : 0, @out), "\n";
}
$table->close;
