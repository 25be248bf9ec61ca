// The tables of docs/ against what the library writes: parameter keys, units and options, the
// members of every report object, the error and warning identifiers. A key renamed in the code or in a
// document fails here.
#include <cstdint>
#include <exception>
#include <fstream>
#include <ios>
#include <map>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <footfall/footfall.h>

namespace {

using nlohmann::json;

// The cells of one table row, trimmed, with backticks and double quotes around a cell removed.
using Row = std::vector<std::string>;

// Strips spaces first, then at most one matching pair of backticks or double quotes, so blanks
// inside the quotes survive: a cell holding "ab " in quotes comes out as ab with its blank. A cell
// of spaces alone gives the empty string.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  std::string cell = text.substr(first, text.find_last_not_of(' ') - first + 1);
  // A lone backtick or quote is both the front and the back of its cell; the size test keeps it as
  // text instead of stripping it to nothing.
  if (cell.size() >= 2 && (cell.front() == '`' || cell.front() == '"') && cell.back() == cell.front()) {
    cell = cell.substr(1, cell.size() - 2);
  }
  return cell;
}

// Reads a whole document from FOOTFALL_DOCS_DIR. A file that cannot be opened records a failure
// but does not end the test: the text comes back empty, and the lookups in it then fail on their
// headings.
std::string document(const std::string& name) {
  std::ifstream file(std::string(FOOTFALL_DOCS_DIR) + "/" + name);
  EXPECT_TRUE(file) << name;
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The body rows of the first table after the line that starts with `heading`.
std::vector<Row> table_after(const std::string& text, const std::string& heading) {
  std::istringstream lines(text);
  std::string line;
  bool found = false;
  while (std::getline(lines, line)) {
    // A prefix match, so callers may pass just the start of a heading or of a sentence of prose;
    // the first matching line wins.
    if (line.starts_with(heading)) {
      found = true;
      break;
    }
  }
  // Not fatal: without the heading the stream is already used up, and the result is an empty list.
  EXPECT_TRUE(found) << heading;
  std::vector<Row> rows;
  bool in_table = false;
  while (std::getline(lines, line)) {
    // Before the table starts, lines that are not rows are passed over, further headings included;
    // once inside it, the first such line ends it.
    if (!line.starts_with("|")) {
      if (in_table) break;
      continue;
    }
    in_table = true;
    // The rule under the header is recognised only with its dashes directly after the bar; written
    // as "| ---" it would be kept as a row.
    if (line.starts_with("|---")) continue;
    Row row;
    // Starts behind the leading bar, and each further bar closes a cell: "| gct | ms |" gives
    // "gct" and "ms". Whatever follows the last bar is dropped, so a row needs its closing bar.
    std::string::size_type from = 1;
    for (auto bar = line.find('|', from); bar != std::string::npos; bar = line.find('|', from)) {
      row.push_back(trimmed(line.substr(from, bar - from)));
      from = bar + 1;
    }
    rows.push_back(row);
  }
  if (!rows.empty()) rows.erase(rows.begin());  // the header row
  return rows;
}

// As a set, the keys compare without regard to row order, and a key listed twice counts once. A
// row without cells makes at(0) throw.
std::set<std::string> first_column(const std::vector<Row>& rows) {
  std::set<std::string> keys;
  for (const Row& row : rows) keys.insert(row.at(0));
  return keys;
}

// Takes the names at the top level only; the members of nested objects are not descended into.
std::set<std::string> members(const json& object) {
  std::set<std::string> keys;
  for (const auto& member : object.items()) keys.insert(member.key());
  return keys;
}

// Twelve cycles whose every value is present and positive, so that each parameter with a
// coefficient of variation gets one.
gait_foot_result walking_foot() {
  gait_foot_result foot;
  for (int i = 0; i < 12; ++i) {
    gait_foot_cycle& cycle = foot.cycles.emplace_back();
    // Runs from 1.0 to 2.1 over the twelve cycles, with mean 1.55. The values have to differ
    // between cycles, since equal ones would have no deviation to form a coefficient from.
    const double value = 1.0 + 0.1 * i;
    for (double* field :
         {&cycle.hs_time,     &cycle.gct,         &cycle.swing,    &cycle.stance,     &cycle.stance_ms,
          &cycle.cadence,     &cycle.ldr,         &cycle.ffr,      &cycle.pur,        &cycle.slength,
          &cycle.swidth,      &cycle.pathlength,  &cycle.speed,    &cycle.ta,         &cycle.peakswing,
          &cycle.top,         &cycle.hsp,         &cycle.steptime, &cycle.steplength, &cycle.pronation,
          &cycle.maxhc,       &cycle.mintc,       &cycle.maxtc1,   &cycle.maxtc2,     &cycle.mtcs,
          &cycle.impact_vert, &cycle.impact_break}) {
      *field = value;
    }
    cycle.cycle_number = i;
  }
  return foot;
}

// The indices 0 to count - 1; positions(12) selects all twelve cycles that the fixtures build.
std::vector<int> positions(int count) {
  std::vector<int> list;
  for (int i = 0; i < count; ++i) list.push_back(i);
  return list;
}

TEST(Documents, WalkingParameterTableMatchesTheStatisticsRecords) {
  const gait_foot_result foot = walking_foot();
  gait_feet_result bilateral;
  // walking_foot() leaves ds unset, so the bilateral result brings it, as 20 to 31.
  for (int i = 0; i < 12; ++i) bilateral.cycles.emplace_back().ds = 20.0 + i;
  gait_statistics stats;
  const std::vector<int> all = positions(12);
  gait_statistics_build_parameters(stats, foot, all, "", &bilateral, &all);

  const auto rows = table_after(document("parameters.md"), "## Walking");
  std::set<std::string> built;
  for (const auto& [key, record] : stats.parameters) built.insert(key);
  // Equality of the sets catches both a documented key that is not built and a built key that is
  // not documented. The test goes on after a mismatch, and parameters.at() below then throws for a
  // key that was not built.
  EXPECT_EQ(first_column(rows), built);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.at(0));
    // Fatal, because the cells are read by index below. The fifth column is only counted, not
    // compared.
    ASSERT_EQ(row.size(), 5U);
    const gait_statistics_parameter& record = stats.parameters.at(row.at(0));
    EXPECT_EQ(record.unit, row.at(1));
    // A cv of -1.0 stands for a record without a coefficient of variation. Only the exact word
    // "yes" counts as yes; any other cell text reads as no.
    EXPECT_EQ(record.cv != -1.0, row.at(2) == "yes");
    EXPECT_EQ(record.has_ratio, row.at(3) == "yes");
  }
}

