// The text form format: writing a component tree and reading it back.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "Classes.hpp"

namespace ZelPlatform::Classes {

namespace {

// --- writing ---

std::string QuoteString(const std::string& s) {
  // Without this the loop would yield no text at all, and the reader would find no value after the
  // equals sign.
  if (s.empty()) return "''";
  std::string out;
  bool inQuote = false;
  // Unsigned, so that bytes from 128 up, as in UTF-8 text, stay above 32 and are written as they
  // are instead of counting as negative control codes.
  for (unsigned char c : s) {
    if (c < 32 || c == 127) {
      if (inQuote) {
        out += '\'';
        inQuote = false;
      }
      // Control characters stand outside the quotes: a, line feed, b becomes 'a'#10'b', which the
      // lexer joins into one string again. A digit that follows a code is not taken for part of
      // it, because printable characters open a new quote first.
      out += '#' + std::to_string(static_cast<int>(c));
    } else {
      if (!inQuote) {
        out += '\'';
        inQuote = true;
      }
      if (c == '\'') out += "''";
      else out += static_cast<char>(c);
    }
  }
  if (inQuote) out += '\'';
  return out;
}

std::string FloatText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-Inf" : "Inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  // The shortest text that reads back to the same value.
  for (int precision = 1; precision <= 17; ++precision) {
    // 0.1 stops at one digit, while a third needs 16 and gives 0.3333333333333333. Seventeen
    // digits are enough for a double, so the loop ends with a text that reads back exactly.
    std::snprintf(buf, sizeof buf, "%.*g", precision, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  std::string s = buf;
  // Keeps a whole number recognisable as a float: 5 becomes 5.0. The value 100 comes out of the
  // loop as 1e+02 and is left alone because of its e.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

std::string ValueText(const TPropInfo& p, const TPropValue& v) {
  switch (p.Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkCardinal: return std::to_string(std::get<Int64>(v));
    case TTypeKind::tkFloat: return FloatText(std::get<double>(v));
    case TTypeKind::tkBoolean: return std::get<bool>(v) ? "True" : "False";
    case TTypeKind::tkEnumeration: {
      const Int64 ord = std::get<Int64>(v);
      if (p.EnumType && ord >= 0 && ord < static_cast<Int64>(p.EnumType->Names.size()))
        return p.EnumType->Names[static_cast<std::size_t>(ord)];
      return std::to_string(ord);
    }
    case TTypeKind::tkString: return QuoteString(std::get<std::string>(v));
    case TTypeKind::tkClass: return std::get<TComponentRef>(v).Name;
    case TTypeKind::tkMethod: return std::get<TMethodRef>(v).Name;
    case TTypeKind::tkSet: {
      const Int64 bits = std::get<Int64>(v);
      std::string out = "[";
      // Bit i stands for the name with ordinal i, so bits 5 gives the names 0 and 2. The limit of
      // 32 matches the reader, which refuses higher ordinals.
      for (std::size_t i = 0; p.EnumType && i < p.EnumType->Names.size() && i < 32; ++i)
        if (bits & (Int64{1} << i)) {
          if (out.size() > 1) out += ", ";
          out += p.EnumType->Names[i];
        }
      return out + "]";
    }
    case TTypeKind::tkBinary: return {};  // written by WriteBinary
  }
  return {};
}

// Bytes as lines of hexadecimal digits in braces, 32 bytes a line.
void WriteBinary(std::string& out, const std::string& indent, const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  out += "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Breaks the line before bytes 0, 32, 64 and so on, so empty data is written as a bare pair of
    // braces.
    if (i % 32 == 0) out += "\n" + indent + "  ";
    // Unsigned before the shift, as a negative char would index outside the digit table. The byte
    // 74 gives 4 and A.
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  out += "}";
}

// A reference is stored only when reading the form back resolves it to the same thing: a component
// found by name from the root, a handler published by the root.
bool Storable(const TPropValue& v, TComponent* root) {
  // A reference that has a name but no Target yet passes on its name alone, since there is nothing
  // to compare the lookup with.
  if (const auto* ref = std::get_if<TComponentRef>(&v))
    return !ref->Name.empty() && (!ref->Target || FindComponentInTree(root, ref->Name) == ref->Target);
  if (const auto* ref = std::get_if<TMethodRef>(&v)) return !ref->Name.empty() && (!ref->Data || ref->Data == root);
  return true;
}

// The stored properties of `object`, owned objects' ones under `prefix` ("Font.").
void WriteProperties(std::string& out, const std::string& indent, const TObject& object, const std::string& prefix,
                     TComponent* root, int nesting) {
  // Stops objects that lead back to themselves. Levels 0 to 8 give names of at most nine parts,
  // which is just what the reader's loop over dotted names can follow.
  if (nesting > 8) return;
  for (const TPropInfo* p : object.ClassInfo()->AllProperties()) {
    // An owned object has no line of its own; its properties are written with a longer prefix, and
    // a null one is left out.
    if (p->Object) {
      if (const TPersistent* inner = p->Object(object))
        WriteProperties(out, indent, *inner, prefix + p->Name + ".", root, nesting + 1);
      continue;
    }
    // The component's own name is already in the object header. The prefix test keeps an inner
    // Name, such as Font.Name, in the output.
    if (p->ReadOnly() || (prefix.empty() && SysUtils::SameText(p->Name, "Name"))) continue;
    const TPropValue v = p->Get(object);
    if (std::holds_alternative<std::monostate>(v)) continue;  // unassigned reference or event
    // Leaving out defaults means the text counts on the object holding them already when it is
    // read back.
    if (p->Default && *p->Default == v) continue;
    if (!Storable(v, root)) continue;
    out += indent + "  " + prefix + p->Name + " = ";
    if (p->Kind == TTypeKind::tkBinary) WriteBinary(out, indent + "  ", std::get<std::string>(v));
    else out += ValueText(*p, v);
    out += "\n";
  }
}

// Writes the header, the properties, the children one level deeper and the closing end.
// GetChildren decides which components are nested here, and root is passed along unchanged because
// references are checked against it.
void WriteObject(std::string& out, TComponent* c, TComponent* root, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  out += indent + "object ";
  if (!c->Name().empty()) out += c->Name() + ": ";
  out += c->ClassName() + "\n";
  WriteProperties(out, indent, *c, std::string(), root, 0);
  c->GetChildren([&](TComponent* child) { WriteObject(out, child, root, depth + 1); }, root);
  out += indent + "end\n";
}

// --- reading ---

enum class Tok { End, Ident, Number, String, Colon, Equals, Set, Binary };

// The text is the decoded value, not the source: strings come without quotes, binary data as raw
// bytes and sets as names joined by commas. The line is where the token starts, which matters for
// values that span several lines.
struct Token {
  Tok kind = Tok::End;
  std::string text;
  int line = 0;
};

// Cuts the text into tokens on demand and throws EParserError at the first malformed one. It holds
// a view, so the text must outlive it.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : s(text) {}

  Token Next() {
    SkipSpace();
    Token t;
    t.line = line;
    // At the end of the text each further call gives another End token, so callers need not stop
    // asking.
    if (pos >= s.size()) return t;
    const char c = s[pos];
    auto alpha = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_'; };
    auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    if (alpha(c)) {
      // Dots belong to the identifier, so Font.Name arrives as one token and Body splits it up.
      std::size_t start = pos;
      while (pos < s.size() && (alpha(s[pos]) || digit(s[pos]) || s[pos] == '.')) ++pos;
      t.kind = Tok::Ident;
      t.text = std::string(s.substr(start, pos - start));
    } else if (digit(c) || c == '-' || c == '+') {
      std::size_t start = pos++;
      // This also takes the e of 1e+02; the next loop then accepts the sign because an e stands
      // before it. The scan is loose on purpose of the caller's check: 1.2.3 is one token here,
      // and Value refuses it when strtod stops early.
      if (pos < s.size() && alpha(s[pos]) && pos - start == 1)  // -Inf
        while (pos < s.size() && alpha(s[pos])) ++pos;
      while (pos < s.size() && (digit(s[pos]) || s[pos] == '.' || s[pos] == 'e' || s[pos] == 'E' ||
                                ((s[pos] == '-' || s[pos] == '+') && (s[pos - 1] == 'e' || s[pos - 1] == 'E'))))
        ++pos;
      t.kind = Tok::Number;
      t.text = std::string(s.substr(start, pos - start));
    } else if (c == '\'' || c == '#') {
      t.kind = Tok::String;
      // Quoted parts and character codes that touch are gathered into one token; a space between
      // them ends it.
      while (pos < s.size() && (s[pos] == '\'' || s[pos] == '#')) {
        if (s[pos] == '#') {
          ++pos;
          std::size_t start = pos;
          while (pos < s.size() && digit(s[pos])) ++pos;
          // The limit of three digits comes before the conversion, so atoi cannot overflow, and
          // the test for 255 below keeps the code within one byte.
          if (start == pos || pos - start > 3) Fail("Invalid character code");
          const int code = std::atoi(std::string(s.substr(start, pos - start)).c_str());
          if (code > 255) Fail("Invalid character code");
          t.text += static_cast<char>(code);
        } else {
          ++pos;
          for (;;) {
            // A string may not run over a line end, so a missing quote is reported on its own
            // line. Line breaks inside a value are written as codes.
            if (pos >= s.size() || s[pos] == '\n') Fail("Unterminated string");
            if (s[pos] == '\'') {
              // Two quotes in a row stand for one: 'It''s' gives It's. A single quote ends this
              // part.
              if (pos + 1 < s.size() && s[pos + 1] == '\'') {
                t.text += '\'';
                pos += 2;
                continue;
              }
              ++pos;
              break;
            }
            t.text += s[pos++];
          }
        }
      }
    } else if (c == '[') {
      // A set: the names between the brackets, kept as text "a,b".
      ++pos;
      t.kind = Tok::Set;
      for (;;) {
        SkipSpace();
        if (pos >= s.size()) Fail("']' expected");
        if (s[pos] == ']') {
          ++pos;
          break;
        }
        // Text already gathered means a comma must come before the next name. After the comma a
        // name is required, so both [,a] and [a,] fail, while [] gives an empty text.
        if (!t.text.empty()) {
          if (s[pos] != ',') Fail("',' expected");
          ++pos;
          SkipSpace();
        }
        const std::size_t start = pos;
        while (pos < s.size() && (alpha(s[pos]) || digit(s[pos]))) ++pos;
        if (start == pos) Fail("Identifier expected");
        if (!t.text.empty()) t.text += ',';
        t.text += std::string(s.substr(start, pos - start));
      }
    } else if (c == '{') {
      // Binary data: pairs of hexadecimal digits up to the closing brace.
      ++pos;
      t.kind = Tok::Binary;
      // Holds the first digit of a pair, or -1 between pairs. White space may fall inside a pair,
      // as the state outlives it: 4 then A gives 4 * 16 + 10 = 74.
      int high = -1;
      for (;;) {
        SkipSpace();
        if (pos >= s.size()) Fail("'}' expected");
        const char h = s[pos++];
        if (h == '}') break;
        int value;
        if (h >= '0' && h <= '9') value = h - '0';
        else if (h >= 'A' && h <= 'F') value = h - 'A' + 10;
        else if (h >= 'a' && h <= 'f') value = h - 'a' + 10;
        else Fail("Invalid binary value");
        if (high < 0) {
          high = value;
        } else {
          t.text += static_cast<char>(high * 16 + value);
          high = -1;
        }
      }
      // An odd number of digits leaves half a byte pending.
      if (high >= 0) Fail("Invalid binary value");
    } else if (c == ':') {
      ++pos;
      t.kind = Tok::Colon;
    } else if (c == '=') {
      ++pos;
      t.kind = Tok::Equals;
    } else {
      Fail(std::string("Invalid character '") + c + "'");
    }
    return t;
  }

  [[noreturn]] void Fail(const std::string& what) const { throw EParserError(Located(what)); }
  std::string Located(const std::string& what) const { return SysUtils::Format("%s on line %d", what, line); }

 private:
  // Line ends are counted here and nowhere else. That holds because sets and binary data skip
  // their white space through this method, and strings refuse a line break.
  void SkipSpace() {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\r' || s[pos] == '\n')) {
      if (s[pos] == '\n') ++line;
      ++pos;
    }
  }
  std::string_view s;
  std::size_t pos = 0;
  int line = 1;
};

// A component reference waiting for the whole tree to exist. The pointers are not owned, so fixups
// must be applied or dropped while the components they point to are alive.
struct Fixup {
  TObject* object;
  const TPropInfo* prop;
  TPropValue value;
  std::string where;  // "Component.Property", for the reader's error handler
};

// Reads a form with one token of look-ahead: cur is the next token not yet used. A full read calls
// Header, Body, ExpectEnd, ApplyFixups and EndLoading in that order, with DiscardCreated when a
// step throws. Header alone is enough to learn the class.
class Reader {
 public:
  explicit Reader(std::string_view text, const TReaderErrorHandler* errorHandler = nullptr)
      : lex(text), onError(errorHandler) {
    // Loads the first token, so malformed text can make the constructor itself throw.
    Advance();
  }

