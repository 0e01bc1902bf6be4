#!/usr/bin/python3
"""Writes records with python3-dbf, taking them in the exchange format of the
interoperability tests (see interop_test.cpp and pydbf_dump.py):

  pydbf_write.py create TABLE INPUT   a new dBase III table of INPUT's fields
                                      and records
  pydbf_write.py update TABLE INPUT   INPUT's records into an existing table: a
                                      record number up to the table's count
                                      rewrites that record, the next one appends

Text goes into the table as Windows-1252.
"""
import datetime
import sys

import dbf


def plain(v):
    if v == '-':
        return None
    return bytes.fromhex(v[1:]).decode('utf-8')


def stored(kind, decimals, v):
    text = plain(v)
    if kind in 'CM':
        return text
    if text is None:
        return None
    if kind == 'N':
        return int(text) if decimals == 0 else float(text)
    if kind == 'D':
        return datetime.date(int(text[0:4]), int(text[4:6]), int(text[6:8]))
    if kind == 'L':
        return text == 'T'
    raise SystemExit('unexpected field type %s' % kind)


def main():
    mode, name, source = sys.argv[1:4]
    fields = []
    records = []
    with open(source, encoding='ascii') as f:
        for line in f:
            words = line.split()
            if words and words[0] == 'field':
                fields.append((words[1], words[2], int(words[3]), int(words[4])))
            elif words and words[0] == 'record':
                records.append((int(words[1]), words[2] == '1', words[3:]))

    if mode == 'create':
        definitions = []
        for fname, kind, length, decimals in fields:
            if kind in 'DLM':
                definitions.append('%s %s' % (fname, kind))
            elif kind == 'N':
                definitions.append('%s N(%d,%d)' % (fname, length, decimals))
            else:
                definitions.append('%s %s(%d)' % (fname, kind, length))
        table = dbf.Table(name, '; '.join(definitions), dbf_type='db3', codepage='cp1252')
    elif mode == 'update':
        table = dbf.Table(name, codepage='cp1252')
    else:
        raise SystemExit('unknown mode %s' % mode)

    table.open(dbf.READ_WRITE)
    try:
        layout = []
        for fname in table.field_names:
            info = table.field_info(fname)
            layout.append((fname, chr(info.field_type), info.decimal))
        for recno, deleted, values in records:
            data = tuple(stored(kind, decimals, v)
                         for (_, kind, decimals), v in zip(layout, values))
            if recno == len(table) + 1:
                table.append(data)
            elif recno <= len(table):
                record = table[recno - 1]
                with record:
                    for index, item in enumerate(data):
                        record[index] = item
            else:
                raise SystemExit('record %d is past the end of the table' % recno)
            record = table[recno - 1]
            if deleted:
                dbf.delete(record)
            else:
                dbf.undelete(record)
    finally:
        table.close()


main()
