/*
 * Stores operator accounts in a dbf table and answers logins and permission checks from it; it
 * also creates and reads the clock settings table. Codes and names pass through a reversible
 * cipher, while passwords are kept as a derived value salted with the key and the code. The
 * Operators methods open the table themselves with a freshly built index, and a code is found by
 * seeking its enciphered form, so stored codes and seeks must both go through codeKey. FAPROBAR
 * instead attaches the existing index file, which must already be there.
 */
#include "shell/operators.h"

#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "dbf/text.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace fs = std::filesystem;

namespace shell {
namespace {

constexpr std::size_t kCodeWidth = 8;
constexpr std::size_t kNameWidth = 25;
constexpr int kPbkdf2Rounds = 100000;
constexpr const char* kOneWayMark = "H";

// Lower-case letters sit 32 above their capitals in both ranges: 0xF1 (ñ) becomes 0xD1 (Ñ). 0xF7
// is the division sign, not a letter, and 0xFF is left alone because its capital is not 32 below
// it.
unsigned char upperCp1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  return c;
}

using dbf::trimmed;

// The first 8 characters of the code in upper case, padded: how the code is
// both stored (before the cipher) and salted.
std::string code8(std::string_view code) {
  // A code that cannot be written in cp1252 becomes eight blanks, the same as an empty one, and
  // save turns both away.
  std::string c = padded(code, kCodeWidth).value_or(std::string(kCodeWidth, ' '));
  for (auto& ch : c) ch = static_cast<char>(upperCp1252(static_cast<unsigned char>(ch)));
  return c;
}

// Encodes whole groups of three bytes only and writes no "=" padding, so n must be a multiple of
// 3.
std::string base64(const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i + 2 < n; i += 3) {
    const unsigned v = (static_cast<unsigned>(bytes[i]) << 16) | (static_cast<unsigned>(bytes[i + 1]) << 8) | bytes[i + 2];
    for (int k = 3; k >= 0; --k) out.push_back(digits[(v >> (6 * k)) & 0x3F]);
  }
  return out;
}

dbf::Table openOperators(const fs::path& folder, bool exclusive) {
  auto t = dbf::Table::open(folder / (std::string(kOperatorsFile) + ".dbf"),
                            exclusive ? dbf::exclusive(kOperatorsAlias) : dbf::shared(kOperatorsAlias));
  return t;
}

// Opens the table with its index built afresh, as the windows do when they
// start working on it.
dbf::Table openIndexed(const fs::path& folder, bool exclusive) {
  auto t = openOperators(folder, exclusive);
  t.createIndex(folder / kOperatorsIndex, kOperatorsKey);
  return t;
}

// Reads the record the table stands on. The cipher undoes itself, so applying it again gives the
// plain code and name; permissions[0] to [8] come from CCAMP7 to CCAMP15, and a type other than
// 'A' counts as 'O'.
Operator readOperator(const dbf::Table& t, std::string_view key) {
  Operator op;
  op.recno = t.recNo();
  op.code = trimmed(dbf::cp1252::toUtf8(cipher(t.raw("CCAMP1"), key)));
  op.name = trimmed(dbf::cp1252::toUtf8(cipher(t.raw("CCAMP3"), key)));
  op.type = t.raw("CCAMP4")[0] == 'A' ? 'A' : 'O';
  for (int i = 0; i < 9; ++i) op.permissions[static_cast<std::size_t>(i)] = t.logical("CCAMP" + std::to_string(7 + i));
  return op;
}

// The field is looked up first because a table may lack CCAMP5; such a table never counts as
// marked.
bool holdsOneWay(const dbf::Table& t) {
  return t.fieldIndex("CCAMP5") >= 0 && t.raw("CCAMP5") == kOneWayMark;
}

// Value and mark are written together, since checkPassword uses the mark to decide whether the old
// form may still be tried.
void writePassword(dbf::Table& t, std::string_view password, std::string_view key, std::string_view code) {
  t.setRaw("CCAMP2", passwordValue(password, key, code));
  if (t.fieldIndex("CCAMP5") >= 0) t.setRaw("CCAMP5", kOneWayMark);
}

} // namespace

const std::vector<dbf::FieldDef>& operatorFields() {
  static const std::vector<dbf::FieldDef> fields = [] {
    std::vector<dbf::FieldDef> f = {{"CCAMP1", 'C', 8, 0}, {"CCAMP2", 'C', 8, 0}, {"CCAMP3", 'C', 25, 0},
                                    {"CCAMP4", 'C', 1, 0}, {"CCAMP5", 'C', 1, 0}, {"CCAMP6", 'L', 1, 0}};
    for (int i = 7; i <= 15; ++i) f.push_back({"CCAMP" + std::to_string(i), 'L', 1, 0});
    return f;
  }();
  return fields;
}

