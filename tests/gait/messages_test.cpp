/*
 * Checks how a caught exception or a mask of warning bits turns into the codes, identifiers and
 * texts shown to the user. An error travels as a std::exception_ptr: its integer code is derived
 * first and then mapped to the user identifier, while the exception identifier and the message
 * come straight from the pointer. In a warning mask bit n stands for warning n + 1, the highest
 * named bit gives the identifier, and the message joins the texts of all named bits in ascending
 * order. Expected texts are typed out here, so a change of wording has to be made in these tables
 * too.
 */
#include <cstdint>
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

// Closes the message of each held error and stands between warnings 9 and 10. It has no trailing
// newline, so warning 10 follows it directly.
const std::string kSupport =
    "Contact Movana support (https://support.example.com) for more information or help.";

// The exception is stored with the static type E, so pass the very type to be classified; held(42)
// makes one that is no std::exception. It lives as long as some pointer refers to it.
template <typename E>
std::exception_ptr held(E error) {
  return std::make_exception_ptr(std::move(error));
}

std::exception_ptr json_error() {
  try {
    // A lone brace is incomplete JSON, so the library throws its own parse error, whose text the
    // test reads back instead of spelling it out.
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
    // Set before open, since a failed open otherwise only sets failbit and the function would
    // return an empty pointer.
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
    // Coarser than exception_id: -999 covers JSON, memory, stream and other standard exceptions
    // alike.
    int code;
    std::string user_id;
    std::string exception_id;
    std::string message_start;  // followed directly by the support sentence
  };
  // Rethrows to reach the library's own wording, which can differ between implementations. The
  // pointer must hold a std::exception, and the text is copied because what() belongs to that
  // object.
  const auto what = [](const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  const std::exception_ptr json = json_error();
  const std::exception_ptr stream = stream_error();
  // Error1 to Error4 must match whole: "Error1 " with its trailing space counts as an unknown gait
  // error, -9, shown as its own text plus a blank line. Error5 matches by its beginning, so detail
  // may follow. bad_alloc and ios_base::failure derive from std::exception yet have identifiers of
  // their own, so they must be told apart before the general E-STD-X. The space at the end of
  // "E-JSON-X " is part of the expected identifier.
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
    // Some rows give only the opening of a longer text, so start and end are checked apart;
    // EveryGaitErrorCodeByItsWholeText compares the full gait texts.
    EXPECT_TRUE(message.starts_with(c.message_start)) << message;
    EXPECT_TRUE(message.ends_with(kSupport)) << message;
  }
}

TEST(MessagesErrors, FullMessagesOfCaughtErrors) {
  // Here what() is followed at once by the support sentence; the unknown gait error below gets a
  // blank line between the two.
  EXPECT_EQ(gait_convert_error_to_message(held(std::out_of_range("key not found"))),
            "key not found" + kSupport);
  EXPECT_EQ(
      gait_convert_error_to_message(held(gait_error("Sampling frequency should be at least 128Hz for gait "
                                                    "recording"))),
      "Sampling frequency should be at least 128Hz for gait recording\n\n" + kSupport);
  EXPECT_EQ(gait_convert_error_to_message(held(42)), "Unexpected error." + kSupport);
}

TEST(MessagesErrors, AnEmptyPointerIsNoError) {
  const std::exception_ptr none;
  // Code 0 and E0000 mean no error, and the message is empty, without even the support sentence.
  EXPECT_EQ(gait_convert_error_to_integer(none), 0);
  EXPECT_EQ(gait_convert_error_to_string_id(0), "E0000");
  EXPECT_EQ(gait_convert_exception_to_string_id(none), "");
  EXPECT_EQ(gait_convert_error_to_message(none), "");
}