  // Reads the header "object Name: TClass" (or "object TClass" for an unnamed component) and
  // returns the name and class name.
  std::pair<std::string, std::string> Header() {
    if (cur.kind != Tok::Ident || !SysUtils::SameText(cur.text, "object")) lex.Fail("'object' expected");
    Advance();
    if (cur.kind != Tok::Ident) lex.Fail("Identifier expected");
    std::string name = cur.text;
    Advance();
    // Without a colon the identifier just read was the class, not the name. The token after it
    // stays in cur for Body.
    if (cur.kind != Tok::Colon) return {std::string(), name};
    Advance();
    if (cur.kind != Tok::Ident) lex.Fail("Class name expected");
    std::string cls = cur.text;
    Advance();
    return {name, cls};
  }

  // Reads properties and children of `obj` up to and including its "end".
  void Body(TComponent* obj, TComponent* root, int depth) {
    // The root is depth 0, so up to 64 levels may lie below it. The limit bounds the recursion on
    // text from outside.
    if (depth > 64) lex.Fail("Components nested too deeply");
    for (;;) {
      if (cur.kind == Tok::End) lex.Fail("'end' expected");
      if (cur.kind != Tok::Ident) lex.Fail("Identifier expected");
      if (SysUtils::SameText(cur.text, "end")) {
        Advance();
        return;
      }
      // Checked before property names, so object and end cannot start a property line in any
      // spelling of case.
      if (SysUtils::SameText(cur.text, "object")) {
        auto [name, cls] = Header();
        const TClassInfo* info = FindClass(cls);
        if (!info || !info->Factory) lex.Fail(SysUtils::Format("Class %s not found", cls));
        TComponent* owner = obj->GetChildOwner();
        if (!owner) owner = root;
        // Created without an owner and held here, so a name that SetName or InsertComponent
        // refuses frees the child instead of leaking it.
        std::unique_ptr<TComponent> child(info->Factory(nullptr));
        // Set before the name and the properties, so setters can see csLoading from the start.
        SetComponentLoading(child.get(), true);
        child->SetName(name);
        owner->InsertComponent(child.get());
        TComponent* c = child.release();  // now owned by `owner`
        // Components with another owner are not listed, because they are destroyed along with that
        // owner.
        if (owner == root) created.push_back(c);
        read.push_back(c);
        // The parent is set before the child's properties are read, so their setters run with it
        // in place.
        c->SetParentComponent(obj->GetChildParent());
        Body(c, root, depth + 1);
        continue;
      }
      const std::string propName = cur.text;
      Advance();
      if (cur.kind != Tok::Equals) lex.Fail("'=' expected");
      Advance();
      // A dotted name reaches the properties of owned objects: Font.Name.
      TObject* target = obj;
      const TPropInfo* p = nullptr;
      std::string_view rest = propName;
      // For Font.Name the first round finds Font, moves target to that object and leaves Name in
      // rest; the second finds Name, sees no dot and stops. Clearing p each round makes a null
      // inner object or a name of more than nine parts end as an unknown property.
      for (int level = 0; target && level < 9; ++level) {
        const std::size_t dot = rest.find('.');
        p = target->ClassInfo()->FindProperty(rest.substr(0, dot));
        if (dot == std::string_view::npos || !p) break;
        target = p->Object ? p->Object(*target) : nullptr;
        p = nullptr;
        rest = rest.substr(dot + 1);
      }
      if (!p || !target || p->ReadOnly()) {
        const std::string message = lex.Located(
            SysUtils::Format("Error reading %s.%s: Property %s does not exist", obj->Name(), propName, propName));
        if (!Handled(message)) throw EParserError(message);
        Advance();  // a value is one token
        continue;
      }
      // The value's token has been used up by the time a setter fails, so when the handler skips
      // the error the loop goes on with the next property.
      try {
        ReadProperty(obj, target, *p, propName, root);
      } catch (const EParserError& e) {
        if (!Handled(e.Message())) throw;
      }
    }
  }

