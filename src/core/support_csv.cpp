/*
 * Loads a CSV file by cutting its text into row views, splitting each row into owned field strings
 * and storing those in a new grid. Csv_Load reaches files and grids through g_backends, so it
 * fails until those functions are set. Rows are cut before quotes are looked at, so a line break
 * ends a row even inside quotes.
 */
#include "core/support_csv.h"

#include <climits>

namespace {

CsvBackends g_backends;

}  // namespace

void Csv_SetBackends(const CsvBackends& backends) {
  g_backends = backends;
}

std::vector<std::string_view> Csv_SplitRows(std::string_view text) {
  std::vector<std::string_view> rows;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      rows.push_back(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) rows.push_back(text.substr(start));
  return rows;
}

std::vector<std::string> Csv_SplitFields(std::string_view row) {
  std::vector<std::string> fields;
  if (row.empty()) return fields;
  std::string field;
  bool quoted = false;
  bool keepNextQuote = false;
  bool atFieldStart = true;
  for (size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    if (c == ',' && !quoted) {
      fields.push_back(std::move(field));
      field.clear();
      atFieldStart = true;
      keepNextQuote = false;
      continue;
    }
    if (c == '"') {
      if (atFieldStart && !quoted) {
        quoted = true;
      } else if (keepNextQuote) {
        // Tested before the closing case: in "a"",b" the second inner quote is followed by a
        // comma, yet it is kept as text and the quoted part goes on.
        field.push_back('"');
        keepNextQuote = false;
      } else if (quoted && (i + 1 == row.size() || row[i + 1] == ',')) {
        quoted = false;
      } else {
        keepNextQuote = true;
      }
      atFieldStart = false;
      continue;
    }
    field.push_back(c);
    atFieldStart = false;
  }
  fields.push_back(std::move(field));
  return fields;
}

int32_t Csv_Load(const char* fileName) {
  const CsvBackends& b = g_backends;
  if (fileName == nullptr || !b.readFile || !b.gridNew || !b.gridSetString || !b.gridDestroy) return -1;
  std::string text;
  if (!b.readFile(fileName, &text)) return -1;
  std::vector<std::string_view> rows = Csv_SplitRows(text);
  if (rows.empty()) return -1;
  if (rows.size() > static_cast<size_t>(INT32_MAX)) return -1;
  const std::vector<std::string> first = Csv_SplitFields(rows[0]);
  // A blank first line has no fields, but the grid still gets one column.
  const size_t columns = first.empty() ? 1 : first.size();
  const int32_t height = static_cast<int32_t>(rows.size());
  const int32_t width = static_cast<int32_t>(columns);
  const int32_t grid = b.gridNew(width, height);
  if (grid < 0) return -1;
  for (int32_t y = 0; y < height; ++y) {
    const std::vector<std::string> fields = y == 0 ? first : Csv_SplitFields(rows[static_cast<size_t>(y)]);
    // The first row fixed the width, so extra fields of a longer row are dropped and the missing
    // cells of a shorter one are not written.
    for (size_t x = 0; x < fields.size() && x < columns; ++x) {
      if (!b.gridSetString(grid, static_cast<int32_t>(x), y, fields[x].data(), fields[x].size())) {
        // Returning -1 loses the index, so the half-filled grid has to be destroyed here.
        b.gridDestroy(grid);
        return -1;
      }
    }
  }
  return grid;
}
