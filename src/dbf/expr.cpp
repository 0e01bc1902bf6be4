/*
 * Compiles the text of an index key or a condition into a tree of nodes once, then evaluates that
 * tree against the raw bytes of one record after another. Parser works by recursive descent: sum
 * and primary build the value nodes, and disjunction, conjunction, negation and comparison build
 * the tests over them. Kinds and substring ranges are checked while parsing, and the nodes rely on
 * that when they run. Text nodes append to a shared output string, while a numeric key goes
 * through encodeNumericKey so that comparing bytes orders the keys by value.
 */
#include "dbf/expr.h"

#include "dbf/error.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace dbf {

namespace {

// Number is a numeric field, a number literal, val() or a sum of numbers; the rest, date and
// logical fields included, is Text. The parser refuses to add or compare one with the other.
enum class Kind { Text, Number };

// Does not return, so a branch that ends here needs no value. The path stays empty because the
// error concerns an expression and no file.
[[noreturn]] void refuse(std::string_view text, const std::string& why) {
  throw Error(ErrorKind::InvalidArgument, {},
              "Expresión de índice no válida \"" + std::string(text) + "\": " + why);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Reads a number the way VAL() does: leading blanks, a sign, digits
// with one decimal point, stopping at the first other character.
double readNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  // The sign is taken here and put back at the end, because std::from_chars accepts no '+'. "
  // -3.20x" gives -3.2.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::size_t start = i;
  bool dot = false;
  while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || (s[i] == '.' && !dot))) {
    if (s[i] == '.') dot = true;
    ++i;
  }
  double v = 0;
  // Without digits v stays 0, so a blank field counts as zero.
  if (i > start) {
    std::string digits(s.substr(start, i - start));
    if (digits == ".") return 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::fixed);
  }
  return negative ? -v : v;
}

// A number with `decimals` digits after a point, as printf's "%.*f" writes
// it in the C locale whatever locale the program runs under: two stations
// must write the same keys into a shared index.
std::string fixedText(double v, int decimals) {
  // The largest double has 309 digits before the point, which leaves about 90 places for decimals.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return std::string(sizeof buf, '9'); // wider than any field: never fits
  return std::string(buf, res.ptr);
}

// Never cuts: a string longer than width comes back whole, which is how formatStr and
// encodeNumericKey notice that a value does not fit.
std::string padLeft(std::string s, int width, char fill) {
  const auto w = static_cast<std::size_t>(width < 0 ? 0 : width);
  if (s.size() < w) s.insert(0, w - s.size(), fill);
  return s;
}

// STR(n, width, decimals): right-aligned, asterisks when it does not fit.
std::string formatStr(double v, int width, int decimals) {
  // 12.345 with width 6 and one decimal gives "  12.3"; 1234 with width 3 and no decimals gives
  // "***".
  std::string s = padLeft(fixedText(v, decimals), width, ' ');
  if (s.size() > static_cast<std::size_t>(width)) return std::string(static_cast<std::size_t>(width), '*');
  return s;
}

// Goes by the layout of the code page and not by the C locale, so the same text gives the same key
// on different stations. 0xF7 is left out because it is the division sign, and 32 below it stands
// the multiplication sign, not a capital.
unsigned char upperCp1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<unsigned char>(c - 16); // š œ ž
  if (c == 0xFF) return 0x9F;                                                         // ÿ
  return c;
}

} // namespace

// With width 6 and two decimals, 12.5 gives "012.50" and -12.5 gives ",+*.',". The point keeps its
// place in both, so digits of equal weight are compared with each other.
std::string encodeNumericKey(double value, int width, int decimals) {
  // Digits zero-filled without a sign; a negative number has its digits
  // complemented below '0', so that it sorts before every positive one and
  // larger magnitudes sort first.
  std::string s = padLeft(fixedText(std::fabs(value), decimals), width, '0');
  const auto w = static_cast<std::size_t>(width);
  if (s.size() > w) {
    // A value that is too wide becomes the largest that fits, 999.99 for width 6 and two decimals,
    // so it still sorts at its end of the range. All such values of one sign share that key.
    s.assign(w, '9');
    if (decimals > 0) s[w - static_cast<std::size_t>(decimals) - 1] = '.';
  }
  // A negative value that rounds to zero keeps its plain zeros. Complemented, -0.001 with two
  // decimals would get another key than 0 and sort before it.
  bool zero = s.find_first_not_of("0.") == std::string::npos;
  if (value < 0 && !zero)
    for (auto& c : s)
      if (c >= '0' && c <= '9') c = static_cast<char>(0x5C - c);
  return s;
}

