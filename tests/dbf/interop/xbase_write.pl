#!/usr/bin/perl
# Writes records with Perl's XBase module, taking them in the exchange format
# of the interoperability tests (see interop_test.cpp and xbase_dump.pl):
#
#   xbase_write.pl create TABLE INPUT   a new table of INPUT's fields and records
#   xbase_write.pl update TABLE INPUT   INPUT's records into an existing table:
#                                       a record number up to the table's count
#                                       rewrites that record, the next one appends
#
# Text goes into the table as Windows-1252 bytes.
use strict;
use warnings;
use Encode qw(decode encode);
use XBase;

my ($mode, $name, $input) = @ARGV;
die "usage: $0 create|update table.dbf input\n" unless defined $input;

open my $in, '<:raw', $input or die "$input: $!\n";
my (@names, @types, @lengths, @decimals, @records);
while (my $line = <$in>) {
  chomp $line;
  my ($kind, @rest) = split / /, $line;
  next unless defined $kind;
  if ($kind eq 'field') {
    push @names, $rest[0];
    push @types, $rest[1];
    push @lengths, $rest[2];
    push @decimals, $rest[3];
  } elsif ($kind eq 'record') {
    push @records, [@rest];
  }
}
close $in;

sub plain {
  my ($v) = @_;
  return undef if $v eq '-';
  return decode('UTF-8', pack('H*', substr($v, 1)));
}

# The value XBase's writer takes for a field of that type.
sub stored {
  my ($type, $v) = @_;
  my $text = plain($v);
  return undef unless defined $text;
  return encode('cp1252', $text) if $type eq 'C' or $type eq 'M';
  # XBase writes a date as the number yyyymmdd, numbers as numbers.
  return $text + 0 if $type eq 'N' or $type eq 'D';
  # XBase writes undef as '?', the blank logical of dBase.
  return $text eq 'T' ? 1 : 0 if $type eq 'L';
  die "unexpected field type $type\n";
}

my $table;
if ($mode eq 'create') {
  $table = XBase->create(
    name => $name,
    field_names => \@names,
    field_types => \@types,
    field_lengths => \@lengths,
    field_decimals => \@decimals,
  ) or die XBase->errstr;
} elsif ($mode eq 'update') {
  $table = XBase->new($name) or die XBase->errstr;
  @types = $table->field_types;
} else {
  die "unknown mode $mode\n";
}

for my $r (@records) {
  my ($recno, $deleted, @values) = @$r;
  my $n = $recno - 1;
  die "record $recno is past the end of the table\n" if $n > $table->last_record + 1;
  my @data = map { stored($types[$_], $values[$_]) } 0 .. $#types;
  $table->set_record($n, @data) or die $table->errstr;
  # set_record always leaves the record undeleted.
  if ($deleted) {
    $table->delete_record($n) or die $table->errstr;
  }
}
$table->close;