TEST(MessagesErrors, UserIdentifiersOfCodes) {
  // -6 and -8 lie between the codes -5 and -9, yet give E0000 and not E0006 or E0008: the number
  // is not merely padded, only known codes have an identifier of their own.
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
  // Unlike an empty error pointer, an empty mask still yields the support sentence.
  EXPECT_EQ(gait_convert_warning_to_message(0), kSupport);
  // Bits 0 and 9 are warnings 1 and 10. The identifier names the higher one alone, while the
  // message holds both, with the support sentence between them.
  EXPECT_EQ(gait_convert_warning_to_string_id(1U | 1U << 9U), "W10");
  EXPECT_EQ(gait_convert_warning_to_message(1U | 1U << 9U), w1 + kSupport + w10);
  EXPECT_EQ(gait_convert_warning_to_message(1U << 8U | 1U << 16U), w9 + kSupport + w17);
  EXPECT_EQ(gait_convert_warning_to_string_id(1U << 16U | 1U << 3U), "W17");
  EXPECT_EQ(gait_convert_warning_to_string_id(1U << 1U), "W02");
  // Bits 17 to 31 name no warning.
  EXPECT_EQ(gait_convert_warning_to_string_id(1U << 20U | 1U << 31U), "");
  EXPECT_EQ(gait_convert_warning_to_message(1U << 20U), kSupport);
}

// Every user-visible text, typed out.
const std::vector<std::string> kWarningTexts = {
    "Warning 1: The shoe size must be entered in centimeters.\n\n",
    "Warning 2: The number of remaining cycles is not sufficient to get reliable results. "
    "Decrease the number of cycles you want to discard at the beginning and end of the "
    "recording.\n\n",
    "Warning 3: The stride velocity is out of normal range (0.3 - 1.8 m/s). Results are not "
    "validated for this gait speed.\n\n",
    "Warning 4: The right stride velocity is out of normal range (0.3 - 1.8 m/s). Results are "
    "not validated for this gait speed.\n\n",
    "Warning 5: The left stride velocity is out of normal range (0.3 - 1.8 m/s). Results are "
    "not validated for this gait speed.\n\n",
    "Warning 6: Foot-drop has been detected in this trial.\n\n",
    "Warning 7: The sensors were not configured as left foot and right foot. Automatic side "
    "detection was used. Please update the configuration of the sensors using Confix.\n\n",
    "Warning 8: The asymmetry between left and right side is over 20%. If the subject was not "
    "limping, this could indicate that some cycles were not correctly detected on one side.\n\n",
    "Warning 9: The difference in turning angle between sides is high. The sensor calibration "
    "could need a renewal.\n\n",
    "Warning 10: The clearance parameters for this test could not be calculated. Please check "
    "that you entered a correct shoe size (in cm).\n\n",
    "Warning 11: The gait variability is over 10%. If the subject stopped in the middle of the "
    "trial the statistics could be biased.\n\n",
    "Warning 12: The swing width is outside of normal range. Please check that you fixed the "
    "sensors on the corresponding foot.\n\n",
    "Warning 13: The right swing width is outside of normal range. Please check that you fixed "
    "the sensor on the corresponding foot.\n\n",
    "Warning 14: The left swing width is outside of normal range. Please check that you fixed "
    "the sensor on the corresponding foot.\n\n",
    "Warning 15: Some of the cycles for the right side couldn't be analysed. Be careful when "
    "interpreting the statistical values.\n\n",
    "Warning 16: Some of the cycles for the left side couldn't be analysed. Be careful when "
    "interpreting the statistical values.\n\n",
    "Warning 17: There seem to be some very long cycle times. This can appear when the subject "
    "is stopping in the middle of the recording. Be careful when interpreting the statistical "
    "values.\n\n",
};
// Entry row belongs to "Error" plus row + 1 and to code -(row + 1), so the order matters. The test
// adds the support sentence itself, and its loop bound of 5 has to follow a change in length.
const std::vector<std::string> kGaitErrorMessages = {
    "Files do not correspond. The time difference between the steps of the left and right foot "
    "is too high. Please check if you have chosen associated files.\n\n",
    "The number of cycles you want to discard is higher than the total number of gait cycles "
    "contained in your file. Please decrease the number of cycles you want to discard at the "
    "beginning and end of the recording.\n\n",
    "The software could not determine the placement of the sensors, the selected files have "
    "wrong body location. The sensors were not configured as left foot and right foot.\n\n",
    "No static period found, the sensor positioning on the foot could not be determined. "
    "Please start the recording with a short standing period.\n\n",
    "Error during synchronization of the files. If measuring in standalone mode, please "
    "configure the sensor pair for synchronization.\n\n",
};