// text() appends and must leave alone what out already holds, since ConcatNode passes the same
// string to both of its sides. The parser sets kind, width and decimals; the range of a substring
// and the size of a key are worked out from width before a record is read.
struct KeyExpression::Node {
  virtual ~Node() = default;
  Kind kind = Kind::Text;
  int width = 0;    // text: bytes; number: display width
  int decimals = 0; // numbers
  virtual void text(std::string_view rec, std::string& out) const = 0;
  virtual double number(std::string_view rec) const {
    std::string s;
    text(rec, s);
    return readNumber(s);
  }
};

namespace {

using Node = KeyExpression::Node;
using NodePtr = std::unique_ptr<Node>;

// Its text is the stored bytes with their blanks, so a short value still fills the width and the
// parts of a joined key stay aligned.
struct FieldNode : Node {
  std::size_t offset = 0;
  FieldType type = FieldType::Character;
  void text(std::string_view rec, std::string& out) const override {
    out.append(rec.substr(offset, static_cast<std::size_t>(width)));
  }
  double number(std::string_view rec) const override {
    return readNumber(rec.substr(offset, static_cast<std::size_t>(width)));
  }
};

struct LiteralNode : Node {
  std::string value;
  double num = 0;
  void text(std::string_view, std::string& out) const override { out.append(value); }
  double number(std::string_view) const override { return num; }
};

struct ConcatNode : Node {
  NodePtr a, b;
  void text(std::string_view rec, std::string& out) const override {
    a->text(rec, out);
    b->text(rec, out);
  }
};

struct AddNode : Node {
  NodePtr a, b;
  void text(std::string_view rec, std::string& out) const override {
    out.append(formatStr(number(rec), width, decimals));
  }
  double number(std::string_view rec) const override { return a->number(rec) + b->number(rec); }
};

struct DtosNode : Node {
  NodePtr a;
  void text(std::string_view rec, std::string& out) const override {
    // Earlier parts of the key may already be in out, so only the eight bytes added from here on
    // are tested and replaced.
    const auto at = out.size();
    a->text(rec, out);
    // Other writers leave zeros for an empty date; its key is blank.
    if (out.compare(at, 8, "00000000") == 0) out.replace(at, 8, 8, ' ');
  }
};

// Reads the number from the front of the text, so "7A" gives 7 and "A7" gives 0.
struct ValNode : Node {
  NodePtr a;
  void text(std::string_view rec, std::string& out) const override {
    out.append(formatStr(number(rec), width, decimals));
  }
  double number(std::string_view rec) const override {
    std::string s;
    a->text(rec, s);
    return readNumber(s);
  }
};

struct StrNode : Node {
  NodePtr a;
  bool zeros = false;
  void text(std::string_view rec, std::string& out) const override {
    std::string s = formatStr(a->number(rec), width, decimals);
    // Filling the blanks leaves the sign among the zeros, so it is moved to the front: -5 with
    // width 4 goes from "  -5" to "00-5" and then "-005". A row of asterisks has neither blanks
    // nor sign and stays as it is.
    if (zeros) {
      const bool negative = s.find('-') != std::string::npos;
      std::replace(s.begin(), s.end(), ' ', '0');
      if (negative) {
        s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
        s.insert(s.begin(), '-');
        s.resize(static_cast<std::size_t>(width));
      }
    }
    out.append(s);
  }
};

struct UpperNode : Node {
  NodePtr a;
  void text(std::string_view rec, std::string& out) const override {
    // Marks where this node's own text begins, so the parts of the key before it keep their case.
    const auto at = out.size();
    a->text(rec, out);
    for (auto i = at; i < out.size(); ++i)
      out[i] = static_cast<char>(upperCp1252(static_cast<unsigned char>(out[i])));
  }
};

struct SubstrNode : Node {
  NodePtr a;
  std::size_t start = 0; // 0-based; from the end when fromEnd
  bool fromEnd = false;
  void text(std::string_view rec, std::string& out) const override {
    // The inner text goes to a string of its own because only a piece of it belongs in out. The
    // last 2 bytes of a 6-byte text start at 6 - 2 = 4.
    std::string s;
    a->text(rec, s);
    const auto w = static_cast<std::size_t>(width);
    const std::size_t from = fromEnd ? s.size() - w : start;
    out.append(s, from, w);
  }
};

// Holds a view of the text and a reference to the fields, so both must outlive it; the
// constructors below use it as a temporary. The nodes copy offsets, widths and literals, so the
// finished tree needs neither. pos_ never passes text_.size(), which the substr and compare calls
// rely on.
class Parser {
public:
  Parser(std::string_view text, const std::vector<Field>& fields, const std::vector<std::string>& aliases)
      : text_(text), fields_(fields) {
    // Lowered because identifier() returns lower case, so an alias matches however it is written.
    for (const auto& a : aliases) aliases_.push_back(lower(a));
  }

