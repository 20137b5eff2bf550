// The SQL text of posts, the same on every engine but for the parameters' mark.
#include "Engine.hpp"

namespace ZelPlatform::DB::Engine {

namespace {

// Columns count from zero but the servers' marks from one: with "$", k = 0 gives "$1".
std::string Parameter(const char* mark, std::size_t k) { return mark + std::to_string(k + 1); }

// The binding's Column must be a valid index into `columns`; nothing here checks it.
std::string ColumnName(const std::vector<TColumn>& columns, const TBinding& b) {
  return TDBDataSet::QuoteIdentifier(columns[b.Column].Name);
}

}  // namespace

std::string InsertStatement(const std::string& quotedTable, const std::vector<TColumn>& columns,
                            const std::vector<TBinding>& values, const char* mark) {
  // An empty column list in parentheses is no valid SQL, so a row without values takes this form.
  if (values.empty()) return "INSERT INTO " + quotedTable + " DEFAULT VALUES";
  std::string cols, params;
  for (std::size_t k = 0; k < values.size(); ++k) {
    // Both lists grow in step, so column k is paired with parameter k + 1.
    if (k) cols += ", ", params += ", ";
    cols += ColumnName(columns, values[k]);
    params += Parameter(mark, k);
  }
  return "INSERT INTO " + quotedTable + " (" + cols + ") VALUES (" + params + ")";
}

// Parameters run from 1 to values.size(), so a WHERE appended by the caller numbers its own from
// values.size() + 1.
std::string UpdateAssignments(const std::vector<TColumn>& columns, const std::vector<TBinding>& values,
                              const char* mark) {
  std::string sets;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k) sets += ", ";
    sets += ColumnName(columns, values[k]) + " = " + Parameter(mark, k);
  }
  return sets;
}

}  // namespace ZelPlatform::DB::Engine
