// The text form format: writing a component tree and reading it back.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "Classes.hpp"

namespace Classes {

namespace {

// --- writing ---

std::string QuoteString(const std::string& s) {
  if (s.empty()) return "''";
  std::string out;
  bool inQuote = false;
  for (unsigned char c : s) {
    if (c < 32 || c == 127) {
      if (inQuote) {
        out += '\'';
        inQuote = false;
      }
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
    std::snprintf(buf, sizeof buf, "%.*g", precision, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  std::string s = buf;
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
  }
  return {};
}

// A reference is stored only when reading the form back resolves it to the same thing: a component
// found by name from the root, a handler published by the root.
bool Storable(const TPropValue& v, TComponent* root) {
  if (const auto* ref = std::get_if<TComponentRef>(&v))
    return !ref->Name.empty() && (!ref->Target || FindComponentInTree(root, ref->Name) == ref->Target);
  if (const auto* ref = std::get_if<TMethodRef>(&v))
    return !ref->Name.empty() && (!ref->Data || ref->Data == root);
  return true;
}

void WriteObject(std::string& out, TComponent* c, TComponent* root, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  out += indent + "object ";
  if (!c->Name().empty()) out += c->Name() + ": ";
  out += c->ClassName() + "\n";
  for (const TPropInfo* p : c->ClassInfo()->AllProperties()) {
    if (p->ReadOnly() || SysUtils::SameText(p->Name, "Name")) continue;
    const TPropValue v = p->Get(*c);
    if (std::holds_alternative<std::monostate>(v)) continue;  // unassigned reference or event
    if (p->Default && *p->Default == v) continue;
    if (!Storable(v, root)) continue;
    out += indent + "  " + p->Name + " = " + ValueText(*p, v) + "\n";
  }
  for (int i = 0; i < c->ComponentCount(); ++i) WriteObject(out, c->Components(i), root, depth + 1);
  out += indent + "end\n";
}

// --- reading ---

enum class Tok { End, Ident, Number, String, Colon, Equals };

struct Token {
  Tok kind = Tok::End;
  std::string text;
  int line = 0;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s(text) {}

  Token Next() {
    SkipSpace();
    Token t;
    t.line = line;
    if (pos >= s.size()) return t;
    const char c = s[pos];
    auto alpha = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_'; };
    auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    if (alpha(c)) {
      std::size_t start = pos;
      while (pos < s.size() && (alpha(s[pos]) || digit(s[pos]) || s[pos] == '.')) ++pos;
      t.kind = Tok::Ident;
      t.text = std::string(s.substr(start, pos - start));
    } else if (digit(c) || c == '-' || c == '+') {
      std::size_t start = pos++;
      if (pos < s.size() && alpha(s[pos]) && pos - start == 1)  // -Inf
        while (pos < s.size() && alpha(s[pos])) ++pos;
      while (pos < s.size() && (digit(s[pos]) || s[pos] == '.' || s[pos] == 'e' || s[pos] == 'E' ||
                                ((s[pos] == '-' || s[pos] == '+') && (s[pos - 1] == 'e' || s[pos - 1] == 'E'))))
        ++pos;
      t.kind = Tok::Number;
      t.text = std::string(s.substr(start, pos - start));
    } else if (c == '\'' || c == '#') {
      t.kind = Tok::String;
      while (pos < s.size() && (s[pos] == '\'' || s[pos] == '#')) {
        if (s[pos] == '#') {
          ++pos;
          std::size_t start = pos;
          while (pos < s.size() && digit(s[pos])) ++pos;
          if (start == pos || pos - start > 3) Fail("Invalid character code");
          const int code = std::atoi(std::string(s.substr(start, pos - start)).c_str());
          if (code > 255) Fail("Invalid character code");
          t.text += static_cast<char>(code);
        } else {
          ++pos;
          for (;;) {
            if (pos >= s.size() || s[pos] == '\n') Fail("Unterminated string");
            if (s[pos] == '\'') {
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

  [[noreturn]] void Fail(const std::string& what) const {
    throw EParserError(SysUtils::Format("%s on line %d", what, line));
  }

 private:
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

struct Fixup {
  TObject* object;
  const TPropInfo* prop;
  TPropValue value;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : lex(text) { Advance(); }

  // Reads the header "object Name: TClass" (or "object TClass" for an unnamed component) and
  // returns the name and class name.
  std::pair<std::string, std::string> Header() {
    if (cur.kind != Tok::Ident || !SysUtils::SameText(cur.text, "object")) lex.Fail("'object' expected");
    Advance();
    if (cur.kind != Tok::Ident) lex.Fail("Identifier expected");
    std::string name = cur.text;
    Advance();
    if (cur.kind != Tok::Colon) return {std::string(), name};
    Advance();
    if (cur.kind != Tok::Ident) lex.Fail("Class name expected");
    std::string cls = cur.text;
    Advance();
    return {name, cls};
  }

  // Reads properties and children of `obj` up to and including its "end".
  void Body(TComponent* obj, TComponent* root, int depth) {
    if (depth > 64) lex.Fail("Components nested too deeply");
    for (;;) {
      if (cur.kind == Tok::End) lex.Fail("'end' expected");
      if (cur.kind != Tok::Ident) lex.Fail("Identifier expected");
      if (SysUtils::SameText(cur.text, "end")) {
        Advance();
        return;
      }
      if (SysUtils::SameText(cur.text, "object")) {
        auto [name, cls] = Header();
        const TClassInfo* info = FindClass(cls);
        if (!info || !info->Factory) lex.Fail(SysUtils::Format("Class %s not found", cls));
        std::unique_ptr<TComponent> child(info->Factory(nullptr));
        child->SetName(name);
        obj->InsertComponent(child.get());
        TComponent* c = child.release();  // now owned by obj
        if (obj == root) created.push_back(c);
        Body(c, root, depth + 1);
        continue;
      }
      const std::string propName = cur.text;
      Advance();
      if (cur.kind != Tok::Equals) lex.Fail("'=' expected");
      Advance();
      const TPropInfo* p = obj->ClassInfo()->FindProperty(propName);
      if (!p || p->ReadOnly())
        lex.Fail(SysUtils::Format("Error reading %s.%s: Property %s does not exist", obj->Name(), propName, propName));
      TPropValue v = Value(*p);
      if (p->Kind == TTypeKind::tkClass) fixups.push_back({obj, p, v});
      else p->Set(*obj, v, root);
    }
  }

  void ApplyFixups(TComponent* root) {
    for (const Fixup& f : fixups) f.prop->Set(*f.object, f.value, root);
    fixups.clear();
  }

  // Destroys the components this read added to the root (with what they own), after a failure.
  void DiscardCreated(TComponent* root) {
    fixups.clear();
    for (auto it = created.rbegin(); it != created.rend(); ++it)
      if ((*it)->Owner() == root) delete *it;
    created.clear();
  }

  void ExpectEnd() {
    if (cur.kind != Tok::End) lex.Fail("End of text expected");
  }

 private:
  TPropValue Value(const TPropInfo& p) {
    const Token t = cur;
    Advance();
    switch (p.Kind) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkCardinal: {
        if (t.kind != Tok::Number) lex.Fail("Integer expected");
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(t.text.c_str(), &end, 10);
        if (*end || errno) lex.Fail("Invalid integer " + t.text);
        return Int64{v};
      }
      case TTypeKind::tkFloat: {
        const bool special = t.kind == Tok::Ident && (SysUtils::SameText(t.text, "NaN") || SysUtils::SameText(t.text, "Inf"));
        if (t.kind != Tok::Number && !special) lex.Fail("Number expected");
        char* end = nullptr;
        const double v = std::strtod(t.text.c_str(), &end);
        if (*end) lex.Fail("Invalid number " + t.text);
        return v;
      }
      case TTypeKind::tkBoolean:
        if (t.kind == Tok::Ident && SysUtils::SameText(t.text, "True")) return true;
        if (t.kind == Tok::Ident && SysUtils::SameText(t.text, "False")) return false;
        lex.Fail("Boolean expected");
      case TTypeKind::tkEnumeration: {
        if (t.kind != Tok::Ident || !p.EnumType) lex.Fail("Identifier expected");
        const int ord = p.EnumType->OrdinalOf(t.text);
        if (ord < 0) lex.Fail(SysUtils::Format("Invalid property value %s", t.text));
        return Int64{ord};
      }
      case TTypeKind::tkString:
        if (t.kind != Tok::String) lex.Fail("String expected");
        return t.text;
      case TTypeKind::tkClass:
        if (t.kind != Tok::Ident) lex.Fail("Identifier expected");
        return TComponentRef{t.text};
      case TTypeKind::tkMethod:
        if (t.kind != Tok::Ident) lex.Fail("Identifier expected");
        return TMethodRef{t.text};
    }
    lex.Fail("Invalid property");
  }

  void Advance() { cur = lex.Next(); }

  Lexer lex;
  Token cur;
  std::vector<Fixup> fixups;
  std::vector<TComponent*> created;
};

}  // namespace

std::string WriteComponentText(TComponent* root) {
  std::string out;
  if (root) WriteObject(out, root, root, 0);
  return out;
}

void ReadComponentText(std::string_view text, TComponent* root) {
  if (!root) throw EParserError("No component to read the form into");
  std::optional<Reader> reader;
  try {
    reader.emplace(text);
    auto [name, cls] = reader->Header();
    if (!SysUtils::SameText(cls, root->ClassName()))
      throw EParserError(SysUtils::Format("Form is of class %s, not %s", cls, root->ClassName()));
    root->SetName(name);
    try {
      reader->Body(root, root, 0);
      reader->ExpectEnd();
      reader->ApplyFixups(root);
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

TComponent* ReadComponentTextNew(std::string_view text, TComponent* owner) {
  Reader probe(text);
  auto header = probe.Header();
  const TClassInfo* info = FindClass(header.second);
  if (!info || !info->Factory) throw EParserError(SysUtils::Format("Class %s not found", header.second));
  std::unique_ptr<TComponent> root(info->Factory(nullptr));
  ReadComponentText(text, root.get());
  if (owner) owner->InsertComponent(root.get());
  return root.release();
}

}  // namespace Classes