  NodePtr parse() {
    NodePtr n = sum();
    finish();
    return n;
  }

  std::unique_ptr<Condition::Node> parseCondition() {
    auto n = disjunction();
    finish();
    return n;
  }

private:
  // Without this check "name)" would be accepted as "name", since sum() simply stops at what it
  // cannot use.
  void finish() {
    skipBlanks();
    if (pos_ != text_.size()) refuse(text_, "sobra \"" + std::string(text_.substr(pos_)) + "\"");
  }

  // word must be given in lower case, as only the expression's side is lowered. On failure the
  // position has moved past blanks at most, so the caller can try something else.
  bool takeWord(std::string_view word) {
    skipBlanks();
    if (text_.size() - pos_ < word.size()) return false;
    if (lower(text_.substr(pos_, word.size())) != word) return false;
    pos_ += word.size();
    return true;
  }

  // From the loosest binding to the tightest. The bodies come further down, after the condition
  // nodes they create.
  std::unique_ptr<Condition::Node> disjunction();
  std::unique_ptr<Condition::Node> conjunction();
  std::unique_ptr<Condition::Node> negation();
  std::unique_ptr<Condition::Node> comparison();

  void skipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  bool take(char c) {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  void expect(char c) {
    if (!take(c)) refuse(text_, std::string("falta '") + c + "'");
  }

  std::string identifier() {
    skipBlanks();
    const auto start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
      ++pos_;
    if (start == pos_) refuse(text_, "se esperaba un nombre en la posición " + std::to_string(start + 1));
    return lower(text_.substr(start, pos_ - start));
  }

  // Joins terms from left to right. The widths of texts add up; numbers take the larger width and
  // the larger decimals, so width 5 with 2 decimals plus width 8 with none gives width 8 with 2.
  NodePtr sum() {
    NodePtr left = primary();
    while (take('+')) {
      NodePtr right = primary();
      if (left->kind != right->kind) refuse(text_, "no se puede sumar un texto y un número");
      if (left->kind == Kind::Text) {
        auto n = std::make_unique<ConcatNode>();
        // The widths must be read before the moves below empty left and right.
        n->width = left->width + right->width;
        n->a = std::move(left);
        n->b = std::move(right);
        left = std::move(n);
      } else {
        auto n = std::make_unique<AddNode>();
        n->kind = Kind::Number;
        n->width = std::max(left->width, right->width);
        n->decimals = std::max(left->decimals, right->decimals);
        n->a = std::move(left);
        n->b = std::move(right);
        left = std::move(n);
      }
    }
    return left;
  }

  int integerArgument() {
    skipBlanks();
    const auto start = pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    if (start == pos_) refuse(text_, "se esperaba un número entero");
    int v = 0;
    // A number too large for int leaves v at 0, which the checks on width, start and count then
    // refuse.
    std::from_chars(text_.data() + start, text_.data() + pos_, v);
    return v;
  }

  NodePtr primary() {
    skipBlanks();
    if (pos_ >= text_.size()) refuse(text_, "termina antes de tiempo");
    const char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      NodePtr n = sum();
      expect(')');
      return n;
    }
    if (c == '"' || c == '\'') {
      // A text ends at the next quote of the same sort and there is no escape, but the other sort
      // may stand inside it, as in "it's".
      const auto end = text_.find(c, pos_ + 1);
      if (end == std::string_view::npos) refuse(text_, "falta cerrar un texto");
      auto n = std::make_unique<LiteralNode>();
      n->value = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
      n->width = static_cast<int>(n->value.size());
      pos_ = end + 1;
      return n;
    }
    // '-' is only the sign of a literal here; sum() knows no subtraction.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-') {
      const auto start = pos_++;
      while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.'))
        ++pos_;
      const std::string_view digits = text_.substr(start, pos_ - start);
      if (digits == "-" || digits == ".") refuse(text_, "número mal escrito");
      auto n = std::make_unique<LiteralNode>();
      n->kind = Kind::Number;
      n->num = readNumber(digits);
      n->value = std::string(digits);
      n->width = static_cast<int>(digits.size());
      // "-1.25" has width 5 and its point at index 2, which gives 5 - 2 - 1 = 2 decimals.
      const auto dot = digits.find('.');
      n->decimals = dot == std::string_view::npos ? 0 : static_cast<int>(digits.size() - dot - 1);
      return n;
    }
    std::string name = identifier();
    skipBlanks();
    // compare() clips at the end of the text, so this also works with fewer than two characters
    // left.
    if (text_.compare(pos_, 2, "->") == 0) {
      pos_ += 2;
      if (std::find(aliases_.begin(), aliases_.end(), name) == aliases_.end())
        refuse(text_, "el alias \"" + name + "\" no es el de la tabla");
      return field(identifier());
    }
    // A name is a function only when a parenthesis follows, so a field may be called "left" or
    // "val".
    if (take('(')) return call(name);
    return field(name);
  }

