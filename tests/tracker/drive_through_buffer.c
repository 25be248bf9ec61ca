/* A C host's use of the tracker: it allocates the record by the reported size, feeds a level
 * sensor at rest and then turning a quarter turn about the vertical, and checks the driver's
 * results and the tracked heading. Returns the number of failed checks. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <footfall/tracker/tracker.h>

static int failures = 0;

static void check(int passed, const char* what) {
  if (!passed) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

int main(void) {
  const int fs = 100;
  const double pi = 3.14159265358979323846;
  const double rate_deg_s = 90.0;
  const double dip = 75.4 * pi / 180.0;
  const double field_north = 23.0 * cos(dip);
  const double field_up = -23.0 * sin(dip);
  tracker_state* state = (tracker_state*)malloc((size_t)get_tracker_size());
  tracker_output out = {{0, 0, 0, 0}, {0, 0, 0}};
  const float acc[3] = {0.0f, 0.0f, 1.0f};
  float gyro[3] = {0.0f, 0.0f, 0.0f};
  float mag[3];
  double heading = 0.0;
  int sample;
  int filled = 0;
  int results[4] = {0, 0, 0, 0};

  if (state == NULL) return 1;
  init_tracker(state, fs, 0);

  /* 0.2 s at rest, 1 s turning, 0.3 s at rest. A level sensor turned by heading about world z
   * sees the world field turned back by it. */
  for (sample = 0; sample < 150; ++sample) {
    const int turning = sample >= 20 && sample < 120;
    int result;
    gyro[2] = turning ? (float)rate_deg_s : 0.0f;
    if (turning) heading += rate_deg_s / fs * pi / 180.0;
    mag[0] = (float)(cos(heading) * field_north);
    mag[1] = (float)(-sin(heading) * field_north);
    mag[2] = (float)field_up;
    check(add_to_tracker_buffer(state, acc, gyro, mag), "a sample fits an empty buffer");
    while ((result = run_tracker(state, &out)) != 0) {
      if (result >= 1 && result <= 3) ++results[result];
    }
  }
  check(results[1] == 0, "no reset was applied");
  check(results[2] == 4, "four samples waited for the still run");
  check(results[3] == 146, "every later sample ran a step");

  {
    const double expected_w = cos(heading / 2.0);
    const double expected_z = sin(heading / 2.0);
    const double dot = fabs(out.quaternion[0] * expected_w + out.quaternion[3] * expected_z);
    const double error_deg = 2.0 * acos(dot > 1.0 ? 1.0 : dot) * 180.0 / pi;
    check(error_deg < 0.05, "the quarter turn is tracked");
  }
  check(get_percent_disturb_magnetometer_data(state) == 0.0f, "the local field is undisturbed");

  while (add_to_tracker_buffer(state, acc, gyro, NULL)) ++filled;
  check(filled == 10, "the buffer holds ten samples");

  free(state);
  printf("%d failed\n", failures);
  return failures;
}