  // Reads the value of one property of `target` (obj itself or an object it owns) and sets it; a
  // component reference is set once the whole form is read.
  void ReadProperty(TComponent* obj, TObject* target, const TPropInfo& prop, const std::string& propName,
                    TComponent* root) {
    const TPropInfo* p = &prop;
    TPropValue v = Value(*p, ObjectName(obj, propName));
    // The component named may stand further down in the text, so the lookup has to wait.
    if (p->Kind == TTypeKind::tkClass) {
      fixups.push_back({target, p, v, onError ? ObjectName(obj, propName) : std::string()});
      return;
    }
    // Without a handler pointer the setter's exception goes out unchanged, and the caller turns it
    // into a parser error.
    if (!onError) return p->Set(*target, v, root);
    try {
      p->Set(*target, v, root);
    } catch (const EParserError&) {
      throw;
    } catch (const SysUtils::EHeapException&) {
      // Running out of memory is no fault of the text, so it must not become a message that a
      // handler could skip.
      throw;
    } catch (const Exception& e) {
      // A value the setter refuses, reported like the reader's own errors.
      throw EParserError(lex.Located(SysUtils::Format("Error reading %s: %s", ObjectName(obj, propName), e.Message())));
    }
  }

  void ApplyFixups(TComponent* root) {
    // Runs after Body has inserted and named the components, so a reference may point forwards as
    // well as back. A failure the handler accepts skips that one reference and the rest are still
    // set.
    for (const Fixup& f : fixups) {
      if (!onError) {
        f.prop->Set(*f.object, f.value, root);
        continue;
      }
      try {
        f.prop->Set(*f.object, f.value, root);
      } catch (const SysUtils::EHeapException&) {
        throw;
      } catch (const Exception& e) {
        const std::string message = SysUtils::Format("Error reading %s: %s", f.where, e.Message());
        if (!Handled(message)) throw EParserError(message);
      }
    }
    fixups.clear();
  }