  NodePtr field(const std::string& name) {
    const int i = findField(fields_, name);
    if (i < 0) refuse(text_, "la tabla no tiene el campo \"" + name + "\"");
    const Field& f = fields_[static_cast<std::size_t>(i)];
    if (f.type == FieldType::Memo) refuse(text_, "un campo memo no puede formar una clave");
    auto n = std::make_unique<FieldNode>();
    n->offset = static_cast<std::size_t>(f.offset);
    n->width = f.width;
    n->type = f.type;
    // The other types keep the default kind, Text, and enter the key as their stored bytes.
    if (f.type == FieldType::Numeric) {
      n->kind = Kind::Number;
      n->decimals = f.decimals;
    }
    return n;
  }

  NodePtr call(const std::string& fn) {
    // The first argument is read before the name is looked at, since each function here begins
    // with a value. An error inside the argument is therefore reported before an unknown function
    // name.
    NodePtr arg = sum();
    const auto needs = [&](Kind k) {
      if (arg->kind != k)
        refuse(text_, fn + "() espera " + (k == Kind::Text ? "un texto" : "un número"));
    };
    NodePtr out;
    if (fn == "dtos") {
      // Only a bare date field passes, with or without parentheses around it, because its stored
      // bytes are already in yyyymmdd order and DtosNode just copies them.
      auto* f = dynamic_cast<FieldNode*>(arg.get());
      if (!f || f->type != FieldType::Date) refuse(text_, "dtos() espera un campo fecha");
      auto n = std::make_unique<DtosNode>();
      n->width = 8;
      n->a = std::move(arg);
      out = std::move(n);
    } else if (fn == "val") {
      needs(Kind::Text);
      auto n = std::make_unique<ValNode>();
      n->kind = Kind::Number;
      n->width = std::max(10, arg->width);
      n->a = std::move(arg);
      out = std::move(n);
    } else if (fn == "str" || fn == "strzero") {
      needs(Kind::Number);
      auto n = std::make_unique<StrNode>();
      n->zeros = fn == "strzero";
      // Without further arguments the result has ten places and no decimals.
      n->width = 10;
      n->decimals = 0;
      if (take(',')) {
        n->width = integerArgument();
        if (take(',')) n->decimals = integerArgument();
      }
      if (n->width < 1 || n->width > 64) refuse(text_, fn + "(): ancho no válido");
      n->a = std::move(arg);
      out = std::move(n);
    } else if (fn == "upper") {
      needs(Kind::Text);
      auto n = std::make_unique<UpperNode>();
      n->width = arg->width;
      n->a = std::move(arg);
      out = std::move(n);
    } else if (fn == "substr" || fn == "left" || fn == "right") {
      needs(Kind::Text);
      auto n = std::make_unique<SubstrNode>();
      const int w = arg->width;
      int start = 1;
      int count = 0;
      expect(',');
      if (fn == "substr") {
        start = integerArgument();
        // Without a count the rest of the text is taken: width 10 and start 8 give 10 - 8 + 1 = 3.
        count = take(',') ? integerArgument() : w - start + 1;
      } else {
        count = integerArgument();
        n->fromEnd = fn == "right";
      }
      // With width 10, start 8 and count 3 end at 7 + 3 = 10 and pass, while count 4 is refused.
      // left and right keep start at 1, so for them only count matters. SubstrNode makes no check
      // of its own and depends on this one.
      if (start < 1 || start > w || count < 1 || start - 1 + count > w)
        refuse(text_, fn + "(): posición fuera del texto");
      n->start = static_cast<std::size_t>(start - 1);
      n->width = count;
      n->a = std::move(arg);
      out = std::move(n);
    } else {
      refuse(text_, "función desconocida " + fn + "()");
    }
    expect(')');
    return out;
  }