// XORs each byte with a value made from its position and the key, so a second pass restores the
// input and the length never changes. Position 0 uses 0x5A and position 1 uses 0x79, before the
// key is mixed in. Equal input gives equal output, which is what lets an enciphered code be sought
// in the index.
std::string cipher(std::string_view bytes, std::string_view key) {
  std::string out(bytes);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto k = static_cast<unsigned char>(0x5A + 31 * i);
    // The check also avoids a modulo by zero when there is no key.
    if (!key.empty()) k ^= static_cast<unsigned char>(key[i % key.size()]);
    out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ k);
  }
  return out;
}

// The width counts cp1252 bytes, one per character. Longer text is cut to it as well as shorter
// text filled, and nullopt means a character has no cp1252 form.
std::optional<std::string> padded(std::string_view utf8, std::size_t width) {
  auto bytes = dbf::cp1252::fromUtf8(utf8);
  if (!bytes) return std::nullopt;
  bytes->resize(width, ' ');
  return bytes;
}

std::string codeKey(std::string_view code, std::string_view key) { return cipher(code8(code), key); }

std::string passwordValue(std::string_view typed, std::string_view key, std::string_view code) {
  // The code goes in folded and padded, so "ana" and "ANA" give the same value; a check must use
  // the same key and code as the write did.
  const std::string salt = std::string(key) + code8(code);
  // Six bytes become exactly eight base64 characters, the width of CCAMP2.
  unsigned char out[6];
  // A failed derivation would leave the buffer as it was: never a value to
  // store or compare.
  if (PKCS5_PBKDF2_HMAC(typed.data(), static_cast<int>(typed.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        kPbkdf2Rounds, EVP_sha256(), sizeof out, out) != 1)
    throw std::runtime_error("No se pudo derivar la clave del operador");
  return base64(out, sizeof out);
}

std::string randomPassword() {
  // 57 characters, without the easily confused I, O, l, 0 and 1.
  static constexpr std::string_view letters = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  // Bytes at or above the last whole multiple of the alphabet are drawn
  // again, so that every letter is as likely as any other.
  constexpr unsigned limit = 256 / letters.size() * letters.size();
  std::string password;
  while (password.size() < 8) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("No hay fuente de azar para la contraseña");
    // The limit is 4 * 57 = 228, so bytes 228 to 255 are skipped; keeping them would favour the
    // first 28 letters.
    for (unsigned char b : bytes)
      if (b < limit && password.size() < 8) password.push_back(letters[b % letters.size()]);
  }
  return password;
}

Operators::Operators(fs::path folder, std::string key) : folder_(std::move(folder)), key_(std::move(key)) {}

std::vector<Operator> Operators::list() const {
  auto t = openIndexed(folder_, false);
  std::vector<Operator> out;
  for (t.goTop(); !t.eof(); t.skip())
    if (!t.deleted()) out.push_back(readOperator(t, key_));
  return out;
}

std::optional<Operator> Operators::find(std::string_view code) const {
  auto t = openIndexed(folder_, false);
  if (!t.seekRaw(codeKey(code, key_))) return std::nullopt;
  return readOperator(t, key_);
}

bool Operators::checkPassword(std::string_view code, std::string_view typed) const {
  auto t = openIndexed(folder_, false);
  if (!t.seekRaw(codeKey(code, key_))) return false;
  if (t.raw("CCAMP2") == passwordValue(typed, key_, code)) return true;
  // A marked record holds only the derived value, so the mismatch above is final.
  if (holdsOneWay(t)) return false;
  // A password still in the old reversible form: its first 7 characters.
  const auto typedBytes = dbf::cp1252::fromUtf8(typed);
  if (!typedBytes) return false;
  const std::string stored = trimmed(cipher(t.raw("CCAMP2"), key_)).substr(0, 7);
  if (trimmed(*typedBytes).substr(0, 7) != trimmed(stored)) return false;
  // The match moves the record to the derived form, made from the whole typed text, so later
  // logins compare all of it and not just seven characters.
  writePassword(t, typed, key_, code);
  return true;
}

// A recno of 0 means a new operator. The checks on code, name, duplicates and remaining managers
// come before the first write, so a refusal leaves the records as they were; nullopt means saved.
std::optional<SaveProblem> Operators::save(const Operator& op, std::string_view password) {
  if (trimmed(code8(op.code)).empty()) return SaveProblem{}; // a blank code is never saved
  const auto name = padded(op.name, kNameWidth);
  if (!name) return SaveProblem{"El nombre tiene caracteres que no se pueden guardar ", "Aviso "};
  auto t = openIndexed(folder_, true);
  const std::string key = codeKey(op.code, key_);
  const bool found = t.seekRaw(key);
  if (op.recno == 0) {
    if (found) return SaveProblem{"Operador Existente ", "Aviso "};
    if (password.empty()) return SaveProblem{"Debe ingresar la clave del operador ", "Aviso "};
  } else if (found && t.recNo() != op.recno) {
    return SaveProblem{"Operador Existente ", "Aviso "};
  }
  // No save may leave the table without someone who can manage operators.
  if (!op.permissions[1]) {
    bool another = false;
    // The operator being saved is left out because its stored CCAMP8 is about to be replaced by
    // permissions[1]. The scan moves the current record, hence the go further down.
    for (t.goTop(); !t.eof() && !another; t.skip())
      another = !t.deleted() && t.recNo() != op.recno && t.logical("CCAMP8");
    if (!another) return SaveProblem{"Debe quedar al menos un operador con Manejo de Operadores ", "Aviso "};
  }
  if (op.recno == 0) {
    t.append();
  } else {
    t.go(op.recno);
    if (t.eof()) return SaveProblem{"El operador ya no existe ", "Aviso "};
  }
  t.setRaw("CCAMP1", key);
  t.setRaw("CCAMP3", cipher(*name, key_));
  // An empty password on an existing operator keeps the stored one.
  if (!password.empty()) writePassword(t, password, key_, op.code);
  t.setRaw("CCAMP4", op.type == 'A' ? "A" : "O");
  // permissions[0] goes to both CCAMP6 and CCAMP7; readOperator takes it from CCAMP7.
  t.setLogical("CCAMP6", op.permissions[0]);
  for (int i = 0; i < 9; ++i) t.setLogical("CCAMP" + std::to_string(7 + i), op.permissions[static_cast<std::size_t>(i)]);
  t.close();
  return std::nullopt;
}

