#pragma once

namespace korvo::test {

// The settings' port text of the fake and simulated ports: a text the
// program takes for a port on this system (Windows names ports by number).
// kTestPortDevice: the device the program opens for it.
#ifdef _WIN32
inline constexpr const char* kTestPortText = "9";
inline constexpr const char* kTestPortDevice = "COM9";
#else
inline constexpr const char* kTestPortText = "/dev/ttySIM";
inline constexpr const char* kTestPortDevice = "/dev/ttySIM";
#endif

} // namespace korvo::test