  std::string_view text_;
  const std::vector<Field>& fields_;
  std::vector<std::string> aliases_;
  std::size_t pos_ = 0;
};

} // namespace

struct Condition::Node {
  virtual ~Node() = default;
  virtual bool test(std::string_view rec) const = 0;
};

namespace {

enum class Compare { Prefix, Exact, Different };

// "=" tests for a prefix, so "ABC" = "AB" holds, as does anything compared with an empty text.
// Different is its exact opposite, so "ABC" != "AB" is false. For numbers "=" and "==" are the
// same test. Looking at the kind of a is enough, because comparison() refuses mixed kinds.
struct CompareNode : Condition::Node {
  NodePtr a, b;
  Compare op = Compare::Prefix;
  bool test(std::string_view rec) const override {
    if (a->kind == Kind::Number) {
      const bool same = a->number(rec) == b->number(rec);
      return op == Compare::Different ? !same : same;
    }
    std::string l, r;
    a->text(rec, l);
    b->text(rec, r);
    if (op == Compare::Exact) {
      // "==" ignores trailing blanks, as fixed-width fields carry them.
      const auto trim = [](std::string& s) { s.erase(s.find_last_not_of(' ') + 1); };
      // A text of blanks becomes empty: find_last_not_of gives npos, and npos + 1 is 0.
      trim(l);
      trim(r);
      return l == r;
    }
    const bool same = l.compare(0, r.size(), r) == 0 && l.size() >= r.size();
    return op == Compare::Different ? !same : same;
  }
};

struct LogicNode : Condition::Node {
  std::unique_ptr<Condition::Node> a, b;
  bool conjunction = true;
  bool test(std::string_view rec) const override {
    return conjunction ? a->test(rec) && b->test(rec) : a->test(rec) || b->test(rec);
  }
};

struct NotNode : Condition::Node {
  std::unique_ptr<Condition::Node> a;
  bool test(std::string_view rec) const override { return !a->test(rec); }
};

// A blank, a '?' or any other character than these four counts as false.
struct LogicalFieldNode : Condition::Node {
  std::size_t offset = 0;
  bool test(std::string_view rec) const override {
    const char c = rec[offset];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
  }
};

} // namespace

// Each side of .or. is a whole conjunction, so "a .or. b .and. c" is read as "a .or. (b .and. c)".
std::unique_ptr<Condition::Node> Parser::disjunction() {
  auto left = conjunction();
  while (takeWord(".or.")) {
    auto n = std::make_unique<LogicNode>();
    n->conjunction = false;
    n->a = std::move(left);
    n->b = conjunction();
    left = std::move(n);
  }
  return left;
}

std::unique_ptr<Condition::Node> Parser::conjunction() {
  auto left = negation();
  while (takeWord(".and.")) {
    auto n = std::make_unique<LogicNode>();
    n->a = std::move(left);
    n->b = negation();
    left = std::move(n);
  }
  return left;
}