  // Ends loading: clears csLoading of every component read, then calls Loaded on each, root last.
  void EndLoading(TComponent* root) {
    // The flags are cleared throughout before the first Loaded call, so no component's Loaded
    // meets another one still marked as loading.
    for (TComponent* c : read) SetComponentLoading(c, false);
    SetComponentLoading(root, false);
    const std::vector<TComponent*> done = std::move(read);
    read.clear();
    for (TComponent* c : done) c->Loaded();
    root->Loaded();
  }

  // Destroys the components this read added to the root (with what they own), after a failure.
  void DiscardCreated(TComponent* root) {
    // Dropped first, since both lists point at components about to be deleted. The name and
    // property values already given to the root stay as they are.
    fixups.clear();
    read.clear();
    SetComponentLoading(root, false);
    // Newest first; a component that has passed to a different owner in the meantime is left to
    // that owner.
    for (auto it = created.rbegin(); it != created.rend(); ++it)
      if ((*it)->Owner() == root) delete *it;
    created.clear();
  }

  void ExpectEnd() {
    // Refuses text after the root's own end, such as a second form.
    if (cur.kind != Tok::End) lex.Fail("End of text expected");
  }

 private:
  // A value that does not fit its property, reported at the value's own line.
  [[noreturn]] static void FailValue(const Token& t, const std::string& where, const std::string& what) {
    throw EParserError(SysUtils::Format("Error reading %s: %s on line %d", where, what, t.line));
  }

