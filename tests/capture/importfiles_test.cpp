/*
 * Checks how the bytes of a clock's log, a log copy or a monitoring export become download rows,
 * and how the lines that give no row are counted. Each test reads against the small set of persons
 * from staff(), through readUsbLog or readMonitorExport, and compares the rows and counters that
 * come back. The first table tries one line at a time for its content; the later tests try whole
 * files for line ends, the end-of-file byte and the byte-order mark. For logs the file name
 * matters too, as it gives the clock and tells a copy from the clock's own file.
 */
#include "capture/importfiles.h"

#include "support/hide_deleted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The third person's DNI has nine characters where the others have eight, for the case that
// expects only the first eight in the row. The last person is on file but marked deleted, and must
// be treated as nobody.
capture::Persons staff() {
  capture::Persons out;
  for (const auto& [code, dni] : std::vector<std::pair<const char*, const char*>>{
           {"00000012", "40000012"}, {"00000013", "40000013"}, {"00000014", "400000149"}}) {
    capture::PersonInfo p;
    p.code = code;
    p.dni = dni;
    p.name = std::string("PERSONA ") + code;
    p.active = true;
    out.emplace(code, p);
  }
  capture::PersonInfo gone;
  gone.code = "00000015";
  gone.dni = "40000015";
  gone.deleted = true;
  out.emplace(gone.code, gone);
  return out;
}

// Each kind but Nothing has its own counter or list in the result. A Nothing line is still counted
// as a line, but adds to none of them.
enum class Kind { Row, Malformed, Unknown, OtherCode, Nothing };

struct Case {
  const char* what;
  const char* file; // "" for a monitoring export
  std::string line;
  Kind kind;
  const char* row = ""; // code / DNI / date / time / clock of the row it gives
};

// Joins the checked fields into one text, so a single comparison covers them and a failure shows
// the whole row.
std::string shown(const capture::DownloadRow& r) {
  return r.codigo + " / " + r.dni + " / " + r.fecha + " / " + r.hora + " / " + r.rel;
}