std::unique_ptr<Condition::Node> Parser::negation() {
  // Calls itself, so .not. may be repeated. It covers only the comparison or parenthesis that
  // follows: ".not. a = b .and. c" negates "a = b" alone.
  if (takeWord(".not.") || take('!')) {
    auto n = std::make_unique<NotNode>();
    n->a = negation();
    return n;
  }
  skipBlanks();
  if (pos_ < text_.size() && text_[pos_] == '(') {
    // A parenthesised condition, or a parenthesised term compared below.
    const auto save = pos_;
    ++pos_;
    // A condition is tried first. In "(a + b) = 5" that fails at ')', where a comparison sign was
    // expected; the error is dropped, pos_ returns to the parenthesis and comparison() reads the
    // whole term. If that fails too, its error is the one the caller sees.
    try {
      auto inner = disjunction();
      if (take(')')) return inner;
    } catch (const Error&) {
    }
    pos_ = save;
  }
  return comparison();
}

std::unique_ptr<Condition::Node> Parser::comparison() {
  NodePtr left = sum();
  Compare op;
  skipBlanks();
  // The two-character signs must be tried before take('='), which would accept the first half of
  // "==" and leave the second for sum() to refuse.
  if (text_.compare(pos_, 2, "==") == 0) {
    pos_ += 2;
    op = Compare::Exact;
  } else if (text_.compare(pos_, 2, "!=") == 0 || text_.compare(pos_, 2, "<>") == 0) {
    pos_ += 2;
    op = Compare::Different;
  } else if (take('#')) {
    op = Compare::Different;
  } else if (take('=')) {
    op = Compare::Prefix;
  } else {
    // Without a sign only a logical field can stand as a condition, tested by its stored letter.
    auto* f = dynamic_cast<FieldNode*>(left.get());
    if (f && f->type == FieldType::Logical) {
      auto n = std::make_unique<LogicalFieldNode>();
      n->offset = f->offset;
      return n;
    }
    refuse(text_, "se esperaba una comparación");
  }
  NodePtr right = sum();
  if (left->kind != right->kind) refuse(text_, "no se puede comparar un texto con un número");
  auto n = std::make_unique<CompareNode>();
  n->op = op;
  n->a = std::move(left);
  n->b = std::move(right);
  return n;
}

Condition::Condition(std::string_view text, const std::vector<Field>& fields,
                     const std::vector<std::string>& aliases)
    : text_(text) {
  root_ = Parser(text, fields, aliases).parseCondition();
}

// Defaulted here and not in the class, because deleting the tree needs Node to be a complete type.
Condition::~Condition() = default;
Condition::Condition(Condition&&) noexcept = default;
Condition& Condition::operator=(Condition&&) noexcept = default;

bool Condition::evaluate(std::string_view record) const { return root_->test(record); }

KeyExpression::KeyExpression(std::string_view text, const std::vector<Field>& fields,
                             const std::vector<std::string>& aliases)
    : text_(text) {
  root_ = Parser(text, fields, aliases).parse();
  numeric_ = root_->kind == Kind::Number;
  size_ = root_->width;
  decimals_ = numeric_ ? root_->decimals : 0;
  // The size is known from the parsed widths, before any record is read. An empty literal alone
  // has width 0 and is refused.
  if (size_ < 1 || size_ > 250) refuse(text, "la clave ocupa " + std::to_string(size_) + " bytes");
}

KeyExpression::~KeyExpression() = default;
KeyExpression::KeyExpression(KeyExpression&&) noexcept = default;
KeyExpression& KeyExpression::operator=(KeyExpression&&) noexcept = default;

void KeyExpression::evaluate(std::string_view record, std::string& key) const {
  // Cleared because text() appends; a caller can pass the same string for record after record. A
  // number does not use its display text, whose blanks and minus sign would not sort by value.
  key.clear();
  if (numeric_)
    key = encodeNumericKey(root_->number(record), size_, decimals_);
  else
    root_->text(record, key);
}

std::string KeyExpression::evaluate(std::string_view record) const {
  std::string key;
  evaluate(record, key);
  return key;
}

} // namespace dbf
