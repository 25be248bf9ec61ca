// The reference tables beside the recordings: a header line of column names, then rows of numbers.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace footfall::testing {

// Loads a comma-separated table whole into memory: read_csv() keeps the header names and the rows
// in file order, and column() turns a name into the index to use in a row. Cells are stored as
// doubles.
struct CsvTable {
  std::vector<std::string> columns;
  std::vector<std::vector<double>> rows;

  [[nodiscard]] std::size_t column(const std::string& name) const {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (columns[c] == name) return c;
    }
    // Fails the running test without stopping it; the 0 only lets the caller go on.
    ADD_FAILURE() << "no column " << name;
    return 0;
  }
};

inline CsvTable read_csv(const std::filesystem::path& path) {
  CsvTable table;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the reference table " + path.string());
  std::string line;
  std::getline(in, line);
  for (std::stringstream header(line); std::getline(header, line, ',');) table.columns.push_back(line);
  while (std::getline(in, line)) {
    std::vector<double>& row = table.rows.emplace_back();
    std::stringstream cells(line);
    // std::stod also reads "nan", and throws on an empty or non-numeric cell.
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
  }
  return table;
}

}  // namespace footfall::testing
