#include <exception>
#include <fstream>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <footfall/gait/gait.h>

namespace {

const std::string kSupport =
    "Contact Movana support (https://support.example.com) for more information or help.";

template <typename E>
std::exception_ptr held(E error) {
  return std::make_exception_ptr(std::move(error));
}

std::exception_ptr json_error() {
  try {
    const nlohmann::json parsed = nlohmann::json::parse("{");
    return {};
  } catch (...) {
    return std::current_exception();
  }
  return {};
}

// A failure thrown by the standard library's own streams, as the recording reader meets it.
std::exception_ptr stream_error() {
  try {
    std::ifstream file;
    file.exceptions(std::ios::failbit | std::ios::badbit);
    file.open("/nonexistent-folder/recording.bin", std::ios::binary);
  } catch (...) {
    return std::current_exception();
  }
  return {};
}

TEST(MessagesErrors, ClassifiesEveryKindOfException) {
  struct Case {
    std::exception_ptr error;
    int code;
    std::string user_id;
    std::string exception_id;
    std::string message_start;  // followed directly by the support sentence
  };
  const auto what = [](const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  const std::exception_ptr json = json_error();
  const std::exception_ptr stream = stream_error();
  const std::vector<Case> cases = {
      {held(gait_error("Error1")), -1, "E0001", "E-GAIT-1", "Files do not correspond. "},
      {held(gait_error("Error2")), -2, "E0002", "E-GAIT-2", "The number of cycles you want to discard "},
      {held(gait_error("Error3")), -3, "E0003", "E-GAIT-3",
       "The software could not determine the placement "},
      {held(gait_error("Error4")), -4, "E0004", "E-GAIT-4",
       "No static period found, the sensor positioning on the foot could not be determined. Please start the "
       "recording with a short standing period.\n\n"},
      {held(gait_error("Error5: left late")), -5, "E0005", "E-GAIT-5",
       "Error during synchronization of the files."},
      {held(gait_error("Error1 ")), -9, "E0009", "E-GAIT-X", "Error1 \n\n"},
      {held(gait_error("No static period found with the adaptive bi-threshold method.")), -9, "E0009",
       "E-GAIT-X", "No static period found with the adaptive bi-threshold method.\n\n"},
      {json, -999, "E0999", "E-JSON-X ", what(json)},
      {held(std::bad_alloc()), -999, "E0999", "E-STD-1", std::bad_alloc().what()},
      {held(std::ios_base::failure("stream broke")), -999, "E0999", "E-STD-2",
       std::ios_base::failure("stream broke").what()},
      {stream, -999, "E0999", "E-STD-2", what(stream)},
      {held(std::out_of_range("key not found")), -999, "E0999", "E-STD-X", "key not found"},
      {held(42), -9999, "E9999", "E-UNK-X", "Unexpected error."},
  };
  for (const Case& c : cases) {
    const int code = gait_convert_error_to_integer(c.error);
    EXPECT_EQ(code, c.code) << c.exception_id;
    EXPECT_EQ(gait_convert_error_to_string_id(code), c.user_id);
    EXPECT_EQ(gait_convert_exception_to_string_id(c.error), c.exception_id);
    const std::string message = gait_convert_error_to_message(c.error);
    EXPECT_TRUE(message.starts_with(c.message_start)) << message;
    EXPECT_TRUE(message.ends_with(kSupport)) << message;
  }
}

TEST(MessagesErrors, FullMessagesAndEmptyPointer) {
  EXPECT_EQ(gait_convert_error_to_message(held(std::out_of_range("key not found"))),
            "key not found" + kSupport);
  EXPECT_EQ(
      gait_convert_error_to_message(held(gait_error("Sampling frequency should be at least 128Hz for gait "
                                                    "recording"))),
      "Sampling frequency should be at least 128Hz for gait recording\n\n" + kSupport);
  EXPECT_EQ(gait_convert_error_to_message(held(42)), "Unexpected error." + kSupport);

  const std::exception_ptr none;
  EXPECT_EQ(gait_convert_error_to_integer(none), 0);
  EXPECT_EQ(gait_convert_error_to_string_id(0), "E0000");
  EXPECT_EQ(gait_convert_exception_to_string_id(none), "");
  EXPECT_EQ(gait_convert_error_to_message(none), "");
}

TEST(MessagesErrors, UserIdentifiersOfCodes) {
  for (const auto& [code, id] : std::vector<std::pair<int, std::string>>{
           {-99, "E0099"}, {-6, "E0000"}, {-8, "E0000"}, {1, "E0000"}, {-1000, "E0000"}}) {
    EXPECT_EQ(gait_convert_error_to_string_id(code), id) << code;
  }
}

TEST(MessagesWarnings, HighestBitNamesTheWarningAndTheSupportSentenceFollowsWarningNine) {
  const std::string w1 = "Warning 1: The shoe size must be entered in centimeters.\n\n";
  const std::string w9 =
      "Warning 9: The difference in turning angle between sides is high. The sensor calibration could need a "
      "renewal.\n\n";
  const std::string w10 =
      "Warning 10: The clearance parameters for this test could not be calculated. Please check that you "
      "entered "
      "a correct shoe size (in cm).\n\n";
  const std::string w17 =
      "Warning 17: There seem to be some very long cycle times. This can appear when the subject is stopping "
      "in "
      "the middle of the recording. Be careful when interpreting the statistical values.\n\n";

  EXPECT_EQ(gait_convert_warning_to_string_id(0), "");
  EXPECT_EQ(gait_convert_warning_to_message(0), kSupport);
  EXPECT_EQ(gait_convert_warning_to_string_id(1U | 1U << 9U), "W10");
  EXPECT_EQ(gait_convert_warning_to_message(1U | 1U << 9U), w1 + kSupport + w10);
  EXPECT_EQ(gait_convert_warning_to_message(1U << 8U | 1U << 16U), w9 + kSupport + w17);
  EXPECT_EQ(gait_convert_warning_to_string_id(1U << 16U | 1U << 3U), "W17");
  EXPECT_EQ(gait_convert_warning_to_string_id(1U << 1U), "W02");
  // Bits 17 to 31 name no warning.
  EXPECT_EQ(gait_convert_warning_to_string_id(1U << 20U | 1U << 31U), "");
  EXPECT_EQ(gait_convert_warning_to_message(1U << 20U), kSupport);
}

}  // namespace
