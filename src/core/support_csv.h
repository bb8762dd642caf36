// Reading a CSV file into a new grid (the load_csv built-in). The file and the grid live in
// higher areas: the file layer reads the file (save area first, then the program bundle, with
// its own path checks) and the data-structure layer makes and fills the grid, through
// CsvBackends registered at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CsvBackends {
  // Reads the whole file; false when it exists in neither place.
  bool (*readFile)(const char* name, std::string* out) = nullptr;
  // Makes a grid of width x height; its index, or -1.
  int32_t (*gridNew)(int32_t width, int32_t height) = nullptr;
  // Stores a string value in the cell; false when the grid cannot take it.
  bool (*gridSetString)(int32_t grid, int32_t x, int32_t y, const char* text, size_t length) = nullptr;
  void (*gridDestroy)(int32_t grid) = nullptr;
};

void Csv_SetBackends(const CsvBackends& backends);

// The new grid's index, or -1 (no file, an empty file, no backends, a grid that cannot be
// filled).
int32_t Csv_Load(const char* fileName);

// The lines of a text: CR, LF and CR LF each end a line; a last line without a line end is a
// line too, but a line end at the very end starts no further line.
std::vector<std::string_view> Csv_SplitRows(std::string_view text);

// The fields of one line. A comma outside quotes ends a field; a quote at the start of the line
// or right after a comma opens a quoted part; inside it a quote followed by a comma or the line
// end closes it; any other quote is dropped and the quote after it is kept, so a doubled quote
// gives one. An empty line has no fields.
std::vector<std::string> Csv_SplitFields(std::string_view row);
