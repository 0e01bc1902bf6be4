/*
 * Pins down the name and file rules behind the photo monitor, on literal names and on temporary
 * folders filled by hand. The name tests need no disk: a clock's file name is split into date,
 * time and user code, and a review copy gets a name built from DNI, name, date and time. The
 * folder tests check which file, folder or person's photo is picked. The copying tests compare
 * bytes and count directory entries, so a damaged target or a leftover file shows.
 */
#include "clocks/drivers.h"
#include "clocks/photomonitor.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the next line of a test may read it. Existing text is truncated first.
void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Dereferences the optional unchecked, so pass real calendar dates only.
dbf::Date ymd(int y, int m, int d) { return *dbf::Date::fromYmd(y, m, d); }

struct NameCase {
  const char* name;
  bool taken;
  const char* date; // yyyymmdd
  const char* time;
  const char* code;
};

// A name of `length` characters holding user 12's photo of 26/10/2011.
std::string longName(std::size_t length) {
  // These are 18 characters; for length 40 the next line adds 40 - 18 - 4 = 18 times x, and the
  // extension makes 40. A length below 22 would wrap the unsigned subtraction.
  std::string name = "20111026115835-12_";
  name.append(length - name.size() - 4, 'x');
  return name + ".jpg";
}

TEST(PhotoName, TheClockNamesGiveDateTimeAndUserOnlyWhenTheyAreReal) {
  // Held in named strings because the table below keeps only their c_str() pointers.
  const std::string forty = longName(40);
  const std::string fortyOne = longName(41);
  // Neighbouring cases mark the limits: 1 January 2010 is refused and 2 January taken, eight user
  // digits pass and nine do not, 40 characters pass and 41 do not. With A0 in place of the dash
  // and number, the user reads as 0 and is padded to 00000000.
  const NameCase cases[] = {
      {"20111026115835-12.jpg", true, "20111026", "11:58:35", "00000012"},
      {"20100101080000-5.jpg", false, "", "", ""},
      {"20100102080000-5.jpg", true, "20100102", "08:00:00", "00000005"},
      {"20119999120000-5.jpg", false, "", "", ""},
      {"20110230120000-5.jpg", false, "", "", ""},
      {"2011102611a835-5.jpg", false, "", "", ""},
      {"20111026240000-5.jpg", false, "", "", ""},
      {"20111026235959-5.jpg", true, "20111026", "23:59:59", "00000005"},
      {"20111026115835-.jpg", false, "", "", ""},
      {"20111026115835-x12.jpg", false, "", "", ""},
      {"20111026115835", false, "", "", ""},
      {"20111026115835-12345678.jpg", true, "20111026", "11:58:35", "12345678"},
      {"20111026115835-123456789.jpg", false, "", "", ""},
      {"20111026115835A0.jpg", true, "20111026", "11:58:35", "00000000"},
      {"20111026115835-7 copia.jpg", true, "20111026", "11:58:35", "00000007"},
      {forty.c_str(), true, "20111026", "11:58:35", "00000012"},
      {fortyOne.c_str(), false, "", "", ""},
      {"20111026115835-12.JPG", true, "20111026", "11:58:35", "00000012"},
      {"20111026115835-12.png", false, "", "", ""},
      {"2011-10-26 115835-12.jpg", false, "", "", ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto photo = clocks::readPhotoName(c.name);
    ASSERT_EQ(photo.has_value(), c.taken);
    if (!photo) continue;
    EXPECT_EQ(photo->date.dtos(), c.date);
    EXPECT_EQ(photo->time, c.time);
    EXPECT_EQ(photo->code, c.code);
  }
}

TEST(PhotoName, ACharacterWithoutATableFormIsNotTaken) {
  EXPECT_TRUE(clocks::readPhotoName("20111026115835-12 Ñandú.jpg"));
  // The euro sign has a Windows-1252 form; the character after it has none, and that one is enough
  // to refuse the whole name.
  EXPECT_FALSE(clocks::readPhotoName("20111026115835-12 \xe2\x82\xac\xe4\xb8\x80.jpg")) << "no Windows-1252 form";
  EXPECT_FALSE(clocks::readPhotoName("20111026115835-12 \xff.jpg")) << "no UTF-8";
}

// Spaces at both ends are trimmed, each inner one becomes an underscore, commas and backslashes
// vanish, slashes and colons become dashes, and a run of dots shrinks to one. So ..\..\x loses its
// backslashes and ends as .x, while ../../etc gives .-.-etc.
TEST(ReviewCopyName, IsReadableAndStaysInsideItsFolder) {
  const struct {
    const char* dni;
    const char* name;
    const char* expected;
  } cases[] = {
      {"D", "EMPLEADO UNO", "D_EMPLEADO_UNO_fecha_26-10-2011_Hora_11-58-35.jpg"},
      {"  40123456 ", " GARCIA  LOPEZ, ANA  ", "40123456_GARCIA__LOPEZ_ANA_fecha_26-10-2011_Hora_11-58-35.jpg"},
      {"40123456", "QUISPE/MAMANI", "40123456_QUISPE-MAMANI_fecha_26-10-2011_Hora_11-58-35.jpg"},
      {"40123456", "TURNO:NOCHE", "40123456_TURNO-NOCHE_fecha_26-10-2011_Hora_11-58-35.jpg"},
      {"40123456", "../../etc/passwd", "40123456_.-.-etc-passwd_fecha_26-10-2011_Hora_11-58-35.jpg"},
      {"..\\..\\x", "ANA", ".x_ANA_fecha_26-10-2011_Hora_11-58-35.jpg"},
      {"", "", "__fecha_26-10-2011_Hora_11-58-35.jpg"},
      {"42345678", "TORRES ÑAHUI, ROSA", "42345678_TORRES_ÑAHUI_ROSA_fecha_26-10-2011_Hora_11-58-35.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string copy = clocks::reviewCopyName(c.dni, c.name, ymd(2011, 10, 26), "11:58:35");
    EXPECT_EQ(copy, c.expected);
    EXPECT_EQ(copy.find(".."), std::string::npos);
    EXPECT_EQ(copy.find_first_of("/\\: "), std::string::npos);
  }
}

class PhotoFolders : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  // Members initialise in declaration order, so dir must stay above work.
  fs::path work = dir / "trabajo";

  void SetUp() override { fs::create_directories(work); }
};

TEST_F(PhotoFolders, AFileIsFoundByItsBareNameOnly) {
  const fs::path monitor = work / "monitor";
  fs::create_directories(monitor / "sub");
  write(monitor / "20111026115835-12.jpg", "foto");
  write(monitor / "sub" / "x.jpg", "otra");
  write(work / "personal.dbf", "tabla");
  EXPECT_EQ(clocks::fileInFolder(monitor, "20111026115835-12.jpg  "), monitor / "20111026115835-12.jpg");
  // The result carries the spelling found on disk, not the one asked for.
  EXPECT_EQ(clocks::fileInFolder(monitor, "20111026115835-12.JPG"), monitor / "20111026115835-12.jpg");
  // Several of these do exist, such as sub/x.jpg and ../personal.dbf; they are refused because the
  // name is a path or a directory, not because nothing is there.
  for (const char* name :
       {"", "  ", ".", "..", "../personal.dbf", "sub/x.jpg", "sub", "..\\personal.dbf", "nada.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(clocks::fileInFolder(monitor, name), std::nullopt);
  }
}

TEST_F(PhotoFolders, TheFoldersAreFoundWithoutRegardToCase) {
  // With no such folder on disk before the call, the lower-case name is the answer; below, a
  // Revisor already there keeps its spelling.
  EXPECT_EQ(clocks::monitorFolder(work), work / "monitor");
  fs::create_directories(work / "Revisor");
  EXPECT_EQ(clocks::reviewFolder(work), work / "Revisor");
}

TEST_F(PhotoFolders, PhotosAreListedByNameWhateverTheCaseOfTheirExtension) {
  const fs::path from = dir / "fotos";
  // A directory with a photo's extension must be in neither listing.
  fs::create_directories(from / "carpeta.jpg");
  for (const char* name : {"b.JPG", "a.jpg", "c.Jpg", "d.jpeg", "e.txt", "jpg"}) write(from / name, "x");
  EXPECT_EQ(clocks::photoFiles(from), (std::vector<std::string>{"a.jpg", "b.JPG", "c.Jpg"}));
  EXPECT_EQ(clocks::folderFiles(from), (std::vector<std::string>{"a.jpg", "b.JPG", "c.Jpg", "d.jpeg", "e.txt", "jpg"}));
  EXPECT_TRUE(clocks::folderFiles(dir / "no-existe").empty());
}

TEST_F(PhotoFolders, AReviewCopyShowsThePhotoOfTheDniBeforeItsFirstUnderscore) {
  fs::create_directories(work / "imagen");
  write(work / "imagen" / "123456789.jpg", "nueve");
  // One DNI is the start of the other, so a lookup by prefix or by the first eight characters
  // would pick the wrong person.
  write(work / "imagen" / "12345678.jpg", "ocho");
  EXPECT_EQ(clocks::reviewPersonPhoto(work, "123456789_ANA_fecha_26-10-2011_Hora_11-58-35.jpg"),
            work / "imagen" / "123456789.jpg");
  EXPECT_EQ(clocks::reviewPersonPhoto(work, "1234567_ANA_fecha_26-10-2011_Hora_11-58-35.jpg"), std::nullopt);
  EXPECT_EQ(clocks::reviewPersonPhoto(work, "__fecha_26-10-2011_Hora_11-58-35.jpg"), std::nullopt);
  EXPECT_EQ(clocks::reviewPersonPhoto(work, "sin-guion.jpg"), std::nullopt);
}

TEST_F(PhotoFolders, ThePersonsPhotoIsTheDnisThenTheCodes) {
  const fs::path imagen = work / "imagen";
  fs::create_directories(imagen);
  write(imagen / "00000012.jpg", "codigo");
  write(imagen / "IMF00000012.jpg", "imf");
  EXPECT_EQ(clocks::personPhotoByDni(work, "00000012", "40123456"), imagen / "00000012.jpg");
  write(imagen / "40123456.jpg", "dni");
  EXPECT_EQ(clocks::personPhotoByDni(work, "00000012", "40123456"), imagen / "40123456.jpg");
  // A blank DNI never answers to a file named ".jpg".
  write(imagen / ".jpg", "nadie");
  EXPECT_EQ(clocks::personPhotoByDni(work, "00000012", "  "), imagen / "00000012.jpg");
  EXPECT_EQ(clocks::personPhotoByDni(work, "00000099", ""), std::nullopt);
}

// copyReplacing answers nullopt on success and a reason on failure.
class CopyReplacing : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  fs::path source = dir / "a" / "foto.jpg";
  fs::path target = dir / "b" / "foto.jpg";

  void SetUp() override {
    fs::create_directories(source.parent_path());
    fs::create_directories(target.parent_path());
    write(source, "nueva");
  }

  std::size_t filesIn(const fs::path& folder) const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
};

TEST_F(CopyReplacing, ReplacesTheTargetWhole) {
  // Longer than the new text, so writing over it without truncating would leave a visible tail.
  write(target, "vieja y mas larga");
  EXPECT_EQ(clocks::copyReplacing(source, target), std::nullopt);
  EXPECT_EQ(contents(target), "nueva");
  EXPECT_EQ(filesIn(target.parent_path()), 1u) << "nothing left beside it";
}

TEST_F(CopyReplacing, AFileCopiedOntoItselfStaysWhole) {
  EXPECT_EQ(clocks::copyReplacing(source, source), std::nullopt);
  EXPECT_EQ(contents(source), "nueva");
  // The same file under another spelling: comparing path texts alone would miss it, and opening
  // the target for writing would empty the source before it is read.
  EXPECT_EQ(clocks::copyReplacing(source, dir / "a" / "." / "foto.jpg"), std::nullopt);
  EXPECT_EQ(contents(source), "nueva");
}

TEST_F(CopyReplacing, AFailedCopyLeavesTheTargetAsItWas) {
  write(target, "vieja");
  const auto missing = clocks::copyReplacing(dir / "a" / "no-existe.jpg", target);
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->empty());
  EXPECT_EQ(contents(target), "vieja");

  const fs::path occupied = dir / "b" / "carpeta.jpg";
  fs::create_directories(occupied);
  EXPECT_TRUE(clocks::copyReplacing(source, occupied).has_value());
  EXPECT_TRUE(fs::is_directory(occupied));
  // The two are foto.jpg and the directory carpeta.jpg.
  EXPECT_EQ(filesIn(target.parent_path()), 2u) << "no half-written file left beside them";
}

} // namespace