TEST(ImportFiles, EachLineGivesARowOrIsLeftOutAndCounted) {
  const char* usb = "1_attlog.dat";
  const char* copy = "1bak20111205-14-07-2.dat";
  // An export's first line is its heading, which must not be counted among the lines read.
  const std::string heading = "\"Reloj\";\"Nombre\";\"Fecha\";\"Estado\";\"Codigo\";\"Dni\";";
  // Log lines give the user number filled to eight digits and the DNI from the person on file;
  // export lines keep the code as written, so "14" stays "14". Clock 4 becomes 04, and 104 also
  // gives 04. A time such as 8:01:30 gets its leading zero. 2012-02-29 exists, but 2100 is
  // divisible by 100 and not by 400, so it has no leap day. In an export the DNI finds the person,
  // and a code belonging to someone else is counted apart from an unknown one.
  const Case cases[] = {
      {"the clock's own line", usb, "       12\t2011-12-05 08:01:30\t1\t0\t1\t0", Kind::Row,
       "00000012 / 40000012 / 2011-12-05 / 08:01:30 / 1"},
      {"the same punch in a log copy", copy, " 00000012  2011-12-05 08:01:30PERSONA 00000012", Kind::Row,
       "00000012 / 40000012 / 2011-12-05 / 08:01:30 / 1"},
      {"a copy's line of someone not on file then", copy, " 00000099  2011-12-05 08:01:30No Identificado",
       Kind::Unknown},
      {"a user number of eight digits", usb, "00000013\t2011-12-05 17:00:00", Kind::Row,
       "00000013 / 40000013 / 2011-12-05 / 17:00:00 / 1"},
      {"a time of seven characters", usb, "       12\t2012-02-29  8:01:30", Kind::Row,
       "00000012 / 40000012 / 2012-02-29 / 08:01:30 / 1"},
      {"a blank line", usb, "   \t ", Kind::Nothing},
      {"a line cut short", usb, "       12\t2011-12-05", Kind::Malformed},
      {"no such day", usb, "       12\t2011-02-30 08:01:30", Kind::Malformed},
      {"no leap day in 2100", usb, "       12\t2100-02-29 08:01:30", Kind::Malformed},
      {"no such time", usb, "       12\t2011-12-05 24:10:00", Kind::Malformed},
      {"a user number of nine digits", usb, "123456789\t2011-12-05 08:01:30", Kind::Malformed},
      {"a letter in the user number", usb, "      12A\t2011-12-05 08:01:30", Kind::Malformed},
      {"a copy read as a USB log", usb, " 00000012  2011-12-05 08:01:30", Kind::Malformed},
      {"nobody of that number", usb, "       55\t2011-12-05 08:01:30", Kind::Unknown},
      {"a person marked deleted", usb, "       15\t2011-12-05 08:01:30", Kind::Unknown},
      {"an export's line", "", "\"4\";\"X\";\"05/12/2011 08:01:30\";\"E\";\"00000012\";\"40000012\";", Kind::Row,
       "00000012 / 40000012 / 05/12/2011 / 08:01:30 / 04"},
      {"a DNI of nine characters begins with the eight", "",
       "\"104\";\"X\";\"05/12/2011 8:01:30\";\"E\";\"14\";\"400000149\";", Kind::Row,
       "14 / 40000014 / 05/12/2011 / 08:01:30 / 04"},
      {"a DNI of seven characters", "", "\"1\";\"X\";\"05/12/2011 08:01:30\";\"E\";\"00000012\";\"4000001\";",
       Kind::Unknown},
      {"another person's code", "", "\"1\";\"X\";\"05/12/2011 08:01:30\";\"E\";\"00000013\";\"40000012\";",
       Kind::OtherCode},
      {"five fields", "", "\"1\";\"X\";\"05/12/2011 08:01:30\";\"E\";\"00000012\";", Kind::Malformed},
      {"no such day in an export", "", "\"1\";\"X\";\"30/02/2011 08:01:30\";\"E\";\"00000012\";\"40000012\";",
       Kind::Malformed},
      {"a year-first date in an export", "", "\"1\";\"X\";\"2011-12-05 08:01:30\";\"E\";\"00000012\";\"40000012\";",
       Kind::Malformed},
  };
  const capture::Persons persons = staff();
  // Kept for the whole loop, in which user 15, marked deleted, has to come out as unknown.
  const testsupport::HideDeleted hide(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool csv = *c.file == '\0';
    const std::string bytes = (csv ? heading + "\r\n" : std::string()) + c.line + "\r\n";
    const capture::FileRows read =
        csv ? capture::readMonitorExport(bytes, persons) : capture::readUsbLog(bytes, c.file, true, persons);
    // One line is counted whatever became of it, and the checks that follow let it land in one
    // place at most.
    EXPECT_EQ(read.lines, 1u);
    EXPECT_EQ(read.rows.size(), c.kind == Kind::Row ? 1u : 0u);
    EXPECT_EQ(read.malformed, c.kind == Kind::Malformed ? 1u : 0u);
    EXPECT_EQ(read.unknown, c.kind == Kind::Unknown ? 1u : 0u);
    EXPECT_EQ(read.otherCode, c.kind == Kind::OtherCode ? 1u : 0u);
    // The size is tested again because a failed EXPECT does not stop the test, and rows[0] needs a
    // row to be there.
    if (c.kind == Kind::Row && read.rows.size() == 1) {
      EXPECT_EQ(shown(read.rows[0]), c.row);
      EXPECT_EQ(read.rows[0].control, !csv); // an export's punches are attendance punches
    }
  }
}