  TPropValue Value(const TPropInfo& p, const std::string& where) {
    // Copied and then consumed before any check, so a refused value does not stay in cur. The
    // lexer may be on a later line by now, which is why errors use the line kept in the token.
    const Token t = cur;
    Advance();
    switch (p.Kind) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkCardinal: {
        if (t.kind != Tok::Number) FailValue(t, where, "Integer expected");
        char* end = nullptr;
        // strtoll sets errno on overflow but does not reset it, so an old ERANGE would make a good
        // number fail.
        errno = 0;
        const long long v = std::strtoll(t.text.c_str(), &end, 10);
        // Anything left over means the text was not a whole number: 1.5 stops at the dot.
        if (*end) FailValue(t, where, "Invalid integer " + t.text);
        // A number that its property's type does not hold is refused, never wrapped.
        if (errno == ERANGE || !p.Range.Contains(v)) FailValue(t, where, "Invalid property value " + t.text);
        return Int64{v};
      }
      case TTypeKind::tkFloat: {
        // Bare NaN and Inf come from the lexer as identifiers, while -Inf starts with a sign and
        // comes as a number. strtod understands them all.
        const bool special =
            t.kind == Tok::Ident && (SysUtils::SameText(t.text, "NaN") || SysUtils::SameText(t.text, "Inf"));
        if (t.kind != Tok::Number && !special) FailValue(t, where, "Number expected");
        char* end = nullptr;
        const double v = std::strtod(t.text.c_str(), &end);
        if (*end) FailValue(t, where, "Invalid number " + t.text);
        return v;
      }
      case TTypeKind::tkBoolean:
        if (t.kind == Tok::Ident && SysUtils::SameText(t.text, "True")) return true;
        if (t.kind == Tok::Ident && SysUtils::SameText(t.text, "False")) return false;
        FailValue(t, where, "Boolean expected");
      case TTypeKind::tkEnumeration: {
        if (t.kind != Tok::Ident || !p.EnumType) FailValue(t, where, "Identifier expected");
        const int ord = p.EnumType->OrdinalOf(t.text);
        if (ord < 0) FailValue(t, where, SysUtils::Format("Invalid property value %s", t.text));
        return Int64{ord};
      }
      case TTypeKind::tkString:
        if (t.kind != Tok::String) FailValue(t, where, "String expected");
        return t.text;
      case TTypeKind::tkClass:
        if (t.kind != Tok::Ident) FailValue(t, where, "Identifier expected");
        return TComponentRef{t.text};
      case TTypeKind::tkMethod:
        if (t.kind != Tok::Ident) FailValue(t, where, "Identifier expected");
        return TMethodRef{t.text};
      case TTypeKind::tkSet: {
        if (t.kind != Tok::Set || !p.EnumType) FailValue(t, where, "Set expected");
        Int64 bits = 0;
        std::string_view names = t.text;
        while (!names.empty()) {
          const std::size_t comma = names.find(',');
          const std::string_view item = names.substr(0, comma);
          const int ord = p.EnumType->OrdinalOf(item);
          // Refuses unknown names and ordinals that the writer would not write. With ordinals 0
          // and 2 the result is 1 + 4 = 5; a repeated name sets the same bit again.
          if (ord < 0 || ord >= 32)
            FailValue(t, where, SysUtils::Format("Invalid property value %s", std::string(item)));
          bits |= Int64{1} << ord;
          names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
        }
        return bits;
      }
      case TTypeKind::tkBinary:
        if (t.kind != Tok::Binary) FailValue(t, where, "Binary value expected");
        return t.text;
    }
    FailValue(t, where, "Invalid property");
  }

