#pragma once
// Errors and warnings of the walking analysis as codes, identifiers and user messages.
//
// A host catches what a walking stage throws as a std::exception_ptr p and typically stores
//   code = gait_convert_error_to_integer(p), gait_convert_error_to_string_id(code),
//   gait_convert_exception_to_string_id(p) and gait_convert_error_to_message(p).
// None of these functions throws except when memory runs out, and none changes p. Every message
// ends with the sentence naming the support address.

#include <cstdint>
#include <exception>
#include <string>

// -1 to -5 for gait_error "Error1" to "Error5" (any text that starts with "Error5" for -5), -9 for
// any other gait_error, -999 for another standard exception, -9999 for anything else; 0 for an
// empty pointer.
int gait_convert_error_to_integer(const std::exception_ptr& error);

// "E0001" to "E0005", "E0009", "E0099", "E0999" or "E9999" for the codes -1 to -5, -9, -99, -999
// and -9999; "E0000" for any other code.
std::string gait_convert_error_to_string_id(int code);

// "E-GAIT-1" to "E-GAIT-5", "E-GAIT-X", "E-JSON-X " (a trailing blank that hosts depend on),
// "E-STD-1" (allocation), "E-STD-2" (stream), "E-STD-X" or "E-UNK-X"; empty for an empty pointer.
std::string gait_convert_exception_to_string_id(const std::exception_ptr& error);

// The user message of the error, followed by the support sentence; empty for an empty pointer.
std::string gait_convert_error_to_message(const std::exception_ptr& error);

// "W01" to "W17" for the highest set bit among bits 0 to 16; empty when none of them is set.
std::string gait_convert_warning_to_string_id(std::uint32_t warnings);

// The texts of warnings 1 to 9 that are set, the support sentence, then the texts of warnings 10
// to 17 that are set.
std::string gait_convert_warning_to_message(std::uint32_t warnings);
