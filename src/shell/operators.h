#pragma once

#include "dbf/field.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {
class Table;
}

// The operators table ("voperado.dbf", alias "voperador", index "ivoperado"
// on the enciphered code) and what the login, the maintenance window and the
// permission test do with it. Standard C++ only.
namespace shell {

inline constexpr const char* kOperatorsFile = "voperado";
inline constexpr const char* kOperatorsAlias = "voperador";
inline constexpr const char* kOperatorsIndex = "ivoperado";
inline constexpr const char* kOperatorsKey = "voperador->cCamp1";

// CCAMP1 code C8, CCAMP2 password C8, CCAMP3 name C25 (the three enciphered
// or one-way, raw bytes), CCAMP4 type C1, CCAMP5 C1 ("H" when CCAMP2 holds a
// one-way value, so the old reversible compare is never tried on it), CCAMP6
// and CCAMP7..CCAMP15 L1.
const std::vector<dbf::FieldDef>& operatorFields();

// The operators key's cipher (the keyed ENCRYPT, whose inverse DECRYPT is
// the same operation): byte by byte, length-preserving, its own inverse, any
// byte value possible in the result.
std::string cipher(std::string_view bytes, std::string_view key);

// Text padded with blanks (or cut) to `width` bytes, in the table's encoding
// (Windows-1252); empty when the text has no such form.
std::optional<std::string> padded(std::string_view utf8, std::size_t width);

// The stored code: the code in upper case, its first 8 characters padded,
// enciphered. This is also the key sought in the index.
std::string codeKey(std::string_view code, std::string_view key);

// The one-way form of a password: the first 6 bytes of PBKDF2-HMAC-SHA256 of
// every typed character, salted with the cipher key and the operator code,
// as 8 printable characters.
std::string passwordValue(std::string_view typed, std::string_view key, std::string_view code);

// A first password for the administrator of a new working folder, from the
// system's secure random source: eight letters and digits, leaving out
// those easily taken for one another.
std::string randomPassword();

struct Operator {
  std::uint32_t recno = 0;
  std::string code; // deciphered, blanks trimmed
  std::string name; // deciphered, blanks trimmed
  char type = 'O';  // 'A' administrator, 'O' operator
  std::array<bool, 9> permissions{};
};

// What a save would break, in the words shown to the operator; empty when
// the save may go ahead.
struct SaveProblem {
  std::string text;
  std::string title;
};

class Operators {
public:
  // The working folder's operators table; its index is rebuilt as the
  // windows do when they open it.
  explicit Operators(std::filesystem::path folder, std::string key);

  std::vector<Operator> list() const; // in index order
  std::optional<Operator> find(std::string_view code) const;

  // The login's password check. The one-way value is tried first, then the
  // old reversible form (first 7 characters, blanks trimmed); an old form
  // that matches is rewritten as a one-way value.
  bool checkPassword(std::string_view code, std::string_view typed) const;

  // Adds (no recno) or changes an operator. A new operator needs a password;
  // an empty password on a change keeps the stored one. Refused: a blank
  // code, a code another operator has, a save that would leave no operator
  // holding permission 2.
  std::optional<SaveProblem> save(const Operator& op, std::string_view password);
  // Deletes and packs; refused when it would leave no operator holding
  // permission 2.
  std::optional<SaveProblem> remove(std::uint32_t recno);

private:
  std::filesystem::path folder_;
  std::string key_;
};

// The permission test: 1..9 the permission flags of the operator whose code
// is the first 8 characters of `operatorCode`, 10 whether it is an
// administrator, anything else false; an unknown operator has none.
bool FAPROBAR(int permission, std::string_view operatorCode, const std::filesystem::path& folder,
              std::string_view key);

// Writes a new operators table for a working folder being prepared: one
// administrator "ADMIN" holding every permission, with the given password.
void createShippedOperators(const std::filesystem::path& folder, std::string_view key,
                            std::string_view adminPassword);

// The clock connection settings table "user020.dat": five records, one per
// clock slot, all over USB with no address.
void createShippedClockSettings(const std::filesystem::path& folder);

struct ClockSlot {
  bool network = false; // I5 begins with "e"
  std::string address;  // I6, blanks trimmed
  bool control = false; // I16
};
// Slot n (1..5) of "user020.dat"; none when the table has no such record.
std::optional<ClockSlot> readClockSlot(const std::filesystem::path& folder, int slot);

} // namespace shell