  void Advance() { cur = lex.Next(); }

  static std::string ObjectName(const TComponent* obj, const std::string& propName) {
    return obj->Name() + "." + propName;
  }
  // Whether the error handler skips the property that `message` is about.
  bool Handled(const std::string& message) const { return onError && *onError && (*onError)(message); }

  Lexer lex;
  // Null when no handler was given, but it may also point at an empty one, which is what the
  // overloads passing nullptr do. Handled therefore tests both before calling, and a true result
  // means skip the error and go on.
  const TReaderErrorHandler* onError;
  Token cur;
  std::vector<Fixup> fixups;
  // The components added directly to the root, kept so that a failed read can take them out again.
  std::vector<TComponent*> created;
  std::vector<TComponent*> read;  // every component read, in reading order
};

}  // namespace

std::string WriteComponentText(TComponent* root) {
  std::string out;
  // The root is passed twice: as the object to write and as the place where references are looked
  // up. A null root gives an empty text.
  if (root) WriteObject(out, root, root, 0);
  return out;
}

// Passes an empty handler, so the first error ends the read.
void ReadComponentText(std::string_view text, TComponent* root) { ReadComponentText(text, root, nullptr); }

void ReadComponentText(std::string_view text, TComponent* root, const TReaderErrorHandler& onError) {
  if (!root) throw EParserError("No component to read the form into");
  std::optional<Reader> reader;
  try {
    reader.emplace(text, &onError);
    auto [name, cls] = reader->Header();
    // Compared before the root is touched, so a form of the wrong class changes nothing.
    if (!SysUtils::SameText(cls, root->ClassName()))
      throw EParserError(SysUtils::Format("Form is of class %s, not %s", cls, root->ClassName()));
    // Outside the inner try, since a refused name comes before any component exists that would
    // need discarding.
    root->SetName(name);
    try {
      SetComponentLoading(root, true);
      reader->Body(root, root, 0);
      reader->ExpectEnd();
      // References are set while the components still count as loading; EndLoading comes after, so
      // Loaded finds them in place.
      reader->ApplyFixups(root);
      reader->EndLoading(root);
    } catch (...) {
      // A failed read leaves no half-read components behind in the root.
      reader->DiscardCreated(root);
      throw;
    }
  } catch (const EParserError&) {
    throw;
  } catch (const SysUtils::EHeapException&) {
    throw;
  } catch (const Exception& e) {
    // A bad name, a duplicate, an unknown reference or a value a setter refuses: the text is at fault.
    throw EParserError(e.Message());
  }
}

// Stops after the header, so errors further down in the text go unnoticed here.
std::string FormTextClassName(std::string_view text) { return Reader(text).Header().second; }

TComponent* ReadComponentTextNew(std::string_view text, TComponent* owner) {
  return ReadComponentTextNew(text, owner, nullptr);
}

TComponent* ReadComponentTextNew(std::string_view text, TComponent* owner, const TReaderErrorHandler& onError) {
  // A separate reader finds the class to create; ReadComponentText then starts again from the
  // beginning of the text.
  Reader probe(text);
  auto header = probe.Header();
  const TClassInfo* info = FindClass(header.second);
  if (!info || !info->Factory) throw EParserError(SysUtils::Format("Class %s not found", header.second));
  // Held here until the end, so a failed read or insertion destroys the new component with what it
  // owns.
  std::unique_ptr<TComponent> root(info->Factory(nullptr));
  ReadComponentText(text, root.get(), onError);
  // Inserted when complete, so the owner hears of a finished component. A name the owner already
  // has throws EComponentError here, which is not turned into a parser error.
  if (owner) owner->InsertComponent(root.get());
  return root.release();
}

}  // namespace ZelPlatform::Classes