TEST(Documents, RunningParameterTableMatchesTheStatisticsRecords) {
  run_foot_result foot;
  for (int i = 0; i < 12; ++i) {
    run_foot_cycle& stride = foot.cycles.emplace_back();
    // From 0.5 to 0.61, again different in each stride so that the spread is not zero.
    const double value = 0.5 + 0.01 * i;
    for (double* field :
         {&stride.initial_contact_time, &stride.stride_time, &stride.swing_percent, &stride.contact_time,
          &stride.cadence, &stride.flight_time, &stride.strike_angle, &stride.strike_eversion,
          &stride.impact_vertical, &stride.impact_braking, &stride.peak_swing, &stride.lift_off_angle,
          &stride.max_pronation, &stride.speed, &stride.vertical_stiffness, &stride.leg_stiffness,
          &stride.amplitude, &stride.altitude}) {
      *field = value;
    }
  }
  run_statistics stats;
  const std::vector<int> twelve = positions(12);
  const cycle_index_list all(twelve.begin(), twelve.end());
  run_statistics_build_parameters(stats, foot, all, "");
  // Altitude is built by a call of its own into the same stats, so the keys compared below are
  // those of both calls together.
  run_statistics_build_parameter(stats, foot, all, "", run_tag::ALTITUDE{});

  const auto rows = table_after(document("parameters.md"), "## Running");
  std::set<std::string> built;
  for (const auto& [key, record] : stats.parameters) built.insert(key);
  EXPECT_EQ(first_column(rows), built);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.at(0));
    ASSERT_EQ(row.size(), 4U);
    const run_statistics_parameter& record = stats.parameters.at(row.at(0));
    EXPECT_EQ(record.unit, row.at(1));
    EXPECT_EQ(record.cv != -1.0, row.at(2) == "yes");
  }
  const auto own_records = table_after(document("parameters.md"), "Beside the parameters");
  // The expected names are spelled out here, not taken from stats: this line holds the document
  // against this list alone.
  EXPECT_EQ(first_column(own_records), (std::set<std::string>{"regularity", "asymmetry", "Cycle_ind"}));
}

