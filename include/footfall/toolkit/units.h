// Unit conversions shared by the walking and running stages.
#pragma once

namespace footfall {

// The exact double-precision values that results are defined with.
inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace footfall
