#pragma once

#include "dbf/table.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The proximity cards of the staff (`RFNUMERO` of `personal`) as the card
// window lists them, tells a card already given to another person, stores
// them one by one and sends them to a clock.
namespace clocks {

// The widest card number the personnel file holds.
inline constexpr std::size_t kCardDigits = 14;
// "Transferir" sends only cards above this value.
inline constexpr long long kLowestCardSent = 100000;

// A person of the card window's list, its texts without the blanks around
// them.
struct CardPerson {
  std::string key; // CODPERSON as stored, to find the record again
  std::string code, name, dni;
  std::string badge; // FOTOCHECK
  std::string card;  // RFNUMERO
  std::string company, group;
  std::string activo; // ACTIVO as stored
};

// Every person of the working folder's personnel table with a code, active
// or not, in code order (`icodpers`); those marked deleted are left out while
// the program hides deleted records. A table another station holds is
// dbf::Error(InUse).
std::vector<CardPerson> loadCardPersons(const std::filesystem::path& workFolder);

// A card number as the card field shows it: decimal digits without blanks;
// nothing for a number the personnel file could not hold (negative, or more
// than kCardDigits digits).
std::optional<std::string> cardText(std::int64_t number);

// Whether a typed card fits the personnel file: blanks around it aside, no
// more than kCardDigits decimal digits (none is an empty card).
bool validCard(std::string_view text);

// What makes two cards the same card: the digits without the blanks around
// them and without leading zeros ("0" for zeros only). A text that is not
// all digits is compared as it stands, blanks aside; a blank one is no card.
std::string cardKey(std::string_view text);

// The person other than `current` who already holds `card` (see cardKey);
// nothing for an empty card or a card nobody else holds.
std::optional<std::size_t> cardHolder(const std::vector<CardPerson>& persons, std::size_t current,
                                      std::string_view card);

// The value the transfer reads in a stored card: its leading digits after
// any blanks, 0 when it starts with none.
long long cardValue(std::string_view text);
// Whether "Transferir" sends the card: only a value above kLowestCardSent.
bool transfersCard(std::string_view text);

// `personal` opened exclusive, with its standard indexes, to store one
// person's card. A table another station holds is dbf::Error(InUse), before
// anything is written.
class CardStore {
public:
  explicit CardStore(const std::filesystem::path& workFolder);
  CardStore(const CardStore&) = delete;
  CardStore& operator=(const CardStore&) = delete;

  // Goes to the person's record by its stored code; false when nobody on
  // file has it any more.
  bool find(const CardPerson& person);
  // Writes the card into the record found last, and nothing else of it.
  void storeCard(std::string_view card);
  void close() { table_.close(); }

private:
  dbf::Table table_;
};

} // namespace clocks
