/* A C99 host of the installed tracker. A sensor lying still, z up, must start tracking within its
 * first still samples and stay at the identity orientation and at the origin. Exit status 0 when
 * it does. */
#include <math.h>
#include <stdio.h>

#include <footfall/tracker/tracker.h>

int main(void) {
  enum { kFrequencyHz = 100, kSamples = 200 };
  const float acc[3] = {0.0f, 0.0f, 1.0f};
  const float gyro[3] = {0.0f, 0.0f, 0.0f};
  tracker_state state;
  tracker_output out;
  int i;
  int outputs = 0;
  init_tracker(&state, kFrequencyHz, 1);
  for (i = 0; i < kSamples; ++i) {
    add_to_tracker_buffer(&state, acc, gyro, NULL);
    while (run_tracker(&state, &out) != 0) ++outputs;
  }
  if (!state.initialized || outputs != kSamples) {
    fprintf(stderr, "footfall C host: the tracker did not start (%d outputs)\n", outputs);
    return 1;
  }
  if (fabsf(out.quaternion[0] - 1.0f) > 1e-4f ||
      fabsf(out.position[0]) + fabsf(out.position[1]) + fabsf(out.position[2]) > 1e-4f) {
    fprintf(stderr, "footfall C host: a still sensor moved: q0 %g, position %g %g %g\n", out.quaternion[0],
            out.position[0], out.position[1], out.position[2]);
    return 1;
  }
  return 0;
}