std::optional<SaveProblem> Operators::remove(std::uint32_t recno) {
  auto t = openIndexed(folder_, true);
  bool another = false;
  // Looks for a manager other than the one to be removed and stops at the first.
  for (t.goTop(); !t.eof() && !another; t.skip())
    another = !t.deleted() && t.recNo() != recno && t.logical("CCAMP8");
  if (!another) return SaveProblem{"Debe quedar al menos un operador con Manejo de Operadores ", "Aviso "};
  t.go(recno);
  // A record that is already gone counts as removed.
  if (t.eof()) return std::nullopt;
  t.deleteRecord();
  // Packing moves later records up, so record numbers read before this must be read again.
  t.pack();
  return std::nullopt;
}

// Permissions 1 to 9 map to CCAMP7 to CCAMP15, so 2 reads CCAMP8, the field save and remove
// protect; 10 asks for type 'A'. Another number or an unknown code gives false.
bool FAPROBAR(int permission, std::string_view operatorCode, const fs::path& folder, std::string_view key) {
  auto t = openOperators(folder, false);
  t.setIndexes({folder / kOperatorsIndex});
  if (!t.seekRaw(codeKey(operatorCode, key))) return false;
  if (permission >= 1 && permission <= 9) return t.logical("CCAMP" + std::to_string(permission + 6));
  if (permission == 10) return t.raw("CCAMP4")[0] == 'A';
  return false;
}

void createShippedOperators(const fs::path& folder, std::string_view key, std::string_view adminPassword) {
  const fs::path file = folder / (std::string(kOperatorsFile) + ".dbf");
  dbf::Table::create(file, operatorFields());
  auto t = dbf::Table::open(file, dbf::exclusive(kOperatorsAlias));
  t.append();
  t.setRaw("CCAMP1", codeKey("ADMIN", key));
  t.setRaw("CCAMP3", cipher(*padded("ADMINISTRADOR", kNameWidth), key));
  writePassword(t, adminPassword, key, "ADMIN");
  t.setRaw("CCAMP4", "A");
  t.setLogical("CCAMP6", true);
  for (int i = 7; i <= 15; ++i) t.setLogical("CCAMP" + std::to_string(i), true);
  // Built last, so that it covers the finished record.
  t.createIndex(folder / kOperatorsIndex, kOperatorsKey);
}

void createShippedClockSettings(const fs::path& folder) {
  std::vector<dbf::FieldDef> fields;
  for (int i = 1; i <= 16; ++i) {
    const std::string name = "I" + std::to_string(i);
    if (i == 5)
      fields.push_back({name, 'C', 1, 0});
    else if (i == 6)
      fields.push_back({name, 'C', 15, 0});
    else if (i == 16)
      fields.push_back({name, 'L', 1, 0});
    else
      fields.push_back({name, 'C', 10, 0});
  }
  const fs::path file = folder / "user020.dat";
  dbf::Table::create(file, fields);
  auto t = dbf::Table::open(file, dbf::exclusive());
  // Slots are appended in order, so slot n is record n; readClockSlot relies on this.
  for (int slot = 1; slot <= 5; ++slot) {
    t.append();
    t.setText("I1", std::to_string(slot));
    t.setText("I5", "u");
    t.setLogical("I16", false);
  }
}

std::optional<ClockSlot> readClockSlot(const fs::path& folder, int slot) {
  auto t = dbf::Table::open(folder / "user020.dat", dbf::shared("user020"));
  // Testing for slots below 1 first keeps a negative number from being cast to a huge unsigned
  // one.
  if (slot < 1 || static_cast<std::uint32_t>(slot) > t.recCount()) return std::nullopt;
  t.go(static_cast<std::uint32_t>(slot));
  ClockSlot s;
  // Only 'e' means network, so the 'u' of a newly created slot reads as false.
  s.network = t.raw("I5").front() == 'e';
  s.address = t.trimmedText("I6");
  s.control = t.logical("I16");
  return s;
}

} // namespace shell