TEST(MessagesWarnings, EveryBitAloneGivesItsIdentifierAndText) {
  for (std::size_t bit = 0; bit < kWarningTexts.size(); ++bit) {
    const std::uint32_t warnings = 1U << bit;
    // Bit 8 gives W0 and 9, bit 9 gives W1 and 10 % 10 = 0, bit 16 gives W1 and 7. The formula
    // holds up to bit 18, W19.
    const std::string id = std::string(bit < 9 ? "W0" : "W1") + std::to_string((bit + 1) % 10);
    EXPECT_EQ(gait_convert_warning_to_string_id(warnings), id) << bit;
    // The support sentence moves from behind the text to before it between bit 8, warning 9, and
    // bit 9, warning 10.
    EXPECT_EQ(gait_convert_warning_to_message(warnings),
              bit < 9 ? kWarningTexts[bit] + kSupport : kSupport + kWarningTexts[bit])
        << bit;
  }
  // All of them: warnings 1 to 9, the support sentence, warnings 10 to 17.
  std::string all;
  for (std::size_t bit = 0; bit < kWarningTexts.size(); ++bit) {
    // Index 9 is warning 10, the first text after the support sentence.
    all += (bit == 9 ? kSupport : "") + kWarningTexts[bit];
  }
  // 0x1FFFF sets bits 0 to 16, one for each of the 17 warnings. Setting the other 15 bits as well
  // must change neither the text nor the identifier, which stays W17.
  EXPECT_EQ(gait_convert_warning_to_message(0x1FFFFU), all);
  EXPECT_EQ(gait_convert_warning_to_message(0xFFFFFFFFU), all);
  EXPECT_EQ(gait_convert_warning_to_string_id(0xFFFFFFFFU), "W17");
  EXPECT_EQ(gait_convert_warning_to_string_id(1U << 17U), "");
  EXPECT_EQ(gait_convert_warning_to_message(1U << 17U), kSupport);
}

TEST(MessagesErrors, EveryGaitErrorCodeByItsWholeText) {
  for (int row = 0; row < 5; ++row) {
    const std::string code = "Error" + std::to_string(row + 1);
    const std::exception_ptr error = held(gait_error(code));
    EXPECT_EQ(gait_convert_error_to_integer(error), -(row + 1)) << code;
    EXPECT_EQ(gait_convert_error_to_string_id(-(row + 1)), "E000" + std::to_string(row + 1));
    EXPECT_EQ(gait_convert_exception_to_string_id(error), "E-GAIT-" + std::to_string(row + 1));
    EXPECT_EQ(gait_convert_error_to_message(error),
              kGaitErrorMessages[static_cast<std::size_t>(row)] + kSupport)
        << code;
    // Only the synchronisation error is recognised by its beginning.
    const std::exception_ptr longer = held(gait_error(code + "x"));
    // "Error1x" falls to the unknown gait error, -9, while "Error5x" keeps -5 and E-GAIT-5.
    EXPECT_EQ(gait_convert_error_to_integer(longer), row == 4 ? -5 : -9) << code;
    EXPECT_EQ(gait_convert_exception_to_string_id(longer), row == 4 ? "E-GAIT-5" : "E-GAIT-X") << code;
  }
}

}  // namespace