// One foot whose records the version 2 and version 1 reports need.
gait_analysis walking_analysis() {
  gait_analysis analysis;
  analysis.imus.resize(1);
  analysis.result.feet.push_back(walking_foot());
  // imu points into analysis.imus, so that container is sized first; resizing it afterwards could
  // move the element and leave the pointer dangling.
  analysis.result.feet[0].imu = &analysis.imus[0];
  gait_statistics_build_parameters(analysis.result.statistics, analysis.result.feet[0], positions(12), "",
                                   nullptr, nullptr);
  return analysis;
}

TEST(Documents, WalkingReportMembersAreThoseDocumented) {
  const std::string text = document("reports.md");
  const gait_analysis analysis = walking_analysis();
  json report;
  ASSERT_TRUE(gait_report_v2_x(report, analysis, true));
  EXPECT_EQ(first_column(table_after(text, "### Version 2 \"info\"")), members(report.at("info")));
  EXPECT_EQ(first_column(table_after(text, "### Version 2 \"summary\"")), members(report.at("summary")));
  // The object of "gct" stands in for the other parameters, whose members are not compared here.
  EXPECT_EQ(first_column(table_after(text, "### Version 2 parameter objects")),
            members(report.at("results").at("gct")));

  json version1;
  ASSERT_TRUE(gait_report_v1_x(version1, analysis, false));
  // The version 1 report is indexed by position, and its element 0 is the object held against the
  // header table.
  EXPECT_EQ(first_column(table_after(text, "### Version 1 header")), members(version1.at(0)));
}

TEST(Documents, RunningReportMembersAreThoseDocumented) {
  run_analysis analysis;
  analysis.imus.resize(1);
  // The statistics are filled by hand, with no foot and no analysis stage: one regularity mean and
  // a valid cadence of a single cycle are enough for the report to be written.
  run_statistics_parameter regularity;
  regularity.mean = 90.0;
  analysis.result.statistics.parameters.emplace("regularity", regularity);
  run_statistics_parameter cadence;
  cadence.valid = true;
  cadence.cycles = {170.0};
  analysis.result.statistics.parameters.emplace("cadence", cadence);
  json report;
  ASSERT_TRUE(run_report(report, analysis));

  const std::string text = document("reports.md");
  std::set<std::string> root = members(report);
  root.insert("warnings");  // written only when a warning bit is set
  EXPECT_EQ(first_column(table_after(text, "## Running report")), root);
  EXPECT_EQ(first_column(table_after(text, "### Running \"info\"")), members(report.at("info")));
  EXPECT_EQ(first_column(table_after(text, "### Running \"summary\"")), members(report.at("summary")));
}