TEST(ImportFiles, AFileIsItsLinesWithoutTheEndOfFileByte) {
  const capture::Persons persons = staff();
  const std::string line = "       12\t2011-12-05 08:01:30\r\n";
  struct Whole {
    std::string bytes;
    std::size_t lines, rows;
  };
  // A line end closes a line and does not open another, so two ended lines count as 2. An empty
  // line between them is counted but gives no row: 3 lines, 2 rows. A last line without an end
  // still counts, while a lone 0x1A counts as nothing.
  for (const Whole& w : {Whole{line + line + "\x1A", 2, 2}, Whole{line + "\r\n" + line, 3, 2},
                         Whole{line + "       13\t2011-12-05 08:01:30", 2, 2}, Whole{"\x1A", 0, 0}, Whole{"", 0, 0},
                         Whole{"       12\t2011-12-05 08:01:30\n", 1, 1}}) {
    const auto read = capture::readUsbLog(w.bytes, "3.DAT", false, persons);
    EXPECT_EQ(read.lines, w.lines) << w.bytes;
    EXPECT_EQ(read.rows.size(), w.rows) << w.bytes;
  }
  // The clock a name gives, and which names are log copies.
  EXPECT_EQ(capture::clockOfFile("3bak20111205-14-07.dat").slot, 3);
  EXPECT_EQ(capture::clockOfFile("Ñ.DAT").mark, "Ñ");
  // A name that starts with no clock number gives slot 0 and is known by its mark instead.
  EXPECT_EQ(capture::clockOfFile("Ñ.DAT").slot, 0);
  // A copy's name is one digit followed by "bak" in either case; what comes after it may vary.
  for (const char* name : {"1bak20111205-14-07.dat", "5bak20111205-14-07-3.dat", "2BAK.DAT"})
    EXPECT_TRUE(capture::isClockLogCopy(name)) << name;
  // Refused in turn: no digit in front, no "bak", two digits, and a name that ends too early.
  for (const char* name : {"bak1.dat", "1_attlog.dat", "12bak.dat", "1ba"})
    EXPECT_FALSE(capture::isClockLogCopy(name)) << name;
}

TEST(ImportFiles, AnyLineEndEndsALineAndAByteOrderMarkIsNoPartOfTheFirst) {
  const capture::Persons persons = staff();
  const std::string bom = "\xEF\xBB\xBF";
  // Both users are on file, so every well-formed line gives a row and the unknown count must stay
  // 0.
  const std::string a = "       12\t2011-12-05 08:01:30", b = "       13\t2011-12-05 17:00:00";
  const std::string heading = "\"Reloj\";\"Nombre\";\"Fecha\";\"Estado\";\"Codigo\";\"Dni\";";
  const std::string x = "\"1\";\"X\";\"05/12/2011 08:01:30\";\"E\";\"00000012\";\"40000012\";";
  struct Whole {
    const char* what;
    bool csv;
    std::string bytes;
    std::size_t lines, rows, malformed;
  };
  // CR followed by LF is one line end, but LF followed by CR is two, with an empty line between: 3
  // lines, 2 rows. The byte-order mark is dropped only at the very start; in front of a later line
  // it belongs to the user number and makes that line malformed.
  const Whole cases[] = {
      {"bare CRs", false, a + "\r" + b + "\r" + a + "\r", 3, 3, 0},
      {"bare CRs, the last line without one", false, a + "\r" + b, 2, 2, 0},
      {"CR LF, LF and CR in one file", false, a + "\r\n" + b + "\n" + a + "\r" + b, 4, 4, 0},
      {"an empty line between bare CRs", false, a + "\r\r" + b + "\r", 3, 2, 0},
      {"LF then CR is two line ends", false, a + "\n\r" + b, 3, 2, 0},
      {"a byte-order mark", false, bom + a + "\r\n" + b + "\r\n", 2, 2, 0},
      {"a byte-order mark and bare CRs", false, bom + a + "\r" + b + "\r\x1A", 2, 2, 0},
      {"only a byte-order mark", false, bom, 0, 0, 0},
      {"a byte-order mark after the start is the line's", false, a + "\r\n" + bom + b, 2, 1, 1},
      {"an export with bare CRs", true, heading + "\r" + x + "\r" + x + "\r", 2, 2, 0},
      {"an export with a byte-order mark", true, bom + heading + "\r\n" + x + "\r\n", 1, 1, 0},
  };
  for (const Whole& w : cases) {
    SCOPED_TRACE(w.what);
    const auto read =
        w.csv ? capture::readMonitorExport(w.bytes, persons) : capture::readUsbLog(w.bytes, "3.DAT", false, persons);
    // Lines are rows plus malformed plus empty ones, so an empty line shows only as the difference
    // between these counts.
    EXPECT_EQ(read.lines, w.lines);
    EXPECT_EQ(read.rows.size(), w.rows);
    EXPECT_EQ(read.malformed, w.malformed);
    EXPECT_EQ(read.unknown, 0u);
  }
}

} // namespace
