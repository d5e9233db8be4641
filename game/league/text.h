#pragma once
// The small pieces of the league's text files: lines, numbers, base64, rows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/league/parts.h"

namespace zqn::league {

constexpr std::string_view kKeyPrefix = "ed25519:";

std::string EncodeBase64(const uint8_t* bytes, size_t length);
// Exactly `length` bytes in the one canonical base64 text for them.
bool DecodeBase64(std::string_view text, size_t length, std::vector<uint8_t>& out);
// Decimal without sign or leading zeros, at most `max`.
bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& out);
bool ParseSigned32(std::string_view text, int32_t& out);
// The text's lines without their LF (a last line without one included).
std::vector<std::string_view> Lines(std::string_view text);
std::string_view Trim(std::string_view s);  // blanks, tabs and a CR at the end
std::string Lower(std::string_view s);
// "row SCORE PLAYS NAME\n": the name last, so that it may hold blanks.
std::string EncodeRow(const Row& row);
bool ParseRow(std::string_view line, Row& row, std::string& why);

}  // namespace zqn::league
