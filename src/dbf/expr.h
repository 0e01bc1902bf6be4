#pragma once

#include "dbf/field.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

// An index key expression bound to one table's structure: field references
// with or without an alias ("asiste->hora", "hora"), "+", and the functions
// keys are written with: dtos(), val(), str(), strzero(), upper(), substr(),
// left(), right(). Keys have a fixed length; numeric keys are encoded so that
// a byte-wise comparison sorts them by value.
class KeyExpression {
public:
  // `aliases`: the names that refer to the table (its alias and its file
  // name); any other alias is an error, as is an unknown field or function.
  // Throws dbf::Error(InvalidArgument) with a message naming the problem.
  KeyExpression(std::string_view text, const std::vector<Field>& fields,
                const std::vector<std::string>& aliases);
  ~KeyExpression();
  KeyExpression(KeyExpression&&) noexcept;
  KeyExpression& operator=(KeyExpression&&) noexcept;

  const std::string& text() const { return text_; }
  int size() const { return size_; }        // bytes of every key
  bool numeric() const { return numeric_; } // a number, encoded to sort by value
  int decimals() const { return decimals_; }

  // The key of a record given as its stored bytes (deletion byte first).
  void evaluate(std::string_view record, std::string& key) const;
  std::string evaluate(std::string_view record) const;

  struct Node;

private:
  std::string text_;
  std::unique_ptr<Node> root_;
  int size_ = 0;
  bool numeric_ = false;
  int decimals_ = 0;
};

// The condition of a conditional index ("FOR"): comparisons of key terms
// ("thorario = 'N'", "=" comparing as far as the right side goes, "==" the
// whole text, "!=" or "<>"), joined by .and., .or. and .not..
class Condition {
public:
  Condition(std::string_view text, const std::vector<Field>& fields,
            const std::vector<std::string>& aliases);
  ~Condition();
  Condition(Condition&&) noexcept;
  Condition& operator=(Condition&&) noexcept;

  const std::string& text() const { return text_; }
  bool evaluate(std::string_view record) const;

  struct Node;

private:
  std::string text_;
  std::unique_ptr<Node> root_;
};

// The key bytes a number takes in a numeric index of that width and decimals.
std::string encodeNumericKey(double value, int width, int decimals);

} // namespace dbf
