#pragma once
// Positions into the walking record lists. The lists are linked lists, so a stage gathers the
// addresses of their records once and indexes those, instead of walking a list per position.

#include <iterator>
#include <list>
#include <vector>

namespace footfall {

// The addresses of the records of `records`, in list order.
template <class Record>
std::vector<const Record*> gather_records(const std::list<Record>& records) {
  std::vector<const Record*> gathered;
  gathered.reserve(records.size());
  for (const Record& record : records) gathered.push_back(&record);
  return gathered;
}

// The record at `position`, or null when the position names none.
template <class Record, class Position>
const Record* record_at(const std::vector<const Record*>& records, Position position) {
  if (position < 0 || static_cast<std::size_t>(position) >= records.size()) return nullptr;
  return records[static_cast<std::size_t>(position)];
}

// The sum of `value` over the records that the positions name, in position order. Positions that
// name no record and values of exactly -1.0 (not computed) add nothing; a NaN value is added. No
// usable position sums to 0.
template <class Record, class Positions>
double sum_over(const Positions& positions, const std::vector<const Record*>& records,
                double Record::*value) {
  double sum = 0.0;
  for (const auto position : positions) {
    const Record* record = record_at(records, position);
    if (record != nullptr && record->*value != -1.0) sum += record->*value;
  }
  return sum;
}

}  // namespace footfall
