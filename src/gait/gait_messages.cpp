/*
 * Turns a caught exception or a bit set of warnings into the codes, identifiers and texts shown to
 * users. An exception is first reduced to a kind and its text; errors of the gait code are then
 * looked up by text in one table that holds code, identifier and message together, so the three
 * conversions agree on the row. The integer code can be turned into a user identifier through a
 * second table. Warnings take no part in this: each bit number is an index into a table of its
 * own. The tables are constant and no state is kept between calls.
 */
#include <footfall/gait/gait_messages.h>

#include <algorithm>
#include <array>
#include <ios>
#include <new>
#include <string_view>

#include <nlohmann/json.hpp>

#include <footfall/gait/gait_records.h>

#ifndef FOOTFALL_SUPPORT_ADDRESS
#error "FOOTFALL_SUPPORT_ADDRESS must name the support web address"
#endif

namespace {

// The address is joined at compile time by literal concatenation, so the macro has to expand to a
// quoted string.
constexpr std::string_view kSupportSentence =
    "Contact Movana support (" FOOTFALL_SUPPORT_ADDRESS ") for more information or help.";

// What a caught exception is, to the level of detail of the exception identifiers.
enum class ErrorKind { kGait, kJson, kAllocation, kStream, kStandard, kUnknown };

// The text is an owned copy, because the pointer what() returns is only good while the exception
// object lives. It stays empty for kUnknown.
struct Classified {
  ErrorKind kind = ErrorKind::kUnknown;
  std::string text;  // what() of a standard exception
};

// Rethrows the stored exception so that the handlers can sort it by type. The first matching
// handler wins, so the specific types must stand before std::exception, from which the JSON,
// allocation and stream exceptions derive; moved below it they would all be reported as kStandard.
// The pointer must not be null, which each caller checks before the call.
Classified classify(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const gait_error& e) {
    return {ErrorKind::kGait, e.what()};
  } catch (const nlohmann::detail::exception& e) {
    return {ErrorKind::kJson, e.what()};
  } catch (const std::bad_alloc& e) {
    return {ErrorKind::kAllocation, e.what()};
  } catch (const std::ios_base::failure& e) {
    return {ErrorKind::kStream, e.what()};
  } catch (const std::exception& e) {
    return {ErrorKind::kStandard, e.what()};
  } catch (...) {
    return {};
  }
}

// One known gait error: the text it is thrown with, and what the three conversions return for it.
struct GaitErrorRow {
  std::string_view text;
  bool prefix_only;  // the text need only begin the error's text
  int code;
  std::string_view identifier;
  std::string_view message;
};

// The first column has to match the text given at the throw exactly, apart from Error5, which may
// be followed by details. Each message ends in a blank line, so that the support sentence appended
// later starts a paragraph of its own.
constexpr std::array kGaitErrors{
    GaitErrorRow{
        "Error1", false, -1, "E-GAIT-1",
        "Files do not correspond. The time difference between the steps of the left and right foot is "
        "too high. Please check if you have chosen associated files.\n\n"},
    GaitErrorRow{"Error2", false, -2, "E-GAIT-2",
                 "The number of cycles you want to discard is higher than the total number of gait cycles "
                 "contained in your file. Please decrease the number of cycles you want to discard at the "
                 "beginning and end of the recording.\n\n"},
    GaitErrorRow{
        "Error3", false, -3, "E-GAIT-3",
        "The software could not determine the placement of the sensors, the selected files have wrong "
        "body location. The sensors were not configured as left foot and right foot.\n\n"},
    GaitErrorRow{"Error4", false, -4, "E-GAIT-4",
                 "No static period found, the sensor positioning on the foot could not be determined. Please "
                 "start the recording with a short standing period.\n\n"},
    GaitErrorRow{
        "Error5", true, -5, "E-GAIT-5",
        "Error during synchronization of the files. If measuring in standalone mode, please configure "
        "the sensor pair for synchronization.\n\n"},
};

// Codes for errors without a row: a gait error with an unlisted text, a standard exception
// including the JSON, allocation and stream ones, and something thrown that is not a
// std::exception.
constexpr int kOtherGaitError = -9;
constexpr int kStandardError = -999;
constexpr int kUnknownError = -9999;

