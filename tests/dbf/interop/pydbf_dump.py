#!/usr/bin/python3
"""Prints a table as python3-dbf reads it, in the exchange format the
interoperability tests compare (see interop_test.cpp):

  count N
  codepage NAME
  field NAME TYPE LENGTH DECIMALS
  record RECNO DELETED VALUE...

A VALUE is "-" when the reader reports no value, else "x" and the hex of its
UTF-8 text: C as stored (trailing blanks kept), N with the field's decimals,
D as yyyymmdd, L as T or F, M as its text. NAME is the code page that
python3-dbf takes from the header when it is not told one.
"""
import sys

import dbf


def encoded(text):
    return 'x' + text.encode('utf-8').hex()


def value(kind, decimals, v):
    if kind == 'M':
        return encoded(v or '')
    # python3-dbf gives None for blank numbers and dates, and for a logical
    # that is blank or '?'.
    if v is None:
        return '-'
    if kind == 'C':
        return encoded(v)
    if kind == 'N':
        return encoded('%.*f' % (decimals, v))
    if kind == 'D':
        return encoded(v.strftime('%Y%m%d'))
    if kind == 'L':
        return encoded('T' if v else 'F')
    raise SystemExit('unexpected field type %s' % kind)


def main():
    # The code page as a reader that trusts the header would take it; the
    # values are then read as Windows-1252 whatever the header says.
    named = dbf.Table(sys.argv[1]).codepage.name
    table = dbf.Table(sys.argv[1], codepage='cp1252')
    table.open(dbf.READ_ONLY)
    try:
        fields = []
        print('count %d' % len(table))
        print('codepage %s' % named)
        for name in table.field_names:
            info = table.field_info(name)
            kind = chr(info.field_type)
            fields.append((name, kind, info.decimal))
            print('field %s %s %d %d' % (name.upper(), kind, info.length, info.decimal))
        for n, record in enumerate(table, start=1):
            out = [value(kind, decimals, record[name]) for name, kind, decimals in fields]
            print(' '.join(['record', str(n), '1' if dbf.is_deleted(record) else '0'] + out))
    finally:
        table.close()


main()
