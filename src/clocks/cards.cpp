/*
 * Lists people with their cards, compares and checks card numbers, and writes a card back to the
 * personnel table. Loading opens the table shared and copies it into memory, while CardStore holds
 * it exclusively for its whole life. The stored code kept in each CardPerson links the two: find()
 * uses it to position the table, and storeCard() writes to whatever record is current, so it must
 * follow a find() that returned true.
 */
#include "clocks/cards.h"

#include "dbf/paths.h"
#include "dbf/text.h"

#include <algorithm>

namespace clocks {

namespace fs = std::filesystem;

namespace {

using dbf::allDigits;

dbf::Table openPersonal(const fs::path& work, dbf::OpenMode mode) {
  dbf::OpenOptions options;
  options.alias = "personal";
  options.mode = mode;
  dbf::Table t = dbf::Table::open(dbf::tableFile(work, "personal"), options);
  t.setIndexes({work / "icodpers"});
  return t;
}

} // namespace

std::vector<CardPerson> loadCardPersons(const fs::path& work) {
  std::vector<CardPerson> out;
  dbf::Table personal = openPersonal(work, dbf::OpenMode::Shared);
  for (personal.goTop(); !personal.eof(); personal.skip()) {
    CardPerson p;
    p.code = personal.trimmedText("CODPERSON");
    if (p.code.empty()) continue;
    // Kept with its padding, unlike code, because CardStore::find() seeks with exactly this text.
    p.key = personal.text("CODPERSON");
    p.name = personal.trimmedText("NOMPERSON");
    p.dni = personal.trimmedText("DNIPERSON");
    p.badge = personal.trimmedText("FOTOCHECK");
    p.card = personal.trimmedText("RFNUMERO");
    p.company = personal.trimmedText("GPEMPRESA");
    p.group = personal.trimmedText("GPGRUPO");
    p.activo = personal.trimmedText("ACTIVO");
    out.push_back(std::move(p));
  }
  return out;
}

std::optional<std::string> cardText(std::int64_t number) {
  if (number < 0) return std::nullopt;
  std::string text = std::to_string(number);
  // The number is not padded: 99999999999999 has 14 digits and fits, 100000000000000 has 15 and is
  // refused.
  if (text.size() > kCardDigits) return std::nullopt;
  return text;
}

bool validCard(std::string_view text) {
  const std::string_view t = dbf::trimmedView(text);
  return t.empty() || (allDigits(t) && t.size() <= kCardDigits);
}

std::string cardKey(std::string_view text) {
  const std::string_view t = dbf::trimmedView(text);
  if (!allDigits(t)) return std::string(t);
  // Both "00123" and " 123 " become "123", so the same card typed in different ways is recognised.
  // Zeros only would leave nothing, hence the "0".
  const auto first = t.find_first_not_of('0');
  return first == std::string_view::npos ? std::string("0") : std::string(t.substr(first));
}

std::optional<std::size_t> cardHolder(const std::vector<CardPerson>& persons, std::size_t current,
                                      std::string_view card) {
  const std::string key = cardKey(card);
  if (key.empty()) return std::nullopt;
  for (std::size_t i = 0; i < persons.size(); ++i)
    if (i != current && cardKey(persons[i].card) == key) return i;
  return std::nullopt;
}

long long cardValue(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  text.remove_prefix(first);
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Past what a card can be the value only has to stay above the limit.
    if (value > 1'000'000'000'000'000LL) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Strictly above: "100000" stays behind, "0100001" is sent.
bool transfersCard(std::string_view text) { return cardValue(text) > kLowestCardSent; }

CardStore::CardStore(const fs::path& work) : table_(openPersonal(work, dbf::OpenMode::Exclusive)) {}

bool CardStore::find(const CardPerson& person) { return table_.seekExact(person.key); }

void CardStore::storeCard(std::string_view card) {
  table_.setText("RFNUMERO", dbf::trimmedView(card));
  // Flushed at once, so each card is handed on before the next find() moves the table.
  table_.flush();
}

} // namespace clocks