TEST(Documents, WalkingErrorTableGivesTheConvertedIdentifiers) {
  // In the order of the table's rows.
  const std::vector<std::exception_ptr> errors = {
      std::make_exception_ptr(gait_error("Error1")),
      std::make_exception_ptr(gait_error("Error2")),
      std::make_exception_ptr(gait_error("Error3")),
      std::make_exception_ptr(gait_error("Error4")),
      std::make_exception_ptr(gait_error("Error5: no common window")),
      std::make_exception_ptr(gait_error("Right foot cycle not found!")),
      std::make_exception_ptr(json::parse_error::create(101, 1, "bad", nullptr)),
      std::make_exception_ptr(std::bad_alloc()),
      std::make_exception_ptr(std::ios_base::failure("cut short")),
      std::make_exception_ptr(std::out_of_range("no dataset")),
      std::make_exception_ptr(42),
  };
  const auto rows = table_after(document("reports.md"), "## Walking errors");
  // Rows and exceptions are paired by index, so a differing count has to stop the test before the
  // loop. A row added to the table needs its exception at the same place in the list above.
  ASSERT_EQ(rows.size(), errors.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].at(0));
    // The integer and its identifier go through this code, while the exception identifier further
    // down is converted from the exception itself.
    const int code = gait_convert_error_to_integer(errors[i]);
    EXPECT_EQ(std::to_string(code), rows[i].at(1));
    EXPECT_EQ(gait_convert_error_to_string_id(code), rows[i].at(2));
    // The JSON identifier ends in a blank, which the table shows in words.
    const std::string exception_id = gait_convert_exception_to_string_id(errors[i]);
    // A cell that quotes the identifier and goes on in words does not end in a quote, so trimmed()
    // leaves its quotes on and the first form matches. A cell with nothing but the identifier has
    // to equal it exactly.
    EXPECT_TRUE(rows[i].at(3).starts_with("\"" + exception_id + "\"") || rows[i].at(3) == exception_id)
        << exception_id;
  }
}

// The identifiers of a warning table's first column, "W04, W05" counting as two.
std::set<std::string> warning_ids(const std::vector<Row>& rows) {
  std::set<std::string> ids;
  for (const Row& row : rows) {
    // Splitting "W04, W05" at the comma leaves " W05" with its blank, which trimmed() removes.
    std::istringstream cell(row.at(0));
    std::string id;
    while (std::getline(cell, id, ',')) ids.insert(trimmed(id));
  }
  return ids;
}

// Warnings that share an identifier collapse into one entry. A warning without a textual "id"
// makes at() or get() throw, which fails the test.
std::set<std::string> written_ids(const json& warnings) {
  std::set<std::string> ids;
  for (const json& warning : warnings) ids.insert(warning.at("id").get<std::string>());
  return ids;
}

TEST(Documents, WarningTablesAreTheIdentifiersTheReportsWrite) {
  const std::string text = document("reports.md");
  constexpr std::uint32_t kEveryBit = 0xFFFFFFFFU;

  gait_analysis walking = walking_analysis();
  // With all 32 bits set, the report has to write each warning it knows, so one run yields the
  // full set of identifiers.
  walking.result.warnings = kEveryBit;
  json report;
  ASSERT_TRUE(gait_report_v2_x(report, walking, false));
  const std::set<std::string> walking_ids = warning_ids(table_after(text, "Walking (\"v2\" writes"));
  EXPECT_EQ(walking_ids, written_ids(report.at("warnings")));
  // Each documented bit converts to its own identifier and adds a text of its own.
  const std::string no_warning = gait_convert_warning_to_message(0U);
  for (std::uint32_t bit = 0; bit < 32; ++bit) {
    const std::string id = gait_convert_warning_to_string_id(1U << bit);
    // Checks both directions for each bit: one with an identifier must be in the table, and one
    // that converts to the empty string must not be.
    EXPECT_EQ(walking_ids.contains(id), !id.empty()) << bit;
    if (!id.empty()) {
      // A text equal to the one for no bits at all would mean that this bit contributes nothing to
      // the message.
      EXPECT_NE(gait_convert_warning_to_message(1U << bit), no_warning) << id;
    }
  }

  run_analysis running;
  running.imus.resize(1);
  running.result.statistics.parameters.emplace("regularity", run_statistics_parameter{});
  running.result.warnings = kEveryBit;
  json run_document;
  ASSERT_TRUE(run_report(run_document, running));
  // The higher bits are set here too, so an identifier written for one of them and absent from the
  // table would break the equality.
  EXPECT_EQ(warning_ids(table_after(text, "Running (bits 0 to 8)")),
            written_ids(run_document.at("warnings")));
}

}  // namespace