// Returns the first row that matches, or null when the text is not listed. "Error5: no overlap"
// finds the Error5 row by its prefix, while "Error1: no overlap" finds nothing, since that row
// wants the whole text. The pointer refers to the constant table and stays valid.
const GaitErrorRow* gait_error_row(std::string_view text) {
  for (const GaitErrorRow& row : kGaitErrors) {
    if (row.prefix_only ? text.starts_with(row.text) : text == row.text) {
      return &row;
    }
  }
  return nullptr;
}

// Pairs an integer code with the identifier shown to users. A new code in the error table needs an
// entry here too, or it falls back to kNoUserIdentifier.
struct UserIdentifier {
  int code;
  std::string_view identifier;
};

// -99 is produced by no conversion; hosts use it for their own errors.
constexpr std::array kUserIdentifiers{
    UserIdentifier{-1, "E0001"},  UserIdentifier{-2, "E0002"},   UserIdentifier{-3, "E0003"},
    UserIdentifier{-4, "E0004"},  UserIdentifier{-5, "E0005"},   UserIdentifier{-9, "E0009"},
    UserIdentifier{-99, "E0099"}, UserIdentifier{-999, "E0999"}, UserIdentifier{-9999, "E9999"},
};
// Returned for 0, the code of no error, and equally for a code that is not listed, such as -7.
constexpr std::string_view kNoUserIdentifier = "E0000";

struct WarningRow {
  std::string_view identifier;
  std::string_view text;
};

// The position in this table is the bit number: W01 is bit 0 and W17 is bit 16. Inserting or
// reordering rows would therefore change the meaning of the bits, so new warnings belong at the
// end.
constexpr std::array kWarnings{
    WarningRow{"W01", "Warning 1: The shoe size must be entered in centimeters.\n\n"},
    WarningRow{
        "W02",
        "Warning 2: The number of remaining cycles is not sufficient to get reliable results. Decrease the "
        "number of cycles you want to discard at the beginning and end of the recording.\n\n"},
    WarningRow{
        "W03",
        "Warning 3: The stride velocity is out of normal range (0.3 - 1.8 m/s). Results are not validated "
        "for this gait speed.\n\n"},
    WarningRow{"W04",
               "Warning 4: The right stride velocity is out of normal range (0.3 - 1.8 m/s). Results are not "
               "validated for this gait speed.\n\n"},
    WarningRow{"W05",
               "Warning 5: The left stride velocity is out of normal range (0.3 - 1.8 m/s). Results are not "
               "validated for this gait speed.\n\n"},
    WarningRow{"W06", "Warning 6: Foot-drop has been detected in this trial.\n\n"},
    WarningRow{
        "W07",
        "Warning 7: The sensors were not configured as left foot and right foot. Automatic side detection "
        "was used. Please update the configuration of the sensors using Confix.\n\n"},
    WarningRow{
        "W08",
        "Warning 8: The asymmetry between left and right side is over 20%. If the subject was not limping, "
        "this could indicate that some cycles were not correctly detected on one side.\n\n"},
    WarningRow{
        "W09",
        "Warning 9: The difference in turning angle between sides is high. The sensor calibration could "
        "need a renewal.\n\n"},
    WarningRow{
        "W10",
        "Warning 10: The clearance parameters for this test could not be calculated. Please check that you "
        "entered a correct shoe size (in cm).\n\n"},
    WarningRow{
        "W11",
        "Warning 11: The gait variability is over 10%. If the subject stopped in the middle of the trial "
        "the statistics could be biased.\n\n"},
    WarningRow{
        "W12",
        "Warning 12: The swing width is outside of normal range. Please check that you fixed the sensors "
        "on the corresponding foot.\n\n"},
    WarningRow{
        "W13",
        "Warning 13: The right swing width is outside of normal range. Please check that you fixed the "
        "sensor on the corresponding foot.\n\n"},
    WarningRow{"W14",
               "Warning 14: The left swing width is outside of normal range. Please check that you fixed the "
               "sensor on the corresponding foot.\n\n"},
    WarningRow{"W15",
               "Warning 15: Some of the cycles for the right side couldn't be analysed. Be careful when "
               "interpreting the statistical values.\n\n"},
    WarningRow{"W16",
               "Warning 16: Some of the cycles for the left side couldn't be analysed. Be careful when "
               "interpreting the statistical values.\n\n"},
    WarningRow{"W17",
               "Warning 17: There seem to be some very long cycle times. This can appear when the subject is "
               "stopping in the middle of the recording. Be careful when interpreting the statistical "
               "values.\n\n"},
};

