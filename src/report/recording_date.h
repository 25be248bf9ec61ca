#pragma once
// The date and time a report gives a test recorded by one or two sensors.

#include <span>
#include <string>

namespace footfall {

// The smallest of the recordings' date texts in byte-wise order; no date format is parsed, so
// "2021-03-02" comes before "2021-03-04". Pass one text per recording, at most as many as the
// analysis record holds. No text gives the empty text.
std::string earliest_date(std::span<const std::string> dates);

// The smallest of the recordings' time texts, each cut before its first '-' (the whole text when it
// holds none, the empty text when it starts with one): "10:15:00-123" and "09:59:59" give
// "09:59:59". Chosen apart from the date, so the two may come from different recordings. No text
// gives the empty text.
std::string earliest_time(std::span<const std::string> times);

}  // namespace footfall
