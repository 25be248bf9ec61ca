#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <footfall/toolkit/toolkit.h>

namespace {

TEST(QuaternionExp, PureVectorIsTheRotationByTwiceItsLength) {
  // exp(theta / 2 u) for a unit axis u is the rotation by theta about u.
  struct Case {
    Eigen::Vector3d axis;
    double angle;
  };
  const Case cases[] = {
      {Eigen::Vector3d(0.0, 0.0, 1.0), std::numbers::pi},
      {Eigen::Vector3d(0.3, -0.4, 1.2) / 1.3, 2.6},
      {Eigen::Vector3d(-2.0, 1.0, 2.0) / 3.0, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.axis.transpose() << " " << c.angle);
    const Eigen::Quaterniond q = footfall::quaternion_exp(0.5 * c.angle * c.axis, 0.0);
    const Eigen::Quaterniond rotation(Eigen::AngleAxisd(c.angle, c.axis));
    EXPECT_LT((q.coeffs() - rotation.coeffs()).cwiseAbs().maxCoeff(), 1e-15);
  }
}

TEST(QuaternionExp, ScalarPartScalesByItsExponential) {
  // |v| = 1.3 and s = 0.5: e^0.5 (sin 1.3 / 1.3 v, cos 1.3), of norm e^0.5.
  const Eigen::Vector3d v(0.3, -0.4, 1.2);
  const Eigen::Quaterniond q = footfall::quaternion_exp(v, 0.5);
  EXPECT_NEAR(q.norm(), std::exp(0.5), 1e-15);
  EXPECT_NEAR(q.w(), std::exp(0.5) * std::cos(1.3), 1e-15);
  EXPECT_NEAR(q.z(), std::exp(0.5) * std::sin(1.3) / 1.3 * 1.2, 1e-15);
  // Below the machine epsilon sin|v| / |v| is taken as 1.
  const Eigen::Quaterniond tiny = footfall::quaternion_exp(Eigen::Vector3d(1e-17, 0.0, -3e-18), -1.0);
  EXPECT_EQ(tiny.x(), std::exp(-1.0) * 1e-17);
  EXPECT_EQ(tiny.z(), std::exp(-1.0) * -3e-18);
  EXPECT_EQ(tiny.w(), std::exp(-1.0));
  EXPECT_EQ(footfall::quaternion_exp(Eigen::Vector3d::Zero(), 0.0).coeffs(), Eigen::Vector4d(0, 0, 0, 1));
}

TEST(Units, DegreesAndRadiansAreTheRoundedQuotientsOfPi) {
  EXPECT_EQ(footfall::kDegreesPerRadian, 180.0 / std::numbers::pi);
  EXPECT_EQ(footfall::kRadiansPerDegree, std::numbers::pi / 180.0);
}

}  // namespace