// The support sentence stands after this many warnings and before the rest.
constexpr std::size_t kWarningsBeforeSupport = 9;

// The bit must be below 32, as a wider shift of a 32-bit value is undefined; the loops over the
// table stay at 16 or less.
bool warning_set(std::uint32_t warnings, std::size_t bit) {
  return ((warnings >> bit) & 1U) != 0U;
}

}  // namespace

// Only gait errors are told apart by their text. A null pointer means that no error occurred and
// gives 0.
int gait_convert_error_to_integer(const std::exception_ptr& error) {
  if (!error) {
    return 0;
  }
  const Classified caught = classify(error);
  switch (caught.kind) {
    case ErrorKind::kGait: {
      const GaitErrorRow* row = gait_error_row(caught.text);
      return row != nullptr ? row->code : kOtherGaitError;
    }
    case ErrorKind::kUnknown:
      return kUnknownError;
    // JSON, allocation, stream and other standard exceptions share one code here;
    // gait_convert_exception_to_string_id keeps them apart.
    default:
      return kStandardError;
  }
}

// Takes the code, not the exception, so that codes set by a host can be converted as well: -3
// gives E0003 and -99 gives E0099.
std::string gait_convert_error_to_string_id(int code) {
  const auto row = std::find_if(kUserIdentifiers.begin(), kUserIdentifiers.end(),
                                [code](const UserIdentifier& entry) { return entry.code == code; });
  return std::string(row != kUserIdentifiers.end() ? row->identifier : kNoUserIdentifier);
}

// Finer than the integer code, with an identifier for each kind of exception. A null pointer gives
// an empty string.
std::string gait_convert_exception_to_string_id(const std::exception_ptr& error) {
  if (!error) {
    return {};
  }
  const Classified caught = classify(error);
  switch (caught.kind) {
    case ErrorKind::kGait: {
      const GaitErrorRow* row = gait_error_row(caught.text);
      return std::string(row != nullptr ? row->identifier : "E-GAIT-X");
    }
    case ErrorKind::kJson:
      return "E-JSON-X ";  // the trailing blank is part of the identifier hosts store
    case ErrorKind::kAllocation:
      return "E-STD-1";
    case ErrorKind::kStream:
      return "E-STD-2";
    case ErrorKind::kStandard:
      return "E-STD-X";
    case ErrorKind::kUnknown:
      // Leaves the switch for the return below it, which also gives the function a result after
      // the last case.
      break;
  }
  return "E-UNK-X";
}

// The message is the table's text or the exception's own, followed by the support sentence. A null
// pointer gives an empty string without that sentence.
std::string gait_convert_error_to_message(const std::exception_ptr& error) {
  if (!error) {
    return {};
  }
  const Classified caught = classify(error);
  std::string message;
  switch (caught.kind) {
    case ErrorKind::kGait: {
      const GaitErrorRow* row = gait_error_row(caught.text);
      // An unlisted gait error shows its raw text, with the blank line that the table's messages
      // already carry.
      message = row != nullptr ? std::string(row->message) : caught.text + "\n\n";
      break;
    }
    case ErrorKind::kUnknown:
      message = "Unexpected error.";
      break;
    default:
      message = caught.text;
      break;
  }
  message += kSupportSentence;
  return message;
}

// Yields a single identifier even when several warnings are set: each hit overwrites the one
// before, so the highest bit wins. With bits 0 and 5 set (value 33) the result is W06. No known
// bit set gives an empty string.
std::string gait_convert_warning_to_string_id(std::uint32_t warnings) {
  std::string identifier;
  for (std::size_t bit = 0; bit < kWarnings.size(); ++bit) {
    if (warning_set(warnings, bit)) {
      identifier = kWarnings[bit].identifier;
    }
  }
  return identifier;
}

// Joins the texts of all set warnings in bit order; bits beyond the table are ignored.
std::string gait_convert_warning_to_message(std::uint32_t warnings) {
  std::string message;
  for (std::size_t bit = 0; bit < kWarnings.size(); ++bit) {
    if (bit == kWarningsBeforeSupport) {
      // Added whichever bits are set, between W09 and W10. With bits 0 and 9 set the order is W01,
      // support sentence, W10; with no bits set the sentence is the whole message.
      message += kSupportSentence;
    }
    if (warning_set(warnings, bit)) {
      message += kWarnings[bit].text;
    }
  }
  return message;
}
