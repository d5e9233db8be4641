#pragma once
// DOS's error codes, as int 21h returns them in AX with the carry flag set.
#include <cstdint>

namespace pc::dos_error {

constexpr uint16_t kInvalidFunction = 0x01;
constexpr uint16_t kFileNotFound = 0x02;
constexpr uint16_t kPathNotFound = 0x03;
constexpr uint16_t kAccessDenied = 0x05;
constexpr uint16_t kInvalidDrive = 0x0F;
constexpr uint16_t kNotSameDevice = 0x11;
constexpr uint16_t kFileExists = 0x50;

}  // namespace pc::dos_error
